// The ini-style settings object over the user's registry key: a section is a
// subkey, an ident a value name, every value is text. Names compare without
// regard to case, as the registry does. Nothing is cached: every read and
// write goes to the backend at once.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace dorvane {

// Where the values live: the registry on Windows, memory in tests.
class SettingsBackend {
 public:
  virtual ~SettingsBackend() = default;
  // The text of a value, or nullopt when the value or its section is absent.
  // Reading never creates anything.
  virtual std::optional<std::string> Read(std::string_view section, std::string_view ident) const = 0;
  // Creates the section when needed. False when the value could not be written.
  virtual bool Write(std::string_view section, std::string_view ident, std::string_view value) = 0;
  // Deletes the section with all its values; true when it is gone afterwards.
  virtual bool EraseSection(std::string_view section) = 0;
};

class SettingsStore {
 public:
  explicit SettingsStore(SettingsBackend& backend) : backend_(backend) {}

  std::string ReadText(std::string_view section, std::string_view ident, std::string_view def) const;
  // A text that is not a valid decimal integer reads as the default.
  int ReadInteger(std::string_view section, std::string_view ident, int def) const;
  // Read as an integer; any non-zero value is on.
  bool ReadSwitch(std::string_view section, std::string_view ident, bool def) const;
  bool HasValue(std::string_view section, std::string_view ident) const;

  bool WriteText(std::string_view section, std::string_view ident, std::string_view value);
  bool WriteInteger(std::string_view section, std::string_view ident, int value);
  bool WriteSwitch(std::string_view section, std::string_view ident, bool on);
  bool EraseSection(std::string_view section);

  SettingsBackend& backend() { return backend_; }

 private:
  SettingsBackend& backend_;
};

// An in-memory backend with the registry's case rules, for tests and fakes.
class MemorySettingsBackend : public SettingsBackend {
 public:
  std::optional<std::string> Read(std::string_view section, std::string_view ident) const override;
  bool Write(std::string_view section, std::string_view ident, std::string_view value) override;
  bool EraseSection(std::string_view section) override;

  bool HasSection(std::string_view section) const;
  // Makes every following write fail (to test failure paths).
  void set_fail_writes(bool fail) { fail_writes_ = fail; }
  // Number of values in all sections.
  std::size_t size() const;

 private:
  struct Value {
    std::string name;  // as first written
    std::string text;
  };
  struct Section {
    std::string name;
    std::map<std::string, Value> values;  // key: lower-case ident
  };
  std::map<std::string, Section> sections_;  // key: lower-case section
  bool fail_writes_ = false;
};

}  // namespace dorvane

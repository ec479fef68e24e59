// Registry writes as plans over a small port: the COM server's class entries
// here, the URL protocols in protocol_registration.h. The port's Win32 half
// (win/registry_win.h) works on a real root key; MemoryRegistry stands in
// for it in tests.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane {

// Key paths are relative to the port's root, parts separated by "\"; a
// leading "\" is ignored. An empty value name is the key's default value.
class RegistryPort {
 public:
  virtual ~RegistryPort() = default;
  // Opens the key, creating it and every missing parent.
  virtual bool CreateKey(std::string_view path) = 0;
  virtual bool KeyExists(std::string_view path) const = 0;
  // Both create the key when it is missing.
  virtual bool SetString(std::string_view path, std::string_view name, std::string_view value) = 0;
  virtual bool SetDword(std::string_view path, std::string_view name, std::uint32_t value) = 0;
  // True when the key (with everything below it) or the value is gone
  // afterwards, also when it was never there.
  virtual bool DeleteTree(std::string_view path) = 0;
  virtual bool DeleteValue(std::string_view path, std::string_view name) = 0;
};

// What a registry write that failed throws inside a plan; each guarded group
// of a plan catches it and ends there.
class RegistryFailure : public std::runtime_error {
 public:
  explicit RegistryFailure(const std::string& what) : std::runtime_error(what) {}
};

// Helpers that turn a refused write into RegistryFailure.
void MustCreateKey(RegistryPort& registry, std::string_view path);
void MustSetString(RegistryPort& registry, std::string_view path, std::string_view name, std::string_view value);
void MustSetDword(RegistryPort& registry, std::string_view path, std::string_view name, std::uint32_t value);
void MustDeleteTree(RegistryPort& registry, std::string_view path);
void MustDeleteValue(RegistryPort& registry, std::string_view path, std::string_view name);

// An in-memory registry with the registry's case rules, for tests.
class MemoryRegistry : public RegistryPort {
 public:
  struct Value {
    enum class Type { String, Dword } type = Type::String;
    std::string text;
    std::uint32_t number = 0;
    friend bool operator==(const Value&, const Value&) = default;
  };

  bool CreateKey(std::string_view path) override;
  bool KeyExists(std::string_view path) const override;
  bool SetString(std::string_view path, std::string_view name, std::string_view value) override;
  bool SetDword(std::string_view path, std::string_view name, std::uint32_t value) override;
  bool DeleteTree(std::string_view path) override;
  bool DeleteValue(std::string_view path, std::string_view name) override;

  // Every write (create, set) at or below this key fails.
  void FailWritesUnder(std::string_view path) { fail_under_.insert(Normalize(path)); }

  std::optional<Value> Get(std::string_view path, std::string_view name) const;
  std::optional<std::string> GetString(std::string_view path, std::string_view name) const;
  // Every key, in the lower-case form the map keeps, sorted.
  std::vector<std::string> Keys() const;
  // "key" or "key|name" for every value, lower case, sorted.
  std::vector<std::string> ValueNames() const;
  // The keys in the order they were first created (original case).
  const std::vector<std::string>& CreationOrder() const { return creation_order_; }

  static std::string Normalize(std::string_view path);

 private:
  bool WriteAllowed(const std::string& key) const;
  bool Create(const std::string& key, std::string_view original);

  std::map<std::string, std::map<std::string, Value>> keys_;
  std::set<std::string> fail_under_;
  std::vector<std::string> creation_order_;
};

// ---- the COM server's registration ---------------------------------------

// The class entries of Cdialer under HKEY_CLASSES_ROOT: the CLSID key with
// "LocalServer32" (the full long path of the program, in double quotes),
// "ProgID", "Version" and "TypeLib", and the ProgID key "Dorvane.Cdialer"
// with "Clsid". Nothing marks the class safe for scripting.
void RegisterComServerKeys(RegistryPort& classes_root, std::string_view program_path);
// Deletes the same keys and the type library's locale-0 key (the system's
// unregistration removes only what it wrote itself).
void UnregisterComServerKeys(RegistryPort& classes_root);

// The type library's path once more under locale 0 (the system's marshaller
// looks it up there), for each platform key that the system's registration
// wrote under 0x409 ("win32", and "win64" in a 64-bit build).
void RegisterTypeLibLocaleZero(RegistryPort& classes_root, std::string_view typelib_path,
                               const std::vector<std::string>& platforms);
std::string TypeLibVersionKey();  // "TypeLib\{LIBID}\1.9"

}  // namespace dorvane

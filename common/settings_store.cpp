#include "settings_store.h"

#include <limits>

#include "text.h"

namespace dorvane {

std::string SettingsStore::ReadText(std::string_view section, std::string_view ident,
                                    std::string_view def) const {
  auto value = backend_.Read(section, ident);
  return value ? *value : std::string(def);
}

int SettingsStore::ReadInteger(std::string_view section, std::string_view ident, int def) const {
  auto value = backend_.Read(section, ident);
  if (!value) return def;
  auto parsed = ParseInteger(*value);
  if (!parsed || *parsed < std::numeric_limits<int>::min() || *parsed > std::numeric_limits<int>::max())
    return def;
  return static_cast<int>(*parsed);
}

bool SettingsStore::ReadSwitch(std::string_view section, std::string_view ident, bool def) const {
  return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

bool SettingsStore::HasValue(std::string_view section, std::string_view ident) const {
  return backend_.Read(section, ident).has_value();
}

bool SettingsStore::WriteText(std::string_view section, std::string_view ident, std::string_view value) {
  return backend_.Write(section, ident, value);
}

bool SettingsStore::WriteInteger(std::string_view section, std::string_view ident, int value) {
  return backend_.Write(section, ident, std::to_string(value));
}

bool SettingsStore::WriteSwitch(std::string_view section, std::string_view ident, bool on) {
  return backend_.Write(section, ident, on ? "1" : "0");
}

bool SettingsStore::EraseSection(std::string_view section) { return backend_.EraseSection(section); }

std::optional<std::string> MemorySettingsBackend::Read(std::string_view section,
                                                       std::string_view ident) const {
  auto s = sections_.find(AsciiLower(section));
  if (s == sections_.end()) return std::nullopt;
  auto v = s->second.values.find(AsciiLower(ident));
  if (v == s->second.values.end()) return std::nullopt;
  return v->second.text;
}

bool MemorySettingsBackend::Write(std::string_view section, std::string_view ident,
                                  std::string_view value) {
  if (fail_writes_) return false;
  auto [s, fresh] = sections_.try_emplace(AsciiLower(section));
  if (fresh) s->second.name = std::string(section);
  auto [v, new_value] = s->second.values.try_emplace(AsciiLower(ident));
  if (new_value) v->second.name = std::string(ident);
  v->second.text = std::string(value);
  return true;
}

bool MemorySettingsBackend::EraseSection(std::string_view section) {
  if (fail_writes_) return false;
  sections_.erase(AsciiLower(section));
  return true;
}

bool MemorySettingsBackend::HasSection(std::string_view section) const {
  return sections_.count(AsciiLower(section)) != 0;
}

std::size_t MemorySettingsBackend::size() const {
  std::size_t n = 0;
  for (const auto& [key, s] : sections_) n += s.values.size();
  return n;
}

}  // namespace dorvane

/*
 * Keeps settings as text in the registry, converting between the caller's UTF-8 and the registry's
 * UTF-16 at each call. Reads go through OpenForRead, which either hands over a key for the caller
 * to close or, while holding is on, keeps it in a list for later reads. Writes open the section
 * anew and create it when missing. Reads change the held list although they are const, so one
 * object is for one thread at a time.
 */
#include "win/registry_settings.h"

#include <cstring>
#include <optional>
#include <vector>

#include "win/wide.h"

namespace dorvane::win {
namespace {

// Owns one open registry key.
class ScopedKey {
 public:
  ScopedKey() = default;
  ~ScopedKey() {
    if (key_) RegCloseKey(key_);
  }
  ScopedKey(const ScopedKey&) = delete;
  ScopedKey& operator=(const ScopedKey&) = delete;
  HKEY* receive() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// Section names compare without regard to case, as registry keys do.
std::wstring Lower(std::wstring text) {
  if (!text.empty()) CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

// A value's data as the text the settings hold: strings as they stand, a
// number written by hand as its decimal text.
std::optional<std::string> ValueText(DWORD type, const BYTE* data, DWORD bytes) {
  if (type == REG_DWORD) {
    if (bytes < sizeof(DWORD)) return std::nullopt;
    DWORD number = 0;
    memcpy(&number, data, sizeof number);
    // Printed as signed: a stored 0xFFFFFFFF reads as "-1".
    return std::to_string(static_cast<long>(number));
  }
  // Other types read as if the value were absent. Variables inside REG_EXPAND_SZ text stay
  // unexpanded.
  if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
  // The size is in bytes and may or may not count a terminator, so trailing nulls are trimmed
  // afterwards: "ab" stored in 6 bytes gives 3 characters, then 2.
  std::wstring text(reinterpret_cast<const wchar_t*>(data), bytes / sizeof(wchar_t));
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  return Narrow(text);
}

}  // namespace

RegistrySettingsBackend::RegistrySettingsBackend(HKEY root, std::wstring path) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) == ERROR_SUCCESS) {
    key_ = key;
  }
}

RegistrySettingsBackend::~RegistrySettingsBackend() {
  // Held section keys are handles of their own, which closing key_ would leave open.
  HoldSectionKeys(false);
  if (key_) RegCloseKey(key_);
}

void RegistrySettingsBackend::HoldSectionKeys(bool hold) {
  hold_ = hold;
  if (hold) return;
  for (auto& [name, key] : held_) RegCloseKey(key);
  held_.clear();
}

// The result is borrowed while `owned` stays null, and is the caller's to close once `owned` is
// set. Null means the section could not be opened.
HKEY RegistrySettingsBackend::OpenForRead(std::string_view section, HKEY& owned) const {
  const std::wstring name = Widen(section);
  std::wstring lower;
  if (hold_) {
    lower = Lower(name);
    for (const auto& [held_name, key] : held_) {
      if (held_name == lower) return key;
    }
  }
  HKEY sub = nullptr;
  if (RegOpenKeyExW(key_, name.c_str(), 0, KEY_READ, &sub) != ERROR_SUCCESS) return nullptr;
  if (!hold_) {
    owned = sub;
    return sub;
  }
  try {
    held_.emplace_back(std::move(lower), sub);
  } catch (...) {
    owned = sub;  // not kept: closed after this read
  }
  return sub;
}

void RegistrySettingsBackend::DropHeldKey(const std::wstring& name) {
  const std::wstring lower = Lower(name);
  for (auto it = held_.begin(); it != held_.end(); ++it) {
    if (it->first == lower) {
      // OpenForRead adds a name only when it is not in the list, so there is at most one match.
      // The erase invalidates the iterator, hence the return straight after it.
      RegCloseKey(it->second);
      held_.erase(it);
      return;
    }
  }
}

std::optional<std::string> RegistrySettingsBackend::Read(std::string_view section,
                                                         std::string_view ident) const {
  if (!key_) return std::nullopt;
  ScopedKey owned;
  // ScopedKey closes the key only if OpenForRead filled it in; a held key outlives this read.
  HKEY sub = OpenForRead(section, *owned.receive());
  if (!sub) return std::nullopt;
  const std::wstring name = Widen(ident);
  // Most values fit a small buffer: one query reads them.
  wchar_t small[128];
  DWORD type = 0;
  DWORD bytes = sizeof small;
  // `bytes` goes in as the buffer's size, 256, and comes back as the data's size, also on
  // ERROR_MORE_DATA. The loop below relies on that for its first allocation. A missing value fails
  // with another code and skips the loop.
  LONG rc = RegQueryValueExW(sub, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(small), &bytes);
  if (rc == ERROR_SUCCESS) return ValueText(type, reinterpret_cast<const BYTE*>(small), bytes);
  // A longer one (it may grow between the queries).
  for (int attempt = 0; attempt < 4 && rc == ERROR_MORE_DATA; ++attempt) {
    std::vector<BYTE> buffer(bytes + sizeof(wchar_t), 0);
    DWORD size = static_cast<DWORD>(buffer.size());
    rc = RegQueryValueExW(sub, name.c_str(), nullptr, &type, buffer.data(), &size);
    if (rc == ERROR_SUCCESS) return ValueText(type, buffer.data(), size);
    bytes = size;
  }
  return std::nullopt;
}

bool RegistrySettingsBackend::Write(std::string_view section, std::string_view ident, std::string_view value) {
  if (!key_) return false;
  ScopedKey sub;
  if (RegCreateKeyExW(key_, Widen(section).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                      sub.receive(), nullptr) != ERROR_SUCCESS)
    return false;
  std::wstring text = Widen(value);
  // The stored size must count the terminator: "ab" is written as 6 bytes.
  return RegSetValueExW(sub.get(), Widen(ident).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool RegistrySettingsBackend::EraseSection(std::string_view section) {
  if (!key_) return false;
  const std::wstring name = Widen(section);
  // A handle to a deleted key stays unusable even after the section is created again, so a held
  // one would make later reads fail.
  DropHeldKey(name);
  LONG rc = RegDeleteTreeW(key_, name.c_str());
  // A section that is not there counts as erased.
  return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}

}  // namespace dorvane::win

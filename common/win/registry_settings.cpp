#include "win/registry_settings.h"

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

}  // namespace

RegistrySettingsBackend::RegistrySettingsBackend(HKEY root, std::wstring path) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) == ERROR_SUCCESS) {
    key_ = key;
  }
}

RegistrySettingsBackend::~RegistrySettingsBackend() {
  if (key_) RegCloseKey(key_);
}

std::optional<std::string> RegistrySettingsBackend::Read(std::string_view section,
                                                         std::string_view ident) const {
  if (!key_) return std::nullopt;
  ScopedKey sub;
  if (RegOpenKeyExW(key_, Widen(section).c_str(), 0, KEY_READ, sub.receive()) != ERROR_SUCCESS)
    return std::nullopt;
  std::wstring name = Widen(ident);
  DWORD type = 0;
  DWORD bytes = 0;
  if (RegQueryValueExW(sub.get(), name.c_str(), nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS)
    return std::nullopt;
  // Values written by hand in another type: a number reads as its decimal text.
  if (type == REG_DWORD) {
    DWORD number = 0;
    bytes = sizeof(number);
    if (RegQueryValueExW(sub.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&number), &bytes) !=
        ERROR_SUCCESS)
      return std::nullopt;
    return std::to_string(static_cast<long>(number));
  }
  if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
  for (int attempt = 0; attempt < 4; ++attempt) {
    std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
    DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    LONG rc = RegQueryValueExW(sub.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                               &size);
    if (rc == ERROR_MORE_DATA) {
      bytes = size;
      continue;
    }
    if (rc != ERROR_SUCCESS) return std::nullopt;
    std::wstring text(buffer.data(), size / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return Narrow(text);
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
  return RegSetValueExW(sub.get(), Widen(ident).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool RegistrySettingsBackend::EraseSection(std::string_view section) {
  if (!key_) return false;
  LONG rc = RegDeleteTreeW(key_, Widen(section).c_str());
  return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}

}  // namespace dorvane::win

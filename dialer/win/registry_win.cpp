#include "win/registry_win.h"

#include <string>

#include "win/wide.h"

namespace dorvane::win {

namespace {

std::wstring KeyPath(std::string_view path) {
  while (!path.empty() && path.front() == '\\') path.remove_prefix(1);
  return Widen(path);
}

class Key {
 public:
  Key() = default;
  ~Key() {
    if (key_) RegCloseKey(key_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

bool Create(HKEY root, std::string_view path, Key& key) {
  return RegCreateKeyExW(root, KeyPath(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
                         nullptr, key.out(), nullptr) == ERROR_SUCCESS;
}

}  // namespace

bool Win32Registry::CreateKey(std::string_view path) {
  Key key;
  return Create(root_, path, key);
}

bool Win32Registry::KeyExists(std::string_view path) const {
  Key key;
  return RegOpenKeyExW(root_, KeyPath(path).c_str(), 0, KEY_READ, key.out()) == ERROR_SUCCESS;
}

bool Win32Registry::SetString(std::string_view path, std::string_view name, std::string_view value) {
  Key key;
  if (!Create(root_, path, key)) return false;
  const std::wstring data = Widen(value);
  return RegSetValueExW(key.get(), Widen(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                        static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool Win32Registry::SetDword(std::string_view path, std::string_view name, std::uint32_t value) {
  Key key;
  if (!Create(root_, path, key)) return false;
  const DWORD data = value;
  return RegSetValueExW(key.get(), Widen(name).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data),
                        sizeof(data)) == ERROR_SUCCESS;
}

bool Win32Registry::DeleteTree(std::string_view path) {
  const LONG result = RegDeleteTreeW(root_, KeyPath(path).c_str());
  if (result == ERROR_FILE_NOT_FOUND) return true;
  if (result != ERROR_SUCCESS) return false;
  // RegDeleteTree empties the key; the key itself goes here.
  const LONG gone = RegDeleteKeyW(root_, KeyPath(path).c_str());
  return gone == ERROR_SUCCESS || gone == ERROR_FILE_NOT_FOUND;
}

bool Win32Registry::DeleteValue(std::string_view path, std::string_view name) {
  Key key;
  const LONG opened = RegOpenKeyExW(root_, KeyPath(path).c_str(), 0, KEY_SET_VALUE, key.out());
  if (opened == ERROR_FILE_NOT_FOUND) return true;
  if (opened != ERROR_SUCCESS) return false;
  const LONG result = RegDeleteValueW(key.get(), Widen(name).c_str());
  return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}

}  // namespace dorvane::win

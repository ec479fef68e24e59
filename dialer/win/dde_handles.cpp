#include "dde_handles.h"

#include <vector>

#include "win/wide.h"

namespace dorvane::win {

DdeString::DdeString(DWORD instance, std::string_view utf8) : instance_(instance) {
  const std::string ansi = ToAnsi(utf8);
  handle_ = DdeCreateStringHandleA(instance, ansi.c_str(), CP_WINANSI);
}

bool ReadDdeText(HDDEDATA data, UINT format, std::string& text) {
  text.clear();
  if (format != CF_TEXT && format != CF_OEMTEXT && format != CF_UNICODETEXT && format != 0) return false;
  if (data == nullptr) return true;
  const DWORD size = DdeGetData(data, nullptr, 0, 0);
  std::vector<char> bytes(size);
  if (size != 0) DdeGetData(data, reinterpret_cast<LPBYTE>(bytes.data()), size, 0);
  if (format == CF_UNICODETEXT) {
    std::wstring wide(size / sizeof(wchar_t), L'\0');
    if (!wide.empty()) memcpy(wide.data(), bytes.data(), wide.size() * sizeof(wchar_t));
    if (const auto nul = wide.find(L'\0'); nul != std::wstring::npos) wide.resize(nul);
    text = Narrow(wide);
    return true;
  }
  std::string raw(bytes.data(), bytes.size());
  if (const auto nul = raw.find('\0'); nul != std::string::npos) raw.resize(nul);
  if (format == CF_OEMTEXT) {
    std::string converted(raw.size(), '\0');
    if (!raw.empty()) OemToCharBuffA(raw.data(), converted.data(), static_cast<DWORD>(raw.size()));
    raw = converted;
  }
  text = FromAnsi(raw);
  return true;
}

HDDEDATA MakeDdeText(DWORD instance, HSZ item, std::string_view utf8) {
  std::string ansi = ToAnsi(utf8);
  return DdeCreateDataHandle(instance, reinterpret_cast<LPBYTE>(ansi.data()), static_cast<DWORD>(ansi.size() + 1), 0,
                             item, CF_TEXT, 0);
}

}  // namespace dorvane::win

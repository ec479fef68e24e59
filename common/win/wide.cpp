/*
 * Converts text between UTF-8, UTF-16 and the ANSI code page, with UTF-16 as the middle step
 * between the two byte encodings.
 */
#include "win/wide.h"

#include <windows.h>

namespace dorvane::win {
namespace {

std::wstring ToWide(unsigned code_page, std::string_view text) {
  // The Windows call treats a length of zero as an error.
  if (text.empty()) return {};
  // The first call only counts: the two UTF-8 bytes of "é" give n = 1. With an explicit length, no
  // terminator is counted.
  int n = MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string FromWide(unsigned code_page, std::wstring_view text) {
  if (text.empty()) return {};
  int n = WideCharToMultiByte(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(code_page, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

}  // namespace

std::wstring Widen(std::string_view utf8) { return ToWide(CP_UTF8, utf8); }
std::string Narrow(std::wstring_view utf16) { return FromWide(CP_UTF8, utf16); }
// Characters the code page lacks are replaced, so a round trip can lose text.
std::string ToAnsi(std::string_view utf8) { return FromWide(CP_ACP, Widen(utf8)); }
std::string FromAnsi(std::string_view ansi) { return Narrow(ToWide(CP_ACP, ansi)); }

}  // namespace dorvane::win

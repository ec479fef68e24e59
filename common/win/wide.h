// UTF-8 <-> UTF-16 at the W entry points, and the ANSI code page where a peer
// expects it.
#pragma once

#include <string>
#include <string_view>

namespace dorvane::win {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);
// The process's ANSI code page (CP_ACP), for TAPI A entry points, DDE text and files.
std::string ToAnsi(std::string_view utf8);
std::string FromAnsi(std::string_view ansi);

}  // namespace dorvane::win

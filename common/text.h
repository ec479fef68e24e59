// Small text helpers shared by every deliverable. Portable: no Windows headers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dorvane {

// ASCII case folding; never depends on the user's locale.
char AsciiLower(char c);
std::string AsciiLower(std::string_view text);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// Removes leading and trailing blanks and control characters (<= ' ').
std::string_view Trim(std::string_view text);

// Parses a whole text as a decimal integer with one optional sign ("+" or
// "-") and surrounding blanks; nullopt for anything else (empty, trailing
// junk, "+-5", out of range). Every integer setting is read by this rule.
std::optional<long long> ParseInteger(std::string_view text);

// The first max_chars characters of a UTF-8 text; a character is never split.
std::string Cut(std::string_view text, std::size_t max_chars);
// The text with every `quote` character doubled, as a quoted literal of a
// query or filter holds it.
std::string DoubleQuotes(std::string_view text, char quote);
// The number of characters (not bytes) of a UTF-8 text.
std::size_t CharCount(std::string_view text);

// UTF-8 <-> UTF-16 without the Windows API (the add-in's cipher works on
// 16-bit text). Lenient, never refusing: in ToUtf16 each byte that starts
// no valid sequence (a sequence cut short, a stray continuation byte, a
// longer form than needed, Latin-1 text) comes over as the character of the
// same value (0xFC gives U+00FC), and the bytes after it are read afresh, so
// no valid character that follows is lost; a lone surrogate goes over as
// its three bytes in ToUtf8 and back as that unit in ToUtf16.
std::u16string ToUtf16(std::string_view utf8);
std::string ToUtf8(std::u16string_view utf16);

}  // namespace dorvane

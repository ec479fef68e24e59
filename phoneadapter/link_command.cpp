/*
 * Turns a link argument such as "tel:+4930" into a command: one of a few fixed words, or a number
 * to dial. ParseLink strips the scheme and compares the rest with the words; failing a match,
 * CleanLinkNumber reduces it to dial characters.
 */
#include "link_command.h"

#include <array>
#include <utility>

#include "text.h"

namespace dorvane::adapter {

namespace {

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

std::string StripScheme(std::string_view argument) {
  const std::string_view s = Trim(argument);
  const std::string u = AsciiUpper(s);
  for (std::string_view scheme : {"PHONE", "CALLTO", "TEL", "SKYPE"}) {
    if (u.starts_with(scheme)) {
      // Skips the name and one character after it, the colon in "tel:123", which gives "123". For
      // a bare "tel", start is 4, beyond the size of 3, and the result is empty.
      const std::size_t start = scheme.size() + 1;
      return start < s.size() ? std::string(s.substr(start)) : std::string();
    }
  }
  return u;
}

std::string_view CutUriParameters(std::string_view rest) {
  const std::size_t cut = rest.find_first_of(";?");
  return cut == std::string_view::npos ? rest : rest.substr(0, cut);
}

std::string RemovePercentEscapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    // "%2B49%2030" becomes "+4930": %2B turns into a plus, other escapes such as %20 vanish. A
    // percent sign without two hex digits after it is copied.
    if (text[i] == '%' && i + 2 < text.size() && IsHexDigit(text[i + 1]) && IsHexDigit(text[i + 2])) {
      if (text[i + 1] == '2' && (text[i + 2] == 'b' || text[i + 2] == 'B')) out.push_back('+');
      i += 3;
    } else {
      out.push_back(text[i]);
      ++i;
    }
  }
  return out;
}

std::string KeepDialCharacters(std::string_view text) {
  std::string out;
  for (char c : text) {
    if ((c >= '0' && c <= '9') || c == '+' || c == '*' || c == '#' || c == '(' || c == ')' || c == ' ') {
      out.push_back(c);
    }
  }
  return out;
}

std::string CleanLinkNumber(std::string_view rest) {
  // The order matters: filtering first would keep the digits of "%20" and ";ext=5" in the number.
  return KeepDialCharacters(RemovePercentEscapes(CutUriParameters(rest)));
}

LinkCommand ParseLink(std::string_view argument) {
  if (Trim(argument).empty()) return {};
  const std::string rest = StripScheme(argument);
  static constexpr std::array<std::pair<std::string_view, LinkAction>, 5> kWords = {{
      {"HANGUP", LinkAction::Disconnect},
      {"DISCONNECT", LinkAction::Disconnect},
      {"ANSWER", LinkAction::Answer},
      {"ACTIVATE", LinkAction::Activate},
      {"HIDE", LinkAction::Hide},
  }};
  const std::string word = AsciiUpper(rest);
  for (const auto& [name, action] : kWords) {
    // The whole rest must match, with or without a scheme: "tel:hangup" and "hangup" both
    // disconnect.
    if (word == name) return {action, {}};
  }
  return {LinkAction::Dial, CleanLinkNumber(rest)};
}

}  // namespace dorvane::adapter

// What dvphoneadapter makes of the clicked link: a command word for the
// running Dorvane, or a number to dial. Portable; the program is in win/.
#pragma once

#include <string>
#include <string_view>

namespace dorvane::adapter {

enum class LinkAction {
  None,        // empty or blank argument: Dorvane is not contacted
  Disconnect,  // "HANGUP", "DISCONNECT"
  Answer,      // "ANSWER"
  Activate,    // "ACTIVATE"
  Hide,        // "HIDE"
  Dial,        // put dialname "phone:", put dialnumber, makecall
};

struct LinkCommand {
  LinkAction action = LinkAction::None;
  std::string number;  // for Dial: the cleaned number, possibly empty
  friend bool operator==(const LinkCommand&, const LinkCommand&) = default;
};

// The dial name that goes with every dialled number.
inline constexpr std::string_view kDialName = "phone:";
inline constexpr std::string_view kDialerProgId = "Dorvane.CDialer";

// The link (UTF-8) after its scheme ("phone:", "callto:", "tel:", "skype:",
// compared without regard to case; the scheme word and the one character
// after it are dropped). A link without a known scheme is returned in upper
// case, the argument trimmed.
std::string StripScheme(std::string_view argument);

// Removes URI parameters: everything from the first ";" or "?".
std::string_view CutUriParameters(std::string_view rest);
// Percent escapes in one left-to-right pass: "%2b" (any case) becomes "+",
// every other "%xx" goes; a removed escape never forms a new one.
std::string RemovePercentEscapes(std::string_view text);
// Keeps the digits, "+", "*", "#", "(", ")" and the blank, in their order.
std::string KeepDialCharacters(std::string_view text);
// All three in that order.
std::string CleanLinkNumber(std::string_view rest);

// The whole parse of the argument.
LinkCommand ParseLink(std::string_view argument);

}  // namespace dorvane::adapter

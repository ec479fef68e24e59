/*
 * Fills call data into text templates. Both Expand functions first settle which number stands for
 * "%callerid" and then hand over to the one scanning routine, so the matching rules live in a
 * single place and no state is kept between calls.
 */
#include "placeholders.h"

#include <array>
#include <utility>

namespace dorvane {

std::string ReplaceCallPlaceholders(std::string_view text, std::string_view callerid,
                                    std::string_view callednr, std::string_view linename) {
  const std::array<std::pair<std::string_view, std::string_view>, 3> names{{
      {"%callerid", callerid},
      {"%callednr", callednr},
      {"%linename", linename},
  }};
  std::string result;
  result.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    bool replaced = false;
    if (text[i] == '%') {
      for (const auto& [name, value] : names) {
        // Near the end substr returns a shorter piece that simply compares unequal, so a cut-off
        // "%call" is copied as plain text.
        if (text.substr(i, name.size()) == name) {
          result += value;
          i += name.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) result += text[i++];
  }
  return result;
}

std::string ExpandCallPlaceholders(std::string_view text, const DialWindowSettings& settings,
                                   const CallNumbers& numbers) {
  std::string number = numbers.CurrentNumber.empty() ? settings.IE_OhneNr : numbers.CurrentNumber;
  // The code is stripped from the "IE_OhneNr" text too, and only once: with AKZ "0", "0030"
  // becomes "030".
  if (settings.IE_OhneAKZ && !settings.AKZ.empty() && number.starts_with(settings.AKZ)) {
    number.erase(0, settings.AKZ.size());
  }
  return ReplaceCallPlaceholders(text, number, numbers.CalledNumber, numbers.LineName);
}

std::string ExpandDdePlaceholders(std::string_view text, std::string_view number, const CallNumbers& numbers) {
  const std::string_view callerid = number.empty() ? std::string_view(numbers.CurrentNumber) : number;
  return ReplaceCallPlaceholders(text, callerid, numbers.CalledNumber, numbers.LineName);
}

}  // namespace dorvane

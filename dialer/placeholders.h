// Templates with the placeholders "%callerid", "%callednr" and "%linename":
// matched exactly (case included), an inserted value is never searched again,
// any other "%" text stays as it is.
#pragma once

#include <string>
#include <string_view>

#include "dial_settings.h"

namespace dorvane {

// One pass over the template putting in the three values.
std::string ReplaceCallPlaceholders(std::string_view text, std::string_view callerid,
                                    std::string_view callednr, std::string_view linename);

// The numbers of the current call as the dial window holds them (cleaned).
struct CallNumbers {
  std::string CurrentNumber;
  std::string CalledNumber;
  std::string LineName;
};

// The template filled for the caller web page or program: the number is
// CurrentNumber, or "IE_OhneNr" when that is empty; with "IE_OhneAKZ" the
// outside-line code "AKZ" is removed from its front.
std::string ExpandCallPlaceholders(std::string_view text, const DialWindowSettings& settings,
                                   const CallNumbers& numbers);

// The template filled for an outgoing DDE text: "%callerid" is `number`, or
// CurrentNumber when `number` is empty.
std::string ExpandDdePlaceholders(std::string_view text, std::string_view number, const CallNumbers& numbers);

}  // namespace dorvane

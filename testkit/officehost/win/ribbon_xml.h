// Parses ribbon XML with the platform's MSXML (6.0, else 3.0) into the
// element tree that the ribbon checks take.
#pragma once

#include <optional>
#include <string>

#include "ribbon.h"

namespace dorvane::officehost {

// The document's root element, or nullopt with the parser's reason in `error`.
std::optional<XmlElement> parse_ribbon_xml(const std::string& text, std::string& error);

}  // namespace dorvane::officehost

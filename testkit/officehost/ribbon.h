// Ribbon XML as Office takes it from an add-in: the checks that make Office
// refuse a customisation, and the controls and callbacks it holds. Portable:
// the Windows glue parses the text with MSXML and hands over the element tree.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane::officehost {

// One element of the parsed document: its namespace URI, local name,
// attributes in document order and child elements.
struct XmlElement {
  std::string ns;
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<XmlElement> children;
};

inline constexpr const char* kCustomUi2006 = "http://schemas.microsoft.com/office/2006/01/customui";
inline constexpr const char* kCustomUi2009 = "http://schemas.microsoft.com/office/2009/07/customui";

// A control of the customisation (tab, group, button, menu, ...).
struct RibbonControl {
  std::string element;                         // "button", "editBox", "menu", ...
  std::string id;                              // id, idQ or idMso
  std::map<std::string, std::string> attributes;  // as written
  std::vector<RibbonControl> children;

  std::optional<std::string> attribute(std::string_view name) const;
};

struct CustomUi {
  std::string ns;
  std::string on_load;                       // the customUI element's onLoad callback
  std::vector<RibbonControl> tabs;           // ribbon/tabs/tab
  std::vector<RibbonControl> context_menus;  // contextMenus/contextMenu (id = idMso)
};

struct RibbonCheck {
  std::optional<CustomUi> ui;  // set when the XML is accepted
  std::string error;           // why it was refused
};

// Checks a parsed document as Office does for a host of `office_version`
// (14 = 2010, 15, 16): the customUI root in a namespace the version knows,
// only known elements where the schema allows them, only known attributes,
// valid and unique ids, and valid values of Boolean and size attributes.
RibbonCheck check_custom_ui(const XmlElement& root, int office_version);

// The properties the host shows for a control and where each comes from: a
// fixed value from the XML or the name of the getter to ask.
struct PropertySource {
  std::string property;  // "label", "screentip", "supertip", "visible", "enabled", "text"
  std::string value;     // fixed value when getter is empty
  std::string getter;    // callback name
};
std::vector<PropertySource> property_sources(const RibbonControl& control);

// Finds a control by id in a control tree (depth first).
const RibbonControl* find_control(const std::vector<RibbonControl>& controls, std::string_view id);

}  // namespace dorvane::officehost

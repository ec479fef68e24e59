#include "ribbon.h"

#include <gtest/gtest.h>

namespace dorvane::officehost {
namespace {

XmlElement el(std::string name, std::vector<std::pair<std::string, std::string>> attributes = {},
              std::vector<XmlElement> children = {}, std::string ns = kCustomUi2009) {
  return {std::move(ns), std::move(name), std::move(attributes), std::move(children)};
}

XmlElement document(std::vector<XmlElement> controls, std::vector<XmlElement> menu = {}) {
  return el("customUI", {{"xmlns", kCustomUi2009}, {"onLoad", "RibbonLoaded"}},
            {el("ribbon", {}, {el("tabs", {}, {el("tab", {{"id", "tabDorvane"}, {"label", "Dorvane"}},
                                                  {el("group", {{"id", "grp"}, {"getLabel", "GetLabel"}},
                                                      std::move(controls))})})}),
             el("contextMenus", {}, {el("contextMenu", {{"idMso", "ContextMenuText"}}, std::move(menu))})});
}

TEST(RibbonCheck, AcceptsAWellFormedCustomisationAndKeepsItsControls) {
  auto doc = document({el("button", {{"id", "btnDial"}, {"label", "Dial"}, {"onAction", "OnPress"}, {"size", "large"}}),
                       el("box", {{"id", "box1"}},
                          {el("editBox", {{"id", "edNumber"}, {"onChange", "OnChange"}, {"getText", "GetText"}}),
                           el("button", {{"id", "btnManual"}, {"getLabel", "GetLabel"}, {"visible", "false"}})})},
                      {el("menuSeparator", {{"id", "sep"}}),
                       el("menu", {{"id", "mnuDorvane"}, {"label", "Dorvane"}},
                          {el("button", {{"id", "mnuDial"}, {"getLabel", "GetLabel"}, {"onAction", "OnPress"}})})});
  auto r = check_custom_ui(doc, 16);
  ASSERT_TRUE(r.ui) << r.error;
  EXPECT_EQ(r.ui->on_load, "RibbonLoaded");
  ASSERT_EQ(r.ui->tabs.size(), 1u);
  EXPECT_EQ(r.ui->tabs[0].attribute("label"), "Dorvane");
  ASSERT_EQ(r.ui->context_menus.size(), 1u);
  EXPECT_EQ(r.ui->context_menus[0].id, "ContextMenuText");
  const auto* manual = find_control(r.ui->tabs, "btnManual");
  ASSERT_TRUE(manual);
  auto sources = property_sources(*manual);
  ASSERT_GE(sources.size(), 4u);
  EXPECT_EQ(sources[0].property, "label");
  EXPECT_EQ(sources[0].getter, "GetLabel");
  EXPECT_EQ(sources[3].property, "visible");
  EXPECT_EQ(sources[3].value, "false");
  EXPECT_EQ(property_sources(*find_control(r.ui->tabs, "edNumber")).back().getter, "GetText");
  EXPECT_TRUE(find_control(r.ui->context_menus, "mnuDial"));
}

TEST(RibbonCheck, RefusesWhatOfficeRefusesWithTheReason) {
  struct Case {
    const char* what;
    XmlElement doc;
    int version;
    const char* reason;  // part of the error
  };
  auto button = [](std::vector<std::pair<std::string, std::string>> a) { return document({el("button", std::move(a))}); };
  const Case cases[] = {
      {"wrong namespace", el("customUI", {}, {}, "http://example.com/ui"), 16, "namespace"},
      {"2010 namespace in Office 2007", document({}), 12, "namespace"},
      {"not customUI", el("ribbon"), 16, "root element"},
      {"unknown element", document({el("knob", {{"id", "k"}})}), 16, "'knob' is unexpected"},
      {"element in the wrong place", document({el("tab", {{"id", "t2"}})}), 16, "'tab' is unexpected inside 'group'"},
      {"unknown attribute", button({{"id", "b"}, {"colour", "red"}}), 16, "attribute 'colour'"},
      {"duplicate id", document({el("button", {{"id", "b"}}), el("button", {{"id", "b"}})}), 16, "'b' is used more"},
      {"invalid id", button({{"id", "1st"}}), 16, "id '1st'"},
      {"two ids", button({{"id", "b"}, {"idMso", "Copy"}}), 16, "more than one of id"},
      {"bad Boolean", button({{"id", "b"}, {"visible", "yes"}}), 16, "not a Boolean"},
      {"bad size", button({{"id", "b"}, {"size", "huge"}}), 16, "not a size"},
      {"element of another namespace",
       document({el("button", {{"id", "b"}}, {}, kCustomUi2006)}), 16, "not in the customUI namespace"},
  };
  for (const auto& c : cases) {
    auto r = check_custom_ui(c.doc, c.version);
    EXPECT_FALSE(r.ui) << c.what;
    EXPECT_NE(r.error.find(c.reason), std::string::npos) << c.what << ": " << r.error;
  }
  // Context menus exist only in the 2010 schema.
  auto old = el("customUI", {}, {el("contextMenus", {}, {}, kCustomUi2006)}, kCustomUi2006);
  EXPECT_FALSE(check_custom_ui(old, 16).ui);
}

}  // namespace
}  // namespace dorvane::officehost

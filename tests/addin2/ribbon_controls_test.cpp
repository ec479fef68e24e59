// The add-in's ribbon XML, checked with the rules the Office host stand-in
// applies (the customUI schema's elements, attributes and ids), and what each
// ribbon of each host gets.
#include "ribbon_controls.h"

#include <gtest/gtest.h>

#include <set>

#include "ribbon.h"

namespace dorvane::addin2 {
namespace {

using officehost::RibbonControl;
using officehost::XmlElement;

// A reader for the XML the add-in writes: elements with double-quoted
// attributes, no text content; the root's default namespace applies to all.
class MiniXml {
 public:
  explicit MiniXml(std::string_view text) : text_(text) {}
  XmlElement Root() {
    XmlElement root = Element();
    Apply(root, root.attributes.empty() ? "" : Namespace(root));
    return root;
  }

 private:
  static std::string Namespace(const XmlElement& e) {
    for (const auto& [name, value] : e.attributes) {
      if (name == "xmlns") return value;
    }
    return {};
  }
  static void Apply(XmlElement& e, const std::string& ns) {
    e.ns = ns;
    for (auto& c : e.children) Apply(c, ns);
  }
  void Skip() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }
  void Expect(char c) {
    Skip();
    if (pos_ >= text_.size() || text_[pos_] != c) throw std::runtime_error("expected " + std::string(1, c) + " at " + std::to_string(pos_));
    ++pos_;
  }
  std::string Name() {
    Skip();
    const auto start = pos_;
    while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == ':' ||
                                   text_[pos_] == '_' || text_[pos_] == '.' || text_[pos_] == '-')) {
      ++pos_;
    }
    if (start == pos_) throw std::runtime_error("name expected at " + std::to_string(pos_));
    return std::string(text_.substr(start, pos_ - start));
  }
  XmlElement Element() {
    Expect('<');
    XmlElement e;
    e.name = Name();
    for (;;) {
      Skip();
      if (text_.substr(pos_, 2) == "/>") {
        pos_ += 2;
        return e;
      }
      if (text_[pos_] == '>') {
        ++pos_;
        break;
      }
      std::string name = Name();
      Expect('=');
      Expect('"');
      const auto end = text_.find('"', pos_);
      if (end == std::string_view::npos) throw std::runtime_error("unterminated attribute");
      e.attributes.emplace_back(name, std::string(text_.substr(pos_, end - pos_)));
      pos_ = end + 1;
    }
    for (;;) {
      Skip();
      if (text_.substr(pos_, 2) == "</") {
        pos_ += 2;
        if (Name() != e.name) throw std::runtime_error("mismatched end of " + e.name);
        Expect('>');
        return e;
      }
      e.children.push_back(Element());
    }
  }
  std::string_view text_;
  std::size_t pos_ = 0;
};

officehost::CustomUi Checked(std::string_view ribbon) {
  const std::string xml = CustomUiXml(ribbon);
  EXPECT_FALSE(xml.empty()) << ribbon;
  XmlElement root = MiniXml(xml).Root();
  auto check = officehost::check_custom_ui(root, 14);
  EXPECT_TRUE(check.ui) << ribbon << ": " << check.error;
  return check.ui ? *check.ui : officehost::CustomUi{};
}

void Walk(const std::vector<RibbonControl>& controls, const std::function<void(const RibbonControl&)>& visit) {
  for (const auto& c : controls) {
    visit(c);
    Walk(c.children, visit);
  }
}

TEST(RibbonXml, TheTabHoldsTheGroupWithItsFourteenControlsInOrder) {
  const auto ui = Checked("Microsoft.Word.Document");
  ASSERT_EQ(ui.tabs.size(), 1u);
  EXPECT_EQ(ui.tabs[0].attribute("label"), "Dorvane");
  ASSERT_EQ(ui.tabs[0].children.size(), 1u);
  const RibbonControl& group = ui.tabs[0].children[0];
  EXPECT_EQ(group.attribute("getLabel"), "GetLabel");
  std::vector<std::string> order;
  for (const auto& c : group.children) order.push_back(c.id);
  EXPECT_EQ(order, (std::vector<std::string>{"dvDial", "dvDrop", "dvAnswer", "dvReferBack", "dvTransfer", "dvSwap",
                                             "dvConference", "dvHold", "dvRedial", "dvForward", "dvActivate",
                                             "dvDialHighlighted", "dvManualBox", "dvInfo"}));
  for (const auto& c : group.children) {
    if (c.id == "dvManualBox") {
      ASSERT_EQ(c.children.size(), 2u);
      EXPECT_EQ(c.children[0].element, "editBox");
      EXPECT_EQ(c.children[0].attribute("onChange"), "OnChange");
      EXPECT_EQ(c.children[0].attribute("getText"), "GetText");
      EXPECT_EQ(c.children[1].attribute("onAction"), "OnAction");
      continue;
    }
    SCOPED_TRACE(c.id);
    EXPECT_EQ(c.element, "button");
    EXPECT_EQ(c.attribute("size"), "large");
    EXPECT_EQ(c.attribute("onAction"), "OnAction");
    EXPECT_EQ(c.attribute("getLabel"), "GetLabel");
    EXPECT_EQ(c.attribute("getVisible"), "GetVisible");
    EXPECT_EQ(c.attribute("getImage"), "GetImage");
  }
  // Hidden buttons show their picture only.
  EXPECT_EQ(officehost::find_control(ui.tabs, "dvSwap")->attribute("showLabel"), "false");
  EXPECT_FALSE(officehost::find_control(ui.tabs, "dvDrop")->attribute("showLabel"));
  EXPECT_TRUE(ui.context_menus.size() == 1u && ui.context_menus[0].id == "ContextMenuText");
}

TEST(RibbonXml, EachRibbonGetsItsTabAndItsHostMenus) {
  struct Case {
    const char* ribbon;
    bool tab;
    std::size_t menus;
  } cases[] = {
      {"Microsoft.Outlook.Explorer", true, 10},     {"Microsoft.Outlook.Mail.Read", true, 8},
      {"Microsoft.Outlook.Mail.Compose", false, 9}, {"Microsoft.Outlook.Appointment", true, 1},
      {"Microsoft.Outlook.MeetingRequest.Read", true, 0}, {"Microsoft.Outlook.MeetingRequest.Send", true, 0},
      {"Microsoft.Outlook.Contact", true, 0},       {"Microsoft.Outlook.Journal", true, 0},
      {"Microsoft.Outlook.Task", true, 0},          {"Microsoft.Excel.Workbook", true, 1},
      {"Microsoft.Word.Document", true, 1},         {"Microsoft.Access.Database", true, 0},
  };
  std::size_t total = 0;
  for (const auto& c : cases) {
    const auto ui = Checked(c.ribbon);
    EXPECT_EQ(ui.tabs.size(), c.tab ? 1u : 0u) << c.ribbon;
    EXPECT_EQ(ui.context_menus.size(), c.menus) << c.ribbon;
    total += ui.context_menus.size();
  }
  EXPECT_EQ(total, 30u);
  EXPECT_EQ(CustomUiXml("Microsoft.Outlook.Post.Read"), "");
  EXPECT_EQ(CustomUiXml("Microsoft.PowerPoint.Presentation"), "");
}

TEST(RibbonXml, TheContextSubmenuHasItsFiveItemsAndElevenNumberButtons) {
  const auto ui = Checked("Microsoft.Outlook.Explorer");
  std::set<std::string> ids;
  Walk(ui.context_menus, [&](const RibbonControl& c) { ids.insert(c.id); });
  const RibbonControl& first = ui.context_menus[0];
  EXPECT_EQ(first.id, "ContextMenuMailItem");
  ASSERT_EQ(first.children.size(), 2u);
  EXPECT_EQ(first.children[0].element, "menuSeparator");
  const RibbonControl& menu = first.children[1];
  EXPECT_EQ(menu.element, "menu");
  std::vector<std::string> items;
  for (const auto& c : menu.children) items.push_back(c.id);
  EXPECT_EQ(items, (std::vector<std::string>{"dvMenuDial_1", "dvMenuDrop_1", "dvMenuAnswer_1", "dvMenuChoose_1",
                                             "dvMenuDialHighlighted_1"}));
  EXPECT_EQ(menu.children[3].children.size(), 11u);
  EXPECT_EQ(menu.children[3].children[10].id, "dvMenuNumber11_1");
  // A number button carries the contact's name in its super tip, the number in
  // its screen tip.
  for (const auto& number : menu.children[3].children) {
    EXPECT_EQ(number.attribute("getSupertip"), std::optional<std::string>("GetSupertip")) << number.id;
    EXPECT_EQ(number.attribute("getScreentip"), std::optional<std::string>("GetScreentip")) << number.id;
  }
  // In every menu each item takes its caption, visibility and picture from
  // the callbacks and each button runs OnAction; the submenu "Dorvane" alone
  // has no screen tip.
  for (const auto& context_menu : ui.context_menus) {
    Walk(context_menu.children, [](const RibbonControl& c) {
      if (c.element == "menuSeparator") return;
      SCOPED_TRACE(c.id);
      EXPECT_EQ(c.attribute("getLabel"), "GetLabel");
      EXPECT_EQ(c.attribute("getVisible"), "GetVisible");
      EXPECT_EQ(c.attribute("getImage"), "GetImage");
      EXPECT_EQ(c.attribute("getScreentip").has_value(), !c.id.starts_with("dvMenu_"));
      EXPECT_EQ(c.attribute("onAction").has_value(), c.element == "button");
    });
  }
  EXPECT_TRUE(ids.contains("dvMenuDialHighlighted_10"));
  EXPECT_FALSE(ids.contains("dvMenuDial_11"));
  // Every id's base is a control the module knows.
  ControlTexts texts;
  for (const auto& id : ids) {
    if (!id.starts_with("dv") || id.starts_with("dvMenuSeparator")) continue;
    EXPECT_FALSE(texts.Of(id).label.empty()) << id;
  }
}

TEST(RibbonXml, PicturesAndHosts) {
  EXPECT_EQ(PictureOf("dvDial")->index, 0);
  EXPECT_EQ(PictureOf("dvInfo")->index, 1);
  EXPECT_EQ(PictureOf("dvAnswer")->index, 2);
  EXPECT_EQ(PictureOf("dvDrop")->index, 3);
  EXPECT_EQ(PictureOf("dvActivate")->index, 11);
  EXPECT_EQ(PictureOf("dvMenuDrop_4")->list, 2);
  EXPECT_EQ(PictureOf("dvMenuDrop_4")->index, 1);
  EXPECT_EQ(PictureOf("dvMenuNumber7_2")->index, 0);
  EXPECT_FALSE(PictureOf("dvManualEdit"));
  EXPECT_EQ(HostFromApplicationName("Outlook"), Host::Outlook);
  EXPECT_EQ(HostFromApplicationName("Microsoft Word"), Host::Word);
  EXPECT_EQ(HostFromApplicationName("Microsoft Excel"), Host::Excel);
  EXPECT_EQ(HostFromApplicationName("Microsoft Access"), Host::Access);
  EXPECT_EQ(HostFromApplicationName("Microsoft PowerPoint"), std::nullopt);
}

}  // namespace
}  // namespace dorvane::addin2

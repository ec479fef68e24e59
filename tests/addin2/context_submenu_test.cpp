// The context submenu adapts itself to the host and the selection, and its
// number buttons dial the contact's numbers.
#include "context_submenu.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "outlook_fakes.h"

namespace dorvane::addin2 {
namespace {

using ::testing::ElementsAre;
using late::Value;
using testing::OfficeFixture;
using testing::Props;

class SubmenuTest : public ::testing::Test, public OfficeFixture {
 protected:
  const ControlText& Text(const std::string& id) { return Module().Text(id); }
  std::vector<std::string> Buttons() {
    std::vector<std::string> shown;
    for (int i = 1; i <= 11; ++i) {
      const ControlText& t = Text("dvMenuNumber" + std::to_string(i) + "_1");
      if (t.visible) shown.push_back(t.label + "|" + t.screentip + "|" + t.supertip);
    }
    return shown;
  }
  void Adapt() { Module().adxRibbonContextMenu1Controls1Controls0PropertyChanging(); }
};

TEST_F(SubmenuTest, WordAndExcelShowTheNumberAboutToBeDialled) {
  struct Case {
    Host host;
    int language;
    Value value;
    const char* caption;
  } cases[] = {
      {Host::Word, 0, Value::Of("  0711 4455 "), "Nr. anrufen: 0711 4455"},
      {Host::Word, 1, Value::Of(""), "Dial no.: "},
      {Host::Excel, 1, Value::Of(7114455), "Dial no.: 7114455"},
      {Host::Excel, 0, Value::Array({Value::Of("1"), Value::Of("2")}), "Nr. anrufen: "},
  };
  for (const auto& c : cases) {
    module.reset();
    settings.WriteInteger("program", "language", c.language);
    auto selection = late::FakeObject::Make("Selection", script);
    selection->Property(c.host == Host::Excel ? "Value" : "Text", c.value, false);
    app->Property("Selection", Value::Of(selection), false);
    Module(c.host);
    Adapt();
    EXPECT_EQ(Text("dvMenuDial_4").label, c.caption);
    EXPECT_TRUE(Text("dvMenuDial_4").visible);
    EXPECT_FALSE(Text("dvMenuChoose_4").visible);
  }
}

TEST_F(SubmenuTest, OutlookAdaptsToTheFolderAndShowsTheFirstContactsNumbers) {
  auto mobile_only = Contact({{"FileAs", Value::Of("Berg, Anna")}, {"MobileTelephoneNumber", Value::Of("0171 1")}});
  Props all = {{"FileAs", Value::Of("Doe, Jo")}};
  for (const std::string& field : TelephoneFields()) all[field] = Value::Of("#" + field.substr(0, 4));
  auto full = Contact(all);

  struct Step {
    long long folder;  // -1: no explorer
    std::vector<std::shared_ptr<late::FakeObject>> selected;
    bool choose_visible;
    bool highlighted_visible;
    std::vector<std::string> buttons;
  } steps[] = {
      {0, {}, false, true, {}},
      {2, {mobile_only, full}, true, false, {"Mobil: 0171 1|0171 1|Berg, Anna"}},
      {3, {}, false, false, {"Mobil: 0171 1|0171 1|Berg, Anna"}},  // calendar: item 4 as it was, buttons kept
      {0, {}, false, true, {"Mobil: 0171 1|0171 1|Berg, Anna"}},
      {9, {}, false, true, {"Mobil: 0171 1|0171 1|Berg, Anna"}},
      {2, {}, true, false, {}},  // nothing selected: buttons reset
      {2, {full}, true, false, {}},
      {-1, {}, false, false, {}},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const Step& s = steps[i];
    SCOPED_TRACE(i);
    has_explorer = s.folder >= 0;
    SelectInExplorer(s.selected, Folder(s.folder, {}));
    Adapt();
    EXPECT_EQ(Text("dvMenuDial_2").label, "Kontakt anrufen");
    EXPECT_EQ(Text("dvMenuDial_2").screentip, "Ausgewähltes Element anrufen");
    EXPECT_TRUE(Text("dvMenuDial_2").visible);
    EXPECT_EQ(Text("dvMenuChoose_2").visible, s.choose_visible);
    if (s.folder != 3 && s.folder != 9 && s.folder != -1) {
      EXPECT_EQ(Text("dvMenuDialHighlighted_2").visible, s.highlighted_visible);
    }
    if (i == 6) {
      // Eleven buttons, office ... company; the pager is not offered.
      auto shown = Buttons();
      ASSERT_EQ(shown.size(), 11u);
      EXPECT_EQ(shown.front(), "Geschäft: #Busi|#Busi|Doe, Jo");
      EXPECT_EQ(shown[6], "Haupt Nr.: #Prim|#Prim|Doe, Jo");
      EXPECT_EQ(shown[7], "Auto: #CarT|#CarT|Doe, Jo");
      EXPECT_EQ(shown.back(), "Firma: #Comp|#Comp|Doe, Jo");
      EXPECT_EQ(Text("dvMenuNumber12_2").label, "");
    } else {
      EXPECT_EQ(Buttons(), s.buttons);
    }
  }
  // Item 4 keeps its visibility in other folders: hidden after a contacts folder.
  has_explorer = true;
  SelectInExplorer({mobile_only}, Folder(2, {}));
  Adapt();
  SelectInExplorer({}, Folder(3, {}));
  Adapt();
  EXPECT_FALSE(Text("dvMenuDialHighlighted_2").visible);
}

TEST_F(SubmenuTest, NumberButtonsDialWithTheContactsName) {
  settings.WriteInteger("program", "language", 1);
  auto contact = Contact({{"FileAs", Value::Of("Berg, Anna")},
                          {"HomeTelephoneNumber", Value::Of("0711 5")},
                          {"PagerNumber", Value::Of("0711 6")}});
  SelectInExplorer({contact}, Folder(2, {}));
  Adapt();
  EXPECT_THAT(Buttons(), ElementsAre("Private: 0711 5|0711 5|Berg, Anna", "Pager: 0711 6|0711 6|Berg, Anna"));
  Module().OnAction("dvMenuNumber2_7");
  EXPECT_THAT(DialerCalls(), ElementsAre("Cdialer.dialname = \"Berg, Anna\"", "Cdialer.confirm = \"\" !! Unknown name: confirm",
                                         "Cdialer.dialnumber = \"0711 6\"", "Cdialer.makecall() -> Empty"));
  // A hidden, empty button dials nothing; a failing repeat reaches the host.
  script->calls.clear();
  Module().OnAction("dvMenuNumber5_1");
  EXPECT_TRUE(DialerCalls().empty());
  script->Fail("Cdialer.makecall", "The server threw an exception.");
  EXPECT_THROW(Module().OnAction("dvMenuNumber1_1"), late::Error);
}

}  // namespace
}  // namespace dorvane::addin2

// The settings dialog over fakes: what it fills in, what it saves and in which
// order, the line list, the least-cost-routing table and the small handlers.
#include "settings_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "dial_fakes.h"
#include "multilang.h"
#include "text.h"

namespace dorvane::testing {
namespace {

// The dialog's controls as plain values, by name.
class FakeDialogView : public SettingsDialogView {
 public:
  // std::less<> lets find take a string_view without building a string first.
  std::map<std::string, std::string, std::less<>> texts;
  std::map<std::string, bool, std::less<>> checks;
  std::map<std::string, std::vector<std::string>, std::less<>> memos;
  std::set<std::string, std::less<>> modified;
  std::vector<std::string> line_items;
  // -1 means that no entry of the list is chosen.
  int line_index = -1;
  int position = 0;
  std::string focus;
  std::vector<std::string> messages;
  int closes = 0;
  std::set<std::string, std::less<>> touched;  // controls the dialog filled

  // A control that was not set reads as empty text, and Checked gives false for it, so a test sets
  // up only the controls it is about.
  std::string Text(std::string_view c) const override {
    auto it = texts.find(c);
    return it == texts.end() ? std::string() : it->second;
  }
  // Notes the name in touched, by which the round-trip test finds controls that the dialog left
  // unfilled.
  void SetText(std::string_view c, const std::string& text) override {
    texts[std::string(c)] = text;
    touched.insert(std::string(c));
  }
  bool Checked(std::string_view c) const override {
    auto it = checks.find(c);
    return it != checks.end() && it->second;
  }
  void SetChecked(std::string_view c, bool on) override {
    checks[std::string(c)] = on;
    touched.insert(std::string(c));
  }
  std::vector<std::string> Lines(std::string_view c) const override {
    auto it = memos.find(c);
    return it == memos.end() ? std::vector<std::string>{} : it->second;
  }
  // Leaves modified alone. Edit is what marks a memo as changed, so the dialog's own filling is
  // not taken for the user's work.
  void SetLines(std::string_view c, const std::vector<std::string>& lines) override { memos[std::string(c)] = lines; }
  bool Modified(std::string_view c) const override { return modified.count(c) != 0; }
  void ClearModified(std::string_view c) override {
    // Erases through the iterator, because std::set before C++23 has no erase that takes a
    // string_view for a string key.
    if (auto it = modified.find(c); it != modified.end()) modified.erase(it);
  }
  void SetLineItems(const std::vector<std::string>& items) override { line_items = items; }
  int LineItemIndex() const override { return line_index; }
  int UpDownPosition() const override { return position; }
  void SetUpDownPosition(int p) override {
    position = p;
    // The interface passes no control name for the up-down position, so the name that the binding
    // table uses is entered here.
    touched.insert("bsSkinUpDown2");
  }
  void FocusControl(std::string_view c) override { focus = std::string(c); }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  // The brackets show that a text was looked up by its id: [@lcr_not_saved] in a message cannot
  // come from a fixed string.
  std::string Word(std::string_view id) const override { return "[" + std::string(id) + "]"; }
  // 0x4711 is 18193 in decimal, the owner that the tests expect in the lineConfigDialog calls.
  std::uintptr_t WindowHandle() const override { return 0x4711; }
  // Only counts. RunDialog goes on to FormClose whether or not the dialog asked to be closed, so
  // tests read the count to tell the two apart.
  void Close() override { ++closes; }

  // The user edits the memo.
  void Edit(std::string_view memo, std::vector<std::string> lines) {
    memos[std::string(memo)] = std::move(lines);
    modified.insert(std::string(memo));
  }
};

// Writes into the files of FakeEnvironment, which the form also works on, so a table saved through
// the dialog can be loaded again by the form. env is not owned and must be set before the first
// write; the fixture does that.
class FakeDialogPlatform : public SettingsDialogPlatform {
 public:
  bool hints = true;
  bool replace_works = true;
  std::vector<std::string> replaced;  // paths written
  FakeEnvironment* env = nullptr;
  bool ShowHints() const override { return hints; }
  bool ReplaceFileLines(const std::string& path, const std::vector<std::string>& lines) override {
    // Fails before anything is touched, so a test can check that the old file is still whole.
    if (!replace_works) return false;
    replaced.push_back(path);
    env->files.insert(path);
    env->contents[path] = lines;
    return true;
  }
};

// Every store write and every registration, in order.
class RecordingBackend : public MemorySettingsBackend {
 public:
  // Points to the list that LoggedRegistrations writes to as well. With both in one list, the
  // order of store writes and registrations can be compared. While it is null, writes are stored
  // but not logged.
  std::vector<std::string>* log = nullptr;
  bool Write(std::string_view section, std::string_view ident, std::string_view value) override {
    // One entry per write, as section/ident=value; the tests search for these exact strings.
    if (log) log->push_back(std::string(section) + "/" + std::string(ident) + "=" + std::string(value));
    return MemorySettingsBackend::Write(section, ident, value);
  }
};

class LoggedRegistrations : public StartupRegistrations {
 public:
  // Used without a null check, unlike the backend's, so it must be set before the form registers
  // anything.
  std::vector<std::string>* log = nullptr;
  void RegisterAddins() override { log->push_back("register addins"); }
  void RegisterProtocols() override { log->push_back("register protocols"); }
  void RegisterHotkeys() override { log->push_back("register hotkeys"); }
};

const std::string kLcrPath = "C:\\Programs\\Dorvane\\LCR.TAB";

// Runs the real TMainform and TTreiber over fakes. A test calls Start, sets user and calls
// form.Optionen1Click; the dialog fake then calls RunDialog through on_modal, which fills the
// dialog, lets user act and closes it. When the click returns, the test looks at the form, the
// store, log and ui.
class SettingsDialogTest : public ::testing::Test {
 protected:
  SettingsDialogTest() {
    backend.log = &log;
    registrations.log = &log;
    platform.env = &env;
    dialog.on_modal = [this] { RunDialog(); };
    line.devices = {{"ISDN Line 1"}, {"Extension 12"}};
    // The length 14 is the 13 letters and blanks plus the zero at the end. The tests expect
    // Label12 to show the name without that zero.
    line.devices[0].provider = std::string("ISDN provider\0", 14);
    line.devices[1].provider = "Extension provider";
  }

  // Starts the dial window as a known user on the fake line.
  void Start() {
    store.WriteInteger("Program", "language", 1);
    store.WriteText("Nummern", "Anlage", "7505");
    // A failed ASSERT in this helper ends only the helper; the calling test goes on.
    ASSERT_TRUE(form.FormCreate());
    // Drops what start-up wrote, so that log holds only what the dialog causes.
    log.clear();
  }

  // The dialog from opening to its close, with what the user does between.
  std::function<void(TTreiber&)> user = [](TTreiber& t) { t.OKBtnClick(); };
  void RunDialog() {
    // A new view for each opening. Control values set before Optionen1Click are lost here, so user
    // input belongs in the user function.
    ui = FakeDialogView{};
    TTreiber treiber(form, ui, platform);
    treiber.FormCreate();
    // treiber ends with this function, so its list is copied for tests that look at it after the
    // dialog has closed.
    opened_lines = treiber.Lines();
    user(treiber);
    treiber.FormClose();
  }
  // Returns the place of the first equal entry, or log.size() if there is none. An index below
  // log.size() therefore means that the entry was logged.
  std::size_t LogIndex(const std::string& entry) const {
    return static_cast<std::size_t>(std::find(log.begin(), log.end(), entry) - log.begin());
  }

  std::vector<std::string> log;
  RecordingBackend backend;
  SettingsStore store{backend};
  FakeView view;
  FakeTimers timers;
  FakeEnvironment env;
  FakeLine line;
  FakeSkin skin;
  FakeLanguage language;
  FakePublisher publisher;
  FakeSettingsDialog dialog;
  LoggedRegistrations registrations;
  // Members are built in the order of their declaration, so the store and each port have to stand
  // above the form that is built from them.
  TMainform form{store, MainformPorts{view, timers, env, line, skin, language, publisher, dialog, registrations}};
  FakeDialogView ui;
  FakeDialogPlatform platform;
  LineList opened_lines;
};

// ---- the binding table ----------------------------------------------------------------

TEST(SettingBindingsTest, EachControlAndEachSettingAppearsOnce) {
  std::set<std::string> controls, settings;
  for (const SettingBinding& b : SettingBindings()) {
    // insert reports false in second when the name is already in the set, which is how a duplicate
    // shows.
    EXPECT_TRUE(controls.insert(std::string(b.control)).second) << b.control;
    // Lower case first, so that two bindings whose section and ident differ only in case count as
    // the same setting.
    EXPECT_TRUE(settings.insert(AsciiLower(std::string(b.section) + "/" + std::string(b.ident))).second) << b.ident;
    // A field exactly when the setting lives in the dial window too.
    EXPECT_EQ(b.home == SettingHome::Both, b.text != nullptr || b.flag != nullptr) << b.control;
    if (b.kind == ValueKind::Switch) {
      EXPECT_EQ(b.text, nullptr) << b.control;
    }
  }
  // A binding that is added or removed has to change this count too.
  EXPECT_EQ(controls.size(), 75u);
}

// Every setting gets a value that is not its default; filled into the dialog
// and saved back, memory and store hold the same values as before.
TEST_F(SettingsDialogTest, EverySettingRoundTripsThroughTheDialogUnchanged) {
  Start();
  int n = 0;
  std::map<std::string, std::string> expected;  // "section/ident" -> stored text
  for (const SettingBinding& b : SettingBindings()) {
    const std::string key = std::string(b.section) + "/" + std::string(b.ident);
    ++n;
    switch (b.home) {
      case SettingHome::Both:
        // n gives the texts different values, so two mixed-up controls show. A field with cut 1
        // holds a single character and gets a letter: n = 27 gives 'A' + 1, which is B. A longer
        // text would be cut on saving and no longer match.
        if (b.text) {
          const std::string value = b.cut == 1 ? std::string(1, static_cast<char>('A' + n % 26))
                                               : "v" + std::to_string(n);
          form.*b.text = value;
          expected[key] = value;
        } else {
          // Flipped from the value loaded at start-up, so a box that the dialog does not fill
          // correctly is saved with the wrong state.
          form.*b.flag = !(form.*b.flag);
          expected[key] = form.*b.flag ? "1" : "0";
        }
        break;
      case SettingHome::Store:
        if (b.kind == ValueKind::Switch) {
          // Stores the opposite of the default, so a dialog that showed the default instead of the
          // stored value would write back the wrong one.
          store.WriteSwitch(b.section, b.ident, !b.default_switch);
          expected[key] = b.default_switch ? "0" : "1";
        } else if (b.kind == ValueKind::Position) {
          store.WriteInteger(b.section, b.ident, 7000);
          expected[key] = "7000";
        } else {
          store.WriteText(b.section, b.ident, "F11");
          expected[key] = "F11";
        }
        break;
      case SettingHome::Application:
        // This setting is filled from the platform's ShowHints, not from the form or the store.
        // Saving still writes it to the store, as 0 here, and passes it on to the view.
        platform.hints = false;
        expected[key] = "0";
        break;
    }
  }
  // Copies just the settings part of the form, before the dialog can change it, for the
  // field-by-field comparison below.
  const DialWindowSettings before = form;
  log.clear();

  form.Optionen1Click();

  for (const SettingBinding& b : SettingBindings()) {
    const std::string key = std::string(b.section) + "/" + std::string(b.ident);
    EXPECT_TRUE(ui.touched.count(std::string(b.control))) << b.control << " was not filled";
    // The default text tells an entry that is missing from one that is stored empty.
    EXPECT_EQ(store.ReadText(b.section, b.ident, "<absent>"), expected[key]) << key;
    if (b.text) {
      EXPECT_EQ(form.*b.text, before.*b.text) << key;
    }
    if (b.flag) {
      EXPECT_EQ(form.*b.flag, before.*b.flag) << key;
    }
  }
  EXPECT_FALSE(view.hints);
  EXPECT_EQ(ui.closes, 1);
  EXPECT_FALSE(form.SettingsDialogOpen);
}

TEST_F(SettingsDialogTest, SavingCutsKeyFieldsAndTheIncomingLineCode) {
  Start();
  user = [](TTreiber& t) { t.OKBtnClick(); };
  // hk_taste keeps one character, so QX becomes Q, and INC_DDE_AKZ keeps 20, so the last four of
  // the 24 digits go. The cut value reaches both the form and the store. hook_key is not cut to
  // one character: F12 stays whole.
  form.hk_taste = "QX";
  form.INC_DDE_AKZ = "123456789012345678901234";
  store.WriteText("Hotkey", "hook_key", "F12");
  form.Optionen1Click();
  EXPECT_EQ(form.hk_taste, "Q");
  EXPECT_EQ(store.ReadText("Hotkey", "hk_taste", ""), "Q");
  EXPECT_EQ(form.INC_DDE_AKZ, "12345678901234567890");
  EXPECT_EQ(store.ReadText("DDE", "INC_DDE_AKZ", ""), "12345678901234567890");
  EXPECT_EQ(store.ReadText("Hotkey", "hook_key", ""), "F12");
}

// The dialog's word list: a caption for every check box that carries a
// setting, and no caption that is German only (an empty English caption
// would leave an empty tab or box).
TEST(SettingsDialogWordsTest, EveryCaptionHasBothLanguages) {
  // Looks for the word list relative to this source file, so the source tree must still be in
  // place when the test runs.
  const auto path = std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "dialer" / "res" / "lang" /
                    "treiber.txt";
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << path;
  std::stringstream text;
  text << in.rdbuf();
  const std::vector<std::string> words = ParseWordList(text.str());
  std::map<std::string, std::pair<std::string, std::string>> captions;
  // The words come in threes: control name, German, English. The bound i + 2 leaves out an
  // incomplete group at the end.
  for (std::size_t i = 0; i + 2 < words.size(); i += 3) {
    if (words[i].rfind("\"", 0) == 0) continue;  // hints may stay German
    captions[words[i]] = {words[i + 1], words[i + 2]};
    // A caption that is empty in German may be empty in English as well; only a German text
    // without an English one fails.
    if (!words[i + 1].empty()) {
      EXPECT_FALSE(words[i + 2].empty()) << words[i];
    }
  }
  for (const SettingBinding& b : SettingBindings()) {
    // Only check boxes need a caption of their own in the list; text and position controls are
    // passed over.
    if (b.kind != ValueKind::Switch) continue;
    EXPECT_TRUE(captions.count(std::string(b.control))) << b.control;
  }
  EXPECT_EQ(captions["TabSheet3"], std::make_pair(std::string("DDE-gehend"), std::string("DDE-outgoing")));
  EXPECT_EQ(captions["%Form%"], std::make_pair(std::string("Konfiguration"), std::string("Configuration")));
}

// ---- saving ------------------------------------------------------------------------------

TEST_F(SettingsDialogTest, SavingFollowsItsOrderWithTheRegistrationsBetween) {
  Start();
  form.Optionen1Click();
  const std::vector<std::string> anchors = {
      "Program/drop=1",          "Program/answer=1",          "Fenster/Hint=1",
      "Dial/linedeviceID=0",     "Dial/linename=ISDN Line 1", "Nummern/AKZ=0",
      "Fenster/close_hides=1",   "Program/use_vista_style=0", "Program/wait=0",
      "Dial/akz_start=0",        "DDE/DDE_mask=",             "IE/phone=1",
      "Addins/Microsoft Access=0", "register addins",        "IE/IE=0",
      "IE/IE_OhneNr=",           "Hotkey/hk_strg=0",          "Hotkey/hook_key=F8",
      "register hotkeys",        "Nummern/LCR-DUWAS=123456789", "register protocols",
  };
  // Holds the place of the anchor before. The anchors are a sample, so other writes may stand
  // between them, but each one has to come after its predecessor.
  std::size_t at = 0;
  for (const auto& anchor : anchors) {
    const std::size_t found = LogIndex(anchor);
    ASSERT_LT(found, log.size()) << anchor << " missing";
    EXPECT_GE(found, at) << anchor << " out of order";
    at = found;
  }
  // Together with the next line this fixes both ends of the save: nothing may be logged before the
  // drop switch or after the protocols.
  EXPECT_EQ(log.back(), "register protocols");
  EXPECT_EQ(log.front(), "Program/drop=1");
}

TEST_F(SettingsDialogTest, SavingAppliesNumbersLookDialerAndButtons) {
  Start();
  // Another area and line code, the plain look, the always shown dialer,
  // no drop button.
  user = [this](TTreiber& t) {
    // These calls stand for the user's typing. They have to come after FormCreate has filled the
    // controls, which is why they are in the user function and not before the click.
    ui.SetText("Edit3", "9");
    ui.SetText("Edit4", "0711");
    ui.SetChecked("CheckBox27", true);
    ui.SetChecked("CheckBox4", true);
    ui.SetChecked("CheckBox44", false);
    ui.SetChecked("CheckBox45", true);
    ui.SetUpDownPosition(3000);
    t.OKBtnClick();
  };
  form.Optionen1Click();
  // Line code 9, area code 0711 and the system number 7505 from Start, joined in this order.
  EXPECT_EQ(form.OwnPrefix, "907117505");
  EXPECT_EQ(skin.vista, true);
  EXPECT_TRUE(view.shown);
  EXPECT_EQ(store.ReadText("Program", "wait", ""), "3000");
  // Button and flag go together: the box that was switched off hides bitbtn1 and clears drop, the
  // other shows bitbtn3 and sets answer.
  EXPECT_EQ(view.visible[CallButton::bitbtn1], false);
  EXPECT_EQ(view.visible[CallButton::bitbtn3], true);
  EXPECT_FALSE(form.drop);
  EXPECT_TRUE(form.answer);
  // Nothing about the line changed: no new driver.
  EXPECT_TRUE(view.messages.empty());
}

TEST_F(SettingsDialogTest, WithoutSystemNumberNothingIsSavedAndTheDialogStays) {
  Start();
  // The missing number is found before the first write, so the area code typed into Edit4 is not
  // taken over either. The checks run inside the function to see the dialog right after the
  // refused OK.
  user = [this](TTreiber& t) {
    ui.SetText("Edit5", "");
    ui.SetText("Edit4", "0711");
    t.OKBtnClick();
    EXPECT_EQ(ui.messages, (std::vector<std::string>{"<@area_code>"}));
    EXPECT_EQ(ui.focus, "Edit5");
    EXPECT_EQ(ui.closes, 0);
  };
  form.Optionen1Click();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(form.Vorwahl, "");
}

TEST_F(SettingsDialogTest, CancelChangesNothing) {
  Start();
  // The chosen line and the typed text stay in the dialog until OK. Cancel closes it without
  // passing on either, so the log stays empty and no new driver is announced.
  user = [this](TTreiber& t) {
    ui.line_index = 1;
    t.ComboBox1Change();
    ui.SetText("Edit4", "0711");
    t.CancelBtnClick();
  };
  form.Optionen1Click();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(form.DeviceId, 0);
  EXPECT_EQ(form.Vorwahl, "");
  EXPECT_EQ(ui.closes, 1);
  EXPECT_TRUE(view.messages.empty());
}

// ---- the line ------------------------------------------------------------------------------

TEST_F(SettingsDialogTest, TheLineListSkipsFailingAndUnnamedDevices) {
  // Device 1 has a name of blanks only and device 2 fails its negotiation, so both are left out.
  // The entries keep the device numbers: the second one is ID3, and devices maps index 1 to 3.
  // Using the list index as the device number would open the wrong line.
  line.devices = {{"ISDN Line 1"}, {"  \t"}, {"Fax"}, {std::string("Extension 12\0", 13)}};
  line.devices[2].negotiate = static_cast<LineResult>(0x80000044u);
  line.devices[0].provider = std::string("ISDN provider\0", 14);
  line.devices[3].provider = "Extension provider";
  Start();
  user = [this](TTreiber& t) {
    EXPECT_EQ(ui.Text("ComboBox1"), "ID0: ISDN Line 1");
    EXPECT_EQ(ui.Text("Label12"), "ISDN provider");
    // Choosing an entry shows its provider; the map points at device 3.
    ui.line_index = 1;
    t.ComboBox1Change();
    EXPECT_EQ(ui.Text("Label12"), "Extension provider");
    t.OKBtnClick();
  };
  form.Optionen1Click();
  EXPECT_EQ(opened_lines.items, (std::vector<std::string>{"ID0: ISDN Line 1", "ID3: Extension 12"}));
  EXPECT_EQ(opened_lines.devices, (std::vector<std::uint32_t>{0, 3}));
  EXPECT_EQ(form.DeviceId, 3);
  EXPECT_EQ(form.LineName, "Extension 12");
  EXPECT_EQ(store.ReadText("Dial", "linedeviceID", ""), "3");
  EXPECT_EQ(store.ReadText("Dial", "linename", ""), "Extension 12");
  EXPECT_NE(std::find(view.label1_history.begin(), view.label1_history.end(), "Extension 12"),
            view.label1_history.end());
  // The opener announces the new driver and restarts TAPI on it.
  EXPECT_EQ(view.messages, (std::vector<std::string>{"<@new_driver>"}));
  EXPECT_EQ(line.calls.back(), "lineRegisterRequestRecipient 1 1");
  EXPECT_NE(std::find(line.calls.begin(), line.calls.end(), "lineOpen 3 media 4 version 131075"), line.calls.end());
}

TEST_F(SettingsDialogTest, TheLookUpLeavesTheOpenLinesVersionAlone) {
  Start();
  // Filling the list negotiates with other devices as well. The value agreed for the open line
  // must not be overwritten by that.
  const std::uint32_t version = form.ApiVersion;
  user = [](TTreiber& t) { t.CancelBtnClick(); };
  form.Optionen1Click();
  EXPECT_EQ(form.ApiVersion, version);
}

struct LineChoiceCase {
  const char* what;
  int index;           // -1: the text was edited so that no entry is chosen
  bool changed;        // the list reported a change
  int device;          // the line afterwards
  bool new_driver;
};

TEST_F(SettingsDialogTest, OnlyAChosenOtherEntryChangesTheLine) {
  const LineChoiceCase cases[] = {
      {"untouched", -1, false, 0, false},
      {"no change reported", 1, false, 0, false},
      {"same entry chosen", 0, true, 0, false},
      {"text edited", -1, true, 0, false},
      {"other entry", 1, true, 1, true},
  };
  Start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A chosen entry moves the form to another device, so each case goes back to device 0 first.
    form.DeviceId = 0;
    view.messages.clear();
    user = [&](TTreiber& t) {
      ui.line_index = c.index;
      // Neither sign is enough alone. With index 1 but no reported change the line stays at 0, and
      // a reported change with index -1 names no entry and keeps it too.
      if (c.changed) t.ComboBox1Change();
      t.OKBtnClick();
    };
    form.Optionen1Click();
    EXPECT_EQ(form.DeviceId, c.device);
    // The message about a new driver appears only if the device really changed; choosing the same
    // entry again stays silent.
    EXPECT_EQ(view.messages.empty(), !c.new_driver);
    EXPECT_EQ(store.ReadText("Dial", "linedeviceID", ""), std::to_string(c.device));
  }
}

constexpr LineResult kOperationFailed = static_cast<LineResult>(0x80000048u);

// The user's line is device 2; they choose device 1, and reading it once more
// on save fails. The choice is stored with the name the list showed, so the
// restart and the next start open the chosen line, not the old one.
TEST_F(SettingsDialogTest, AChosenLineWhoseReadFailsOnSaveIsStoredAsListed) {
  struct Case {
    const char* what;
    // A pointer to a member of FakeDevice, so one loop can make either query fail.
    LineResult FakeDevice::*failing;
  };
  const Case cases[] = {{"negotiation fails", &FakeDevice::negotiate_once},
                        {"capabilities fail", &FakeDevice::dev_caps_once}};
  const std::string chosen = "Keltra ISDN Nebenstelle 3";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The round before ended on device 1, so devices and stored line are set up again before the
    // form starts anew.
    line.devices = {{"ISDN Line 1"}, {chosen}, {"Extension 12"}};
    store.WriteInteger("Dial", "linedeviceID", 2);
    store.WriteText("Dial", "linename", "Extension 12");
    Start();
    ASSERT_EQ(view.label1, "Extension 12");
    view.messages.clear();
    user = [&](TTreiber& t) {
      ui.line_index = 1;
      t.ComboBox1Change();
      // Set after ComboBox1Change, so that filling the list and choosing succeed and the failure
      // hits the read inside OKBtnClick.
      line.devices[1].*c.failing = kOperationFailed;
      t.OKBtnClick();
    };
    form.Optionen1Click();
    EXPECT_EQ(store.ReadText("Dial", "linedeviceID", ""), "1");
    EXPECT_EQ(store.ReadText("Dial", "linename", ""), chosen);
    EXPECT_EQ(view.messages, (std::vector<std::string>{"<@new_driver>"}));
    // rfind with position 0 tests for a prefix. The blank after the 1 keeps a device such as 10
    // from matching.
    EXPECT_EQ(line.CallsOf("lineOpen").back().rfind("lineOpen 1 ", 0), 0u);
    EXPECT_EQ(form.DeviceId, 1);
    EXPECT_EQ(view.label1, chosen);

    // The next start finds the chosen line as stored.
    FakeView next_view;
    // Shares the store and the other fakes with the first form but has its own view, so labels and
    // messages of the two do not mix.
    TMainform next{store, MainformPorts{next_view, timers, env, line, skin, language, publisher, dialog,
                                        registrations}};
    line.calls.clear();
    ASSERT_TRUE(next.FormCreate());
    EXPECT_EQ(line.CallsOf("lineOpen"), (std::vector<std::string>{"lineOpen 1 media 4 version 131073"}));
    EXPECT_EQ(next_view.label1, chosen);
    EXPECT_TRUE(next_view.messages.empty());
  }
}

// A temporary line stands in for a line that is gone; the user chooses it in
// the dialog. It is their line from then on, also for the next TAPI reset.
TEST_F(SettingsDialogTest, ChoosingTheTemporaryLineMakesItTheUsersLine) {
  store.WriteInteger("Dial", "linedeviceID", 1);
  store.WriteText("Dial", "linename", "Gone line");
  Start();
  ASSERT_EQ(form.LineName, "ISDN Line 1");
  ASSERT_EQ(view.messages.back(), "Dorvane uses temporary ISDN Line 1");
  view.messages.clear();
  user = [this](TTreiber& t) {
    // Entry 0 is the line already in use, so the device does not change. The choice still has to
    // replace the stored name.
    ui.line_index = 0;
    t.ComboBox1Change();
    t.OKBtnClick();
  };
  form.Optionen1Click();
  // Had Gone line stayed in the store, the reset below would look for it again and repeat the
  // notice about a temporary line.
  EXPECT_EQ(store.ReadText("Dial", "linename", ""), "ISDN Line 1");
  EXPECT_EQ(store.ReadText("Dial", "linedeviceID", ""), "0");
  line.calls.clear();
  form.ResetTapi();
  // The text after << is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(view.messages.empty()) << view.messages.front();
  EXPECT_EQ(form.LineName, "ISDN Line 1");
  EXPECT_EQ(line.CallsOf("lineOpen").front().rfind("lineOpen 0 ", 0), 0u);
}

// Queries that fail while the list is filled: one failed read of the current
// line still shows it; when TAPI answers none, the box says why, and saving
// keeps the line.
TEST_F(SettingsDialogTest, FailingQueriesWhileTheListIsFilled) {
  struct Case {
    const char* what;
    LineResult FakeDevice::*failing;
    std::size_t failing_devices;  // from device 0, the current line, on
    std::string box;
    std::vector<std::string> items;
    std::string provider;
  };
  const std::vector<std::string> both = {"ID0: ISDN Line 1", "ID1: Extension 12"};
  const Case cases[] = {
      {"the current line's negotiation fails once", &FakeDevice::negotiate_once, 1, "ID0: ISDN Line 1", both,
       "ISDN provider"},
      {"its capabilities fail once", &FakeDevice::dev_caps_once, 1, "ID0: ISDN Line 1", both, "ISDN provider"},
      {"every query fails", &FakeDevice::dev_caps, 2, "Fehler bei der TAPI Initialisierung (0x80000048)", {}, ""},
      {"every negotiation fails", &FakeDevice::negotiate, 2, "Fehler bei der TAPI Initialisierung (0x80000048)", {},
       ""},
  };
  Start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // New devices for each case, which also clears the failures set by the case before.
    line.devices = {{"ISDN Line 1"}, {"Extension 12"}};
    line.devices[0].provider = std::string("ISDN provider\0", 14);
    // With one failing device only the current line is hit, and it still shows. With two, both
    // devices fail, so the list is empty and the box shows the error with its code.
    for (std::size_t k = 0; k < c.failing_devices; ++k) line.devices[k].*c.failing = kOperationFailed;
    view.messages.clear();
    user = [&](TTreiber& t) {
      EXPECT_EQ(ui.Text("ComboBox1"), c.box);
      EXPECT_EQ(ui.line_items, c.items);
      EXPECT_EQ(ui.Text("Label12"), c.provider);
      // No entry is chosen, so OK has to keep device 0 and its stored name even when the list
      // could not be filled.
      ui.line_index = -1;
      t.OKBtnClick();
    };
    form.Optionen1Click();
    EXPECT_EQ(ui.closes, 1);
    EXPECT_EQ(form.DeviceId, 0);
    EXPECT_EQ(store.ReadText("Dial", "linename", ""), "ISDN Line 1");
    EXPECT_TRUE(view.messages.empty());
  }
}

TEST_F(SettingsDialogTest, TheCurrentLineMissingLeavesTheBoxEmpty) {
  Start();
  // The fake line has two devices, so no entry carries number 5. The box and the provider stay
  // empty while both devices are listed, and OK without a choice keeps the 5 instead of falling
  // back to an entry.
  form.DeviceId = 5;  // gone since start-up
  user = [](TTreiber& t) { t.OKBtnClick(); };
  form.Optionen1Click();
  EXPECT_EQ(ui.Text("ComboBox1"), "");
  EXPECT_EQ(ui.Text("Label12"), "");
  EXPECT_EQ(ui.line_items.size(), 2u);
  EXPECT_EQ(form.DeviceId, 5);
}

TEST_F(SettingsDialogTest, WithoutDevicesTheBoxSaysSoAndSavingKeepsTheLine) {
  // Start expects FormCreate to succeed without any device.
  line.devices.clear();
  Start();
  form.DeviceId = 2;
  form.LineName = "Old line";
  user = [this](TTreiber& t) {
    // No error code follows the text here, unlike the case of failing queries, since there was no
    // device to ask.
    EXPECT_EQ(ui.Text("ComboBox1"), "Fehler bei der TAPI Initialisierung");
    EXPECT_TRUE(ui.line_items.empty());
    // Index 0 with a reported change points into an empty list. Saving has to notice that and keep
    // device 2.
    ui.line_index = 0;
    t.ComboBox1Change();
    t.OKBtnClick();
  };
  form.Optionen1Click();
  EXPECT_EQ(form.DeviceId, 2);
  EXPECT_EQ(store.ReadText("Dial", "linename", ""), "Old line");
  EXPECT_EQ(ui.closes, 1);
}

TEST_F(SettingsDialogTest, TheConfigurationDialogOpensForTheShownLine) {
  Start();
  user = [this](TTreiber& t) {
    // The first click opens the configuration of the current line, the second that of the line
    // just chosen, although the choice has not been saved.
    t.Button1Click();
    ui.line_index = 1;
    t.ComboBox1Change();
    t.Button1Click();
    t.CancelBtnClick();
  };
  form.Optionen1Click();
  std::vector<std::string> configs;
  for (const auto& call : line.calls) {
    if (call.rfind("lineConfigDialog", 0) == 0) configs.push_back(call);
  }
  EXPECT_EQ(configs, (std::vector<std::string>{"lineConfigDialog 0 owner 18193 class \"\"",
                                               "lineConfigDialog 1 owner 18193 class \"\""}));
}

// ---- the least-cost-routing table ---------------------------------------------------------

TEST_F(SettingsDialogTest, AnUnchangedTableIsNotWritten) {
  Start();
  form.LcrTable = {"0711=9"};
  // The default user only presses OK. Memo1 was filled from LcrTable but not marked as modified,
  // so the file is not written.
  form.Optionen1Click();
  EXPECT_EQ(ui.memos["Memo1"], (std::vector<std::string>{"0711=9"}));
  EXPECT_TRUE(platform.replaced.empty());
  EXPECT_EQ(form.LcrTable, (std::vector<std::string>{"0711=9"}));
}

TEST_F(SettingsDialogTest, AnEditedTableIsWrittenAndReloaded) {
  Start();
  form.LcrTable = {"0711=9"};
  user = [this](TTreiber& t) {
    // Edit sets the lines and marks the memo as modified, which is the sign for OKBtnClick to
    // write the file.
    ui.Edit("Memo1", {"00697505=9021", "0711=01019"});
    t.OKBtnClick();
  };
  form.Optionen1Click();
  EXPECT_EQ(platform.replaced, (std::vector<std::string>{kLcrPath}));
  // The form's own table has to follow the file, so that the new routes apply without a restart.
  EXPECT_EQ(form.LcrTable, (std::vector<std::string>{"00697505=9021", "0711=01019"}));
  EXPECT_EQ(ui.closes, 1);
}

TEST_F(SettingsDialogTest, AFailedTableWriteKeepsTableAndFileAndTheDialogOpen) {
  Start();
  form.LcrTable = {"0711=9"};
  // The file and the form start with the same table, so a change to either one after the failed
  // write would show.
  env.files.insert(kLcrPath);
  env.contents[kLcrPath] = {"0711=9"};
  platform.replace_works = false;
  user = [this](TTreiber& t) {
    ui.Edit("Memo1", {"0711=01019"});
    t.OKBtnClick();
    EXPECT_EQ(ui.messages, (std::vector<std::string>{"[@lcr_not_saved]"}));
    EXPECT_EQ(ui.closes, 0);
  };
  form.Optionen1Click();
  EXPECT_EQ(form.LcrTable, (std::vector<std::string>{"0711=9"}));
  EXPECT_EQ(env.contents[kLcrPath], (std::vector<std::string>{"0711=9"}));
  // Saving stopped there: the later steps did not run.
  EXPECT_EQ(LogIndex("register protocols"), log.size());
  // The hotkeys are registered before the table is written, so that step has already run when the
  // save stops.
  EXPECT_LT(LogIndex("register hotkeys"), log.size());
}

struct DigitCase {
  std::vector<int> checked;
  const char* stored;
};

TEST_F(SettingsDialogTest, TheDigitBoxesMakeLcrDuwas) {
  // The digits are collected in ascending order, whatever the order of the ticks: 9 and 1 give 19.
  // No tick stores an empty text.
  const DigitCase cases[] = {{{}, ""}, {{9, 1}, "19"}, {{1, 2, 3, 4, 5, 6, 7, 8, 9}, "123456789"}};
  Start();
  for (const auto& c : cases) {
    user = [&](TTreiber& t) {
      // CheckBox31 to CheckBox39 stand for the digits 1 to 9. They are cleared first because the
      // dialog has ticked them from the value saved by the case before.
      for (int d = 1; d <= 9; ++d) ui.SetChecked("CheckBox" + std::to_string(30 + d), false);
      for (int d : c.checked) ui.SetChecked("CheckBox" + std::to_string(30 + d), true);
      t.OKBtnClick();
    };
    form.Optionen1Click();
    EXPECT_EQ(form.LCR_DUWAS, c.stored);
    EXPECT_EQ(store.ReadText("Nummern", "LCR-DUWAS", "<absent>"), c.stored);
  }
}

TEST_F(SettingsDialogTest, TheDigitBoxesShowLcrDuwasAndTheCallFileCaption) {
  Start();
  form.LCR_DUWAS = "135";
  form.CallFileName = "c:\\call\\call.txt";
  user = [this](TTreiber& t) {
    // 135 ticks the boxes for 1, 3 and 5: d must be odd and at most 5, so 7 and 9 stay off.
    for (int d = 1; d <= 9; ++d) EXPECT_EQ(ui.Checked("CheckBox" + std::to_string(30 + d)), d % 2 == 1 && d <= 5) << d;
    EXPECT_EQ(ui.Text("bsSkinEdit2"), "0");
    // If filling the memo counted as a change, each OK would write the table again.
    EXPECT_FALSE(ui.Modified("Memo1"));
    EXPECT_EQ(ui.memos["Memo2"].front(), "******  DDE Topic und Item are case sensitive *********");
    t.CancelBtnClick();
  };
  ui = FakeDialogView{};
  form.Optionen1Click();
  EXPECT_EQ(ui.Text("CheckBox87"), " c:\\call\\call.txt");
}

// ---- small handlers --------------------------------------------------------------------

TEST_F(SettingsDialogTest, OneOfTwoBoxesUnchecksTheOther) {
  Start();
  struct Pair {
    const char* first;
    const char* second;
    // Pointers to the handlers, so both pairs run through the same checks in both directions.
    void (TTreiber::*first_click)();
    void (TTreiber::*second_click)();
  };
  const Pair pairs[] = {{"CheckBox86", "CheckBox87", &TTreiber::CheckBox86Click, &TTreiber::CheckBox87Click},
                        {"DDE_Poke", "DDE_ExecMacro", &TTreiber::DDE_PokeClick, &TTreiber::DDE_ExecMacroClick}};
  user = [&](TTreiber& t) {
    for (const Pair& p : pairs) {
      SCOPED_TRACE(p.first);
      // Checking one unchecks the other, either way round.
      ui.SetChecked(p.first, true);
      // SetChecked on the fake calls no handler. The test sets the state that a click would leave
      // and then calls the handler itself.
      ui.SetChecked(p.second, true);
      (t.*p.second_click)();
      EXPECT_FALSE(ui.Checked(p.first));
      EXPECT_TRUE(ui.Checked(p.second));
      ui.SetChecked(p.first, true);
      (t.*p.first_click)();
      EXPECT_FALSE(ui.Checked(p.second));
      // Unchecking one (both were stored as on) leaves the other alone.
      ui.SetChecked(p.first, true);
      ui.SetChecked(p.second, false);
      (t.*p.second_click)();
      EXPECT_TRUE(ui.Checked(p.first));
      ui.SetChecked(p.second, true);
      ui.SetChecked(p.first, false);
      (t.*p.first_click)();
      EXPECT_TRUE(ui.Checked(p.second));
    }
    t.CancelBtnClick();
  };
  form.Optionen1Click();
}

TEST(Edit58KeyPressTest, AcceptsLettersDigitsAndBackspaceOnly) {
  const std::pair<char, char> accepted[] = {{'F', 'F'}, {'f', 'F'}, {'1', '1'}, {'z', 'Z'}, {'\b', '\b'}};
  for (auto [typed, shown] : accepted) {
    // The key is passed by reference: an accepted letter is changed to upper case in place, so f
    // becomes F. The result says whether the key is accepted, and backspace must be, or the field
    // could not be corrected.
    char key = typed;
    EXPECT_TRUE(Edit58KeyPress(key)) << typed;
    EXPECT_EQ(key, shown);
  }
  // The byte E4 is refused as well, so letters beyond ASCII do not get through.
  for (char typed : {'!', ' ', '-', '\xE4', '\r'}) {
    char key = typed;
    // Printed as a number, since a carriage return would be unreadable in the output.
    EXPECT_FALSE(Edit58KeyPress(key)) << static_cast<int>(typed);
  }
}

TEST_F(SettingsDialogTest, TheDialogOpensOnceAndClearsItsFlag) {
  Start();
  int nested = 0;
  // The function clicks the menu entry again from inside the dialog. If SettingsDialogOpen did not
  // stop that, it would open itself without end.
  user = [&](TTreiber& t) {
    EXPECT_TRUE(form.SettingsDialogOpen);
    // The tray menu's entry while the dialog is open does nothing.
    form.Optionen1Click();
    // modal counts the openings including the current one, so 0 means that the inner click opened
    // nothing.
    nested = dialog.modal - 1;
    t.CancelBtnClick();
  };
  form.Optionen1Click();
  EXPECT_EQ(nested, 0);
  EXPECT_EQ(dialog.modal, 1);
  // The flag has to be cleared after closing, or the menu entry would do nothing from then on.
  EXPECT_FALSE(form.SettingsDialogOpen);
}

}  // namespace
}  // namespace dorvane::testing

// The command-bar add-in under Wine in the Office host stand-in, playing
// Office 2003 and 2007: Dorvane's own registration makes the hosts load it;
// its bar shows in German and English (Word's with its first document); the
// bar's buttons drop, answer, activate and dial a typed number or the
// selection (Word's through the clipboard, Excel's cell, Outlook's items,
// with or without the security wrapper) on the real Dorvane on the line
// simulator; Word's rebuilds leave one sink per button; the bar state
// survives Excel's and Word's end; Access is refused with a message;
// unloading leaves nothing connected and frees the DLL, also while the
// manual dial's box is open, and Word's remaining bar reaches nothing.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "dorvane_harness.h"
#include "office_host.h"
#include "officehost_control.h"
#include "test_support.h"
#include "uidriver.h"

#include "../../../comaddin/res/resource.h"
#include "../../../dialer/res/resource.h"

namespace {

using dorvanetest::ClipboardText;
using dorvanetest::KeyExists;
using dorvanetest::ReadLines;
using dorvanetest::Regsvr32;
using dorvanetest::RegText;
using dorvanetest::SetClipboardText;
using dorvanetest::SetText;
using dorvanetest::TempFile;
using namespace std::chrono_literals;
using dorvane::officehost::send_control;
using uidriver::find_window;
using uidriver::LaunchOptions;
using uidriver::Process;
using uidriver::wait_until;
using uidriver::widen;

constexpr uidriver::Millis kWait = uidriver::kDefaultTimeout;
constexpr const char* kProgId = "DorvaneAddin.DVCTIAddin_";
constexpr const char* kHosts[] = {"Outlook", "Word", "Excel", "Access"};
constexpr const char* kOffice12[] = {"Outlook.Application.12", "Word.Application.12", "Excel.Application.12"};
// Outlook with its explorer on the inbox.
constexpr const char* kOutlookWorld = R"({"outlook": {"activeWindow": "explorer", "explorer": {"folder": "inbox", "selection": []},
  "folders": {"inbox": {"DefaultItemType": 0, "items": []}}}})";
// The manual dial's box: its text and OK.
constexpr int kInputPrompt = 1020;
constexpr int kInputText = 1021;

std::string AddinDll() { return uidriver::beside_this_program("DorvaneAddin.dll"); }
std::string AddinKey(const std::string& host) { return "Software\\Microsoft\\Office\\" + host + "\\AddIns\\" + kProgId; }

class CommandBarTest : public dorvanetest::DorvaneTest {
 protected:
  CommandBarTest() : dorvanetest::DorvaneTest(dorvanetest::kOneLineWorld, "comaddin") {}

  void SetUp() override {
    dorvanetest::DorvaneTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(SetUpForAutomation());  // COM, an English user, the line, Dorvane's class
    EraseOffice();
    ASSERT_EQ(Regsvr32({"/s", AddinDll()}), std::optional<DWORD>(0));
  }

  void TearDown() override {
    office_.Quit();
    EndComStartedDorvane();
    dorvanetest::DorvaneTest::TearDown();
    Regsvr32({"/u", "/s", AddinDll()});
    EraseOffice();
    CoUninitialize();
  }

  static void EraseOffice() {
    for (const char* prog_id : kOffice12) dorvanetest::EraseOfficeProgId(prog_id);
    for (const char* host : kHosts) RegDeleteTreeW(HKEY_CURRENT_USER, widen(AddinKey(host)).c_str());
  }

  // A Dorvane that COM started is not ours to close by its process: find it
  // by its tray window.
  void EndComStartedDorvane() {
    HWND tray = find_window({.class_name = "TForm2"}, 0ms);
    if (!tray || (dorvane_.running() && uidriver::window_process_id(tray) == dorvane_.id())) return;
    const DWORD id = uidriver::window_process_id(tray);
    PostMessageW(tray, WM_COMMAND, IDM_BEENDEN2, 0);
    if (HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, id)) {
      if (WaitForSingleObject(process, static_cast<DWORD>(uidriver::kDefaultTimeout.count())) != WAIT_OBJECT_0) TerminateProcess(process, 1);
      CloseHandle(process);
    }
  }

  // Dorvane started as the user starts it, with Office 2007 installed and
  // every host switched on: its start-up writes the add-in keys, which
  // regsvr32 had written before and which are gone now. Start-up ends only
  // when the dial window has been placed, so the cases start from a settled
  // window.
  void StartDorvane() {
    for (const char* host : kHosts) RegDeleteTreeW(HKEY_CURRENT_USER, widen(AddinKey(host)).c_str());
    for (const char* prog_id : kOffice12) dorvanetest::RegisterOfficeProgId(prog_id);
    for (const char* host : {"Microsoft Word", "Microsoft Excel"}) Set("addins", host, "1");
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_TRUE(WaitLabel1("ISDN Line 1"));
    FindToolbar();
    for (const char* host : {"Outlook", "Word", "Excel"}) {
      ASSERT_TRUE(wait_until([&] { return RegText(HKEY_CURRENT_USER, AddinKey(host), "FriendlyName") == "Dorvane Addin"; }))
          << host;
    }
    ASSERT_TRUE(WaitPositioned());
  }

  // officehost as `host` of that Office version; with `wait`, true once its
  // add-ins have started.
  bool StartHost(const std::string& host, const std::string& version, const std::string& world = "{}",
                 bool wait = true) {
    if (!office_.Start("comaddin", {"/host", host, "/version", version}, world, wait)) return false;
    return !wait || office_.HasLine("OnStartupComplete(custom)");
  }

  // The lines of the `bars` dump (of every window, or of one) that describe
  // the add-in's bar: the bar, then its controls up to "sinks n".
  std::vector<std::string> OurBar(const std::string& window = "") {
    std::vector<std::string> out;
    const std::string dump = office_.Command(window.empty() ? "bars" : "bars " + window);
    size_t at = dump.find("\t\"Dorvane Addin\"\t");
    if (at == std::string::npos) return out;
    at = dump.rfind('\n', at) + 1;
    while (at < dump.size()) {
      const size_t end = dump.find('\n', at);
      const std::string line = dump.substr(at, end == std::string::npos ? std::string::npos : end - at);
      if (!out.empty() && line.rfind("  control ", 0) != 0) break;
      out.push_back(line);
      if (end == std::string::npos) break;
      at = end + 1;
    }
    return out;
  }

  // Clicks a button of the bar as the user does.
  std::string Click(const std::string& caption, bool wait = true) {
    return send_control(office_.Control(), "click \"Dorvane Addin\" " + caption, wait ? 30000 : 0).text;
  }

  // Clicks the manual dial's button; the box that opens, or null.
  HWND OpenManualBox(const std::string& caption) {
    if (!send_control(office_.Control(), "click \"Dorvane Addin\" " + caption, 0).reached) return nullptr;
    return uidriver::find_message_box(office_.process().id(), kWait);
  }

  // Types the number into the box and presses OK; the click is over then.
  void TypeAndConfirm(HWND box, const std::string& number) {
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(uidriver::set_control_text(box, kInputText, number));
    ASSERT_TRUE(uidriver::press_button(box, IDOK));
    ASSERT_TRUE(office_.HasLine("click over:"));
  }

  // These cases wait up to fifteen seconds for a simulator log line.
  dorvanetest::LogHit WaitLog(const std::string& text, size_t from = 0, DWORD timeout = 15000) {
    return dorvanetest::DorvaneTest::WaitLog(text, from, timeout);
  }

  // The number Dorvane dialled from `from` on, once the call is placed.
  std::string Dialled(size_t from) {
    const auto made = WaitLog("lineMakeCallA", from);
    return made ? made->second.get("dest").value_or("<no dest>") : "<nothing dialled>";
  }

  // The user switches the add-in off while the host keeps its bar and
  // buttons (they refuse to go), so the user can still click them: nothing
  // stays connected and the DLL goes.
  void UnloadKeepingTheBar() {
    EXPECT_EQ(office_.Command("fail CommandBar.Delete"), "ok");
    EXPECT_EQ(office_.Command("fail CommandBarButton.Delete"), "ok");
    EXPECT_EQ(office_.Command(std::string("unload ") + kProgId), "ok\nfree");
    EXPECT_TRUE(office_.HasLine(std::string("addin ") + kProgId + ": DLL unloaded")) << office_.Log();
    EXPECT_EQ(office_.Command("connections"), "ok");
  }

  // Whether the window's bar has its six buttons with one click sink each.
  bool OneSinkPerButton(const std::string& window = "") {
    const std::vector<std::string> bar = OurBar(window);
    if (bar.size() != 7) return false;
    for (size_t k = 1; k < bar.size(); ++k) {
      if (bar[k].size() < 7 || bar[k].compare(bar[k].size() - 7, 7, "sinks 1") != 0) return false;
    }
    return true;
  }

  // Clicks Dial (by its caption) and checks that exactly one sink heard it
  // and Dorvane dialled `number` once; the call is dropped again.
  void DialsOnce(const std::string& click, const std::string& number) {
    const size_t before = LogSize();
    const size_t calls = CountLog("lineMakeCallA");
    const std::string reply = send_control(office_.Control(), click, 30000).text;
    EXPECT_EQ(reply.rfind("ok\ncookie ", 0), 0u) << reply;
    EXPECT_EQ(reply.find("cookie ", reply.find("cookie ") + 1), std::string::npos) << reply;
    EXPECT_EQ(Dialled(before), number) << office_.Log();
    ASSERT_TRUE(Command("hangup"));
    ASSERT_TRUE(WaitPanel1(" ")) << Panel1();
    EXPECT_EQ(CountLog("lineMakeCallA"), calls + 1);
  }

  // The host's log lines that hold `text`.
  size_t CountHostLines(const std::string& text) const {
    size_t n = 0;
    for (const auto& line : office_.LogLines()) n += line.find(text) != std::string::npos;
    return n;
  }

  dorvanetest::OfficeHost office_;
};

// ---- loading -------------------------------------------------------------------------------

TEST_F(CommandBarTest, AfterDorvanesRegistrationOffice2003And2007LoadTheAddin) {
  struct Case {
    const char* language;
    const char* host;
    const char* version;
    std::vector<std::string> captions;  // the five visible buttons
  };
  const std::vector<std::string> german = {"Wählen", "Trennen", "Annehmen", "Manuell", "Dorvane"};
  const std::vector<std::string> english = {"Dial", "Disconnect", "Answer", "Manual", "Dorvane"};
  const Case cases[] = {
      {"0", "Outlook", "11", german}, {"0", "Outlook", "12", german}, {"0", "Excel", "12", german},
      {"0", "Word", "11", german},    {"1", "Outlook", "11", english}, {"1", "Excel", "12", english},
      {"1", "Word", "11", english},
  };
  ASSERT_NO_FATAL_FAILURE(StartDorvane());
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.host) + " " + c.version + " language " + c.language);
    Set("Program", "language", c.language);
    ASSERT_TRUE(StartHost(c.host, c.version, std::string(c.host) == "Outlook" ? kOutlookWorld : "{}")) << office_.Log();
    EXPECT_GE(office_.FindLine(std::string("addin ") + kProgId + ": OnConnection("), 0) << office_.Log();
    const std::string connections = office_.Command("connections");
    // Word builds its bar once its first document window is there (a
    // document change, answered on the add-in's own timer).
    std::vector<std::string> bar;
    uidriver::wait_until([&] { return (bar = OurBar()).size() == 7; });
    if (std::string(c.host) == "Word") {
      EXPECT_NE(connections.find("Application\tApplicationEvents2\tcookie "), std::string::npos) << connections;
    }
    {
      ASSERT_EQ(bar.size(), 7u) << office_.Command("bars");
      EXPECT_NE(bar[0].find("\"Dorvane Addin\"\tvisible\tposition 1"), std::string::npos) << bar[0];
      EXPECT_NE(bar[0].find("temporary"), std::string::npos) << bar[0];
      for (size_t k = 0; k < 5; ++k) {
        EXPECT_NE(bar[k + 1].find("\t\"" + c.captions[k] + "\"\tstyle " + (k == 0 ? "3" : "2") + "\tvisible\t"),
                  std::string::npos)
            << bar[k + 1];
        EXPECT_NE(bar[k + 1].find("sinks 1"), std::string::npos) << bar[k + 1];
      }
      EXPECT_NE(bar[1].find("picture+mask"), std::string::npos) << bar[1];
      EXPECT_NE(bar[6].find("\"Adress"), std::string::npos) << bar[6];
      EXPECT_NE(bar[6].find("\thidden\t"), std::string::npos) << bar[6];
      if (std::string(c.host) == "Outlook") {
        EXPECT_NE(connections.find("Explorers\tExplorersEvents\tcookie "), std::string::npos) << connections;
        EXPECT_NE(connections.find("Application\tApplicationEvents_11\tcookie "), std::string::npos) << connections;
        EXPECT_NE(connections.find("Explorer\tExplorerEvents_10\tcookie "), std::string::npos) << connections;
      }
      EXPECT_TRUE(uidriver::save_screenshot(
          uidriver::shot_path(std::string("comaddin-") + c.host + c.version + "-" + (c.language[0] == '1' ? "en" : "de")),
          office_.MainWindow()));
    }
    ASSERT_TRUE(office_.Quit());
    EXPECT_EQ(office_.FindLine("crash"), -1) << office_.Log();
  }
}

TEST_F(CommandBarTest, AccessIsToldTheAddinServesOnlyWordExcelAndOutlookAndGoesOn) {
  SetText(HKEY_CURRENT_USER, AddinKey("Access"), "FriendlyName", "Dorvane Addin");
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, widen(AddinKey("Access")).c_str(), 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
  const DWORD load = 3;
  RegSetValueExW(key, L"LoadBehavior", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&load), sizeof load);
  RegCloseKey(key);

  ASSERT_TRUE(StartHost("Access", "11", "{}", false));
  HWND box = uidriver::find_message_box(office_.process().id(), kWait);
  ASSERT_NE(box, nullptr) << office_.Log();
  const auto info = uidriver::read_message_box(box);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->text, "This Com-AddIn supports only Word, Excel und Outlook.");
  EXPECT_EQ(info->caption, "Fehler");
  EXPECT_TRUE(info->has_icon);
  ASSERT_TRUE(uidriver::press_button(box, IDOK));
  // The host learns of a successful connection and goes on.
  ASSERT_TRUE(office_.HasLine("OnStartupComplete(custom)")) << office_.Log();
  EXPECT_GE(office_.FindLine(std::string("addin ") + kProgId + ": OnConnection("), 0);
  EXPECT_EQ(office_.FindLine("disabled"), -1) << office_.Log();
  EXPECT_EQ(office_.Command("connections").find("cookie"), std::string::npos);
  EXPECT_TRUE(office_.Quit());
}

// ---- commands ------------------------------------------------------------------------------

TEST_F(CommandBarTest, DisconnectAnswerActivateAndManualDialActOnDorvanesCall) {
  ASSERT_NO_FATAL_FAILURE(StartDorvane());
  ASSERT_TRUE(StartHost("Excel", "11"));

  // Manual dial: the box names the add-in's version; the typed text goes as typed.
  HWND box = OpenManualBox("Manual");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(uidriver::text(box), "Manual dial (V.1.9.0.8)");
  EXPECT_EQ(uidriver::control_text(box, kInputPrompt), "Enter number");
  ASSERT_NO_FATAL_FAILURE(TypeAndConfirm(box, "0711 4711"));
  const auto made = WaitLog("lineMakeCallA");
  ASSERT_TRUE(made);
  EXPECT_EQ(made->second.get("dest"), "007114711");
  ASSERT_TRUE(Command("answer"));

  // Disconnect drops it.
  EXPECT_EQ(Click("Disconnect").rfind("ok\ncookie ", 0), 0u);
  EXPECT_TRUE(WaitLog("lineDrop", made->first));
  EXPECT_TRUE(WaitPanel1(" ")) << Panel1();

  // Answer takes an incoming call.
  ASSERT_TRUE(Command("ring 0711555"));
  ASSERT_TRUE(wait_until([&] { return Buttons() == "1100"; })) << Buttons();
  const size_t before_answer = LogSize();
  EXPECT_EQ(Click("Answer").rfind("ok\ncookie ", 0), 0u);
  EXPECT_TRUE(WaitLog("lineAnswer", before_answer));
  EXPECT_TRUE(WaitPanel1("Connected...0711555 ")) << Panel1();
  const size_t before_drop = LogSize();
  Click("Disconnect");
  EXPECT_TRUE(WaitLog("lineDrop", before_drop));

  // Activate shows the dial window (once the call's end has started the
  // auto-hide, which would hide it again).
  ASSERT_TRUE(WaitPanel1(" ")) << Panel1();
  ShowWindow(dial_, SW_HIDE);
  ASSERT_TRUE(wait_until([&] { return !uidriver::is_visible(dial_); }));
  Click("Dorvane");
  EXPECT_TRUE(wait_until([&] { return uidriver::is_visible(dial_); })) << "the dial window stayed hidden";

  // The box cancelled dials nothing.
  box = OpenManualBox("Manual");
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(uidriver::press_button(box, IDCANCEL));
  EXPECT_TRUE(office_.Quit());
  EXPECT_EQ(CountLog("lineMakeCallA"), 1u);
  EXPECT_EQ(office_.FindLine("crash"), -1) << office_.Log();
}

TEST_F(CommandBarTest, TheFirstCommandStartsDorvaneWhenItIsNotRunning) {
  ASSERT_EQ(find_window({.class_name = "TMainform"}, 0ms), nullptr);
  Set("Program", "language", "0");
  ASSERT_TRUE(StartHost("Outlook", "11", kOutlookWorld));
  EXPECT_EQ(Click("Trennen").rfind("ok\ncookie ", 0), 0u);
  HWND dial = find_window({.class_name = "TMainform"}, kWait);
  ASSERT_NE(dial, nullptr);
  // The same object asks the running Dorvane to dial.
  ASSERT_NO_FATAL_FAILURE(TypeAndConfirm(OpenManualBox("Manuell"), "0711 222"));
  const auto made = WaitLog("lineMakeCallA");
  ASSERT_TRUE(made);
  EXPECT_EQ(made->second.get("dest"), "00711222");
  ASSERT_TRUE(Command("hangup"));
  EXPECT_TRUE(office_.Quit());
}

TEST_F(CommandBarTest, WhenDorvaneCannotBeReachedTheCommandEndsQuietlyAndTheNextOneWorks) {
  Set("addins", "Microsoft Excel", "1");  // the bar is shown
  ASSERT_TRUE(StartHost("Excel", "11"));
  ASSERT_EQ(RunDorvane("/UNREGSERVER"), std::optional<DWORD>(0));
  ASSERT_NO_FATAL_FAILURE(TypeAndConfirm(OpenManualBox("Manual"), "0711 333"));
  EXPECT_EQ(Click("Disconnect").rfind("ok\ncookie ", 0), 0u);
  // Nothing is shown, nothing started; the host goes on.
  EXPECT_EQ(uidriver::find_message_box(office_.process().id(), 1000ms), nullptr);
  EXPECT_EQ(find_window({.class_name = "TMainform"}, 0ms), nullptr);
  EXPECT_TRUE(office_.process().running());

  // Dorvane registered again: the user's next try dials.
  ASSERT_EQ(RunDorvane("/REGSERVER"), std::optional<DWORD>(0));
  ASSERT_NO_FATAL_FAILURE(TypeAndConfirm(OpenManualBox("Manual"), "0711 333"));
  const auto made = WaitLog("lineMakeCallA");
  ASSERT_TRUE(made);
  EXPECT_EQ(made->second.get("dest"), "00711333");
  EXPECT_EQ(CountLog("lineMakeCallA"), 1u);
  ASSERT_TRUE(Command("hangup"));
  EXPECT_TRUE(office_.Quit());
}

// ---- the bar's state -----------------------------------------------------------------------

TEST_F(CommandBarTest, ExcelsBarMovedAndHiddenIsStoredAtTheEndAndRestoredAtTheNextStart) {
  Set("addins", "Microsoft Excel", "1");
  ASSERT_TRUE(StartHost("Excel", "11"));
  ASSERT_FALSE(OurBar().empty());
  EXPECT_EQ(office_.Command("bar Dorvane Addin move 40 120 2"), "ok");
  EXPECT_EQ(office_.Command("bar Dorvane Addin hide"), "ok");
  ASSERT_TRUE(office_.Quit());
  EXPECT_EQ(Get("Addins", "Microsoft Excel"), "0");
  EXPECT_EQ(Get("Addins", "Microsoft Excel_top"), "40");
  EXPECT_EQ(Get("Addins", "Microsoft Excel_left"), "120");
  EXPECT_EQ(Get("Addins", "Microsoft Excel_rowindex"), "2");

  // The temporary bar went with the host; the new one takes the stored state.
  ASSERT_TRUE(StartHost("Excel", "11"));
  const auto bar = OurBar();
  ASSERT_FALSE(bar.empty());
  EXPECT_NE(bar[0].find("\"Dorvane Addin\"\thidden\tposition 1\ttop 40\tleft 120\trow 2"), std::string::npos)
      << bar[0];
  ASSERT_TRUE(office_.Quit());
}

// ---- unloading -----------------------------------------------------------------------------

TEST_F(CommandBarTest, UnloadedWhileTheHostRunsTheAddinLeavesNoConnectionAndItsDllGoes) {
  Set("Program", "language", "0");
  ASSERT_TRUE(StartHost("Outlook", "11", kOutlookWorld));
  ASSERT_NE(office_.Command("connections"), "ok");
  UnloadKeepingTheBar();
  ASSERT_EQ(OurBar().size(), 7u);
  for (const char* caption : {"Wählen", "Trennen", "Annehmen", "Manuell", "Dorvane"}) {
    EXPECT_EQ(Click(caption), "ok") << caption;  // no sink left: nothing reached
  }
  EXPECT_TRUE(office_.process().running());
  EXPECT_EQ(office_.FindLine("crash"), -1) << office_.Log();
  EXPECT_EQ(find_window({.class_name = "TMainform"}, 0ms), nullptr);  // no command reached Dorvane
  EXPECT_TRUE(office_.Quit());
}

TEST_F(CommandBarTest, UnloadedWhileTheManualDialBoxIsOpenItDialsNothingAfterwards) {
  ASSERT_NO_FATAL_FAILURE(StartDorvane());
  ASSERT_TRUE(StartHost("Excel", "12"));
  HWND box = OpenManualBox("Manual");
  ASSERT_NE(box, nullptr);
  // The box is the add-in's: its DLL stays while it is open.
  EXPECT_EQ(office_.Command(std::string("unload ") + kProgId), "ok\nbusy");
  EXPECT_EQ(office_.Command("connections"), "ok");
  ASSERT_NO_FATAL_FAILURE(TypeAndConfirm(box, "0711 999"));
  EXPECT_TRUE(office_.HasLine(std::string("addin ") + kProgId + ": callback over, library free")) << office_.Log();
  EXPECT_EQ(office_.Command(std::string("library ") + kProgId), "ok\nfree");
  EXPECT_TRUE(office_.process().running());
  EXPECT_FALSE(LogHas("lineMakeCallA", 0, 2000));
  EXPECT_TRUE(office_.Quit());
  EXPECT_EQ(office_.FindLine("crash"), -1) << office_.Log();
}

// ---- Word ----------------------------------------------------------------------------------

TEST_F(CommandBarTest, WordDialsItsSelectionThroughTheClipboardAndWaitsForABusyOne) {
  struct Case {
    const char* what;
    const char* selection;  // as JSON
    int busy_ms;            // another program holds the clipboard after the copy
    const char* dest;       // null: nothing is dialled
  } cases[] = {
      {"a selection", R"("0711 4455")", 0, "007114455"},
      {"nothing selected", R"("")", 0, nullptr},
      {"a clipboard held beyond the add-in's retries", R"("0711 8899")", 10000, nullptr},
      {"a clipboard held for a moment", R"("0711 6677")", 100, "007116677"},
  };
  ASSERT_NO_FATAL_FAILURE(StartDorvane());
  ASSERT_TRUE(StartHost("Word", "11")) << office_.Log();
  ASSERT_TRUE(wait_until([&] { return OurBar().size() == 7; })) << office_.Command("bars");
  // A case that dials nothing is checked by the next one that dials: the
  // first call placed since then carries that case's number.
  size_t from = LogSize();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.busy_ms) {
      ASSERT_TRUE(SetClipboardText("0711 1000"));
    }
    ASSERT_EQ(office_.Command("set /word/clipboardBusy " + std::to_string(c.busy_ms)), "ok");
    ASSERT_EQ(office_.Command(std::string("select ") + c.selection), "ok");
    EXPECT_EQ(Click("Dial").rfind("ok\ncookie ", 0), 0u) << office_.Log();
    if (!c.busy_ms) {
      // Word's copy stays on the clipboard; without a selection it keeps what it had.
      const std::string selected = std::string(c.selection).substr(1, strlen(c.selection) - 2);
      EXPECT_EQ(ClipboardText(), std::optional<std::string>(c.dest ? selected : "0711 1000"));
    }
    if (!c.dest) continue;
    EXPECT_EQ(Dialled(from), c.dest) << office_.Log();
    ASSERT_TRUE(Command("hangup"));
    from = LogSize();
  }
  EXPECT_TRUE(office_.Quit());
  EXPECT_EQ(CountLog("lineMakeCallA"), 2u);
  EXPECT_EQ(office_.FindLine("crash"), -1) << office_.Log();
}

TEST_F(CommandBarTest, WordsBarComesWithTheFirstDocumentDialsOnceAfterSwitchesAndKeepsItsState) {
  ASSERT_NO_FATAL_FAILURE(StartDorvane());
  ASSERT_TRUE(StartHost("Word", "11", R"({"word": {"documents": {}, "selection": "0711 4455"}})")) << office_.Log();
  EXPECT_TRUE(OurBar().empty());
  const std::string advised = "connect CommandBarButton.Advise(";
  ASSERT_EQ(office_.Command("document new Letter.doc"), "ok");
  ASSERT_TRUE(wait_until([&] { return OurBar().size() == 7; })) << office_.Command("bars");

  // Each document change builds the bar again on the same buttons.
  for (const char* step : {"document new Draft.doc", "document switch Letter.doc", "document open Memo.doc",
                           "document switch Draft.doc", "document close Memo.doc"}) {
    SCOPED_TRACE(step);
    const size_t before = CountHostLines(advised);
    ASSERT_EQ(office_.Command(step), "ok");
    ASSERT_TRUE(wait_until([&] { return CountHostLines(advised) >= before + 6; })) << office_.Log();
  }
  const std::vector<std::string> bar = OurBar();
  ASSERT_EQ(bar.size(), 7u);
  for (size_t k = 1; k < bar.size(); ++k) EXPECT_NE(bar[k].find("sinks 1"), std::string::npos) << bar[k];
  const size_t before = LogSize();
  const std::string reply = Click("Dial");
  EXPECT_EQ(reply.rfind("ok\ncookie ", 0), 0u) << reply;
  EXPECT_EQ(reply.find("cookie ", reply.find("cookie ") + 1), std::string::npos) << reply;
  EXPECT_EQ(Dialled(before), "007114455");
  ASSERT_TRUE(Command("hangup"));

  // Moved and hidden, the bar's state is stored when Word quits...
  EXPECT_EQ(office_.Command("bar Dorvane Addin move 40 120 2"), "ok");
  EXPECT_EQ(office_.Command("bar Dorvane Addin hide"), "ok");
  ASSERT_TRUE(office_.Quit());
  EXPECT_EQ(CountLog("lineMakeCallA"), 1u);
  EXPECT_EQ(office_.FindLine("crash"), -1) << office_.Log();
  EXPECT_EQ(Get("Addins", "Microsoft Word"), "0");
  EXPECT_EQ(Get("Addins", "Microsoft Word_top"), "40");
  EXPECT_EQ(Get("Addins", "Microsoft Word_left"), "120");
  EXPECT_EQ(Get("Addins", "Microsoft Word_rowindex"), "2");

  // ...and the next start's bar takes it.
  ASSERT_TRUE(StartHost("Word", "11")) << office_.Log();
  std::vector<std::string> again;
  ASSERT_TRUE(wait_until([&] { return (again = OurBar()).size() == 7; })) << office_.Command("bars");
  EXPECT_NE(again[0].find("\"Dorvane Addin\"\thidden\tposition 1\ttop 40\tleft 120\trow 2"), std::string::npos)
      << again[0];
  ASSERT_TRUE(office_.Quit());
}

TEST_F(CommandBarTest, WordsBarKeepsWorkingWhenARebuildFailsOnce) {
  ASSERT_NO_FATAL_FAILURE(StartDorvane());
  ASSERT_TRUE(StartHost("Word", "11", R"({"word": {"documents": {}, "selection": "0711 4455"}})")) << office_.Log();
  ASSERT_EQ(office_.Command("document new Letter.doc"), "ok");
  ASSERT_TRUE(wait_until([&] { return OneSinkPerButton(); })) << office_.Command("bars");
  int n = 0;
  for (const char* member : {"Application.CommandBars", "CommandBars.Count", "CommandBar.Controls",
                             "CommandBarButton.Caption", "CommandBarButton.Advise"}) {
    SCOPED_TRACE(member);
    const size_t from = office_.LogLines().size();
    ASSERT_EQ(office_.Command(std::string("fail ") + member), "ok");
    ASSERT_EQ(office_.Command("document new Doc" + std::to_string(++n) + ".doc"), "ok");
    // The rebuild has met the failure.
    ASSERT_TRUE(wait_until([&] {
      const auto lines = office_.LogLines();
      for (size_t i = from; i < lines.size(); ++i) {
        if (lines[i].find(member) != std::string::npos &&
            (lines[i].find(" !! ") != std::string::npos || lines[i].find("-> error") != std::string::npos)) {
          return true;
        }
      }
      return false;
    })) << office_.Log();
    ASSERT_EQ(office_.Command(std::string("unfail ") + member), "ok");
    EXPECT_TRUE(OneSinkPerButton()) << office_.Command("bars");
    ASSERT_NO_FATAL_FAILURE(DialsOnce("click \"Dorvane Addin\" Dial", "007114455"));
  }
  EXPECT_TRUE(office_.Quit());
  EXPECT_EQ(office_.FindLine("crash"), -1) << office_.Log();
}

TEST_F(CommandBarTest, UnloadedInWordTheAddinLeavesABarThatReachesNothing) {
  ASSERT_NO_FATAL_FAILURE(StartDorvane());
  ASSERT_TRUE(StartHost("Word", "11", R"({"word": {"documents": {"Letter.doc": {}, "Draft.doc": {}},
                                                   "selection": "0711 4455"}})"))
      << office_.Log();
  ASSERT_TRUE(wait_until([&] { return OurBar().size() == 7; })) << office_.Command("bars");
  // The add-in has reached Dorvane once.
  const size_t before = LogSize();
  EXPECT_EQ(Click("Dial").rfind("ok\ncookie ", 0), 0u);
  EXPECT_EQ(Dialled(before), "007114455");
  ASSERT_TRUE(Command("hangup"));

  // A document change just before the unload leaves the bar's rebuild due.
  ASSERT_EQ(office_.Command("document switch Draft.doc"), "ok");
  UnloadKeepingTheBar();

  for (const char* step : {"document switch Letter.doc", "document new Notes.doc", "document close Draft.doc"}) {
    EXPECT_EQ(office_.Command(step), "ok") << step;
  }
  ASSERT_EQ(OurBar().size(), 7u);
  for (const char* caption : {"Dial", "Disconnect", "Answer", "Manual", "Dorvane"}) {
    EXPECT_EQ(Click(caption), "ok") << caption;  // no sink left: nothing reached
  }
  EXPECT_TRUE(office_.process().running());
  EXPECT_TRUE(office_.Quit());
  EXPECT_EQ(office_.FindLine("crash"), -1) << office_.Log();
  EXPECT_EQ(CountLog("lineMakeCallA"), 1u);
}

// ---- dialling the selection ----------------------------------------------------------------

// Outlook's mails, contacts and journal entries; the address book is the
// CDO stand-in, fed from the same world file as the host.
constexpr const char* kDialWorld = R"({
  "outlook": {
    "activeWindow": "explorer",
    "explorer": {"folder": "inbox", "selection": ["m1"]},
    "defaultFolders": {"10": "contacts"},
    "folders": {
      "inbox": {"Name": "Inbox", "DefaultItemType": 0, "items": ["m1", "m2", "m3", "m4"]},
      "contacts": {"Name": "Contacts", "EntryID": "E1", "StoreID": "S1", "DefaultItemType": 2, "items": ["c1", "c2"]},
      "shared": {"Name": "Shared", "EntryID": "E9", "StoreID": "S9", "DefaultItemType": 2, "items": ["c3"]},
      "journal": {"Name": "Journal", "DefaultItemType": 4, "items": ["j1"]}
    },
    "items": {
      "m1": {"Class": 43, "SenderName": "Anna Berg", "Subject": "Hallo", "EntryID": "M-1"},
      "m2": {"Class": 43, "SenderName": "Carl Shared", "Subject": "Hallo", "EntryID": "M-2"},
      "m3": {"Class": 43, "SenderName": "Eve Unknown", "Subject": "Anruf von: 0 555 1234", "EntryID": "M-3"},
      "m4": {"Class": 43, "SenderName": "Eve Unknown", "Subject": "Hallo", "EntryID": "M-3"},
      "c1": {"Class": 40, "FileAs": "Doe, Jo", "MobileTelephoneNumber": "0171 111",
             "BusinessTelephoneNumber": "", "Business2TelephoneNumber": "", "HomeTelephoneNumber": "",
             "Home2TelephoneNumber": "", "OtherTelephoneNumber": "", "PrimaryTelephoneNumber": "",
             "CarTelephoneNumber": "", "ISDNNumber": "", "AssistantTelephoneNumber": "",
             "CompanyMainTelephoneNumber": ""},
      "c2": {"Class": 40, "FileAs": "Roe, Max", "MobileTelephoneNumber": "0171 222",
             "BusinessTelephoneNumber": "0711 222", "Business2TelephoneNumber": "", "HomeTelephoneNumber": "",
             "Home2TelephoneNumber": "", "OtherTelephoneNumber": "", "PrimaryTelephoneNumber": "",
             "CarTelephoneNumber": "", "ISDNNumber": "", "AssistantTelephoneNumber": "",
             "CompanyMainTelephoneNumber": ""},
      "c3": {"Class": 40, "FileAs": "Shared, Carl", "Email1Address": "carl@example.com",
             "MobileTelephoneNumber": "0171 333", "BusinessTelephoneNumber": "0711 333",
             "Business2TelephoneNumber": "", "HomeTelephoneNumber": "", "Home2TelephoneNumber": "",
             "OtherTelephoneNumber": "", "PrimaryTelephoneNumber": "", "CarTelephoneNumber": "",
             "ISDNNumber": "", "AssistantTelephoneNumber": "", "CompanyMainTelephoneNumber": ""},
      "j1": {"Class": 42, "Subject": "Telefonat <5551234>"}
    }
  },
  "cdo": {
    "messages": [
      {"entryId": "M-1", "fields": {"0C190102": "AB-1", "0C1F001E": "anna@example.com"}},
      {"entryId": "M-2", "fields": {"0C190102": "AB-2", "0C1F001E": "carl@example.com"}},
      {"entryId": "M-3", "fields": {"0C190102": "AB-3", "0C1F001E": "eve@example.com"}}
    ],
    "addressEntries": [
      {"entryId": "AB-1", "name": "Anna Berg", "address": "anna@example.com", "type": "SMTP",
       "fields": {"3A08001E": "0711 100", "3A1C001E": "0171 200"}},
      {"entryId": "AB-2", "name": "Carl Shared", "address": "carl@example.com", "type": "SMTP", "fields": {}},
      {"entryId": "AB-3", "name": "Eve Unknown", "address": "eve@example.com", "type": "SMTP", "fields": {}}
    ]
  }
})";

class DialSelectionTest : public CommandBarTest {
 protected:
  void SetUp() override {
    CommandBarTest::SetUp();
    if (HasFatalFailure()) return;
    // The address book stand-in reads the host's world file.
    standins_world_ = TempFile("comaddin-dial") + ".json";
    WriteStandinsWorld(kDialWorld);
    SetEnvironmentVariableW(L"DORVANE_STANDINS_WORLD", widen(standins_world_).c_str());
    standins_log_ = TempFile("comaddin-standins") + ".log";
    SetEnvironmentVariableW(L"DORVANE_STANDINS_LOG", widen(standins_log_).c_str());
    ASSERT_EQ(Regsvr32({"/s", uidriver::beside_this_program("dvstandins.dll")}), std::optional<DWORD>(0));
    // The extra contact folder.
    SetText(HKEY_CURRENT_USER, "software\\cti\\mavrel\\Outlook", "folder_count", "0");
    SetText(HKEY_CURRENT_USER, "software\\cti\\mavrel\\Outlook", "entryID0", "E9");
    SetText(HKEY_CURRENT_USER, "software\\cti\\mavrel\\Outlook", "storeID0", "S9");
  }
  void TearDown() override {
    // A case that stopped half-way leaves no security wrapper behind.
    Regsvr32({"/s", "/u", "/n", "/i:qzredemption", uidriver::beside_this_program("dvstandins.dll")});
    RegDeleteTreeW(HKEY_CURRENT_USER, L"software\\cti\\mavrel");
    CommandBarTest::TearDown();
    SetEnvironmentVariableW(L"DORVANE_STANDINS_WORLD", nullptr);
    SetEnvironmentVariableW(L"DORVANE_STANDINS_LOG", nullptr);
  }

  // Clicks Dial; the chooser or message box that opens.
  HWND ClickForDialog() {
    if (!send_control(office_.Control(), "click \"Dorvane Addin\" Dial", 0).reached) return nullptr;
    return uidriver::find_message_box(office_.process().id(), kWait);
  }

  // Clicks Dial, reads the message box that opens and presses its OK; the
  // click is over then.
  std::string ClickForMessage() {
    HWND box = ClickForDialog();
    const auto info = box ? uidriver::read_message_box(box) : std::nullopt;
    if (!info || !uidriver::press_button(box, IDOK) || !office_.HasLine("click over:")) return "<no message>";
    return info->text;
  }

  // The stand-ins read their world again for each new session.
  void WriteStandinsWorld(const std::string& world) { std::ofstream(standins_world_, std::ios::binary) << world; }

  std::string standins_world_;
  std::string standins_log_;
};

TEST_F(DialSelectionTest, OutlookMailsContactsAndJournalEntriesAreDialled) {
  struct Case {
    const char* what;
    const char* version;
    const char* folder;
    const char* item;
    std::vector<std::string> lines;  // the chooser's; empty: none opens
    int pick;
    const char* dest;
  } cases[] = {
      {"a sender in the address book", "11", "inbox", "m1", {"Office: 0711 100", "Mobile: 0171 200"}, 1, "00171200"},
      {"a sender found in an extra contact folder", "12", "inbox", "m2", {"Office: 0711 333", "Mobile: 0171 333"}, 0,
       "00711333"},
      {"an unknown sender with a number in the subject", "12", "inbox", "m3", {}, 0, "5551234"},
      {"a contact with one number", "11", "contacts", "c1", {}, 0, "00171111"},
      {"a contact with several numbers", "12", "contacts", "c2", {"Office: 0711 222", "Mobile: 0171 222"}, 1,
       "00171222"},
      {"a journal entry", "11", "journal", "j1", {}, 0, "5551234"},
  };
  ASSERT_NO_FATAL_FAILURE(StartDorvane());
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ", Outlook " + c.version);
    ASSERT_TRUE(StartHost("Outlook", c.version, kDialWorld)) << office_.Log();
    ASSERT_EQ(office_.Command(std::string("folder ") + c.folder).rfind("ok", 0), 0u);
    ASSERT_EQ(office_.Command(std::string("select [\"") + c.item + "\"]").rfind("ok", 0), 0u);
    const size_t before = LogSize();
    if (c.lines.empty()) {
      EXPECT_EQ(office_.Command("click \"Dorvane Addin\" Dial").rfind("ok\ncookie ", 0), 0u);
    } else {
      HWND chooser = ClickForDialog();
      ASSERT_NE(chooser, nullptr);
      EXPECT_EQ(uidriver::list_box_items(uidriver::control(chooser, IDC_MEMO1)), std::optional(c.lines));
      DWORD_PTR ignored = 0;
      SendMessageTimeoutW(uidriver::control(chooser, IDC_MEMO1), LB_SETCURSEL, static_cast<WPARAM>(c.pick), 0,
                          SMTO_NORMAL, 30000, &ignored);
      ASSERT_TRUE(uidriver::press_button(chooser, IDC_BUTTON2));
      ASSERT_TRUE(uidriver::wait_window_gone(chooser));
    }
    EXPECT_EQ(Dialled(before), c.dest) << office_.Log();
    ASSERT_TRUE(Command("hangup"));
    EXPECT_TRUE(office_.Quit());
    EXPECT_EQ(office_.FindLine("crash"), -1) << office_.Log();
  }
}

TEST_F(DialSelectionTest, AnUnknownSenderWithoutASubjectNumberIsToldSoAndExcelDialsItsCell) {
  ASSERT_NO_FATAL_FAILURE(StartDorvane());
  ASSERT_TRUE(StartHost("Outlook", "12", kDialWorld)) << office_.Log();
  ASSERT_EQ(office_.Command("select [\"m4\"]").rfind("ok", 0), 0u);
  EXPECT_EQ(ClickForMessage(), "No number found in Addressbook/Outlook for Eve Unknown\reve@example.com");
  EXPECT_TRUE(office_.Quit());
  EXPECT_EQ(CountLog("lineMakeCallA"), 0u);

  Set("addins", "Microsoft Excel", "1");  // the bar is shown
  ASSERT_TRUE(StartHost("Excel", "12", R"({"excel": {"selection": [["0711 4455"]]}})"));
  const size_t before = LogSize();
  EXPECT_EQ(office_.Command("click \"Dorvane Addin\" Dial").rfind("ok\ncookie ", 0), 0u);
  EXPECT_EQ(Dialled(before), "007114455");
  ASSERT_TRUE(Command("hangup"));
  EXPECT_TRUE(office_.Quit());
}

TEST_F(DialSelectionTest, AFailedLogonIsToldAndTheNextClickLogsOnAgain) {
  ASSERT_NO_FATAL_FAILURE(StartDorvane());
  std::string failing = kDialWorld;
  failing.insert(failing.rfind('}'), R"(, "fail": {"Session.Logon": {"text": "The information store could not be opened.", "hresult": "0x80040111"}})");
  WriteStandinsWorld(failing);
  ASSERT_TRUE(StartHost("Outlook", "11", kDialWorld)) << office_.Log();
  EXPECT_EQ(ClickForMessage(), "Anna Berg could not be resolved.\r");
  EXPECT_EQ(CountLog("lineMakeCallA"), 0u);

  // The profile is there again: the next click logs on and offers the numbers.
  WriteStandinsWorld(kDialWorld);
  HWND chooser = ClickForDialog();
  ASSERT_NE(chooser, nullptr);
  EXPECT_EQ(uidriver::list_box_items(uidriver::control(chooser, IDC_MEMO1)),
            std::optional(std::vector<std::string>{"Office: 0711 100", "Mobile: 0171 200"}));
  const size_t before = LogSize();
  ASSERT_TRUE(uidriver::press_button(chooser, IDC_BUTTON2));  // the first line is selected
  ASSERT_TRUE(uidriver::wait_window_gone(chooser));
  EXPECT_EQ(Dialled(before), "00711100");
  ASSERT_TRUE(Command("hangup"));
  EXPECT_TRUE(office_.Quit());
}

TEST_F(DialSelectionTest, AMailsSenderIsResolvedThroughTheSecurityWrapperWhenInstalledElseThroughCdo) {
  const std::string standins = uidriver::beside_this_program("dvstandins.dll");
  struct Case {
    bool wrapper;
    std::vector<std::string> calls;  // in the stand-ins' log
    const char* never;
  } cases[] = {
      {true, {"SafeMailItem.Item = ", "SafeMailItem.SenderName -> \"Anna Berg\"", "AddressEntry.Address -> "}, "Logon"},
      {false, {"Session.Logon(", "Session.GetMessage(", "Session.GetAddressEntry("}, "SafeMailItem"},
  };
  ASSERT_NO_FATAL_FAILURE(StartDorvane());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wrapper ? "with the wrapper" : "without the wrapper");
    if (c.wrapper) {
      ASSERT_EQ(Regsvr32({"/s", "/n", "/i:qzredemption", standins}), std::optional<DWORD>(0));
    }
    DeleteFileW(widen(standins_log_).c_str());
    ASSERT_TRUE(StartHost("Outlook", "11", kDialWorld)) << office_.Log();
    HWND chooser = ClickForDialog();
    ASSERT_NE(chooser, nullptr) << office_.Log();
    EXPECT_EQ(uidriver::list_box_items(uidriver::control(chooser, IDC_MEMO1)),
              std::optional(std::vector<std::string>{"Office: 0711 100", "Mobile: 0171 200"}));
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(uidriver::control(chooser, IDC_MEMO1), LB_SETCURSEL, 1, 0, SMTO_NORMAL, 30000, &ignored);
    const size_t before = LogSize();
    ASSERT_TRUE(uidriver::press_button(chooser, IDC_BUTTON2));
    ASSERT_TRUE(uidriver::wait_window_gone(chooser));
    EXPECT_EQ(Dialled(before), "00171200");
    ASSERT_TRUE(Command("hangup"));
    EXPECT_TRUE(office_.Quit());
    if (c.wrapper) {
      EXPECT_EQ(Regsvr32({"/s", "/u", "/n", "/i:qzredemption", standins}), std::optional<DWORD>(0));
    }
    std::string log;
    for (const auto& line : ReadLines(standins_log_)) log += line + "\n";
    for (const auto& call : c.calls) EXPECT_NE(log.find(call), std::string::npos) << call << "\n" << log;
    EXPECT_EQ(log.find(c.never), std::string::npos) << log;
  }
}

// ---- Outlook's windows -----------------------------------------------------------------------

// Outlook's explorers with the add-in: the context menu of a selected mail,
// further explorers, the first explorer's close and the add-in switched off.
// The selected mail carries its number in the subject, so Dial calls at once.
class OutlookWindowsTest : public DialSelectionTest {
 protected:
  void SetUp() override {
    DialSelectionTest::SetUp();
    if (HasFatalFailure()) return;
    Set("Program", "language", "0");
  }

  // Outlook with the mail "m3" selected, its context menu events in `order`.
  bool StartOutlook(const std::string& version, const std::string& order = "close-click") {
    std::string world = kDialWorld;
    world.insert(world.find("\"activeWindow\""), "\"contextMenuOrder\": \"" + order + "\", ");
    return StartHost("Outlook", version, world) && office_.Command("select [\"m3\"]").rfind("ok", 0) == 0;
  }

  // Waits until the add-in has let go of `count` buttons' sinks (not the
  // host, which drops the sinks of a closed menu's entries itself).
  bool WaitUnadvised(size_t count) {
    return wait_until([&] {
      size_t n = 0;
      for (const auto& line : office_.LogLines()) {
        n += line.find("CommandBarButton.Unadvise") != std::string::npos &&
             line.find("the source ends") == std::string::npos;
      }
      return n >= count;
    });
  }

  // Opens the second explorer and waits until it shows the add-in's bar.
  bool OpenSecondExplorer() {
    return office_.Command("explorer open") == "ok\nexplorer 2" && wait_until([&] {
      return office_.Command("bars explorer 2").find("\"Dorvane Addin\"") != std::string::npos;
    });
  }
};

constexpr const char* kOutlookMenu = "ok\n&Open\tvisible\n&Print\tvisible";
constexpr const char* kMenuWithEntries =
    "ok\n&Open\tvisible\n&Print\tvisible\nMit Dorvane anrufen\tvisible\nGespräch trennen\tvisible";

TEST_F(OutlookWindowsTest, TheMailsContextMenuDialsAndDropsInEveryOrderOfCloseAndClickAndLosesItsEntriesAtTheClose) {
  ASSERT_NO_FATAL_FAILURE(StartDorvane());
  for (const char* order : {"close-click", "click-close", "close-pump-click"}) {
    SCOPED_TRACE(order);
    ASSERT_TRUE(StartOutlook("12", order)) << office_.Log();
    const size_t calls = CountLog("lineMakeCallA");
    const size_t before = LogSize();
    EXPECT_EQ(office_.Command("itemmenu"), kMenuWithEntries);
    if (std::string(order) == "close-click") {
      EXPECT_TRUE(uidriver::save_screenshot(uidriver::shot_path("comaddin-Outlook12-contextmenu"), office_.MainWindow()));
    }
    EXPECT_EQ(office_.Command("menu click Mit Dorvane anrufen"), "ok");
    EXPECT_EQ(Dialled(before), "5551234") << office_.Log();
    // The close lets both entries go.
    EXPECT_TRUE(WaitUnadvised(2)) << office_.Log();
    ASSERT_TRUE(Command("answer"));

    // The next menu holds fresh entries only; its disconnect drops the call.
    EXPECT_EQ(office_.Command("itemmenu"), kMenuWithEntries);
    EXPECT_EQ(office_.Command("menu click Gespräch trennen"), "ok");
    EXPECT_TRUE(WaitLog("lineDrop", before)) << office_.Log();
    EXPECT_TRUE(WaitUnadvised(4)) << office_.Log();
    EXPECT_EQ(CountLog("lineMakeCallA"), calls + 1);
    EXPECT_TRUE(office_.Quit());
    EXPECT_EQ(office_.FindLine("crash"), -1) << office_.Log();
    ASSERT_TRUE(WaitPanel1(" ")) << Panel1();
  }

  // Outlook 2003 raises no menu events: its menus keep their own entries.
  ASSERT_TRUE(StartOutlook("11")) << office_.Log();
  EXPECT_EQ(office_.Command("itemmenu"), kOutlookMenu);
  EXPECT_EQ(office_.Command("menu dismiss"), "ok");
  EXPECT_TRUE(office_.Quit());
}

TEST_F(OutlookWindowsTest, ASecondExplorerGetsItsOwnWorkingBarAndTheFirstKeepsWorking) {
  ASSERT_NO_FATAL_FAILURE(StartDorvane());
  ASSERT_TRUE(StartOutlook("12")) << office_.Log();
  ASSERT_TRUE(OpenSecondExplorer()) << office_.Command("bars");
  ASSERT_EQ(office_.Command("select [\"m3\"]").rfind("ok", 0), 0u);
  EXPECT_TRUE(uidriver::save_screenshot(uidriver::shot_path("comaddin-Outlook12-explorer2"),
                                        office_.process().main_window("DorvaneOfficeExplorer")));
  for (const char* explorer : {"2", "1"}) {
    SCOPED_TRACE(std::string("explorer ") + explorer);
    ASSERT_EQ(office_.Command(std::string("explorer activate ") + explorer), "ok");
    const size_t before = LogSize();
    EXPECT_EQ(office_.Command(std::string("click \"Dorvane Addin\" Wählen in explorer ") + explorer).rfind("ok\ncookie ", 0),
              0u);
    EXPECT_EQ(Dialled(before), "5551234") << office_.Log();
    ASSERT_TRUE(Command("hangup"));
    ASSERT_TRUE(WaitPanel1(" ")) << Panel1();
  }
  EXPECT_EQ(CountLog("lineMakeCallA"), 2u);
  EXPECT_TRUE(office_.Quit());
  EXPECT_EQ(office_.FindLine("crash"), -1) << office_.Log();
}

TEST_F(OutlookWindowsTest, ExplorersAnnouncedBeforeTheyShowOrOnceMoreGetOneSinkPerButtonAndDialOnce) {
  ASSERT_NO_FATAL_FAILURE(StartDorvane());
  ASSERT_TRUE(StartOutlook("11")) << office_.Log();
  ASSERT_TRUE(OneSinkPerButton("explorer 1")) << office_.Command("bars");
  // The first explorer announced again, twice; then one made and not shown
  // (Explorers.Add), which is not the active explorer at the tick.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(office_.Command(R"(raise Explorers 0xF001 1 [{"object": "Explorer"}])").rfind("ok\ncookie ", 0), 0u);
  }
  ASSERT_EQ(office_.Command("explorer add"), "ok\nexplorer 2");
  ASSERT_TRUE(wait_until([&] { return OneSinkPerButton("explorer 2"); })) << office_.Command("bars");
  // One shown at once.
  ASSERT_EQ(office_.Command("explorer open"), "ok\nexplorer 3");
  ASSERT_TRUE(wait_until([&] { return OneSinkPerButton("explorer 3"); })) << office_.Command("bars");
  EXPECT_TRUE(OneSinkPerButton("explorer 1")) << office_.Command("bars explorer 1");
  EXPECT_TRUE(OneSinkPerButton("explorer 2")) << office_.Command("bars explorer 2");

  // Each explorer dials its selected mail once (explorer 2 is shown now).
  for (const char* explorer : {"2", "1", "3"}) {
    SCOPED_TRACE(std::string("explorer ") + explorer);
    ASSERT_EQ(office_.Command(std::string("explorer activate ") + explorer), "ok");
    ASSERT_EQ(office_.Command("select [\"m3\"]").rfind("ok", 0), 0u);
    ASSERT_NO_FATAL_FAILURE(DialsOnce(std::string("click \"Dorvane Addin\" Wählen in explorer ") + explorer, "5551234"));
  }
  EXPECT_TRUE(office_.Quit());
  EXPECT_EQ(office_.FindLine("crash"), -1) << office_.Log();
}

TEST_F(OutlookWindowsTest, TheFirstExplorersCloseStoresTheBarStateThatTheNextStartRestores) {
  ASSERT_TRUE(StartOutlook("11")) << office_.Log();
  EXPECT_EQ(office_.Command("bar Dorvane Addin move 40 120 2"), "ok");
  EXPECT_EQ(office_.Command("bar Dorvane Addin hide"), "ok");
  // A later explorer's close stores nothing.
  ASSERT_TRUE(OpenSecondExplorer()) << office_.Command("bars");
  EXPECT_EQ(office_.Command("explorer close 2"), "ok");
  EXPECT_EQ(Get("Addins", "Outlook"), std::nullopt);
  EXPECT_EQ(office_.Command("explorer close 1"), "ok");
  EXPECT_EQ(Get("Addins", "Outlook"), "0");
  EXPECT_EQ(Get("Addins", "Outlook_top"), "40");
  EXPECT_EQ(Get("Addins", "Outlook_left"), "120");
  EXPECT_EQ(Get("Addins", "Outlook_rowindex"), "2");
  ASSERT_TRUE(office_.Quit());

  ASSERT_TRUE(StartOutlook("11")) << office_.Log();
  const auto bar = OurBar();
  ASSERT_FALSE(bar.empty());
  EXPECT_NE(bar[0].find("\"Dorvane Addin\"\thidden\tposition 1\ttop 40\tleft 120\trow 2"), std::string::npos) << bar[0];
  EXPECT_TRUE(office_.Quit());
}

TEST_F(OutlookWindowsTest, UnloadedItLeavesExplorersMenusAndBarsThatCrashNothingAndDialNothing) {
  ASSERT_NO_FATAL_FAILURE(StartDorvane());
  ASSERT_TRUE(StartOutlook("12")) << office_.Log();
  ASSERT_TRUE(OpenSecondExplorer()) << office_.Command("bars");
  // The bars and their buttons refuse to go, so the user can still click them.
  EXPECT_EQ(office_.Command("fail CommandBar.Delete"), "ok");
  EXPECT_EQ(office_.Command("fail CommandBarButton.Delete"), "ok");
  EXPECT_EQ(office_.Command(std::string("unload ") + kProgId), "ok\nfree");
  EXPECT_EQ(office_.Command("connections"), "ok");

  EXPECT_EQ(office_.Command("explorer open"), "ok\nexplorer 3");
  ASSERT_EQ(office_.Command("select [\"m3\"]").rfind("ok", 0), 0u);
  EXPECT_EQ(office_.Command("itemmenu"), kOutlookMenu);
  EXPECT_EQ(office_.Command("menu dismiss"), "ok");
  for (const char* explorer : {"1", "2"}) {
    for (const char* caption : {"Wählen", "Trennen", "Annehmen", "Dorvane"}) {
      EXPECT_EQ(office_.Command(std::string("click \"Dorvane Addin\" ") + caption + " in explorer " + explorer), "ok")
          << caption << " in explorer " << explorer;
    }
  }
  EXPECT_EQ(office_.Command("bars explorer 3").find("Dorvane Addin"), std::string::npos);
  EXPECT_TRUE(office_.process().running());
  EXPECT_TRUE(office_.Quit());
  EXPECT_EQ(office_.FindLine("crash"), -1) << office_.Log();
  EXPECT_EQ(CountLog("lineMakeCallA"), 0u);
  EXPECT_EQ(CountLog("lineDrop"), 0u);
}

}  // namespace

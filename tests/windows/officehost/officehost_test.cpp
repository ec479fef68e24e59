// officehost.exe with the kit's own test add-in, in every host kind: the
// connection sequence and unload, the ribbon accepted or refused, callbacks
// and getters, the context submenu, object-model answers from a world file,
// injected failures and a crashing callback; as Office 2003 and 2007 the
// command bars, their clicks through connection points, unload and reload.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "officehost_control.h"
#include "test_support.h"
#include "uidriver.h"

namespace {

using dorvanetest::TempFile;
using dorvanetest::ReadLines;
using dorvane::officehost::send_control;
using uidriver::Millis;

constexpr Millis kWait = uidriver::kDefaultTimeout;
const char* const kProgId = "DorvaneTest.OfficeAddin";

DWORD load_behavior(const std::string& host) {
  const std::string key = "Software\\Microsoft\\Office\\" + host + "\\AddIns\\" + kProgId;
  DWORD value = 0, size = sizeof value;
  RegGetValueW(HKEY_CURRENT_USER, uidriver::widen(key).c_str(), L"LoadBehavior", RRF_RT_REG_DWORD, nullptr, &value,
               &size);
  return value;
}

class OfficeHostTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Under Wine a crashing host must end with a backtrace, not wait on an
    // invisible crash dialog.
    const DWORD no_dialog = 0;
    RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Wine\\WineDbg", L"ShowCrashDialog", REG_DWORD, &no_dialog,
                    sizeof no_dialog);
    // Registered as its installer would: the class and the per-user add-in keys.
    HMODULE dll = LoadLibraryW(uidriver::widen(uidriver::beside_this_program("officetestaddin.dll")).c_str());
    ASSERT_TRUE(dll);
    auto reg = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(reinterpret_cast<void*>(GetProcAddress(dll, "DllRegisterServer")));
    ASSERT_TRUE(reg);
    ASSERT_EQ(reg(), S_OK);
    FreeLibrary(dll);
  }

  void TearDown() override {
    if (host_.running()) {
      send_control(control_, "quit", 10000);
      if (!host_.wait_exit(kWait)) host_.kill();
    }
    DeleteFileW(uidriver::widen(world_).c_str());
    DeleteFileW(uidriver::widen(log_).c_str());
    DeleteFileW(uidriver::widen(events_).c_str());
  }

  // Starts officehost as `host` with the world `json`; true once its control
  // window answers.
  bool start(const std::string& host, const std::string& json,
             std::vector<std::pair<std::string, std::string>> env = {}, const std::string& version = "16") {
    if (!launch(host, json, std::move(env), version)) return false;
    const bool up = attach() && send_control(control_, "ribbon").ok;
    if (!up) {
      std::string text;
      for (const auto& l : log()) text += l + "\n";
      ADD_FAILURE() << host << " did not come up; its log:\n" << text;
    }
    return up;
  }

  // Waits until the launched host announces its control window (once its
  // add-ins are loaded).
  bool attach() {
    control_ = dorvane::officehost::wait_for_host(announce_, host_.handle(), host_.id(),
                                                  static_cast<unsigned>(kWait.count()));
    DeleteFileW(uidriver::widen(announce_).c_str());
    return control_ != nullptr;
  }

  // Starts officehost without waiting for it to come up.
  bool launch(const std::string& host, const std::string& json,
              std::vector<std::pair<std::string, std::string>> env, const std::string& version) {
    EXPECT_EQ(LoadBehaviorReset(host), ERROR_SUCCESS);
    world_ = TempFile("world") + ".json";
    log_ = TempFile("officehost") + ".log";
    std::ofstream(world_, std::ios::binary) << json;
    uidriver::LaunchOptions options;
    options.program = uidriver::beside_this_program("officehost.exe");
    announce_ = TempFile("officehost-announce");
    options.args = {"/host", host, "/version", version, "/world", world_, "/log", log_, "/announce", announce_};
    env.emplace_back("DORVANE_TESTADDIN_RIBBON", "");
    env.emplace_back("DORVANE_TESTADDIN_FAIL", "");
    events_ = TempFile("addin-events") + ".txt";
    env.emplace_back("DORVANE_TESTADDIN_EVENTS", events_);
    for (const char* name : {"DORVANE_TESTADDIN_MODE", "DORVANE_TESTADDIN_SINK", "DORVANE_TESTADDIN_LEAVE",
                             "DORVANE_TESTADDIN_BOX", "DORVANE_TESTADDIN_CANCEL", "DORVANE_TESTADDIN_CANCEL_DOC"}) {
      env.emplace_back(name, "");
    }
    // The test's own entries come first and win over the defaults.
    std::vector<std::pair<std::string, std::string>> unique;
    for (auto& e : env) {
      if (std::none_of(unique.begin(), unique.end(), [&](auto& u) { return u.first == e.first; })) unique.push_back(e);
    }
    options.env = unique;
    host_ = uidriver::Process::start(options);
    return host_.started();
  }

  static LONG LoadBehaviorReset(const std::string& host) {
    const std::string key = "Software\\Microsoft\\Office\\" + host + "\\AddIns\\" + kProgId;
    const DWORD load = 3;
    return RegSetKeyValueW(HKEY_CURRENT_USER, uidriver::widen(key).c_str(), L"LoadBehavior", REG_DWORD, &load,
                           sizeof load);
  }

  std::string command(const std::string& text) { return send_control(control_, text).text; }

  // The value a control's property had when the host last got it.
  std::string property(const std::string& id, const std::string& name) {
    const std::string reply = command("get " + id);
    const std::string key = "\n" + name + "=";
    const size_t at = reply.find(key);
    if (at == std::string::npos) return "<" + reply + ">";
    const size_t start = at + key.size();
    return reply.substr(start, reply.find('\n', start) - start);
  }

  std::vector<std::string> log() { return ReadLines(log_); }

  bool log_has(const std::string& text) {
    return uidriver::wait_until(
        [&] {
          for (const auto& l : log()) {
            if (l.find(text) != std::string::npos) return true;
          }
          return false;
        },
        kWait);
  }

  // Index of the first log line at or after `from` that contains `text`, or -1.
  int find_line(const std::string& text, int from = 0) {
    const auto lines = log();
    for (int i = from; i < static_cast<int>(lines.size()); ++i) {
      if (lines[i].find(text) != std::string::npos) return i;
    }
    return -1;
  }

  // The answer the add-in shows after a press: it asks for its labels again.
  std::string answer_after(const std::string& control) {
    EXPECT_EQ(command("press " + control), "ok");
    EXPECT_EQ(command("press btnAnswer"), "ok");
    return property("btnAnswer", "label");
  }

  uidriver::Process host_;
  std::string world_, log_;
  std::string events_;      // what the add-in's host event sinks received
  std::string announce_;    // the file the host announces itself in
  HWND control_ = nullptr;  // the host's control window, as it announced it
};

TEST_F(OfficeHostTest, EveryHostConnectsTheAddinInOfficesOrderAndUnloadsItInOrder) {
  struct Case {
    const char* host;
    const char* ribbon;
    const char* name;
    const char* world;
    const char* selection;
  };
  const Case cases[] = {
      {"Outlook", "Microsoft.Outlook.Explorer", "Outlook",
       R"({"outlook": {"activeWindow": "explorer", "explorer": {"folder": "inbox", "selection": ["m1"]},
           "folders": {"inbox": {"DefaultItemType": 0, "items": ["m1"]}},
           "items": {"m1": {"Class": 43, "Subject": "Call 0711 4455"}}}})",
       "Call 0711 4455"},
      {"Word", "Microsoft.Word.Document", "Microsoft Word", R"({"word": {"selection": "0711 4455"}})", "0711 4455"},
      {"Excel", "Microsoft.Excel.Workbook", "Microsoft Excel", R"({"excel": {"selection": [["0711 4455"]]}})",
       "0711 4455"},
      {"Access", "Microsoft.Access.Database", "Microsoft Access",
       R"({"access": {"currentDb": "Kunden.accdb", "activeControl": {"Name": "Telefon", "Value": "0711 4455"}}})",
       "0711 4455"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    ASSERT_TRUE(start(c.host, c.world));
    ASSERT_TRUE(log_has("host started"));
    const std::string addin = std::string("addin ") + kProgId + ": ";
    int at = 0;
    for (const std::string& step : std::vector<std::string>{addin + "create ok", addin + "OnConnection(Application, ext_cm_Startup, COMAddIn",
                                   addin + "GetCustomUI(\"" + c.ribbon + "\") ok",
                                   std::string("ribbon ") + c.ribbon + ": accepted", "OnRibbonLoad(<IRibbonUI>)",
                                   addin + "OnAddInsUpdate(custom) ok", addin + "OnStartupComplete(custom) ok",
                                   std::string("host started")}) {
      at = find_line(step, at);
      EXPECT_GE(at, 0) << step;
      if (at < 0) break;
    }
    // The add-in saw the same order.
    EXPECT_EQ(property("btnSequence", "label"), "OnConnection(1, COMAddIn) OnAddInsUpdate OnStartupComplete");
    EXPECT_EQ(command("ribbon"), std::string("ok\n") + c.ribbon);
    EXPECT_EQ(answer_after("btnName"), std::string("Answer: ") + c.name);
    EXPECT_EQ(answer_after("btnSelection"), std::string("Answer: ") + c.selection);

    EXPECT_EQ(command("quit"), "ok");
    ASSERT_EQ(host_.wait_exit(kWait), 0u);
    at = find_line(addin + "OnBeginShutdown(custom) ok");
    const int disconnect = find_line(addin + "OnDisconnection(ext_dm_HostShutdown, custom) ok");
    const int released = find_line(addin + "released");
    EXPECT_TRUE(at >= 0 && disconnect > at && released > disconnect);
    EXPECT_EQ(log().back(), "host ended");
    TearDown();
  }
}

TEST_F(OfficeHostTest, ABrokenRibbonIsRefusedWithTheReasonAndTheHostGoesOn) {
  struct Case {
    const char* flaw;
    const char* reason;
  };
  const Case cases[] = {
      {"namespace", "not customUI in a namespace this host knows"},
      {"duplicate", "The id 'btnAnswer' is used more than once."},
      {"attribute", "The attribute 'colour' on the element 'button' is not defined in the schema."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flaw);
    ASSERT_TRUE(start("Word", "{}", {{"DORVANE_TESTADDIN_RIBBON", c.flaw}}));
    EXPECT_TRUE(log_has(std::string("ribbon Microsoft.Word.Document: refused from ") + kProgId + ": "));
    EXPECT_GE(find_line(c.reason), 0);
    EXPECT_GE(find_line("OnStartupComplete(custom) ok"), 0);  // the add-in stays connected
    EXPECT_NE(command("press btnName").find("error: no control"), std::string::npos);
    TearDown();
  }
}

TEST_F(OfficeHostTest, Outlook2007AsksOnlyItsInspectorsAndKnowsOnlyTheFirstSchema) {
  ASSERT_TRUE(start("Outlook", "{}", {}, "12"));
  EXPECT_TRUE(log_has("host started"));
  EXPECT_LT(find_line("GetCustomUI(\"Microsoft.Outlook.Explorer\")"), 0);
  EXPECT_GE(find_line("GetCustomUI(\"Microsoft.Outlook.Mail.Read\") ok"), 0);
  EXPECT_GE(find_line("ribbon Microsoft.Outlook.Mail.Read: refused from DorvaneTest.OfficeAddin: The root element is "
                      "not customUI in a namespace this host knows"),
            0);
}

TEST_F(OfficeHostTest, AnAddinWhoseConnectionFailsIsDisabledAsOfficeDoes) {
  ASSERT_TRUE(start("Excel", "{}", {{"DORVANE_TESTADDIN_FAIL", "OnConnection"}}));
  EXPECT_TRUE(log_has(std::string("addin ") + kProgId + ": disabled (OnConnection failed)"));
  EXPECT_EQ(load_behavior("Excel"), 2u);
  EXPECT_LT(find_line("OnStartupComplete"), 0);
  EXPECT_EQ(command("ribbon"), "ok\nMicrosoft.Excel.Workbook");
}

TEST_F(OfficeHostTest, OutlookAnswersFromTheWorldAndMembersFailOnDemand) {
  ASSERT_TRUE(start("Outlook", R"({
    "outlook": {
      "activeWindow": "explorer",
      "explorer": {"folder": "contacts", "selection": ["c1", "c2"]},
      "defaultFolders": {"10": "contacts"},
      "folders": {"contacts": {"Name": "Contacts", "EntryID": "E1", "StoreID": "S1", "DefaultItemType": 2,
                               "items": ["c1", "c2"]},
                  "inbox": {"Name": "Inbox", "DefaultItemType": 0, "items": ["m1"]}},
      "items": {"c1": {"Class": 40, "FileAs": "Doe, Jane", "Email1Address": "jane@example.com"},
                "c2": {"Class": 40, "FileAs": "O'Neil, Pat", "Email1Address": "o\"neil@example.com"},
                "m1": {"Class": 43, "Subject": "Hello"}}},
    "fail": {"NameSpace.GetDefaultFolder": "The contacts folder is not available."}})"));
  EXPECT_EQ(answer_after("btnSelection"), "Answer: Doe, Jane");
  EXPECT_GE(find_line("om call Selection.Item(1) -> <ContactItem>"), 0);
  EXPECT_GE(find_line("om get ContactItem.FileAs() -> \"Doe, Jane\""), 0);

  // Failing from the world file, then working once the failure is lifted.
  EXPECT_EQ(answer_after("btnFind"), "Answer: error The contacts folder is not available.");
  EXPECT_GE(find_line("om call NameSpace.GetDefaultFolder(10) -> error 0x80004005: The contacts folder is not available."), 0);
  EXPECT_EQ(command("unfail NameSpace.GetDefaultFolder"), "ok");
  EXPECT_EQ(answer_after("btnFind"), "Answer: O'Neil, Pat");
  EXPECT_GE(find_line(R"(om call Items.Find("[Email1Address] = ""o""""neil@example.com""") -> <ContactItem>)"), 0);

  // Changing what the user has open and selected, and failing at run time.
  // The controls' context: the explorer on the ribbon, its selection in a context menu.
  EXPECT_EQ(property("btnName", "supertip"), "context class 34");
  EXPECT_EQ(command("context ContextMenuContactItem").rfind("ok", 0), 0u);
  EXPECT_EQ(property("mnuContext1", "supertip"), "context class 74");
  EXPECT_EQ(command("close"), "ok");
  EXPECT_EQ(command("select [\"c2\"]"), "ok");
  EXPECT_EQ(answer_after("btnSelection"), "Answer: O'Neil, Pat");
  EXPECT_EQ(command("folder inbox"), "ok");
  // A contact in a mail folder has no subject: the name is unknown, and logged.
  EXPECT_EQ(answer_after("btnSelection").rfind("Answer: error ", 0), 0u);
  EXPECT_GE(find_line("om name ContactItem.Subject -> error 0x80020006: Unknown name."), 0);
  EXPECT_EQ(command("select [\"m1\"]"), "ok");
  EXPECT_EQ(answer_after("btnSelection"), "Answer: Hello");
  EXPECT_EQ(command("fail Explorer.Selection Nothing is selected."), "ok");
  EXPECT_EQ(answer_after("btnSelection"), "Answer: error Nothing is selected.");
  EXPECT_EQ(command("unfail Explorer.Selection"), "ok");
  EXPECT_EQ(command("inspect m1"), "ok");
  EXPECT_EQ(command("ribbon"), "ok\nMicrosoft.Outlook.Mail.Read");
  EXPECT_EQ(answer_after("btnSelection"), "Answer: Hello");
  EXPECT_GE(find_line("om get Inspector.CurrentItem() -> <MailItem>"), 0);
}

TEST_F(OfficeHostTest, CallbacksGettersAndTheContextSubmenu) {
  ASSERT_TRUE(start("Word", R"({"word": {"selection": "0711 4455"}})"));
  // Getters: their results are what the host shows.
  EXPECT_EQ(property("btnName", "screentip"), "Tip of btnName");
  EXPECT_EQ(property("btnName", "supertip"), "context Microsoft Word");
  EXPECT_EQ(property("btnHidden", "visible"), "false");
  EXPECT_EQ(property("grpTest", "label"), "Test Kit Controls");
  EXPECT_NE(command("press btnHidden").find("not visible"), std::string::npos);
  EXPECT_GE(find_line("callback DorvaneTest.OfficeAddin GetVisible(control \"btnHidden\" tag \"hidden\") -> False"), 0);

  // onChange gets the text; the control keeps it.
  EXPECT_EQ(command("change edManual 0711 99"), "ok");
  EXPECT_TRUE(log_has("callback DorvaneTest.OfficeAddin OnChange(control \"edManual\", \"0711 99\") -> done"));
  EXPECT_EQ(property("edManual", "text"), "0711 99");
  EXPECT_EQ(command("press btnSequence"), "error: control \"btnSequence\" has no onAction");
  EXPECT_EQ(command("press btnAnswer"), "ok");
  EXPECT_EQ(property("btnAnswer", "label"), "Answer: typed 0711 99");
}

TEST_F(OfficeHostTest, TheContextSubmenuIsAskedEachTimeItOpens) {
  ASSERT_TRUE(start("Excel", R"({"excel": {"selection": [["0711 4455"]]}})"));
  EXPECT_EQ(command("context ContextMenuCell"),
            "ok\nsepTest1\t\tvisible\nmnuTest1\tTest Kit\tvisible\nmnuDial1\tDial 0711 4455\tvisible\n"
            "mnuHidden1\tHidden entry\thidden\nmnuContext1\tContext\tvisible");
  HWND window = host_.main_window("DorvaneOfficeHost");
  EXPECT_TRUE(uidriver::save_screenshot(uidriver::shot_path("officehost-excel-context-menu"), window));
  EXPECT_EQ(command("press mnuDial1"), "ok");
  EXPECT_GE(find_line("callback DorvaneTest.OfficeAddin OnPress(control \"mnuDial1\" tag \"selection\") -> done"), 0);
  EXPECT_NE(command("press mnuDial1").find("error"), std::string::npos);  // the click closed the menu

  // Several cells have no single value: the getter's call fails, the label says so.
  EXPECT_EQ(command("select [[\"0711\", \"4455\"]]"), "ok");
  EXPECT_EQ(command("context ContextMenuCell").find("mnuDial1\tDial \tvisible") != std::string::npos, true);
  EXPECT_GE(find_line("om get Range.Value() -> [[\"0711\", \"4455\"]]"), 0);
  EXPECT_NE(command("context ContextMenuText").find("error: no add-in extends"), std::string::npos);
}

TEST_F(OfficeHostTest, AnAddinsOwnDialogIsDrivenWhileItsCallbackWaits) {
  ASSERT_TRUE(start("Word", R"({"word": {"selection": "0711"}})"));
  // The host takes the press at once; the callback then waits for the user.
  ASSERT_TRUE(send_control(control_, "press btnDialog", 0).reached);
  HWND box = uidriver::find_message_box(host_.id(), kWait);
  ASSERT_TRUE(box);
  auto info = uidriver::read_message_box(box);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->caption, "Test Kit");
  EXPECT_EQ(info->text, "Press OK to go on.");
  EXPECT_TRUE(uidriver::press_button_by_caption(box, "OK"));
  EXPECT_TRUE(log_has("callback DorvaneTest.OfficeAddin OnPress(control \"btnDialog\" tag \"dialog\") -> done"));
  EXPECT_EQ(command("press btnAnswer"), "ok");
  EXPECT_EQ(property("btnAnswer", "label"), "Answer: dialog closed");
}

TEST_F(OfficeHostTest, ACrashingCallbackIsLoggedAndTheHostGoesOn) {
  ASSERT_TRUE(start("Access", R"({"access": {"currentDb": "Kunden.accdb", "activeControl": null}})"));
  EXPECT_NE(command("press btnCrash").find("error: the callback OnPress failed"), std::string::npos);
  EXPECT_TRUE(log_has("callback DorvaneTest.OfficeAddin OnPress(control \"btnCrash\" tag \"crash\") -> crashed: access violation"));
  EXPECT_NE(command("press btnFail").find("error"), std::string::npos);
  EXPECT_GE(find_line("OnPress(control \"btnFail\" tag \"fail\") -> error 0x80004005: The test add-in failed on purpose (btnFail)."), 0);
  // Still serving: Access without an active control answers its error.
  EXPECT_EQ(answer_after("btnSelection"),
            "Answer: error The expression you entered requires the control to be in the active window.");
  EXPECT_EQ(command("quit"), "ok");
  EXPECT_EQ(host_.wait_exit(kWait), 0u);
  EXPECT_GE(find_line("OnDisconnection(ext_dm_HostShutdown, custom) ok"), 0);
}

// ---- first-generation hosts: Office 2003 and 2007 with command bars --------

const std::pair<std::string, std::string> kCommandBars{"DORVANE_TESTADDIN_MODE", "commandbars"};
const char* const kOutlookWorld = R"({"outlook": {"activeWindow": "explorer", "explorer": {"folder": "inbox", "selection": []},
                                       "folders": {"inbox": {"DefaultItemType": 0, "items": []}}}})";

// The line of `bars` that describes control `k` of the test add-in's bar.
std::string bar_control(const std::string& bars, int k) {
  const size_t bar = bars.find("\"Test Kit Bar\"");
  if (bar == std::string::npos) return "<no bar>";
  std::string key = "\n  control ";
  key += std::to_string(k);
  key += '\t';
  const size_t at = bars.find(key, bar);
  if (at == std::string::npos) return "<no control>";
  return bars.substr(at + 3, bars.find('\n', at + 1) - at - 3);
}

// ---- Outlook's explorers, events and context menus; the hosts' exit ------

// The test add-in's own log: what its sinks received, in order.
class AddinLog {
 public:
  AddinLog() : path_(TempFile("testaddin") + ".log") {}
  ~AddinLog() { DeleteFileW(uidriver::widen(path_).c_str()); }
  AddinLog(const AddinLog&) = delete;
  AddinLog& operator=(const AddinLog&) = delete;

  std::pair<std::string, std::string> env() const { return {"DORVANE_TESTADDIN_LOG", path_}; }
  size_t size() const { return ReadLines(path_).size(); }
  // Waits until lines containing `expected` follow each other (others may
  // come between) from line `from` on; the lines seen when they do not.
  ::testing::AssertionResult has(const std::vector<std::string>& expected, size_t from = 0) const {
    std::vector<std::string> lines;
    auto in_order = [&] {
      lines = ReadLines(path_);
      size_t at = from;
      for (const auto& e : expected) {
        while (at < lines.size() && lines[at].find(e) == std::string::npos) ++at;
        if (at++ >= lines.size()) return false;
      }
      return true;
    };
    if (uidriver::wait_until(in_order, kWait)) return ::testing::AssertionSuccess();
    std::string seen;
    for (size_t i = from; i < lines.size(); ++i) seen += "\n  " + lines[i];
    return ::testing::AssertionFailure() << "not in this order: " << ::testing::PrintToString(expected)
                                         << "\nthe add-in's log from line " << from << ":" << seen;
  }
  bool contains(const std::string& text, size_t from = 0) const {
    const auto lines = ReadLines(path_);
    for (size_t i = from; i < lines.size(); ++i) {
      if (lines[i].find(text) != std::string::npos) return true;
    }
    return false;
  }

 private:
  std::string path_;
};

const char* const kExplorersWorld = R"({"outlook": {"activeWindow": "explorer",
    "explorer": {"folder": "inbox", "selection": ["m1"]},
    "folders": {"inbox": {"Name": "Inbox", "DefaultItemType": 0, "items": ["m1"]},
                "contacts": {"Name": "Contacts", "DefaultItemType": 2, "items": ["c1"]}},
    "items": {"m1": {"Class": 43, "Subject": "Hello"}, "c1": {"Class": 40, "FileAs": "Doe, Jane"}}}})";

TEST_F(OfficeHostTest, OutlooksEventsReachTheSinksWithTheirIdsAndArgumentsInOrder) {
  AddinLog addin;
  ASSERT_TRUE(start("Outlook", kExplorersWorld, {kCommandBars, addin.env()}, "11"));
  EXPECT_TRUE(addin.has({"sink ApplicationEvents_11 0xF006 flags 1 () named 0"}));  // Startup
  struct Case {
    const char* command;
    const char* reply;
    std::vector<std::string> received;  // by the add-in's sinks, in this order
  };
  const Case cases[] = {
      // The new explorer is not yet the active one while NewExplorer runs;
      // then the first one is deactivated and the new one activated.
      {"explorer open contacts", "ok\nexplorer 2",
       {"sink ExplorersEvents 0xF001 flags 1 (<Explorer>) named 0", "NewExplorer: ActiveExplorer is another one",
        "sink ExplorerEvents_10 0xF006 flags 1 () named 0", "sink ExplorerEvents_10 0xF001 flags 1 () named 0"}},
      {"explorer activate 1", "ok",
       {"sink ExplorerEvents_10 0xF006 flags 1 () named 0", "sink ExplorerEvents_10 0xF001 flags 1 () named 0"}},
      {"select [\"m1\"]", "ok", {"sink ExplorerEvents_10 0xF007 flags 1 () named 0"}},
      {"folder contacts", "ok",
       {"sink ExplorerEvents_10 0xF003 flags 1 (<MAPIFolder>, ByRef False) named 0",
        "sink ExplorerEvents_10 0xF002 flags 1 () named 0"}},
      {"newmail", "ok", {"sink ApplicationEvents_11 0xF003 flags 1 () named 0"}},
      // Its bars are still there while Close runs; the first one comes back to the front.
      {"explorer close 2", "ok",
       {"sink ExplorerEvents_10 0xF008 flags 1 () named 0", "Close: the explorer has 4 bars"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const size_t from = addin.size();
    EXPECT_EQ(command(c.command), c.reply);
    EXPECT_TRUE(addin.has(c.received, from));
  }
  // A closed explorer is gone from the collection, its window and bars too.
  EXPECT_EQ(command("explorer close 2"), "error: no explorer 2 is open");
  EXPECT_EQ(command("bars explorer 2"), "error: no window \"explorer 2\" has command bars");
  EXPECT_EQ(command("folder nowhere"), "error: no folder \"nowhere\"");
}

TEST_F(OfficeHostTest, ASinkCancelsTheFolderSwitchThroughItsReferenceArgument) {
  AddinLog addin;
  ASSERT_TRUE(start("Outlook", kExplorersWorld, {kCommandBars, addin.env(), {"DORVANE_TESTADDIN_CANCEL", "0xF003"}}, "11"));
  EXPECT_EQ(command("folder contacts"), "error: the folder switch was cancelled");
  EXPECT_TRUE(addin.has({"sink ExplorerEvents_10 0xF003 flags 1 (<MAPIFolder>, ByRef False) named 0 -> Cancel True"}));
  EXPECT_GE(find_line("world folder switch to \"contacts\" cancelled"), 0);
  EXPECT_FALSE(addin.contains("0xF002"));  // no FolderSwitch
  // The explorer still shows its folder: a new explorer opened from it does too.
  EXPECT_EQ(command("explorer open"), "ok\nexplorer 2");
  EXPECT_GE(find_line("world explorer 2 opened on \"inbox\""), 0);
}

TEST_F(OfficeHostTest, Outlook2007sContextMenusCloseInTheOrderTheWorldChooses) {
  struct Case {
    const char* order;
    std::vector<std::string> after_click;
  };
  const std::string close = "sink ApplicationEvents_11 0xFBA6 flags 1 (0) named 0";
  const std::string click = "clicked \"Test Kit Dial\"";
  const std::string posted = "posted message delivered";  // posted by the add-in in ContextMenuClose
  const Case cases[] = {
      {"close-click", {close, click, posted}},
      {"click-close", {click, close, posted}},
      {"close-pump-click", {close, posted, click}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.order);
    AddinLog addin;
    std::string world = kExplorersWorld;
    world.insert(world.rfind('}') - 1, std::string(R"(, "contextMenuOrder": ")") + c.order + "\"");
    ASSERT_TRUE(start("Outlook", world, {kCommandBars, addin.env()}, "12"));
    const std::string menu = command("itemmenu");
    EXPECT_EQ(menu, "ok\n&Open\tvisible\n&Print\tvisible\nTest Kit Dial\tvisible");
    EXPECT_TRUE(addin.has({"sink ApplicationEvents_11 0xFB41 flags 1 (<CommandBar>, <Selection>) named 0"}));
    EXPECT_TRUE(uidriver::save_screenshot(uidriver::shot_path(std::string("officehost-outlook2007-item-menu-") + c.order),
                                          host_.main_window("DorvaneOfficeHost")));
    const size_t from = addin.size();
    EXPECT_EQ(command("menu click Test Kit Dial"), "ok");
    EXPECT_TRUE(addin.has(c.after_click, from));
    // The menu went with its entries.
    EXPECT_EQ(command("bars context menu"), "error: no window \"context menu\" has command bars");
    EXPECT_EQ(command("menu dismiss"), "error: no context menu is open");
    TearDown();
  }
}

TEST_F(OfficeHostTest, AFolderMenuIsDismissedAndOutlook2003RaisesNoMenuEvents) {
  {
    AddinLog addin;
    ASSERT_TRUE(start("Outlook", kExplorersWorld, {kCommandBars, addin.env()}, "12"));
    EXPECT_EQ(command("foldermenu"), "ok\n&Open\tvisible\nOpen in New &Window\tvisible\nTest Kit Folder\tvisible");
    EXPECT_EQ(command("menu click Nothing"), "error: the context menu has no entry \"Nothing\"");
    EXPECT_EQ(command("menu dismiss"), "ok");
    EXPECT_TRUE(addin.has({"sink ApplicationEvents_11 0xFB42 flags 1 (<CommandBar>, <MAPIFolder>) named 0",
                           "sink ApplicationEvents_11 0xFBA6 flags 1 (2) named 0"}));
    EXPECT_FALSE(addin.contains("clicked"));
    TearDown();
  }
  AddinLog addin;
  ASSERT_TRUE(start("Outlook", kExplorersWorld, {kCommandBars, addin.env()}, "11"));
  EXPECT_EQ(command("itemmenu"), "ok\n&Open\tvisible\n&Print\tvisible");
  EXPECT_EQ(command("menu click Open"), "ok");
  EXPECT_FALSE(addin.contains("0xFB"));
  EXPECT_LT(find_line("ContextMenu"), 0);
}

TEST_F(OfficeHostTest, AtExitOutlookClosesItsExplorersAndQuitsBeforeTheAddinsHearOfItExcelJustCallsThem) {
  struct Case {
    const char* host;
    const char* world;
    std::vector<std::string> host_order;
    std::vector<std::string> addin_order;
  };
  const std::string addin = std::string("addin ") + kProgId + ": ";
  const Case cases[] = {
      {"Outlook", kExplorersWorld,
       {"event Explorer.Close() -> cookie", "event Explorer.Close() -> cookie", "event Application.Quit() -> cookie",
        addin + "OnBeginShutdown(custom) ok", addin + "OnDisconnection(ext_dm_HostShutdown, custom) ok",
        "bar \"Test Kit Bar\" in explorer 1 dropped"},
       {"sink ExplorerEvents_10 0xF008", "Close: the explorer has 4 bars", "sink ExplorerEvents_10 0xF008",
        "sink ApplicationEvents_11 0xF007 flags 1 () named 0", "OnBeginShutdown: bar \"Test Kit Bar\" readable",
        "OnDisconnection(0): bar \"Test Kit Bar\" readable, 2 controls"}},
      {"Excel", "{}",
       {addin + "OnBeginShutdown(custom) ok", addin + "OnDisconnection(ext_dm_HostShutdown, custom) ok",
        "bar \"Test Kit Bar\" in application dropped"},
       {"OnBeginShutdown: bar \"Test Kit Bar\" readable", "OnDisconnection(0): bar \"Test Kit Bar\" readable, 2 controls"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    AddinLog sinks;
    ASSERT_TRUE(start(c.host, c.world, {kCommandBars, sinks.env()}, "11"));
    if (std::string(c.host) == "Outlook") {
      EXPECT_EQ(command("explorer open contacts"), "ok\nexplorer 2");
    }
    EXPECT_EQ(command("quit"), "ok");
    ASSERT_EQ(host_.wait_exit(kWait), 0u);
    int at = 0;
    for (const auto& step : c.host_order) {
      at = find_line(step, at);
      EXPECT_GE(at, 0) << step;
      if (at < 0) break;
      ++at;
    }
    EXPECT_TRUE(sinks.has(c.addin_order));
    if (std::string(c.host) == "Excel") {
      EXPECT_LT(find_line("event Application."), 0);
    }
    TearDown();
  }
}

TEST_F(OfficeHostTest, SeveralExplorersEachHaveTheirWindowAndBarsAndNoneAnswersNothing) {
  AddinLog addin;
  ASSERT_TRUE(start("Outlook", R"({"outlook": {"explorer": null,
      "explorers": [{"folder": "inbox", "selection": []}, {"folder": "contacts", "selection": []}],
      "folders": {"inbox": {"Name": "Inbox", "items": []}, "contacts": {"Name": "Contacts", "items": []}}}})",
                    {kCommandBars, addin.env()}, "11"));
  EXPECT_EQ(command("explorer open inbox"), "ok\nexplorer 3");
  // Each window has its own collection with the add-in's bar and buttons.
  for (const char* window : {"explorer 1", "explorer 2", "explorer 3"}) {
    SCOPED_TRACE(window);
    const std::string bars = command(std::string("bars ") + window);
    EXPECT_NE(bars.find(std::string("window ") + window + "\nbar 1\t\"Menu Bar\""), std::string::npos) << bars;
    EXPECT_NE(bar_control(bars, 1).find("\"Dial\"\tstyle 3"), std::string::npos) << bars;
  }
  EXPECT_EQ(command("click \"Test Kit Bar\" Dial in explorer 3").rfind("ok\ncookie ", 0), 0u);
  EXPECT_NE(bar_control(command("bars explorer 3"), 1).find("+sink1 +sink2"), std::string::npos);
  EXPECT_EQ(bar_control(command("bars explorer 2"), 1).find("+sink1"), std::string::npos);
  std::vector<HWND> own;
  for (HWND w : uidriver::top_level_windows(host_.id())) {
    if (uidriver::window_class(w) == "DorvaneOfficeExplorer") own.push_back(w);
  }
  EXPECT_EQ(own.size(), 2u);  // explorers 2 and 3; the first is the host's main window
  EXPECT_TRUE(uidriver::save_screenshot(uidriver::shot_path("officehost-outlook2003-three-explorers")));

  // With every explorer closed, ActiveExplorer is Nothing, as a success.
  for (const char* n : {"1", "2", "3"}) EXPECT_EQ(command(std::string("explorer close ") + n), "ok");
  EXPECT_EQ(command("itemmenu"), "error: no explorer is open");
  const size_t from = addin.size();
  EXPECT_EQ(command("explorer open contacts"), "ok\nexplorer 4");
  EXPECT_TRUE(addin.has({"NewExplorer: ActiveExplorer is Nothing"}, from));
  EXPECT_GE(find_line("om call Application.ActiveExplorer() -> Nothing"), 0);
}

TEST_F(OfficeHostTest, RaisedEventsWithWrongArgumentsAreLoggedAndTheHostGoesOn) {
  AddinLog addin;
  ASSERT_TRUE(start("Outlook", kExplorersWorld, {kCommandBars, addin.env(), {"DORVANE_TESTADDIN_CANCEL", "0xF003"}}, "11"));
  struct Case {
    const char* command;
    const char* reply;   // its start
    const char* received;  // by the add-in's sink; nullptr: none
  };
  const Case cases[] = {
      {R"(raise Explorer 0xF003 [{"object": "Folder"}, {"byref": false}])", "ok\ncookie ",
       "sink ExplorerEvents_10 0xF003 flags 1 (<MAPIFolder>, ByRef False) named 0 -> Cancel True"},
      {R"(raise Explorer 0xF003 [{"object": "Folder"}])", "ok\ncookie ",
       "sink ExplorerEvents_10 0xF003 flags 1 (<MAPIFolder>) named 0"},
      {R"(raise Explorers 0xF001 ["not an explorer", 7])", "ok\ncookie ",
       "sink ExplorersEvents 0xF001 flags 1 (\"not an explorer\", 7) named 0"},
      {R"(raise Explorer:1 61443 {"rgvarg": [{"byref": false}, {"object": "Folder"}], "named": [1, 0]})", "ok\ncookie ",
       "sink ExplorerEvents_10 0xF003 flags 1 (<MAPIFolder>, ByRef False) named 2 -> Cancel True"},
      {R"(raise Application 0xF006 2 [])", "ok\ncookie ", "sink ApplicationEvents_11 0xF006 flags 2 () named 0 -> not a method call"},
      {R"(raise Application 0xF003 [{"missing": true}, null])", "ok\ncookie ",
       "sink ApplicationEvents_11 0xF003 flags 1 (Missing, vt 1) named 0"},
      {R"(raise Nobody 1 [])", "error: no event source \"Nobody\"", nullptr},
      {R"(raise Explorer 0xF003 [{"object": "Unknown"}])", "error: no object \"Unknown\" to pass", nullptr},
      {R"(raise Explorer 0xF003 [1,)", "error: the arguments are no valid JSON", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const size_t from = addin.size();
    EXPECT_EQ(command(c.command).rfind(c.reply, 0), 0u) << command(c.command);
    if (c.received) {
      EXPECT_TRUE(addin.has({c.received}, from));
    }
  }
  // Each sink's result is logged; a property get is refused by the sink.
  EXPECT_GE(find_line("event Application.0xF006() !! 0x80020003 cookie "), 0);
  EXPECT_GE(find_line("raise by reference afterwards: True"), 0);
  EXPECT_EQ(command("newmail"), "ok");
  EXPECT_TRUE(log_has("event Application.NewMail() -> cookie "));
}

TEST_F(OfficeHostTest, RaiseReachesWordsApplicationToo) {
  AddinLog addin;
  ASSERT_TRUE(start("Word", "{}", {kCommandBars, addin.env()}, "11"));
  EXPECT_EQ(command("raise Application 3 []").rfind("ok\ncookie ", 0), 0u);
  EXPECT_TRUE(addin.has({"sink ApplicationEvents2 0x0003 flags 1 () named 0"}));
  EXPECT_EQ(command("raise Explorers 0xF001 []"), "error: no event source \"Explorers\"");
}

TEST_F(OfficeHostTest, FirstGenerationHostsLoadTheAddinWithItsBarAndAskARibbonOnlyFrom2007) {
  struct Case {
    const char* host;
    const char* version;
    bool ribbon_asked;
    std::vector<std::string> sources;  // the host's connections made by the add-in
  };
  const Case cases[] = {
      {"Outlook", "11", false,
       {"Application\tApplicationEvents_11", "Explorers\tExplorersEvents", "Explorer\tExplorerEvents_10"}},
      {"Outlook", "12", true,
       {"Application\tApplicationEvents_11", "Explorers\tExplorersEvents", "Explorer\tExplorerEvents_10"}},
      {"Word", "11", false, {"Application\tApplicationEvents2"}},
      {"Word", "12", true, {"Application\tApplicationEvents2"}},
      {"Excel", "11", false, {}},
      {"Excel", "12", true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.host) + " " + c.version);
    ASSERT_TRUE(start(c.host, std::string(c.host) == "Outlook" ? kOutlookWorld : "{}", {kCommandBars}, c.version));
    EXPECT_GE(find_line(std::string("host ") + c.host + " " + c.version + " starting"), 0);
    // 2003 asks for no ribbon at all; 2007 asks, and an add-in without one is no failure.
    EXPECT_EQ(find_line("no ribbon extensibility") >= 0, c.ribbon_asked);
    EXPECT_LT(find_line("GetCustomUI"), 0);
    EXPECT_GE(find_line("OnStartupComplete(custom) ok"), 0);
    const std::string connections = command("connections");
    for (const auto& s : c.sources) EXPECT_NE(connections.find(s + "\tcookie "), std::string::npos) << s;
    // The bar is added after the host's own bars, with its two buttons.
    const std::string bars = command("bars");
    EXPECT_NE(bars.find("\"Standard\"\tvisible"), std::string::npos) << bars;
    EXPECT_EQ(bar_control(bars, 1).rfind("control 1\tbutton\t\"Dial\"\tstyle 3\tvisible\t", 0), 0u) << bars;
    EXPECT_NE(bar_control(bars, 1).find("picture+mask\ttemporary\tsinks 2"), std::string::npos) << bars;
    EXPECT_NE(bar_control(bars, 2).find("\"Second\"\tstyle 2"), std::string::npos) << bars;
    EXPECT_EQ(command("quit"), "ok");
    ASSERT_EQ(host_.wait_exit(kWait), 0u);
    // The temporary bar goes last, after the add-in was released.
    const int released = find_line("addin DorvaneTest.OfficeAddin: released");
    const int dropped = find_line("bar \"Test Kit Bar\"");
    EXPECT_TRUE(released >= 0 && dropped > released) << released << " " << dropped;
    TearDown();
  }
}

TEST_F(OfficeHostTest, TheApplicationAnswersOnlyItsHostsOwnInterface) {
  struct Case {
    const char* host;
    const char* answer;
  };
  const Case cases[] = {{"Word", "Answer: Application answers Word"},
                        {"Excel", "Answer: Application answers Excel"},
                        {"Outlook", "Answer: Application answers Outlook"},
                        {"Access", "Answer: Application answers"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    ASSERT_TRUE(start(c.host, "{}"));
    EXPECT_EQ(property("btnAnswer", "label"), c.answer);
    TearDown();
  }
}

// ---- Word's documents, its Application events and its clipboard ------------

// The events the add-in's sink on Word's Application received, from line `from` on.
std::vector<std::string> lines_from(const std::vector<std::string>& lines, size_t from) {
  return from < lines.size() ? std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(from), lines.end())
                             : std::vector<std::string>{};
}

TEST_F(OfficeHostTest, WordRaisesEachDocumentEventWithItsDispidAndArgumentsAndHonoursCancel) {
  // Word without a document; the add-in cancels the closing of "Draft.doc".
  ASSERT_TRUE(start("Word", R"({"word": {"documents": {}, "selection": "0711"}})",
                    {kCommandBars, {"DORVANE_TESTADDIN_CANCEL_DOC", "Draft.doc"}}, "11"));
  EXPECT_TRUE(dorvanetest::ReadLines(events_).empty());  // no document to show at start
  const std::string letter = R"(<_Document "Letter.doc">)", draft = R"(<_Document "Draft.doc">)";
  const std::string doc1 = R"(<_Document "Document1">)";
  auto window = [](const char* name) { return std::string("<Window \"") + name + " - Microsoft Word\">"; };
  struct Case {
    const char* command;
    const char* reply;
    std::vector<std::string> events;  // "<interface> <DISPID> (<arguments in order>)"
  };
  const Case cases[] = {
      {"document open Letter.doc", "ok",
       {"ApplicationEvents2 4 (" + letter + ")", "ApplicationEvents2 10 (" + letter + ", " + window("Letter.doc") + ")",
        "ApplicationEvents2 3 ()"}},
      {"document new", "ok",
       {"ApplicationEvents2 9 (" + doc1 + ")", "ApplicationEvents2 10 (" + doc1 + ", " + window("Document1") + ")",
        "ApplicationEvents2 3 ()"}},
      {"document open Draft.doc", "ok",
       {"ApplicationEvents2 4 (" + draft + ")", "ApplicationEvents2 10 (" + draft + ", " + window("Draft.doc") + ")",
        "ApplicationEvents2 3 ()"}},
      {"document switch Letter.doc", "ok",
       {"ApplicationEvents2 10 (" + letter + ", " + window("Letter.doc") + ")", "ApplicationEvents2 3 ()"}},
      {"document switch Letter.doc", "ok", {}},  // in front already
      {"document close Draft.doc", "ok\ncancelled", {"ApplicationEvents2 6 (" + draft + ", ByRef False -> True)"}},
      {"document switch Draft.doc", "ok",  // still open
       {"ApplicationEvents2 10 (" + draft + ", " + window("Draft.doc") + ")", "ApplicationEvents2 3 ()"}},
      {"document close Document1", "ok", {"ApplicationEvents2 6 (" + doc1 + ", ByRef False)", "ApplicationEvents2 3 ()"}},
      // Closing the active document brings the first one left to the front.
      {"document switch Letter.doc", "ok",
       {"ApplicationEvents2 10 (" + letter + ", " + window("Letter.doc") + ")", "ApplicationEvents2 3 ()"}},
      {"document close Letter.doc", "ok",
       {"ApplicationEvents2 6 (" + letter + ", ByRef False)",
        "ApplicationEvents2 10 (" + draft + ", " + window("Draft.doc") + ")", "ApplicationEvents2 3 ()"}},
      {"document open Draft.doc", "error: the document \"Draft.doc\" is open", {}},
      {"document close Nothing.doc", "error: no document \"Nothing.doc\" is open", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const size_t before = dorvanetest::ReadLines(events_).size();
    EXPECT_EQ(command(c.command), c.reply);
    EXPECT_EQ(lines_from(dorvanetest::ReadLines(events_), before), c.events);
  }
  // The host logged each sink's result; the cancelled close kept the document.
  EXPECT_GE(find_line("event Application.DocumentBeforeClose(<object>, ByRef False) -> cookie "), 0);
  EXPECT_GE(find_line("word: closing \"Draft.doc\" cancelled by an add-in"), 0);
  EXPECT_LT(find_line("word: document \"Draft.doc\" closed"), 0);
}

TEST_F(OfficeHostTest, WordShowsItsFirstDocumentAfterTheAddinConnectedAndQuitsBeforeTheShutdownCalls) {
  ASSERT_TRUE(start("Word", "{}", {kCommandBars}, "12"));
  const int connected = find_line("OnConnection(Application, ext_cm_Startup, COMAddIn, custom) ok");
  const int shown = find_line("event Application.DocumentChange() -> cookie ");
  EXPECT_TRUE(connected >= 0 && shown > connected && find_line("host started") > shown) << connected << " " << shown;
  EXPECT_EQ(dorvanetest::ReadLines(events_), std::vector<std::string>{"ApplicationEvents2 3 ()"});

  EXPECT_EQ(command("quit"), "ok");
  ASSERT_EQ(host_.wait_exit(kWait), 0u);
  // Quit, then the two calls; the bar is still there while the add-in disconnects.
  std::vector<int> order;
  for (const char* step : {"event Application.Quit() -> cookie ", "OnBeginShutdown(custom) ok",
                           "OnDisconnection(ext_dm_HostShutdown, custom) ok", "addin DorvaneTest.OfficeAddin: released",
                           "bar \"Test Kit Bar\" in application dropped"}) {
    order.push_back(find_line(step));
    EXPECT_GE(order.back(), 0) << step;
  }
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
  EXPECT_EQ(dorvanetest::ReadLines(events_),
            (std::vector<std::string>{"ApplicationEvents2 3 ()", "ApplicationEvents2 2 ()",
                                      "OnDisconnection: \"Test Kit Bar\" holds 2 controls"}));
}

// The prefix's clipboard as another program reads it; nullopt while someone
// else holds it open.
std::optional<std::wstring> clipboard_text() {
  if (!OpenClipboard(nullptr)) return std::nullopt;
  std::wstring text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* p = static_cast<const wchar_t*>(GlobalLock(data))) {
      text = p;
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

TEST_F(OfficeHostTest, SelectionCopyPutsUnicodeTextOnTheClipboardAndFailsAsWordDoes) {
  ASSERT_TRUE(start("Word", R"({"word": {"selection": "Jörg 0711 4455"}})"));
  EXPECT_EQ(answer_after("btnCopy"), "Answer: copied");
  EXPECT_EQ(clipboard_text(), std::optional<std::wstring>(L"J\u00f6rg 0711 4455"));
  EXPECT_GE(find_line("om call Selection.Copy() -> Empty"), 0);

  // An insertion point copies nothing, and the clipboard keeps what it had.
  EXPECT_EQ(command("select \"\""), "ok");
  EXPECT_EQ(answer_after("btnCopy"),
            "Answer: error This method or property is not available because no text is selected.");
  EXPECT_GE(find_line("om call Selection.Copy() -> error 0x800A11FD: "), 0);
  EXPECT_EQ(clipboard_text(), std::optional<std::wstring>(L"J\u00f6rg 0711 4455"));

  // Another program holds the clipboard for a while right after the copy.
  EXPECT_EQ(command("set /word/clipboardBusy 4000"), "ok");
  EXPECT_EQ(command("select \"0711 1\""), "ok");
  EXPECT_EQ(answer_after("btnCopy"), "Answer: copied");
  EXPECT_EQ(clipboard_text(), std::nullopt);
  ASSERT_TRUE(log_has("word: the other program released the clipboard"));
  EXPECT_EQ(clipboard_text(), std::optional<std::wstring>(L"0711 1"));

  // Without a document there is no selection to copy.
  EXPECT_EQ(command("document close Document1"), "ok");
  EXPECT_EQ(answer_after("btnCopy"), "Answer: error This command is not available because no document is open.");
}

TEST_F(OfficeHostTest, AClickReachesEverySinkOfTheButtonAndTheUserMovesAndHidesTheBar) {
  ASSERT_TRUE(start("Word", "{}", {kCommandBars}, "11"));
  HWND window = host_.main_window("DorvaneOfficeHost");
  EXPECT_TRUE(uidriver::save_screenshot(uidriver::shot_path("officehost-word2003-command-bar"), window));

  const std::string reply = command("click \"Test Kit Bar\" Dial");
  EXPECT_EQ(reply.rfind("ok\ncookie ", 0), 0u) << reply;
  EXPECT_NE(reply.find("\t0x00000000\ncookie "), std::string::npos) << reply;
  EXPECT_NE(reply.find("\t0x80004005"), std::string::npos) << reply;
  // Both sinks got the button itself and a by-reference CancelDefault.
  EXPECT_GE(find_line("event CommandBarButton.Click(<object>, ByRef False) -> cookie "), 0);
  EXPECT_GE(find_line("event CommandBarButton.Click(<object>, ByRef False) !! 0x80004005 cookie "), 0);
  EXPECT_GE(find_line("click over: 2 sinks"), 0);
  EXPECT_NE(bar_control(command("bars"), 1).find("tooltip \"Dial the selection +sink1 +sink2\""), std::string::npos);
  EXPECT_EQ(command("click Test Kit Bar 2").rfind("ok\ncookie ", 0), 0u);  // by index, the bar's name unquoted

  // What a user does with the mouse reaches no add-in.
  EXPECT_EQ(command("bar Test Kit Bar move 0 120 5"), "ok");
  EXPECT_NE(command("bars application").find("\"Test Kit Bar\"\tvisible\tposition 1\ttop 0\tleft 120\trow 5"),
            std::string::npos);
  EXPECT_EQ(command("bar Test Kit Bar hide"), "ok");
  EXPECT_EQ(command("click \"Test Kit Bar\" Dial"), "error: the bar \"Test Kit Bar\" is hidden");
  EXPECT_EQ(command("bar Test Kit Bar show"), "ok");
  EXPECT_EQ(command("click \"Test Kit Bar\" Nothing"), "error: no control \"Nothing\" on the bar \"Test Kit Bar\"");
  EXPECT_EQ(command("click Standard New"), "ok");  // a built-in button nobody listens to
}

TEST_F(OfficeHostTest, AdviseRefusesASinkWithoutTheEventInterfaceAndFailsOnDemand) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> env;
    const char* world_fail;
    std::vector<std::string> refused, advised;
  };
  const Case cases[] = {
      {"sink without interface",
       {kCommandBars, {"DORVANE_TESTADDIN_SINK", "plain"}},
       "",
       {"connect Application.Advise(ApplicationEvents_11) !! 0x80040202 the sink does not implement ApplicationEvents_11",
        "connect CommandBarButton.Advise(_CommandBarButtonEvents) !! 0x80040202"},
       {}},
      {"failing on demand",
       {kCommandBars},
       R"(, "fail": {"Explorers.Advise": {"text": "No more connections.", "hresult": "0x80040201"}})",
       {"connect Explorers.Advise(ExplorersEvents) !! 0x80040201 No more connections."},
       {"connect Application.Advise(ApplicationEvents_11) -> cookie ", "connect Explorer.Advise(ExplorerEvents_10) -> cookie "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string world = kOutlookWorld;
    world.insert(world.size() - 1, c.world_fail);
    ASSERT_TRUE(start("Outlook", world, c.env, "11"));
    for (const auto& line : c.refused) EXPECT_GE(find_line(line), 0) << line;
    for (const auto& line : c.advised) EXPECT_GE(find_line(line), 0) << line;
    EXPECT_EQ(command("connections").find("Explorers\t"), std::string::npos);
    EXPECT_GE(find_line("host started"), 0);
    TearDown();
  }
}

TEST_F(OfficeHostTest, UnloadFreesTheDllAndASinkLeftAdvisedShowsAsALoggedCrash) {
  ASSERT_TRUE(start("Excel", "{}", {kCommandBars, {"DORVANE_TESTADDIN_LEAVE", "1"}}, "12"));
  EXPECT_EQ(command("unload DorvaneTest.OfficeAddin"), "ok\nfree");
  EXPECT_TRUE(log_has("addin DorvaneTest.OfficeAddin: DLL unloaded"));
  // The bar stays, with the two sinks of "Dial" still advised; "Second" was let go.
  const std::string left = command("connections");
  EXPECT_NE(left.find("button \"Dial\" in \"Test Kit Bar\" (application)\t_CommandBarButtonEvents\tcookie "),
            std::string::npos)
      << left;
  EXPECT_EQ(left.find("\"Second\""), std::string::npos) << left;
  const std::string crash = command("click \"Test Kit Bar\" Dial");
  EXPECT_NE(crash.find("crashed: "), std::string::npos) << crash;
  EXPECT_GE(find_line("event CommandBarButton.Click(<object>, ByRef False) !! 0x8000FFFF cookie "), 0);
  // The host goes on, and the add-in connects again in the same process,
  // finding its bar and taking over its buttons.
  EXPECT_EQ(command("load DorvaneTest.OfficeAddin"), "ok");
  EXPECT_GE(find_line("OnConnection(Application, ext_cm_AfterStartup, COMAddIn, custom) ok"), 0);
  const std::string bars = command("bars");
  EXPECT_EQ(bars.find("\"Test Kit Bar\""), bars.rfind("\"Test Kit Bar\""));
  EXPECT_NE(bar_control(bars, 2).find("sinks 1"), std::string::npos) << bars;
  EXPECT_EQ(command("click \"Test Kit Bar\" Second").rfind("ok\ncookie ", 0), 0u);
  EXPECT_EQ(command("quit"), "ok");
  EXPECT_EQ(host_.wait_exit(kWait), 0u);
  EXPECT_EQ(log().back(), "host ended");
}

TEST_F(OfficeHostTest, AModalBoxInsideOnConnectionHoldsTheStartUntilItIsClosed) {
  ASSERT_TRUE(launch("Word", "{}", {kCommandBars, {"DORVANE_TESTADDIN_BOX", "OnConnection"}}, "11"));
  HWND box = uidriver::find_message_box(host_.id(), kWait);
  ASSERT_TRUE(box);
  EXPECT_LT(find_line("host started"), 0);
  EXPECT_TRUE(uidriver::press_button_by_caption(box, "OK"));
  ASSERT_TRUE(log_has("host started"));
  const int connected = find_line("OnConnection(Application, ext_cm_Startup, COMAddIn, custom) ok");
  EXPECT_GE(connected, 0);
  EXPECT_GT(find_line("host started"), connected);
  ASSERT_TRUE(attach());
  EXPECT_GT(find_line("connect Application.Advise(ApplicationEvents2) -> cookie "), 0);
}

}  // namespace

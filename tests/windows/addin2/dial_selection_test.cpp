// The ribbon add-in's Dial command under Wine: officehost plays Outlook, Word,
// Excel and Access from a world file, the CDO/ADSI/ADO stand-ins answer the
// sender look-up from the same file, the user picks a number in the chooser,
// and the real Dorvane on the line simulator dials it.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "addin_dll_path.h"
#include "dorvane_harness.h"
#include "officehost_control.h"
#include "test_support.h"
#include "uidriver.h"

#include "../../../addin2/res/resource.h"

namespace {

using dorvanetest::TempFile;
using dorvanetest::Regsvr32;
using namespace std::chrono_literals;
using dorvane::officehost::send_control;
using uidriver::find_window;
using uidriver::LaunchOptions;
using uidriver::Process;
using uidriver::wait_until;
using uidriver::widen;

// An upper bound in milliseconds, shared by the start and exit of the host, the search for its
// dialogs and the waits on its log. These waits poll, so a quick host does not cost the full 20
// seconds.
constexpr uidriver::Millis kWait{20000};

// A contact's twelve telephone fields, empty unless given, as JSON members.
std::string ContactFields(const std::string& given) {
  // The empty members go in front and end in a comma, so `given` must hold at least one member and
  // no leading comma. For c1, which gives a mobile and a home number, ten empty fields precede its
  // own text.
  std::string out;
  for (const char* field : {"BusinessTelephoneNumber", "Business2TelephoneNumber", "MobileTelephoneNumber",
                            "HomeTelephoneNumber", "Home2TelephoneNumber", "OtherTelephoneNumber",
                            "PrimaryTelephoneNumber", "CarTelephoneNumber", "ISDNNumber", "AssistantTelephoneNumber",
                            "CompanyMainTelephoneNumber", "PagerNumber"}) {
    // The quotes on both sides make this a match on the whole member name. A field that is already
    // given is left out, so the object does not get the same member twice.
    if (given.find(std::string("\"") + field + "\"") == std::string::npos) out += std::string("\"") + field + "\": \"\", ";
  }
  return out + given;
}

// One world for the host and the stand-ins: an inbox with mails, the
// default contacts folder, an extra contacts folder, an address book and a
// directory.
std::string OutlookWorld(const std::string& selected, const std::string& folder = "inbox") {
  // Both arguments are pasted in without JSON escaping, and `selected` becomes the single entry of
  // the selection, so pass plain ids. The mails differ in where their sender can be found: m1
  // leads through 00AA01 to address entry EF01, m2's entry EF02 has no fields but its address is
  // in the directory, m3's address is only in contact c2 of the extra folder, m4 has just a number
  // in its subject, and m5 has nothing.
  return R"({
  "outlook": {
    "activeWindow": "explorer",
    "explorer": {"folder": ")" + folder + R"(", "selection": [")" + selected + R"("]},
    "defaultFolders": {"10": "contacts"},
    "folders": {
      "inbox": {"Name": "Inbox", "DefaultItemType": 0, "items": ["m1", "m2", "m3", "m4"]},
      "contacts": {"Name": "Contacts", "EntryID": "E0", "StoreID": "S0", "DefaultItemType": 2, "items": ["c1"]},
      "extra": {"Name": "Team", "EntryID": "E1", "StoreID": "S1", "DefaultItemType": 2, "items": ["c2"]}
    },
    "items": {
      "m1": {"Class": 43, "Subject": "Call me", "SenderName": "Anna Berg", "SenderEmailType": "EX", "EntryID": "00AA01",
             "Sender": {"GetExchangeUser": {"PrimarySmtpAddress": "anna@example.com"}}},
      "m2": {"Class": 43, "Subject": "Offer", "SenderName": "Pat O'Brien", "SenderEmailType": "SMTP",
             "SenderEmailAddress": "o'brien@example.com", "EntryID": "00AA02"},
      "m3": {"Class": 43, "Subject": "Team", "SenderName": "Chris Team", "SenderEmailType": "SMTP",
             "SenderEmailAddress": "chris@team.example", "EntryID": "00AA03"},
      "m4": {"Class": 43, "Subject": "Please call 0711 4455", "SenderName": "Nobody", "SenderEmailType": "SMTP",
             "SenderEmailAddress": "nobody@nowhere.example", "EntryID": "00AA04"},
      "m5": {"Class": 43, "Subject": "Hello", "SenderName": "Nobody", "SenderEmailType": "SMTP",
             "SenderEmailAddress": "nobody@nowhere.example", "EntryID": "00AA05"},
      "c1": {)" + ContactFields(R"("Class": 40, "FileAs": "Berg, Anna", "Email1Address": "anna@example.com",
             "MobileTelephoneNumber": "0171 200", "HomeTelephoneNumber": "0711 300")") + R"(},
      "c2": {)" + ContactFields(R"("Class": 40, "FileAs": "Team, Chris", "Email2Address": "chris@team.example",
             "CarTelephoneNumber": "0172 500")") + R"(}
    }
  },
  "cdo": {
    "messages": [{"entryId": "00AA01", "fields": {"0C190102": "EF01"}},
                 {"entryId": "00AA02", "fields": {"0C190102": "EF02"}}],
    "addressEntries": [
      {"entryId": "EF01", "name": "Anna Berg", "type": "EX", "fields": {"3A08001E": "0711 100", "3A1C001E": "0171 200"}},
      {"entryId": "EF02", "name": "Pat O'Brien", "type": "SMTP", "fields": {}}
    ]
  },
  "directory": {
    "domain": "example.com",
    "defaultNamingContext": "DC=example,DC=com",
    "entries": [
      {"dn": "CN=Pat,CN=Users,DC=example,DC=com",
       "attributes": {"mail": "o'brien@example.com", "telephoneNumber": "0711 600", "otherTelephone": ["0711 601", "0711 602"]}},
      {"dn": "CN=Eve,CN=Users,DC=example,DC=com", "attributes": {"mail": "eve@example.com", "mobile": "0171 999"}}
    ]
  }
})";
}

// Each case gets a freshly launched Dorvane and a registered add-in from SetUp, then starts a host
// with the world it needs. A case takes LogSize() before it acts and passes that to Dialled(),
// which ties the call it finds to that action.
class DialSelectionTest : public dorvanetest::DorvaneTest {
 protected:
  DialSelectionTest() : dorvanetest::DorvaneTest(dorvanetest::kOneLineWorld, "addin2dial") {}

  void SetUp() override {
    dorvanetest::DorvaneTest::SetUp();
    // A failed ASSERT in a called function leaves just that function. The wrapper makes SetUp stop
    // as well, so the steps below do not run on a half-made base.
    ASSERT_NO_FATAL_FAILURE(SetUpForAutomation());
    world_ = TempFile("addin2dial-world") + ".json";
    standins_log_ = TempFile("addin2dial-standins") + ".log";
    // Environment variables reach a child process when it is created, so both are set here, ahead
    // of any StartHost. The path stays the same for the whole case; StartHost replaces the file's
    // content instead.
    SetEnvironmentVariableW(L"DORVANE_STANDINS_WORLD", widen(world_).c_str());
    SetEnvironmentVariableW(L"DORVANE_STANDINS_LOG", widen(standins_log_).c_str());
    // Comparing with a filled optional fails both for a non-zero exit code and for an empty
    // result.
    ASSERT_EQ(Regsvr32({"/s", uidriver::beside_this_program("dvstandins.dll")}), std::optional<DWORD>(0));
    ASSERT_EQ(Regsvr32({"/s", AddinDll()}), std::optional<DWORD>(0));
    // Office 2016 with Access, every host switched on.
    for (const char* prog_id : {"Outlook.Application.16", "Word.Application.16", "Access.Application"}) {
      dorvanetest::RegisterOfficeProgId(prog_id);
    }
    for (const char* host : {"Microsoft Word", "Microsoft Excel", "Microsoft Access"}) Set("addins", host, "1");
    // With language 1 the dialogs carry the English titles, such as "Which no.?" and "Info", by
    // which the cases find them.
    Set("Program", "language", "1");
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_TRUE(WaitLabel1("ISDN Line 1"));
    FindToolbar();
  }

  // The host goes first, since it has the add-in loaded, and the registration is undone after
  // that. GoogleTest runs TearDown even when SetUp failed, so the steps here must cope with a host
  // that was not started.
  void TearDown() override {
    QuitHost();
    dorvanetest::DorvaneTest::TearDown();
    Regsvr32({"/u", "/s", AddinDll()});
    // Removes the extra contact folder that one case lists here, which would otherwise be searched
    // in later cases too. The result is not looked at, so a missing key does no harm.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"software\\cti\\mavrel");
    for (const char* prog_id : {"Outlook.Application.16", "Word.Application.16", "Access.Application"}) {
      dorvanetest::EraseOfficeProgId(prog_id);
    }
    CoUninitialize();
  }

  // Replaces a running host, so a case can call it again with another world. True means that the
  // host has started and answered a "ribbon" command, so its ribbon can be used.
  bool StartHost(const std::string& host, const std::string& world) {
    QuitHost();
    // The stream is a temporary and is closed at the end of this statement, so the whole world is
    // on disk before the host is started.
    std::ofstream(world_, std::ios::binary | std::ios::trunc) << world;
    LaunchOptions options;
    options.program = uidriver::beside_this_program("officehost.exe");
    log_ = TempFile("addin2dial-host") + ".log";
    options.args = {"/host", host, "/world", world_, "/log", log_};
    host_ = Process::start(options);
    return host_.started() && wait_until([&] { return send_control("ribbon", world_, 5000).ok; }, kWait);
  }

  // Does nothing without a running host. Otherwise it asks the host to quit, waits, and kills it
  // if it is still there, so that a host stuck in a dialog cannot hold up the next case. It must
  // run before world_ is rewritten for a new host.
  void QuitHost() {
    if (!host_.running()) return;
    send_control("quit", world_, 10000);
    host_.wait_exit(kWait);
    if (host_.running()) host_.kill();
  }

  // Hands back the answer's text whether or not the command succeeded, so a refusal shows up in
  // the comparison that the caller makes.
  std::string HostCommand(const std::string& text) { return send_control(text, world_).text; }

  // Presses a control whose callback opens a dialog, and finds the dialog.
  HWND PressForDialog(const std::string& id, const char* title) {
    // The press does not return while its dialog is open, so waiting for its answer would block
    // the test. A timeout of 0 is passed, and what counts is that the command reached the host.
    if (!send_control("press " + id, world_, 0).reached) return nullptr;
    // The process id keeps a window of the same title in another program, Dorvane included, from
    // being taken for the add-in's.
    return find_window({.title = title, .process_id = host_.id(), .visible_only = true}, kWait);
  }

  struct Chooser {
    std::vector<std::string> lines;
    std::string header;
  };
  // A control that cannot be read yields an empty list or header, so the caller's comparison fails
  // instead of the helper.
  Chooser Read(HWND chooser) {
    Chooser c;
    c.lines = uidriver::list_box_items(uidriver::control(chooser, IDC_MEMO1)).value_or(std::vector<std::string>{});
    c.header = uidriver::control_text(chooser, IDC_PANEL2).value_or("");
    return c;
  }
  // Picks the entry and presses the dial button.
  bool Pick(HWND chooser, int index) {
    // `index` counts from 0. The outcome of the selection is not checked: a wrong index shows up
    // later in the dialled number. The timeout keeps a hung dialog from blocking the test. True
    // means the button was pressed and the chooser has closed.
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(uidriver::control(chooser, IDC_MEMO1), LB_SETCURSEL, index, 0, SMTO_ABORTIFHUNG, 2000, &ignored);
    return uidriver::press_button(chooser, IDC_BUTTON2) && uidriver::wait_window_gone(chooser);
  }

  // Finds the first call logged at or after position `from`. The two bracketed texts cannot equal
  // a number, so a failed comparison tells a call without a destination from no call at all.
  std::string Dialled(size_t from) {
    const auto made = WaitLog("lineMakeCallA", from, 15000);
    return made ? made->second.get("dest").value_or("<no dest>") : "<nothing dialled>";
  }

  // The host's log lines from the first that holds `text` on; empty when
  // none does.
  std::vector<std::string> HostLogFrom(const std::string& text) {
    // The file is read anew on each call, so this can be polled while the host is still writing.
    const auto lines = dorvanetest::ReadLines(log_);
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].find(text) != std::string::npos) return {lines.begin() + static_cast<long>(i), lines.end()};
    }
    return {};
  }

  Process host_;
  // world_ is more than the file's path: send_control takes it with each command to reach the
  // host.
  std::string world_, standins_log_, log_;
};

TEST_F(DialSelectionTest, SenderFoundInTheAddressBookOffersItsNumbersAndDorvaneDialsThePick) {
  ASSERT_TRUE(StartHost("Outlook", OutlookWorld("m1")));
  HWND chooser = PressForDialog("dvDial", "Which no.?");
  ASSERT_NE(chooser, nullptr);
  const Chooser shown = Read(chooser);
  // Contact c1 has the same mail address and a home number, 0711 300. Its absence here shows that
  // the address book's result was used and the contact was not mixed in.
  EXPECT_EQ(shown.lines, (std::vector<std::string>{"Office: 0711 100", "Mobile: 0171 200"}));
  EXPECT_EQ(shown.header, "Anna Berg (MAPI)");
  EXPECT_TRUE(uidriver::save_screenshot(uidriver::shot_path("addin2-chooser-mapi"), chooser));
  const size_t before = LogSize();
  ASSERT_TRUE(Pick(chooser, 1));
  // The destination is the chosen number without its blank and with a 0 in front: 0171 200 becomes
  // 00171200. The two adjacent literals join into that one string.
  EXPECT_EQ(Dialled(before), "001712" "00");
}

// The user switches the add-in off while its chooser is open, a number
// picked: the chooser goes, and the press that resumes asks Outlook nothing
// more and dials nothing. Switched on again, the add-in dials.
TEST_F(DialSelectionTest, SwitchedOffWhileTheChooserIsOpenThePressDialsNothing) {
  constexpr const char* kProgId = "Dorvaneaddin2.Dorvaneaddin2_";
  ASSERT_TRUE(StartHost("Outlook", OutlookWorld("m1")));
  HWND chooser = PressForDialog("dvDial", "Which no.?");
  ASSERT_NE(chooser, nullptr);
  DWORD_PTR ignored = 0;
  // Selects the line without pressing Dial, so Pick() cannot be used. A number is then ready to be
  // dialled by mistake when the chooser is closed from outside.
  SendMessageTimeoutW(uidriver::control(chooser, IDC_MEMO1), LB_SETCURSEL, 1, 0, SMTO_ABORTIFHUNG, 2000, &ignored);

  // The second line of the answer says that the add-in's press is still in progress: its callback
  // has yet to return from the chooser.
  EXPECT_EQ(HostCommand(std::string("unload ") + kProgId), "ok\nbusy");
  EXPECT_TRUE(uidriver::wait_window_gone(chooser));
  // The log is judged only after the callback has ended. Read earlier, it could lack a call to
  // Outlook made while the press was resuming.
  ASSERT_TRUE(wait_until([&] { return !HostLogFrom(std::string(kProgId) + ": callback over, library free").empty(); }, kWait));
  const auto after = HostLogFrom(std::string("addin ") + kProgId + ": OnDisconnection(ext_dm_UserClosed");
  ASSERT_FALSE(after.empty());
  for (const auto& line : after) {
    // rfind with position 0 tests for a prefix, so this rejects lines that begin with "om " and
    // lets the same letters pass further along.
    EXPECT_EQ(line.rfind("om ", 0), std::string::npos) << "Outlook was called after the disconnection: " << line;
    EXPECT_EQ(line.find("crash"), std::string::npos) << line;
  }
  EXPECT_TRUE(host_.running());

  // The first dial after it is the one of the new connection.
  EXPECT_EQ(HostCommand(std::string("load ") + kProgId), "ok");
  EXPECT_EQ(HostCommand("change dvManualEdit 0711 4711"), "ok");
  EXPECT_EQ(HostCommand("press dvManualDial"), "ok");
  // Searching from 0 instead of a saved position makes a call left over from the interrupted press
  // show up first. The count below also rules out a second one.
  EXPECT_EQ(Dialled(0), "007114711");
  EXPECT_EQ(CountLog("lineMakeCallA"), 1u);
}

// The Info button closes an open chooser: the press that opened it resumes
// with nothing picked and dials nothing, not even the number the chooser
// offered. The next dial is the user's own.
TEST_F(DialSelectionTest, InfoClosingTheChooserDialsNothing) {
  ASSERT_TRUE(StartHost("Outlook", OutlookWorld("m4")));
  HWND chooser = PressForDialog("dvDial", "Which no.?");
  ASSERT_NE(chooser, nullptr);
  // The subject reads "Please call 0711 4455", but the number offered ends at the blank.
  ASSERT_EQ(Read(chooser).lines, (std::vector<std::string>{"Subject: 0711"}));
  // Taken while the chooser is still open, so a call made as it closes is counted. Such a call
  // would go to 00711 and be found ahead of the manual 007114711.
  const size_t before = LogSize();
  HWND info = PressForDialog("dvInfo", "Info");
  ASSERT_NE(info, nullptr);
  ASSERT_TRUE(uidriver::press_button(info, IDOK));
  EXPECT_TRUE(uidriver::wait_window_gone(info));
  EXPECT_TRUE(uidriver::wait_window_gone(chooser));
  ASSERT_TRUE(wait_until([&] { return !HostLogFrom("OnAction(control \"dvDial\"").empty(); }, kWait));

  EXPECT_EQ(HostCommand("change dvManualEdit 0711 4711"), "ok");
  EXPECT_EQ(HostCommand("press dvManualDial"), "ok");
  EXPECT_EQ(Dialled(before), "007114711");
}

TEST_F(DialSelectionTest, WithoutCdoTheAddressBookStepFailsInsideItsGuardAndIsLogged) {
  // As for the 64-bit add-in, which finds no CDO on a real machine.
  std::string world = OutlookWorld("m2");
  // The last closing brace is that of the outermost object, so the text put before it becomes a
  // further top-level member beside "directory".
  world.insert(world.rfind('}'), R"(, "fail": {"Session.Logon": "The information store could not be opened."})");
  // Without this setting the Info dialog hides its log button, as the case with the unknown sender
  // checks.
  Set("program", "log", "1");
  ASSERT_TRUE(StartHost("Outlook", world));
  HWND chooser = PressForDialog("dvDial", "Which no.?");
  ASSERT_NE(chooser, nullptr);
  EXPECT_EQ(Read(chooser).header, "Pat O'Brien (LDAP)");
  const size_t before = LogSize();
  // Index 1 is "Office: 0711 600"; the directory's "Office 2" line stands above it.
  ASSERT_TRUE(Pick(chooser, 1));
  EXPECT_EQ(Dialled(before), "00711600");

  HWND info = PressForDialog("dvInfo", "Info");
  ASSERT_NE(info, nullptr);
  ASSERT_TRUE(uidriver::press_button(info, IDC_SHOWLOG));
  ASSERT_TRUE(wait_until([&] { return uidriver::is_visible(uidriver::control(info, IDC_MEMO_LOG)); }));
  const std::string log = uidriver::control_text(info, IDC_MEMO_LOG).value_or("");
  // Each text starts at the colon because a time stands before it in the log. The search checks
  // that the lines are present, not their order.
  for (const char* line : {": Trying to resolve name - Pat O'Brien", ": The information store could not be opened.",
                           ": Mapi not available", ": nothing found in mapi, searching in AD",
                           ": entries found in ldap Pat O'Brien"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
  ASSERT_TRUE(uidriver::press_button(info, IDOK));
  EXPECT_TRUE(uidriver::wait_window_gone(info));
}

TEST_F(DialSelectionTest, SendersFoundOnlyInTheDirectoryOrOnlyInAnExtraContactFolder) {
  // The directory: the address with its quote stays one value.
  ASSERT_TRUE(StartHost("Outlook", OutlookWorld("m2")));
  HWND chooser = PressForDialog("dvDial", "Which no.?");
  ASSERT_NE(chooser, nullptr);
  Chooser shown = Read(chooser);
  EXPECT_EQ(shown.header, "Pat O'Brien (LDAP)");
  // The entry has two values in otherTelephone, 0711 601 and 0711 602; just the first is expected
  // in the list.
  EXPECT_EQ(shown.lines, (std::vector<std::string>{"Office 2: 0711 601", "Office: 0711 600"}));
  EXPECT_TRUE(uidriver::save_screenshot(uidriver::shot_path("addin2-chooser-ldap"), chooser));
  size_t before = LogSize();
  ASSERT_TRUE(Pick(chooser, 0));
  EXPECT_EQ(Dialled(before), "00711601");
  // Ends the call so that the line is free for the second dial of this case.
  ASSERT_TRUE(Command("hangup"));

  // The extra contact folder listed under software\cti\mavrel.
  const std::wstring key = L"software\\cti\\mavrel\\Outlook";
  // The folder_count of 0 goes with one listed folder, entryID0, so the case expects it to act as
  // the last index and not as a number of folders. E1 and S1 are the ids of the world's "extra"
  // folder. Naming std::pair once lets the other two braces take its type.
  for (auto [name, value] : {std::pair{L"folder_count", L"0"}, {L"entryID0", L"E1"}, {L"storeID0", L"S1"}}) {
    // The size is in bytes and includes the closing null: "E1" takes 3 characters of 2 bytes, so
    // 6.
    RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), name, REG_SZ, value,
                    static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
  }
  ASSERT_TRUE(StartHost("Outlook", OutlookWorld("m3")));
  chooser = PressForDialog("dvDial", "Which no.?");
  ASSERT_NE(chooser, nullptr);
  shown = Read(chooser);
  // The name is now the contact's FileAs text, no longer the mail's sender name "Chris Team".
  EXPECT_EQ(shown.header, "Team, Chris (Outlook)");
  EXPECT_EQ(shown.lines, (std::vector<std::string>{"Car: 0172 500"}));
  before = LogSize();
  ASSERT_TRUE(Pick(chooser, 0));
  EXPECT_EQ(Dialled(before), "00172500");
}

TEST_F(DialSelectionTest, UnknownSenderWithAndWithoutASubjectNumber) {
  ASSERT_TRUE(StartHost("Outlook", OutlookWorld("m4")));
  HWND chooser = PressForDialog("dvDial", "Which no.?");
  ASSERT_NE(chooser, nullptr);
  const Chooser shown = Read(chooser);
  EXPECT_EQ(shown.lines, (std::vector<std::string>{"Subject: 0711"}));
  EXPECT_EQ(shown.header, "Manual dial (Subject)");
  const size_t before = LogSize();
  ASSERT_TRUE(Pick(chooser, 0));
  EXPECT_EQ(Dialled(before), "00711");
  ASSERT_TRUE(Command("hangup"));

  ASSERT_TRUE(StartHost("Outlook", OutlookWorld("m5")));
  // The same button opens the Info dialog instead of the chooser when there is no number to offer.
  HWND info = PressForDialog("dvDial", "Info");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(uidriver::control_text(info, IDC_LABEL1), "No number found in Addressbook/Outlook for Nobody\r\nnobody@nowhere.example");
  EXPECT_FALSE(uidriver::is_visible(uidriver::control(info, IDC_SHOWLOG)));
  ASSERT_TRUE(uidriver::press_button(info, IDOK));
  EXPECT_TRUE(uidriver::wait_window_gone(info));
  // Counts over the whole case: the one call is that of m4, so m5 added none.
  EXPECT_EQ(CountLog("lineMakeCallA"), 1u);
}

TEST_F(DialSelectionTest, SelectedContactAndTheContextSubmenusNumberButtons) {
  ASSERT_TRUE(StartHost("Outlook", OutlookWorld("c1", "contacts")));
  const std::string menu = HostCommand("context ContextMenuContactItem");
  // A menu line holds id, caption and visibility, separated by tabs. The contact has two numbers,
  // so the third button keeps its default caption and is hidden.
  EXPECT_NE(menu.find("dvMenuNumber1_2\tMobile: 0171 200\tvisible"), std::string::npos) << menu;
  EXPECT_NE(menu.find("dvMenuNumber2_2\tPrivate: 0711 300\tvisible"), std::string::npos) << menu;
  EXPECT_NE(menu.find("dvMenuNumber3_2\tDial3\thidden"), std::string::npos) << menu;
  EXPECT_NE(menu.find("dvMenuDialHighlighted_2\t"), std::string::npos) << menu;
  // The host asked the button for its tips: the number and the contact's name.
  const std::string tips = HostCommand("get dvMenuNumber2_2");
  EXPECT_NE(tips.find("screentip=0711 300"), std::string::npos) << tips;
  EXPECT_NE(tips.find("supertip=Berg, Anna"), std::string::npos) << tips;
  EXPECT_TRUE(uidriver::save_screenshot(uidriver::shot_path("addin2-submenu-contact"), host_.main_window("DorvaneOfficeHost")));
  size_t before = LogSize();
  // A number button dials at once without a chooser, so here the test can wait for the answer.
  EXPECT_EQ(HostCommand("press dvMenuNumber2_2"), "ok");
  EXPECT_EQ(Dialled(before), "007113" "00");
  ASSERT_TRUE(Command("hangup"));

  // The Dial button on the selected contact offers both numbers.
  HWND chooser = PressForDialog("dvDial", "Which no.?");
  ASSERT_NE(chooser, nullptr);
  const Chooser shown = Read(chooser);
  EXPECT_EQ(shown.lines, (std::vector<std::string>{"Mobile: 0171 200", "Private: 0711 300"}));
  EXPECT_EQ(shown.header, "Berg, Anna (Outlook)");
  before = LogSize();
  ASSERT_TRUE(Pick(chooser, 0));
  EXPECT_EQ(Dialled(before), "00171200");
}

TEST_F(DialSelectionTest, WordExcelAndAccessSelectionsDial) {
  // The number reaches the add-in in a different shape from each host: Word's text has blanks
  // around it, Excel's is a table of rows, and Access gives the active control's value. Unlike the
  // mail subject, the part after the inner blank is kept, so 0711 4455 is dialled as 007114455.
  struct Case {
    const char* host;
    const char* world;
    const char* menu;  // the context menu showing the number; nullptr: none
    const char* caption;
    const char* dest;
  } cases[] = {
      {"Word", R"({"word": {"selection": " 0711 4455 "}})", "ContextMenuText", "Dial no.: 0711 4455", "007114455"},
      {"Excel", R"({"excel": {"selection": [["0711 4456"]]}})", "ContextMenuCell", "Dial no.: 0711 4456", "007114456"},
      {"Access", R"({"access": {"currentDb": "Kunden.accdb", "activeControl": {"Name": "Telefon", "Value": "0711 4457"}}})",
       nullptr, nullptr, "007114457"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    ASSERT_TRUE(StartHost(c.host, c.world));
    if (c.menu) {
      const std::string menu = HostCommand(std::string("context ") + c.menu);
      // The tabs on both sides make the caption match as a whole field, so surplus blanks left
      // from Word's selection would fail here.
      EXPECT_NE(menu.find(std::string("\t") + c.caption + "\tvisible"), std::string::npos) << menu;
      EXPECT_TRUE(uidriver::save_screenshot(uidriver::shot_path(std::string("addin2-submenu-") + c.host),
                                            host_.main_window("DorvaneOfficeHost")));
      HostCommand("close");
    }
    const size_t before = LogSize();
    // The "ok" arrives without a dialog being handled: a single selected number is dialled
    // straight away.
    EXPECT_EQ(HostCommand("press dvDial"), "ok");
    EXPECT_EQ(Dialled(before), c.dest);
    ASSERT_TRUE(Command("hangup"));
  }
}

}  // namespace

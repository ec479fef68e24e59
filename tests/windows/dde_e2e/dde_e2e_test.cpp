// Dorvane's DDE end to end: Dorvane.exe on the line simulator, driven and
// watched by ddepeer.exe over the service "Dorvane", topic "TAPI_DDE"; and
// incoming calls handed to ddepeer.exe as the receiving program, to the
// caller-ID file and to the recording browser.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dde/dde_support.h"
#include "dorvane_harness.h"
#include "win/wide.h"
#include "../../../dialer/res/resource.h"

namespace {

using namespace std::chrono_literals;
using namespace uidriver;
using Lines = std::vector<std::string>;

bool Contains(const Lines& lines, const std::string& line) {
  for (const auto& l : lines) {
    if (l == line) return true;
  }
  return false;
}

class DdeE2eTest : public dorvanetest::DorvaneTest {
 protected:
  DdeE2eTest() : dorvanetest::DorvaneTest(dorvanetest::kOneLineWorld, "dde_e2e") {}

  void SetUp() override {
    dorvanetest::DorvaneTest::SetUp();
    KnownUser("1");  // English
    folder_ = ddetest::FreshFolder(L"dvddee2e");
    peer_log_ = folder_ + L"peer.log";
    // The peers started here and by Dorvane write the same log.
    SetEnvironmentVariableW(L"DDEPEER_LOG", peer_log_.c_str());
  }

  void TearDown() override {
    EndDorvane();
    // A peer that Dorvane started ends with its "QUIT".
    ddetest::RunPeer(L"execute DDEPEER PEER QUIT");
    if (browser_registered_) {
      for (HWND window = FindWindowW(L"IEFrame", nullptr); window; window = FindWindowW(L"IEFrame", nullptr)) {
        PostMessageW(window, WM_CLOSE, 0, 0);
        if (!wait_until([&] { return !IsWindow(window); }, uidriver::kDefaultTimeout)) break;
      }
      ddetest::RunIeStandIn(L"/unregister");
    }
    CloseSettings();
  }

  // Starts Dorvane and waits for the open line.
  void Start() {
    ASSERT_NO_FATAL_FAILURE(Launch({{"DDEPEER_LOG", narrow(peer_log_)}}));
    ASSERT_TRUE(WaitLabel1("ISDN Line 1"));
    ASSERT_NO_FATAL_FAILURE(FindToolbar());
    // The DDE server is registered once the window is up.
    ASSERT_TRUE(wait_until([&] { return Request(L"CURRENTNUMBER").has_value(); }, uidriver::kDefaultTimeout));
  }

  int Poke(const std::wstring& text) { return ddetest::RunPeer(L"poke Dorvane TAPI_DDE NUMBER \"" + text + L"\""); }
  int Execute(const std::wstring& text) { return ddetest::RunPeer(L"execute Dorvane TAPI_DDE \"" + text + L"\""); }
  // The item's text, or nothing when the request failed.
  std::optional<std::string> Request(const std::wstring& item) {
    const std::wstring out = folder_ + L"request.txt";
    DeleteFileW(out.c_str());
    if (ddetest::RunPeer(L"request Dorvane TAPI_DDE " + item + L" \"" + out + L"\"") != 0) return std::nullopt;
    const Lines lines = ddetest::ReadLines(out);  // "VALUE <text>"
    if (lines.size() != 1 || lines[0].rfind("VALUE ", 0) != 0) return std::nullopt;
    return lines[0].substr(6);
  }

  // The peer's log with item names upper-cased: DDE string handles are atoms,
  // which keep the case in which the desktop first saw the name.
  Lines PeerLog() {
    Lines lines = ddetest::ReadLines(peer_log_);
    for (auto& line : lines) {
      if (line.rfind("POKE ", 0) != 0) continue;
      for (std::size_t i = 5; i < line.size() && line[i] != ' '; ++i) line[i] = static_cast<char>(toupper(line[i]));
    }
    return lines;
  }
  bool WaitPeer(const std::string& line) {
    return wait_until([&] { return Contains(PeerLog(), line); }, uidriver::kDefaultTimeout);
  }

  std::wstring folder_;
  std::wstring peer_log_;
  bool browser_registered_ = false;
};

TEST_F(DdeE2eTest, APokeAndAnExecuteDialThroughTheSimulator) {
  Start();
  ASSERT_EQ(Poke(L"Meier,0711 123"), 0);
  const auto made = WaitLog("lineMakeCallA");
  ASSERT_TRUE(made);
  EXPECT_EQ(made->second.get("dest"), "0711123");
  EXPECT_TRUE(wait_until([&] { return Request(L"CURRENTNUMBER") == "0711123"; }));
  ASSERT_TRUE(wait_until([&] { return Buttons()[0] == '1'; })) << Buttons();
  // A number poked during the call is not dialled.
  ASSERT_EQ(Poke(L"0711 999"), 0);
  ASSERT_EQ(Poke(L"hangup"), 0);
  const auto dropped = WaitLog("lineDrop", made->first);
  ASSERT_TRUE(dropped);
  EXPECT_TRUE(wait_until([&] { return Request(L"CURRENTNUMBER") == ""; }));
  EXPECT_EQ(CountLog("lineMakeCallA"), 1u);

  ASSERT_EQ(Execute(L"tel:0711-5"), 0);
  const auto second = WaitLog("lineMakeCallA", dropped->first);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->second.get("dest"), "07115");
}

TEST_F(DdeE2eTest, HangupAndAnswerActOnlyWhenTheirButtonsAreUsable) {
  Start();
  // No call: the buttons are off, the command words do nothing and dial nothing.
  ASSERT_EQ(Poke(L"HANGUP"), 0);
  ASSERT_EQ(Execute(L"ANSWER"), 0);
  ASSERT_TRUE(Request(L"CURRENTNUMBER"));  // handled after the two commands
  EXPECT_EQ(CountLog("lineDrop"), 0u);
  EXPECT_EQ(CountLog("lineAnswer"), 0u);
  EXPECT_EQ(CountLog("lineMakeCall"), 0u);

  ASSERT_TRUE(Command("ring 0711555"));
  ASSERT_TRUE(wait_until([&] { return Buttons() == "1100"; })) << Buttons();
  ASSERT_EQ(Execute(L"answer"), 0);
  ASSERT_TRUE(WaitLog("lineAnswer"));
  ASSERT_TRUE(wait_until([&] { return Buttons() == "1000"; })) << Buttons();
  // The answer button is off now: a second ANSWER does nothing.
  ASSERT_EQ(Poke(L"ANSWER"), 0);
  ASSERT_EQ(Poke(L"HANGUP"), 0);
  ASSERT_TRUE(WaitLog("lineDrop"));
  EXPECT_EQ(CountLog("lineAnswer"), 1u);
}

TEST_F(DdeE2eTest, HangupDoesNothingWhileTheDropButtonIsHidden) {
  Set("Program", "drop", "0");
  Start();
  ASSERT_TRUE(Command("ring 0711555"));
  ASSERT_TRUE(wait_until([&] { return Request(L"CURRENTNUMBER") == "0711555"; }));
  ASSERT_EQ(Poke(L"HANGUP"), 0);
  ASSERT_EQ(Poke(L"ANSWER"), 0);
  ASSERT_TRUE(WaitLog("lineAnswer"));
  EXPECT_EQ(CountLog("lineDrop"), 0u);
}

TEST_F(DdeE2eTest, TheNumberItemsAnswerRequestsAndAdviseAndAreEmptyBetweenCalls) {
  Start();
  EXPECT_EQ(Request(L"CURRENTNUMBER"), "");
  EXPECT_EQ(Request(L"CALLEDNUMBER"), "");

  const std::wstring advised = folder_ + L"advise.txt";
  HANDLE watcher = ddetest::StartPeer(L"advise Dorvane TAPI_DDE CURRENTNUMBER \"" + advised + L"\" 20");
  ASSERT_NE(watcher, nullptr) << GetLastError();
  ASSERT_TRUE(wait_until([&] { return Contains(ddetest::ReadLines(advised), "LINKED"); }, uidriver::kDefaultTimeout));

  ASSERT_TRUE(Command("ring 0711555 redirecting=0711999"));
  ASSERT_TRUE(wait_until([&] { return Request(L"CURRENTNUMBER") == "0711555"; }));
  ASSERT_TRUE(Command("redirecting 0711888"));
  EXPECT_TRUE(wait_until([&] { return Request(L"CALLEDNUMBER") == "0711888"; }));

  ASSERT_TRUE(Command("hangup"));
  EXPECT_TRUE(wait_until([&] { return Request(L"CURRENTNUMBER") == ""; }));
  EXPECT_EQ(Request(L"CALLEDNUMBER"), "");
  // The link saw the caller's number and then the empty item.
  EXPECT_TRUE(wait_until([&] {
    const Lines lines = ddetest::ReadLines(advised);
    return !lines.empty() && lines.back() == "DATA ";
  })) << ::testing::PrintToString(ddetest::ReadLines(advised));
  TerminateProcess(watcher, 0);
  CloseHandle(watcher);
  const Lines lines = ddetest::ReadLines(advised);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[1], "DATA 0711555");
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i], "DATA 0711555") << i;
}

TEST_F(DdeE2eTest, AnIncomingCallWritesTheFileStartsAndPokesThePeerAndOpensTheBrowser) {
  const std::wstring ie_log = folder_ + L"ie.log";
  ASSERT_EQ(ddetest::RunIeStandIn(L"/register \"" + ie_log + L"\""), 0);
  browser_registered_ = true;
  const std::string caller_file = narrow(folder_) + "caller.txt";
  Set("CallerFile", "MakeCallerFile", "1");
  Set("CallerFile", "CallerFileName", caller_file);
  Set("CallerFile", "CallerIDPrefix", "Tel:");
  Set("CallerFile", "ClearCallerFileAfterSeconds", "1");
  Set("DDE", "DDE_AKT", "1");
  Set("DDE", "INC_DDE_Service", "DDEPEER");
  Set("DDE", "INC_DDE_Topic", "PEER");
  Set("DDE", "INC_DDE_Item", "CALLER");
  Set("DDE", "INC_DDE_String", "in %callerid on %linename");
  Set("DDE", "INC_DDE_ServiceApp", narrow(ddetest::PeerPath()));
  Set("DDE", "INC_DDE_MacroEndCall", "1");
  Set("DDE", "INC_DDE_MacroEndCallString", "end %callerid");
  Set("IE", "IE", "1");
  Set("IE", "IE_URL", "http://lookup.example.com/?n=%callerid");
  Start();

  // The peer is not running: Dorvane starts it and pokes it once it answers.
  ASSERT_TRUE(Command("ring \"+49 711 555\""));
  EXPECT_TRUE(WaitPeer("POKE CALLER in 49711555 on ISDN Line 1")) << ::testing::PrintToString(PeerLog());
  EXPECT_TRUE(Contains(PeerLog(), "START DDEPEER PEER"));
  const auto file_text = [&] { return ddetest::ReadFileText(dorvane::win::Widen(caller_file)); };
  EXPECT_TRUE(wait_until([&] { return file_text() == "Tel:49711555\r\n"; })) << file_text();
  EXPECT_TRUE(wait_until([&] {
    return Contains(ddetest::ReadLines(ie_log), "1 NAVIGATE http://lookup.example.com/?n=49711555");
  }, uidriver::kDefaultTimeout)) << ::testing::PrintToString(ddetest::ReadLines(ie_log));

  // The end of the call: the end-of-call text, then the file is cleared.
  ASSERT_TRUE(Command("hangup"));
  EXPECT_TRUE(WaitPeer("POKE CALLER end ")) << ::testing::PrintToString(PeerLog());
  EXPECT_TRUE(wait_until([&] { return file_text() == "Tel:\r\n"; }, uidriver::kDefaultTimeout)) << file_text();
}

TEST_F(DdeE2eTest, AnExecuteGoesToARunningPeerAndTheFileIsDeletedAtTheEnd) {
  const std::string caller_file = narrow(folder_) + "caller.txt";
  Set("CallerFile", "MakeCallerFile", "1");
  Set("CallerFile", "DeleteCallerFile", "1");
  Set("CallerFile", "CallerFileName", caller_file);
  Set("DDE", "DDE_AKT", "1");
  Set("DDE", "INC_DDE_Service", "DDEPEER");
  Set("DDE", "INC_DDE_Topic", "PEER");
  Set("DDE", "INC_DDE_Poke", "0");
  Set("DDE", "INC_DDE_ExecMacro", "1");
  Set("DDE", "INC_DDE_String", "[call(%callerid)]");
  Set("DDE", "DDE_mask", "XXXX-XXXX");
  HANDLE peer = ddetest::StartPeer(L"serve");
  ASSERT_NE(peer, nullptr);
  CloseHandle(peer);
  ASSERT_TRUE(wait_until([&] { return ddetest::RunPeer(L"request DDEPEER PEER X \"" + folder_ + L"x.txt\"") != 2; },
                         uidriver::kDefaultTimeout));
  Start();

  ASSERT_TRUE(Command("ring 07115551"));
  EXPECT_TRUE(WaitPeer("EXECUTE [call(0711-5551)]")) << ::testing::PrintToString(PeerLog());
  EXPECT_TRUE(wait_until([&] { return ddetest::ReadFileText(dorvane::win::Widen(caller_file)) == "07115551\r\n"; }));

  PostMessageW(tray_, WM_COMMAND, IDM_BEENDEN2, 0);
  ASSERT_TRUE(dorvane_.wait_exit(uidriver::kDefaultTimeout));
  EXPECT_EQ(GetFileAttributesW(dorvane::win::Widen(caller_file).c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(DdeE2eTest, TheConfiguredProgramIsStartedWithTheFilledTemplate) {
  // ddepeer.exe as the caller program: the filled template is its command
  // line, and the service it then serves names the caller.
  Set("IE", "IE", "1");
  Set("IE", "IE_APPL", narrow(ddetest::PeerPath()));
  Set("IE", "IE_URL", "serve N%callerid PEER");
  Start();
  ASSERT_TRUE(Command("ring \"0711 / 555\""));
  EXPECT_TRUE(WaitPeer("START N0711555 PEER")) << ::testing::PrintToString(PeerLog());
  ddetest::RunPeer(L"execute N0711555 PEER QUIT");
}

TEST_F(DdeE2eTest, AnUnreachablePeerShowsItsErrorInLabel1ForFiveSeconds) {
  Set("DDE", "DDE_AKT", "1");
  Set("DDE", "INC_DDE_Service", "NOBODY");
  Set("DDE", "INC_DDE_Topic", "NOWHERE");
  Start();
  ASSERT_TRUE(Command("ring 0711555"));
  ASSERT_TRUE(wait_until([&] { return Label1() == "Error DDE-Connect"; }, uidriver::kDefaultTimeout)) << Label1();
  EXPECT_TRUE(wait_until([&] { return Label1() == "ISDN Line 1"; }, uidriver::kDefaultTimeout)) << Label1();
}

TEST_F(DdeE2eTest, ExitWhileWaitingForTheReceivingProgramEndsDorvane) {
  // A receiving program that starts but never offers the service: Dorvane
  // keeps trying to connect for a few seconds, pumping messages meanwhile.
  Set("DDE", "DDE_AKT", "1");
  Set("DDE", "INC_DDE_Service", "NOBODY");
  Set("DDE", "INC_DDE_Topic", "NOWHERE");
  Set("DDE", "INC_DDE_ServiceApp", "notepad.exe");
  Start();
  ASSERT_TRUE(Command("ring 0711555"));
  ASSERT_TRUE(wait_until([] { return FindWindowW(L"Notepad", nullptr) != nullptr; }, uidriver::kDefaultTimeout));
  TrayCommand(IDM_BEENDEN2);
  // The exit is not lost in the wait: the program ends, and with it the
  // single-instance lock that would refuse every later start.
  EXPECT_TRUE(dorvane_.wait_exit(uidriver::kDefaultTimeout).has_value());
  for (HWND window = FindWindowW(L"Notepad", nullptr); window; window = FindWindowW(L"Notepad", nullptr)) {
    PostMessageW(window, WM_CLOSE, 0, 0);
    if (!wait_until([&] { return !IsWindow(window); }, uidriver::kDefaultTimeout)) break;
  }
}

}  // namespace

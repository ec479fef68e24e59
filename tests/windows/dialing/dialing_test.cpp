// Dialling and call states end to end: Dorvane.exe on the line simulator,
// driven through its number box, buttons and the call file; checked through
// the status panel, the buttons and the simulator's log.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "dorvane_harness.h"
#include "../../../dialer/res/resource.h"

namespace {

using namespace std::chrono_literals;
using namespace uidriver;

// Gives a path in the temp folder without creating the file. GetTempPathW ends its result with a
// backslash, so the name can be appended directly.
std::string TempFile(const char* name) {
  wchar_t folder[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, folder);
  return narrow(folder) + name;
}

// Runs with the language set to English, so that the panel texts can be compared word for word.
class DialingTest : public dorvanetest::DorvaneTest {
 protected:
  DialingTest() : dorvanetest::DorvaneTest(dorvanetest::kOneLineTranslatingWorld, "dialing") {}

  void SetUp() override {
    dorvanetest::DorvaneTest::SetUp();
    KnownUser("1");  // English
  }

  // Starts Dorvane, waits for the open line and shows the dial window.
  void Start() {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_TRUE(WaitLabel1("ISDN Line 1"));
    ASSERT_TRUE(WaitPositioned());
    FindToolbar();
  }

  // The command is posted and handled later, so the helper returns once the window is really
  // visible.
  void Show() {
    PostMessageW(tray_, WM_COMMAND, IDM_ANZEIGEN1, 0);
    ASSERT_TRUE(wait_until([&] { return is_visible(dial_); }));
  }

  // Keystrokes have to go to the Edit child inside IDC_EDIT1, while the text is read back from the
  // outer control.
  HWND Edit1Box() { return control_by_class(control(dial_, IDC_EDIT1), "Edit"); }

  // Types the text into the number box as keystrokes would.
  void Type(const std::string& text) {
    HWND edit = Edit1Box();
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(post_text(edit, text));
    // The posted characters are handled one after another; without this wait a following key or
    // button press could meet a half-typed number.
    ASSERT_TRUE(wait_until([&] { return control_text(dial_, IDC_EDIT1) == text; }));
  }
};

TEST_F(DialingTest, ATypedNumberIsDialledPreparedAndThePanelFollowsTheFarEnd) {
  Start();
  Show();
  // One digit per button, 1 when it is usable. The first is drop and the second answer: a ringing
  // call gives "1100" and a connected one "1000". The third stays on after a call when a number
  // was typed.
  EXPECT_EQ(Buttons(), "0001");
  Type("0711 / 123");
  ASSERT_TRUE(wait_until([&] { return Enabled(IDC_BITBTN2); }));
  ASSERT_TRUE(press_button(toolbar_, IDC_BITBTN2));

  const auto made = WaitLog("lineMakeCallA");
  ASSERT_TRUE(made);
  // The separators go and a 0 is put in front: "0711 / 123" becomes "0711123" and then "00711123".
  EXPECT_EQ(made->second.get("dest"), "00711123");
  EXPECT_TRUE(WaitPanel1("Free...00711123 ")) << Panel1();
  EXPECT_EQ(Buttons(), "1000");
  // The list of dialled numbers keeps the text as it was typed, not as it was dialled.
  EXPECT_EQ(Get("ManuellCombo", "1"), "0711 / 123");

  ASSERT_TRUE(Command("answer"));
  EXPECT_TRUE(WaitPanel1("Connected...00711123 ")) << Panel1();
  EXPECT_EQ(Buttons(), "1000");

  ASSERT_TRUE(Command("hangup"));
  // Once the call is over a single blank remains, not an empty text.
  EXPECT_TRUE(WaitPanel1(" ")) << Panel1();
  EXPECT_TRUE(wait_until([&] { return Buttons() == "0011"; })) << Buttons();
  EXPECT_TRUE(WaitLog("lineDeallocateCall"));
  save_screenshot(shot_path("dialing-after-call"), dial_);
}

TEST_F(DialingTest, EnterInTheNumberBoxDialsAPlusNumberThroughTheTranslation) {
  Start();
  Show();
  Type("+49 (0)711 123-45");
  ASSERT_TRUE(activate(dial_, Edit1Box()));
  ASSERT_TRUE(post_key(Edit1Box(), VK_RETURN));
  const auto made = WaitLog("lineMakeCallA");
  ASSERT_TRUE(made);
  // The country code gives way to the national form and the bracketed 0 appears once: "+49 (0)711
  // 123-45" becomes "071112345", with no further 0 in front.
  EXPECT_EQ(made->second.get("dest"), "071112345");
  EXPECT_TRUE(WaitLog("lineTranslateAddressA"));
  // Dropped from the button.
  ASSERT_TRUE(wait_until([&] { return Enabled(IDC_BITBTN1); }));
  ASSERT_TRUE(press_button(toolbar_, IDC_BITBTN1));
  EXPECT_TRUE(WaitLog("lineDrop", made->first));
  EXPECT_TRUE(WaitPanel1(" ")) << Panel1();
}

TEST_F(DialingTest, AnIncomingCallShowsTheWindowWithItsNumberAndIsAnsweredAndDropped) {
  Set("Fenster", "kommend", "1");
  Start();
  // Makes sure that it is the call that brings the window up.
  ASSERT_FALSE(is_visible(dial_));
  // The call arrives without a number; the caller's number follows with the callerid command, and
  // the panel has to pick it up then.
  ASSERT_TRUE(Command("ring -"));
  EXPECT_TRUE(wait_until([&] { return is_visible(dial_); }));
  EXPECT_TRUE(WaitLog("lineAccept"));
  ASSERT_TRUE(Command("callerid \"0711 555\""));
  EXPECT_TRUE(WaitPanel1("Incoming call...0711555 ")) << Panel1();
  EXPECT_EQ(Buttons(), "1100");
  save_screenshot(shot_path("dialing-incoming"), dial_);

  ASSERT_TRUE(press_button(toolbar_, IDC_BITBTN3));
  EXPECT_TRUE(WaitLog("lineAnswer"));
  EXPECT_TRUE(WaitPanel1("Connected...0711555 ")) << Panel1();
  EXPECT_EQ(Buttons(), "1000");

  ASSERT_TRUE(press_button(toolbar_, IDC_BITBTN1));
  EXPECT_TRUE(WaitLog("lineDrop"));
  EXPECT_TRUE(WaitPanel1(" ")) << Panel1();
  // Nothing was typed here, so the third button stays off, unlike after a dialled call.
  EXPECT_TRUE(wait_until([&] { return Buttons() == "0001"; })) << Buttons();
}

TEST_F(DialingTest, ACallFileIsDialledAndDeleted) {
  const std::string path = TempFile("dorvane-call.txt");
  // A file left by an earlier run would be dialled as soon as Dorvane looks for it.
  DeleteFileW(widen(path).c_str());
  Set("CallFile", "LookForCallFile", "1");
  Set("CallFile", "CallFileName", path);
  Start();
  {
    // Binary mode writes the line ends as given, and the block closes the file before the test
    // waits for the call.
    std::ofstream file(widen(path).c_str(), std::ios::binary);
    file << "Meier,0711 123\r\n0815\r\n";
  }
  const auto made = WaitLog("lineMakeCallA", 0);
  ASSERT_TRUE(made);
  // The name before the comma is dropped and the first line is used: "0711 123" becomes "0711123",
  // then "00711123" with the leading 0.
  EXPECT_EQ(made->second.get("dest"), "00711123");
  EXPECT_TRUE(wait_until([&] { return GetFileAttributesW(widen(path).c_str()) == INVALID_FILE_ATTRIBUTES; }));
  DeleteFileW(widen(path).c_str());
}

TEST_F(DialingTest, AFailingLineMakeCallShowsItsErrorAndReopensTheLine) {
  Start();
  Show();
  // Fails a single call, so the line can recover afterwards.
  ASSERT_TRUE(Command("fail lineMakeCall 0x80000048 once"));
  Type("0711");
  ASSERT_TRUE(wait_until([&] { return Enabled(IDC_BITBTN2); }));
  // Taken before the button press, so that the shutdown and the open found below belong to the
  // recovery and not to the start.
  const size_t before = LogSize();
  ASSERT_TRUE(press_button(toolbar_, IDC_BITBTN2));
  EXPECT_TRUE(WaitPanel1("Error lineMakeCall")) << Panel1();
  const auto shutdown = WaitLog("lineShutdown", before);
  ASSERT_TRUE(shutdown);
  const auto open = WaitLog("lineOpenA", shutdown->first);
  ASSERT_TRUE(open);
  EXPECT_EQ(open->second.result, 0u);
  EXPECT_TRUE(wait_until([&] { return control_text(dial_, IDC_LABEL1) == "ISDN Line 1"; }));
  EXPECT_TRUE(wait_until([&] { return Buttons() == "0011"; })) << Buttons();
}

TEST_F(DialingTest, AMakeCallRequestIsDialled) {
  Start();
  // The request can reach Dorvane only once it has registered as a recipient.
  ASSERT_TRUE(WaitLog("lineRegisterRequestRecipient"));
  ASSERT_TRUE(Command("request \"0711 / 123\" name=Meier"));
  EXPECT_TRUE(WaitLog("lineGetRequestA"));
  const auto made = WaitLog("lineMakeCallA");
  ASSERT_TRUE(made);
  // A requested number gets no 0 in front, unlike the same number typed into the box.
  EXPECT_EQ(made->second.get("dest"), "0711123");
  EXPECT_TRUE(WaitPanel1("Free...0711123 ")) << Panel1();
}

}  // namespace

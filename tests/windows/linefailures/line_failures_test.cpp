// TAPI failing under Dorvane.exe as a user meets it: the line simulator makes
// an entry point fail at start-up, at once or through its LINE_REPLY, or
// closes the line. Checked through the status panels, the buttons, the
// stored settings and the simulator's log: no wrong party is dialled, no call
// or setting is lost, and the user can go on.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "dorvane_harness.h"
#include "../../../dialer/res/resource.h"

namespace {

using namespace std::chrono_literals;
using namespace uidriver;

// A fax modem first, then the user's line; "+49 (area) number" translates.
constexpr const char* kTwoLineWorld = R"([location]
country_code = 49
area_code = 0711

[device 0]
name = Fax Modem
media_modes = 0x10
called_id = no
connected_id = no

[device 1]
name = ISDN Line 1
called_id = yes
connected_id = yes

[translate]
+49 (*) * = 0$1$2 | CANONICAL LONGDISTANCE
)";

constexpr const char* kUsersLine = "ISDN Line 1";
constexpr const char* kOperationFailed = "0x80000048";

class LineFailuresTest : public dorvanetest::DorvaneTest {
 protected:
  LineFailuresTest() : dorvanetest::DorvaneTest(kTwoLineWorld, "linefailures") {}

  void SetUp() override {
    dorvanetest::DorvaneTest::SetUp();
    KnownUser("1");  // English
    Set("Dial", "linename", kUsersLine);
    Set("Dial", "linedeviceID", "1");
  }

  // Starts Dorvane on the user's line and shows the dial window.
  void Start() {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_TRUE(WaitLabel1(kUsersLine));
    ASSERT_TRUE(WaitPositioned());
    FindToolbar();
    TrayCommand(IDM_ANZEIGEN1);
    ASSERT_TRUE(wait_until([&] { return is_visible(dial_); }));
  }

  // Puts the text into the number box as typing would.
  void Type(const std::string& text) {
    HWND box = control_by_class(control(dial_, IDC_EDIT1), "Edit");
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(set_text(box, ""));
    ASSERT_TRUE(post_text(box, text));
    ASSERT_TRUE(wait_until([&] { return control_text(dial_, IDC_EDIT1) == text && Enabled(IDC_BITBTN2); }));
  }

  void Press(int button) {
    ASSERT_TRUE(wait_until([&] { return Enabled(button); })) << Buttons();
    ASSERT_TRUE(press_button(toolbar_, button));
  }

  // The message box that start-up shows: its text, then it is closed.
  std::string TakeMessage(HWND previous = nullptr) {
    HWND box = nullptr;
    wait_until([&] {
      box = find_message_box(dorvane_.id(), 100ms);
      return box != nullptr && box != previous;
    }, uidriver::kDefaultTimeout);
    if (!box || box == previous) return "<no message>";
    const auto info = read_message_box(box);
    press_button(box, IDOK);
    wait_window_gone(box);
    return info ? info->text : "<unreadable>";
  }

  // The device of the first lineOpenA from log line `from` on that succeeded
  // (a fax modem refuses voice and is opened again for data).
  std::string OpenedDevice(std::size_t from) {
    while (const auto open = WaitLog("lineOpenA", from)) {
      if (open->second.result == 0u) return open->second.get("device").value_or("?");
      from = open->first + 1;
    }
    return "<not opened>";
  }

  void ExpectTheStoredChoice() {
    EXPECT_EQ(Get("Dial", "linename"), std::optional<std::string>(kUsersLine));
    EXPECT_EQ(Get("Dial", "linedeviceID"), std::optional<std::string>("1"));
  }
};

TEST_F(LineFailuresTest, AStartWhoseNameQueriesFailKeepsTheUsersLineForTheNextResetAndStart) {
  ASSERT_NO_FATAL_FAILURE(Launch({{"DORVANE_LINESIM_FAIL", std::string("lineGetDevCaps ") + kOperationFailed}}));
  EXPECT_EQ(TakeMessage().rfind("TAPI-Device ISDN Line 1 not found\r", 0), 0u);
  EXPECT_EQ(TakeMessage(), "Dorvane uses temporary ID0");
  EXPECT_EQ(OpenedDevice(0), "0");  // the fallback, for now
  ASSERT_TRUE(WaitPositioned());
  ExpectTheStoredChoice();

  // The queries answer again: the next reset looks for the user's line by name.
  ASSERT_TRUE(Command("clear lineGetDevCaps"));
  const std::size_t before = LogSize();
  TrayCommand(IDM_TAPIRESET2);
  ASSERT_TRUE(WaitLog("lineShutdown", before));
  EXPECT_EQ(OpenedDevice(before), "1");
  EXPECT_TRUE(WaitLabel1(kUsersLine)) << Label1();
  ExpectTheStoredChoice();

  // And so does a normal start.
  EndDorvane();
  const std::size_t second = LogSize();
  ASSERT_NO_FATAL_FAILURE(Launch());
  EXPECT_TRUE(WaitLabel1(kUsersLine)) << Label1();
  EXPECT_EQ(OpenedDevice(second), "1");
  ExpectTheStoredChoice();
}

TEST_F(LineFailuresTest, APlusNumberTapiCannotTranslateIsNotDialled) {
  Start();
  ASSERT_TRUE(Command("fail lineTranslateAddress 0x80000010"));
  Type("+49 (30) 9876543");
  Press(IDC_BITBTN2);
  EXPECT_TRUE(WaitPanel1("Error lineTranslateAddress")) << Panel1();
  EXPECT_TRUE(wait_until([&] { return CountLog("lineTranslateAddressA") == 2; })) << CountLog("lineTranslateAddressA");
  EXPECT_EQ(CountLog("lineMakeCallA"), 0u);
  EXPECT_EQ(Buttons(), "0011");

  // Once TAPI translates again, the same number goes out as the international one.
  ASSERT_TRUE(Command("clear"));
  Press(IDC_BITBTN2);
  const auto made = WaitLog("lineMakeCallA");
  ASSERT_TRUE(made);
  EXPECT_EQ(made->second.get("dest"), "0309876543");
  EXPECT_TRUE(WaitPanel1("Free...0309876543 ")) << Panel1();
}

TEST_F(LineFailuresTest, ARequestTapiFailsToHandOverIsStillDialledAndALaterOneDialsItsOwnNumber) {
  Start();
  ASSERT_TRUE(WaitLog("lineRegisterRequestRecipient"));
  ASSERT_TRUE(Command(std::string("fail lineGetRequest ") + kOperationFailed + " once"));
  ASSERT_TRUE(Command("request 0711111"));
  const auto refused = WaitLog("lineGetRequestA");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->second.result, 0x80000048u);
  const auto first = WaitLog("lineMakeCallA", refused->first);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->second.get("dest"), "0711111");
  EXPECT_TRUE(WaitPanel1("Free...0711111 ")) << Panel1();
  ASSERT_TRUE(Command("hangup"));
  ASSERT_TRUE(WaitLog("lineDeallocateCall", first->first));
  EXPECT_TRUE(WaitPanel1(" ")) << Panel1();

  ASSERT_TRUE(Command("request 0722222"));
  const auto second = WaitLog("lineMakeCallA", first->first + 1);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->second.get("dest"), "0722222");
  EXPECT_TRUE(WaitPanel1("Free...0722222 ")) << Panel1();
  EXPECT_EQ(CountLog("lineMakeCallA"), 2u);
}

TEST_F(LineFailuresTest, ARedialWithinTwoSecondsOfAFailedDialKeepsRinging) {
  Start();
  ASSERT_TRUE(Command(std::string("fail lineMakeCall ") + kOperationFailed + " once reply"));
  Type("0711");
  Press(IDC_BITBTN2);
  EXPECT_TRUE(WaitPanel1("Error lineMakeCall")) << Panel1();
  const std::size_t failed = LogSize();
  Press(IDC_BITBTN2);
  EXPECT_TRUE(WaitPanel1("Free...00711 ")) << Panel1();
  // The reset that the failure scheduled would have closed the line by now.
  EXPECT_FALSE(WaitLog("lineClose", failed, 4000));
  EXPECT_EQ(CountLog("lineShutdown"), 0u);
  EXPECT_EQ(Panel1(), "Free...00711 ");
  ASSERT_TRUE(Command("answer"));
  EXPECT_TRUE(WaitPanel1("Connected...00711 ")) << Panel1();
}

TEST_F(LineFailuresTest, AnswerAndDropRefusedByTheirReplyWorkOnTheSecondPress) {
  Start();
  ASSERT_TRUE(Command(std::string("fail lineAnswer ") + kOperationFailed + " once reply"));
  ASSERT_TRUE(Command(std::string("fail lineDrop ") + kOperationFailed + " once reply"));
  ASSERT_TRUE(Command("ring 0711555"));
  ASSERT_TRUE(wait_until([&] { return Buttons() == "1100"; })) << Buttons();

  std::size_t before = LogSize();
  Press(IDC_BITBTN3);
  EXPECT_TRUE(WaitLog("LINE_REPLY device=0x00000000 p1=", before));
  EXPECT_TRUE(LogHas(std::string("p2=") + kOperationFailed, before));
  EXPECT_TRUE(WaitPanel1("Error lineanswer")) << Panel1();
  EXPECT_TRUE(wait_until([&] { return Buttons() == "1100"; })) << Buttons();
  Press(IDC_BITBTN3);
  EXPECT_TRUE(WaitPanel1("Connected...0711555 ")) << Panel1();
  EXPECT_EQ(CountLog("lineAnswer hCall"), 2u);

  before = LogSize();
  Press(IDC_BITBTN1);
  EXPECT_TRUE(LogHas(std::string("p2=") + kOperationFailed, before));
  EXPECT_TRUE(WaitPanel1("Error lineDrop")) << Panel1();
  EXPECT_TRUE(wait_until([&] { return Enabled(IDC_BITBTN1); })) << Buttons();
  Press(IDC_BITBTN1);
  EXPECT_TRUE(WaitPanel1(" ")) << Panel1();
  EXPECT_TRUE(wait_until([&] { return Buttons() == "0001"; })) << Buttons();
  EXPECT_EQ(CountLog("lineDrop hCall"), 2u);
}

TEST_F(LineFailuresTest, AClosedLineComesBackWhileIdleAndDuringACall) {
  Start();
  // While idle: the line comes back and a call offered afterwards arrives.
  std::size_t before = LogSize();
  ASSERT_TRUE(Command("close"));
  EXPECT_TRUE(WaitLabel1("ISDN Line 1 closed")) << Label1();
  ASSERT_TRUE(WaitLog("lineShutdown", before));
  EXPECT_EQ(OpenedDevice(before), "1");
  EXPECT_TRUE(WaitLabel1(kUsersLine)) << Label1();
  ASSERT_TRUE(Command("ring 0711555"));
  EXPECT_TRUE(wait_until([&] { return Buttons() == "1100"; })) << Buttons();
  ASSERT_TRUE(Command("hangup"));
  EXPECT_TRUE(wait_until([&] { return Buttons() == "0001"; })) << Buttons();

  // During a call: the call is forgotten, and the next dial works.
  Type("0711");
  Press(IDC_BITBTN2);
  EXPECT_TRUE(WaitPanel1("Free...00711 ")) << Panel1();
  before = LogSize();
  ASSERT_TRUE(Command("close"));
  EXPECT_TRUE(wait_until([&] { return Buttons() == "0011"; })) << Buttons();
  ASSERT_TRUE(WaitLog("lineShutdown", before));
  EXPECT_EQ(OpenedDevice(before), "1");
  EXPECT_TRUE(WaitLabel1(kUsersLine)) << Label1();
  const std::size_t reopened = LogSize();
  Press(IDC_BITBTN2);
  const auto made = WaitLog("lineMakeCallA", reopened);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->second.result.value_or(0) & 0x80000000u, 0u);
  EXPECT_TRUE(WaitPanel1("Free...00711 ")) << Panel1();
}

}  // namespace

// TAPI failing under the user: a name query, a translation, a make-call
// request, a dial, an answer or a drop that fails at once or by its reply, and
// the line closed by TAPI. No call, number or setting may be lost, no wrong
// party dialled, and the user can always go on.
#include <gtest/gtest.h>

#include "call_fixture.h"

namespace dorvane {
namespace {

using testing::CallFixture;
using testing::DialFixture;
using testing::FakeDevice;
using testing::kCallA;
using testing::kCallB;
using testing::kLine;

// TAPI errors are negative results, written here by their bit pattern, hence the cast from
// unsigned. A positive result from an asynchronous request is instead an id that a later reply
// message carries.
constexpr LineResult kOperationFailed = static_cast<LineResult>(0x80000048u);
constexpr LineResult kResourceUnavail = static_cast<LineResult>(0x80000047u);

const std::string kNotFound = "\rCheck settings in control panel - phone and modem options. ";

// ---- finding the user's line while name queries fail -------------------------------

struct SearchCase {
  const char* name;
  std::vector<FakeDevice> devices;  // the user's line is "Line B", stored at index 1
  // Expected at the start with the failing queries:
  int device_id;
  // Empty when even the device in use could not tell its name; the message then falls back to
  // "ID0".
  std::string line_name;
  std::vector<std::string> messages;
};

TEST(LineSearchTest, AFailingNameQueryNeverCostsTheUserTheirLine) {
  // The third field is the result of the name query. Setting dev_caps to 0 later in the tests
  // makes the same device answer again.
  const auto failing = [](std::string name) { return FakeDevice{std::move(name), 0, kOperationFailed}; };
  const SearchCase cases[] = {
      {"every query fails: device 0 for now, its name unknown", {failing("Fax"), failing("Line B")}, 0, "",
       {"TAPI-Device Line B not found" + kNotFound, "Dorvane uses temporary ID0"}},
      {"only the user's line cannot tell its name", {{"Fax"}, failing("Line B")}, 0, "Fax",
       {"TAPI-Device Line B not found" + kNotFound, "Dorvane uses temporary Fax"}},
      {"a silent device is skipped, not taken for another name", {failing("Fax"), {"Line C"}, {"Line B"}}, 2,
       "Line B", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DialFixture f;
    f.SetUpKnownUser();
    f.line.devices = c.devices;
    f.store.WriteInteger("Dial", "linedeviceID", 1);
    f.store.WriteText("Dial", "linename", "Line B");
    ASSERT_TRUE(f.form.FormCreate());
    EXPECT_EQ(f.form.DeviceId, c.device_id);
    EXPECT_EQ(f.form.LineName, c.line_name);
    EXPECT_NE(f.form.LineHandle, 0u);
    EXPECT_EQ(f.view.messages, c.messages);
    // The choice in the store stays as the user made it.
    EXPECT_EQ(f.backend.Read("Dial", "linename"), std::optional<std::string>("Line B"));
    // Only in the last case is the line found at another index: "Line B" now sits at 2, so the
    // stored id follows it. In the other cases device 0 is merely borrowed, and the stored id must
    // stay 1, or the user's choice would be lost.
    const bool moved = c.device_id == 2;
    EXPECT_EQ(f.backend.Read("Dial", "linedeviceID"), std::optional<std::string>(moved ? "2" : "1"));

    // A reset while the queries still fail changes nothing in the store; once
    // they answer, the next reset finds the user's line by its name again.
    f.form.ResetTapi();
    EXPECT_EQ(f.backend.Read("Dial", "linename"), std::optional<std::string>("Line B"));
    for (auto& device : f.line.devices) device.dev_caps = 0;
    // Cleared so that the first lineOpen found below belongs to this reset and not to an earlier
    // one.
    f.line.calls.clear();
    f.form.ResetTapi();
    EXPECT_EQ(f.form.LineName, "Line B");
    EXPECT_EQ(f.form.DeviceId, moved ? 2 : 1);
    // rfind with position 0 tests for a prefix. The space after the number keeps "lineOpen 1 "
    // from matching a device such as 10.
    EXPECT_EQ(f.line.CallsOf("lineOpen").front().rfind(moved ? "lineOpen 2 " : "lineOpen 1 ", 0), 0u);
    EXPECT_EQ(f.backend.Read("Dial", "linename"), std::optional<std::string>("Line B"));
    EXPECT_EQ(f.backend.Read("Dial", "linedeviceID"), std::optional<std::string>(moved ? "2" : "1"));
  }
}

TEST(LineSearchTest, AFirstRunWhoseQueryFailsStoresNothingAndTakesTheNameLater) {
  DialFixture f;
  f.SetUpKnownUser();
  f.line.devices = {FakeDevice{"Line A", 0, kOperationFailed}, FakeDevice{"Line B"}};
  ASSERT_TRUE(f.form.FormCreate());
  // With nothing stored before, writing now would save a line without a name as if the user had
  // picked it. The entry appears only after a reset in which device 0 answers.
  EXPECT_EQ(f.backend.Read("Dial", "linename"), std::nullopt);
  EXPECT_EQ(f.backend.Read("Dial", "linedeviceID"), std::nullopt);

  f.line.devices[0].dev_caps = 0;
  f.form.ResetTapi();
  EXPECT_EQ(f.form.LineName, "Line A");
  EXPECT_EQ(f.form.DeviceId, 0);
  EXPECT_EQ(f.backend.Read("Dial", "linename"), std::optional<std::string>("Line A"));
}

TEST(LineSearchTest, ANewChoiceInTheSettingsReplacesTheLineATemporaryOneStoodInFor) {
  DialFixture f;
  f.SetUpKnownUser();
  f.line.devices = {FakeDevice{"Fax"}, FakeDevice{"Line B", 0, kOperationFailed}, FakeDevice{"Line C"}};
  f.store.WriteInteger("Dial", "linedeviceID", 1);
  f.store.WriteText("Dial", "linename", "Line B");
  ASSERT_TRUE(f.form.FormCreate());
  ASSERT_EQ(f.form.LineName, "Fax");
  // Runs while the options dialog is open, as if the user had picked another line there. The
  // stored "Line B" must then give way, although the line in use is the temporary "Fax".
  f.dialog.on_modal = [&] { f.form.ChooseLine(2, "Line C"); };
  f.form.Optionen1Click();
  EXPECT_EQ(f.form.LineName, "Line C");
  EXPECT_EQ(f.form.DeviceId, 2);
}

// ---- a "+" number that TAPI cannot translate ---------------------------------------

enum class Path { DialButton, Clipboard, Queued, CallFile, Dde, Request };

// Sends the same "+" number through each way of starting a call. All of them must stop at the
// failed translation, because dialling the raw text could reach a wrong party.
TEST(UntranslatableNumberTest, IsNeverDialledAndSaysWhy) {
  struct Case {
    const char* name;
    Path path;
    std::vector<std::string> history;
  };
  const Case cases[] = {
      {"dial button", Path::DialButton, {"+49 (30) 9876543"}},
      {"clipboard button", Path::Clipboard, {"+49 (30) 9876543"}},
      {"automation makecall", Path::Queued, {"+49 (30) 9876543"}},
      {"call file", Path::CallFile, {}},
      {"DDE", Path::Dde, {}},
      {"make-call request", Path::Request, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CallFixture f;  // the fake translates nothing
    f.form.SetIdleButtons();
    f.view.edit1 = "+49 (30) 9876543";
    f.form.Edit1Change();
    f.view.panel1 = "before";
    switch (c.path) {
      case Path::DialButton: f.form.BitBtn2_Click(); break;
      case Path::Clipboard:
        f.hooks.clipboard = "+49 (30) 9876543";
        f.form.BitBtn4_Click();
        break;
      case Path::Queued:
        f.form.QueuedDialNumber = "+49 (30) 9876543";
        f.form.DialQueuedNumber();
        break;
      case Path::CallFile:
        f.form.CallFileName = "c:\\call\\call.txt";
        f.env.files.insert(f.form.CallFileName);
        f.env.contents[f.form.CallFileName] = {"Meier,+49 (30) 9876543"};
        f.form.Timer10Timer();
        break;
      case Path::Dde: f.form.DialDdeNumber("+49 (30) 9876543"); break;
      case Path::Request:
        f.line.requests = {"+49 (30) 9876543"};
        f.Deliver(tapi::kLineRequest, 0, tapi::kRequestModeMakeCall);
        break;
    }
    EXPECT_EQ(f.line.CallsOf("lineTranslateAddress").size(), 2u);
    // No call was placed. The checks that follow cover its side effects: no called number is
    // written and nothing is published.
    EXPECT_TRUE(f.line.CallsOf("lineMakeCall").empty());
    EXPECT_TRUE(f.hooks.Of("WriteCalledNumber").empty());
    EXPECT_EQ(f.view.panel1, "Error lineTranslateAddress");
    EXPECT_TRUE(f.publisher.published.empty());
    // Nothing was started: the user can dial again at once.
    EXPECT_EQ(f.Buttons(), "0011");
    EXPECT_FALSE(f.timers.IsRunning(TimerId::Timer1));
    // The two buttons and the automation call keep the number in the history although dialling
    // failed, so it can be picked again; the call file, DDE and request paths leave no entry.
    EXPECT_EQ(f.History(), c.history);
  }
}

TEST(UntranslatableNumberTest, TheHintShowsNoNumberForIt) {
  CallFixture f;
  f.view.edit1 = "+49 (30) 9876543";
  f.form.BitBtn2_MouseMove();
  EXPECT_EQ(f.view.button_hints[CallButton::bitbtn2], "");
  // The translated text carries a closing NUL, as TAPI counts it: ten digits plus one make 11. The
  // length must be given, since a plain C string would end before it. The hint has to show the
  // digits without the NUL.
  f.line.translations[{"+49 (30) 9876543", 0}] = {0, std::string("0309876543\0", 11), 0};
  f.form.BitBtn2_MouseMove();
  EXPECT_EQ(f.view.button_hints[CallButton::bitbtn2], "0309876543");
}

// ---- make-call requests ---------------------------------------------------------------

struct RequestFixture : CallFixture {
  void Request() { Deliver(tapi::kLineRequest, 0, tapi::kRequestModeMakeCall); }
  // Picks the number out of each logged call. "lineMakeCall " is 13 characters long, so the search
  // from there finds the space after the first argument; the number runs from behind it to the
  // next space. This works because dialled numbers contain no spaces: "0711 1" is logged as 07111.
  std::vector<std::string> Dialled() const {
    std::vector<std::string> numbers;
    for (const auto& call : line.CallsOf("lineMakeCall ")) {
      const auto number = call.substr(call.find(' ', 13) + 1);
      numbers.push_back(number.substr(0, number.find(' ')));
    }
    return numbers;
  }
};

TEST(MakeCallRequestTest, OneMessageServesEveryPendingRequestInTurn) {
  RequestFixture f;
  f.line.requests = {"0711 1", "0711 2", "0711 3"};
  f.Request();
  EXPECT_EQ(f.Dialled(), (std::vector<std::string>{"07111", "07112", "07113"}));
  // Requests are fetched until TAPI reports none left, so three requests take four fetches, and an
  // empty queue still takes one.
  EXPECT_EQ(f.line.CallsOf("lineGetRequest").size(), 4u);  // the last says: none left
  EXPECT_FALSE(f.timers.IsRunning(TimerId::RequestRetry));

  f.line.calls.clear();
  f.Request();  // nothing pending
  EXPECT_TRUE(f.Dialled().empty());
  EXPECT_EQ(f.line.CallsOf("lineGetRequest").size(), 1u);
  EXPECT_FALSE(f.timers.IsRunning(TimerId::RequestRetry));
}

TEST(MakeCallRequestTest, ARequestTapiCouldNotHandOverIsServedShortlyAndNeverForALaterOne) {
  RequestFixture f;
  f.line.requests = {"0711 1"};
  // One error for the next fetch only. The request itself stays queued in the fake, which is what
  // lets the retry find it.
  f.line.get_request_errors = {kResourceUnavail};
  f.Request();
  EXPECT_TRUE(f.Dialled().empty());
  ASSERT_TRUE(f.timers.IsRunning(TimerId::RequestRetry));
  EXPECT_EQ(f.timers.running[TimerId::RequestRetry], 500);

  // The test plays the timer tick by calling its handler. The tick must also stop the timer, or it
  // would keep fetching after the request was served.
  f.form.RequestRetryTimer();
  EXPECT_EQ(f.Dialled(), std::vector<std::string>{"07111"});
  EXPECT_FALSE(f.timers.IsRunning(TimerId::RequestRetry));

  // A later request dials its own number.
  f.line.calls.clear();
  f.line.requests = {"0711 2"};
  f.Request();
  EXPECT_EQ(f.Dialled(), std::vector<std::string>{"07112"});
}

TEST(MakeCallRequestTest, ANewRequestWhileARetryIsDueServesBothInOrder) {
  RequestFixture f;
  f.line.requests = {"0711 1"};
  f.line.get_request_errors = {kResourceUnavail};
  f.Request();
  f.line.requests.push_back("0711 2");
  // The second message finds both requests and serves the older one first, which makes the pending
  // retry pointless, so its timer is stopped.
  f.Request();
  EXPECT_EQ(f.Dialled(), (std::vector<std::string>{"07111", "07112"}));
  EXPECT_FALSE(f.timers.IsRunning(TimerId::RequestRetry));
  f.form.RequestRetryTimer();  // a tick that was already on its way
  // Still two: the late tick must neither dial again nor take a number from an earlier fetch.
  EXPECT_EQ(f.Dialled().size(), 2u);
}

TEST(MakeCallRequestTest, AfterAFewFailedTriesTheErrorIsShown) {
  RequestFixture f;
  f.line.requests = {"0711 1"};
  // Four errors cover the message itself and three retries. The panel stays untouched until the
  // last one fails; then the error is shown and no further retry is set.
  f.line.get_request_errors = {kResourceUnavail, kResourceUnavail, kResourceUnavail, kResourceUnavail};
  f.view.panel1 = "before";
  f.Request();
  for (int tick = 0; tick < 3; ++tick) {
    ASSERT_TRUE(f.timers.IsRunning(TimerId::RequestRetry)) << tick;
    EXPECT_EQ(f.view.panel1, "before");
    f.form.RequestRetryTimer();
  }
  EXPECT_FALSE(f.timers.IsRunning(TimerId::RequestRetry));
  EXPECT_EQ(f.view.panel1, "Error lineGetRequest");
  EXPECT_TRUE(f.Dialled().empty());
  // The next message serves what TAPI still holds.
  f.Request();
  EXPECT_EQ(f.Dialled(), std::vector<std::string>{"07111"});
}

TEST(MakeCallRequestTest, AResetDropsADueRetry) {
  RequestFixture f;
  f.line.get_request_errors = {kResourceUnavail};
  f.Request();
  ASSERT_TRUE(f.timers.IsRunning(TimerId::RequestRetry));
  // The reset opens a new TAPI session, so a retry left over from the old one must not fire into
  // it.
  f.form.ResetTapi();
  EXPECT_FALSE(f.timers.IsRunning(TimerId::RequestRetry));
}

// ---- the reset after a failed dial ------------------------------------------------------

TEST(DelayedResetTest, NeverCutsACallThatStartedAfterTheFailedDial) {
  // What happens between the failed dial, which starts Timer1, and its tick. The tick resets the
  // line only if no call is under way at that moment.
  enum class Then { Nothing, Redial, RedialRinging, IncomingCall, CallEnded };
  struct Case {
    const char* name;
    Then then;
    bool reset;
  };
  const Case cases[] = {
      {"no call: the line is reset", Then::Nothing, true},
      {"a redial is being placed", Then::Redial, false},
      {"a redial rings", Then::RedialRinging, false},
      {"an incoming call", Then::IncomingCall, false},
      {"the new call has ended again", Then::CallEnded, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CallFixture f;
    f.line.call_ids[kCallA] = {};
    f.line.make_call_result = kOperationFailed;
    f.view.edit1 = "0711";
    f.form.BitBtn2_Click();
    ASSERT_EQ(f.view.panel1, "Error lineMakeCall");
    ASSERT_TRUE(f.timers.IsRunning(TimerId::Timer1));
    // From here on dialling succeeds: 5 is the request id a redial gets, and the Reply(5, 0) below
    // confirms it.
    f.line.make_call_result = 5;
    switch (c.then) {
      case Then::Nothing: break;
      case Then::Redial:
        // No reply has come and no call state was reported, yet the pending request alone must
        // hold back the reset; otherwise the redial would be cut off while it is being placed.
        f.form.DialDdeNumber("0711");
        break;
      case Then::RedialRinging:
        f.form.DialDdeNumber("0711");
        f.Reply(5, 0);
        f.State(kCallA, tapi::kCallStateRingback);
        break;
      case Then::IncomingCall:
        f.State(kCallA, tapi::kCallStateOffering);
        break;
      case Then::CallEnded:
        f.State(kCallA, tapi::kCallStateOffering);
        // A call that has come and gone no longer protects the line, so the reset is carried out
        // after all.
        f.State(kCallA, tapi::kCallStateIdle);
        break;
    }
    // Drops the calls made so far, so a lineShutdown counted below can only come from the tick.
    f.line.calls.clear();
    f.form.Timer1Timer();
    // The timer stops in both outcomes: a reset held back by a call is dropped, not put off until
    // the call ends.
    EXPECT_FALSE(f.timers.IsRunning(TimerId::Timer1));
    EXPECT_EQ(f.line.CallsOf("lineShutdown").size(), c.reset ? 1u : 0u);
    if (!c.reset) {
      EXPECT_NE(f.form.LineHandle, 0u);
      EXPECT_TRUE(f.form.CallIsUnderWay());
    }
  }
}

// ---- answer and drop refused ------------------------------------------------------------

TEST(AnswerDropFailureTest, ARefusalAtOnceOrByReplyGivesTheButtonBackWhileTheCallWaits) {
  struct Case {
    const char* name;
    bool answer;
    bool by_reply;
    // Decides whether the button is still useful when the refusal arrives. An offered or accepted
    // call is still waiting and gets the button back; a connected one can no longer be answered,
    // and an idle one can be neither answered nor dropped.
    std::uint32_t state_meanwhile;  // reported before the reply (0: none)
    bool button_back;
  };
  constexpr std::uint32_t kConnected = tapi::kCallStateConnected;
  constexpr std::uint32_t kIdle = tapi::kCallStateIdle;
  constexpr std::uint32_t kAccepted = tapi::kCallStateAccepted;
  const Case cases[] = {
      {"answer refused at once", true, false, 0, true},
      {"answer refused by reply", true, true, 0, true},
      {"answer refused by reply, the call was accepted meanwhile", true, true, kAccepted, true},
      {"answer refused by reply, but the call was answered elsewhere", true, true, kConnected, false},
      {"answer refused by reply after the call ended", true, true, kIdle, false},
      {"drop refused at once", false, false, 0, true},
      {"drop refused by reply", false, true, 0, true},
      {"drop refused by reply after the call ended", false, true, kIdle, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CallFixture f;
    f.line.call_ids[kCallA] = {};
    f.State(kCallA, tapi::kCallStateOffering);
    // An offered call enables the first pair of buttons and disables the second; in the same
    // notation the idle window reads "0011" and a connected call "1000".
    ASSERT_EQ(f.Buttons(), "1100");
    const CallButton button = c.answer ? CallButton::bitbtn3 : CallButton::bitbtn1;
    // 9 is a request id, so the click seems to succeed at first and the refusal comes with the
    // reply. The error code makes the call fail on the spot.
    const LineResult result = c.by_reply ? 9 : kOperationFailed;
    f.line.answer_result = f.line.drop_result = result;
    if (c.answer) f.form.BitBtn3_Click();
    else f.form.BitBtn1_Click();
    if (c.by_reply) {
      EXPECT_FALSE(f.view.IsButtonEnabled(button));
      if (c.state_meanwhile != 0) f.State(kCallA, c.state_meanwhile);
      // Carries an error, but for request 8. Replies must be matched by id, or the button would
      // come back while request 9 is still open.
      f.Reply(8, kOperationFailed);  // another request's reply
      EXPECT_FALSE(f.view.IsButtonEnabled(button));
      f.Reply(9, kOperationFailed);
    }
    // The refusal is shown in every row, even when the call has changed or ended and the button
    // stays off.
    EXPECT_EQ(f.view.panel1, c.answer ? "Error lineanswer" : "Error lineDrop");
    EXPECT_EQ(f.view.IsButtonEnabled(button), c.button_back);
  }
}

TEST(AnswerDropFailureTest, ASuccessfulReplyLeavesTheButtonOffAndThePanelToTheCall) {
  for (const bool answer : {true, false}) {
    SCOPED_TRACE(answer ? "answer" : "drop");
    CallFixture f;
    f.line.call_ids[kCallA] = {};
    f.State(kCallA, tapi::kCallStateOffering);
    f.line.answer_result = f.line.drop_result = 9;
    if (answer) f.form.BitBtn3_Click();
    else f.form.BitBtn1_Click();
    f.Reply(9, 0);
    // Success writes nothing to the panel; the text remains that of the call state. The button
    // stays off because the request was accepted, and the next state message will set the buttons.
    EXPECT_EQ(f.view.panel1, "<@offering> ");
    EXPECT_FALSE(f.view.IsButtonEnabled(answer ? CallButton::bitbtn3 : CallButton::bitbtn1));
  }
}

// ---- the line closed by TAPI ----------------------------------------------------------------

TEST(LineCloseTest, WhileIdleTheLineIsShownClosedAndReopenedForTheNextCall) {
  CallFixture f;
  f.view.edit1 = "0711";
  ASSERT_TRUE(f.Deliver(tapi::kLineClose, kLine));
  EXPECT_EQ(f.form.LineHandle, 0u);
  EXPECT_EQ(f.view.label1, "Line A closed");
  // The reopening is left to Timer1, the same delayed reset that follows a failed dial.
  ASSERT_TRUE(f.timers.IsRunning(TimerId::Timer1));
  EXPECT_TRUE(f.line.CallsOf("lineClose").empty());  // its handle is gone already

  f.form.Timer1Timer();
  EXPECT_EQ(f.line.CallsOf("lineShutdown").size(), 1u);
  EXPECT_NE(f.form.LineHandle, 0u);
  EXPECT_EQ(f.view.label1, "Line A");
  f.line.call_ids[kCallB] = {};
  f.State(kCallB, tapi::kCallStateOffering);
  // The call arrives on the reopened line and is taken up as usual, which shows that the close
  // left nothing behind that blocks new calls.
  EXPECT_EQ(f.form.CurrentCall, kCallB);
  EXPECT_EQ(f.Buttons(), "1100");
}

TEST(LineCloseTest, DuringACallTheCallIsForgottenAndTheNextDialWorks) {
  CallFixture f;
  f.line.call_ids[kCallA] = {};
  f.view.edit1 = "0711";
  f.form.BitBtn2_Click();
  f.Reply(1, 0);
  f.State(kCallA, tapi::kCallStateConnected);
  ASSERT_EQ(f.Buttons(), "1000");
  // Emptied so that the list below holds only what the close itself publishes.
  f.publisher.published.clear();

  f.Deliver(tapi::kLineClose, kLine);
  EXPECT_EQ(f.form.CurrentCall, 0u);
  // Needed for the recovery: Timer1 skips the reset while a call is under way, so a call not
  // forgotten here would keep the line closed.
  EXPECT_FALSE(f.form.CallIsUnderWay());
  EXPECT_EQ(f.form.CurrentNumber, "");
  // Both numbers are published as empty, so that listeners do not go on showing a call that is
  // gone.
  EXPECT_EQ(f.publisher.published, (std::vector<std::string>{"CURRENTNUMBER=", "CALLEDNUMBER="}));
  EXPECT_EQ(f.view.panel1, "");
  EXPECT_EQ(f.Buttons(), "0011");
  // Late messages of the closed line's call change nothing.
  f.State(kCallA, tapi::kCallStateDisconnected);
  EXPECT_EQ(f.form.CurrentCall, 0u);

  f.form.Timer1Timer();
  ASSERT_NE(f.form.LineHandle, 0u);
  f.line.calls.clear();
  f.form.BitBtn2_Click();
  // Dialled on the new line handle without any further step by the user.
  EXPECT_EQ(f.line.CallsOf("lineMakeCall").size(), 1u);
}

TEST(LineCloseTest, AnotherLinesCloseOrAnOldSessionsIsIgnored) {
  CallFixture f;
  // A close counts only if its handle is the open line's; otherwise neither the handle nor the
  // reset timer may change.
  f.Deliver(tapi::kLineClose, kLine + 1);
  EXPECT_EQ(f.form.LineHandle, kLine);
  EXPECT_FALSE(f.timers.IsRunning(TimerId::Timer1));
  // Here the handle matches but the session number does not. Handles can repeat between sessions,
  // so the session has to be compared as well; the false result says that the message was not
  // taken.
  EXPECT_FALSE(f.form.LineCallback(LineMessage{kLine, tapi::kLineClose, f.form.TapiSession() + 1, 0, 0, 0}));
  EXPECT_EQ(f.form.LineHandle, kLine);
}

}  // namespace
}  // namespace dorvane

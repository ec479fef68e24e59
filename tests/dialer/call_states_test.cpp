// The line callback over sequences of line messages: what the status panel,
// the buttons, the window, the numbers and the hooks show at each step.
#include <gtest/gtest.h>

#include "call_fixture.h"

namespace dorvane {
namespace {

using testing::CallFixture;
using testing::kCallA;
using testing::kCallB;

// Handles appear in the logs as decimal text, so 0x700 reads "1792".
const std::string A = std::to_string(kCallA);

// One message and what the dial window shows after it.
struct Step {
  // What p1 and p2 hold depends on the message: state and mode for a call state, the changed items
  // for a call info, request id and result for a reply.
  const char* what;
  std::uint32_t message;
  std::uint32_t p1;
  std::uint32_t p2;
  std::string panel;
  std::string buttons;  // drop, answer, dial, clipboard
  std::vector<std::string> hooks;  // hook calls caused by this message
};

// Sends the steps in order to one dial window, so each expectation builds on the state left by the
// steps before it. The panel and the buttons are compared as a whole, the hook log only by what
// the step has added.
void RunSteps(CallFixture& f, CallHandle call, const std::vector<Step>& steps) {
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    // Remembers the length of the log, so that entries from earlier steps or from the test itself
    // are not counted as caused by this message.
    const std::size_t before = f.hooks.log.size();
    // A reply belongs to a request and not to a call, so it goes out with device 0 and the call
    // argument is not used.
    if (s.message == tapi::kLineReply) {
      f.Reply(s.p1, static_cast<LineResult>(s.p2));
    } else {
      f.Deliver(s.message, call, s.p1, s.p2);
    }
    EXPECT_EQ(f.view.panel1, s.panel);
    EXPECT_EQ(f.Buttons(), s.buttons);
    const std::vector<std::string> caused(f.hooks.log.begin() + static_cast<std::ptrdiff_t>(before), f.hooks.log.end());
    EXPECT_EQ(caused, s.hooks);
  }
}

constexpr std::uint32_t kState = tapi::kLineCallState;
constexpr std::uint32_t kInfo = tapi::kLineCallInfo;

TEST(CallStatesTest, AnOutgoingCallRingsIsAnsweredAndEnds) {
  CallFixture f;
  f.form.gehend = true;
  f.form.IE_Out = true;
  // The line reports the number with separators; the panel is to show it as digits only, 0711123.
  f.line.call_ids[kCallA].called = "0711 / 123";
  f.view.edit1 = "0711 123";
  f.form.Edit1Change();
  f.form.BitBtn2_Click();
  // Must hold first: the reply step below answers request 1, which exists only if the click has
  // placed the call.
  ASSERT_EQ(f.line.CallsOf("lineMakeCall").size(), 1u);

  // Until DIALING the panel shows the number as it was dialled, with a 0 in front: 00711123. From
  // then on it shows the called id the line reports, 0711123. All buttons are off between the
  // request and the first state.
  RunSteps(f, kCallA,
      {
          {"reply", tapi::kLineReply, 1, 0, "00711123 ", "0000", {}},
          {"dialtone", kState, tapi::kCallStateDialtone, 0, "<@dialtone2>00711123 ", "1100", {"ondialtone " + A}},
          {"dialing", kState, tapi::kCallStateDialing, 0, "<@dialing>0711123 ", "1000", {}},
      });
  // The exchange reports the number it really called.
  f.line.call_ids[kCallA].called = "0711 / 124";
  // The new id replaces the number on the CALLEDID message, and PROCEEDING leaves it alone since a
  // number is known. The hang-up changes the panel but fires no hook. The dial button comes back
  // at the end, with edit1 holding a number; in tests that leave edit1 unset the buttons end at
  // "0001".
  RunSteps(f, kCallA,
      {
          {"called id", kInfo, tapi::kCallInfoStateCalledId, 0, "<@dialing>0711124 ", "1000", {}},
          {"proceeding", kState, tapi::kCallStateProceeding, 0, "<@dialing>0711124 ", "1000", {}},
          {"ringback", kState, tapi::kCallStateRingback, 0, "<@free>0711124 ", "1000",
           {"OpenCallerUrl expanded:" + f.form.IE_URL, "onringback " + A + " '0711124'"}},
          {"connected", kState, tapi::kCallStateConnected, 0, "<@connected>0711124 ", "1000",
           {"onconnected " + A + " '0711124' false"}},
          {"hang-up", kState, tapi::kCallStateDisconnected, 0x1, "<@disconn>0711124 ", "1000", {}},
          {"idle", kState, tapi::kCallStateIdle, 0, " ", "0011", {"onidle " + A}},
      });
  EXPECT_EQ(f.form.CurrentCall, 0u);
  EXPECT_TRUE(f.view.shown);
  // The handle is given back exactly once, at IDLE and not at the hang-up.
  EXPECT_EQ(f.line.CallsOf("lineDeallocateCall"), std::vector<std::string>{"lineDeallocateCall " + A});
  EXPECT_TRUE(f.timers.IsRunning(TimerId::Timer5));  // hides itself again
  // The last thing published is an empty number, so listeners do not keep showing the ended call.
  EXPECT_EQ(f.publisher.published.back(), "CURRENTNUMBER=");
}

TEST(CallStatesTest, ABusyFarEndOpensTheCallerPageOnceAndABusyDisconnectFiresItsEvent) {
  CallFixture f;
  f.form.IE_Out = true;
  f.line.call_ids[kCallA].called = "0711-5";
  f.form.CurrentNumber.clear();
  // Nothing was dialled from the window, so no number is known until RINGBACK reads the called id.
  // The later BUSY does not open the caller page again. The disconnect with the busy mode keeps
  // the busy text and, unlike an ordinary hang-up, fires ondisconnected.
  RunSteps(f, kCallA,
      {
          {"dialtone", kState, tapi::kCallStateDialtone, 0, "<@dialtone> ", "1100", {"ondialtone " + A}},
          {"ringback", kState, tapi::kCallStateRingback, 0, "<@free>07115 ", "1100",
           {"OpenCallerUrl expanded:" + f.form.IE_URL, "onringback " + A + " '07115'"}},
          {"busy", kState, tapi::kCallStateBusy, 0, "<@busy>07115 ", "1000", {"onbusy " + A + " '07115' false"}},
          {"busy disconnect", kState, tapi::kCallStateDisconnected, tapi::kDisconnectModeBusy, "<@busy>07115 ",
           "1000", {"ondisconnected " + A}},
          {"idle", kState, tapi::kCallStateIdle, 0, " ", "0001", {"onidle " + A}},
      });
  EXPECT_FALSE(f.view.shown);  // "gehend" is off

  // The next call to the same number opens the page again.
  RunSteps(f, kCallB,
           {{"ringback", kState, tapi::kCallStateRingback, 0, "<@free> ", "1001",
             {"onringback " + std::to_string(kCallB) + " ''"}}});
  // Still the one opened for call A: without a number there is no page to open.
  EXPECT_EQ(f.hooks.Of("OpenCallerUrl").size(), 1u);  // call B has no called id yet
  f.line.call_ids[kCallB].called = "0711-5";
  // Ends call B, so that the next RINGBACK on the same handle counts as a new call and may open
  // the page. Coming straight after IDLE, RINGBACK only adds the drop button to "0001", which
  // gives "1001".
  f.Deliver(kState, kCallB, tapi::kCallStateIdle);
  RunSteps(f, kCallB,
           {{"ringback", kState, tapi::kCallStateRingback, 0, "<@free>07115 ", "1001",
        {"OpenCallerUrl expanded:" + f.form.IE_URL, "onringback " + std::to_string(kCallB) + " '07115'"}}});
}

TEST(CallStatesTest, AnIncomingCallIsAcceptedShownAnsweredAndEnds) {
  CallFixture f;
  // With this switch on, an incoming call brings the window up; the tests that leave it off expect
  // the window to stay hidden.
  f.form.kommend = true;
  f.view.minimized = true;
  // A running auto-hide timer from earlier would take the window away during the call, so the
  // offering has to stop it.
  f.form.StartTimer(TimerId::Timer5);
  f.line.call_ids[kCallA].caller = "0711 555";
  // The caller id is set but does not show yet: OFFERING leaves the number empty, and it is taken
  // from the CALLERID message. ACCEPTED after OFFERING does not process the call a second time.
  RunSteps(f, kCallA,
      {
          {"offering", kState, tapi::kCallStateOffering, 0, "<@offering> ", "1100",
           {"ProcessIncomingCall", "onoffering " + A + " '' ''"}},
          {"accepted", kState, tapi::kCallStateAccepted, 0, "<@offering> ", "1100", {}},
      });
  EXPECT_TRUE(f.view.shown);
  // Two states have arrived, but the application is restored once only.
  EXPECT_EQ(f.view.restores, 1);
  EXPECT_FALSE(f.timers.IsRunning(TimerId::Timer5));
  // The window accepts the offered call by itself; answering it waits for the button.
  EXPECT_EQ(f.line.CallsOf("lineAccept"), std::vector<std::string>{"lineAccept " + A});

  f.form.BitBtn3_Click();
  EXPECT_EQ(f.line.CallsOf("lineAnswer"), std::vector<std::string>{"lineAnswer " + A});
  RunSteps(f, kCallA,
      {
          {"connected", kState, tapi::kCallStateConnected, 0, "<@connected> ", "1000",
           {"onconnected " + A + " '' true"}},
          {"idle", kState, tapi::kCallStateIdle, 0, " ", "0001", {"onidle " + A}},
      });
  // Has to be reset with the call, or the next outgoing call would be reported with the incoming
  // flag.
  EXPECT_FALSE(f.form.CallIsInbound);
}

TEST(CallStatesTest, AnEndOfCallTextGoesOutOnlyWhenAnIncomingTextWasDelivered) {
  for (const bool delivered : {true, false}) {
    SCOPED_TRACE(delivered);
    CallFixture f;
    f.form.DDE_AKT = true;
    f.line.call_ids[kCallA] = {};
    f.State(kCallA, tapi::kCallStateOffering);
    // Set between offering and idle, with the log cleared afterwards, so the count below belongs
    // to the idle message alone.
    f.form.IncomingDdeSent = delivered;
    f.hooks.log.clear();
    f.State(kCallA, tapi::kCallStateIdle);
    EXPECT_EQ(f.hooks.Of("SendEndCallDde").size(), delivered ? 1u : 0u);
    EXPECT_EQ(f.Buttons(), "0001");
  }
}

TEST(CallStatesTest, AnUnansweredIncomingCallShowsTheHangUpAndNoEvent) {
  CallFixture f;
  f.form.showdialer = true;
  f.form.DDE_AKT = true;
  f.form.IncomingDdeSent = true;
  f.form.CallerFileClearingOn = true;
  f.form.CallFilePollingOn = true;
  // ACCEPTED may come before OFFERING. Both then process the incoming call, but only OFFERING
  // fires its event. At the end onidle goes out before the end-of-call text.
  RunSteps(f, kCallA,
      {
          {"accepted first", kState, tapi::kCallStateAccepted, 0, "<@offering> ", "1100", {"ProcessIncomingCall"}},
          {"offering after", kState, tapi::kCallStateOffering, 0, "<@offering> ", "1100",
           {"ProcessIncomingCall", "onoffering " + A + " '' ''"}},
          {"hang-up", kState, tapi::kCallStateDisconnected, 0x1, "<@disconn> ", "1100", {}},
          {"idle", kState, tapi::kCallStateIdle, 0, " ", "0001", {"onidle " + A, "SendEndCallDde"}},
      });
  EXPECT_FALSE(f.view.shown);  // "kommend" is off
  // The window was never shown, so there is nothing to hide and the auto-hide timer is not
  // started, unlike after a call that has brought the window up.
  EXPECT_FALSE(f.timers.IsRunning(TimerId::Timer5));
  // The caller-file clearing and call-file polling switches were turned on above; after the call
  // both timers must be running.
  EXPECT_TRUE(f.timers.IsRunning(TimerId::Timer9));
  EXPECT_TRUE(f.timers.IsRunning(TimerId::Timer10));
}

TEST(CallStatesTest, ACallerIdArrivingLateIsHandledOnceAndOnlyWithDigits) {
  CallFixture f;
  f.form.DDE_AKT = true;
  f.form.MakeCallerFile = true;
  f.form.StartTimer(TimerId::Timer9);
  f.line.call_ids[kCallA] = {};
  f.State(kCallA, tapi::kCallStateOffering);
  f.hooks.log.clear();

  // An id without a digit is treated as no id: no hook runs and the number stays empty.
  f.line.call_ids[kCallA].caller = "unknown";
  f.Info(kCallA, tapi::kCallInfoStateCallerId);
  EXPECT_TRUE(f.hooks.log.empty());
  EXPECT_EQ(f.form.CurrentNumber, "");

  // One id, three forms: the line reports it with a blank and a tab around it, the hooks get it
  // trimmed as "+49 711 555", and the current number keeps the digits only, 49711555.
  f.line.call_ids[kCallA].caller = " +49 711 555\t";
  f.Info(kCallA, tapi::kCallInfoStateCallerId);
  EXPECT_EQ(f.form.CurrentNumber, "49711555");
  EXPECT_EQ(f.view.panel1, "<@offering>49711555 ");
  // The class is decided on the id as the line reported it ("+": external);
  // what is sent is the cleaned number, and the file cleans what it writes.
  EXPECT_EQ(f.hooks.log,
            (std::vector<std::string>{"ChooseIncomingDde 49711555 as '+49 711 555'", "WriteCallerFile +49 711 555"}));
  // Was started at the top of the test; handling the caller id has to stop it.
  EXPECT_FALSE(f.timers.IsRunning(TimerId::Timer9));

  // Reported again, separators and all: the same number, handled once.
  f.Info(kCallA, tapi::kCallInfoStateCallerId);
  EXPECT_EQ(f.hooks.log.size(), 2u);

  // A failing caller-ID file shows it until the refresh at the end.
  f.hooks.caller_file_ok = false;
  // A different number is needed here, because the same one would be skipped as already handled
  // and the file would not be written at all.
  f.line.call_ids[kCallA].caller = "0815";
  f.view.panel1_history.clear();
  f.Info(kCallA, tapi::kCallInfoStateCallerId);
  // The history shows both texts in order; the panel's final value alone would hide that the error
  // had been there.
  EXPECT_EQ(f.view.panel1_history, (std::vector<std::string>{"Error file CallerID", "<@offering>0815 "}));
}

TEST(CallStatesTest, ConnectedAndRedirectingIdsUpdateTheNumbers) {
  CallFixture f;
  f.form.DDE_AKT = true;
  f.form.DDE_ConnectedID = true;
  f.form.MakeCallerFile = true;
  // The order is caller, called, connected, redirecting; each id ends in a different digit, so the
  // results below tell which one was used.
  f.line.call_ids[kCallA] = CallIds{"0711 1", std::nullopt, "0711 2", "0711 3"};
  f.State(kCallA, tapi::kCallStateOffering);
  f.hooks.log.clear();

  // Both bits arrive in one message. The redirecting id goes first and sets the called number,
  // then the connected id replaces the current one; onconnected comes last and so carries the new
  // number, 07112.
  f.Info(kCallA, tapi::kCallInfoStateConnectedId | tapi::kCallInfoStateRedirectingId);
  EXPECT_EQ(f.form.CalledNumber, "07113");
  EXPECT_EQ(f.form.CurrentNumber, "07112");
  EXPECT_EQ(f.hooks.log,
            (std::vector<std::string>{"onredirecting " + A + " '07113'", "ChooseIncomingDde 07112 as '0711 2'",
                                      "WriteCallerFile 0711 2", "onconnected " + A + " '07112' true"}));

  // A connected id equal to the caller id changes nothing but the event.
  f.hooks.log.clear();
  f.line.call_ids[kCallA].connected = "0711 1";
  f.Info(kCallA, tapi::kCallInfoStateConnectedId);
  // The current number stays at the earlier connected id and does not go back to the caller id.
  EXPECT_EQ(f.form.CurrentNumber, "07112");
  EXPECT_EQ(f.hooks.log, (std::vector<std::string>{"onconnected " + A + " '07112' true"}));
}

// CONNECTEDID by the kind of call, the line's abilities and the switches.
TEST(CallStatesTest, AConnectedIdIsTakenAsTheRulesForItsKindOfCallSay) {
  // A connected id is taken only if the line can report it, it starts with a digit, and it differs
  // from the id already known for the call: the caller id when incoming, the called id when
  // outgoing. The event is fired in each row, with the number as it stands then.
  struct Case {
    const char* name;
    bool inbound;
    bool can_report;
    bool caller_and_called_file;
    std::string connected;
    std::string number;  // CurrentNumber afterwards
    std::vector<std::string> hooks;
  };
  // The last word of a logged onconnected is the incoming flag.
  const std::string in = " true", out = " false";
  const Case cases[] = {
      {"incoming: peer and file", true, true, false, "0711 2", "07112",
       {"ChooseIncomingDde 07112 as '0711 2'", "WriteCallerFile 0711 2", "onconnected " + A + " '07112'" + in}},
      {"incoming, the line cannot report it", true, false, false, "0711 2", "",
       {"onconnected " + A + " ''" + in}},
      {"incoming, no digit first", true, true, false, "Meier 0711", "", {"onconnected " + A + " ''" + in}},
      {"incoming, a blank first", true, true, false, " 0711 2", "", {"onconnected " + A + " ''" + in}},
      {"incoming, the caller id again", true, true, false, "0711 1", "", {"onconnected " + A + " ''" + in}},
      {"outgoing: no peer, no file", false, true, false, "0711 2", "07112",
       {"onconnected " + A + " '07112'" + out}},
      {"outgoing, called numbers written", false, true, true, "0711 2", "07112",
       {"WriteCallerFile 0711 2", "onconnected " + A + " '07112'" + out}},
      {"outgoing, the line cannot report it", false, false, true, "0711 2", "0711",
       {"onconnected " + A + " '0711'" + out}},
      {"outgoing, the called id again", false, true, true, "0711 9", "0711", {"onconnected " + A + " '0711'" + out}},
      {"outgoing, no digit first", false, true, true, "+49 711 2", "0711", {"onconnected " + A + " '0711'" + out}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CallFixture f;
    f.form.DDE_AKT = true;
    f.form.DDE_ConnectedID = true;
    f.form.MakeCallerFile = true;
    // Decides whether an outgoing call's connected id is written to the caller file; for an
    // incoming call it is written with this switch off. The DDE peer is chosen for incoming calls
    // only.
    f.form.CallerandCalledFile = c.caller_and_called_file;
    f.form.CanReportConnectedId = c.can_report;
    // Caller and called id differ, so that a row with "0711 1" or "0711 9" tests the comparison
    // with the right one of the two.
    f.line.call_ids[kCallA] = CallIds{"0711 1", "0711 9", c.connected, std::nullopt};
    if (c.inbound) {
      f.State(kCallA, tapi::kCallStateOffering);
    } else {
      f.State(kCallA, tapi::kCallStateDialtone);
      // Gives an outgoing call a number to keep: where the id is not taken the row expects "0711",
      // while an incoming call starts with no number and expects "".
      f.form.SetCurrentNumber("0711");
    }
    f.hooks.log.clear();
    f.Info(kCallA, tapi::kCallInfoStateConnectedId);
    EXPECT_EQ(f.form.CurrentNumber, c.number);
    EXPECT_EQ(f.hooks.log, c.hooks);
  }
}

// CALLEDID and PROCEEDING: the called id of an outgoing call.
TEST(CallStatesTest, TheCalledIdSetsTheNumberOfAnOutgoingCallOnly) {
  struct Case {
    const char* name;
    bool inbound;
    std::uint32_t message;
    std::uint32_t p1;
    std::string known;   // CurrentNumber before
    std::string called;  // what the line reports
    std::string number;  // CurrentNumber afterwards
  };
  // CALLEDID replaces a number that is known already, PROCEEDING only fills in a missing one. Both
  // want a digit as the first character, so "(0711) 99" is passed over although it contains
  // digits. An incoming call keeps its number.
  const Case cases[] = {
      {"called id, outgoing", false, kInfo, tapi::kCallInfoStateCalledId, "0711", "0711 / 99", "071199"},
      {"called id, outgoing, no digit first", false, kInfo, tapi::kCallInfoStateCalledId, "0711", "Meier", "0711"},
      {"called id, incoming", true, kInfo, tapi::kCallInfoStateCalledId, "0711", "0711 / 99", "0711"},
      {"proceeding, no number yet", false, kState, tapi::kCallStateProceeding, "", "0711 / 99", "071199"},
      {"proceeding, no digit first", false, kState, tapi::kCallStateProceeding, "", "(0711) 99", ""},
      {"proceeding, number known", false, kState, tapi::kCallStateProceeding, "0711", "0711 / 99", "0711"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CallFixture f;
    // Empty during the first state, so that the number reported below can only be read by the
    // message under test.
    f.line.call_ids[kCallA] = {};
    f.State(kCallA, c.inbound ? tapi::kCallStateOffering : tapi::kCallStateDialtone);
    // Comes after the first state, so that the number known before the message is the one the row
    // asks for.
    f.form.SetCurrentNumber(c.known);
    f.line.call_ids[kCallA].called = c.called;
    f.Deliver(c.message, kCallA, c.p1);
    EXPECT_EQ(f.form.CurrentNumber, c.number);
  }
}

TEST(CallStatesTest, ChargingInfoFiresOnlyItsEventAndLeavesThePanel) {
  CallFixture f;
  f.line.call_ids[kCallA].caller = "0711";
  f.State(kCallA, tapi::kCallStateOffering);
  f.hooks.log.clear();
  // A marker text that no refresh would write, so a mere repainting of the panel would show up as
  // well.
  f.view.panel1 = "unchanged";
  // Charging info ends the handling of the message: the caller id bit sent along with it is not
  // looked at, and the number stays empty although the line has one.
  f.Info(kCallA, tapi::kCallInfoStateChargingInfo | tapi::kCallInfoStateCallerId);
  EXPECT_EQ(f.hooks.log, (std::vector<std::string>{"oncharginginfo " + A + " 1"}));
  EXPECT_EQ(f.view.panel1, "unchanged");
  EXPECT_EQ(f.form.CurrentNumber, "");
}

TEST(CallStatesTest, ASecondCallIsIgnoredAndReleasedAtItsEnd) {
  CallFixture f;
  f.line.call_ids[kCallA].called = "0711";
  f.State(kCallA, tapi::kCallStateDialtone);
  f.State(kCallA, tapi::kCallStateConnected);
  f.hooks.log.clear();
  // Taken before the second call appears, since an offering would normally switch the drop and
  // answer buttons on.
  const std::string buttons = f.Buttons();

  f.State(kCallB, tapi::kCallStateOffering);
  f.Info(kCallB, tapi::kCallInfoStateCallerId);
  EXPECT_EQ(f.form.CurrentCall, kCallA);
  // Call B is offered, but the direction belongs to the current call, which is an outgoing one.
  EXPECT_FALSE(f.form.CallIsInbound);
  EXPECT_TRUE(f.hooks.log.empty());
  EXPECT_TRUE(f.line.CallsOf("lineAccept").empty());
  EXPECT_EQ(f.Buttons(), buttons);

  // Emptied so that the refresh caused by the end of call B can be seen.
  f.view.panel1.clear();
  f.State(kCallB, tapi::kCallStateIdle);
  // The ignored call's handle still has to be given back, and only that one; call A is current and
  // keeps its handle.
  EXPECT_EQ(f.line.CallsOf("lineDeallocateCall"), std::vector<std::string>{"lineDeallocateCall " +
                                                                          std::to_string(kCallB)});
  EXPECT_EQ(f.view.panel1, "<@connected> ");  // refreshed all the same
  EXPECT_EQ(f.form.CurrentCall, kCallA);
}

TEST(CallStatesTest, AnInfoMessageBeforeTheFirstStateFindsNoCurrentCallButItsRedirectingId) {
  CallFixture f;
  f.line.call_ids[kCallA].called = "0711";
  f.Info(kCallA, tapi::kCallInfoStateCalledId);
  EXPECT_EQ(f.form.CurrentCall, 0u);
  EXPECT_EQ(f.form.CurrentNumber, "");
  // The message is dropped before the line is asked, so no call info is fetched for a call that is
  // not the current one.
  EXPECT_TRUE(f.line.CallsOf("lineGetCallInfo").empty());

  // A redirecting id is read on the message's call all the same.
  f.line.call_ids[kCallA].redirecting = " 0711 / 3";
  f.Info(kCallA, tapi::kCallInfoStateRedirectingId);
  EXPECT_EQ(f.form.CurrentCall, 0u);
  EXPECT_EQ(f.form.CalledNumber, "07113");
  // The id comes from the message's call, but the event carries the current call's handle, which
  // is 0 as no state has arrived.
  EXPECT_EQ(f.hooks.log, std::vector<std::string>{"onredirecting 0 '07113'"});
}

TEST(CallStatesTest, AutomaticAnswerNeedsANumericLineNameTheSwitchAndACalledId) {
  struct Case {
    const char* line_name;
    bool autoanswer;
    bool called_id;
    bool answered;
  };
  // A line name counts as numeric when it consists of digits, "*" and "#". Letters rule it out,
  // and so does a blank, as in "1 2".
  const Case cases[] = {
      {"12", true, true, true},       {"*12#", true, true, true},       {"12", false, true, false},
      {"12", true, false, false},     {"Ext 12", true, true, false},    {"1 2", true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.line_name) + (c.autoanswer ? " on" : " off") + (c.called_id ? " id" : ""));
    // The form takes its line name from the fake device, so the name has to be given before the
    // form is created.
    CallFixture f(c.line_name);
    ASSERT_EQ(f.form.LineName, c.line_name);
    f.form.autoanswer = c.autoanswer;
    f.line.call_ids[kCallA] = {};
    // The called id is the third condition; with the ids left empty the call is not answered
    // although name and switch would allow it.
    if (c.called_id) f.line.call_ids[kCallA].called = "12";
    f.State(kCallA, tapi::kCallStateDialtone);
    const std::vector<std::string> expected =
        c.answered ? std::vector<std::string>{"lineSetCallPrivilege " + A + " 4", "lineAnswer " + A}
                   : std::vector<std::string>{};
    // The two kinds of calls are fetched separately and joined, privilege entries first.
    std::vector<std::string> seen = f.line.CallsOf("lineSetCallPrivilege");
    for (const auto& a : f.line.CallsOf("lineAnswer")) seen.push_back(a);
    EXPECT_EQ(seen, expected);
    // Drop and answer are on after DIALTONE in each row, whether or not the call was answered
    // automatically.
    EXPECT_EQ(f.Buttons().substr(0, 2), "11");
  }
}

TEST(CallStatesTest, AFailedCallInfoLeavesEveryIdAbsent) {
  CallFixture f;
  f.line.call_ids[kCallA].called = "0711";
  // The id is there, but fetching it fails. PROCEEDING and RINGBACK would both take the number
  // otherwise, so an empty one shows that a failed fetch is not read as data.
  f.line.call_info_result = static_cast<LineResult>(0x80000048u);
  f.State(kCallA, tapi::kCallStateDialtone);
  f.State(kCallA, tapi::kCallStateProceeding);
  f.State(kCallA, tapi::kCallStateRingback);
  EXPECT_EQ(f.form.CurrentNumber, "");
  // The blank after the status separates it from the number and stays when there is none.
  EXPECT_EQ(f.view.panel1, "<@free> ");
}

TEST(CallStatesTest, TheOtherStatesShowTheirTextsAndFireTheirEvents) {
  struct Case {
    std::uint32_t state;
    std::string status;
    std::string event;
  };
  const Case cases[] = {
      {tapi::kCallStateSpecialInfo, "SpecialInfo", ""},
      {tapi::kCallStateOnHold, "<@callback>", "onhold " + A},
      {tapi::kCallStateConferenced, "<@conference>", "onconferenced " + A},
      {tapi::kCallStateOnHoldPendConf, "<@conference>", "onconferenced " + A},
      {tapi::kCallStateOnHoldPendTransfer, "<@callback>", "onholdpendtransfer " + A},
      {0x8000, "<@connected>", ""},  // unknown: nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    CallFixture f;
    f.line.call_ids[kCallA] = {};
    // Each row starts from a connected call. That is why the unknown state in the last row expects
    // "<@connected>": the panel keeps what it had.
    f.State(kCallA, tapi::kCallStateConnected);
    f.hooks.log.clear();
    f.State(kCallA, c.state);
    // The two hold states share a status text but fire under different names, while the two
    // conference states share both.
    EXPECT_EQ(f.view.panel1, c.status + " ");
    // A row without an event expects an empty log, not an entry with an empty name.
    EXPECT_EQ(f.hooks.log, c.event.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.event});
  }
}

TEST(CallStatesTest, DialingPublishesTheCurrentNumberAlsoWhenItStays) {
  CallFixture f;
  ASSERT_TRUE(f.form.CanReportCalledId);
  f.line.call_ids[kCallA] = {};  // no called id
  f.State(kCallA, tapi::kCallStateDialtone);
  f.form.SetCurrentNumber("0711");
  // Drops whatever was published up to here, so that the entry below can only come from DIALING.
  f.publisher.published.clear();
  f.State(kCallA, tapi::kCallStateDialing);
  // The number has not changed and is published nevertheless, once.
  EXPECT_EQ(f.publisher.published, std::vector<std::string>{"CURRENTNUMBER=0711"});
}

// ---- replies and requests ----------------------------------------------------------

TEST(CallStatesTest, AFailingReplyToLineMakeCallIsAFailedDial) {
  CallFixture f;
  // A positive result of lineMakeCall is the id of the request; the outcome comes later in a reply
  // with the same id.
  f.line.make_call_result = 7;
  f.view.edit1 = "0711";
  f.form.BitBtn2_Click();
  f.Reply(6, -3);  // someone else's request
  // Request 6 is not the pending one, so its failure changes nothing and the dialled number stays
  // on the panel.
  EXPECT_EQ(f.view.panel1, "00711 ");
  f.Reply(7, static_cast<LineResult>(0x80000048u));
  EXPECT_EQ(f.view.panel1, "Error lineMakeCall");
  EXPECT_EQ(f.Buttons(), "0011");
  // The failed dial starts the timer; when it fires, the line is shut down and opened again.
  EXPECT_TRUE(f.timers.IsRunning(TimerId::Timer1));

  // Without this, the lineOpen from the start of the window would satisfy the check below.
  f.line.calls.clear();
  f.form.Timer1Timer();
  EXPECT_FALSE(f.timers.IsRunning(TimerId::Timer1));
  EXPECT_FALSE(f.line.CallsOf("lineShutdown").empty());
  EXPECT_FALSE(f.line.CallsOf("lineOpen").empty());
}

TEST(CallStatesTest, AMakeCallRequestIsDialledWithTheRequestRule) {
  CallFixture f;
  f.form.INC_DDE_AKZ_Out = true;
  f.form.INC_DDE_AKZ = "9";
  f.line.call_ids[kCallA] = {};
  // A call is under way, which does not keep the request from being dialled.
  f.State(kCallA, tapi::kCallStateConnected);
  f.line.requests = {"0711 / 123"};
  f.view.panel1 = "kept";
  f.Deliver(tapi::kLineRequest, 0, tapi::kRequestModeMakeCall);
  // Asked until TAPI has no request left.
  EXPECT_EQ(f.line.CallsOf("lineGetRequest"), (std::vector<std::string>{"lineGetRequest 1", "lineGetRequest 1"}));
  // 1280 is the line's handle 0x500. The separators are gone and the request's own prefix 9 stands
  // in front, giving 90711123; a number dialled from the window gets a 0 there instead.
  EXPECT_EQ(f.line.CallsOf("lineMakeCall"), std::vector<std::string>{"lineMakeCall 1280 90711123 0"});
  EXPECT_EQ(f.hooks.Of("WriteCalledNumber"), std::vector<std::string>{"WriteCalledNumber 90711123"});
  // Requests are carried out in the background: the status of the current call must not be
  // overwritten.
  EXPECT_EQ(f.view.panel1, "kept");
}

TEST(CallStatesTest, MessagesOfAnotherSessionAreDropped) {
  CallFixture f;
  // The session differs by one, as with a message left over from before a reset. It is refused
  // with false and may not create a current call.
  EXPECT_FALSE(f.form.LineCallback(LineMessage{kCallA, kState, f.form.TapiSession() + 1, tapi::kCallStateOffering}));
  EXPECT_EQ(f.form.CurrentCall, 0u);
  // Replies and requests may come with the application's instance 0.
  EXPECT_TRUE(f.form.LineCallback(LineMessage{0, tapi::kLineReply, 0, 1, 0}));
}

// ---- re-entrancy -----------------------------------------------------------------

TEST(CallStatesTest, ANewCallArrivingWhileTheOldOneEndsIsNotForgotten) {
  CallFixture f;
  f.line.call_ids[kCallA] = {};
  f.line.call_ids[kCallB] = {};
  f.State(kCallA, tapi::kCallStateConnected);
  // Both flags are needed for the end-of-call text to go out, and the new call arrives inside that
  // hook.
  f.form.DDE_AKT = true;
  f.form.IncomingDdeSent = true;
  // While the end-of-call DDE message is out, the next call rings.
  f.hooks.during["SendEndCallDde"] = [&] { f.State(kCallB, tapi::kCallStateOffering); };
  // Call A has to be given up before the hook runs, or call B would be ignored as a second call.
  // When the hook returns, the rest of A's ending must notice that a new call is current and leave
  // its number, buttons and panel alone.
  f.State(kCallA, tapi::kCallStateIdle);
  EXPECT_EQ(f.form.CurrentCall, kCallB);
  EXPECT_TRUE(f.form.CallIsInbound);
  EXPECT_EQ(f.Buttons(), "1100");
  EXPECT_EQ(f.view.panel1, "<@offering> ");
  // Starting the auto-hide timer for the old call would hide the window while the new one rings.
  EXPECT_FALSE(f.timers.IsRunning(TimerId::Timer5));

  // A duplicate end of a call that has already ended does nothing twice.
  CallFixture g;
  g.line.call_ids[kCallA] = {};
  g.State(kCallA, tapi::kCallStateConnected);
  g.hooks.during["onidle"] = [&] { g.State(kCallA, tapi::kCallStateIdle); };
  g.State(kCallA, tapi::kCallStateIdle);
  // One entry is from the outer message and one from the message sent inside its hook. The ending
  // has to stand being entered again before it is finished, and must still come out with no
  // current call and an empty panel.
  EXPECT_EQ(g.hooks.Of("onidle").size(), 2u);
  EXPECT_EQ(g.line.CallsOf("lineDeallocateCall").size(), 2u);
  EXPECT_EQ(g.form.CurrentCall, 0u);
  EXPECT_EQ(g.view.panel1, " ");
}

TEST(CallStatesTest, ACallThatEndsWhileItIsProcessedIsLeftAlone) {
  CallFixture f;
  // Would bring the window up for an incoming call, so a window that stays hidden shows that the
  // offering was given up halfway.
  f.form.kommend = true;
  f.line.call_ids[kCallA] = {};
  f.hooks.during["ProcessIncomingCall"] = [&] { f.State(kCallA, tapi::kCallStateIdle); };
  // The call ends inside the first hook. Afterwards the offering has to check that its call is
  // still current; going on would show the window, enable the buttons and fire onoffering for a
  // call that has been released.
  f.State(kCallA, tapi::kCallStateOffering);
  EXPECT_EQ(f.form.CurrentCall, 0u);
  EXPECT_EQ(f.Buttons(), "0001");
  EXPECT_EQ(f.view.panel1, " ");
  EXPECT_FALSE(f.view.shown);
  EXPECT_TRUE(f.hooks.Of("onoffering").empty());
}

}  // namespace
}  // namespace dorvane

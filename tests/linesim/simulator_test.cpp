/*
 * Drives a Simulator through its entry points and its text commands, and checks the returned codes
 * and the events it queues. The fixture loads a world of three devices, initialises one
 * application and opens device 0, so its tests start with a usable app and line. Requests on calls
 * return a positive id at once and confirm it with a LINE_REPLY event carrying that id; a refusal
 * comes back directly as an error code. Events gather until takeEvents empties the queue, so a
 * test drains what it does not want to see before it checks the next step.
 */
#include "simulator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logformat.h"
#include "tapi_codes.h"

namespace dorvane::linesim {
namespace {

using namespace tapi;

// The simulator returns signed results while the error constants are unsigned with the top bit
// set, so expected values pass through here to compare without a sign mismatch.
constexpr int32_t code(uint32_t c) { return static_cast<int32_t>(c); }

// The three devices differ on purpose: 0 uses the defaults, 1 handles data only and reports no
// ids, and 2 refuses negotiation and opening. There are no translation rules and no outgoing
// setting, and later tests rely on both gaps.
constexpr const char* kWorld = R"(
[location]
area_code = 069
[device 0]
name = ISDN 1
[device 1]
name = Modem
media_modes = 0x10
called_id = no
connected_id = no
[device 2]
name = Broken
negotiate = error 0x8000000C
open = error 0x80000048
)";

// Events written as "MSG device p1 p2 p3" with the call state by name, so a
// sequence reads like the log.
std::string show(const Event& e) {
  // The third parameter is shown for call states only. There it carries the privilege, so OFFERING
  // 1 4 is an offer to the owner.
  std::string s = messageName(e.msg);
  if (e.msg == kLineCallState) return s + " " + callStateName(e.p1) + " " + std::to_string(e.p2) + " " + std::to_string(e.p3);
  return s + " " + std::to_string(e.p1) + " " + std::to_string(e.p2);
}

class LinesimModel : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes gtest skip the test body, so no test runs with app or line
  // still 0.
  void SetUp() override {
    auto parsed = parseWorld(kWorld);
    ASSERT_TRUE(parsed.errors.empty());
    sim.setWorld(parsed.world);
    uint32_t devs = 0, version = kApiVersion22;
    ASSERT_EQ(sim.initialize(0, app, devs, version), 0);
    ASSERT_EQ(devs, 3u);
    ASSERT_EQ(sim.open(app, 0, kPrivilegeOwner | kPrivilegeMonitor, kMediaInteractiveVoice, line), 0);
  }

  // Taking the events also empties the queue, so a second call returns only what happened in
  // between.
  std::vector<std::string> events() {
    std::vector<std::string> out;
    for (const auto& e : sim.takeEvents()) {
      EXPECT_EQ(e.app, app);
      out.push_back(show(e));
    }
    return out;
  }

  // The events of the new call stay queued, unlike in ring(), so a caller that compares events
  // later has to drain them first.
  uint32_t makeCall(const std::string& dest) {
    uint32_t call = 0;
    const int32_t id = sim.makeCall(line, dest, call);
    EXPECT_GT(id, 0);
    EXPECT_NE(call, 0u);
    return call;
  }

  // The prefix "ok call=" is 8 characters long, and what follows is read as hexadecimal, with or
  // without 0x. The queue is emptied afterwards, including events left from earlier steps, so the
  // next check sees no OFFERING.
  uint32_t ring(const std::string& cmd) {
    const std::string reply = sim.command(cmd);
    EXPECT_EQ(reply.rfind("ok call=", 0), 0u) << reply;
    events();
    return static_cast<uint32_t>(std::stoul(reply.substr(8), nullptr, 16));
  }

  Simulator sim;
  uint32_t app = 0, line = 0;
};

TEST_F(LinesimModel, InitializeChecksOptionsAndTheWorld) {
  uint32_t a = 0, n = 0, v = kApiVersion22;
  // Options 0 and 1 are accepted and 2 is not. The second success yields another handle, so
  // applications exist side by side.
  EXPECT_EQ(sim.initialize(2, a, n, v), code(kErrInvalParam));
  EXPECT_EQ(sim.initialize(1, a, n, v), 0);
  EXPECT_NE(a, app);
  EXPECT_EQ(v, kApiVersion22);

  World failing;
  failing.initialize.code = code(kErrOperationFailed);
  Simulator other;
  other.setWorld(failing);
  EXPECT_EQ(other.initialize(0, a, n, v), code(kErrOperationFailed));
  // An initialisation refused by the world must not leave an application behind.
  EXPECT_FALSE(other.hasApps());
}

TEST_F(LinesimModel, NegotiatesWithinTheDeviceRange) {
  struct Case {
    uint32_t device, low, high;
    int32_t result;
    uint32_t version;
  };
  // The answer is the highest version both sides know: a request from 1.3 to 2.0 gives 2.0, and an
  // unlimited one gives 2.2. Ranges that lie wholly above or below the device's own fail, and a
  // failure leaves the version at 0.
  const Case cases[] = {
      {0, 0, 0xFFFFFFFF, 0, kApiVersion22},
      {0, kApiVersion13, kApiVersion20, 0, kApiVersion20},
      {0, 0x00030000, 0x00030001, code(kErrIncompatibleApiVersion), 0},
      {0, 0, 0x00010002, code(kErrIncompatibleApiVersion), 0},
      {2, 0, 0xFFFFFFFF, code(kErrIncompatibleApiVersion), 0},  // from the world
      {3, 0, 0xFFFFFFFF, code(kErrBadDeviceId), 0},
  };
  for (const auto& c : cases) {
    uint32_t v = 0;
    EXPECT_EQ(sim.negotiate(app, c.device, c.low, c.high, v), c.result) << c.device << " " << c.high;
    EXPECT_EQ(v, c.version);
  }
  uint32_t v = 0;
  EXPECT_EQ(sim.negotiate(app + 100, 0, 0, 0xFFFFFFFF, v), code(kErrInvalAppHandle));
}

TEST_F(LinesimModel, OpenChecksMediaModesPrivilegesAndTheWorld) {
  struct Case {
    uint32_t device, privileges, media;
    int32_t result;
  };
  // Privileges are bits, with 6 being monitor (2) plus owner (4). An owner must name at least one
  // media mode the device supports, so 0 is refused as well as voice on the modem line.
  const Case cases[] = {
      {1, 6, kMediaInteractiveVoice, code(kErrInvalMediaMode)},  // the modem line only does data
      {1, 6, kMediaDataModem, 0},
      {1, kPrivilegeMonitor, kMediaInteractiveVoice, 0},  // media modes matter to owners only
      {0, 6, 0, code(kErrInvalMediaMode)},
      {0, 8, kMediaInteractiveVoice, code(kErrInvalPrivSelect)},
      {2, 6, kMediaInteractiveVoice, code(kErrOperationFailed)},
      {5, 6, kMediaInteractiveVoice, code(kErrBadDeviceId)},
  };
  for (const auto& c : cases) {
    uint32_t l = 0;
    EXPECT_EQ(sim.open(app, c.device, c.privileges, c.media, l), c.result) << c.device << " " << c.media;
    // A line handle is handed out exactly when opening succeeds.
    EXPECT_EQ(l != 0, c.result == 0);
  }
}

TEST_F(LinesimModel, OutgoingCallFollowsTheFarEnd) {
  struct Case {
    const char* setup;
    std::vector<std::string> after;  // after REPLY, DIALTONE, DIALING, CALLINFO, PROCEEDING
  };
  // A busy call stays in BUSY until someone ends it, whereas an unanswered one runs on to IDLE by
  // itself. The 64 is TAPI's disconnect mode for no answer.
  const Case cases[] = {
      {"outgoing wait", {"LINE_CALLSTATE RINGBACK 0 0"}},
      {"outgoing answer", {"LINE_CALLSTATE RINGBACK 0 0", "LINE_CALLSTATE CONNECTED 1 0"}},
      {"outgoing busy", {"LINE_CALLSTATE BUSY 1 0"}},
      {"outgoing noanswer",
       {"LINE_CALLSTATE RINGBACK 0 0", "LINE_CALLSTATE DISCONNECTED 64 0", "LINE_CALLSTATE IDLE 0 0"}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(sim.command(c.setup), "ok");
    uint32_t call = 0;
    const int32_t id = sim.makeCall(line, std::string("0711123"), call);
    ASSERT_GT(id, 0);
    // The request id changes with each call, so the first line is built from it. 65536 is 0x10000,
    // the TAPI flag for a changed called id.
    std::vector<std::string> expected = {"LINE_REPLY " + std::to_string(id) + " 0", "LINE_CALLSTATE DIALTONE 1 4",
                                         "LINE_CALLSTATE DIALING 0 0", "LINE_CALLINFO 65536 0",
                                         "LINE_CALLSTATE PROCEEDING 0 0"};
    expected.insert(expected.end(), c.after.begin(), c.after.end());
    EXPECT_EQ(events(), expected) << c.setup;
    CallView v;
    ASSERT_EQ(sim.callInfo(call, v), 0);
    EXPECT_EQ(v.calledId, "0711123");
    EXPECT_FALSE(v.inbound);
  }
  // The one-shot choice is used up: the world's default (wait) applies again.
  makeCall("0711");
  EXPECT_EQ(events().back(), "LINE_CALLSTATE RINGBACK 0 0");
}

TEST_F(LinesimModel, FarEndCommandsOnAWaitingCall) {
  const uint32_t call = makeCall("0711123");
  events();
  // The last hex digit of the handle is appended in decimal, which holds as long as that digit is
  // at most 9. The fixture is new for each test, so this is its first call.
  EXPECT_EQ(sim.command("answer connected=0711999"), "ok call=" + std::string("0x0002000") + std::to_string(call & 0xF));
  // The id given with answer is reported after the state change, as 131072, which is 0x20000, the
  // flag for the connected id.
  EXPECT_EQ(events(), (std::vector<std::string>{"LINE_CALLSTATE CONNECTED 1 0", "LINE_CALLINFO 131072 0"}));
  CallView v;
  sim.callInfo(call, v);
  EXPECT_EQ(v.connectedId, "0711999");
  // The far end can be busy only before the call is connected; the refusal names the present
  // state.
  EXPECT_EQ(sim.command("busy").rfind("error: call is CONNECTED", 0), 0u);
  EXPECT_EQ(sim.command("charge 3").rfind("ok", 0), 0u);
  EXPECT_EQ(sim.command("charge 4").rfind("ok", 0), 0u);
  EXPECT_EQ(events(), (std::vector<std::string>{"LINE_CALLINFO 16777216 0", "LINE_CALLINFO 16777216 0"}));
  sim.callInfo(call, v);
  // A new charge replaces the earlier one, so the value is 4 and not the sum 7.
  EXPECT_EQ(v.chargingInfo, "4");
  EXPECT_EQ(sim.command("hangup"), "ok call=" + std::string("0x0002000") + std::to_string(call & 0xF));
  EXPECT_EQ(events(), (std::vector<std::string>{"LINE_CALLSTATE DISCONNECTED 1 0", "LINE_CALLSTATE IDLE 0 0"}));
  // An idle call no longer counts as in progress, although its handle has not been released.
  EXPECT_EQ(sim.command("hangup"), "error: no call in progress");
}

TEST_F(LinesimModel, LineWithoutCalledIdsSendsNoCalledIdInfo) {
  uint32_t modemLine = 0, call = 0;
  ASSERT_EQ(sim.open(app, 1, 6, kMediaDataModem, modemLine), 0);
  ASSERT_GT(sim.makeCall(modemLine, std::string("0711"), call), 0);
  // With called_id = no the number is neither announced nor stored. The second half shows the same
  // silence for the connected id when the far end answers.
  for (const auto& e : sim.takeEvents()) EXPECT_NE(e.msg, kLineCallInfo);
  CallView v;
  sim.callInfo(call, v);
  EXPECT_EQ(v.calledId, "");
  sim.command("answer connected=123");
  for (const auto& e : sim.takeEvents()) EXPECT_NE(e.msg, kLineCallInfo);
}

TEST_F(LinesimModel, MakeCallWithoutNumberStopsAtDialtone) {
  uint32_t call = 0;
  ASSERT_GT(sim.makeCall(line, std::nullopt, call), 0);
  auto ev = events();
  // The two events are the reply and the dialtone. No dialing, called id or proceeding follows,
  // because there is no number to dial.
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[1], "LINE_CALLSTATE DIALTONE 1 4");
  EXPECT_EQ(sim.makeCall(line + 99, std::string("1"), call), code(kErrInvalLineHandle));
}

TEST_F(LinesimModel, IncomingCallAcceptAnswerDropDeallocate) {
  ASSERT_EQ(sim.command("ring 0711555 called=12 name=\"Hans Meier\" redirecting=0815").rfind("ok call=", 0), 0u);
  const auto offered = sim.takeEvents();
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_EQ(show(offered[0]), "LINE_CALLSTATE OFFERING 1 4");
  // For a call event the device field holds the call handle, which is how a program learns about
  // an incoming call.
  const uint32_t call = offered[0].device;
  CallView v;
  ASSERT_EQ(sim.callInfo(call, v), 0);
  EXPECT_TRUE(v.inbound);
  EXPECT_EQ(v.callerId, "0711555");
  EXPECT_EQ(v.callerName, "Hans Meier");
  EXPECT_EQ(v.calledId, "12");
  EXPECT_EQ(v.redirectingId, "0815");

  const int32_t acceptId = sim.accept(call);
  ASSERT_GT(acceptId, 0);
  EXPECT_EQ(events(), (std::vector<std::string>{"LINE_REPLY " + std::to_string(acceptId) + " 0", "LINE_CALLSTATE ACCEPTED 0 0"}));
  // Accepting works once, from OFFERING; the call can still be answered afterwards, because
  // ACCEPTED is a valid state for that.
  EXPECT_EQ(sim.accept(call), code(kErrInvalCallState));
  const int32_t answerId = sim.answer(call);
  // Request ids keep growing, so a late reply cannot be mistaken for the answer to a newer
  // request.
  ASSERT_GT(answerId, acceptId);
  EXPECT_EQ(events(), (std::vector<std::string>{"LINE_REPLY " + std::to_string(answerId) + " 0", "LINE_CALLSTATE CONNECTED 1 0"}));
  EXPECT_EQ(sim.answer(call), code(kErrInvalCallState));
  EXPECT_EQ(sim.deallocate(call), code(kErrInvalCallState)) << "the owner may not release a live call";

  const int32_t dropId = sim.drop(call);
  ASSERT_GT(dropId, 0);
  // Dropping from our side goes straight to IDLE. When the far end hangs up, DISCONNECTED comes
  // first.
  EXPECT_EQ(events(), (std::vector<std::string>{"LINE_REPLY " + std::to_string(dropId) + " 0", "LINE_CALLSTATE IDLE 0 0"}));
  EXPECT_EQ(sim.drop(call), code(kErrInvalCallState));
  EXPECT_EQ(sim.deallocate(call), 0);
  // Once released, the handle is dead for every call function tried here, including a second
  // release.
  for (auto r : {sim.deallocate(call), sim.answer(call), sim.drop(call), sim.accept(call), sim.callInfo(call, v),
                 sim.setCallPrivilege(call, kPrivilegeOwner)}) {
    EXPECT_EQ(r, code(kErrInvalCallHandle));
  }
}

TEST_F(LinesimModel, MonitorMayNotAnswerButMayRelease) {
  const uint32_t call = ring("ring -");
  ASSERT_EQ(sim.setCallPrivilege(call, kPrivilegeMonitor), 0);
  EXPECT_EQ(sim.answer(call), code(kErrNotOwner));
  EXPECT_EQ(sim.drop(call), code(kErrNotOwner));
  // The privilege must be one of the two roles; 3 is refused and the call stays with its monitor.
  EXPECT_EQ(sim.setCallPrivilege(call, 3), code(kErrInvalCallPrivilege));
  ASSERT_EQ(sim.setCallPrivilege(call, kPrivilegeOwner), 0);
  EXPECT_GT(sim.answer(call), 0);
  ASSERT_EQ(sim.setCallPrivilege(call, kPrivilegeMonitor), 0);
  // The call is connected here, a state in which an owner may not release it; a monitor may, since
  // others can still hold the call.
  EXPECT_EQ(sim.deallocate(call), 0);
}

TEST_F(LinesimModel, CallHandlesAreUniqueAndNeverZero) {
  std::vector<uint32_t> seen;
  for (int i = 0; i < 3; ++i) {
    // Three rounds of one outgoing and one incoming call give six handles. Both kinds must draw
    // from the same supply, or an outgoing and an incoming call could share a number.
    seen.push_back(makeCall("1"));
    seen.push_back(ring("ring 2"));
  }
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_NE(seen[i], 0u);
    for (size_t j = i + 1; j < seen.size(); ++j) EXPECT_NE(seen[i], seen[j]);
  }
}

TEST_F(LinesimModel, CallInfoCommandsReportTheChangedState) {
  const uint32_t call = ring("ring -");
  struct Case {
    const char* cmd;
    uint32_t state;
  };
  // None of the commands names a call, so they act on the one in progress. ring() has emptied the
  // queue, so exactly one LINE_CALLINFO per command is expected, with the flag of the field that
  // changed.
  const Case cases[] = {
      {"callerid 0711222 name=Anna", kInfoCallerId},
      {"connected 0711333", kInfoConnectedId},
      {"redirecting 0711444", kInfoRedirectingId},
      {"charge 12", kInfoChargingInfo},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(sim.command(c.cmd).rfind("ok", 0), 0u) << c.cmd;
    auto ev = sim.takeEvents();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].msg, kLineCallInfo);
    EXPECT_EQ(ev[0].p1, c.state) << c.cmd;
  }
  CallView v;
  ASSERT_EQ(sim.callInfo(call, v), 0);
  EXPECT_EQ(v.callerId, "0711222");
  EXPECT_EQ(v.callerName, "Anna");
  EXPECT_EQ(v.connectedId, "0711333");
  EXPECT_EQ(v.redirectingId, "0711444");
  EXPECT_EQ(v.chargingInfo, "12");
}

TEST_F(LinesimModel, RingReachesOnlyLinesThatTakeCalls) {
  Simulator bare;
  bare.setWorld(parseWorld(kWorld).world);
  uint32_t a = 0, n = 0, v = 0, l = 0;
  bare.initialize(0, a, n, v);
  // The application is initialised but has no line yet, which gives another message than having no
  // application at all.
  EXPECT_EQ(bare.command("ring 1"), "error: no open line that takes calls");
  // The line asks for ownership, but for data calls only, so the voice call is offered with
  // monitor privilege.
  bare.open(a, 1, kPrivilegeOwner | kPrivilegeMonitor, kMediaDataModem, l);
  ASSERT_EQ(bare.command("ring 1").rfind("ok", 0), 0u);
  auto ev = bare.takeEvents();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].p3, kPrivilegeMonitor) << "a voice call on a data-only line is only watched";
  // Here dev=0 limits the ring to device 0, which this simulator never opened; the open modem line
  // does not stand in for it.
  EXPECT_EQ(bare.command("ring 1 dev=0"), "error: no open line that takes calls");
}

TEST_F(LinesimModel, MakeCallRequestsReachTheRecipient) {
  EXPECT_EQ(sim.command("request 0711"), "error: no request recipient");
  MakeCallRequest r;
  // Before registration the error is "not registered"; once registered, an empty queue gives "no
  // request" instead, so a program can tell the two apart.
  EXPECT_EQ(sim.getRequest(app, kRequestMakeCall, r), code(kErrNotRegistered));
  EXPECT_EQ(sim.registerRequestRecipient(app, 4, true), code(kErrInvalRequestMode));
  ASSERT_EQ(sim.registerRequestRecipient(app, kRequestMakeCall, true), 0);
  EXPECT_EQ(sim.getRequest(app, kRequestMakeCall, r), code(kErrNoRequest));
  ASSERT_EQ(sim.command("request \"+49 711 123\" name=\"Hans Meier\""), "ok");
  EXPECT_EQ(events(), (std::vector<std::string>{"LINE_REQUEST 1 0"}));
  // Asking with the wrong mode must not use up the request, as the next call still fetches it.
  EXPECT_EQ(sim.getRequest(app, kRequestMediaCall, r), code(kErrInvalRequestMode));
  ASSERT_EQ(sim.getRequest(app, kRequestMakeCall, r), 0);
  EXPECT_EQ(r.dest, "+49 711 123");
  EXPECT_EQ(r.calledParty, "Hans Meier");
  // Fetching removes the request, so the second attempt finds the queue empty.
  EXPECT_EQ(sim.getRequest(app, kRequestMakeCall, r), code(kErrNoRequest));
  ASSERT_EQ(sim.registerRequestRecipient(app, kRequestMakeCall, false), 0);
  EXPECT_EQ(sim.command("request 0711"), "error: no request recipient");
}

TEST_F(LinesimModel, CloseCommandSendsLineCloseAndInvalidatesTheLine) {
  const uint32_t call = ring("ring 1");
  ASSERT_EQ(sim.command("close"), "ok lines=1");
  auto ev = sim.takeEvents();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].msg, kLineClose);
  EXPECT_EQ(ev[0].device, line);
  // The line handle is already invalid, yet its LINE_CLOSE must still be delivered, or the program
  // would never hear that the line has gone.
  EXPECT_TRUE(sim.deliverable(ev[0]));
  CallView v;
  // Closing the line takes its calls along.
  EXPECT_EQ(sim.callInfo(call, v), code(kErrInvalCallHandle));
  EXPECT_EQ(sim.close(line), code(kErrInvalLineHandle));
  EXPECT_EQ(sim.command("close"), "error: no open line");
}

TEST_F(LinesimModel, InjectedFailuresOnceOrUntilCleared) {
  ASSERT_EQ(sim.command("fail lineMakeCall 0x80000048 once"), "ok");
  // Asking for an injected failure also uses it up when it was set with once, so the second query
  // returns 0.
  EXPECT_EQ(sim.injected("lineMakeCallA"), code(kErrOperationFailed));
  EXPECT_EQ(sim.injected("lineMakeCallA"), 0);
  ASSERT_EQ(sim.command("fail lineOpenA 0x8000002F"), "ok");
  // Names match without regard to case or a trailing A, whichever side has it: the command says
  // lineOpenA and the queries say lineOpen and lineopena.
  EXPECT_EQ(sim.injected("lineOpen"), code(kErrInvalMediaMode));
  EXPECT_EQ(sim.injected("lineopena"), code(kErrInvalMediaMode));
  EXPECT_EQ(sim.injected("lineInitializeExA"), 0);
  ASSERT_EQ(sim.command("clear lineOpen"), "ok");
  EXPECT_EQ(sim.injected("lineOpenA"), 0);
  ASSERT_EQ(sim.command("fail tapiGetLocationInfo -16"), "ok");
  ASSERT_EQ(sim.command("fail lineShutdown 0x80000014"), "ok");
  // Without a name, clear removes every failure set so far.
  ASSERT_EQ(sim.command("clear"), "ok");
  EXPECT_EQ(sim.injected("tapiGetLocationInfoA"), 0);
  EXPECT_EQ(sim.injected("lineShutdown"), 0);
}

TEST_F(LinesimModel, FailuresByReplyGiveARequestIdAndChangeNothingElse) {
  // Events print the code as an unsigned decimal, so 0x80000048 appears as 2147483720.
  const std::string failed = " " + std::to_string(kErrOperationFailed);
  ASSERT_EQ(sim.command("fail lineAnswer 0x80000048 once reply"), "ok");
  // A failure by reply is not reported here, and asking does not use up its once: the answer below
  // still meets it.
  EXPECT_EQ(sim.injected("lineAnswer"), 0) << "not at once";
  const uint32_t call = ring("ring 0711");
  const int32_t refused = sim.answer(call);
  ASSERT_GT(refused, 0);
  EXPECT_EQ(events(), std::vector<std::string>{"LINE_REPLY " + std::to_string(refused) + failed});
  CallView v;
  ASSERT_EQ(sim.callInfo(call, v), 0);
  // The refused answer leaves the call offering, so the user can try again and succeed once the
  // failure is spent.
  EXPECT_EQ(v.state, kStateOffering);
  const int32_t answered = sim.answer(call);  // the second press
  EXPECT_EQ(events(), (std::vector<std::string>{"LINE_REPLY " + std::to_string(answered) + " 0",
                                                "LINE_CALLSTATE CONNECTED 1 0"}));

  ASSERT_EQ(sim.command("fail lineDrop 0x80000048 reply"), "ok");
  // Without once the failure hits both presses, and the call survives them: after clear the drop
  // goes through with its reply and IDLE.
  for (int press = 0; press < 2; ++press) {
    const int32_t id = sim.drop(call);
    EXPECT_EQ(events(), std::vector<std::string>{"LINE_REPLY " + std::to_string(id) + failed});
  }
  ASSERT_EQ(sim.command("clear lineDrop"), "ok");
  EXPECT_GT(sim.drop(call), 0);
  EXPECT_EQ(events().size(), 2u);

  ASSERT_EQ(sim.command("fail lineMakeCallA 0x80000048 reply once"), "ok");
  uint32_t none = 0;
  const int32_t id = sim.makeCall(line, std::string("0711"), none);
  // The request id is positive although the call fails later, so the handle left at 0 is what
  // shows that no call was made.
  EXPECT_EQ(none, 0u);
  EXPECT_EQ(events(), std::vector<std::string>{"LINE_REPLY " + std::to_string(id) + failed});
  EXPECT_NE(makeCall("0711"), 0u);

  // Entry points that answer at once cannot fail by reply.
  for (const char* cmd : {"fail lineGetDevCaps 0x80000048 reply", "fail lineAnswer 0x80000048 sometimes"}) {
    EXPECT_EQ(sim.command(cmd).rfind("error: ", 0), 0u) << cmd;
  }
}

TEST_F(LinesimModel, ShutdownDropsPendingMessagesAndHandles) {
  const uint32_t call = makeCall("1");
  // The events are taken out before the shutdown, as a sender would hold them, so clearing the
  // queue is not enough. Whoever delivers has to ask deliverable() just before handing an event
  // over.
  auto pending = sim.takeEvents();
  ASSERT_FALSE(pending.empty());
  ASSERT_EQ(sim.shutdown(app), 0);
  for (const auto& e : pending) EXPECT_FALSE(sim.deliverable(e));
  CallView v;
  EXPECT_EQ(sim.callInfo(call, v), code(kErrInvalCallHandle));
  EXPECT_EQ(sim.shutdown(app), code(kErrInvalAppHandle));
  EXPECT_FALSE(sim.hasApps());
}

TEST_F(LinesimModel, TranslationAndLocationUseTheWorld) {
  Translation t;
  // The world has no rules, so a well-formed address is refused as well. An unknown device is
  // reported as such rather than as a bad address.
  EXPECT_EQ(sim.translate(app, 0, "+49 (69) 1", 0, t), code(kErrInvalAddress));
  EXPECT_EQ(sim.translate(app, 9, "+49 (69) 1", 0, t), code(kErrBadDeviceId));
  EXPECT_EQ(sim.configDialog(2), 0);
  EXPECT_EQ(sim.configDialog(3), code(kErrBadDeviceId));
  std::string country, city;
  ASSERT_EQ(sim.locationInfo(country, city), 0);
  // The world sets only the area code, so 49 is the default country code.
  EXPECT_EQ(country, "49");
  EXPECT_EQ(city, "069");
}

TEST_F(LinesimModel, UnknownOrIncompleteCommandsAreRefused) {
  for (const char* cmd : {"", "dance", "ring", "fail lineOpen", "fail lineOpen 0", "outgoing sometimes", "hangup",
                          "hangup mode=loud", "callerid", "answer call=0x1"}) {
    // An application is initialised here, so these refusals come from the commands themselves:
    // missing arguments, unknown words, a failure code of 0, no call to hang up and a handle that
    // belongs to no call.
    EXPECT_EQ(sim.command(cmd).rfind("error: ", 0), 0u) << cmd;
  }
  EXPECT_EQ(sim.command("status").rfind("ok apps=1 devices=3 line=", 0), 0u);
}

// A program resets its line by shutting TAPI down and initialising it again.
// In between, the simulator still takes commands: those about lines and calls
// say that no application is initialised, the others work, and a failure set
// then reaches the next application.
TEST_F(LinesimModel, BetweenTwoApplicationsCommandsSayThatNoneIsInitialised) {
  ASSERT_EQ(sim.shutdown(app), 0);
  for (const char* cmd : {"ring 1", "answer", "busy", "noanswer", "hangup", "callerid 1", "connected 1",
                          "redirecting 1", "charge 1", "request 0711", "close", "Ring 1"}) {
    // Ring with a capital gets the same answer, so command words are matched without regard to
    // case.
    EXPECT_EQ(sim.command(cmd), kNoLineApplication) << cmd;
  }
  EXPECT_EQ(sim.command("status").rfind("ok apps=0", 0), 0u);
  EXPECT_EQ(sim.command("outgoing busy"), "ok");
  EXPECT_EQ(sim.command("fail lineMakeCall 0x80000048 once"), "ok");
  // An unknown word is named as unknown even now; the missing application must not hide a typing
  // mistake.
  EXPECT_EQ(sim.command("dance"), "error: unknown command dance");

  uint32_t devs = 0, version = kApiVersion22;
  // The new handles go into the fixture's own app and line, because the old ones died with the
  // shutdown.
  ASSERT_EQ(sim.initialize(0, app, devs, version), 0);
  ASSERT_EQ(sim.open(app, 0, kPrivilegeOwner | kPrivilegeMonitor, kMediaInteractiveVoice, line), 0);
  // Initialising must not wipe failures set beforehand, or a script could not prepare the next
  // start of the program.
  EXPECT_EQ(sim.injected("lineMakeCallA"), code(0x80000048));
  EXPECT_EQ(sim.command("ring 1").rfind("ok call=", 0), 0u);
}

}  // namespace
}  // namespace dorvane::linesim

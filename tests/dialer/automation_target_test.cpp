// The members of Cdialer acting on the real dial window model, and the call
// events reaching the automation server through the call hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "automation.h"
#include "automation_events.h"
#include "automation_target.h"
#include "call_fixture.h"

namespace dorvane::testing {
namespace {

struct TargetFixture : CallFixture {
  DialWindowAutomationTarget target{form};
  CdialerMembers members{&target};

  bool Called(const std::string& prefix) const {
    return std::any_of(line.calls.begin(), line.calls.end(),
                       [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
  }
};

TEST(DialWindowAutomationTarget, MakecallDialsTheQueuedNumberOnlyWithoutACall) {
  TargetFixture f;
  f.members.PutDialnumber("0711-9");
  EXPECT_EQ(f.form.QueuedDialNumber, "0711-9");
  f.members.makecall();
  ASSERT_TRUE(f.Called("lineMakeCall"));
  EXPECT_EQ(f.History(), (std::vector<std::string>{"0711-9"}));

  // During a call: the queue is replaced, but nothing is dialled.
  f.State(kCallA, tapi::kCallStateDialing);
  ASSERT_TRUE(f.target.CallIsCurrent());
  f.line.calls.clear();
  f.members.PutDialnumber("0815");
  f.members.makecall();
  EXPECT_FALSE(f.Called("lineMakeCall"));
  EXPECT_EQ(f.form.QueuedDialNumber, "0815");
}

// A program that COM started must not end between lineMakeCall and the
// call's first state: that would drop the call a clicked link just placed.
TEST(DialWindowAutomationTarget, ACallBeingPlacedKeepsTheServerUntilItEnds) {
  struct Case {
    const char* name;
    LineResult reply;        // 0: no reply yet
    bool first_state;        // the call reports DIALTONE
    bool under_way;
  };
  const Case cases[] = {
      {"request out, no reply", 0, false, true},
      {"reply ok, no state yet", 1, false, true},
      {"reply ok, dialtone", 1, true, true},
      {"reply failed", static_cast<LineResult>(0x80000048u), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TargetFixture f;
    f.line.make_call_result = 9;
    f.members.PutDialnumber("0711");
    f.members.makecall();
    if (c.reply != 0) f.Reply(9, c.reply == 1 ? 0 : c.reply);
    if (c.first_state) f.State(kCallA, tapi::kCallStateDialtone);
    EXPECT_EQ(f.target.CallIsUnderWay(), c.under_way);
    // Only a call with a state counts as current for makecall.
    EXPECT_EQ(f.target.CallIsCurrent(), c.first_state);
  }

  // The call's end, or a TAPI reset, ends it.
  TargetFixture ended;
  ended.line.make_call_result = 9;
  ended.members.PutDialnumber("0711");
  ended.members.makecall();
  ended.Reply(9, 0);
  ended.State(kCallA, tapi::kCallStateDialtone);
  ended.State(kCallA, tapi::kCallStateIdle);
  EXPECT_FALSE(ended.target.CallIsUnderWay());

  TargetFixture reset;
  reset.line.make_call_result = 9;
  reset.members.PutDialnumber("0711");
  reset.members.makecall();
  ASSERT_TRUE(reset.target.CallIsUnderWay());
  reset.form.ResetTapi();
  EXPECT_FALSE(reset.target.CallIsUnderWay());
}

TEST(DialWindowAutomationTarget, DisconnectAndAnswerFollowTheirButtons) {
  TargetFixture f;
  f.State(kCallA, tapi::kCallStateOffering);
  f.line.calls.clear();
  f.view.enabled[CallButton::bitbtn1] = false;
  f.view.enabled[CallButton::bitbtn3] = false;
  f.members.disconnect();
  f.members.answer();
  EXPECT_TRUE(f.line.calls.empty());

  f.view.enabled[CallButton::bitbtn3] = true;
  f.members.answer();
  EXPECT_TRUE(f.Called("lineAnswer"));
  f.view.enabled[CallButton::bitbtn1] = true;
  f.members.disconnect();
  EXPECT_TRUE(f.Called("lineDrop"));
}

TEST(DialWindowAutomationTarget, ActivateAndHide) {
  TargetFixture f;
  f.form.StartTimer(TimerId::Timer5);
  f.view.shown = false;
  f.view.minimized = true;
  f.members.activate();
  EXPECT_FALSE(f.timers.IsRunning(TimerId::Timer5));
  EXPECT_TRUE(f.view.shown);
  EXPECT_EQ(f.view.restores, 1);

  f.members.hide();
  EXPECT_FALSE(f.view.shown);
  f.members.dialselected();  // no hotkeys module attached: nothing happens, nothing fails
  EXPECT_TRUE(f.view.messages.empty());
}

// A sink that records event names with their first argument.
class RecordingSink final : public EventSink {
 public:
  std::vector<std::string> seen;
  void Invoke(const CallEvent& event) override {
    seen.push_back(std::string(event.name) + " " + std::to_string(event.args.at(0).number));
  }
};

TEST(DialWindowAutomationTarget, CallEventsReachTheServerAndItsLifetime) {
  TargetFixture f;
  int quits = 0;
  AutomationServer server(ComStartMode::Automation, [&] { ++quits; });
  server.SetTarget(&f.target);
  AutomationEventPort events(server);
  CallPorts ports = f.hooks.Ports();
  ports.events = &events;
  f.form.AttachCallPorts(ports);

  SingleSinkPoint object;
  auto sink = std::make_shared<RecordingSink>();
  object.Connect(sink);
  server.Enter(object);

  f.State(kCallA, tapi::kCallStateRingback);
  f.State(kCallA, tapi::kCallStateConnected);
  // The last object goes during the call: the program stays until it is idle.
  server.Leave(object);
  EXPECT_EQ(quits, 0);
  f.State(kCallA, tapi::kCallStateIdle);
  server.CallWentIdle();
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(sink->seen, (std::vector<std::string>{"onRingback 1792", "onConnected 1792"}));
}

}  // namespace
}  // namespace dorvane::testing

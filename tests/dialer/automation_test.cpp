// The automation object without COM: command-line switches, the member rules
// against a fake dial window, the event table, the single-sink connection
// point, the firing walk and the server's lifetime.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "automation.h"
#include "automation_events.h"
#include "com_switches.h"

namespace dorvane {
namespace {

// ---- switches ----------------------------------------------------------------

TEST(ComSwitchesTest, StartModeFromArguments) {
  struct Case {
    std::vector<std::string> args;
    ComStartMode mode;
  };
  const Case cases[] = {
      {{}, ComStartMode::Standalone},
      {{"-Embedding"}, ComStartMode::Automation},
      {{"/AUTOMATION"}, ComStartMode::Automation},
      {{"/automation"}, ComStartMode::Automation},
      {{"-regserver"}, ComStartMode::RegServer},
      {{"/RegServer"}, ComStartMode::RegServer},
      {{"/UNREGSERVER"}, ComStartMode::UnregServer},
      {{"-Embedding", "/regserver"}, ComStartMode::RegServer},
      {{"/unregserver", "/regserver"}, ComStartMode::RegServer},
      {{"Embedding"}, ComStartMode::Standalone},      // no switch character
      {{"\\Embedding"}, ComStartMode::Standalone},    // not a switch character
      {{"-Embeddings"}, ComStartMode::Standalone},    // the whole word only
      {{"--Embedding"}, ComStartMode::Standalone},
      {{"-"}, ComStartMode::Standalone},
      {{"phone:+49 711"}, ComStartMode::Standalone},
  };
  // The rows fix three rules: a switch starts with one "-" or "/", its word is compared whole and
  // without regard to case, and other arguments leave the mode at Standalone. Where a row has two
  // switches, RegServer wins over the -Embedding or /unregserver before it.
  for (const Case& c : cases) {
    // front() on an empty vector is undefined, so the row without arguments gets a label of its
    // own.
    EXPECT_EQ(ParseComStartMode(c.args), c.mode) << (c.args.empty() ? "(none)" : c.args.front());
  }
}

// ---- members -------------------------------------------------------------------

class FakeDialWindow : public AutomationTarget {
 public:
  // The flags are the answers the fake gives, and each test sets them by hand. call_current and
  // placing are separate because makecall is held back by a current call, while the server's quit
  // is held back by either one through CallIsUnderWay.
  bool call_current = false;
  bool placing = false;
  std::string queued;
  bool drop_enabled = false;
  bool answer_enabled = false;
  bool visible = false;
  bool minimized = false;
  bool dial_selected_throws = false;
  // One entry per action in the order of the calls, so comparing the whole log also checks the
  // sequence and that nothing else was called.
  std::vector<std::string> log;

  bool CallIsCurrent() const override { return call_current; }
  bool CallIsUnderWay() const override { return call_current || placing; }
  std::string QueuedDialNumber() const override { return queued; }
  // Not logged: a test of dialnumber has to look at queued instead of the log.
  void SetQueuedDialNumber(const std::string& number) override { queued = number; }
  // Leaves the queue as it is, so a second makecall finds the same number again.
  void DialQueuedNumber() override { log.push_back("dial " + queued); }
  bool DropButtonEnabled() const override { return drop_enabled; }
  void BitBtn1_Click() override { log.push_back("drop"); }
  bool AnswerButtonEnabled() const override { return answer_enabled; }
  void BitBtn3_Click() override { log.push_back("answer"); }
  void StopAutoHideTimer() override { log.push_back("stop Timer5"); }
  bool DialWindowVisible() const override { return visible; }
  // Logs without comparing old and new visibility. That hiding twice leaves one "hide" entry is
  // therefore the work of CdialerMembers, not of the fake.
  void SetDialWindowVisible(bool on) override {
    visible = on;
    log.push_back(on ? "show" : "hide");
  }
  bool IsApplicationMinimized() const override { return minimized; }
  // Clears the flag as a real restore would, so that a second activate sees a window that is no
  // longer minimised.
  void RestoreApplication() override {
    minimized = false;
    log.push_back("restore");
  }
  void DialSelected() override {
    if (dial_selected_throws) throw std::runtime_error("no selection");
    log.push_back("dialselected");
  }
  void ShowMessage(const std::string& text) override { log.push_back("message " + text); }
};

using Log = std::vector<std::string>;

TEST(CdialerMembersTest, MakecallDialsTheQueuedNumberOnlyWhenIdleAndQueued) {
  FakeDialWindow window;
  CdialerMembers members(&window);

  members.makecall();  // empty queue
  EXPECT_EQ(window.log, Log{});

  members.PutDialnumber("  +49 (0)711 12345 ");  // stored as it is
  EXPECT_EQ(window.queued, "  +49 (0)711 12345 ");
  members.makecall();
  members.makecall();  // a dial that made no call: the same number again
  // Of the three blanks after "dial", one comes from the fake's log text and two from the number,
  // which shows that the number reaches the dial call untrimmed.
  EXPECT_EQ(window.log, (Log{"dial   +49 (0)711 12345 ", "dial   +49 (0)711 12345 "}));

  window.log.clear();
  // The number is still queued here, so the empty log can only come from the current call.
  window.call_current = true;
  members.makecall();
  EXPECT_EQ(window.log, Log{});

  // With the call gone, the emptied queue is the one thing left that can stop makecall.
  window.call_current = false;
  members.PutDialnumber("");  // the empty text empties the queue
  members.makecall();
  EXPECT_EQ(window.log, Log{});
}

TEST(CdialerMembersTest, DisconnectAndAnswerFollowTheirButtons) {
  FakeDialWindow window;
  CdialerMembers members(&window);
  // Both button flags start as false, so neither click handler may be reached.
  members.disconnect();
  members.answer();
  EXPECT_EQ(window.log, Log{});

  window.drop_enabled = true;
  window.answer_enabled = true;  // visibility is not looked at
  members.disconnect();
  members.answer();
  EXPECT_EQ(window.log, (Log{"drop", "answer"}));
}

TEST(CdialerMembersTest, ActivateHideAndDialname) {
  FakeDialWindow window;
  CdialerMembers members(&window);
  window.minimized = true;
  members.activate();
  // The sequence matters: the auto-hide timer is stopped before the window is shown, and the
  // application is restored last.
  EXPECT_EQ(window.log, (Log{"stop Timer5", "show", "restore"}));

  window.log.clear();
  // The window is visible already and "show" is logged all the same: activate does not ask for the
  // visibility first, whereas hide does.
  members.activate();  // not minimised: no restore
  EXPECT_EQ(window.log, (Log{"stop Timer5", "show"}));

  window.log.clear();
  members.hide();
  members.hide();  // hidden already: nothing
  EXPECT_EQ(window.log, Log{"hide"});

  window.queued = "0711";
  // Takes no text and must leave the queued number alone.
  members.PutDialname();
  EXPECT_EQ(window.queued, "0711");
}

TEST(CdialerMembersTest, DialselectedShowsItsOwnErrors) {
  FakeDialWindow window;
  CdialerMembers members(&window);
  members.dialselected();
  window.dial_selected_throws = true;
  members.dialselected();
  // The first call logs the plain action. In the second the fake throws "no selection", and
  // dialselected has to catch it and pass its text to ShowMessage; an exception leaving the member
  // would fail the test before this line.
  EXPECT_EQ(window.log, (Log{"dialselected", "message no selection"}));
}

TEST(CdialerMembersTest, WithoutDialWindowEveryMemberDoesNothing) {
  // Each row is run twice, once with a window and once without. The first run proves that the
  // member has an effect at all; without it, doing nothing in the second run would mean little.
  struct Case {
    const char* member;
    std::function<void(CdialerMembers&)> call;
  };
  const Case cases[] = {
      {"dialnumber", [](CdialerMembers& m) { m.PutDialnumber("0815"); }},
      {"makecall", [](CdialerMembers& m) { m.makecall(); }},
      {"disconnect", [](CdialerMembers& m) { m.disconnect(); }},
      {"answer", [](CdialerMembers& m) { m.answer(); }},
      {"activate", [](CdialerMembers& m) { m.activate(); }},
      {"hide", [](CdialerMembers& m) { m.hide(); }},
      {"dialselected", [](CdialerMembers& m) { m.dialselected(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.member);
    // With a dial window ready for it, each member does something ...
    FakeDialWindow window;
    // Sets up a reason to act for each row: a number for makecall, enabled buttons for disconnect
    // and answer, a visible window for hide. call_current stays false, since a current call would
    // stop makecall.
    window.queued = "0711";
    window.drop_enabled = window.answer_enabled = true;
    window.visible = window.minimized = true;
    CdialerMembers attached(&window);
    c.call(attached);
    // dialnumber leaves no log entry, so its effect shows in the second half: the queue changes
    // from 0711 to 0815.
    EXPECT_TRUE(!window.log.empty() || window.queued != "0711");
    // ... and with none it does nothing and reports nothing.
    CdialerMembers detached(nullptr);
    EXPECT_NO_THROW(c.call(detached));
  }
}

// ---- events ----------------------------------------------------------------------

TEST(CallEventTest, TableNamesDispidsAndArguments) {
  // The three number texts differ so that a mix-up shows: onOffering must carry "current" and
  // "called", onBusy and onRingback "called", onConnected "connected".
  const CallEventInputs in{0x10203, "current", "called", "connected", "", true, 1};
  using V = EventValue;
  struct Case {
    std::string_view fire_name;
    std::string_view event;
    std::int32_t dispid;
    std::vector<EventValue> args;
  };
  const Case cases[] = {
      {"onoffering", "onOffering", 1, {V::Int(0x10203), V::Text("current"), V::Text("called"), V::Text("")}},
      {"onconnected", "onConnected", 2, {V::Int(0x10203), V::Text("connected"), V::Text(""), V::Bool(true)}},
      {"onidle", "onIdle", 3, {V::Int(0x10203)}},
      {"onredirecting", "onRedirecting", 4, {V::Int(0x10203), V::Text("current"), V::Text("")}},
      {"onbusy", "onBusy", 5, {V::Int(0x10203), V::Text("called"), V::Text(""), V::Bool(true)}},
      {"onringback", "onRingback", 6, {V::Int(0x10203), V::Text("called"), V::Text("")}},
      {"ondisconnected", "onDisconnected", 7, {V::Int(0x10203)}},
      {"onhold", "onHoldPendTransfer", 8, {V::Int(0x10203)}},
      {"onholdpendtransfer", "onHoldPendTransfer", 8, {V::Int(0x10203)}},
      {"onconferenced", "onConferenced", 9, {V::Int(0x10203)}},
      {"oncharginginfo", "onChargingInfo", 10, {V::Int(0x10203), V::Int(1)}},
      {"ondialtone", "onDialtone", 11, {V::Int(0x10203)}},
  };
  // The fire names "onhold" and "onholdpendtransfer" lead to the same event with dispid 8, so the
  // twelve rows cover eleven dispids, 1 to 11.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fire_name);
    const auto event = MakeCallEvent(c.fire_name, in);
    // Must be an ASSERT: the lines below dereference the optional, which is undefined when it is
    // empty.
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->name, c.event);
    EXPECT_EQ(event->dispid, c.dispid);
    EXPECT_EQ(event->args, c.args);
  }
  // Ties the table's size to the rows above, so an event added to the table without a row here
  // fails the test.
  EXPECT_EQ(CallEventTable().size(), std::size(cases));
}

TEST(CallEventTest, NamesCompareExactly) {
  // The names a sink sees, such as "onIdle", are not accepted as fire names; only the lower-case
  // spelling is. A trailing blank is enough to miss as well.
  for (std::string_view name : {"onIdle", "ONIDLE", "onidle ", "", "onring", "onHoldPendTransfer", "confirm"}) {
    EXPECT_FALSE(MakeCallEvent(name, {}).has_value()) << name;
  }
}

// ---- sinks and firing --------------------------------------------------------------

struct Delivery {
  // event is a view and is read after the CallEvent is gone, so the text behind its name has to
  // outlive the event. The arguments are copied.
  std::string sink;
  std::string_view event;
  std::vector<EventValue> args;
};

class RecordingSink : public EventSink {
 public:
  // Keeps a reference to the list, which must outlive the sink. Sinks sharing one list record the
  // order of delivery across all of them.
  RecordingSink(std::string name, std::vector<Delivery>& out) : name_(std::move(name)), out_(out) {}
  std::function<void()> during;  // runs inside the call, as a re-entrant client would
  bool fail = false;
  void Invoke(const CallEvent& event) override {
    // Recorded before the callback and the throw, so a failing sink still counts as having been
    // called, and deliveries made from inside the callback come after this one.
    out_.push_back({name_, event.name, event.args});
    if (during) during();
    if (fail) throw std::runtime_error("RPC server unavailable");
  }

 private:
  std::string name_;
  std::vector<Delivery>& out_;
};

TEST(SingleSinkPointTest, OneSinkAtATimeUnderCookieOne) {
  std::vector<Delivery> got;
  SingleSinkPoint point;
  auto first = std::make_shared<RecordingSink>("first", got);
  auto second = std::make_shared<RecordingSink>("second", got);

  EXPECT_FALSE(point.Disconnect(SingleSinkPoint::kCookie));  // nothing connected
  EXPECT_EQ(point.Connect(first), SingleSinkPoint::kCookie);
  // 0 is the answer for a refused connection, so it can never serve as a cookie.
  EXPECT_EQ(point.Connect(second), 0u);  // refused; the first stays
  EXPECT_EQ(point.Sink(), first);
  // A wrong cookie must leave the sink in place; the Disconnect after it succeeds only because the
  // sink is still there.
  EXPECT_FALSE(point.Disconnect(2));
  EXPECT_TRUE(point.Disconnect(SingleSinkPoint::kCookie));
  EXPECT_FALSE(point.HasSink());
  // A count of 1 means that the local variable is the last owner and the point has kept no
  // reference.
  EXPECT_EQ(first.use_count(), 1);  // released
  EXPECT_EQ(point.Connect(second), SingleSinkPoint::kCookie);
}

class AutomationServerTest : public ::testing::Test {
 protected:
  // Declared ahead of server and therefore destroyed after it, as members go in reverse order; the
  // sinks write into this list by reference.
  std::vector<Delivery> got;
  int quits = 0;
  AutomationServer server{ComStartMode::Standalone, [this] { ++quits; }};

  std::shared_ptr<RecordingSink> Sink(const std::string& name) { return std::make_shared<RecordingSink>(name, got); }
  // Passes the text as the called number, the one onRingback takes, with 7 as the call's handle.
  void Ringback() { server.FireCallEvent("onringback", 7, "", "0711 12345", "", "", false, 0); }
};

TEST_F(AutomationServerTest, FiresOnEveryObjectWithASinkInCreationOrder) {
  SingleSinkPoint a, b, c;
  server.Enter(a);
  server.Enter(b);
  server.Enter(c);
  // The sinks come after the objects have entered, so the server has to look for them when an
  // event is fired, not when an object enters.
  a.Connect(Sink("a"));
  c.Connect(Sink("c"));  // b has none: skipped

  Ringback();
  // An unknown name makes no event; the count of two below comes from the ringback alone.
  server.FireCallEvent("unknown", 7, "", "", "", "", false, 0);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].sink, "a");
  EXPECT_EQ(got[1].sink, "c");
  EXPECT_EQ(got[1].event, "onRingback");
  EXPECT_EQ(got[1].args, (std::vector<EventValue>{EventValue::Int(7), EventValue::Text("0711 12345"), EventValue::Text("")}));

  got.clear();
  // The object still has its sink connected. Leaving the server is what ends its events.
  server.Leave(a);
  Ringback();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].sink, "c");
}

TEST_F(AutomationServerTest, AFailingSinkDoesNotKeepTheOthersFromTheEvent) {
  SingleSinkPoint a, b;
  server.Enter(a);
  server.Enter(b);
  auto dead = Sink("dead");
  dead->fail = true;
  a.Connect(dead);
  b.Connect(Sink("b"));
  // Fired twice to show that a failure does not disconnect the sink: the four deliveries are dead,
  // b, dead, b.
  Ringback();
  Ringback();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[1].sink, "b");
  EXPECT_EQ(got[3].sink, "b");
}

TEST_F(AutomationServerTest, AnObjectReleasedDuringTheWalkIsNotTouched) {
  auto a = std::make_unique<SingleSinkPoint>();
  auto b = std::make_unique<SingleSinkPoint>();
  server.Enter(*a);
  server.Enter(*b);
  auto first = Sink("a");
  // A weak pointer watches the second sink without keeping it alive. The local shared pointer ends
  // with the block below, after which the connection point is its only owner.
  std::weak_ptr<RecordingSink> second_alive;
  {
    auto second = Sink("b");
    second_alive = second;
    b->Connect(second);
  }
  // While the first sink takes its event, its client releases the second
  // object (which releases its sink) and connects a sink to a new object.
  SingleSinkPoint late;
  first->during = [&] {
    // The object leaves the server before it is destroyed; the server would otherwise keep a
    // pointer to a point that no longer exists.
    server.Leave(*b);
    b.reset();
    server.Enter(late);
    late.Connect(Sink("late"));
  };
  a->Connect(first);
  Ringback();
  // The snapshot held the second sink: it got its event and went afterwards;
  // the object made during the walk waits for the next event.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].sink, "b");
  EXPECT_TRUE(second_alive.expired());

  got.clear();
  // The callback must not run again: b is null by now, and it would dereference it.
  first->during = nullptr;
  Ringback();
  // The two deliveries are a's and that of the late object, which has taken b's place in the walk.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].sink, "late");
  server.Leave(late);
  server.Leave(*a);
}

// ---- lifetime ------------------------------------------------------------------------

TEST(ServerLifetimeTest, StartedByTheUserItStays) {
  int quits = 0;
  // The second argument answers whether a call is under way, the third is run to end the program.
  // Started by the user, the count of objects going to zero does not lead to the quit.
  ServerLifetime life(ComStartMode::Standalone, [] { return false; }, [&] { ++quits; });
  life.ObjectCreated();
  life.ObjectDestroyed();
  EXPECT_EQ(quits, 0);
}

TEST(ServerLifetimeTest, StartedByComItEndsWithTheLastObject) {
  int quits = 0;
  ServerLifetime life(ComStartMode::Automation, [] { return false; }, [&] { ++quits; });
  life.ObjectCreated();
  life.ObjectCreated();
  life.ObjectDestroyed();
  // One of two objects is left, so the count has not reached zero yet.
  EXPECT_EQ(quits, 0);
  life.ObjectDestroyed();
  EXPECT_EQ(quits, 1);
  life.ObjectCreated();  // a late client: the quit is on its way, once only
  life.ObjectDestroyed();
  EXPECT_EQ(quits, 1);
}

TEST(ServerLifetimeTest, DuringACallItEndsOnceTheCallIsIdle) {
  int quits = 0;
  // Captured by reference, so the test can change the answer between two steps.
  bool call = true;
  ServerLifetime life(ComStartMode::Automation, [&] { return call; }, [&] { ++quits; });
  life.ObjectCreated();
  life.ObjectDestroyed();
  EXPECT_EQ(quits, 0);
  // The last object has gone but the call holds the quit back; this state remembers that the quit
  // is still owed.
  EXPECT_TRUE(life.WaitingForIdle());

  // A client comes and goes while the call lasts: still no quit.
  life.ObjectCreated();
  life.CallWentIdle();  // (a client holds an object: no quit)
  EXPECT_EQ(quits, 0);
  call = true;
  life.ObjectDestroyed();
  EXPECT_EQ(quits, 0);

  // The answer has to change before the message arrives, because CallWentIdle asks again whether a
  // call is under way.
  call = false;
  life.CallWentIdle();
  EXPECT_EQ(quits, 1);
}

TEST(ServerLifetimeTest, ServerAsksTheDialWindowWhetherACallIsCurrent) {
  int quits = 0;
  AutomationServer server(ComStartMode::Automation, [&] { ++quits; });
  FakeDialWindow window;
  window.call_current = true;
  server.SetTarget(&window);
  SingleSinkPoint object;
  server.Enter(object);
  // The only object leaves during the call, so the quit is put off and depends on the CallWentIdle
  // calls below.
  server.Leave(object);
  EXPECT_EQ(quits, 0);
  // Still being placed: no state yet, but not idle either.
  window.call_current = false;
  window.placing = true;
  server.CallWentIdle();
  // The idle message alone is not enough: the window still reports a call under way through
  // placing.
  EXPECT_EQ(quits, 0);
  window.placing = false;
  server.CallWentIdle();
  EXPECT_EQ(quits, 1);
}

}  // namespace
}  // namespace dorvane

// ---- the call logic's event port ------------------------------------------------

namespace dorvane {
namespace {

TEST(AutomationEventPortTest, LineCallbackArgumentsReachTheEventsParameters) {
  AutomationServer server(ComStartMode::Standalone, [] {});
  std::vector<Delivery> got;
  SingleSinkPoint object;
  server.Enter(object);
  object.Connect(std::make_shared<RecordingSink>("a", got));
  AutomationEventPort port(server);
  using V = EventValue;
  const std::int64_t handle = 0x80000001;  // beyond INT32_MAX: the 32 bits travel as they are
  // The port gets bare values in an order that depends on the event and has to sort them into the
  // named inputs. For onoffering the texts are the current and the called number; the last text of
  // the event is not supplied and arrives empty.
  port.FireCallEvent("onoffering", {handle, std::string("0711"), std::string("12345")});
  port.FireCallEvent("onconnected", {handle, std::string("0711"), true});
  // false here and true for onconnected, so a flag fixed to one value would be noticed.
  port.FireCallEvent("onbusy", {handle, std::string("0711"), false});
  port.FireCallEvent("onredirecting", {handle, std::string("0800")});
  port.FireCallEvent("oncharginginfo", {handle, std::int64_t{1}});
  port.FireCallEvent("onidle", {handle});
  // As a signed 32-bit number this is -2147483647; the bits are those of the handle.
  const std::int32_t id = static_cast<std::int32_t>(0x80000001u);
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[0].args, (std::vector<V>{V::Int(id), V::Text("0711"), V::Text("12345"), V::Text("")}));
  EXPECT_EQ(got[1].args, (std::vector<V>{V::Int(id), V::Text("0711"), V::Text(""), V::Bool(true)}));
  EXPECT_EQ(got[2].args, (std::vector<V>{V::Int(id), V::Text("0711"), V::Text(""), V::Bool(false)}));
  EXPECT_EQ(got[3].args, (std::vector<V>{V::Int(id), V::Text("0800"), V::Text("")}));
  EXPECT_EQ(got[4].args, (std::vector<V>{V::Int(id), V::Int(1)}));
  EXPECT_EQ(got[5].args, (std::vector<V>{V::Int(id)}));
  server.Leave(object);
}

}  // namespace
}  // namespace dorvane

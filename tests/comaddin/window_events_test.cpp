// The add-in's answers to host events over a fake Outlook and Word, each
// event sent through the sink the add-in connected: the item context menu's
// entries and their removal in every order of close and click, the bars of
// new explorers and of Word's document windows, the bar state saved when
// Outlook's first explorer closes or Word quits, and what the tear-down
// leaves of all that.
#include <gtest/gtest.h>

#include "addin_fixture.h"

namespace dorvane::comaddin {
namespace {

using late::Args;
using late::FakeObject;
using late::Value;
using testing::AddinTest;
using testing::FakeOffice;
using testing::ObjectArg;
using testing::ValueArg;

// Dispatch ids that Fire hands to a sink, so an id makes sense only on the source it is raised on:
// the two context menu ids and Word's two go to the application, kNewExplorer to the explorers
// collection, kExplorerClose to a single explorer.
constexpr std::int32_t kItemContextMenuDisplay = 0xFB41;
constexpr std::int32_t kContextMenuClose = 0xFBA6;
constexpr std::int32_t kNewExplorer = 0xF001;
constexpr std::int32_t kExplorerClose = 0xF008;
constexpr std::int32_t kWordQuit = 2;
constexpr std::int32_t kDocumentChange = 3;

// The fixture's host with the events' sources at hand.
class EventsTest : public AddinTest {
 public:
  explicit EventsTest(std::string host = "Outlook") : AddinTest(std::move(host)) {
    // Dorvane's disconnect can wait, as an outgoing call pumps messages.
    binder.Register("dorvane.cdialer", [this] {
      // Counts the dialer objects handed out, not the calls made on them, so a test can tell a
      // cached dialer from a newly made one.
      ++dialers;
      auto dialer = testing::MakeDialer(script);
      // The hook runs inside the outgoing call, so events it fires or timers it drains reach the
      // add-in while its click handler is still on the stack.
      dialer->Method("disconnect", [this](const Args&) {
        if (during_disconnect) during_disconnect();
        return Value();
      });
      return dialer;
    });
  }

  // An event as the host raises it on the sink connected to the source.
  SinkResult Fire(const late::ObjectPtr& source, std::int32_t dispid, std::vector<SinkArg> args = {}) {
    // Exactly one sink is expected on the source. With none or several the call reports a test
    // failure and returns kUnexpected, so a lost or doubled connection shows up here instead of as
    // an index out of range.
    const auto sinks = connector.SinksOn(source);
    EXPECT_EQ(sinks.size(), 1u) << "sinks on the source";
    if (sinks.size() != 1) return {hr::kUnexpected, "no sink", -1};
    DispCall call{dispid, kDispatchMethod, std::move(args), {}};
    return sinks[0]->Invoke(call);
  }

  // Counts the disconnects that succeeded, by their exact line in the script's log. A failed call
  // is logged with "!!" and its message, so it does not count, and clearing script->calls starts
  // the count again.
  int Disconnects() {
    int n = 0;
    for (const auto& line : script->calls) n += line == "Cdialer.disconnect() -> Empty";
    return n;
  }

  // Each button of the bar as the number of click sinks on it.
  std::vector<std::size_t> SinksPerButton(const std::shared_ptr<FakeObject>& bar, FakeOffice& host) {
    // Kept per button and in the bar's order instead of summed, so a result such as {1, 1, 1, 0,
    // 0, 0} shows at which button a build stopped.
    std::vector<std::size_t> out;
    for (const auto& button : host.ControlsOf(bar)) out.push_back(connector.SinksOn(button).size());
    return out;
  }

  // Left empty, disconnect returns at once. A test that sets it must keep what it captures alive
  // until the last disconnect.
  std::function<void()> during_disconnect;
};

// Six elements of value 1, one for each button of the add-in's bar. The parentheses matter: with
// braces this would be the two elements 6 and 1.
const std::vector<std::size_t> kOneSinkEach(6, 1);

// ---- the item context menu ----

class ContextMenuTest : public EventsTest {
 public:
  // Starts from one selected item in a folder of item type 0, the state of the "one mail" case, so
  // ShowMenu adds both entries unless a test changes something first.
  ContextMenuTest() {
    folder = FakeObject::Make("MAPIFolder", script);
    folder->Property("DefaultItemType", Value::Of(0));
    office.explorer->Property("CurrentFolder", Value::Of(late::ObjectPtr(folder)));
    selection = FakeObject::Make("Selection", script);
    selection->Property("Count", Value::Of(1));
    // The host's menu with two entries of its own; not one of the explorer's bars.
    menu = office.AddBar("Context Menu");
    // AddBar has put the menu at the end of the office's bars. Taking it out again keeps it from
    // being counted or found as a toolbar, while the menu member still holds the object.
    office.bars.pop_back();
    office.AddControl(menu);
    office.AddControl(menu);
  }

  // The arguments stand last first, as IDispatch passes them: the event declares the command bar
  // before the selection, so the selection comes first here. Swapping them would hand the add-in
  // each object in the other's place.
  SinkResult ShowMenu() {
    return Fire(office.application, kItemContextMenuDisplay,
                {ObjectArg(selection, {iid::kSelection}), ObjectArg(menu, {iid::kCommandBar})});
  }
  SinkResult CloseMenu() { return Fire(office.application, kContextMenuClose, {ValueArg(Value::Of(0), vt::kI4)}); }

  // The controls after the host's own two.
  std::vector<std::shared_ptr<FakeObject>> Entries() {
    // Skipping two controls is valid because the constructor always adds the host's two. The
    // result holds its own references, so a test can still compare or click entries that have
    // since left the menu.
    const auto& all = office.ControlsOf(menu);
    return {all.begin() + 2, all.end()};
  }
  // Flattens an entry to caption/style/visibility/face/tag/tooltip, so a single comparison covers
  // them all. "Gespräch trennen/2/shown/1007/1008/Gespräch trennen" is a visible button of style 2
  // with face 1007 and tag 1008.
  std::vector<std::string> Looks() {
    std::vector<std::string> out;
    for (const auto& e : Entries()) {
      out.push_back(e->Stored("Caption").ToText() + "/" + e->Stored("Style").ToText() + "/" +
                    (e->Stored("Visible").ToBool() ? "shown" : "hidden") + "/" + e->Stored("FaceId").ToText() + "/" +
                    e->Stored("Tag").ToText() + "/" + e->Stored("TooltipText").ToText());
    }
    return out;
  }
  // A sum over both entries, 2 when each has its one click sink.
  std::size_t EntrySinks() {
    std::size_t n = 0;
    for (const auto& e : Entries()) n += connector.SinksOn(e).size();
    return n;
  }
  // The Disconnect entry, clicked as the host does.
  int ClickDisconnect() {
    // The local list keeps the clicked button alive for the length of the click, even if the menu
    // drops it meanwhile. When the entries are not there the result is 0, so a caller expecting 1
    // fails without indexing past the end.
    const auto entries = Entries();
    EXPECT_EQ(entries.size(), 2u);
    return entries.size() == 2 ? Click(entries[1]) : 0;
  }

  std::shared_ptr<FakeObject> folder, selection, menu;
};

// An empty looks means that the selection gets no entries. Its size is also the number of click
// sinks, of deletions and, when not zero, the sign that a removal must be waiting after the close.
struct MenuCase {
  const char* what;
  int count;      // items selected
  int item_type;  // the folder's default item type
  int language;
  std::vector<std::string> looks;
};

void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.what; }

const std::vector<std::string> kGermanEntries = {"Mit Dorvane anrufen/3/shown/1005/1006/Mit Dorvane anrufen",
                                                 "Gespräch trennen/2/shown/1007/1008/Gespräch trennen"};
const std::vector<std::string> kEnglishEntries = {"Dial with Dorvane/3/shown/1005/1006/Dial with Dorvane",
                                                  "Disconnect call/2/shown/1007/1008/Disconnect call"};

// The rule has two parts. Exactly one item must be selected, so counts 0 and 2 both get nothing,
// and the folder's item type must be 0, 2 or 4, while 1, 3 and 5 get nothing.
const MenuCase kMenus[] = {
    {"one mail", 1, 0, 0, kGermanEntries},
    {"one contact, in English", 1, 2, 1, kEnglishEntries},
    {"one journal entry", 1, 4, 0, kGermanEntries},
    {"two mails", 2, 0, 0, {}},
    {"nothing selected", 0, 0, 0, {}},
    {"an appointment", 1, 1, 0, {}},
    {"a task", 1, 3, 0, {}},
    {"a note", 1, 5, 0, {}},
};

class MenuTable : public ::testing::TestWithParam<MenuCase> {};

class MenuFixture : public ContextMenuTest {
 public:
  // The parameterized tests derive from TestWithParam and build this fixture as a local object,
  // which needs the pure virtual TestBody defined. GoogleTest does not call SetUp or TearDown on
  // such an object, so its preparation belongs in constructors.
  void TestBody() override {}
};

TEST_P(MenuTable, OneMailContactOrJournalItemGetsBothEntriesUntilTheMenuCloses) {
  const MenuCase& c = GetParam();
  MenuFixture f;
  f.backend.Write("program", "language", std::to_string(c.language));
  f.Connect();
  // Changed after Connect on purpose: the outcome depends on these values, so the add-in has to
  // read them when the menu is displayed and not keep what it found while connecting.
  f.selection->Put("Count", Value::Of(c.count));
  f.folder->Put("DefaultItemType", Value::Of(c.item_type));
  // Taken once the connection has made its own sinks. Comparing with it at the end shows that the
  // entries' sinks are gone without having to know how many the rest of the add-in holds.
  const std::size_t live = f.connector.Live();

  EXPECT_EQ(f.ShowMenu().hresult, hr::kOk) << c.what;
  ASSERT_EQ(f.Looks(), c.looks) << c.what;
  EXPECT_EQ(f.EntrySinks(), c.looks.size()) << c.what;
  if (!c.looks.empty()) {
    // The first entry alone carries the add-in's picture and mask. The second makes do with its
    // face and must leave Picture unset.
    EXPECT_EQ(f.Entries()[0]->Stored("Picture").ToObject(), f.picture) << c.what;
    EXPECT_EQ(f.Entries()[0]->Stored("Mask").ToObject(), f.mask) << c.what;
    EXPECT_TRUE(f.Entries()[1]->Stored("Picture").IsEmpty()) << c.what;
  }

  // Not inside the close: a moment after it has returned.
  EXPECT_EQ(f.CloseMenu().hresult, hr::kOk) << c.what;
  EXPECT_EQ(f.Entries().size(), c.looks.size()) << c.what;
  // A removal is pending exactly when there is something to remove. A close after a refused
  // selection must not leave a callback waiting.
  EXPECT_EQ(!f.clock.later, c.looks.empty()) << c.what;
  f.clock.Drain();
  EXPECT_TRUE(f.Entries().empty()) << c.what;
  EXPECT_EQ(f.office.ControlsOf(f.menu).size(), 2u) << c.what;  // the host's own stay
  EXPECT_EQ(f.office.deleted.size(), c.looks.size()) << c.what;
  EXPECT_EQ(f.connector.Live(), live) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Selections, MenuTable, ::testing::ValuesIn(kMenus));

struct FailedMenuCase {
  const char* what;
  const char* fail;
  std::size_t left;  // entries left in the menu
};

void PrintTo(const FailedMenuCase& c, std::ostream* os) { *os << c.what; }

class FailedMenuTable : public ::testing::TestWithParam<FailedMenuCase> {};

// The first three failures come before a control is in the menu, so none is left. FaceId is
// refused when the first button has already been added, which leaves that one and keeps the second
// from being added.
const FailedMenuCase kFailedMenus[] = {
    {"no active explorer", "Application.ActiveExplorer", 0},
    {"a folder without an item type", "MAPIFolder.DefaultItemType", 0},
    {"a menu that takes no controls", "CommandBarControls.Add", 0},
    {"the first entry refuses its face", "CommandBarButton.FaceId", 1},
};

TEST_P(FailedMenuTable, AFailureFailsTheHostsCallAndTheCloseStillRemovesWhatWasAdded) {
  const FailedMenuCase& c = GetParam();
  MenuFixture f;
  f.Connect();
  f.script->Fail(c.fail, "refused");
  EXPECT_EQ(f.ShowMenu().hresult, hr::kUnexpected) << c.what;
  EXPECT_EQ(f.Entries().size(), c.left) << c.what;
  // The entry left behind has no click sink yet, since the failure stopped the display before it
  // was connected.
  EXPECT_EQ(f.EntrySinks(), 0u) << c.what;
  // The host works again before the close, so this checks that the failed display still remembered
  // its half-made entry, not that a removal copes with a refusing host.
  f.script->Unfail(c.fail);
  f.CloseMenu();
  f.clock.Drain();
  EXPECT_TRUE(f.Entries().empty()) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Failures, FailedMenuTable, ::testing::ValuesIn(kFailedMenus));

TEST_F(ContextMenuTest, TheIconFailingIsNoFailure) {
  Connect();
  // Unlike a refused FaceId, a refused Mask is swallowed: the event returns kOk, and both entries
  // come with their usual looks and sinks.
  script->Fail("CommandBarButton.Mask", "refused");
  EXPECT_EQ(ShowMenu().hresult, hr::kOk);
  EXPECT_EQ(Looks(), kGermanEntries);
  EXPECT_EQ(EntrySinks(), 2u);
}

// Whichever order the host reports the close and the click in, the click is
// handled once and the entries are gone afterwards.
struct OrderCase {
  const char* what;
  // Runs with both entries shown and no disconnect made yet. Each case must bring about exactly
  // one click. It may leave work in the clock, as the test drains it afterwards.
  std::function<void(ContextMenuTest&)> steps;
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.what; }

class OrderTable : public ::testing::TestWithParam<OrderCase> {};

const OrderCase kOrders[] = {
    {"click, then close",
     [](ContextMenuTest& t) {
       EXPECT_EQ(t.ClickDisconnect(), 1);
       t.CloseMenu();
     }},
    {"close, then click at once",
     [](ContextMenuTest& t) {
       t.CloseMenu();
       EXPECT_EQ(t.ClickDisconnect(), 1);
     }},
    {"close, then the click posted behind the close",
     [](ContextMenuTest& t) {
       t.CloseMenu();
       // This click runs only in the test's final Drain. By then the lambda around it has
       // returned, but t refers to the test's own fixture, which is still alive.
       t.clock.Post([&t] { EXPECT_EQ(t.ClickDisconnect(), 1); });
     }},
    {"close, then the host runs its whole queue, then the click",
     [](ContextMenuTest& t) {
       t.CloseMenu();
       // RunPosted goes through the posted queue without running the delayed removal. A removal
       // that was merely posted would be done by now, and the late click would find no button.
       t.clock.RunPosted();
       EXPECT_EQ(t.Entries().size(), 2u) << "removed before the click came";
       EXPECT_EQ(t.ClickDisconnect(), 1);
     }},
    {"close, then a click that waits on Dorvane while the queue goes round",
     [](ContextMenuTest& t) {
       t.CloseMenu();
       // Here the removal falls due in the middle of the click. It has to be put off until the
       // handler has returned, and the entries then go with the test's last Drain.
       t.during_disconnect = [&t] {
         t.clock.Drain();
         EXPECT_EQ(t.Entries().size(), 2u) << "removed under the running click";
       };
       EXPECT_EQ(t.ClickDisconnect(), 1);
     }},
    {"a click during which the host reports the close",
     [](ContextMenuTest& t) {
       // The reverse nesting: the click comes first, and the close is reported from inside it. The
       // removal it asks for must wait for the click just the same.
       t.during_disconnect = [&t] {
         t.CloseMenu();
         t.clock.Drain();
         EXPECT_EQ(t.Entries().size(), 2u) << "removed under the running click";
       };
       EXPECT_EQ(t.ClickDisconnect(), 1);
     }},
};

class OrderFixture : public ContextMenuTest {
 public:
  void TestBody() override {}
};

TEST_P(OrderTable, TheClickIsHandledAndTheEntriesGo) {
  const OrderCase& c = GetParam();
  OrderFixture f;
  f.Connect();
  const std::size_t live = f.connector.Live();
  ASSERT_EQ(f.ShowMenu().hresult, hr::kOk);
  c.steps(f);
  // The hooks drain the clock themselves. Clearing them keeps the last Drain from entering a hook
  // again if a disconnect should run there.
  f.during_disconnect = nullptr;
  f.clock.Drain();
  EXPECT_EQ(f.Disconnects(), 1) << c.what;
  EXPECT_TRUE(f.Entries().empty()) << c.what;
  // Exactly two deletions for two entries: a removal that was put off and tried again must not
  // delete the same button twice.
  EXPECT_EQ(f.office.deleted.size(), 2u) << c.what;
  EXPECT_EQ(f.connector.Live(), live) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Orders, OrderTable, ::testing::ValuesIn(kOrders));

// Follows three displays in a row. The second deletes the first pair itself and adds its own, so
// the menu holds two entries and two sinks instead of four.
TEST_F(ContextMenuTest, ADisplayFindingThePreviousEntriesRemovesThemFirst) {
  Connect();
  ShowMenu();
  const auto first = Entries();
  ShowMenu();  // no close came between
  ASSERT_EQ(Entries().size(), 2u);
  EXPECT_NE(Entries()[0], first[0]);
  EXPECT_EQ(office.deleted, first);
  EXPECT_EQ(EntrySinks(), 2u);

  // The first menu's close, come late, leaves the second's entries alone.
  CloseMenu();
  // The close just before has asked for the second pair's removal, but this display overtakes it,
  // replacing that pair with a third. Whatever still waits from the close must not take the new
  // entries when the clock is drained.
  ShowMenu();
  const auto third = Entries();
  clock.Drain();
  EXPECT_EQ(Entries(), third);
  EXPECT_EQ(EntrySinks(), 2u);
  EXPECT_EQ(ClickDisconnect(), 1);
  EXPECT_EQ(Disconnects(), 1);

  // A close with nothing of ours in the menu removes nothing.
  CloseMenu();
  clock.Drain();
  // The drain has emptied the menu, so the next close must neither queue a callback nor delete
  // anything.
  const std::size_t deleted = office.deleted.size();
  CloseMenu();
  EXPECT_TRUE(clock.queue.empty());
  EXPECT_FALSE(clock.later);
  EXPECT_EQ(office.deleted.size(), deleted);
}

TEST_F(ContextMenuTest, DisconnectRetriesOnceWithANewObject) {
  Connect();
  ShowMenu();
  ClickDisconnect();
  ASSERT_EQ(dialers, 1);
  // Dorvane ended since: the cached object fails, a new one serves.
  auto stale = std::dynamic_pointer_cast<FakeObject>(addincore::Ungated(process->connection->dialer.DialerObj()));
  ASSERT_NE(stale, nullptr);
  // Only the cached object is made to fail. The registered factory still hands out dialers that
  // work, so the retry can succeed.
  stale->Method("disconnect", [](const Args&) -> Value { throw late::Error(late::kFailed, "The server has ended."); });
  // Drops the first click's calls, so the list compared below holds the second click alone.
  script->calls.clear();
  ClickDisconnect();
  EXPECT_EQ(dialers, 2);
  // An attempt clears the name and the number and then disconnects. That makes three calls on the
  // old object, one to fetch a new one and three more on that, the last of which succeeds.
  EXPECT_EQ(DialerCalls(), (std::vector<std::string>{
                               "Cdialer.dialname = \"\"", "Cdialer.dialnumber = \"\"",
                               "Cdialer.disconnect() !! The server has ended.",
                               "GetActiveOrCreate(\"dorvane.cdialer\") -> <object>", "Cdialer.dialname = \"\"",
                               "Cdialer.dialnumber = \"\"", "Cdialer.disconnect() -> Empty"}));

  // Both attempts failing ends the click without a word.
  script->Fail("Cdialer.disconnect", "refused");
  EXPECT_EQ(ClickDisconnect(), 1);
  EXPECT_EQ(dialers, 3);
  EXPECT_TRUE(ui.messages.empty());
}

// ---- new Outlook explorers ----

TEST_F(EventsTest, NewExplorersWithinOneTickGetOneBarTheEarlierKeepTheirs) {
  // Stored before the connection, so the bar built later for the new explorer has a position to be
  // placed at.
  backend.Write("Addins", "Outlook_top", "77");
  Connect();
  const auto first_bar = OurBar();
  FakeOffice second(script, "Outlook");  // an explorer with command bars of its own
  const auto first_explorer = office.explorer;
  office.explorer = second.explorer;      // active from now on
  // Each event only arms the timer, so three of them within a tick lead to a single build.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Fire(office.explorers, kNewExplorer, {ObjectArg(second.explorer, {iid::kExplorer})}).hresult, hr::kOk);
  }
  EXPECT_TRUE(second.bars.empty());  // not inside the event
  EXPECT_TRUE(clock.Tick(*process, AddinTimer::Timer2));
  EXPECT_FALSE(clock.Tick(*process, AddinTimer::Timer2));  // one-shot
  ASSERT_EQ(second.bars.size(), 1u);
  const auto bar = second.bars[0];
  EXPECT_EQ(bar->Stored("Name").ToText(), "Dorvane Addin");
  EXPECT_EQ(second.ControlsOf(bar).size(), 6u);
  EXPECT_EQ(SinksPerButton(bar, second), kOneSinkEach);
  EXPECT_EQ(bar->Stored("Top").ToInteger(), 77);  // placed as stored
  // Holds the later explorers only. The first explorer's bar, made at the connection, has no entry
  // here.
  EXPECT_EQ(process->outlook_windows.size(), 1u);
  // Only the first explorer's close is heard.
  EXPECT_TRUE(connector.SinksOn(second.explorer).empty());
  EXPECT_EQ(connector.SinksOn(first_explorer).size(), 1u);

  // Both bars dial.
  EXPECT_EQ(Click(office.ControlsOf(first_bar).at(1)), 1);
  // Index 1 is the button whose click ends in the dialer's disconnect, which makes the number of
  // handled clicks easy to count. Two clicks on two bars must give 2.
  EXPECT_EQ(Click(second.ControlsOf(bar).at(1)), 1);
  EXPECT_EQ(Disconnects(), 2);
}

// Explorers announced in every order against the first one, which got its
// bar at the connection: each explorer ends with one bar whose buttons have
// one click sink each, and a click dials once.
class ExplorersTest : public EventsTest {
 public:
  // Sharing the script puts both explorers' calls into one log and under the same scripted
  // failures.
  ExplorersTest() : second(script, "Outlook") {}
  void TestBody() override {}

  void Announce(const std::shared_ptr<FakeObject>& explorer) {
    EXPECT_EQ(Fire(office.explorers, kNewExplorer, {ObjectArg(explorer, {iid::kExplorer})}).hresult, hr::kOk);
  }
  // The result is dropped, so a case can tick whether or not its event armed the timer.
  void Tick() { clock.Tick(*process, AddinTimer::Timer2); }

  FakeOffice second;  // an explorer with command bars of its own
};

struct ExplorerCase {
  const char* what;
  // Starts with the first explorer active and its bar built. Assigning office.explorer changes
  // which explorer is active, independently of the one an event names.
  std::function<void(ExplorersTest&)> steps;
  bool second_bar;  // the second explorer has a bar at the end
};

void PrintTo(const ExplorerCase& c, std::ostream* os) { *os << c.what; }

class ExplorerTable : public ::testing::TestWithParam<ExplorerCase> {};

// The cases vary the order of announcement, activation and tick. In the first one the tick comes
// while the old explorer is still active and the new one gets its bar all the same, so the build
// has to go by the explorer announced.
const ExplorerCase kExplorers[] = {
    {"added, and shown only after the tick",
     [](ExplorersTest& t) {
       t.Announce(t.second.explorer);
       t.Tick();
       t.office.explorer = t.second.explorer;
     },
     true},
    {"shown at once",
     [](ExplorersTest& t) {
       t.Announce(t.second.explorer);
       t.office.explorer = t.second.explorer;
       t.Tick();
     },
     true},
    {"the first explorer announced twice",
     [](ExplorersTest& t) {
       t.Announce(t.office.explorer);
       t.Announce(t.office.explorer);
       t.Tick();
     },
     false},
    {"the second announced in one tick, then again in the next, the first active",
     [](ExplorersTest& t) {
       t.Announce(t.second.explorer);
       t.Announce(t.second.explorer);
       t.Tick();
       t.Announce(t.second.explorer);
       t.Tick();
     },
     true},
    {"both in one tick, the second active",
     [](ExplorersTest& t) {
       t.Announce(t.office.explorer);
       t.Announce(t.second.explorer);
       t.office.explorer = t.second.explorer;
       t.Tick();
     },
     true},
    {"an event that names no explorer, the first active",
     [](ExplorersTest& t) {
       EXPECT_EQ(t.Fire(t.office.explorers, kNewExplorer, {ValueArg(Value::Of(late::ObjectPtr()), vt::kDispatch)}).hresult,
                 hr::kOk);
       t.Tick();
     },
     false},
};

TEST_P(ExplorerTable, EachExplorerHasOneBarWithOneSinkPerButton) {
  const ExplorerCase& c = GetParam();
  ExplorersTest t;
  t.Connect();
  const auto first_bar = t.OurBar();
  ASSERT_NE(first_bar, nullptr);
  c.steps(t);
  EXPECT_EQ(t.office.bars.size(), 1u) << c.what;
  EXPECT_EQ(t.SinksPerButton(first_bar, t.office), kOneSinkEach) << c.what;
  ASSERT_EQ(t.second.bars.size(), c.second_bar ? 1u : 0u) << c.what;
  EXPECT_EQ(t.process->outlook_windows.size(), c.second_bar ? 1u : 0u) << c.what;
  EXPECT_EQ(t.Click(t.office.ControlsOf(first_bar).at(1)), 1) << c.what;
  if (c.second_bar) {
    EXPECT_EQ(t.SinksPerButton(t.second.bars[0], t.second), kOneSinkEach) << c.what;
    EXPECT_EQ(t.Click(t.second.ControlsOf(t.second.bars[0]).at(1)), 1) << c.what;
  }
  // One disconnect per click. A button with two sinks, or two bars answering the same click, would
  // raise the count.
  EXPECT_EQ(t.Disconnects(), c.second_bar ? 2 : 1) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Orders, ExplorerTable, ::testing::ValuesIn(kExplorers));

TEST_F(ExplorersTest, AnExplorerWhoseBuildFailedGetsItsSinksWhenAnnouncedAgain) {
  Connect();
  // The build stops after three buttons got their sinks.
  connector.FailAdvise("CommandBarButton CommandBarButtonEvents", 3);
  Announce(second.explorer);
  Tick();
  ASSERT_EQ(second.bars.size(), 1u);
  const auto bar = second.bars[0];
  // The fourth advise fails and ends the build, so the bar exists with all its buttons, but only
  // the first three are connected.
  EXPECT_EQ(SinksPerButton(bar, second), (std::vector<std::size_t>{1, 1, 1, 0, 0, 0}));
  // Announced again while advising still fails: what works stays as it is.
  Announce(second.explorer);
  Tick();
  EXPECT_EQ(SinksPerButton(bar, second), (std::vector<std::size_t>{1, 1, 1, 0, 0, 0}));
  connector.UnfailAdvise("CommandBarButton CommandBarButtonEvents");
  Announce(second.explorer);
  Tick();
  EXPECT_EQ(second.bars.size(), 1u);
  // The completed build must find the existing bar and fill the gaps. Connecting every button
  // afresh would give {2, 2, 2, 1, 1, 1}, and building anew would give a second bar.
  EXPECT_EQ(SinksPerButton(bar, second), kOneSinkEach);
  EXPECT_EQ(process->outlook_windows.size(), 1u);
  EXPECT_EQ(Click(second.ControlsOf(bar).at(1)), 1);
  EXPECT_EQ(Disconnects(), 1);
}

TEST_F(EventsTest, ATickAfterTheShutdownBeganBuildsNothing) {
  Connect();
  FakeOffice second(script, "Outlook");
  office.explorer = second.explorer;
  Fire(office.explorers, kNewExplorer, {ObjectArg(second.explorer, {iid::kExplorer})});
  addin->OnBeginShutdown();
  // The shutdown disarms the timer, but that cannot recall a tick already under way. The handler,
  // called directly below, must therefore check for the shutdown itself.
  EXPECT_FALSE(clock.Armed(AddinTimer::Timer2));
  process->Timer2Timer();  // a tick already on its way
  EXPECT_TRUE(second.bars.empty());
  EXPECT_TRUE(process->outlook_windows.empty());
}

// ---- Word's document windows ----

class WordEventsTest : public EventsTest {
 public:
  WordEventsTest() : EventsTest("Microsoft Word") {}
  void DocumentChange() { EXPECT_EQ(Fire(office.application, kDocumentChange).hresult, hr::kOk); }
  // Connected, with the bar that Word's first document brings.
  std::shared_ptr<FakeObject> FirstDocument() {
    // In Word the connection alone brings no bar: the document change arms Timer3, and its tick
    // builds one. The result may be null if that fails, so callers check it.
    Connect();
    DocumentChange();
    EXPECT_TRUE(clock.Tick(*process, AddinTimer::Timer3));
    return OurBar();
  }
};

TEST_F(WordEventsTest, EachRebuildLeavesOneClickSinkPerButton) {
  Connect();
  EXPECT_EQ(OurBar(), nullptr);  // no bar before the first document
  DocumentChange();
  DocumentChange();
  EXPECT_TRUE(clock.Tick(*process, AddinTimer::Timer3));
  EXPECT_FALSE(clock.Tick(*process, AddinTimer::Timer3));
  const auto bar = OurBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(process->TrackedBar, process->word_window->FCommandBar);
  for (int switches = 0; switches < 3; ++switches) {
    // A weak pointer does not keep the replaced object alive, so expired() below proves that
    // nothing else still holds it once the tick is over.
    std::weak_ptr<T> before = process->word_window;
    DocumentChange();
    ASSERT_TRUE(clock.Tick(*process, AddinTimer::Timer3));
    EXPECT_TRUE(before.expired());
  }
  EXPECT_EQ(office.bars.size(), 1u);
  EXPECT_EQ(OurBar(), bar);  // taken over
  // The bar has been built once and rebuilt three times. If replaced objects left their sinks
  // behind, each button would now have four.
  EXPECT_EQ(SinksPerButton(bar, office), kOneSinkEach);
  EXPECT_EQ(Click(office.ControlsOf(bar).at(1)), 1);
  EXPECT_EQ(Disconnects(), 1);
}

TEST_F(WordEventsTest, AnObjectReplacedDuringItsClickGoesOnceTheClickReturns) {
  const auto bar = FirstDocument();
  ASSERT_NE(bar, nullptr);
  std::weak_ptr<T> old = process->word_window;
  ui.typed = "0711 4455";
  // Runs while the prompt opened by the click is up, so the object handling the click is replaced
  // in mid-call. It must live until its handler returns, yet its sinks must already be off the
  // bar, or the buttons would have two each.
  ui.while_open = [&] {
    DocumentChange();
    ASSERT_TRUE(clock.Tick(*process, AddinTimer::Timer3));
    EXPECT_FALSE(old.expired());  // its click still runs
    EXPECT_NE(process->word_window, old.lock());
    EXPECT_EQ(SinksPerButton(bar, office), kOneSinkEach);
  };
  EXPECT_EQ(Click(office.ControlsOf(bar).at(3)), 1);  // Manual
  EXPECT_TRUE(old.expired());
  const auto calls = DialerCalls();
  // The replaced object still finishes its work: the number typed into its prompt is dialed, and
  // dialed once.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Cdialer.makecall() -> Empty"), 1);
  EXPECT_EQ(SinksPerButton(bar, office), kOneSinkEach);
}

// A rebuild that fails on any call, once, leaves the bar working as it was:
// the object that served it stays until a new one has all its sinks.
struct RebuildFailure {
  const char* what;
  std::function<void(WordEventsTest&)> fail, unfail;
};

void PrintTo(const RebuildFailure& c, std::ostream* os) { *os << c.what; }

// The member's name serves both as the case's label and as what the script refuses. Only the
// pointer is captured, so it has to be a string literal or something else that outlives the table.
RebuildFailure Member(const char* member) {
  return {member, [member](WordEventsTest& t) { t.script->Fail(member, "refused"); },
          [member](WordEventsTest& t) { t.script->Unfail(member); }};
}

// successes is how many advise calls still go through before they start failing: 0 stops at the
// first button, 3 at the fourth.
RebuildFailure Advising(const char* what, int successes) {
  return {what,
          [successes](WordEventsTest& t) { t.connector.FailAdvise("CommandBarButton CommandBarButtonEvents", successes); },
          [](WordEventsTest& t) { t.connector.UnfailAdvise("CommandBarButton CommandBarButtonEvents"); }};
}

class RebuildFailureTable : public ::testing::TestWithParam<RebuildFailure> {};

// Covers the calls of a rebuild from finding the bar and its buttons, through setting their looks
// and the bar's place, to connecting the sinks.
const RebuildFailure kRebuildFailures[] = {
    Member("Application.CommandBars"),     Member("CommandBars.Count"),        Member("CommandBars.Item"),
    Member("CommandBar.Name"),             Member("CommandBar.Controls"),      Member("CommandBarControls.Count"),
    Member("CommandBarControls.Item"),     Member("CommandBarButton.Type"),    Member("CommandBarButton.Caption"),
    Member("CommandBarButton.Style"),      Member("CommandBarButton.Visible"), Member("CommandBarButton.TooltipText"),
    Member("CommandBar.Top"),              Advising("the first button's advise", 0),
    Advising("the fourth button's advise", 3),
};

class RebuildFixture : public WordEventsTest {
 public:
  void TestBody() override {}
};

TEST_P(RebuildFailureTable, TheBarKeepsOneWorkingSinkPerButton) {
  const RebuildFailure& c = GetParam();
  RebuildFixture t;
  const auto bar = t.FirstDocument();
  ASSERT_NE(bar, nullptr);
  c.fail(t);
  t.DocumentChange();
  ASSERT_TRUE(t.clock.Tick(*t.process, AddinTimer::Timer3)) << c.what;
  // The failure covers only the one tick. It is lifted before the checks so that they and the
  // click work on a host that answers normally.
  c.unfail(t);
  EXPECT_EQ(t.OurBar(), bar) << c.what;
  // Neither none nor two. When the fourth advise fails, the new object has already connected three
  // buttons beside the old one's six. Unless it lets go of those, the bar would show {2, 2, 2, 1,
  // 1, 1}.
  EXPECT_EQ(t.SinksPerButton(bar, t.office), kOneSinkEach) << c.what;
  EXPECT_EQ(t.Click(t.office.ControlsOf(bar).at(1)), 1) << c.what;
  EXPECT_EQ(t.Disconnects(), 1) << c.what;

  // The next document change builds it as usual.
  std::weak_ptr<T> before = t.process->word_window;
  t.DocumentChange();
  ASSERT_TRUE(t.clock.Tick(*t.process, AddinTimer::Timer3)) << c.what;
  EXPECT_TRUE(before.expired()) << c.what;
  EXPECT_EQ(t.SinksPerButton(bar, t.office), kOneSinkEach) << c.what;
  EXPECT_EQ(t.Click(t.office.ControlsOf(bar).at(1)), 1) << c.what;
  EXPECT_EQ(t.Disconnects(), 2) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Calls, RebuildFailureTable, ::testing::ValuesIn(kRebuildFailures));

TEST_F(WordEventsTest, AFirstBuildThatStopsKeepsWhatItConnectedAndTheNextTakesOver) {
  Connect();
  connector.FailAdvise("CommandBarButton CommandBarButtonEvents", 2);
  DocumentChange();
  ASSERT_TRUE(clock.Tick(*process, AddinTimer::Timer3));
  const auto bar = OurBar();
  ASSERT_NE(bar, nullptr);
  // Without an earlier object to fall back on, a partial build is kept, so its two connected
  // buttons work. The next build replaces it and must leave one sink on each button, not two on
  // the first two.
  EXPECT_EQ(SinksPerButton(bar, office), (std::vector<std::size_t>{1, 1, 0, 0, 0, 0}));
  connector.UnfailAdvise("CommandBarButton CommandBarButtonEvents");
  DocumentChange();
  ASSERT_TRUE(clock.Tick(*process, AddinTimer::Timer3));
  EXPECT_EQ(SinksPerButton(bar, office), kOneSinkEach);
}

TEST_F(WordEventsTest, ATickAfterTheShutdownBeganBuildsNothing) {
  Connect();
  DocumentChange();
  addin->OnBeginShutdown();
  // Called directly, like a tick that was already on its way when the shutdown began. The document
  // change before it had asked for a build.
  process->Timer3Timer();
  EXPECT_EQ(OurBar(), nullptr);
  EXPECT_EQ(process->word_window, nullptr);
}

// ---- saving the bar state ----

struct SaveCase {
  const char* what;
  const char* host;
  const char* fail;  // a member of the bar that fails, or ""
  // The complete expectation: a name missing here must not be in the store after the save.
  std::map<std::string, std::string> written;
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.what; }

class SaveTable : public ::testing::TestWithParam<SaveCase> {};

class SaveFixture : public EventsTest {
 public:
  explicit SaveFixture(const char* host) : EventsTest(host) {}
  void TestBody() override {}
};

// The values are written in the order visible, top, left, row index. When reading Left fails, the
// first two are already stored and stay, while the left and the row index are never written.
const SaveCase kSaves[] = {
    {"Outlook's first explorer closes", "Outlook", "",
     {{"Outlook", "0"}, {"Outlook_top", "120"}, {"Outlook_left", "5"}, {"Outlook_rowindex", "4"}}},
    {"Word quits", "Microsoft Word", "",
     {{"Microsoft Word", "0"},
      {"Microsoft Word_top", "120"},
      {"Microsoft Word_left", "5"},
      {"Microsoft Word_rowindex", "4"}}},
    {"a failing read ends the save quietly", "Outlook", "CommandBar.Left", {{"Outlook", "0"}, {"Outlook_top", "120"}}},
};

TEST_P(SaveTable, StoresTheTrackedBar) {
  const SaveCase& c = GetParam();
  SaveFixture f(c.host);
  f.Connect();
  const bool word = std::string(c.host) == "Microsoft Word";
  if (word) {
    // Word quitting before its first document has no bar to save.
    EXPECT_EQ(f.Fire(f.office.application, kWordQuit).hresult, hr::kOk);
    EXPECT_FALSE(f.backend.Read("Addins", "Microsoft Word_top"));
    // The quit above must not use up the save: Word's quit is raised again below, once this
    // document has brought a bar.
    f.Fire(f.office.application, kDocumentChange);
    f.clock.Tick(*f.process, AddinTimer::Timer3);
  }
  const auto bar = f.OurBar();
  ASSERT_NE(bar, nullptr);
  bar->Put("Visible", Value::Of(false));
  bar->Put("Top", Value::Of(120));
  bar->Put("Left", Value::Of(5));
  bar->Put("RowIndex", Value::Of(4));
  // Set after the bar has its values and before the event, so the failure meets the add-in's
  // reading and not the test's own preparation.
  if (*c.fail) f.script->Fail(c.fail, "refused");
  const SinkResult result = word ? f.Fire(f.office.application, kWordQuit) : f.Fire(f.office.explorer, kExplorerClose);
  EXPECT_EQ(result.hresult, hr::kOk) << c.what;
  for (const char* suffix : {"", "_top", "_left", "_rowindex"}) {
    const std::string name = std::string(word ? "Microsoft Word" : "Outlook") + suffix;
    const auto it = c.written.find(name);
    EXPECT_EQ(f.backend.Read("Addins", name), it == c.written.end() ? std::nullopt : std::optional(it->second))
        << c.what << ": " << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Triggers, SaveTable, ::testing::ValuesIn(kSaves));

// ---- the tear-down ----

TEST_F(ContextMenuTest, UnloadingLetsGoOfEveryWindowsClicksButLeavesTheirBars) {
  Connect();
  FakeOffice second(script, "Outlook");
  office.explorer = second.explorer;
  Fire(office.explorers, kNewExplorer, {ObjectArg(second.explorer, {iid::kExplorer})});
  clock.Tick(*process, AddinTimer::Timer2);
  // The menu asks the active explorer for its folder, and that is now the second one. The fixture
  // gave a folder to the first only, so without this the display would fail.
  second.explorer->Property("CurrentFolder", Value::Of(late::ObjectPtr(folder)));
  ShowMenu();
  ASSERT_EQ(EntrySinks(), 2u);
  // The menu is still open and no close has come, so the entries must be removed on the spot. A
  // removal left for later would run after the add-in has gone, hence the empty queue and the
  // unset later at the end.
  addin->OnDisconnection(1);
  EXPECT_EQ(connector.Live(), 0u);
  EXPECT_TRUE(Entries().empty());
  ASSERT_EQ(second.bars.size(), 1u);  // the later explorer's bar and buttons stay
  EXPECT_EQ(second.ControlsOf(second.bars[0]).size(), 6u);
  // The buttons remain but nothing of the add-in listens on them any more.
  EXPECT_EQ(SinksPerButton(second.bars[0], second), std::vector<std::size_t>(6, 0));
  EXPECT_TRUE(clock.queue.empty());
  EXPECT_FALSE(clock.later);
}

TEST_F(WordEventsTest, UnloadingLetsGoOfTheWindowsClicksButLeavesItsBar) {
  const auto bar = FirstDocument();
  ASSERT_NE(bar, nullptr);
  // The host announces the shutdown before the disconnection. The sinks must be gone after both,
  // while the bar stays the same object with its six buttons.
  addin->OnBeginShutdown();
  addin->OnDisconnection(0);
  EXPECT_EQ(connector.Live(), 0u);
  EXPECT_EQ(OurBar(), bar);
  EXPECT_EQ(office.ControlsOf(bar).size(), 6u);
  EXPECT_EQ(process->word_window, nullptr);
}

}  // namespace
}  // namespace dorvane::comaddin

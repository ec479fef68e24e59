// The add-in object T over a fake Office host: OnConnection for each host
// and sink failure, the command bar, its stored state, both tear-downs, the
// call-control commands and the manual dial.
#include "addin_object.h"

#include <gtest/gtest.h>

#include "addin_fixture.h"
#include "office_fakes.h"

namespace dorvane::comaddin {
namespace {

using late::FakeBinder;
using late::FakeObject;
using late::FakeScript;
using late::Value;
using testing::FakeConnector;
using testing::FakeOffice;
using testing::FakeUi;
using testing::AddinTest;

// ---- OnConnection ----

struct ConnectionCase {
  const char* what;
  const char* host;
  bool explorer;
  std::vector<std::string> fail_advise;  // "<source kind> <interface>"
  std::vector<std::string> advised;      // the connector's log
  std::vector<std::string> messages;     // message boxes
  bool bar;                              // a bar named "Dorvane Addin" exists
  bool host_kept;                        // the host application is kept
};

void PrintTo(const ConnectionCase& c, std::ostream* os) { *os << c.what; }

class ConnectionTest : public ::testing::TestWithParam<ConnectionCase> {};

class ConnectionFixture : public AddinTest {
 public:
  ConnectionFixture(const ConnectionCase& c) : AddinTest(c.host, c.explorer) {}
  void TestBody() override {}
};

const std::vector<std::string> kButtonAdvises(6, "advise CommandBarButton CommandBarButtonEvents");

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const ConnectionCase kConnectionCases[] = {
    {"Outlook with its explorer", "Outlook", true, {},
     Join(kButtonAdvises, {"advise Explorers ExplorersEvents", "advise Application ApplicationEvents_11",
                           "advise Explorer ExplorerEvents_10"}),
     {}, true, true},
    {"Outlook without an explorer: no bar, the explorer sink silently missing", "Outlook", false, {},
     {"advise Explorers ExplorersEvents", "advise Application ApplicationEvents_11"}, {}, false, true},
    {"Outlook's new-explorer sink fails", "Outlook", true, {"Explorers ExplorersEvents"},
     Join(kButtonAdvises, {"advise Explorers ExplorersEvents !! failed", "advise Application ApplicationEvents_11",
                           "advise Explorer ExplorerEvents_10"}),
     {"error outlook eventsink"}, true, true},
    {"Outlook's application sink fails", "Outlook", true, {"Application ApplicationEvents_11"},
     Join(kButtonAdvises, {"advise Explorers ExplorersEvents", "advise Application ApplicationEvents_11 !! failed",
                           "advise Explorer ExplorerEvents_10"}),
     {"error outlook context eventsink"}, true, true},
    {"Outlook's explorer sink fails silently", "Outlook", true, {"Explorer ExplorerEvents_10"},
     Join(kButtonAdvises, {"advise Explorers ExplorersEvents", "advise Application ApplicationEvents_11",
                           "advise Explorer ExplorerEvents_10 !! failed"}),
     {}, true, true},
    {"Word: its sink, no bar", "Microsoft Word", true, {}, {"advise Application WordApplicationEvents2"}, {}, false,
     true},
    {"Word's sink fails", "Microsoft Word", true, {"Application WordApplicationEvents2"},
     {"advise Application WordApplicationEvents2 !! failed"}, {"error word eventsink"}, false, true},
    {"Excel: the bar, no sink", "Microsoft Excel", true, {}, kButtonAdvises, {}, true, true},
    {"another host", "Microsoft Access", true, {}, {}, {}, false, false},
};

TEST_P(ConnectionTest, SetsUpWhatTheHostNeeds) {
  const ConnectionCase& c = GetParam();
  ConnectionFixture f(c);
  for (const auto& fail : c.fail_advise) f.connector.FailAdvise(fail);
  f.Connect();
  EXPECT_EQ(f.connector.log, c.advised) << c.what;
  EXPECT_EQ(f.ui.messages, c.messages) << c.what;
  EXPECT_EQ(f.OurBar() != nullptr, c.bar) << c.what;
  EXPECT_EQ(f.process->host_application != nullptr, c.host_kept) << c.what;
  const bool supported = std::string(c.host) != "Microsoft Access";
  if (supported) {
    EXPECT_TRUE(f.ui.errors.empty()) << c.what;
    EXPECT_EQ(f.opened, 2) << c.what;  // kept, and one for the three reads
    EXPECT_EQ(f.ole_init, 1) << c.what;
    EXPECT_NE(f.process->Form1, nullptr) << c.what;
  } else {
    EXPECT_EQ(f.ui.errors, std::vector<std::string>{"This Com-AddIn supports only Word, Excel und Outlook."});
    EXPECT_EQ(f.opened, 0);  // no settings read, no form, no OLE
    EXPECT_EQ(f.ole_init, 0);
    EXPECT_EQ(f.process->Form1, nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Hosts, ConnectionTest, ::testing::ValuesIn(kConnectionCases));

TEST_F(AddinTest, WithoutSettingsTheAddinSpeaksGermanWithTheDefaultOutsideLine) {
  Connect();
  EXPECT_EQ(process->values.language, 0);
  EXPECT_EQ(process->values.outside_line_code, "0");
  EXPECT_TRUE(process->values.strip_switch);
  EXPECT_EQ(Buttons(OurBar()).at(0), "Wählen/3/shown/Wählen");
}

// ---- the command bar ----

struct BarCase {
  const char* what;
  const char* host;
  int language;
  std::function<void(FakeOffice&)> before;  // bars and controls already there
  std::map<std::string, std::string> stored;  // section "Addins"
  const char* fail;                           // a member that fails, or ""
  std::vector<std::string> buttons;
  bool visible;
  int top, left, row;
  std::size_t bars;
};

void PrintTo(const BarCase& c, std::ostream* os) { *os << c.what; }

class BarTest : public ::testing::TestWithParam<BarCase> {};

const std::vector<std::string> kGerman = {"Wählen/3/shown/Wählen",   "Trennen/2/shown/Trennen",
                                          "Annehmen/2/shown/Annehmen", "Manuell/2/shown/Manuelle Wahl",
                                          "Dorvane/2/shown/Dorvane aktivieren",
                                          "Adressbuch/2/hidden/Exchange Adressbuch"};
const std::vector<std::string> kEnglish = {"Dial/3/shown/Dial",     "Disconnect/2/shown/Disconnect",
                                           "Answer/2/shown/Answer", "Manual/2/shown/Manual dial",
                                           "Dorvane/2/shown/Activate Dorvane",
                                           "Adressbook/2/hidden/Exchange Adressbook"};

const BarCase kBarCases[] = {
    {"no bar yet: added, shown by default in Outlook", "Outlook", 0, nullptr, {}, "", kGerman, true, 10, 20, 3, 1},
    {"English captions", "Outlook", 1, nullptr, {}, "", kEnglish, true, 10, 20, 3, 1},
    {"a language above 1 is English too", "Microsoft Excel", 7, nullptr, {}, "", kEnglish, false, 10, 20, 3, 1},
    {"Excel's bar is hidden by default", "Microsoft Excel", 0, nullptr, {}, "", kGerman, false, 10, 20, 3, 1},
    {"a bar with three controls: taken over, three added",
     "Microsoft Excel", 0,
     [](FakeOffice& o) {
       auto bar = o.AddBar("Dorvane Addin");
       for (int i = 0; i < 3; ++i) o.AddControl(bar);
     },
     {}, "", kGerman, false, 10, 20, 3, 1},
    {"two bars of the name: the later one is used", "Microsoft Excel", 0,
     [](FakeOffice& o) {
       o.AddBar("Dorvane Addin");
       o.AddBar("Standard");
       o.AddBar("Dorvane Addin");
     },
     {}, "", kGerman, false, 10, 20, 3, 3},
    {"a control that is no button keeps its place behind the six", "Microsoft Excel", 0,
     [](FakeOffice& o) {
       auto bar = o.AddBar("Dorvane Addin");
       o.AddControl(bar);
       o.AddControl(bar, 10);
     },
     {}, "", Join(kGerman, {"<other>"}), false, 10, 20, 3, 1},
    {"stored state restored", "Microsoft Excel", 0, nullptr,
     {{"Microsoft Excel", "1"}, {"Microsoft Excel_top", "55"}, {"Microsoft Excel_left", "66"},
      {"Microsoft Excel_rowindex", "2"}},
     "", kGerman, true, 55, 66, 2, 1},
    {"a stored value that is no number leaves the host's", "Microsoft Excel", 0, nullptr,
     {{"microsoft excel", "1"}, {"Microsoft Excel_top", "high"}, {"Microsoft Excel_left", "66"}}, "", kGerman, true,
     10, 66, 3, 1},
    {"Outlook hidden by its stored switch", "Outlook", 0, nullptr, {{"Outlook", "0"}}, "", kGerman, false, 10, 20, 3,
     1},
    {"a failure midway keeps what was built", "Microsoft Excel", 0, nullptr, {}, "CommandBarButton.TooltipText",
     {"Wählen/3/shown/"}, false, 10, 20, 3, 1},
    {"the icon failing is no failure", "Microsoft Excel", 0, nullptr, {}, "CommandBarButton.Picture", kGerman, false,
     10, 20, 3, 1},
};

TEST_P(BarTest, BuildsTheBarOfTheWindow) {
  const BarCase& c = GetParam();
  ConnectionFixture f(ConnectionCase{c.what, c.host, true, {}, {}, {}, true, true});
  f.backend.Write("program", "language", std::to_string(c.language));
  for (const auto& [name, value] : c.stored) f.backend.Write("Addins", name, value);
  if (c.before) c.before(f.office);
  if (*c.fail) f.script->Fail(c.fail, "refused");
  f.Connect();
  auto bar = f.OurBar();
  ASSERT_NE(bar, nullptr) << c.what;
  EXPECT_EQ(f.Buttons(bar), c.buttons) << c.what;
  EXPECT_EQ(f.office.bars.size(), c.bars) << c.what;
  if (!*c.fail) {
    EXPECT_EQ(bar->Stored("Visible").ToBool(), c.visible) << c.what;
    EXPECT_EQ(bar->Stored("Top").ToInteger(), c.top) << c.what;
    EXPECT_EQ(bar->Stored("Left").ToInteger(), c.left) << c.what;
    EXPECT_EQ(bar->Stored("RowIndex").ToInteger(), c.row) << c.what;
    std::size_t clicks = 0;
    for (const auto& button : f.office.ControlsOf(bar)) clicks += f.connector.SinksOn(button).size();
    EXPECT_EQ(clicks, 6u) << c.what;
  }
  if (std::string(c.fail) != "CommandBarButton.Picture" && !*c.fail) {
    EXPECT_EQ(f.office.ControlsOf(bar).at(0)->Stored("Picture").ToObject(), f.picture);
    EXPECT_EQ(f.office.ControlsOf(bar).at(0)->Stored("Mask").ToObject(), f.mask);
  }
}

INSTANTIATE_TEST_SUITE_P(Bars, BarTest, ::testing::ValuesIn(kBarCases));

class ExcelTest : public AddinTest {
 protected:
  ExcelTest() : AddinTest("Microsoft Excel") {}
};

TEST_F(ExcelTest, ShutdownSavesTheBarStateAndTheNextStartRestoresIt) {
  Connect();
  auto bar = OurBar();
  bar->Put("Visible", Value::Of(true));
  bar->Put("Top", Value::Of(120));
  bar->Put("Left", Value::Of(5));
  bar->Put("RowIndex", Value::Of(4));
  addin->OnBeginShutdown();
  addin->OnDisconnection(0);
  EXPECT_EQ(backend.Read("addins", "Microsoft Excel"), "1");
  EXPECT_EQ(backend.Read("addins", "Microsoft Excel_top"), "120");
  EXPECT_EQ(backend.Read("addins", "Microsoft Excel_left"), "5");
  EXPECT_EQ(backend.Read("addins", "Microsoft Excel_rowindex"), "4");

  auto next = std::make_shared<T>(*process);
  next->OnConnection(office.application);
  auto again = OurBar();
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, bar);
  EXPECT_TRUE(again->Stored("Visible").ToBool());
  EXPECT_EQ(again->Stored("Top").ToInteger(), 120);
  EXPECT_EQ(again->Stored("RowIndex").ToInteger(), 4);
}

TEST_F(ExcelTest, TheSaveStopsAtItsFirstFailure) {
  Connect();
  script->Fail("CommandBar.Left", "refused");
  EXPECT_THROW(SaveBarState(*process, OurBar()), late::Error);
  EXPECT_EQ(backend.Read("addins", "Microsoft Excel"), "0");
  EXPECT_EQ(backend.Read("addins", "Microsoft Excel_top"), "10");
  EXPECT_FALSE(backend.Read("addins", "Microsoft Excel_left"));
  EXPECT_FALSE(backend.Read("addins", "Microsoft Excel_rowindex"));

  script->Unfail("CommandBar.Left");
  backend.set_fail_writes(true);
  EXPECT_NO_THROW(SaveBarState(*process, OurBar()));
  EXPECT_NO_THROW(SaveBarState(*process, nullptr));
}

// ---- tear-down ----

struct TearDownCase {
  const char* what;
  const char* host;
  std::vector<int> steps;  // -1 OnBeginShutdown, else OnDisconnection(mode)
};

void PrintTo(const TearDownCase& c, std::ostream* os) { *os << c.what; }

class TearDownTest : public ::testing::TestWithParam<TearDownCase> {};

const TearDownCase kTearDowns[] = {
    {"Outlook ends", "Outlook", {-1, 0}},
    {"the user unloads from Outlook", "Outlook", {1}},
    {"Outlook: shutdown begun, then unloaded", "Outlook", {-1, 1}},
    {"Word ends", "Microsoft Word", {-1, 0}},
    {"the user unloads from Word", "Microsoft Word", {1}},
    {"Excel ends", "Microsoft Excel", {-1, 0}},
    {"the user unloads from Excel", "Microsoft Excel", {1}},
};

TEST_P(TearDownTest, LeavesNothingConnectedAndOleBalanced) {
  const TearDownCase& c = GetParam();
  ConnectionFixture f(ConnectionCase{c.what, c.host, true, {}, {}, {}, true, true});
  f.Connect();
  f.process->CdoSession = late::FakeObject::Make("Session", f.script);
  std::dynamic_pointer_cast<late::FakeObject>(f.process->CdoSession)->Method("Logoff", [](const late::Args&) {
    return Value();
  });
  // A command made the dialer object.
  for (const auto& b : f.addin->FButtons) {
    if (b.button) f.Click(b.button);
  }
  auto bar = f.OurBar();
  const std::size_t deleted_before = f.office.deleted.size();
  for (int step : c.steps) {
    if (step < 0) {
      f.addin->OnBeginShutdown();
    } else {
      f.addin->OnDisconnection(step);
    }
  }
  EXPECT_EQ(f.connector.Live(), 0u) << c.what;
  EXPECT_EQ(f.ole_uninit, f.ole_init) << c.what;
  EXPECT_EQ(f.process->host_application, nullptr) << c.what;
  EXPECT_EQ(f.process->connection, nullptr) << c.what;
  EXPECT_EQ(f.process->CdoSession, nullptr) << c.what;
  EXPECT_TRUE(f.process->ShuttingDown) << c.what;
  // The six buttons and the bar are deleted once.
  const std::size_t expected = bar ? 7 : 0;
  EXPECT_EQ(f.office.deleted.size() - deleted_before, expected) << c.what;
  int logoffs = 0;
  for (const auto& line : f.script->calls) logoffs += line.rfind("Session.Logoff", 0) == 0;
  EXPECT_EQ(logoffs, 1) << c.what;
  // A second run finds nothing left.
  f.script->calls.clear();
  f.addin->OnBeginShutdown();
  f.addin->OnDisconnection(1);
  EXPECT_TRUE(f.script->calls.empty()) << c.what;
  EXPECT_EQ(f.ole_uninit, f.ole_init) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Orders, TearDownTest, ::testing::ValuesIn(kTearDowns));

TEST_F(AddinTest, AFailedOleInitializeGetsNoUninitialize) {
  ole_succeeds = false;
  Connect();
  addin->OnDisconnection(1);
  EXPECT_EQ(ole_init, 1);
  EXPECT_EQ(ole_uninit, 0);
}

TEST_F(AddinTest, OneButtonFailingToLetGoLeavesTheOthersUnadvised) {
  Connect();
  script->Fail("CommandBarButton.Delete", "refused");
  connector.FailUnadvise(true);
  addin->OnDisconnection(1);
  // Each button tried on its own, and all sinks are let go.
  int unadvises = 0;
  for (const auto& line : connector.log) unadvises += line.rfind("unadvise CommandBarButton", 0) == 0;
  EXPECT_EQ(unadvises, 6);
  for (const auto& b : addin->FButtons) EXPECT_EQ(b.sink, nullptr);
}

TEST_F(AddinTest, ConnectingAgainClearsShuttingDownAndReadsTheSettingsAgain) {
  Connect();
  TForm1* form = process->Form1.get();
  addin->OnDisconnection(1);
  ASSERT_TRUE(process->ShuttingDown);
  backend.Write("program", "language", "1");
  auto again = std::make_shared<T>(*process);
  again->OnConnection(office.application);
  EXPECT_FALSE(process->ShuttingDown);
  EXPECT_EQ(process->values.language, 1);
  EXPECT_EQ(process->Form1.get(), form);  // one chooser per process
  EXPECT_EQ(connector.Live(), 6u + 3u);
}

// ---- the commands ----

TEST_F(AddinTest, CommandsPutEmptyNameAndNumberThenCallTheirMember) {
  Connect();
  auto& b = addin->FButtons;
  EXPECT_EQ(Click(b[1].button), 1);
  Click(b[2].button);
  Click(b[4].button);
  Click(b[5].button);  // msxbook: both attempts fail silently
  EXPECT_EQ(DialerCalls(), (std::vector<std::string>{
                               "GetActiveOrCreate(\"dorvane.cdialer\") -> <object>",
                               "Cdialer.dialname = \"\"",
                               "Cdialer.dialnumber = \"\"",
                               "Cdialer.disconnect() -> Empty",
                               "Cdialer.dialname = \"\"",
                               "Cdialer.dialnumber = \"\"",
                               "Cdialer.answer() -> Empty",
                               "Cdialer.dialname = \"\"",
                               "Cdialer.dialnumber = \"\"",
                               "Cdialer.activate() -> Empty",
                               "Cdialer.dialname = \"\"",
                               "Cdialer.dialnumber = \"\"",
                               "Cdialer.msxbook() !! Unknown name: msxbook",
                               "GetActiveOrCreate(\"dorvane.cdialer\") -> <object>",
                               "Cdialer.dialname = \"\"",
                               "Cdialer.dialnumber = \"\"",
                               "Cdialer.msxbook() !! Unknown name: msxbook",
                           }));
  // The Dial button is bound and does nothing yet.
  script->calls.clear();
  EXPECT_EQ(Click(b[0].button), 1);
  EXPECT_TRUE(DialerCalls().empty());
}

TEST_F(AddinTest, AFailedCallIsRepeatedOnceWithANewObject) {
  Connect();
  Click(addin->FButtons[2].button);
  script->Fail("Cdialer.answer", "The server has ended.", static_cast<std::int32_t>(0x800706BA));
  script->calls.clear();
  Click(addin->FButtons[2].button);
  EXPECT_EQ(dialers, 2);
  EXPECT_EQ(DialerCalls(), (std::vector<std::string>{
                               "Cdialer.dialname = \"\"", "Cdialer.dialnumber = \"\"",
                               "Cdialer.answer() !! The server has ended.",
                               "GetActiveOrCreate(\"dorvane.cdialer\") -> <object>", "Cdialer.dialname = \"\"",
                               "Cdialer.dialnumber = \"\"", "Cdialer.answer() !! The server has ended."}));
  // Nothing reaches the user; the next click tries again.
  EXPECT_TRUE(ui.messages.empty());
  script->Unfail("Cdialer.answer");
  script->calls.clear();
  Click(addin->FButtons[2].button);
  EXPECT_EQ(DialerCalls().back(), "Cdialer.answer() -> Empty");
}

TEST_F(AddinTest, ManualDialSendsTheTypedTextThroughAFreshObject) {
  Connect();
  Click(addin->FButtons[4].button);  // Activate: an object is cached
  ui.typed = "  ";                    // blanks are sent as typed
  script->calls.clear();
  Click(addin->FButtons[3].button);
  EXPECT_EQ(ui.boxes, std::vector<std::string>{"Manuelle Wahl (V.1.9.0.8) | Bitte Nr. eingeben"});
  EXPECT_EQ(dialers, 2);  // a fresh object although one was cached
  EXPECT_EQ(DialerCalls(), (std::vector<std::string>{"GetActiveOrCreate(\"dorvane.cdialer\") -> <object>",
                                                     "Cdialer.dialname = \"Manuelle Wahl\"",
                                                     "Cdialer.dialnumber = \"  \"", "Cdialer.makecall() -> Empty"}));
}

struct ManualDialCase {
  const char* what;
  int language;
  std::string version;
  int fail_boxes;
  std::string typed;
  std::vector<std::string> boxes;
  bool dialled;
};

void PrintTo(const ManualDialCase& c, std::ostream* os) { *os << c.what; }

class ManualDialTest : public ::testing::TestWithParam<ManualDialCase> {};

const ManualDialCase kManualDials[] = {
    {"nothing typed", 0, "1.9.0.8", 0, "", {"Manuelle Wahl (V.1.9.0.8) | Bitte Nr. eingeben"}, false},
    {"English", 1, "1.9.0.8", 0, "0711 4455", {"Manual dial (V.1.9.0.8) | Enter number"}, true},
    {"no version", 0, "", 0, "0711", {"Manuelle Wahl (V.) | Bitte Nr. eingeben"}, true},
    {"the box fails once", 1, "1.9.0.8", 1, "0711", {"Manual dial (V.?.?.?) | Enter number"}, true},
    {"the box cannot be shown at all", 0, "1.9.0.8", 2, "0711", {}, false},
};

TEST_P(ManualDialTest, AsksAndDials) {
  const ManualDialCase& c = GetParam();
  ConnectionFixture f(ConnectionCase{c.what, "Microsoft Excel", true, {}, {}, {}, true, true});
  f.backend.Write("program", "language", std::to_string(c.language));
  f.version = c.version;
  f.Connect();
  f.ui.fail_boxes = c.fail_boxes;
  f.ui.typed = c.typed;
  f.Click(f.addin->FButtons[3].button);
  EXPECT_EQ(f.ui.boxes, c.boxes) << c.what;
  const auto calls = f.DialerCalls();
  EXPECT_EQ(!calls.empty() && calls.back() == "Cdialer.makecall() -> Empty", c.dialled) << c.what;
  if (c.dialled) {
    EXPECT_EQ(calls.at(2), "Cdialer.dialnumber = \"" + c.typed + "\"");
  }
}

INSTANTIATE_TEST_SUITE_P(Boxes, ManualDialTest, ::testing::ValuesIn(kManualDials));

TEST_F(AddinTest, UnloadedWhileTheBoxIsOpenTheClickDialsNothing) {
  Connect();
  ui.typed = "0711 4455";
  std::weak_ptr<T> weak = addin;
  ui.while_open = [&] {
    addin->OnDisconnection(1);
    addin.reset();  // the host lets the object go
    EXPECT_FALSE(weak.expired());  // the click keeps it
  };
  // The host holds the sink while it calls it.
  auto sinks = connector.SinksOn(addin->FButtons[3].button);
  ASSERT_EQ(sinks.size(), 1u);
  bool cancel = false;
  DispCall call{1, kDispatchMethod, {testing::BoolRef(&cancel), testing::ObjectArg(addin->FButtons[3].button, {iid::kCommandBarButton})}, {}};
  script->calls.clear();
  EXPECT_EQ(sinks[0]->Invoke(call).hresult, hr::kOk);
  EXPECT_TRUE(weak.expired());
  EXPECT_TRUE(DialerCalls().empty());
  EXPECT_EQ(ui.boxes.size(), 1u);
}

}  // namespace
}  // namespace dorvane::comaddin

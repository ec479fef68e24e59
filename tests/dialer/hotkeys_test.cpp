// The global hotkeys: what is registered for which settings, what each
// hotkey does, and the selection hand-over against a fake keyboard and
// clipboard (order of the keys and waits, the modifier wait, console
// windows, the user's clipboard put back, one hand-over at a time) for the
// hotkey and for the automation member `dialselected`.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "automation.h"
#include "automation_target.h"
#include "call_fixture.h"
#include "hotkeys.h"

namespace dorvane {
namespace {

using testing::CallFixture;
using testing::kCallA;
using Strings = std::vector<std::string>;

// The tests place the call file under this path and set no other, so it has to be the path the
// form looks under by default.
constexpr const char* kCallFile = "c:\\call\\call.txt";

// Records requests in the order they arrive, so tests can compare whole lists, including the
// sequence of registration, without touching the system's hotkeys.
class FakeHotkeyPort : public HotkeyPort {
 public:
  std::vector<Hotkey> registered;
  std::vector<int> unregistered;
  void Register(int id, unsigned modifiers, unsigned key) override { registered.push_back({id, modifiers, key}); }
  void Unregister(int id) override { unregistered.push_back(id); }
};

// The keyboard and the clipboard. Its log is the dial window's event log, so
// keys, waits and message processing come out in one order.
class FakeSelection : public SelectionPort, public ClipboardPort {
 public:
  // Keeps a reference, so the log must outlive this object. In HotkeyFixture it belongs to the
  // base class, which is built first and destroyed last.
  explicit FakeSelection(Strings& log) : log_(log) {}

  // No value means there is no text at all, which is different from an empty string.
  std::optional<std::string> clipboard;
  // What the foreground program copies on Ctrl+Insert or Ctrl+C (nothing
  // when unset).
  std::optional<std::string> selection;
  bool console = false;
  int modifier_polls_down = 0;  // this many polls find a modifier held
  bool empty_fails = false;

  std::optional<std::string> ClipboardText() override { return clipboard; }
  // The two interfaces read under different names, but both see the one field. What the hand-over
  // copies is therefore what the form finds when it dials from the clipboard.
  std::optional<std::string> Text() override { return clipboard; }
  void EmptyClipboard() override {
    // Throws before logging or clearing, so a failed attempt leaves the text in place and no
    // "empty" in the log.
    if (empty_fails) throw std::runtime_error("Cannot open clipboard");
    log_.push_back("empty");
    clipboard.reset();
  }
  void SetClipboardText(const std::string& text) override {
    log_.push_back("set '" + text + "'");
    clipboard = text;
  }
  bool ModifierKeysDown() override {
    // Each poll uses up one count: with 3, three polls report a held key and the fourth reports
    // none. A large number acts as a key that is never let go.
    if (modifier_polls_down == 0) return false;
    --modifier_polls_down;
    return true;
  }
  bool ForegroundIsConsole() override { return console; }
  void ActivateForegroundWindow() override { log_.push_back("activate"); }
  void SendKey(SimulatedKey key, bool up) override {
    // Indexed by the enum's value, so this list has to follow the order of SimulatedKey.
    static const char* const names[] = {"Ctrl", "Ins", "C"};
    log_.push_back(std::string(up ? "up " : "down ") + names[static_cast<int>(key)]);
    if (key == SimulatedKey::Control) control_ = !up;
    // The copy happens when the second key goes down while Ctrl is held, so a wrong key order
    // copies nothing. Without a selection the clipboard stays as it is, like a program with
    // nothing marked.
    if (!up && control_ && key != SimulatedKey::Control && selection) clipboard = selection;
  }
  void BringApplicationToFront() override { log_.push_back("front"); }

 private:
  Strings& log_;
  bool control_ = false;
};

// Puts the hotkeys over the fake port and the fake selection, with the call fixture's form and
// tray beneath. The selection logs into view.events, so the fakes must be declared before hotkeys,
// which refers to them.
struct HotkeyFixture : CallFixture {
  FakeHotkeyPort port;
  FakeSelection selection{view.events};
  DialWindowHotkeys hotkeys{form, tray, port, selection};

  HotkeyFixture() {
    // Starts from the ports the base fixture supplies and exchanges just the clipboard, so the
    // other hooks keep working.
    CallPorts ports = hooks.Ports();
    ports.clipboard = &selection;
    form.AttachCallPorts(ports);
    // The idle pattern enables the clipboard button, without which a hand-over does not dial. The
    // log is emptied afterwards so that it starts with the steps of the hotkey under test.
    form.SetIdleButtons();
    view.events.clear();
    timers.tick_step = 100;  // keeps the pumped waits short in the log
  }
  Strings Dialled() const { return line.CallsOf("lineMakeCall"); }
  // The event log without message processing.
  Strings Steps() const {
    Strings out;
    for (const auto& e : view.events) {
      if (e != "process") out.push_back(e);
    }
    return out;
  }
};

// ---- registration ------------------------------------------------------------------------

TEST(HotkeyRegistrationTest, DefaultsGiveAltWTAYAndF8) {
  HotkeyFixture f;
  f.hotkeys.RegisterHotkeys();
  // The vector comparison also fixes the order, in which 250 comes before 252. 0x77 is the virtual
  // key code of F8.
  EXPECT_EQ(f.port.registered, (std::vector<Hotkey>{{255, kModAlt, 'W'},
                                                    {254, kModAlt, 'T'},
                                                    {253, kModAlt, 'A'},
                                                    {250, kModAlt, 'Y'},
                                                    {252, kModAlt, 0x77}}));
  EXPECT_FALSE(f.store.HasValue("Hotkey", "hook_alt"));  // nothing written
  f.hotkeys.UnregisterHotkeys();
  // All six ids are released, including 251, which was not registered here.
  EXPECT_EQ(f.port.unregistered, (std::vector<int>{255, 254, 253, 252, 250, 251}));
}

TEST(HotkeyRegistrationTest, TheSelectionKeyFromTheStore) {
  struct Case {
    const char* name;
    // A null pointer leaves the entry unwritten, so the default applies. An empty string is a
    // stored value and means no key, hence no selection hotkey.
    const char* key;  // nullptr: absent (default "F8")
    const char* alt;  // "hook_alt"; nullptr: absent (default on)
    const char* control;
    std::optional<Hotkey> expected;
    std::optional<std::string> stored_alt;  // "hook_alt" afterwards
  };
  // F1 has code 0x70, so F12 is 0x70 + 11 = 0x7B. A text that is no function key counts by its
  // first character as it stands: "F13" gives 'F' and "f8" gives the lower-case 'f'. Without a
  // modifier F1 and F8 stay alone, while F12 and Q are given Alt, which is also written back to
  // the store.
  const Case cases[] = {
      {"F12 alone gets Alt, stored", "F12", "0", "0", Hotkey{252, kModAlt, 0x7B}, "1"},
      {"F8 alone stays alone", "F8", "0", "0", Hotkey{252, 0, 0x77}, "0"},
      {"F1 alone", "F1", "0", "0", Hotkey{252, 0, 0x70}, "0"},
      {"a letter alone gets Alt, stored", "Q", "0", "0", Hotkey{252, kModAlt, 'Q'}, "1"},
      {"a digit with Ctrl", "7", "0", "1", Hotkey{252, kModControl, '7'}, "0"},
      {"lower-case f8 is its first character", "f8", "1", "0", Hotkey{252, kModAlt, 'f'}, "1"},
      {"F13 is no function key", "F13", "1", "0", Hotkey{252, kModAlt, 'F'}, "1"},
      {"F12 with Ctrl keeps Ctrl alone", "F12", "0", "1", Hotkey{252, kModControl, 0x7B}, "0"},
      {"both modifiers", "F8", "1", "1", Hotkey{252, kModAlt | kModControl, 0x77}, "1"},
      {"an empty key registers nothing", "", "1", "0", std::nullopt, "1"},
      {"nothing stored: Alt+F8", nullptr, nullptr, nullptr, Hotkey{252, kModAlt, 0x77}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HotkeyFixture f;
    if (c.key) f.store.WriteText("Hotkey", "hook_key", c.key);
    if (c.alt) f.store.WriteText("Hotkey", "hook_alt", c.alt);
    if (c.control) f.store.WriteText("Hotkey", "hook_strg", c.control);
    f.hotkeys.RegisterHotkeys();
    std::optional<Hotkey> got;
    // The other hotkeys are registered as well, so the one for the selection is picked out by its
    // id. If it is missing, got stays without a value, which is what the empty key expects.
    for (const Hotkey& h : f.port.registered) {
      if (h.id == 252) got = h;
    }
    EXPECT_EQ(got, c.expected);
    // Asks for existence first, because reading alone would return a default and hide whether
    // registration had written anything.
    const bool stored = f.store.HasValue("Hotkey", "hook_alt");
    EXPECT_EQ(stored ? std::optional<std::string>(f.store.ReadText("Hotkey", "hook_alt", "")) : std::nullopt,
              c.stored_alt);
  }
}

TEST(HotkeyRegistrationTest, ASelectionHotkeySwitchedOffOrAStoreThatRefusesWrites) {
  HotkeyFixture f;
  f.store.WriteText("Hotkey", "hook_dial", "0");
  f.hotkeys.RegisterHotkeys();
  // Switching off hook_dial removes the selection hotkey and leaves the other four.
  EXPECT_EQ(f.port.registered.size(), 4u);

  // Alt is forced even when it cannot be stored: F12 never goes alone.
  HotkeyFixture g;
  g.store.WriteText("Hotkey", "hook_key", "F12");
  g.store.WriteText("Hotkey", "hook_alt", "0");
  // Set after the two entries are written, since these would otherwise be refused as well.
  g.backend.set_fail_writes(true);
  g.hotkeys.RegisterHotkeys();
  ASSERT_EQ(g.port.registered.size(), 5u);
  EXPECT_EQ(g.port.registered.back(), (Hotkey{252, kModAlt, 0x7B}));
}

TEST(HotkeyRegistrationTest, TheConditionsOfTheOtherHotkeys) {
  struct Case {
    const char* name;
    std::function<void(DialWindowSettings&)> set;
    std::vector<Hotkey> expected;  // ids 255, 254, 253, 250
  };
  const Hotkey w{255, kModAlt, 'W'}, t{254, kModAlt, 'T'}, a{253, kModAlt, 'A'}, y{250, kModAlt, 'Y'};
  const Case cases[] = {
      {"Ctrl on and neither mode: the dial key all the same",
       [](DialWindowSettings& s) {
         // Alt keeps its default of on, so the expected key carries both modifiers. With Ctrl the
         // dial key is registered even if neither mode is on; with Alt alone it needs the
         // clipboard or the call file mode.
         s.hk_strg = true;
         s.hk_clipboard = false;
       },
       {{255, kModAlt | kModControl, 'W'}, t, a, y}},
      {"Alt alone and neither mode: no dial key", [](DialWindowSettings& s) { s.hk_clipboard = false; }, {t, a, y}},
      {"Alt alone with the call file", [](DialWindowSettings& s) {
         s.hk_clipboard = false;
         s.hk_callfile = true;
       },
       {w, t, a, y}},
      {"no key text with Ctrl: skipped", [](DialWindowSettings& s) {
         // Without key text the modifiers do not help: ids 255 and 254 drop out although Alt and
         // Ctrl are both on.
         s.hk_taste.clear();
         s.hk_strg = true;
         s.hkd_taste.clear();
         s.hkd_strg = true;
       },
       {a, y}},
      {"no modifier at all", [](DialWindowSettings& s) {
         // These two belong to ids 253 and 250. Alt was their one modifier, and a key without a
         // modifier is not registered.
         s.hka_alt = false;
         s.hks_alt = false;
       },
       {w, t}},
      {"Ctrl alone", [](DialWindowSettings& s) {
         s.hkd_alt = false;
         s.hkd_strg = true;
         // Changes the key of id 250 alone: '9' takes the place of 'Y' and Alt remains.
         s.hks_taste = "9";
       },
       {w, {254, kModControl, 'T'}, a, {250, kModAlt, '9'}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HotkeyFixture f;
    // Keeps id 252 out, so the whole list can be compared with the ids this test is about.
    f.store.WriteText("Hotkey", "hook_dial", "0");
    // The form is itself the settings object, so the change takes effect in the very fields that
    // registration reads.
    c.set(f.form);
    f.hotkeys.RegisterHotkeys();
    EXPECT_EQ(f.port.registered, c.expected);
  }
}

// ---- drop, answer, show and hide -------------------------------------------------------------

TEST(HotkeyActionsTest, DropAndAnswerOnlyWhileTheirButtonIsVisibleAndEnabled) {
  HotkeyFixture f;
  f.form.CurrentCall = kCallA;
  f.hotkeys.WMHotKey(kHotkeyDrop);
  f.hotkeys.WMHotKey(kHotkeyAnswer);
  EXPECT_TRUE(f.line.calls.empty());  // both buttons off

  f.view.enabled[CallButton::bitbtn1] = true;
  f.view.enabled[CallButton::bitbtn3] = true;
  // Visibility is a setting and separate from the enabled state, so an enabled but hidden button
  // must still block the hotkey.
  f.form.answer = false;  // the answer button hidden
  f.hotkeys.WMHotKey(kHotkeyAnswer);
  EXPECT_TRUE(f.line.CallsOf("lineAnswer").empty());
  f.form.answer = true;
  f.hotkeys.WMHotKey(kHotkeyAnswer);
  EXPECT_EQ(f.line.CallsOf("lineAnswer").size(), 1u);
  f.hotkeys.WMHotKey(kHotkeyDrop);
  EXPECT_EQ(f.line.CallsOf("lineDrop").size(), 1u);
  f.hotkeys.WMHotKey(kHotkeyUnused);
  // The total also proves that the attempt with the hidden button and the unused id left nothing
  // on the line, not even a privilege request.
  EXPECT_EQ(f.line.calls.size(), 4u);  // two privileges, answer, drop
}

TEST(HotkeyActionsTest, ShowHideTogglesTheDialWindow) {
  HotkeyFixture f;
  // Started by hand so that there is a running timer for the show step to stop.
  f.form.StartTimer(TimerId::Timer5);
  f.view.shown = false;
  f.hotkeys.WMHotKey(kHotkeyShowHide);
  EXPECT_TRUE(f.view.shown);
  EXPECT_FALSE(f.timers.IsRunning(TimerId::Timer5));  // shown the tray menu's way
  f.hotkeys.WMHotKey(kHotkeyShowHide);
  EXPECT_FALSE(f.view.shown);
}

// ---- the dial hotkey --------------------------------------------------------------------------

TEST(DialHotkeyTest, ClipboardAndCallFileModes) {
  // The members are filled by position, so a new one belongs at the end or needs every row
  // adjusted. The defaults mean clipboard mode, no question and no current call.
  struct Case {
    const char* name;
    std::optional<std::string> clip;
    bool clipboard_mode = true, call_file_mode = false, messagebox = false, call_current = false;
    bool answer_yes = true;
    std::optional<std::string> call_file;  // its first line when there is one
    Strings dialled;
    Strings messages, questions;
    bool file_left = false;  // the call file is still there
  };
  // In these rows a clipboard number that starts with 0 gets another 0: "0711 123" is dialled as
  // 00711123. The call file's "Meier,4711" gives 4711 from the part after the comma. Missing text
  // brings a message and still lets the call file mode run, whereas "abc" holds no number and ends
  // both modes silently.
  const Case cases[] = {
      {"clipboard dials at once", " 0711 123\r\n", true, false, false, false, true, std::nullopt,
       {"lineMakeCall 1280 00711123 0"}},
      {"no text", std::nullopt, true, false, false, false, true, std::nullopt, {}, {"<@no_number>"}},
      {"only blanks", "  \t", true, false, false, false, true, std::nullopt, {}, {"<@no_number>"}},
      {"a call is current", "0711", true, false, false, true, true, std::nullopt, {}},
      {"asked and confirmed", "0711 123", true, false, true, false, true, std::nullopt,
       {"lineMakeCall 1280 00711123 0"}, {}, {"0711 123 <@clipboard>"}},
      {"asked and refused", "0711 123", true, false, true, false, false, std::nullopt, {}, {}, {"0711 123 <@clipboard>"}},
      {"call file only", "0711", false, true, false, false, true, "Meier,4711", {"lineMakeCall 1280 4711 0"}},
      {"call file asked and refused", "0711", false, true, true, false, false, "Meier,4711", {}, {},
       {"<@call_file>"}, true},
      {"no text, then the call file", std::nullopt, true, true, false, false, true, "4711",
       {"lineMakeCall 1280 4711 0"}, {"<@no_number>"}},
      {"nothing to dial stops both modes", "abc", true, true, false, false, true, "4711", {}, {}, {}, true},
      {"neither mode: only the wait", "0711", false, false, false, false, true, "4711", {}, {}, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HotkeyFixture f;
    f.selection.clipboard = c.clip;
    f.form.hk_clipboard = c.clipboard_mode;
    f.form.hk_callfile = c.call_file_mode;
    f.form.hk_messagebox = c.messagebox;
    f.view.answer_yes = c.answer_yes;
    if (c.call_current) f.form.CurrentCall = kCallA;
    if (c.call_file) {
      // The fake environment keeps existence and contents apart, so both have to be set for the
      // file to be found and read.
      f.env.files.insert(kCallFile);
      f.env.contents[kCallFile] = {*c.call_file};
    }
    // Drops whatever setting up the fixture published, so that the emptiness check below concerns
    // this hotkey alone.
    f.publisher.published.clear();
    f.hotkeys.WMHotKey(kHotkeyDial);
    // The wait of 100 ms comes before anything else, even when no mode is on or a call is current.
    EXPECT_EQ(f.view.events.front(), "sleep 100");
    EXPECT_EQ(f.Dialled(), c.dialled);
    EXPECT_EQ(f.view.messages, c.messages);
    EXPECT_EQ(f.view.questions, c.questions);
    // The call file is used up by dialling from it. It stays when the user refuses or the
    // clipboard mode stops first, so the number is not lost.
    EXPECT_EQ(f.env.files.count(kCallFile) != 0, c.file_left);
    // A refused question publishes nothing; the dial history is never touched.
    if (c.dialled.empty()) {
      EXPECT_TRUE(f.publisher.published.empty());
    }
    EXPECT_TRUE(f.History().empty());
    if (!c.dialled.empty()) {
      // Dialling by hotkey turns these two buttons off, whereas a number poked over DDE leaves
      // bitbtn2 on.
      EXPECT_FALSE(f.view.IsButtonEnabled(CallButton::bitbtn2));
      EXPECT_FALSE(f.view.IsButtonEnabled(CallButton::bitbtn4));
    }
  }
}

// The question pumps messages: a call that comes in while it stands is not
// dialled over when the user then says yes.
TEST(DialHotkeyTest, ACallThatBeganWhileTheQuestionStoodIsNotDialledOver) {
  HotkeyFixture f;
  f.selection.clipboard = "0711 123";
  f.form.hk_messagebox = true;
  f.view.answer_yes = true;
  // Runs while the question is open, before the yes is returned. The offered call becomes the
  // current one there, so the check for a current call has to be repeated after the answer.
  f.view.on_ask = [&] { f.State(kCallA, tapi::kCallStateOffering); };
  f.hotkeys.WMHotKey(kHotkeyDial);
  EXPECT_EQ(f.view.questions, Strings{"0711 123 <@clipboard>"});
  EXPECT_EQ(f.Dialled(), Strings{});
  EXPECT_EQ(f.form.CurrentCall, kCallA);
  EXPECT_EQ(f.Buttons(), "1100");  // the incoming call's pattern, untouched
}

TEST(DialHotkeyTest, AFailedDialIsReportedAndResetsTheLine) {
  HotkeyFixture f;
  f.selection.clipboard = "0711";
  // A failure code from the line: the error must appear in panel1 and Timer1 must be started to
  // reset the line.
  f.line.make_call_result = static_cast<LineResult>(0x80000048u);
  f.hotkeys.WMHotKey(kHotkeyDial);
  EXPECT_EQ(f.view.panel1, "Error lineMakeCall");
  EXPECT_TRUE(f.timers.IsRunning(TimerId::Timer1));
}

TEST(DialHotkeyTest, AnUntranslatablePlusNumberIsNotDialled) {
  HotkeyFixture f;
  // The fake line translates nothing: both translations of the number fail.
  f.selection.clipboard = "+49 (30) 9876543";
  f.hotkeys.WMHotKey(kHotkeyDial);
  // Neither the number as written nor a cleaned form of it may be dialled in place of the failed
  // translation, and nothing is published.
  EXPECT_EQ(f.Dialled(), Strings{});
  EXPECT_EQ(f.view.panel1, "Error lineTranslateAddress");
  EXPECT_TRUE(f.publisher.published.empty());
}

// ---- the selection hand-over -------------------------------------------------------------

const Strings kCopyKeys = {"down Ctrl", "down Ins", "up Ins", "up Ctrl", "sleep 100",
                           "down Ctrl", "down C",   "up C",   "up Ctrl"};

// Joins step lists, so that a test can set its own waits around the shared kCopyKeys.
Strings Concat(std::initializer_list<Strings> parts) {
  Strings out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(SelectionHotkeyTest, CopiesWithBothKeyCombinationsAndDialsWhatArrives) {
  HotkeyFixture f;
  f.selection.clipboard = "earlier text";
  f.selection.selection = "0711 123";
  f.hotkeys.WMHotKey(kHotkeySelection);
  // The clipboard is emptied first, so any text found afterwards must be newly copied and the
  // earlier text cannot be dialled by mistake. Both combinations are sent because programs differ
  // in which one they copy on.
  EXPECT_EQ(f.Steps(), Concat({{"empty", "sleep 300"}, kCopyKeys, {"sleep 300"}}));
  EXPECT_EQ(f.Dialled(), (Strings{"lineMakeCall 1280 00711123 0"}));
  // The history keeps the text as it was copied, not the dialled form 00711123. The dial hotkey,
  // in contrast, writes no history entry.
  EXPECT_EQ(f.History(), (Strings{"0711 123"}));  // the clipboard button's path
  EXPECT_FALSE(f.hotkeys.HandOverRunning());
}

TEST(SelectionHotkeyTest, WaitsForTheModifiersToBeLetGoButNotForever) {
  {
    HotkeyFixture f;
    f.selection.selection = "0711";
    // Three polls find a key held, and each is followed by a wait of 50 ms. Copying earlier would
    // mix the user's held keys with the simulated ones.
    f.selection.modifier_polls_down = 3;
    f.hotkeys.WMHotKey(kHotkeySelection);
    EXPECT_EQ(f.Steps(),
              Concat({{"empty", "sleep 300", "sleep 50", "sleep 50", "sleep 50"}, kCopyKeys, {"sleep 300"}}));
  }
  {
    HotkeyFixture f;
    f.selection.selection = "0711";
    f.selection.modifier_polls_down = 1000;  // held all the time
    f.hotkeys.WMHotKey(kHotkeySelection);
    Strings expected = {"empty", "sleep 300"};
    // The wait gives up after 20 polls, that is 20 x 50 ms = 1 second, and the copy keys are sent
    // all the same.
    for (int i = 0; i < 20; ++i) expected.push_back("sleep 50");
    EXPECT_EQ(f.Steps(), Concat({expected, kCopyKeys, {"sleep 300"}}));
    EXPECT_EQ(f.Dialled().size(), 1u);
  }
}

TEST(SelectionHotkeyTest, AConsoleWindowGetsCtrlInsertOnly) {
  HotkeyFixture f;
  f.selection.console = true;
  f.selection.selection = "0711";
  f.hotkeys.WMHotKey(kHotkeySelection);
  // In a console Ctrl+C would normally interrupt the running program, so that combination and the
  // 100 ms pause before it are left out.
  EXPECT_EQ(f.Steps(), (Strings{"empty", "sleep 300", "down Ctrl", "down Ins", "up Ins", "up Ctrl", "sleep 300"}));
  EXPECT_EQ(f.Dialled().size(), 1u);
}

TEST(SelectionHotkeyTest, NothingCopiedPutsTheUsersTextBackAndDialsNothing) {
  HotkeyFixture f;
  f.selection.clipboard = "0711 999";  // a number: it must not be dialled
  f.hotkeys.WMHotKey(kHotkeySelection);
  Strings waits;
  // Each wait for text sleeps 200 ms and then processes messages, since the copying program may
  // need a moment to deliver.
  for (int i = 0; i < kTextWaits; ++i) waits.insert(waits.end(), {"sleep 200", "process"});
  const Strings& events = f.view.events;
  // Makes sure the log is long enough, because the iterators below count back from its end and
  // would otherwise start before its beginning.
  ASSERT_GE(events.size(), waits.size() + 1);
  // The size is cast to a signed type before it is negated; negating it unsigned would wrap round.
  // The last event is left out here because it is the text being put back.
  EXPECT_EQ(Strings(events.end() - static_cast<long>(waits.size()) - 1, events.end() - 1), waits);
  EXPECT_EQ(events.back(), "set '0711 999'");
  EXPECT_EQ(f.selection.clipboard, "0711 999");
  EXPECT_TRUE(f.Dialled().empty());

  // An empty clipboard before: it stays empty.
  HotkeyFixture g;
  g.hotkeys.WMHotKey(kHotkeySelection);
  // There was nothing to restore, so no empty string may be set in place of the missing text.
  EXPECT_EQ(g.selection.clipboard, std::nullopt);
  EXPECT_TRUE(g.Dialled().empty());
}

TEST(SelectionHotkeyTest, TextArrivingLateIsStillDialled) {
  HotkeyFixture f;
  f.selection.clipboard = "earlier";
  int pumps = 0;
  f.view.on_process = [&] {
    // The text turns up during the third round of message processing, after the keys have been
    // sent, as with a slow program.
    if (++pumps == 3) f.selection.clipboard = "4711";
  };
  f.hotkeys.WMHotKey(kHotkeySelection);
  EXPECT_EQ(f.Dialled(), (Strings{"lineMakeCall 1280 4711 0"}));
}

TEST(SelectionHotkeyTest, TheClipboardButtonOffMeansNoDial) {
  HotkeyFixture f;
  // The hand-over ends on the clipboard button's path, so a disabled button stops the dial even
  // though the text was copied.
  f.view.enabled[CallButton::bitbtn4] = false;
  f.selection.selection = "0711";
  f.hotkeys.WMHotKey(kHotkeySelection);
  EXPECT_TRUE(f.Dialled().empty());
}

TEST(SelectionHotkeyTest, OneHandOverAtATime) {
  HotkeyFixture f;
  bool nested = false;
  f.view.on_process = [&] {
    if (nested) return;
    // Set before the nested calls: if one of them did start a hand-over, its own message
    // processing would come back here without end.
    nested = true;
    // Bait: a nested hand-over would send its keys and copy 1234. The clipboard is set to 0711
    // afterwards, so the number dialled shows which run went through.
    f.selection.selection = "1234";
    f.hotkeys.WMHotKey(kHotkeySelection);  // auto-repeat of the key
    f.hotkeys.DialSelected();
    f.selection.clipboard = "0711";
  };
  f.hotkeys.WMHotKey(kHotkeySelection);
  EXPECT_EQ(std::count(f.view.events.begin(), f.view.events.end(), "empty"), 1);
  // DialSelected starts Timer6 when it is accepted, so a stopped timer shows that it was turned
  // away.
  EXPECT_FALSE(f.timers.IsRunning(TimerId::Timer6));
  EXPECT_EQ(f.Dialled(), (Strings{"lineMakeCall 1280 00711 0"}));
  // Afterwards the next one runs.
  f.form.SetIdleButtons();
  f.selection.selection = "4711";
  f.hotkeys.WMHotKey(kHotkeySelection);
  EXPECT_EQ(f.Dialled().size(), 2u);
}

TEST(SelectionHotkeyTest, AClipboardThatCannotBeOpenedEndsTheHandOver) {
  HotkeyFixture f;
  f.selection.empty_fails = true;
  EXPECT_THROW(f.hotkeys.WMHotKey(kHotkeySelection), std::runtime_error);  // the window's guard takes it
  // The running mark must be cleared even when an exception leaves the hand-over; otherwise every
  // later one would be turned away, which the second attempt below checks.
  EXPECT_FALSE(f.hotkeys.HandOverRunning());
  f.selection.empty_fails = false;
  f.selection.selection = "0711";
  f.hotkeys.WMHotKey(kHotkeySelection);
  EXPECT_EQ(f.Dialled().size(), 1u);
}

// ---- dialselected --------------------------------------------------------------------------

struct AutomationFixture : HotkeyFixture {
  DialWindowAutomationTarget target{form};
  CdialerMembers members{&target};
  AutomationFixture() { target.AttachHotkeys(hotkeys); }
};

TEST(DialSelectedTest, CopiesWithCtrlCAndDialsAtTheTimersTick) {
  AutomationFixture f;
  f.selection.clipboard = "earlier";
  f.selection.selection = "0711 123";
  f.members.dialselected();
  // Unlike the hotkey, this path activates the foreground window first and sends one key
  // combination, not two, with no wait for modifiers.
  EXPECT_EQ(f.Steps(), (Strings{"empty", "activate", "down Ctrl", "down C", "up C", "up Ctrl"}));
  // Waits that process messages: 300 ms before the keys, 500 ms after (the
  // fake clock moves 100 ms at each reading).
  const auto keys = std::find(f.view.events.begin(), f.view.events.end(), "down Ctrl");
  // The first clock reading sets the start. Readings at 100 and 200 ms still process messages and
  // the one at 300 ends the wait, which makes 2; for 500 ms the same count gives 4.
  EXPECT_EQ(std::count(f.view.events.begin(), keys, "process"), 2);
  EXPECT_EQ(std::count(keys, f.view.events.end(), "process"), 4);
  EXPECT_TRUE(f.timers.IsRunning(TimerId::Timer6));
  EXPECT_EQ(f.timers.running[TimerId::Timer6], 500);
  // The member returns before anything is dialled. Reading the clipboard and dialling are left to
  // the tick of Timer6.
  EXPECT_TRUE(f.Dialled().empty());

  // A second call while the timer runs adds nothing.
  f.members.dialselected();
  EXPECT_EQ(std::count(f.view.events.begin(), f.view.events.end(), "empty"), 1);

  // Called by hand in place of the tick. The timer must be stopped here, or the same text would be
  // dialled again every 500 ms.
  f.hotkeys.Timer6Timer();
  EXPECT_FALSE(f.timers.IsRunning(TimerId::Timer6));
  EXPECT_EQ(f.Dialled(), (Strings{"lineMakeCall 1280 00711123 0"}));
  EXPECT_TRUE(f.view.messages.empty());
  EXPECT_FALSE(f.hotkeys.HandOverRunning());
}

TEST(DialSelectedTest, AConsoleGetsCtrlInsertAndNothingCopiedGivesTheTextBack) {
  AutomationFixture f;
  f.selection.console = true;
  f.selection.clipboard = "keep me";
  f.members.dialselected();
  EXPECT_EQ(f.Steps(), (Strings{"empty", "activate", "down Ctrl", "down Ins", "up Ins", "up Ctrl"}));
  // Separates the member's steps from those of the tick, which are counted next.
  f.view.events.clear();
  f.hotkeys.Timer6Timer();
  // Steps leaves out message processing, so each wait counts once: 11 waits and one "set" make 12.
  EXPECT_EQ(f.Steps().size(), static_cast<std::size_t>(kTextWaits) + 1);  // 11 waits, then the text back
  EXPECT_EQ(f.selection.clipboard, "keep me");
  EXPECT_TRUE(f.Dialled().empty());
}

TEST(DialSelectedTest, AnErrorIsShownAndTheMemberSucceeds) {
  AutomationFixture f;
  f.selection.empty_fails = true;
  // The exception must not reach the automation caller. Its text is shown as a message instead,
  // while the hotkey lets the same error pass to its window.
  f.members.dialselected();
  EXPECT_EQ(f.view.messages, (Strings{"Cannot open clipboard"}));
  EXPECT_FALSE(f.timers.IsRunning(TimerId::Timer6));
  EXPECT_FALSE(f.hotkeys.HandOverRunning());
}

}  // namespace
}  // namespace dorvane

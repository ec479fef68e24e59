// The dial routine, its entry paths, the number box with its history, the
// previews, answer and drop.
#include <gtest/gtest.h>

#include "call_fixture.h"

namespace dorvane {
namespace {

using testing::CallFixture;
using testing::kCallA;

// Same path as the default CallFileName in the settings tests. It keys the fake file set, the
// contents, the locks and the deletions, so they have to agree on it.
constexpr const char* kCallFile = "c:\\call\\call.txt";

// Start() turns each value into the handler calls that a user, a timer tick or a TAPI message
// would cause.
enum class Path { DialButton, Enter, Clipboard, Queued, CallFile, Request };

// Filled by position in the table below, so a new field belongs at the end or every row shifts.
// The expectations sit beside the inputs; Start() reads just the inputs.
struct PathCase {
  const char* name;
  Path path;
  std::optional<std::string> raw;  // nullopt: the clipboard holds no text / no call file
  bool call_current = false;
  // Zero or more counts as taken by TAPI, a negative value as refused.
  LineResult make_call = 1;
  // What reaches lineMakeCall (nullopt: nothing is dialled).
  std::optional<std::string> dialled;
  std::string panel;                 // Panel1 afterwards
  bool reset_due = false;            // Timer1 runs
  std::vector<std::string> history;  // the dial history afterwards
  bool file_deleted = false;
};

// Everything the handler looks at is set before it is called, because it runs to its end inside
// the call and the checks follow at once.
void Start(CallFixture& f, const PathCase& c) {
  if (c.call_current) f.form.CurrentCall = kCallA;
  f.line.make_call_result = c.make_call;
  switch (c.path) {
    case Path::DialButton:
      f.view.edit1 = c.raw.value_or("");
      f.form.BitBtn2_Click();
      break;
    case Path::Enter:
      f.view.edit1 = c.raw.value_or("");
      // Enter dials only while the dial button is enabled, and this handler is what enables it for
      // a non-empty text. Without it the key press would do nothing.
      f.form.Edit1Change();
      f.form.Edit1KeyDown(13);
      break;
    case Path::Clipboard:
      // Passed on as an optional: a clipboard without text is a different state from an empty
      // text, unlike the number box above.
      f.hooks.clipboard = c.raw;
      f.form.BitBtn4_Click();
      break;
    case Path::Queued:
      f.form.QueuedDialNumber = c.raw.value_or("");
      f.form.DialQueuedNumber();
      break;
    case Path::CallFile:
      // Without a text the file is never created, so the tick finds nothing to read.
      if (c.raw) {
        f.env.files.insert(kCallFile);
        // The second line is a decoy: no expected number contains 0815, so dialling anything but
        // the first line fails the row.
        f.env.contents[kCallFile] = {*c.raw, "0815"};
      }
      // What a "+" number would become, were it one.
      f.line.translations[{"+49 711 5", 0}] = testing::FakeTranslation{0, "07115", 0};
      f.form.Timer10Timer();
      break;
    case Path::Request:
      // With no text the message below still arrives but finds the request queue empty, and
      // nothing may be dialled.
      if (c.raw) f.line.requests.push_back(*c.raw);
      f.Deliver(tapi::kLineRequest, 0, tapi::kRequestModeMakeCall);
      break;
  }
}

// One row per entry path and situation: what the path's DialEntry makes of it.
TEST(DialRoutineTest, EveryEntryPathDialsAsItsDialEntrySays) {
  const std::string err = "Error lineMakeCall";
  // The top bit is set, so as a signed 32-bit value this is -2147483576 and falls on the refused
  // side of the >= 0 test.
  constexpr LineResult kFail = static_cast<LineResult>(0x80000048u);
  // "Meier, 0711 123" is stripped to 0711123 and gains a 0 in front, giving 00711123; 4711 does
  // not start with 0 and stays as it is. A request gets no extra 0, and it dials even during a
  // call. The history keeps the text as typed, not the cleaned number, and call files and requests
  // leave it alone.
  const PathCase cases[] = {
      {"dial button cleans the whole text", Path::DialButton, "Meier, 0711 123", false, 1, "00711123", "", false,
       {"Meier, 0711 123"}},
      {"dial button, empty box", Path::DialButton, "", false, 1, std::nullopt, "", false, {}},
      {"dial button during a call", Path::DialButton, "0711", true, 1, std::nullopt, "", false, {}},
      {"dial button, nothing to dial", Path::DialButton, "abc", false, 1, std::nullopt, "", false, {}},
      {"dial button, lineMakeCall fails", Path::DialButton, "0711", false, kFail, "00711", err, true, {"0711"}},
      {"Enter dials", Path::Enter, "4711", false, 1, "4711", "", false, {"4711"}},
      {"Enter with an empty box", Path::Enter, "", false, 1, std::nullopt, "", false, {}},
      {"clipboard trimmed", Path::Clipboard, " \t0711 123\r\n", false, 1, "00711123", "", false, {"0711 123"}},
      {"clipboard without text", Path::Clipboard, std::nullopt, false, 1, std::nullopt, "", false, {}},
      {"clipboard during a call", Path::Clipboard, "0711", true, 1, std::nullopt, "", false, {}},
      {"clipboard, lineMakeCall fails", Path::Clipboard, "0711", false, kFail, "00711", err, true, {"0711"}},
      {"makecall", Path::Queued, "0711-9", false, 1, "007119", "", false, {"0711-9"}},
      {"makecall, nothing queued", Path::Queued, "", false, 1, std::nullopt, "", false, {}},
      {"makecall during a call", Path::Queued, "0711", true, 1, std::nullopt, "", false, {}},
      {"call file, text after the comma", Path::CallFile, "Meier,0711 123", false, 1, "00711123", "", false, {},
       true},
      {"call file, comma last", Path::CallFile, "Meier,", false, 1, std::nullopt, "", false, {}, true},
      {"call file, the text after the comma untrimmed: no \"+\" first", Path::CallFile, "Meier, +49 711 5", false, 1,
       "497115", "", false, {}, true},
      {"call file, missing", Path::CallFile, std::nullopt, false, 1, std::nullopt, "", false, {}},
      {"call file during a call", Path::CallFile, "0711", true, 1, std::nullopt, "", false, {}, false},
      {"call file, lineMakeCall fails", Path::CallFile, "0711", false, kFail, "00711", err, true, {}, true},
      {"request during a call", Path::Request, "0711 123", true, 1, "0711123", "", false, {}},
      {"request, lineMakeCall fails", Path::Request, "0711", false, kFail, "0711", "", false, {}},
      {"request, nothing pending", Path::Request, std::nullopt, false, 1, std::nullopt, "", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture for each row, so no history, timer or logged call carries over from the row
    // before.
    CallFixture f;
    Start(f, c);
    const auto made = f.line.CallsOf("lineMakeCall");
    if (c.dialled) {
      // ASSERT, because made[0] is read next and would be out of range on an empty list.
      ASSERT_EQ(made.size(), 1u);
      EXPECT_EQ(made[0], "lineMakeCall 1280 " + *c.dialled + " 0");
      // Also holds for the rows where lineMakeCall fails: the number is kept although no call came
      // of it. Both members agree here because no hash is appended.
      EXPECT_EQ(f.form.CurrentNumber, *c.dialled);
      EXPECT_EQ(f.form.WorkingNumber, *c.dialled);
    } else {
      EXPECT_TRUE(made.empty());
    }
    EXPECT_EQ(f.view.panel1, c.panel);
    // The error text and the timer go together: the rows with a refused call that show the text
    // expect Timer1, while a refused request expects neither.
    EXPECT_EQ(f.timers.IsRunning(TimerId::Timer1), c.reset_due);
    EXPECT_EQ(f.History(), c.history);
    // A call file is used up even when it yields no number ("Meier,") or the call is refused.
    // During a call it stays on disk.
    EXPECT_EQ(!f.env.deleted.empty(), c.file_deleted);
    // The called-number hook runs after every lineMakeCall that TAPI took,
    // and after every one of a request.
    const bool hook = c.dialled && (c.make_call >= 0 || c.path == Path::Request);
    EXPECT_EQ(f.hooks.Of("WriteCalledNumber").size(), hook ? 1u : 0u);
  }
}

// Where the buttons go off first, a refused call leaves them off; where they go off after success,
// a refusal leaves them on. The failing rows therefore tell the two orders apart.
TEST(DialRoutineTest, TheDialButtonsGoOffBeforeDiallingOrOnlyAfterSuccess) {
  struct Case {
    const char* name;
    Path path;
    LineResult make_call;
    bool dial_and_clip_off;
  };
  const Case cases[] = {
      {"dial button, success", Path::DialButton, 1, true},
      {"dial button, failure", Path::DialButton, -5, true},
      {"clipboard, success", Path::Clipboard, 1, true},
      {"clipboard, failure", Path::Clipboard, -5, false},
      {"call file", Path::CallFile, -5, true},
      {"request", Path::Request, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CallFixture f;
    // Both are switched on by hand, so finding one off afterwards can only be the work of the dial
    // path.
    f.view.enabled[CallButton::bitbtn2] = true;
    f.view.enabled[CallButton::bitbtn4] = true;
    // The expectation fields keep their defaults, since this test borrows only Start() and never
    // compares them.
    PathCase start{c.name, c.path, "0711"};
    start.make_call = c.make_call;
    Start(f, start);
    EXPECT_EQ(f.view.enabled[CallButton::bitbtn2], !c.dial_and_clip_off);
    EXPECT_EQ(f.view.enabled[CallButton::bitbtn4], !c.dial_and_clip_off);
  }
}

TEST(DialRoutineTest, TheDialStringCarriesTheHashAndNeverExceedsItsRoom) {
  CallFixture f;
  // With this switch on, a "#" is appended for dialling. CurrentNumber stays without it, while
  // WorkingNumber and the called-number hook get the full string.
  f.form.Raute = true;
  f.view.edit1 = "12345";
  f.form.BitBtn2_Click();
  EXPECT_EQ(f.line.CallsOf("lineMakeCall"), std::vector<std::string>{"lineMakeCall 1280 12345# 0"});
  EXPECT_EQ(f.form.CurrentNumber, "12345");
  EXPECT_EQ(f.form.WorkingNumber, "12345#");
  EXPECT_EQ(f.hooks.Of("WriteCalledNumber"), std::vector<std::string>{"WriteCalledNumber 12345#"});

  // 255 characters fit; one more is never dialled, not even cut.
  for (const std::size_t digits : {std::size_t{254}, std::size_t{255}}) {
    SCOPED_TRACE(digits);
    CallFixture g;
    g.form.Raute = true;
    // Sevens gain no leading 0, so the length dialled is exactly the digits plus the hash.
    g.view.edit1 = std::string(digits, '7');
    g.form.BitBtn2_Click();
    // 254 digits and the hash make 255 and are dialled; 255 digits make 256 and are not.
    const bool fits = digits + 1 <= 255;
    EXPECT_EQ(g.line.CallsOf("lineMakeCall").size(), fits ? 1u : 0u);
    // A string that is too long is reported just like a refused call, with the same text and the
    // same timer, though lineMakeCall is never reached.
    EXPECT_EQ(g.view.panel1, fits ? "" : "Error lineMakeCall");
    EXPECT_EQ(g.timers.IsRunning(TimerId::Timer1), !fits);
    // CurrentNumber is cut to 50 characters in both rounds, independently of the limit for the
    // dial string and of whether anything was dialled.
    EXPECT_EQ(g.form.CurrentNumber, std::string(50, '7'));
  }
}

TEST(DialRoutineTest, ALockedOrUndeletableCallFileIsLeftForTheNextTick) {
  for (const bool locked : {true, false}) {
    SCOPED_TRACE(locked ? "locked" : "cannot delete");
    CallFixture f;
    f.env.files.insert(kCallFile);
    f.env.contents[kCallFile] = {"0711"};
    // A locked file cannot be read; the other round reads it but cannot remove it. Both must end
    // the same way.
    if (locked) f.env.locked.insert(kCallFile);
    else f.env.delete_fails = true;
    f.form.Timer10Timer();
    EXPECT_EQ(f.view.panel1, "Error read/delete CallFile");
    // Dialling a file that could not be deleted would dial it again on every later tick, so
    // deletion has to succeed first.
    EXPECT_TRUE(f.line.CallsOf("lineMakeCall").empty());
    EXPECT_TRUE(f.env.files.count(kCallFile));
    // Next tick, the writer is done.
    f.env.locked.clear();
    f.env.delete_fails = false;
    f.form.Timer10Timer();
    // The count covers both ticks: one call in total, made by the second.
    EXPECT_EQ(f.line.CallsOf("lineMakeCall").size(), 1u);
    EXPECT_FALSE(f.env.files.count(kCallFile));
  }
}

// ---- history ---------------------------------------------------------------------

TEST(DialHistoryTest, NewEntriesGoOnTopKnownOnesStayAndTheThirteenthDropsTheOldest) {
  CallFixture f;
  // Fills the list to its limit of twelve, with n12 on top and n1 at the bottom.
  for (int i = 1; i <= 12; ++i) f.form.AddToMru("ManuellCombo", "n" + std::to_string(i));
  EXPECT_EQ(f.History().front(), "n12");
  EXPECT_EQ(f.History().back(), "n1");

  f.form.AddToMru("ManuellCombo", "n5");  // known: nothing moves
  EXPECT_EQ(f.History().front(), "n12");
  ASSERT_EQ(f.History().size(), 12u);

  f.form.AddToMru("ManuellCombo", "N5");  // differs in case: new
  f.form.AddToMru("ManuellCombo", "n5 ");  // differs in a blank: new
  const auto history = f.History();
  // Two new entries push out two old ones, so the size stays at twelve.
  ASSERT_EQ(history.size(), 12u);
  EXPECT_EQ(history[0], "n5 ");
  EXPECT_EQ(history[1], "N5");
  EXPECT_EQ(history[11], "n3");  // n1 and n2 are gone
}

TEST(DialHistoryTest, GapsMoveAlongAndAFailingStoreDoesNotStopTheDial) {
  CallFixture f;
  // Slots 1 and 3 are filled and slot 2 is missing, which leaves a gap for the shift to carry
  // along.
  f.store.WriteText("ManuellCombo", "1", "a");
  f.store.WriteText("ManuellCombo", "3", "c");
  f.form.AddToMru("ManuellCombo", "new");
  EXPECT_EQ(f.store.ReadText("ManuellCombo", "1", "?"), "new");
  EXPECT_EQ(f.store.ReadText("ManuellCombo", "2", "?"), "a");
  // The fallback "?" would show up if the slot were absent. An empty result means the gap was
  // moved from 2 to 3 and stored there as an empty text.
  EXPECT_EQ(f.store.ReadText("ManuellCombo", "3", "?"), "");
  EXPECT_EQ(f.store.ReadText("ManuellCombo", "4", "?"), "c");

  // Saving the history now fails, yet the number must still go out: the history is a convenience,
  // the call is not.
  f.backend.set_fail_writes(true);
  f.view.edit1 = "0711";
  f.form.BitBtn2_Click();
  EXPECT_EQ(f.line.CallsOf("lineMakeCall").size(), 1u);
}

TEST(DialHistoryTest, OpeningTheListRefillsItAndCutsTheTypedTextTo40) {
  CallFixture f;
  f.form.AddToMru("ManuellCombo", "0711 1");
  f.form.AddToMru("ManuellCombo", "0711 2");
  f.view.edit1 = std::string(60, '5');
  f.form.Edit1DropDown();
  // The list comes from the store, newest first, and the typed text is shortened without being
  // added to it.
  EXPECT_EQ(f.view.edit1_items, (std::vector<std::string>{"0711 2", "0711 1"}));
  EXPECT_EQ(f.view.edit1, std::string(40, '5'));
}

// ---- the number box ----------------------------------------------------------------

TEST(NumberBoxTest, ChangesEnableTheDialButtonOnlyWithTextAndNoCall) {
  struct Case {
    const char* name;
    std::string text;
    // Enabled states of the drop and answer buttons. In this test they are what tells the handler
    // about a call; CurrentCall is not set.
    bool drop, answer;
    std::string kept;
    bool dial;
  };
  const Case cases[] = {
      {"text, no call", "0711", false, false, "0711", true},
      {"empty", "", false, false, "", false},
      {"text during a call", "0711", true, false, "0711", false},
      {"text while ringing", "0711", true, true, "0711", false},
      {"pasted lines keep the first", "0711\r\n0815", false, false, "0711", true},
      {"carriage return first", "\r0711", false, false, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CallFixture f;
    f.view.edit1 = c.text;
    f.view.enabled[CallButton::bitbtn1] = c.drop;
    f.view.enabled[CallButton::bitbtn3] = c.answer;
    f.form.Edit1Change();
    // The text is cut at the first line break, and the button follows what is left: "\r0711"
    // becomes empty, so dialling stays off.
    EXPECT_EQ(f.view.edit1, c.kept);
    EXPECT_EQ(f.view.enabled[CallButton::bitbtn2], c.dial);
  }
}

TEST(NumberBoxTest, EscapeEmptiesTheBoxAndEnterNeedsTheDialButton) {
  CallFixture f;
  f.view.edit1 = "0711";
  f.view.enabled[CallButton::bitbtn2] = false;
  // 13 is Enter. The box holds a number, but with the button off the key must not dial.
  f.form.Edit1KeyDown(13);
  EXPECT_TRUE(f.line.CallsOf("lineMakeCall").empty());
  // Escape empties the box, which switches the dial button off.
  f.form.Edit1Change();
  ASSERT_TRUE(f.view.enabled[CallButton::bitbtn2]);
  // 27 is Escape. The box is emptied from code, and the button has to follow without the test
  // calling Edit1Change again.
  f.form.Edit1KeyDown(27);
  EXPECT_EQ(f.view.edit1, "");
  EXPECT_FALSE(f.view.enabled[CallButton::bitbtn2]);
  EXPECT_TRUE(f.line.CallsOf("lineMakeCall").empty());
}

// ---- previews ----------------------------------------------------------------------

TEST(PreviewTest, TheHintsShowWhatThePreviewRuleMakesOfTheNumber) {
  struct Case {
    const char* name;
    std::optional<std::string> text;
    std::string dial_hint, clip_hint;
  };
  const Case cases[] = {
      {"a national number", "0711 / 123", "00711123", "00711123"},
      {"a local number", "4711", "4711", "4711"},
      {"no dial characters", "abc", "", "<@no_number>"},
      {"nothing", std::nullopt, "", "<@no_number>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CallFixture f;
    f.form.akz_start = "4";  // the preview rule ignores the path's own rule
    // Both sources get the same text, so the two hints differ only in the empty case: the dial
    // button shows nothing, the clipboard button a placeholder.
    f.view.edit1 = c.text.value_or("");
    f.hooks.clipboard = c.text;
    f.form.BitBtn2_MouseMove();
    f.form.BitBtn4_MouseMove();
    EXPECT_EQ(f.view.button_hints[CallButton::bitbtn2], c.dial_hint);
    EXPECT_EQ(f.view.button_hints[CallButton::bitbtn4], c.clip_hint);
  }
}

// ---- answer and drop ----------------------------------------------------------------

TEST(AnswerDropTest, TheButtonsTakeOwnershipAndReportRefusals) {
  struct Case {
    const char* name;
    bool answer;
    LineResult result;
    std::string panel;
  };
  const Case cases[] = {
      {"answer", true, 3, "before"},
      {"answer refused", true, -1, "Error lineanswer"},
      {"drop", false, 3, "before"},
      {"drop refused", false, -1, "Error lineDrop"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CallFixture f;
    f.line.call_ids[kCallA] = {};
    f.State(kCallA, tapi::kCallStateOffering);
    // Drops whatever the state message logged, so the exact comparison below sees the click alone.
    f.line.calls.clear();
    // A marker text: finding it unchanged shows that a successful click does not touch the panel.
    f.view.panel1 = "before";
    const CallButton button = c.answer ? CallButton::bitbtn3 : CallButton::bitbtn1;
    f.view.enabled[button] = true;
    f.line.answer_result = f.line.drop_result = c.result;
    if (c.answer) f.form.BitBtn3_Click();
    else f.form.BitBtn1_Click();
    const std::string call = std::to_string(kCallA);
    // Order matters: the privilege is requested before the call is answered or dropped. Comparing
    // the whole list also rules out extra calls.
    EXPECT_EQ(f.line.calls, (std::vector<std::string>{"lineSetCallPrivilege " + call + " 4",
                                                      (c.answer ? "lineAnswer " : "lineDrop ") + call}));
    // Refused: back on for another try, since the call still waits.
    EXPECT_EQ(f.view.enabled[button], c.result < 0);
    EXPECT_EQ(f.view.panel1, c.panel);
  }
}

// ---- waiting ----------------------------------------------------------------------

TEST(WaitPumpingTest, PumpsUntilTheTimeHasPassedAcrossTheWrapAround) {
  CallFixture f;
  // 16 ticks before the 32-bit counter wraps: the first step of 100 lands on 84. Only an unsigned
  // difference still gives 100 there; comparing with a computed end time would go wrong.
  f.timers.ticks = 0xFFFFFFF0u;
  f.timers.tick_step = 100;
  int pumped = 0;
  f.view.on_process = [&] { ++pumped; };
  EXPECT_TRUE(f.form.WaitPumping(1000));
  // 1000 in steps of 100 is ten steps. Nine is accepted too, as the exact count depends on when
  // the clock is read relative to the pumping.
  EXPECT_GE(pumped, 9);
  EXPECT_LE(pumped, 10);
}

}  // namespace
}  // namespace dorvane

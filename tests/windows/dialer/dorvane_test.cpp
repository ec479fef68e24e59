// Dorvane.exe end to end under Wine: started on the line simulator, driven
// through its windows and tray menu, checked through its windows, the
// registry and the simulator's log.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "dorvane_harness.h"
#include "../../../dialer/res/resource.h"

namespace {

using namespace std::chrono_literals;
using namespace uidriver;
namespace sim = dorvane::linesim::control;

// The first-start test also tells its two boxes apart by this control: find_message_box finds
// both, but the prompt that follows the chooser has no such child.
constexpr int kLanguageComboId = 1001;  // the language chooser's list
// The double-click test posts this to tray_ with the mouse message in lParam, so it has to stay
// equal to the message Dorvane's tray window handles.
constexpr UINT kTrayIconMessage = WM_APP + 1;  // what the tray icon sends its window

constexpr const char* kTwoLines = R"([location]
area_code = 0711

[device 0]
name = ISDN Line 1

[device 1]
name = Extension 12
)";

// Runs the dialer in the two-line world. Settings are written with KnownUser() and Set() before
// Start(), so that the program finds them when it launches. The first-start tests leave
// KnownUser() out, which brings up the language chooser.
class DorvaneTest : public dorvanetest::DorvaneTest {
 protected:
  DorvaneTest() : dorvanetest::DorvaneTest(kTwoLines, "dorvane") {}

  // Starts Dorvane and finds its two windows.
  void Start() { Launch(); }
};

TEST_F(DorvaneTest, StartsWithTheSimulatedLineOpenAndItsNameInLabel1) {
  KnownUser();
  Start();
  EXPECT_TRUE(WaitLabel1("ISDN Line 1")) << Label1();
  EXPECT_TRUE(LogHas("lineOpenA"));
  // LogHas gives a yes or no; this fetches the entry itself, so that its result (0 is success in
  // TAPI) and its fields can be checked.
  const auto open = sim::waitForLogText(sim_.log(), "lineOpenA", 1000);
  ASSERT_TRUE(open);
  EXPECT_EQ(open->second.result, 0u);
  EXPECT_EQ(open->second.number("privileges"), 6u);
  EXPECT_TRUE(LogHas("lineRegisterRequestRecipient"));
  EXPECT_EQ(Get("Dial", "linename"), "ISDN Line 1");
  EXPECT_TRUE(is_topmost(dial_));
}

TEST_F(DorvaneTest, TheStoredLineIsFoundByNameAtAnotherIndex) {
  KnownUser();
  Set("Dial", "linename", "Extension 12");
  Set("Dial", "linedeviceID", "0");
  Start();
  EXPECT_TRUE(WaitLabel1("Extension 12")) << Label1();
  EXPECT_TRUE(LogHas("lineOpenA hLineApp"));
  EXPECT_EQ(Get("Dial", "linedeviceID"), "1");
}

TEST_F(DorvaneTest, ASecondCopyEndsWithExitCodeZeroAndBringsTheFirstForward) {
  KnownUser();
  Start();
  ASSERT_TRUE(WaitLabel1("ISDN Line 1"));
  ASSERT_TRUE(WaitPositioned());
  TrayCommand(IDM_ANZEIGEN1);
  ASSERT_TRUE(wait_until([&] { return is_visible(dial_); }));
  // Something else comes to the front.
  HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                               nullptr, nullptr);
  // Takes the foreground away from the dial window. Without this the foreground check below could
  // pass although the second copy did nothing.
  SetForegroundWindow(other);

  uidriver::Process second = StartProgram();
  ASSERT_TRUE(second.started());
  EXPECT_EQ(second.wait_exit(uidriver::kDefaultTimeout), 0u);
  EXPECT_TRUE(wait_until([&] { return GetForegroundWindow() == dial_; }, uidriver::kDefaultTimeout));
  DestroyWindow(other);
  // The first copy is unchanged; there is one dial window.
  EXPECT_TRUE(dorvane_.running());
  EXPECT_EQ(Label1(), "ISDN Line 1");
  // The second process has ended by now, so a single look without waiting is enough.
  EXPECT_EQ(find_window({.class_name = "TMainform", .process_id = second.id()}, 0ms), nullptr);
}

TEST_F(DorvaneTest, TheWindowIsPositionedNearTheBottomRightAndAutoHides) {
  KnownUser();
  Start();
  ASSERT_TRUE(WaitPositioned());
  // The place is measured from the right and bottom edges of the whole virtual screen, whose
  // origin need not be 0,0 with several monitors. On a single 1024x768 screen this gives left 724
  // and top 548, so a 297x197 window ends 3 pixels from the right edge and 23 from the bottom.
  const int left = GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN) - 300;
  const int top = GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN) - 220;
  const RECT rect = window_rect(dial_);
  EXPECT_EQ(rect.left, left);
  EXPECT_EQ(rect.top, top);
  EXPECT_EQ(rect.right - rect.left, 297);
  EXPECT_EQ(rect.bottom - rect.top, 197);
  EXPECT_FALSE(is_visible(dial_));
  // Shown by other means while the start-up auto-hide runs, it goes again.
  ShowWindow(dial_, SW_SHOWNOACTIVATE);
  // Proves that the window did appear; otherwise the wait for it to hide would be met by a window
  // that was never shown.
  ASSERT_TRUE(is_visible(dial_));
  EXPECT_TRUE(wait_until([&] { return !is_visible(dial_); }, uidriver::kDefaultTimeout));
}

TEST_F(DorvaneTest, AlwaysShownDialerStaysVisibleAtItsStoredPosition) {
  KnownUser();
  Set("Fenster", "showdialer", "1");
  // A place far to the left of a usual screen must be taken as stored, not pulled back into view.
  // The size differs from the default 297x197, so a match shows that it was read from the store
  // too.
  Set("Window", "left", "-3000");
  Set("Window", "top", "40");
  Set("Window", "width", "320");
  Set("Window", "height", "230");
  Start();
  // Wait for its place too, not only for it to show.
  ASSERT_TRUE(wait_until([&] { return is_visible(dial_) && window_rect(dial_).left == -3000; }, uidriver::kDefaultTimeout));
  const RECT rect = window_rect(dial_);
  EXPECT_EQ(rect.left, -3000);
  EXPECT_EQ(rect.top, 40);
  EXPECT_EQ(rect.right - rect.left, 320);
  EXPECT_EQ(rect.bottom - rect.top, 230);
}

TEST_F(DorvaneTest, TheTrayMenuShowsHidesAndResetsThePosition) {
  KnownUser();
  Set("Window", "left", "-5000");
  Set("Window", "top", "-5000");
  // Stored just so that the reset has something to remove: the test ends by checking that this
  // value and "left" are gone.
  Set("Window", "office_addin_height", "300");
  Start();
  ASSERT_TRUE(WaitPositioned());
  EXPECT_EQ(window_rect(dial_).left, -5000);

  TrayCommand(IDM_ANZEIGEN1);
  EXPECT_TRUE(wait_until([&] { return is_visible(dial_); }));
  TrayCommand(IDM_TRAY_VERBERGEN1);
  EXPECT_TRUE(wait_until([&] { return !is_visible(dial_); }));

  TrayCommand(IDM_POSITIONZURCKSETZEN1);
  ASSERT_TRUE(wait_until([&] { return is_visible(dial_); }));
  const RECT rect = window_rect(dial_);
  EXPECT_EQ(rect.left, 10);
  EXPECT_EQ(rect.top, 10);
  EXPECT_EQ(rect.right - rect.left, 297);
  EXPECT_EQ(rect.bottom - rect.top, 197);
  EXPECT_FALSE(Get("Window", "office_addin_height"));
  EXPECT_FALSE(Get("Window", "left"));
}

TEST_F(DorvaneTest, ClosingStoresThePositionAndClosesTheLine) {
  KnownUser();
  Start();
  ASSERT_TRUE(WaitLabel1("ISDN Line 1"));
  ASSERT_TRUE(WaitPositioned());
  // The start-up place depends on the screen size. The reset moves the window to 10,10 at 297x197,
  // so the text expected from the store is the same on each machine.
  TrayCommand(IDM_POSITIONZURCKSETZEN1);
  ASSERT_TRUE(wait_until([&] { return is_visible(dial_); }));
  TrayCommand(IDM_BEENDEN2);
  // The store and the log are read after the exit, because the position is saved and the line
  // closed while the program ends.
  EXPECT_EQ(dorvane_.wait_exit(uidriver::kDefaultTimeout), 0u);
  EXPECT_EQ(StoredWindow(), "10,10,297,197");
  // A first run leaves the file values in the store.
  EXPECT_EQ(Get("CallerFile", "CallerFileName"), "c:\\call\\caller.txt");
  EXPECT_EQ(Get("CallFile", "LookForCallFile"), "0");
  EXPECT_TRUE(LogHas("lineClose"));
  EXPECT_TRUE(LogHas("lineShutdown"));
}

TEST_F(DorvaneTest, AMinimiseFromOutsideHidesTheWindowInItsPlace) {
  KnownUser();
  Start();
  ASSERT_TRUE(WaitPositioned());
  TrayCommand(IDM_POSITIONZURCKSETZEN1);
  ASSERT_TRUE(wait_until([&] { return is_visible(dial_); }));
  // Both halves matter: a window that is merely minimised is iconic, and here it must be hidden
  // without staying iconic.
  const auto hidden_in_place = [&] { return !is_visible(dial_) && !IsIconic(dial_); };
  // Windows parks a minimised window far off the screen, so comparing the rectangle shows that the
  // window was really restored before it was hidden.
  const auto at_reset_place = [&] {
    const RECT rect = window_rect(dial_);
    return rect.left == 10 && rect.top == 10 && rect.right - rect.left == 297 && rect.bottom - rect.top == 197;
  };
  // Brought back by the tray menu and by a double-click on the icon.
  const auto by_menu = [&] { TrayCommand(IDM_ANZEIGEN1); };
  const auto by_double_click = [&] {
    PostMessageW(tray_, kTrayIconMessage, 0, WM_LBUTTONDBLCLK);
  };
  // Each lambda has its own type, so both are wrapped in std::function to fit into one list.
  for (const auto& show : {std::function<void()>(by_menu), std::function<void()>(by_double_click)}) {
    ShowWindow(dial_, SW_MINIMIZE);
    ASSERT_TRUE(wait_until(hidden_in_place)) << is_visible(dial_) << IsIconic(dial_);
    EXPECT_TRUE(at_reset_place());
    show();
    ASSERT_TRUE(wait_until([&] { return is_visible(dial_); }));
    EXPECT_FALSE(IsIconic(dial_));
    EXPECT_TRUE(at_reset_place());
  }
  // Closed while hidden that way, the program stores the real position.
  ShowWindow(dial_, SW_MINIMIZE);
  ASSERT_TRUE(wait_until(hidden_in_place));
  TrayCommand(IDM_BEENDEN2);
  EXPECT_EQ(dorvane_.wait_exit(uidriver::kDefaultTimeout), 0u);
  // The parked coordinates of a minimised window would turn up here if the program saved its
  // rectangle without restoring it first.
  EXPECT_EQ(StoredWindow(), "10,10,297,197");
}

TEST_F(DorvaneTest, CloseFromTheSystemMenuOnlyHidesWhileCloseHides) {
  KnownUser();
  Start();
  ASSERT_TRUE(WaitPositioned());
  TrayCommand(IDM_ANZEIGEN1);
  ASSERT_TRUE(wait_until([&] { return is_visible(dial_); }));
  PostMessageW(dial_, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_TRUE(wait_until([&] { return !is_visible(dial_); }));
  // wait_exit gives no value when the time runs out, which is the wanted outcome: the program
  // still runs. An exit code of 0 would count as a value and fail the check.
  EXPECT_FALSE(dorvane_.wait_exit(500ms));
}

TEST_F(DorvaneTest, TheFirstStartAsksTheLanguageAndPromptsForTheOwnNumber) {
  Start();
  // The language chooser comes first; cancelling it means German.
  HWND chooser = find_message_box(dorvane_.id(), uidriver::kDefaultTimeout);
  ASSERT_NE(chooser, nullptr);
  ASSERT_NE(control(chooser, kLanguageComboId), nullptr);
  ASSERT_TRUE(press_button(chooser, IDCANCEL));
  // Then the request to enter the own numbers, in German.
  HWND prompt = nullptr;
  // The chooser may still be found while it closes, so the loop goes on until a box turns up that
  // has another handle and no language list. The short 100 ms search lets the outer wait do the
  // repeating.
  ASSERT_TRUE(wait_until([&] {
    prompt = find_message_box(dorvane_.id(), 100ms);
    return prompt && prompt != chooser && !control(prompt, kLanguageComboId);
  }, uidriver::kDefaultTimeout));
  const auto info = read_message_box(prompt);
  ASSERT_TRUE(info);
  EXPECT_FALSE(info->text.empty());
  EXPECT_EQ(info->buttons.size(), 1u);
  EXPECT_FALSE(info->has_icon);
  save_screenshot(shot_path("dorvane-first-start-prompt"));
  ASSERT_TRUE(press_button(prompt, IDOK));
  // Cancelling also stores the choice: "0" is German, as in the caption test.
  EXPECT_EQ(Get("Program", "language"), "0");
  EXPECT_TRUE(WaitLabel1("ISDN Line 1"));
}

TEST_F(DorvaneTest, TheFirstStartStoresEnglishWhenChosen) {
  // With an own number stored, no prompt for it is expected after the chooser, so the test goes
  // straight on to the open line.
  Set("Nummern", "Anlage", "12345");
  Start();
  HWND chooser = find_message_box(dorvane_.id(), uidriver::kDefaultTimeout);
  ASSERT_NE(chooser, nullptr);
  HWND combo = control(chooser, kLanguageComboId);
  ASSERT_NE(combo, nullptr);
  // CB_SETCURSEL does not notify the parent of a change, so the chooser has to read the list when
  // OK is pressed. The time limit keeps a hung dialog from blocking the test for good.
  SendMessageTimeoutW(combo, CB_SETCURSEL, 1, 0, SMTO_NORMAL, 30000, nullptr);
  ASSERT_TRUE(press_button(chooser, IDOK));
  EXPECT_TRUE(WaitLabel1("ISDN Line 1"));
  EXPECT_EQ(Get("Program", "language"), "1");
  EXPECT_EQ(control_text(dial_, IDC_LABEL2), "&Manual dial");
}

TEST_F(DorvaneTest, TapiResetFromTheTrayReopensTheLine) {
  KnownUser();
  Start();
  ASSERT_TRUE(WaitLabel1("ISDN Line 1"));
  // The start has already logged an open, so the search begins behind the entries present now.
  // Each later search begins at the entry found before it, which also proves the order: close,
  // shutdown, initialise, open.
  const size_t before = sim::readLogLines(sim_.log()).size();
  TrayCommand(IDM_TAPIRESET2);
  const auto close = sim::waitForLogText(sim_.log(), "lineClose", 60000, before);
  ASSERT_TRUE(close);
  const auto shutdown = sim::waitForLogText(sim_.log(), "lineShutdown", 60000, close->first);
  ASSERT_TRUE(shutdown);
  const auto init = sim::waitForLogText(sim_.log(), "lineInitializeExA", 60000, shutdown->first);
  ASSERT_TRUE(init);
  const auto open = sim::waitForLogText(sim_.log(), "lineOpenA", 60000, init->first);
  ASSERT_TRUE(open);
  EXPECT_EQ(open->second.result, 0u);
  EXPECT_TRUE(WaitLabel1("ISDN Line 1"));
  EXPECT_TRUE(WaitPanel1("")) << Panel1();
}

// One start of the program: the stored language value, the two captions expected with it, and the
// name of the screenshot.
struct CaptionCase {
  const char* language;
  const char* label2;
  const char* dial_button;
  const char* shot;
};

TEST_F(DorvaneTest, GermanAndEnglishStartsShowTheirCaptions) {
  const CaptionCase cases[] = {
      {"0", "&Manuelle Wahl", "Wa&hl", "dorvane-german"},
      {"1", "&Manual dial", "Dial", "dorvane-english"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    // The run before has stored its language and window position, so each pass begins from cleared
    // settings.
    ResetSettings();
    KnownUser(c.language);
    Start();
    ASSERT_TRUE(WaitLabel1("ISDN Line 1"));
    ASSERT_TRUE(WaitPositioned());
    TrayCommand(IDM_POSITIONZURCKSETZEN1);
    ASSERT_TRUE(wait_until([&] { return is_visible(dial_); }));
    EXPECT_EQ(control_text(dial_, IDC_LABEL2), c.label2);
    // The dial button is a child of the toolbar, not of the dial window, hence the lookup in two
    // steps.
    EXPECT_EQ(text(control(control(dial_, IDC_TOOLBAR1), IDC_BITBTN2)), c.dial_button);
    EXPECT_TRUE(save_screenshot(shot_path(c.shot), dial_));  // once it has painted
    TrayCommand(IDM_BEENDEN2);
    // The next pass may start only after this exit; while this copy runs, a new one would end at
    // once as a second copy.
    EXPECT_EQ(dorvane_.wait_exit(uidriver::kDefaultTimeout), 0u);
  }
}

TEST_F(DorvaneTest, NoDevicesLeavesTheProgramRunningWithOneMessage) {
  // Replaces the two-line world before the launch with one that has no device section, so that the
  // program finds no line at all.
  sim_.rewrite("[location]\narea_code = 0711\n");
  KnownUser();
  Start();
  HWND box = find_message_box(dorvane_.id(), uidriver::kDefaultTimeout);
  ASSERT_NE(box, nullptr);
  const auto info = read_message_box(box);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->text, "No TAPI Devices found");
  press_button(box, IDOK);
  EXPECT_TRUE(WaitLabel1("No TAPI Devices"));
  EXPECT_TRUE(dorvane_.running());
}

}  // namespace

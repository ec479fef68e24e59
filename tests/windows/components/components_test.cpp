// Dorvane's own small components, driven through components_probe.exe.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <optional>
#include <string>

#include "../../../testkit/components/probe_ids.h"
#include "uidriver.h"

namespace {

using namespace components_probe;
using uidriver::Millis;

std::string ProbePath() { return uidriver::beside_this_program("components_probe.exe"); }

uidriver::Process StartProbe(std::vector<std::string> args) {
  uidriver::LaunchOptions options;
  options.program = ProbePath();
  options.args = std::move(args);
  return uidriver::Process::start(options);
}

// A source file as Wine sees it (this file's folder is known at build time).
std::string SourcePath(const std::string& relative) {
  std::string path = __FILE__;
  path = path.substr(0, path.rfind('/')) + "/" + relative;
  std::string windows = "Z:";
  for (char c : path) windows += (c == '/') ? '\\' : c;
  return windows;
}

std::string TempPath(const std::string& name) {
  wchar_t folder[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, folder);
  return uidriver::narrow(folder) + name;
}

// ---- single instance ----------------------------------------------------------

class SingleInstanceTest : public testing::Test {
 protected:
  static constexpr const char* kClass = "DvJustOneProbe";
};

TEST_F(SingleInstanceTest, SecondCopyBringsTheFirstCopysOwnWindowForwardAndEndsWithZero) {
  uidriver::Process first = StartProbe({"justone", "DvProbeTitle", kClass});
  ASSERT_TRUE(first.started());
  HWND window = first.main_window(kClass);
  ASSERT_NE(window, nullptr);

  // A decoy of the same title but another class, in another process (here).
  WNDCLASSW decoy_class = {};
  decoy_class.lpfnWndProc = DefWindowProcW;
  decoy_class.hInstance = GetModuleHandleW(nullptr);
  decoy_class.lpszClassName = L"DvDecoy";
  RegisterClassW(&decoy_class);
  HWND decoy = CreateWindowExW(0, L"DvDecoy", L"DvProbeTitle", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200,
                               100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(decoy, nullptr);
  ShowWindow(decoy, SW_MINIMIZE);
  ShowWindow(window, SW_MINIMIZE);
  ASSERT_TRUE(uidriver::wait_until([&] { return IsIconic(window) != FALSE; }));

  uidriver::Process second = StartProbe({"justone", "DvProbeTitle", kClass});
  ASSERT_TRUE(second.started());
  EXPECT_EQ(second.wait_exit(), std::optional<DWORD>(0));

  EXPECT_TRUE(uidriver::wait_until([&] { return IsIconic(window) == FALSE; })) << "first copy not restored";
  EXPECT_TRUE(IsIconic(decoy)) << "the decoy of the same title was touched";
  EXPECT_TRUE(first.running());
  // The second copy showed no window of its own.
  EXPECT_EQ(uidriver::top_level_windows(second.id()).size(), 0u);
  DestroyWindow(decoy);
}

TEST_F(SingleInstanceTest, WithoutSwitchingTheSecondCopyOnlyEnds) {
  uidriver::Process first = StartProbe({"justone", "DvProbeQuiet", kClass});
  HWND window = first.main_window(kClass);
  ASSERT_NE(window, nullptr);
  ShowWindow(window, SW_MINIMIZE);
  ASSERT_TRUE(uidriver::wait_until([&] { return IsIconic(window) != FALSE; }));

  uidriver::Process second = StartProbe({"justone", "DvProbeQuiet", kClass, "--no-switch"});
  EXPECT_EQ(second.wait_exit(), std::optional<DWORD>(0));
  // Nothing restores the first copy (a bound of its own: nothing is expected).
  EXPECT_FALSE(uidriver::wait_until([&] { return IsIconic(window) == FALSE; }, Millis(300)));
}

TEST_F(SingleInstanceTest, DifferentTitlesBothRunAndANewCopyRunsOnceTheFirstIsGone) {
  uidriver::Process a = StartProbe({"justone", "DvProbeA", kClass});
  uidriver::Process b = StartProbe({"justone", "DvProbeB", kClass});
  EXPECT_NE(a.main_window(kClass), nullptr);
  EXPECT_NE(b.main_window(kClass), nullptr);
  EXPECT_TRUE(a.running());
  EXPECT_TRUE(b.running());

  ASSERT_TRUE(a.kill());
  uidriver::Process again = StartProbe({"justone", "DvProbeA", kClass});
  EXPECT_NE(again.main_window(kClass), nullptr);
  EXPECT_TRUE(again.running());
}

// ---- stay-on-top --------------------------------------------------------------

class OnTopTest : public testing::Test {
 protected:
  void SetUp() override {
    probe = StartProbe({"ontop"});
    ASSERT_TRUE(probe.started());
    window = probe.main_window(kOnTopClass);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(uidriver::is_topmost(window));
    ASSERT_TRUE(uidriver::wait_painted(window));  // its first paint is over
  }
  // Lowers the window as a modal box of the form library did, sees it
  // lowered, then lets the window's own handlers run again.
  void LowerAndRelease() {
    ASSERT_TRUE(uidriver::press_menu(window, kCommandLower));
    ASSERT_TRUE(uidriver::wait_until([&] { return !uidriver::is_topmost(window); }));
    ASSERT_TRUE(uidriver::press_menu(window, kCommandRelease));
    // Releasing alone does not raise it (a bound of its own: nothing is expected).
    ASSERT_FALSE(uidriver::wait_until([&] { return uidriver::is_topmost(window); }, Millis(200)));
  }
  uidriver::Process probe;
  HWND window = nullptr;
};

TEST_F(OnTopTest, ShowingTheWindowAgainRestoresTopMost) {
  LowerAndRelease();
  ShowWindow(window, SW_HIDE);
  ShowWindow(window, SW_SHOWNA);
  EXPECT_TRUE(uidriver::wait_until([&] { return uidriver::is_topmost(window); }));
}

TEST_F(OnTopTest, PaintingRestoresTopMost) {
  LowerAndRelease();
  InvalidateRect(window, nullptr, TRUE);
  EXPECT_TRUE(uidriver::wait_until([&] { return uidriver::is_topmost(window); }));
}

TEST_F(OnTopTest, StaysTopMostAroundAModalBox) {
  ASSERT_TRUE(uidriver::press_menu(window, kCommandLowerAndBox));
  HWND box = uidriver::find_message_box(probe.id());
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(uidriver::is_topmost(window));
  ASSERT_TRUE(uidriver::press_button_by_caption(box, "OK"));
  ASSERT_TRUE(uidriver::wait_window_gone(box));
  // The box has gone; the window's own paint or deactivation put it back.
  InvalidateRect(window, nullptr, TRUE);
  EXPECT_TRUE(uidriver::wait_until([&] { return uidriver::is_topmost(window); }));
}

// ---- align panel and skins ----------------------------------------------------

COLORREF ScreenPixel(HWND window, int client_x, int client_y) {
  POINT point = {client_x, client_y};
  ClientToScreen(window, &point);
  HDC screen = GetDC(nullptr);
  const COLORREF colour = GetPixel(screen, point.x, point.y);
  ReleaseDC(nullptr, screen);
  return colour;
}

// Pixels of the window's rectangle whose green clearly leads (the handsets).
int GreenPixels(HWND control) {
  const RECT rect = uidriver::window_rect(control);
  HDC screen = GetDC(nullptr);
  int count = 0;
  for (int y = rect.top; y < rect.bottom; ++y) {
    for (int x = rect.left; x < rect.right; ++x) {
      const COLORREF c = GetPixel(screen, x, y);
      if (GetGValue(c) > GetRValue(c) + 40 && GetGValue(c) > GetBValue(c) + 40) ++count;
    }
  }
  ReleaseDC(nullptr, screen);
  return count;
}

POINT PlaceInPanel(HWND panel, HWND control) {
  const RECT rect = uidriver::window_rect(control);
  POINT point = {rect.left, rect.top};
  ScreenToClient(panel, &point);
  return point;
}

int ClientHeight(HWND window) {
  RECT rect;
  GetClientRect(window, &rect);
  return rect.bottom - rect.top;
}

class PanelProbe {
 public:
  explicit PanelProbe(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"panel"};
    args.insert(args.end(), extra.begin(), extra.end());
    process = StartProbe(args);
    window = process.main_window(kPanelClass);
    // The controls come right after the window shows; wait for the last one.
    uidriver::wait_until([&] {
      panel = window != nullptr ? uidriver::control(window, kPanelId) : nullptr;
      return panel != nullptr && uidriver::control(panel, kButtonIds[3]) != nullptr;
    });
    for (int i = 0; i < 4; ++i) buttons[i] = panel != nullptr ? uidriver::control(panel, kButtonIds[i]) : nullptr;
    uidriver::wait_painted(window);
  }
  std::string SkinName() const {
    const std::string title = uidriver::text(window).value_or("");
    return title.rfind(kPanelTitlePrefix, 0) == 0 ? title.substr(std::string(kPanelTitlePrefix).size()) : "?";
  }
  uidriver::Process process;
  HWND window = nullptr;
  HWND panel = nullptr;
  HWND buttons[4] = {};
};

// The panel's whole layout as one text: each visible button's place, then
// the panel's height. The panel lays its buttons out one message at a time, so
// a test waits for the whole of it, never for one button.
std::string PanelLayout(const PanelProbe& probe) {
  std::string layout;
  for (HWND button : probe.buttons) {
    if (!IsWindowVisible(button)) continue;
    const POINT at = PlaceInPanel(probe.panel, button);
    layout += std::to_string(at.x) + "," + std::to_string(at.y) + " ";
  }
  return layout + "h" + std::to_string(ClientHeight(probe.panel));
}

TEST(AlignPanelTest, LaysTheCallButtonsOutInARowAndWraps) {
  PanelProbe probe;
  ASSERT_NE(probe.panel, nullptr);
  for (HWND button : probe.buttons) ASSERT_NE(button, nullptr);
  const auto expect_layout = [&](const std::string& expected) {
    uidriver::wait_until([&] { return PanelLayout(probe) == expected; });
    EXPECT_EQ(PanelLayout(probe), expected);
  };
  expect_layout("0,0 35,0 70,0 105,0 h35");

  // Narrowed to 100 pixels: the third and fourth go to a second row.
  SetWindowPos(probe.panel, nullptr, 0, 0, 100, 35, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  expect_layout("0,0 35,0 0,34 35,34 h69");

  // A hidden button leaves no gap.
  SetWindowPos(probe.panel, nullptr, 0, 0, 140, 35, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(probe.buttons[1], SW_HIDE);
  expect_layout("0,0 35,0 70,0 h35");
}

TEST(AlignPanelTest, DisabledButtonsShowTheDisabledPicturesAndClicksReachTheWindow) {
  PanelProbe probe;
  ASSERT_NE(probe.buttons[2], nullptr);
  EXPECT_TRUE(uidriver::is_enabled(probe.buttons[0]));
  EXPECT_FALSE(uidriver::is_enabled(probe.buttons[1]));
  EXPECT_FALSE(uidriver::is_enabled(probe.buttons[2]));
  EXPECT_TRUE(uidriver::is_enabled(probe.buttons[3]));
  // Dial shows its green handset (once the panel has painted, which takes a
  // while on a loaded machine); the disabled answer button a grey one.
  uidriver::wait_until([&] { return GreenPixels(probe.buttons[0]) > 30; });
  EXPECT_GT(GreenPixels(probe.buttons[0]), 30);
  EXPECT_EQ(GreenPixels(probe.buttons[2]), 0);

  EnableWindow(probe.buttons[2], TRUE);
  EXPECT_TRUE(uidriver::wait_until([&] { return GreenPixels(probe.buttons[2]) > 30; }));
  EnableWindow(probe.buttons[0], FALSE);
  EXPECT_TRUE(uidriver::wait_until([&] { return GreenPixels(probe.buttons[0]) == 0; }));

  ASSERT_TRUE(uidriver::press_button(probe.panel, kButtonIds[3], uidriver::Press::Click));
  EXPECT_TRUE(uidriver::wait_until(
      [&] { return uidriver::control_text(probe.window, kLabelId) == std::optional<std::string>("clicked 204"); }));
}

struct SkinLook {
  std::string name;
  COLORREF window;
  COLORREF status;
};

SkinLook Look(const PanelProbe& probe) {
  RECT client;
  GetClientRect(probe.window, &client);
  return {probe.SkinName(), ScreenPixel(probe.window, 250, 60), ScreenPixel(probe.window, 250, client.bottom - 4)};
}

// The look once the window shows this colour on its face and, when given,
// that one on its status bar: painting can take a while on a loaded machine.
// What comes back is checked whole.
SkinLook LookOnceItShows(const PanelProbe& probe, COLORREF window, std::optional<COLORREF> status = std::nullopt) {
  uidriver::wait_until([&] {
    const SkinLook look = Look(probe);
    return look.window == window && (!status || look.status == *status);
  });
  return Look(probe);
}

TEST(SkinTest, BuiltInSkinPaintsTheWindow) {
  PanelProbe probe;
  ASSERT_NE(probe.window, nullptr);
  const SkinLook look = LookOnceItShows(probe, RGB(0xD4, 0xD4, 0xD4), RGB(0xB4, 0xB4, 0xB4));
  EXPECT_EQ(look.name, "DorvaneGrey2");
  EXPECT_EQ(look.window, RGB(0xD4, 0xD4, 0xD4));
  EXPECT_EQ(look.status, RGB(0xB4, 0xB4, 0xB4));
}

TEST(SkinTest, IniAndSknSkinsLoadAndACorruptFileKeepsTheSkin) {
  const std::string ini = SourcePath("../../../dialer/res/skins/DorvaneNight.ini");
  const std::string skn = TempPath("dorvane-night.skn");
  uidriver::LaunchOptions pack;
  pack.program = uidriver::beside_this_program("skinpack.exe");
  pack.args = {ini, skn};
  uidriver::Process packer = uidriver::Process::start(pack);
  ASSERT_EQ(packer.wait_exit(), std::optional<DWORD>(0));
  const std::string bad = TempPath("dorvane-bad.skn");
  std::ofstream(bad, std::ios::binary) << "DVSKIN01 this is not a zlib stream";

  for (const std::string& file : {ini, skn}) {
    PanelProbe probe({"--skin", file});
    ASSERT_NE(probe.window, nullptr) << file;
    const SkinLook look = LookOnceItShows(probe, RGB(0x20, 0x28, 0x30), RGB(0x14, 0x32, 0x4A));
    EXPECT_EQ(look.name, "DorvaneNight") << file;
    EXPECT_EQ(look.window, RGB(0x20, 0x28, 0x30)) << file;
    EXPECT_EQ(look.status, RGB(0x14, 0x32, 0x4A)) << file;
  }
  PanelProbe probe({"--skin", bad});
  ASSERT_NE(probe.window, nullptr);
  const SkinLook fallback = LookOnceItShows(probe, RGB(0xD4, 0xD4, 0xD4));
  EXPECT_EQ(fallback.name, "DorvaneGrey2");
  EXPECT_EQ(fallback.window, RGB(0xD4, 0xD4, 0xD4));
}

TEST(SkinTest, VistaStyleTurnsSkinPaintingOff) {
  PanelProbe probe({"--skin", SourcePath("../../../dialer/res/skins/DorvaneNight.ini"), "--vista"});
  ASSERT_NE(probe.window, nullptr);
  const SkinLook look = LookOnceItShows(probe, GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(look.window, GetSysColor(COLOR_BTNFACE));
  EXPECT_NE(look.status, RGB(0x14, 0x32, 0x4A));
}

}  // namespace

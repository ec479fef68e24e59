// The tray form's menu, double-click, position reset and closing.
#include <gtest/gtest.h>

#include "dial_fakes.h"

namespace dorvane {
namespace {

// Every test starts after FormCreate and one Timer2 tick, called by hand. The main window is
// hidden then, which DoubleClickToggles relies on: its first double-click must show it.
class TrayFormTest : public ::testing::Test, public testing::DialFixture {
 protected:
  void SetUp() override {
    SetUpKnownUser();
    line.devices = {testing::FakeDevice{"Line A"}};
    ASSERT_TRUE(form.FormCreate());
    form.Timer2Timer();
  }
};

TEST_F(TrayFormTest, TheFormStartsOffScreenAndHidesOnItsTimer) {
  EXPECT_EQ(tray_view.left, -500);
  EXPECT_EQ(tray_view.top, -500);
  EXPECT_TRUE(tray_view.timer1);
  tray.Timer1Timer();
  EXPECT_FALSE(tray_view.timer1);
  EXPECT_FALSE(tray_view.shown);
}

// Showing by hand has to stop Timer5, or the window would be hidden again. The second click finds
// the program no longer minimised, so the restore count stays 1.
TEST_F(TrayFormTest, ShowStopsTheAutoHideAndRestoresAMinimisedProgram) {
  ASSERT_TRUE(timers.IsRunning(TimerId::Timer5));
  view.minimized = true;
  tray.Anzeigen1Click();
  EXPECT_TRUE(view.shown);
  EXPECT_FALSE(timers.IsRunning(TimerId::Timer5));
  EXPECT_EQ(view.restores, 1);
  tray.Anzeigen1Click();
  EXPECT_EQ(view.restores, 1);

  tray.Verbergen1Click();
  EXPECT_FALSE(view.shown);
}

TEST_F(TrayFormTest, DoubleClickToggles) {
  tray.TrayIcon1DblClick();
  EXPECT_TRUE(view.shown);
  tray.TrayIcon1DblClick();
  EXPECT_FALSE(view.shown);
}

TEST_F(TrayFormTest, MinimiseAndRestoreOfTheProgramHideAndShow) {
  tray.ShowOnRestore();
  EXPECT_TRUE(view.shown);
  tray.HideOnMinimize();
  EXPECT_FALSE(view.shown);
}

// Erasing the whole section also drops office_addin_height. The later FormClose then writes the
// home position, so the old 9000 cannot return.
TEST_F(TrayFormTest, ResetPositionMovesTheWindowHomeErasesTheSectionAndShows) {
  view.bounds = WindowBounds{-9000, 9000, 500, 400};
  store.WriteInteger("Window", "top", 9000);
  store.WriteInteger("Window", "office_addin_height", 300);
  tray.Positionzurcksetzen1Click();
  EXPECT_EQ(view.bounds, (WindowBounds{10, 10, 297, 197}));
  EXPECT_FALSE(backend.HasSection("Window"));
  EXPECT_TRUE(view.shown);
  form.FormClose();
  EXPECT_EQ(backend.Read("Window", "top"), "10");
  EXPECT_EQ(backend.Read("Window", "left"), "10");
}

TEST_F(TrayFormTest, MenuItemsReachTheDialWindow) {
  // Drops the calls made during SetUp, so that index 0 is the first call of the reset.
  line.calls.clear();
  tray.TAPIReset2Click();
  EXPECT_EQ(line.calls[0], "lineClose 1280");

  tray.Einstellungen1Click();
  EXPECT_EQ(dialog.modal, 1);

  tray.Beenden2Click();
  EXPECT_EQ(view.events.back(), "close");
}

TEST_F(TrayFormTest, ClosingStoresThePositionAndIgnoresWriteErrors) {
  view.bounds = WindowBounds{40, 50, 300, 200};
  tray.FormClose();
  EXPECT_EQ(backend.Read("Window", "top"), "50");
  EXPECT_EQ(backend.Read("Window", "left"), "40");
  EXPECT_EQ(backend.Read("Window", "width"), "300");

  // Bounds are left, top, width, height. The position -500, -501 is not stored, so 40 and 50
  // remain from the first close, but the new width of 320 is.
  view.bounds = WindowBounds{-500, -501, 320, 210};
  tray.FormClose();
  EXPECT_EQ(backend.Read("Window", "top"), "50");
  EXPECT_EQ(backend.Read("Window", "left"), "40");
  EXPECT_EQ(backend.Read("Window", "width"), "320");

  // With failing writes FormClose must still return normally, and the stored top stays at 50.
  backend.set_fail_writes(true);
  view.bounds = WindowBounds{1, 2, 3, 4};
  tray.FormClose();
  EXPECT_EQ(backend.Read("Window", "top"), "50");
}

}  // namespace
}  // namespace dorvane

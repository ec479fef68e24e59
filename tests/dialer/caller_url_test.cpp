/*
 * Checks how a caller URL is shown, either by a configured program or in a browser window. A set
 * IE_APPL sends the URL to the launcher and no browser is touched; otherwise IE_neuerIE decides
 * between a fresh window that is released at once and one window kept for the next call. The fakes
 * write their steps into a log, so the tests compare the order of steps as well as the result.
 */
#include "caller_url.h"

#include <gtest/gtest.h>

#include "incoming_call_fakes.h"

namespace dorvane {
namespace {

using namespace dorvane::testing;
using Log = std::vector<std::string>;

struct CallerUrlFixture : ::testing::Test {
  DialWindowSettings s;
  FakeLauncher launcher;
  FakeBrowsers browsers;
  FakeCallStatus status;
  CallerUrl url{s, launcher, browsers, status};
};

TEST(CallerUrlPathsTest, FileNameAndFolder) {
  EXPECT_EQ(ExtractFileName("c:\\crm\\lookup.exe"), "lookup.exe");
  EXPECT_EQ(ExtractFilePath("c:\\crm\\lookup.exe"), "c:\\crm\\");
  EXPECT_EQ(ExtractFileName("c:lookup.exe"), "lookup.exe");
  EXPECT_EQ(ExtractFilePath("lookup.exe"), "");
  EXPECT_EQ(ErrorStartingText("c:\\crm\\lookup.exe"), "Error starting lookup.exe");
}

TEST_F(CallerUrlFixture, ProgramInsteadOfBrowser) {
  s.IE_APPL = "c:\\crm\\lookup.exe";
  // A program gets "cancel" as an ordinary argument; it is the browser path that ignores the word.
  url.OpenCallerUrl("cancel");
  launcher.result = 2;
  url.OpenCallerUrl("4711");
  EXPECT_EQ(launcher.runs, (Log{"lookup.exe|cancel|c:\\crm\\", "lookup.exe|4711|c:\\crm\\"}));
  EXPECT_EQ(status.panel1, Log{"Error starting lookup.exe"});
  EXPECT_TRUE(browsers.log.empty());
}

TEST_F(CallerUrlFixture, CancelShowsNothing) {
  url.OpenCallerUrl("cancel");
  EXPECT_TRUE(browsers.log.empty());
}

TEST_F(CallerUrlFixture, NewWindowForEveryLaunch) {
  s.IE_neuerIE = true;
  url.OpenCallerUrl("a");
  url.OpenCallerUrl("b");
  EXPECT_EQ(browsers.log, (Log{"create 1", "1 visible", "1 navigate a", "1 released", "create 2", "2 visible",
                               "2 navigate b", "2 released"}));
  EXPECT_FALSE(url.HoldsBrowser());
}

TEST_F(CallerUrlFixture, ReuseKeepsOneWindowAndBringsItForward) {
  url.OpenCallerUrl("a");
  url.OpenCallerUrl("b");
  EXPECT_EQ(browsers.log, (Log{"create 1", "1 visible", "1 navigate a", "1 navigate b", "1 front"}));
  EXPECT_TRUE(url.HoldsBrowser());
}

TEST_F(CallerUrlFixture, ReuseOpensANewWindowWhenTheOldOneIsGone) {
  url.OpenCallerUrl("a");
  // Window 1 fails before a navigate is logged, window 2 during one. Both times the dead window is
  // released and the same URL goes to a new one.
  browsers.closed_windows.insert(1);
  url.OpenCallerUrl("b");
  browsers.failing_navigate.insert(2);
  url.OpenCallerUrl("c");
  EXPECT_EQ(browsers.log, (Log{"create 1", "1 visible", "1 navigate a", "1 released", "create 2", "2 visible",
                               "2 navigate b", "2 navigate c", "2 released", "create 3", "3 visible",
                               "3 navigate c"}));
}

TEST_F(CallerUrlFixture, BrowserErrorsAreSwallowed) {
  browsers.can_create = false;
  url.OpenCallerUrl("a");
  EXPECT_FALSE(url.HoldsBrowser());
  EXPECT_TRUE(status.panel1.empty());
}

TEST_F(CallerUrlFixture, SwitchingToNewWindowModeReleasesTheKeptBrowser) {
  url.OpenCallerUrl("a");
  s.IE_neuerIE = true;
  url.OpenCallerUrl("b");
  // Entries 0 to 2 are create, visible and navigate of window 1, so the release is the first step
  // of the second call.
  EXPECT_EQ(browsers.log[3], "1 released");
}

}  // namespace
}  // namespace dorvane

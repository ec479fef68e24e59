// The command-bar add-in's clock under Wine: Timer2 and Timer3 on the
// add-in's message-only window tick once per arming however often they are
// armed, the posted work runs in order after the call that posted it, and
// the window keeps the DLL loaded only until Stop, which drops what has not
// run.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "addin_glue.h"
#include "uidriver.h"

namespace dorvane::comaddin::win {
// The add-in's module handle: here the test program's.
HINSTANCE g_instance = GetModuleHandleW(nullptr);
}  // namespace dorvane::comaddin::win

namespace {

using dorvane::comaddin::AddinTimer;
using dorvane::comaddin::win::WindowClock;
namespace core = dorvane::addincore::win;

// Delivers this thread's messages until done() holds; false at the ceiling.
bool PumpUntil(const std::function<bool()>& done) {
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(uidriver::kDefaultTimeout.count());
  while (!done()) {
    if (GetTickCount64() > end) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return true;
}

class ClockTest : public ::testing::Test {
 protected:
  ~ClockTest() override { clock.Stop(); }

  std::vector<std::string> events;
  // A tick disarms its timer first, as the add-in's handlers do.
  WindowClock clock{[this](AddinTimer timer) {
    clock.SetEnabled(timer, false);
    events.push_back(timer == AddinTimer::Timer2 ? "Timer2" : "Timer3");
  }};
};

TEST_F(ClockTest, EachArmedTimerTicksOnceAndPostedWorkRunsInOrderAfterThePoster) {
  for (int i = 0; i < 3; ++i) clock.SetEnabled(AddinTimer::Timer2, true);
  clock.SetEnabled(AddinTimer::Timer3, true);
  clock.Post([this] {
    events.push_back("first");
    clock.Post([this] { events.push_back("posted by the first"); });
  });
  clock.Post([this] { events.push_back("second"); });
  EXPECT_TRUE(events.empty());  // nothing inside the call that posted

  ASSERT_TRUE(PumpUntil([this] { return events.size() >= 5; }));
  std::vector<std::string> work, ticks;
  for (const std::string& e : events) (e.rfind("Timer", 0) == 0 ? ticks : work).push_back(e);
  EXPECT_EQ(work, (std::vector<std::string>{"first", "second", "posted by the first"}));
  std::sort(ticks.begin(), ticks.end());
  EXPECT_EQ(ticks, (std::vector<std::string>{"Timer2", "Timer3"}));

  // Armed again after its tick, a timer ticks again.
  clock.SetEnabled(AddinTimer::Timer2, true);
  ASSERT_TRUE(PumpUntil([this] { return events.size() == 6; }));
  EXPECT_EQ(events.back(), "Timer2");
}

TEST_F(ClockTest, TheWindowKeepsTheDllLoadedUntilStopDropsWhatHasNotRun) {
  const long before = core::LiveObjects();
  bool dropped_ran = false;
  clock.SetEnabled(AddinTimer::Timer3, true);
  clock.Post([&] { dropped_ran = true; });
  EXPECT_EQ(core::LiveObjects(), before + 1);
  clock.Stop();
  EXPECT_EQ(core::LiveObjects(), before);

  // Work posted after the stop comes behind whatever was queued before it.
  bool later_ran = false;
  clock.Post([&] { later_ran = true; });
  ASSERT_TRUE(PumpUntil([&] { return later_ran; }));
  EXPECT_FALSE(dropped_ran);
  clock.Stop();
  EXPECT_EQ(core::LiveObjects(), before);
}

}  // namespace

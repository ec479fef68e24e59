// The caller web page through the browser's automation object, with
// iestandin.exe registered as "InternetExplorer.Application": a new window per
// call or one reused window, and a new one when the user closed it.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include "browser_win.h"
#include "caller_url.h"
#include "dde_support.h"

namespace {

using namespace ddetest;
using Lines = std::vector<std::string>;

class NoStatus : public dorvane::CallStatusPort {
 public:
  void ShowLabel1Error(const std::string&) override {}
  void SetPanel1(const std::string& text) override { panel1 = text; }
  std::string panel1;
};

class NoLauncher : public dorvane::ProgramLauncher {
 public:
  int RunProgram(const std::string&, const std::string&, const std::string&) override { return 0; }
};

// Carries the wanted title start in and the match out through the single LPARAM of the callback.
// It can live on the stack of FindBrowserWindow because EnumWindows returns only after its last
// callback.
struct WindowSearch {
  std::wstring prefix;
  HWND found = nullptr;
};

BOOL CALLBACK MatchBrowserWindow(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<WindowSearch*>(data);
  wchar_t cls[32] = {}, title[512] = {};
  GetClassNameW(window, cls, 32);
  GetWindowTextW(window, title, 512);
  // A search from the back limited to position 0 is a plain starts-with test. The class is
  // compared as well, so another window with such a title does not count.
  if (std::wstring(cls) == L"IEFrame" && std::wstring(title).rfind(search->prefix, 0) == 0) {
    search->found = window;
    // Stopping the enumeration makes EnumWindows itself return FALSE, which is why the result is
    // taken from found.
    return FALSE;
  }
  return TRUE;
}

HWND FindBrowserWindow(int id) {
  // The trailing space ends the number: without it, id 1 would also match a window titled for 10.
  WindowSearch search{L"iestandin " + std::to_wstring(id) + L" "};
  EnumWindows(MatchBrowserWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    folder_ = FreshFolder(L"dvbrowser");
    log_ = folder_ + L"ie.log";
    ASSERT_EQ(RunIeStandIn(L"/register \"" + log_ + L"\""), 0);
  }
  void TearDown() override {
    // Lets go of a browser object still held before the windows are closed and the class is
    // unregistered.
    url_.reset();
    for (int id = 1; id <= 5; ++id) {
      if (HWND window = FindBrowserWindow(id)) PostMessageW(window, WM_CLOSE, 0, 0);
    }
    RunIeStandIn(L"/unregister");
  }
  Lines Log() { return ReadLines(log_); }
  // Closes the window as a user would, then pumps until the log holds the exact line, such as "1
  // CLOSED". A failed ASSERT leaves only this helper; the calling test runs on, marked as failed.
  void CloseBrowser(int id) {
    HWND window = FindBrowserWindow(id);
    ASSERT_NE(window, nullptr);
    PostMessageW(window, WM_CLOSE, 0, 0);
    const std::string closed = std::to_string(id) + " CLOSED";
    ASSERT_TRUE(PumpUntil([&] {
      for (const auto& line : Log()) if (line == closed) return true;
      return false;
    }));
  }

  std::wstring folder_;
  std::wstring log_;
  dorvane::DialWindowSettings settings_;
  NoLauncher launcher_;
  NoStatus status_;
  dorvane::win::AutomationBrowserFactory browsers_;
  // Declared last, because it is built from the members above and must be destroyed before them.
  // The pointer lets TearDown drop it early.
  std::unique_ptr<dorvane::CallerUrl> url_ =
      std::make_unique<dorvane::CallerUrl>(settings_, launcher_, browsers_, status_);
};

TEST_F(BrowserTest, ReuseNavigatesTheSameWindowUntilTheUserClosesIt) {
  url_->OpenCallerUrl("http://0711.lookup.example.com/");
  url_->OpenCallerUrl("http://4711.lookup.example.com/");
  EXPECT_EQ(Log(), (Lines{"CREATE 1", "1 VISIBLE 1", "1 NAVIGATE http://0711.lookup.example.com/",
                          "1 NAVIGATE http://4711.lookup.example.com/"}));
  // Another program's browser window stays: the kept object's own window
  // is what counts.
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"IEFrame";
  RegisterClassW(&wc);
  // Shares the browser's window class but not its title, so FindBrowserWindow passes over it. It
  // has to exist until the third call is made.
  HWND other = CreateWindowExW(0, L"IEFrame", L"other browser", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                               nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(other, nullptr);
  CloseBrowser(1);
  url_->OpenCallerUrl("http://0815.lookup.example.com/");
  DestroyWindow(other);
  const Lines log = Log();
  // Four lines from the first two calls, "1 CLOSED" and three for the new window make eight. More
  // may come in between, so only the last three are compared.
  ASSERT_GE(log.size(), 8u);
  EXPECT_EQ(Lines(log.end() - 3, log.end()),
            (Lines{"CREATE 2", "2 VISIBLE 1", "2 NAVIGATE http://0815.lookup.example.com/"}));
  EXPECT_TRUE(url_->HoldsBrowser());
}

TEST_F(BrowserTest, NewWindowForEveryCallReleasesTheObjectAndLeavesTheWindow) {
  // Takes effect although url_ already exists: the settings are read at the call, not copied at
  // construction.
  settings_.IE_neuerIE = true;
  url_->OpenCallerUrl("a");
  url_->OpenCallerUrl("b");
  // Each call accounts for four lines, the last being its release.
  ASSERT_TRUE(PumpUntil([&] { return Log().size() >= 8; }));
  EXPECT_EQ(Log(), (Lines{"CREATE 1", "1 VISIBLE 1", "1 NAVIGATE a", "1 RELEASED", "CREATE 2", "2 VISIBLE 1",
                          "2 NAVIGATE b", "2 RELEASED"}));
  EXPECT_NE(FindBrowserWindow(1), nullptr);
  EXPECT_NE(FindBrowserWindow(2), nullptr);
  EXPECT_FALSE(url_->HoldsBrowser());
}

TEST_F(BrowserTest, CancelShowsNothing) {
  // This text is no address but a request to do nothing, so not even a CREATE line appears.
  url_->OpenCallerUrl("cancel");
  EXPECT_TRUE(Log().empty());
}

}  // namespace

#include "win/on_top.h"

#include <algorithm>
#include <vector>

namespace dorvane::win {
namespace {

// The program's stay-on-top windows; everything runs on the UI thread.
std::vector<HWND>& StayOnTopWindows() {
  static std::vector<HWND> windows;
  return windows;
}

}  // namespace

TOnTop::TOnTop(HWND owner) : owner_(owner) {
  if (owner_ != nullptr) StayOnTopWindows().push_back(owner_);
}

TOnTop::~TOnTop() {
  auto& windows = StayOnTopWindows();
  const auto it = std::find(windows.begin(), windows.end(), owner_);
  if (it != windows.end()) windows.erase(it);
}

void TOnTop::TopMostOnPaint() { RestoreTopMosts(); }

void TOnTop::TopMostOnDeactivate() { RestoreTopMosts(); }

void RestoreTopMosts() {
  // SetWindowPos sends messages that can land in a handler calling us again.
  const std::vector<HWND> windows = StayOnTopWindows();
  for (HWND window : windows) {
    if (!IsWindow(window)) continue;
    if ((GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0) continue;
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
  }
}

}  // namespace dorvane::win

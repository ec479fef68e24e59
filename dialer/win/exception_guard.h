// No exception leaves a window procedure, timer, or TAPI callback: each
// boundary runs its work through these guards. What escapes is handled the
// program's silent way: the cursor goes back to the arrow, nothing is shown.
#pragma once

#include <windows.h>

namespace dorvane::win {

// `ResetCursorOnException`.
inline void ResetCursorOnException() noexcept { SetCursor(LoadCursorW(nullptr, IDC_ARROW)); }

template <typename Work>
void GuardCallback(Work&& work) noexcept {
  try {
    work();
  } catch (...) {
    ResetCursorOnException();
  }
}

// For window procedures: the work's result, or `fallback` after an exception.
template <typename Work>
LRESULT GuardMessage(LRESULT fallback, Work&& work) noexcept {
  try {
    return work();
  } catch (...) {
    ResetCursorOnException();
    return fallback;
  }
}

// For window procedures whose fallback after an exception is the default
// handling of the message.
template <typename Work>
LRESULT GuardMessageOrDefault(HWND window, UINT message, WPARAM wparam, LPARAM lparam, Work&& work) noexcept {
  try {
    return work();
  } catch (...) {
    ResetCursorOnException();
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace dorvane::win

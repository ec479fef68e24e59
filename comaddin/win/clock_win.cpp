// WindowClock: Timer2 and Timer3 (10 ms, one-shot in the add-in's hands)
// and the add-in's posted work, delivered by the host's message loop to a
// message-only window of the add-in.
#include <windows.h>

#include "addin_glue.h"
#include "late_bound.h"

namespace dorvane::comaddin::win {

namespace {

constexpr wchar_t kClockClass[] = L"DorvaneAddinClock";
constexpr UINT kInterval = 10;           // ms
constexpr UINT kRunPosted = WM_APP + 1;  // one queued piece of work is due
// Later's timer: long enough that a host running its whole message queue
// before it delivers a click does not see it fire meanwhile.
constexpr UINT_PTR kLaterTimer = 4;
constexpr UINT kLaterDelay = 500;  // ms

UINT_PTR TimerId(AddinTimer timer) { return timer == AddinTimer::Timer2 ? 2 : 3; }
std::size_t Slot(AddinTimer timer) { return timer == AddinTimer::Timer2 ? 0 : 1; }

}  // namespace

HWND WindowClock::Window() {
  if (window_) return window_;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = Proc;
  wc.hInstance = g_instance;
  wc.lpszClassName = kClockClass;
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    throw late::Error(static_cast<std::int32_t>(HRESULT_FROM_WIN32(GetLastError())), "No clock window class.");
  }
  window_ = CreateWindowExW(0, kClockClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, g_instance, nullptr);
  if (!window_) {
    throw late::Error(static_cast<std::int32_t>(HRESULT_FROM_WIN32(GetLastError())), "No clock window.");
  }
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  live_ = std::make_unique<addincore::win::LiveObject>();
  return window_;
}

void WindowClock::SetEnabled(AddinTimer timer, bool enabled) {
  bool& armed = armed_[Slot(timer)];
  if (enabled == armed) return;  // armed again within the interval: still one tick
  if (enabled) {
    if (!SetTimer(Window(), TimerId(timer), kInterval, nullptr)) {
      throw late::Error(static_cast<std::int32_t>(HRESULT_FROM_WIN32(GetLastError())), "The timer cannot be set.");
    }
  } else if (window_) {
    KillTimer(window_, TimerId(timer));
  }
  armed = enabled;
}

void WindowClock::Post(std::function<void()> work) {
  const HWND window = Window();
  queue_.push_back(std::move(work));
  if (!PostMessageW(window, kRunPosted, 0, 0)) {
    queue_.pop_back();
    throw late::Error(static_cast<std::int32_t>(HRESULT_FROM_WIN32(GetLastError())), "The work cannot be posted.");
  }
}

void WindowClock::Later(std::function<void()> work) {
  const HWND window = Window();
  if (!SetTimer(window, kLaterTimer, kLaterDelay, nullptr)) {
    throw late::Error(static_cast<std::int32_t>(HRESULT_FROM_WIN32(GetLastError())), "The timer cannot be set.");
  }
  later_ = std::move(work);
}

void WindowClock::Stop() {
  queue_.clear();
  later_ = nullptr;
  armed_[0] = armed_[1] = false;
  if (!window_) return;
  // Destroying the window kills its timers and drops its posted messages.
  const HWND window = window_;
  window_ = nullptr;
  SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  DestroyWindow(window);
  UnregisterClassW(kClockClass, g_instance);
  live_.reset();
}

LRESULT CALLBACK WindowClock::Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = reinterpret_cast<WindowClock*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_TIMER && (wparam == 2 || wparam == 3)) {
    if (!self) {
      KillTimer(window, wparam);  // a tick for a window on its way out
      return 0;
    }
    try {
      self->tick_(wparam == 2 ? AddinTimer::Timer2 : AddinTimer::Timer3);
    } catch (...) {
    }
    return 0;
  }
  if (message == WM_TIMER && wparam == kLaterTimer) {
    KillTimer(window, kLaterTimer);
    if (!self || !self->later_) return 0;
    try {
      const std::function<void()> work = std::move(self->later_);
      self->later_ = nullptr;
      work();
    } catch (...) {
    }
    return 0;
  }
  if (message == kRunPosted) {
    if (!self || self->queue_.empty()) return 0;
    try {
      // Taken off first: the work may post more, or stop the clock.
      const std::function<void()> work = std::move(self->queue_.front());
      self->queue_.pop_front();
      work();
    } catch (...) {
    }
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace dorvane::comaddin::win

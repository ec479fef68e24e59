// The window procedure of a window owned by a C++ object: WM_NCCREATE hands
// over the object (CreateWindowEx's last argument), which is kept in the
// window's GWLP_USERDATA; every message from then on goes to the object's
// handler, and no exception leaves the procedure.
#pragma once

#include <windows.h>

#include "win/exception_guard.h"

namespace dorvane::win {

// For a class's static window procedure:
//   return ForwardToOwner(window, message, wparam, lparam, &C::window_, &C::HandleMessage);
template <typename Owner>
LRESULT ForwardToOwner(HWND window, UINT message, WPARAM wparam, LPARAM lparam, HWND Owner::*handle,
                       LRESULT (Owner::*handler)(UINT, WPARAM, LPARAM)) noexcept {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<Owner*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    self->*handle = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<Owner*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, message, wparam, lparam);
  return GuardMessage(0, [&] { return (self->*handler)(message, wparam, lparam); });
}

}  // namespace dorvane::win

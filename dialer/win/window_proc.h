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

// Registers, once per process, a window class of the program's with its icon,
// the arrow cursor and the dialog background; false when that fails.
inline bool RegisterProgramWindowClass(HINSTANCE instance, const wchar_t* class_name, WNDPROC procedure,
                                       WORD icon_id, const wchar_t* menu_name = nullptr) {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  if (GetClassInfoExW(instance, class_name, &existing)) return true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = procedure;
  wc.hInstance = instance;
  wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(icon_id));
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = class_name;
  wc.lpszMenuName = menu_name;
  return RegisterClassExW(&wc) != 0;
}

}  // namespace dorvane::win

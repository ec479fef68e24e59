/*
 * Runs the tray form's window and its notification-area icon, and turns what the user does with
 * them into calls on the attached model. Mouse messages on the icon come back as kIconMessage; a
 * right click opens the popup menu, whose choice arrives as WM_COMMAND and goes through OnCommand
 * to the model. Create must succeed before the other calls have a window to act on. The flag
 * icon_added_ keeps adding, tip changes and removal in step.
 */
#include "win/tray_window.h"

#include "res/resource.h"
#include "win/dial_window_controls.h"
#include "win/window_proc.h"

namespace dorvane::win {

namespace {
constexpr UINT kIconId = 1;
constexpr UINT_PTR kTimer1 = 1;
constexpr int kClientWidth = 178;
constexpr int kClientHeight = 74;
}  // namespace

TrayWindow::~TrayWindow() {
  Destroy();
  // popup_ is a submenu of menu_ and is destroyed along with it.
  if (menu_) DestroyMenu(menu_);
}

void TrayWindow::Destroy() {
  // The shell finds the icon by window and id, so it goes while the window still exists.
  // DestroyWindow then leads to WM_NCDESTROY, which clears window_, so a second Destroy does
  // nothing.
  RemoveIcon();
  if (window_) DestroyWindow(window_);
}

bool TrayWindow::Create(HINSTANCE instance) {
  if (!RegisterProgramWindowClass(instance, kForm2Class, WindowProc, IDI_DORVANE)) return false;
  icon_ = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_DORVANE), IMAGE_ICON,
                                        GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
  menu_ = LoadMenuW(instance, MAKEINTRESOURCEW(IDR_TRAYMENU));
  popup_ = menu_ ? GetSubMenu(menu_, 0) : nullptr;
  taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
  const DWORD style = WS_POPUP | WS_CAPTION;
  RECT rect{0, 0, kClientWidth, kClientHeight};
  AdjustWindowRectEx(&rect, style, FALSE, WS_EX_TOOLWINDOW);
  // Passing this lets ForwardToOwner set window_ during WM_NCCREATE, before the call returns.
  // Without a parent the window is top-level, as it must be to get the broadcast TaskbarCreated
  // message.
  window_ = CreateWindowExW(WS_EX_TOOLWINDOW, kForm2Class, L"Form2", style, 0, 0, rect.right - rect.left,
                            rect.bottom - rect.top, nullptr, nullptr, instance, this);
  return window_ != nullptr;
}

void TrayWindow::ShowAtStart() {
  ShowWindow(window_, SW_SHOWNOACTIVATE);
  AddIcon();
}

void TrayWindow::AddIcon() {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window_;
  data.uID = kIconId;
  data.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
  data.uCallbackMessage = kIconMessage;
  data.hIcon = icon_;
  lstrcpynW(data.szTip, tip_.c_str(), static_cast<int>(std::size(data.szTip)));
  icon_added_ = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
}

void TrayWindow::RemoveIcon() {
  if (!icon_added_ || !window_) return;
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window_;
  data.uID = kIconId;
  Shell_NotifyIconW(NIM_DELETE, &data);
  icon_added_ = false;
}

void TrayWindow::SetTip(const std::wstring& tip) {
  // Kept even without an icon: AddIcon uses it when the icon is added later.
  tip_ = tip;
  if (!icon_added_) return;
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window_;
  data.uID = kIconId;
  data.uFlags = NIF_TIP;
  lstrcpynW(data.szTip, tip_.c_str(), static_cast<int>(std::size(data.szTip)));
  Shell_NotifyIconW(NIM_MODIFY, &data);
}

void TrayWindow::ShowPopupMenu() {
  if (!popup_) return;
  POINT point{};
  GetCursorPos(&point);
  // The menu closes when the user clicks elsewhere only if this window is in front.
  SetForegroundWindow(window_);
  TrackPopupMenu(popup_, TPM_RIGHTBUTTON, point.x, point.y, 0, window_, nullptr);
  // A harmless message after TrackPopupMenu, a known need of notification-icon menus; without it
  // the next menu can vanish at once.
  PostMessageW(window_, WM_NULL, 0, 0);
}

// ---- TrayFormView ------------------------------------------------------------------

void TrayWindow::SetPosition(int left, int top) {
  SetWindowPos(window_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TrayWindow::SetVisible(bool visible) { ShowWindow(window_, visible ? SW_SHOWNOACTIVATE : SW_HIDE); }

void TrayWindow::StartTimer1(int interval_ms) { SetTimer(window_, kTimer1, static_cast<UINT>(interval_ms), nullptr); }

void TrayWindow::StopTimer1() { KillTimer(window_, kTimer1); }

// Sent, not posted: FormClose has run and the quit message is posted when this returns. The window
// itself stays until Destroy.
void TrayWindow::Close() { SendMessageW(window_, WM_CLOSE, 0, 0); }

// ---- messages ---------------------------------------------------------------------

void TrayWindow::OnCommand(int id) {
  switch (id) {
    case IDM_ANZEIGEN1: model_->Anzeigen1Click(); break;
    case IDM_TRAY_VERBERGEN1: model_->Verbergen1Click(); break;
    case IDM_EINSTELLUNGEN1: model_->Einstellungen1Click(); break;
    case IDM_TAPIRESET2: model_->TAPIReset2Click(); break;
    case IDM_POSITIONZURCKSETZEN1: model_->Positionzurcksetzen1Click(); break;
    case IDM_BEENDEN2: model_->Beenden2Click(); break;
    default: break;
  }
}

LRESULT CALLBACK TrayWindow::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return ForwardToOwner(window, message, wparam, lparam, &TrayWindow::window_, &TrayWindow::HandleMessage);
}

LRESULT TrayWindow::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  // The taskbar was created anew, for example after Explorer restarted, and no longer has the
  // icon, so the flag is stale. The test for zero matters because a failed registration gives 0,
  // which equals the WM_NULL that ShowPopupMenu posts.
  if (message == taskbar_created_ && taskbar_created_ != 0) {
    icon_added_ = false;
    AddIcon();
    return 0;
  }
  switch (message) {
    case kIconMessage:
      switch (LOWORD(lparam)) {
        case WM_LBUTTONDBLCLK:
          if (model_) model_->TrayIcon1DblClick();
          break;
        case WM_RBUTTONUP:
        case WM_CONTEXTMENU:
          ShowPopupMenu();
          break;
        default:
          break;
      }
      return 0;
    case WM_TIMER:
      if (wparam == kTimer1 && model_) model_->Timer1Timer();
      return 0;
    case WM_COMMAND:
      if (model_) OnCommand(LOWORD(wparam));
      return 0;
    case WM_CLOSE:
      // The program ends with this form.
      if (model_) model_->FormClose();
      RemoveIcon();
      PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY:
      // Later messages for this handle find no owner and go to DefWindowProcW.
      SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      window_ = nullptr;
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window_, message, wparam, lparam);
}

}  // namespace dorvane::win

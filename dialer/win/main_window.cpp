/*
 * Carries window messages to the model and the model's decisions back to the controls.
 * HandleMessage is the entry for messages, with the skin code asked first; the view and timer
 * methods are the way back. Create makes the hidden window and Attach supplies the model and the
 * tray form, so handlers test for null until then. A minimise becomes a hide in two steps, by a
 * message the window posts to itself, and two flags tell the window's own restore from one made
 * outside. Destroying the window calls the model a last time, so the model must still exist then.
 */
#include "win/main_window.h"

#include <commctrl.h>

#include <utility>

#include "res/images/images.h"
#include "res/resource.h"
#include "tray_form.h"
#include "win/dial_window_controls.h"
#include "win/message_pump.h"
#include "win/skin_win.h"
#include "win/wide.h"
#include "win/window_proc.h"
#include "win/window_text.h"

namespace dorvane::win {

namespace {

// Client size of the dial window; the menu bar sits above it.
constexpr int kClientWidth = 290;
// The rows within these 156 pixels: Label1 ends at 20, Label2 runs from 26 to 42, the number box
// starts at 42 and the buttons run from 82 to 116, which leaves 40 for the status bar and the
// space above it.
constexpr int kClientHeight = 156;
constexpr int kLabel1Height = 20;
constexpr int kButtonSize = 35;
constexpr int kButtonHeight = 34;

// Posted to itself when the window has been minimised.
constexpr UINT kHideMinimizedMessage = WM_APP + 0x20;

// Handed through the enumeration's LPARAM; it lives on the stack of SetShowHints, which is enough
// because the enumeration ends before that method returns.
struct HintSearch {
  HWND owner;
  bool on;
};

// The owner test leaves the tooltips of other windows in the thread alone. TRUE continues the
// enumeration, so each tooltip window owned by the dial window is switched.
BOOL CALLBACK ActivateHints(HWND window, LPARAM lparam) {
  const auto* search = reinterpret_cast<const HintSearch*>(lparam);
  wchar_t cls[32] = {};
  GetClassNameW(window, cls, 32);
  if (GetWindow(window, GW_OWNER) == search->owner && lstrcmpiW(cls, TOOLTIPS_CLASSW) == 0)
    SendMessageW(window, TTM_ACTIVATE, search->on ? TRUE : FALSE, 0);
  return TRUE;
}

}  // namespace

// The members still exist while this body runs, so the messages sent during destruction can use
// them.
MainWindow::~MainWindow() { Destroy(); }

// DestroyWindow sends WM_DESTROY and WM_NCDESTROY before it returns. The second clears window_, so
// a repeated call, such as the destructor's, does nothing.
void MainWindow::Destroy() {
  if (window_) DestroyWindow(window_);
}

bool MainWindow::Create(HINSTANCE instance, HWND owner) {
  if (!RegisterProgramWindowClass(instance, kMainformClass, WindowProc, IDI_DORVANE, MAKEINTRESOURCEW(IDR_MAINMENU)))
    return false;
  // A sizeable frame with a caption and no border icons.
  const DWORD style = WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_CLIPCHILDREN;
  const DWORD ex_style = WS_EX_TOPMOST | WS_EX_CONTROLPARENT;
  // The constants describe the client area; the call adds the frame, the caption and, for TRUE, a
  // single menu line. Left and top become negative, hence the subtractions below.
  RECT rect{0, 0, kClientWidth, kClientHeight};
  AdjustWindowRectEx(&rect, style, TRUE, ex_style);
  window_ = CreateWindowExW(ex_style, kMainformClass, kApplicationTitle, style, kOffScreen, kOffScreen,
                            rect.right - rect.left, rect.bottom - rect.top, owner, nullptr, instance, this);
  if (!window_) return false;
  // Hidden until the start has placed it: the tooltip window for the hints
  // is made when the window first shows.
  DeferHints(window_);
  CreateControls(instance);
  on_top_ = std::make_unique<TOnTop>(window_);
  ApplySkin(window_);
  return true;
}

// Needs window_. When the align panel cannot be made, toolbar_ and the entries of buttons_ stay
// null, and the methods for them skip their work.
void MainWindow::CreateControls(HINSTANCE instance) {
  // For a child window the menu argument holds the control id, which WM_COMMAND later reports in
  // its low word.
  const auto child = [&](const wchar_t* cls, const wchar_t* text, DWORD style, int x, int y, int w, int h,
                         int id, DWORD ex_style = 0) {
    return CreateWindowExW(ex_style, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, window_,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
  };
  const HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  label1_ = child(WC_STATICW, L"", SS_CENTER | SS_CENTERIMAGE | SS_SUNKEN | SS_NOPREFIX, 0, 0, kClientWidth,
                  kLabel1Height, IDC_LABEL1);
  label2_ = child(WC_STATICW, L"&Manuelle Wahl", 0, 13, 26, 200, 16, IDC_LABEL2);
  // The height of 200 includes the opened list; the closed box takes its height from the font.
  edit1_ = child(WC_COMBOBOXW, L"", CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP, 13, 42, 265, 200,
                 IDC_EDIT1);
  toolbar_ = AlignPanel::Create(window_, IDC_TOOLBAR1, 64, 82, 4 * kButtonSize, kButtonHeight);
  if (toolbar_) {
    toolbar_->SetImages(LoadPictureList(instance, IDB_CALLBUTTONS));
    toolbar_->SetHotImages(LoadPictureList(instance, IDB_CALLBUTTONS_HOT));
    toolbar_->SetDisabledImages(LoadPictureList(instance, IDB_CALLBUTTONS_DISABLED));
    buttons_[static_cast<int>(CallButton::bitbtn2)] =
        toolbar_->AddButton(IDC_BITBTN2, CALLBUTTON_PICTURE_DIAL, "Wa&hl", kButtonSize, kButtonHeight, false);
    buttons_[static_cast<int>(CallButton::bitbtn1)] =
        toolbar_->AddButton(IDC_BITBTN1, CALLBUTTON_PICTURE_DROP, "T&rennen", kButtonSize, kButtonHeight, false);
    buttons_[static_cast<int>(CallButton::bitbtn3)] =
        toolbar_->AddButton(IDC_BITBTN3, CALLBUTTON_PICTURE_ANSWER, "A&bheben", kButtonSize, kButtonHeight, false);
    buttons_[static_cast<int>(CallButton::bitbtn4)] =
        toolbar_->AddButton(IDC_BITBTN4, CALLBUTTON_PICTURE_CLIPBOARD, "&Clip", kButtonSize, kButtonHeight, true);
  }
  // No size is given because a status bar docks itself at the bottom edge when LayoutBars sends it
  // WM_SIZE.
  status_ = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, window_,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_STATUSBAR1)), instance, nullptr);
  // One part, whose right edge of -1 means the end of the bar; SetPanel1 writes to it as part 0.
  int parts[] = {-1};
  SendMessageW(status_, SB_SETPARTS, 1, reinterpret_cast<LPARAM>(parts));
  for (HWND control : {label1_, label2_, edit1_, status_}) {
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  LayoutBars();
}

// Runs at the end of CreateControls and on WM_SIZE, which may come before the controls exist;
// hence the tests.
void MainWindow::LayoutBars() {
  RECT client{};
  GetClientRect(window_, &client);
  if (label1_) MoveWindow(label1_, 0, 0, client.right, kLabel1Height, TRUE);
  if (status_) SendMessageW(status_, WM_SIZE, 0, 0);
}

// The enum value is the array index, so the values of CallButton have to stay within 0 to 3.
HWND MainWindow::Button(CallButton button) const { return buttons_[static_cast<int>(button)]; }

// ---- DialWindowView -------------------------------------------------------------

void MainWindow::SetLabel1(const std::string& text) { SetWindowTextW(label1_, Widen(text).c_str()); }

void MainWindow::SetPanel1(const std::string& text) {
  // A leading tab centres the text in its part.
  SendMessageW(status_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>((L"\t" + Widen(text)).c_str()));
}

void MainWindow::SetButtonEnabled(CallButton button, bool enabled) {
  if (HWND b = Button(button)) EnableWindow(b, enabled ? TRUE : FALSE);
}

// SW_SHOWNA shows the button without activating it. The panel is aligned again afterwards because
// the set of visible buttons may have changed.
void MainWindow::SetButtonVisible(CallButton button, bool visible) {
  if (HWND b = Button(button)) ShowWindow(b, visible ? SW_SHOWNA : SW_HIDE);
  if (toolbar_) toolbar_->AlignControls();
}

bool MainWindow::IsButtonEnabled(CallButton button) const {
  HWND b = Button(button);
  return b && IsWindowEnabled(b);
}

void MainWindow::SetButtonHint(CallButton button, const std::string& text) {
  if (HWND b = Button(button)) SetControlHint(window_, b, Widen(text));
}

std::string MainWindow::Edit1Text() const { return Narrow(WindowText(edit1_)); }

void MainWindow::SetEdit1Text(const std::string& text) { SetWindowTextW(edit1_, Widen(text).c_str()); }

// CB_RESETCONTENT also empties the edit field, so a caller that wants to keep the typed number has
// to read it before and set it again.
void MainWindow::SetEdit1Items(const std::vector<std::string>& items) {
  SendMessageW(edit1_, CB_RESETCONTENT, 0, 0);
  for (const auto& item : items) {
    SendMessageW(edit1_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(item).c_str()));
  }
}

bool MainWindow::IsVisible() const { return IsWindowVisible(window_) != FALSE; }

// Returning early when nothing changes keeps on_top_ from being told of a show or hide that did
// not happen.
void MainWindow::SetVisible(bool visible) {
  if (visible == IsVisible()) return;
  ShowWindow(window_, visible ? SW_SHOW : SW_HIDE);
  // FormShow / FormHide: the stay-on-top windows keep their place.
  if (visible) {
    on_top_->TopMostOnPaint();
  } else {
    on_top_->TopMostOnDeactivate();
  }
}

WindowBounds MainWindow::GetBounds() const {
  RECT rect{};
  GetWindowRect(window_, &rect);
  return WindowBounds{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

void MainWindow::SetBounds(const WindowBounds& b) {
  SetWindowPos(window_, nullptr, b.left, b.top, b.width, b.height, SWP_NOZORDER | SWP_NOACTIVATE);
}

int MainWindow::ToolBarWidth() const {
  if (!toolbar_) return 0;
  RECT rect{};
  GetWindowRect(toolbar_->Handle(), &rect);
  return rect.right - rect.left;
}

// GetWindowRect gives screen coordinates, but a child is placed in its parent's client
// coordinates. With the client area at screen y 300 and the panel at 382, the mapping gives 82, so
// the vertical position is kept.
void MainWindow::SetToolBarLeft(int left) {
  if (!toolbar_) return;
  RECT rect{};
  GetWindowRect(toolbar_->Handle(), &rect);
  MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&rect), 2);
  SetWindowPos(toolbar_->Handle(), nullptr, left, rect.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Changes the width alone: position and current height are kept, and a negative width counts as 0.
void MainWindow::SetEdit1Width(int width) {
  RECT rect{};
  GetWindowRect(edit1_, &rect);
  MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&rect), 2);
  SetWindowPos(edit1_, nullptr, 0, 0, width < 0 ? 0 : width, rect.bottom - rect.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The switch is remembered because the tooltip window may not exist yet; WM_SHOWWINDOW applies it
// once that window has been made.
void MainWindow::SetShowHints(bool on) {
  hints_ = on;
  // The hints are tooltips that the word list made for this window.
  HintSearch search{window_, on};
  EnumThreadWindows(GetCurrentThreadId(), ActivateHints, reinterpret_cast<LPARAM>(&search));
}

bool MainWindow::IsApplicationMinimized() const { return IsIconic(window_) != FALSE; }

void MainWindow::RestoreApplication() { ShowWindow(window_, SW_RESTORE); }

// The box is modal but dispatches messages, so timers and other handlers can call the model before
// this returns. The same holds for AskYesNo.
void MainWindow::ShowMessage(const std::string& text) {
  MessageBoxW(window_, MessageText(text).c_str(), kApplicationTitle, MB_OK);
}

bool MainWindow::AskYesNo(const std::string& text) {
  return MessageBoxW(window_, MessageText(text).c_str(), kApplicationTitle, MB_YESNO) == IDYES;
}

void MainWindow::ProcessMessages() { PumpWaitingMessages(); }

void MainWindow::HideMinimized() {
  // The message was posted, so the window may have been restored in the meantime; then there is
  // nothing left to hide.
  if (!tray_ || !IsIconic(window_)) return;
  // Back in its normal place first, so that its position stays the real
  // one; then hidden the tray form's way.
  restoring_minimized_ = true;
  // This sends WM_SIZE before it returns. That handler clears minimized_, and restoring_minimized_
  // stops it from calling ShowOnRestore for a restore made here.
  ShowWindow(window_, SW_SHOWNOACTIVATE);
  restoring_minimized_ = false;
  tray_->HideOnMinimize();
}

void MainWindow::Sleep(int milliseconds) { ::Sleep(static_cast<DWORD>(milliseconds)); }

// Sent, not posted: FormClose has run by the time this returns.
void MainWindow::Close() { SendMessageW(window_, WM_CLOSE, 0, 0); }

// Sets a flag and nothing else; whoever runs the message loop has to ask Terminated().
void MainWindow::Terminate() { terminated_ = true; }

// ---- TimerPort ------------------------------------------------------------------

void MainWindow::Start(TimerId id, int interval_ms) {
  // An interval of 0 or less is ignored, and a timer already running under this id goes on. A
  // positive one restarts it with the new interval.
  if (interval_ms <= 0) return;
  SetTimer(window_, static_cast<UINT_PTR>(id), static_cast<UINT>(interval_ms), nullptr);
}

// KillTimer does not take back a WM_TIMER already in the queue, so a tick may still arrive after
// this.
void MainWindow::Stop(TimerId id) { KillTimer(window_, static_cast<UINT_PTR>(id)); }

// The count wraps to 0 after about 49.7 days; compare times by unsigned subtraction, which stays
// right across the wrap.
std::uint32_t MainWindow::TickCount() { return GetTickCount(); }

void MainWindow::OnTimer(UINT_PTR id) {
  switch (static_cast<TimerId>(id)) {
    case TimerId::Timer1: model_->Timer1Timer(); break;
    case TimerId::Timer2: model_->Timer2Timer(); break;
    case TimerId::Timer3: model_->Timer3Timer(); break;
    case TimerId::Timer5: model_->Timer5Timer(); break;
    // Timer6 belongs to the hotkeys' module; with no handler set it is stopped so that it does not
    // tick for nothing.
    case TimerId::Timer6:
      if (OnTimer6) {
        OnTimer6();
      } else {
        Stop(TimerId::Timer6);
      }
      break;
    case TimerId::Timer9: model_->Timer9Timer(); break;
    case TimerId::Timer10: model_->Timer10Timer(); break;
    case TimerId::RequestRetry: model_->RequestRetryTimer(); break;
    default: break;
  }
}

// ---- messages ---------------------------------------------------------------------

void MainWindow::OnCommand(int id, int code) {
  switch (id) {
    // Enter and Escape, which the dialog navigation turns into these two;
    // they belong to the number box while it has the focus.
    case IDOK:
    case IDCANCEL: {
      const HWND focus = GetFocus();
      // The focus is normally on the edit field inside the combo box, so the children count as
      // well.
      if (focus == edit1_ || IsChild(edit1_, focus)) {
        // An open list is closed first; the key still reaches the model afterwards.
        if (SendMessageW(edit1_, CB_GETDROPPEDSTATE, 0, 0)) SendMessageW(edit1_, CB_SHOWDROPDOWN, FALSE, 0);
        model_->Edit1KeyDown(id == IDOK ? 13 : 27);
      }
      break;
    }
    case IDC_BITBTN2:
      if (code == BN_CLICKED) model_->BitBtn2_Click();
      break;
    case IDC_BITBTN1:
      if (code == BN_CLICKED) model_->BitBtn1_Click();
      break;
    case IDC_BITBTN3:
      if (code == BN_CLICKED) model_->BitBtn3_Click();
      break;
    case IDC_BITBTN4:
      if (code == BN_CLICKED) model_->BitBtn4_Click();
      break;
    case IDC_EDIT1:
      if (code == CBN_EDITCHANGE) {
        model_->Edit1Change();
      } else if (code == CBN_SELCHANGE) {
        // A chosen history entry becomes the text only after this message.
        TakeChosenComboItem(edit1_);
        // Called by hand because choosing from the list does not raise CBN_EDITCHANGE.
        model_->Edit1Change();
      } else if (code == CBN_DROPDOWN) {
        model_->Edit1DropDown();
      }
      break;
    case IDM_LADESKIN1: model_->LadeSkin1Click(); break;
    case IDM_BEENDEN1: model_->Beenden1Click(); break;
    case IDM_KONFIGURATION1: model_->Optionen1Click(); break;
    case IDM_SPRACHEWECHSELN1:
      if (OnChangeLanguage) OnChangeLanguage();
      break;
    case IDM_VERBERGEN1: model_->Verbergen2Click(); break;
    case IDM_INFO2: model_->Info1Click(); break;
    default: break;
  }
}

// The pointer over a button: its preview hint is brought up to date before
// the tooltip shows it.
void MainWindow::OnSetCursor(HWND over) {
  if (over == Button(CallButton::bitbtn2)) {
    model_->BitBtn2_MouseMove();
  } else if (over == Button(CallButton::bitbtn4)) {
    model_->BitBtn4_MouseMove();
  }
}

LRESULT CALLBACK MainWindow::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return ForwardToOwner(window, message, wparam, lparam, &MainWindow::window_, &MainWindow::HandleMessage);
}

LRESULT MainWindow::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  // A message the skin code answers goes no further, neither to the cases below nor to the default
  // procedure.
  if (auto skinned = HandleSkinMessage(window_, message, wparam, lparam)) return *skinned;
  switch (message) {
    case WM_SYSCOMMAND:
      if (model_ && model_->WMSysCommand(static_cast<unsigned>(wparam))) return 0;
      break;
    // Returning 0 keeps the default procedure from destroying the window on a close request.
    case WM_CLOSE:
      // FormCloseQuery allows closing always; the tray form ends the program.
      if (model_) model_->FormClose();
      return 0;
    case WM_DESTROY:
      ForgetDeferredHints(window_);
      if (model_) model_->FormDestroy();
      return 0;
    // ShowDeferredHints returns true once, at the first showing; the tooltip starts active, so a
    // switch set earlier has to be applied now.
    case WM_SHOWWINDOW:
      // The hints' tooltip window, made now, takes the current hint switch.
      if (wparam && ShowDeferredHints(window_)) SetShowHints(hints_);
      break;
    case WM_NCDESTROY:
      SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      window_ = nullptr;
      return 0;
    // minimized_ spans the time from the minimise to the next size change. The exchange stands
    // first in its condition so that the flag is cleared even when the other tests fail.
    case WM_SIZE:
      LayoutBars();
      if (model_) model_->FormResize();
      if (wparam == SIZE_MINIMIZED) {
        // Minimised by a route other than the system menu: once the
        // minimise is over, the window is hidden instead.
        minimized_ = true;
        PostMessageW(window_, kHideMinimizedMessage, 0, 0);
      } else if (std::exchange(minimized_, false) && !restoring_minimized_ && tray_) {
        // Restored from outside before it could be hidden.
        tray_->ShowOnRestore();
      }
      return 0;
    case kHideMinimizedMessage:
      HideMinimized();
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wparam) == WA_INACTIVE && on_top_) on_top_->TopMostOnDeactivate();
      break;
    // Breaks to the default procedure, which validates the window; returning 0 here would bring
    // WM_PAINT again and again.
    case WM_PAINT:
      if (on_top_) on_top_->TopMostOnPaint();
      break;
    case WM_TIMER:
      if (model_) OnTimer(wparam);
      return 0;
    case WM_HOTKEY:
      if (OnHotKey) OnHotKey(static_cast<int>(wparam));
      return 0;
    case WM_COMMAND:
      if (model_) OnCommand(LOWORD(wparam), HIWORD(wparam));
      return 0;
    // A child's default handling passes this message up to the parent, with the window under the
    // pointer in wparam. It then goes on to the default procedure, which sets the cursor.
    case WM_SETCURSOR:
      if (model_) OnSetCursor(reinterpret_cast<HWND>(wparam));
      break;
    default:
      break;
  }
  return DefWindowProcW(window_, message, wparam, lparam);
}

}  // namespace dorvane::win

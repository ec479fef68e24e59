#include "addin_ui_win.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "addin_dll.h"
#include "resource.h"
#include "text.h"
#include "win/wide.h"

namespace dorvane::addin2::win {

namespace {

using dorvane::win::Narrow;
using dorvane::win::Widen;

constexpr const wchar_t* kTimerClass = L"DorvaneAddin2Timer1";
constexpr UINT_PTR kTimerId = 1;
bool g_timer_class = false;

// The add-in's modal windows open now, innermost last, and whether the
// chooser's popup menu is open.
std::vector<HWND> g_open_dialogs;
bool g_menu_open = false;

// The dialogs' subclassing comes from the common controls, loaded when a
// dialog first needs them: the host loads the add-in at every start, and most
// runs open none of its dialogs.
struct Subclassing {
  decltype(&::SetWindowSubclass) set = nullptr;
  decltype(&::DefSubclassProc) def = nullptr;
  decltype(&::RemoveWindowSubclass) remove = nullptr;
};

const Subclassing& CommonControls() {
  static const Subclassing loaded = [] {
    Subclassing s;
    if (HMODULE module = LoadLibraryW(L"comctl32.dll")) {
      s.set = reinterpret_cast<decltype(s.set)>(reinterpret_cast<void*>(GetProcAddress(module, "SetWindowSubclass")));
      s.def = reinterpret_cast<decltype(s.def)>(reinterpret_cast<void*>(GetProcAddress(module, "DefSubclassProc")));
      s.remove =
          reinterpret_cast<decltype(s.remove)>(reinterpret_cast<void*>(GetProcAddress(module, "RemoveWindowSubclass")));
    }
    return s;
  }();
  return loaded;
}

void Subclass(HWND window, SUBCLASSPROC procedure, UINT_PTR id, DWORD_PTR data) {
  if (CommonControls().set) CommonControls().set(window, procedure, id, data);
}

void Unsubclass(HWND window, SUBCLASSPROC procedure, UINT_PTR id) {
  if (CommonControls().remove) CommonControls().remove(window, procedure, id);
}

LRESULT DefaultProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return CommonControls().def ? CommonControls().def(window, message, wparam, lparam)
                              : DefWindowProcW(window, message, wparam, lparam);
}

void Opened(HWND dialog) { g_open_dialogs.push_back(dialog); }
void Closed(HWND dialog) { std::erase(g_open_dialogs, dialog); }

// Finds the message box MessageBoxW creates: the first dialog window made on
// this thread while the hook is set.
HWND* g_box_slot = nullptr;
LRESULT CALLBACK BoxHook(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HCBT_CREATEWND && g_box_slot && !*g_box_slot) {
    wchar_t name[16] = {};
    GetClassNameW(reinterpret_cast<HWND>(wparam), name, 16);
    if (wcscmp(name, L"#32770") == 0) {
      *g_box_slot = reinterpret_cast<HWND>(wparam);
      Opened(*g_box_slot);
    }
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

// A carriage return alone starts a new line, as the texts are written.
std::wstring Lines(const std::string& text) {
  std::wstring out;
  const std::wstring wide = Widen(text);
  for (std::size_t i = 0; i < wide.size(); ++i) {
    if (wide[i] == L'\r') {
      out += L"\r\n";
      if (i + 1 < wide.size() && wide[i + 1] == L'\n') ++i;
    } else if (wide[i] == L'\n') {
      out += L"\r\n";
    } else {
      out += wide[i];
    }
  }
  return out;
}

// Places a dialog at the cursor, its bottom 100 pixels clear of the bottom
// of the cursor's monitor; no correction to the left or right.
void PlaceAtCursor(HWND dialog) {
  POINT cursor{};
  GetCursorPos(&cursor);
  RECT rect{};
  GetWindowRect(dialog, &rect);
  const int height = rect.bottom - rect.top;
  MONITORINFO info{sizeof info};
  HMONITOR monitor = MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST);
  if (!GetMonitorInfoW(monitor, &info)) GetMonitorInfoW(MonitorFromWindow(dialog, MONITOR_DEFAULTTONEAREST), &info);
  const int top = TopAtCursor(cursor.y, height, info.rcMonitor.bottom);
  SetWindowPos(dialog, nullptr, cursor.x, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

std::wstring WindowText(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

// ---- the Info dialog ----

struct InfoData {
  TAddInModule* module;
  std::string text;
  bool log = true;  // "Show log" may be offered
};

// The subclass procedures below run inside Office's message loop: a failure
// of their own work ends there, and the control's own procedure is reached
// only for messages they do not take.
LRESULT CALLBACK LogMemoProc(HWND memo, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR data) {
  if (message == WM_LBUTTONDBLCLK) {  // Memo1DblClick: the log is emptied
    try {
      reinterpret_cast<TAddInModule*>(data)->addin_log().Clear();
      SetWindowTextW(memo, L"");
    } catch (...) {
    }
    return 0;
  }
  return DefaultProc(memo, message, wparam, lparam);
}

INT_PTR CALLBACK InfoProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  try {
    switch (message) {
      case WM_INITDIALOG: {
        auto* data = reinterpret_cast<InfoData*>(lparam);
        SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(data));
        Opened(dialog);
        SetDlgItemTextW(dialog, IDC_LABEL1, Lines(data->text).c_str());
        ShowWindow(GetDlgItem(dialog, IDC_SHOWLOG), data->log && ShowLogOffered(data->module->settings()) ? SW_SHOW : SW_HIDE);
        Subclass(GetDlgItem(dialog, IDC_MEMO_LOG), LogMemoProc, 1, reinterpret_cast<DWORD_PTR>(data->module));
        PlaceAtCursor(dialog);
        return TRUE;
      }
      case WM_COMMAND: {
        auto* data = reinterpret_cast<InfoData*>(GetWindowLongPtrW(dialog, DWLP_USER));
        if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) {
          EndDialog(dialog, IDOK);
          return TRUE;
        }
        if (LOWORD(wparam) == IDC_SHOWLOG && data) {
          std::string log;
          for (const auto& line : data->module->addin_log().Lines()) log += line + "\r\n";
          HWND memo = GetDlgItem(dialog, IDC_MEMO_LOG);
          SetWindowTextW(memo, Widen(log).c_str());
          RECT rect{};
          GetWindowRect(dialog, &rect);
          SetWindowPos(dialog, nullptr, 0, 0, rect.right - rect.left, kInfoHeightWithLog,
                       SWP_NOMOVE | SWP_NOZORDER);
          RECT client{};
          GetClientRect(dialog, &client);
          RECT below{0, 0, 0, 0};
          GetWindowRect(GetDlgItem(dialog, IDOK), &below);
          MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&below), 2);
          const int top = below.bottom + 6;
          MoveWindow(memo, 0, top, client.right, std::max<int>(0, client.bottom - top), TRUE);
          ShowWindow(memo, SW_SHOW);
          return TRUE;
        }
        return FALSE;
      }
      case WM_DESTROY:
        Unsubclass(GetDlgItem(dialog, IDC_MEMO_LOG), LogMemoProc, 1);
        Closed(dialog);
        return FALSE;
      default:
        return FALSE;
    }
  } catch (...) {
    return FALSE;
  }
}

// ---- the number-choice dialog ----

struct ChoiceData {
  TAddInModule* module;
  const std::vector<std::string>* lines;
  std::string panel_caption;
  int selected;
  HBITMAP pictures[2];
  HFONT font;
  int edit_index;
};

HWND g_chooser = nullptr;  // the open chooser, for the Info dialog to close

void Choose(HWND dialog, ChoiceData& data) {
  HWND list = GetDlgItem(dialog, IDC_MEMO1);
  const int index = ListBox_GetCurSel(list);
  if (index < 0) return;  // nothing selected: the dialog stays open
  std::wstring line(static_cast<std::size_t>(ListBox_GetTextLen(list, index)) + 1, L'\0');
  line.resize(static_cast<std::size_t>(ListBox_GetText(list, index, line.data())));
  data.module->ChosenNumber = ChosenNumberFromLine(Narrow(line));
  EndDialog(dialog, IDOK);
}

void HideEditor(HWND dialog) { ShowWindow(GetDlgItem(dialog, IDC_EDIT1), SW_HIDE); }

void StartEdit(HWND dialog, ChoiceData& data) {
  HWND list = GetDlgItem(dialog, IDC_MEMO1);
  const int index = ListBox_GetCurSel(list);
  if (index < 0) return;
  RECT item{};
  ListBox_GetItemRect(list, index, &item);
  MapWindowPoints(list, dialog, reinterpret_cast<POINT*>(&item), 2);
  std::wstring line(static_cast<std::size_t>(ListBox_GetTextLen(list, index)) + 1, L'\0');
  line.resize(static_cast<std::size_t>(ListBox_GetText(list, index, line.data())));
  HDC dc = GetDC(list);
  HGDIOBJ old = SelectObject(dc, data.font ? data.font : GetWindowFont(list));
  SIZE extent{};
  GetTextExtentPoint32W(dc, line.c_str(), static_cast<int>(line.size()), &extent);
  SelectObject(dc, old);
  ReleaseDC(list, dc);
  HWND edit = GetDlgItem(dialog, IDC_EDIT1);
  MoveWindow(edit, item.left + 1, item.top, extent.cx + 6, item.bottom - item.top + 2, TRUE);
  SetWindowTextW(edit, line.c_str());
  data.edit_index = index;
  ListBox_SetCurSel(list, -1);
  SetWindowPos(edit, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  Edit_SetSel(edit, 0, -1);
  SetFocus(edit);
}

LRESULT CALLBACK EditorProc(HWND edit, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR ref) {
  if (message == WM_GETDLGCODE && wparam == VK_RETURN) return DLGC_WANTALLKEYS;
  if (message == WM_CHAR && wparam == VK_RETURN) {  // Edit1KeyPress: Enter replaces the line
    HWND dialog = GetParent(edit);
    HWND list = GetDlgItem(dialog, IDC_MEMO1);
    try {
      auto& data = *reinterpret_cast<ChoiceData*>(ref);
      const int index = data.edit_index;
      if (index >= 0 && index < ListBox_GetCount(list)) {
        const std::wstring text = WindowText(edit);  // read before the line goes
        ListBox_DeleteString(list, index);
        ListBox_InsertString(list, index, text.c_str());
        ListBox_SetCurSel(list, index);
      }
    } catch (...) {
      // The line stays as it was; the edit is closed all the same.
    }
    ShowWindow(edit, SW_HIDE);
    SetFocus(list);
    return 0;
  }
  return DefaultProc(edit, message, wparam, lparam);
}

LRESULT CALLBACK ListProc(HWND list, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR ref) {
  if (message == WM_GETDLGCODE && wparam == VK_RETURN) return DLGC_WANTALLKEYS;
  if (message == WM_KEYDOWN && wparam == VK_RETURN) {  // memo1KeyDown: Enter chooses
    try {
      Choose(GetParent(list), *reinterpret_cast<ChoiceData*>(ref));
    } catch (...) {
      // Nothing chosen: the dialog stays open for another try or Cancel.
    }
    return 0;
  }
  if (message == WM_LBUTTONDOWN) HideEditor(GetParent(list));  // memo1Click drops an unconfirmed edit
  return DefaultProc(list, message, wparam, lparam);
}

void PopupMenu(HWND dialog, ChoiceData& data, POINT at) {
  HMENU menu = CreatePopupMenu();
  const bool any = ListBox_GetCurSel(GetDlgItem(dialog, IDC_MEMO1)) >= 0;
  const std::wstring caption = Widen(ChooserTextsFor(data.module->language()).change_number);
  AppendMenuW(menu, MF_STRING | (any ? 0 : MF_GRAYED), IDM_NUMMERNDERN1, caption.c_str());
  g_menu_open = true;
  const int picked = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, dialog, nullptr);
  g_menu_open = false;
  DestroyMenu(menu);
  if (picked == IDM_NUMMERNDERN1) StartEdit(dialog, data);
}

void LayoutChooser(HWND dialog) {
  RECT client{};
  GetClientRect(dialog, &client);
  const int panel = 67, bar = 20, button = 34;
  MoveWindow(GetDlgItem(dialog, IDC_MEMO1), 0, 0, client.right, std::max<int>(0, client.bottom - panel), TRUE);
  MoveWindow(GetDlgItem(dialog, IDC_PANEL2), 0, client.bottom - panel, client.right, bar, TRUE);
  const int y = client.bottom - panel + bar + (panel - bar - button) / 2;
  MoveWindow(GetDlgItem(dialog, IDC_BUTTON2), client.right / 4 - button / 2, y, button, button, TRUE);
  MoveWindow(GetDlgItem(dialog, IDC_BUTTON1), 3 * client.right / 4 - button / 2, y, button, button, TRUE);
}

INT_PTR CALLBACK ChoiceProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  try {
    auto* data = reinterpret_cast<ChoiceData*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
      case WM_INITDIALOG: {
        data = reinterpret_cast<ChoiceData*>(lparam);
        SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(data));
        g_chooser = dialog;
        Opened(dialog);
        data->module->ChooserOpen = true;
        // FormCreate: font size and the language's texts.
        const ChooserTexts texts = ChooserTextsFor(data->module->language());
        SetWindowTextW(dialog, Widen(texts.caption).c_str());
        HDC screen = GetDC(nullptr);
        const int points = ChooserFontSize(data->module->settings());
        data->font = CreateFontW(-MulDiv(points, GetDeviceCaps(screen, LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL, 0, 0, 0,
                                 DEFAULT_CHARSET, 0, 0, 0, 0, L"Arial");
        ReleaseDC(nullptr, screen);
        if (data->font) {
          SetWindowFont(GetDlgItem(dialog, IDC_MEMO1), data->font, FALSE);
          SetWindowFont(GetDlgItem(dialog, IDC_EDIT1), data->font, FALSE);
        }
        data->pictures[0] = static_cast<HBITMAP>(LoadImageW(g_instance, MAKEINTRESOURCEW(IDB_RIBBON_FIRST + 0), IMAGE_BITMAP, 0, 0, 0));
        data->pictures[1] = static_cast<HBITMAP>(LoadImageW(g_instance, MAKEINTRESOURCEW(IDB_RIBBON_FIRST + 3), IMAGE_BITMAP, 0, 0, 0));
        SendDlgItemMessageW(dialog, IDC_BUTTON2, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(data->pictures[0]));
        SendDlgItemMessageW(dialog, IDC_BUTTON1, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(data->pictures[1]));
        SetWindowTextW(GetDlgItem(dialog, IDC_BUTTON2), Widen(texts.dial_hint).c_str());
        SetWindowTextW(GetDlgItem(dialog, IDC_BUTTON1), Widen(texts.cancel_hint).c_str());
        // The caller's lines, panel caption and selection.
        HWND list = GetDlgItem(dialog, IDC_MEMO1);
        for (const auto& line : *data->lines) ListBox_AddString(list, Widen(line).c_str());
        ListBox_SetCurSel(list, data->selected);
        SetDlgItemTextW(dialog, IDC_PANEL2, Widen(data->panel_caption).c_str());
        Subclass(list, ListProc, 1, reinterpret_cast<DWORD_PTR>(data));
        Subclass(GetDlgItem(dialog, IDC_EDIT1), EditorProc, 1, reinterpret_cast<DWORD_PTR>(data));
        // FormShow: the stored size, at the cursor.
        RECT rect{};
        GetWindowRect(dialog, &rect);
        const Size size = StoredChooserSize(data->module->settings(), {rect.right - rect.left, rect.bottom - rect.top});
        SetWindowPos(dialog, nullptr, 0, 0, size.width, size.height, SWP_NOMOVE | SWP_NOZORDER);
        LayoutChooser(dialog);
        PlaceAtCursor(dialog);
        SetFocus(list);
        return FALSE;
      }
      case WM_SIZE:
        LayoutChooser(dialog);
        return TRUE;
      case WM_CONTEXTMENU:
        if (data && reinterpret_cast<HWND>(wparam) == GetDlgItem(dialog, IDC_MEMO1)) {
          POINT at{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
          if (at.x == -1 && at.y == -1) GetCursorPos(&at);
          PopupMenu(dialog, *data, at);
          return TRUE;
        }
        return FALSE;
      case WM_COMMAND:
        if (!data) return FALSE;
        switch (LOWORD(wparam)) {
          case IDC_BUTTON2:
            Choose(dialog, *data);
            return TRUE;
          case IDC_MEMO1:
            if (HIWORD(wparam) == LBN_DBLCLK) Choose(dialog, *data);
            return TRUE;
          case IDC_BUTTON1:
          case IDCANCEL:
            data->module->ChosenNumber.clear();
            EndDialog(dialog, IDCANCEL);
            return TRUE;
          case IDOK:
            Choose(dialog, *data);
            return TRUE;
          default:
            return FALSE;
        }
      case WM_DESTROY:
        if (data) {
          // FormClose: the size is kept for the next use.
          RECT rect{};
          GetWindowRect(dialog, &rect);
          StoreChooserSize(data->module->settings(), {rect.right - rect.left, rect.bottom - rect.top});
          data->module->ChooserOpen = false;
          Unsubclass(GetDlgItem(dialog, IDC_MEMO1), ListProc, 1);
          Unsubclass(GetDlgItem(dialog, IDC_EDIT1), EditorProc, 1);
        }
        g_chooser = nullptr;
        Closed(dialog);
        return FALSE;
      default:
        return FALSE;
    }
  } catch (...) {
    return FALSE;
  }
}

}  // namespace

HWND HostWindow() {
  HWND active = GetActiveWindow();
  return active ? active : GetForegroundWindow();
}

Timer1Window::Timer1Window(std::function<void()> tick) : tick_(std::move(tick)) {}

Timer1Window::~Timer1Window() {
  if (window_) {
    KillTimer(window_, kTimerId);
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
}

void Timer1Window::Set(bool enabled) {
  if (!enabled) {
    if (window_) KillTimer(window_, kTimerId);
    return;
  }
  // The window is made when the timer first runs, not while the host starts.
  if (!window_) {
    if (!g_timer_class) {
      WNDCLASSEXW wc{sizeof wc};
      wc.lpfnWndProc = Proc;
      wc.hInstance = g_instance;
      wc.lpszClassName = kTimerClass;
      g_timer_class = RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }
    window_ = CreateWindowExW(0, kTimerClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, g_instance, nullptr);
    if (!window_) return;
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  SetTimer(window_, kTimerId, 1000, nullptr);
}

LRESULT CALLBACK Timer1Window::Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_TIMER && wparam == kTimerId) {
    auto* self = reinterpret_cast<Timer1Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self || !self->tick_) {
      KillTimer(window, kTimerId);  // a tick queued for a window on its way out
      return 0;
    }
    try {
      // A copy: the tick may end the connection that owns this window.
      const std::function<void()> tick = self->tick_;
      tick();
    } catch (...) {
    }
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

void ShowTimerFailure(const std::string& text) {
  const std::wstring shown = Widen(text);  // before the hook: nothing fails while it is set
  HWND box = nullptr;
  HWND* outer = std::exchange(g_box_slot, &box);
  HHOOK hook = SetWindowsHookExW(WH_CBT, BoxHook, nullptr, GetCurrentThreadId());
  MessageBoxW(HostWindow(), shown.c_str(), L"Dorvane", MB_OK | MB_ICONERROR);
  if (hook) UnhookWindowsHookEx(hook);
  g_box_slot = outer;
  if (box) Closed(box);
}

void EndAddinDialogs() {
  if (g_menu_open) EndMenu();
  const std::vector<HWND> open = g_open_dialogs;
  for (HWND dialog : open) {
    if (IsWindow(dialog)) EndDialog(dialog, IDCANCEL);
  }
}

void ShowInfoDialog(TAddInModule& module, const std::string& text, bool log) {
  // FormCreate: an open chooser is closed first.
  if (module.ChooserOpen && g_chooser) EndDialog(g_chooser, IDCANCEL);
  InfoData data{&module, text, log};
  DialogBoxParamW(g_instance, MAKEINTRESOURCEW(IDD_FORM2), HostWindow(), InfoProc, reinterpret_cast<LPARAM>(&data));
}

void ShowNumberChoice(TAddInModule& module, const std::vector<std::string>& lines, const std::string& panel_caption,
                      int selected) {
  ChoiceData data{&module, &lines, panel_caption, selected, {nullptr, nullptr}, nullptr, -1};
  const INT_PTR ended = DialogBoxParamW(g_instance, MAKEINTRESOURCEW(IDD_FORM1), HostWindow(), ChoiceProc,
                                        reinterpret_cast<LPARAM>(&data));
  // Only a pick ends the dialog with IDOK. Ended any other way (closed by the
  // Info dialog or by the add-in's switch-off, or never shown) nothing was
  // chosen, whatever number the press had put there before.
  if (ended != IDOK) module.ChosenNumber.clear();
  for (HBITMAP b : data.pictures) {
    if (b) DeleteObject(b);
  }
  if (data.font) DeleteObject(data.font);
}

void UnregisterUiClasses() {
  if (g_timer_class) UnregisterClassW(kTimerClass, g_instance);
  g_timer_class = false;
}

}  // namespace dorvane::addin2::win

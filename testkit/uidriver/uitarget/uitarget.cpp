// uitarget.exe: a small Win32 window for the UI driver's own tests. An edit,
// buttons, a list and a combo box, a menu, a status bar with parts, and two
// message boxes; see uitarget_ids.h for what each does.
#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <cwchar>
#include <string>

#include "uitarget_ids.h"

namespace {

int g_exit_code = 0;
HWND g_status = nullptr;

std::wstring widen(const char* text) {
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::wstring result(static_cast<size_t>(length > 0 ? length : 1), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text, -1, result.data(), length);
  result.resize(result.size() - 1);
  return result;
}

void set_status(int part, const std::wstring& text) {
  ::SendMessageW(g_status, SB_SETTEXTW, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(text.c_str()));
}

HWND child(HWND parent, const wchar_t* class_name, const wchar_t* text, DWORD style, int id, int x, int y, int w,
           int h, DWORD ex_style = 0) {
  HWND window = ::CreateWindowExW(ex_style, class_name, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
  ::SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), FALSE);
  return window;
}

void create_children(HWND window) {
  child(window, L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL, uitarget::kEditId, 10, 10, 240, 24, WS_EX_CLIENTEDGE);
  child(window, L"EDIT", L"ready", ES_READONLY, uitarget::kNoteId, 10, 40, 240, 24, WS_EX_CLIENTEDGE);
  child(window, L"BUTTON", L"&Ask", WS_TABSTOP | BS_PUSHBUTTON, uitarget::kAskId, 260, 10, 90, 26);
  HWND list = child(window, L"LISTBOX", L"", WS_VSCROLL | LBS_NOTIFY, uitarget::kListId, 10, 72, 160, 80,
                    WS_EX_CLIENTEDGE);
  for (const wchar_t* item : {L"alpha", L"beta", L"Gr\u00FC\u00DFe"}) {
    ::SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  }
  HWND combo = child(window, L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL, uitarget::kComboId, 180, 72, 120,
                     120);
  for (const wchar_t* item : {L"one", L"two"}) {
    ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  }
  HWND never = child(window, L"BUTTON", L"&Never", BS_PUSHBUTTON, uitarget::kDisabledId, 260, 40, 90, 26);
  ::EnableWindow(never, FALSE);

  g_status = ::CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, window,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(uitarget::kStatusId)), nullptr, nullptr);
  int edges[] = {120, 260, -1};
  ::SendMessageW(g_status, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(edges));
  set_status(0, L"Ready");
  wchar_t folder[MAX_PATH] = {};
  ::GetCurrentDirectoryW(MAX_PATH, folder);
  set_status(2, folder);
}

void ask(HWND window) {
  wchar_t text[512] = {};
  ::GetDlgItemTextW(window, uitarget::kEditId, text, 512);
  const std::wstring message = widen(uitarget::kAskTextPrefix) + text;
  const int answer = ::MessageBoxW(window, message.c_str(), widen(uitarget::kAskCaption).c_str(),
                                   MB_YESNOCANCEL | MB_ICONQUESTION);
  set_status(1, answer == IDYES ? L"Answer: Yes" : answer == IDNO ? L"Answer: No" : L"Answer: Cancel");
}

void on_command(HWND window, int id) {
  switch (id) {
    case uitarget::kAskId:
      ask(window);
      break;
    case uitarget::kGreetCommand:
      set_status(0, L"Greeted");
      break;
    case uitarget::kAboutCommand:
      ::MessageBoxW(window, widen(uitarget::kAboutText).c_str(), widen(uitarget::kAboutCaption).c_str(), MB_OK);
      set_status(1, L"Answer: OK");
      break;
    case uitarget::kExitCommand:
      ::DestroyWindow(window);
      break;
    default:
      break;
  }
}

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  try {
    switch (message) {
      case WM_CREATE:
        create_children(window);
        return 0;
      case WM_SIZE:
        ::SendMessageW(g_status, WM_SIZE, 0, 0);
        return 0;
      case WM_COMMAND:
        on_command(window, LOWORD(wparam));
        return 0;
      case WM_KEYDOWN:
        if (wparam == VK_F5) {
          set_status(0, L"Key F5");
          return 0;
        }
        break;
      case WM_DESTROY:
        ::PostQuitMessage(g_exit_code);
        return 0;
      default:
        break;
    }
  } catch (...) {
    return 0;  // nothing may leave a window procedure
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

HMENU create_menu() {
  HMENU file = ::CreatePopupMenu();
  ::AppendMenuW(file, MF_STRING, uitarget::kGreetCommand, L"&Greet");
  ::AppendMenuW(file, MF_STRING, uitarget::kAboutCommand, L"&About");
  ::AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
  ::AppendMenuW(file, MF_STRING, uitarget::kExitCommand, L"E&xit");
  HMENU bar = ::CreateMenu();
  ::AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), L"&File");
  return bar;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  bool topmost = false;
  int argc = 0;
  if (wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc)) {
    for (int i = 1; i < argc; ++i) {
      if (std::wcscmp(argv[i], L"--topmost") == 0) topmost = true;
      if (std::wcscmp(argv[i], L"--exit-code") == 0 && i + 1 < argc) g_exit_code = _wtoi(argv[++i]);
    }
    ::LocalFree(argv);
  }

  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES};
  ::InitCommonControlsEx(&controls);

  const std::wstring class_name = widen(uitarget::kClassName);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = window_proc;
  window_class.hInstance = instance;
  window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window_class.lpszClassName = class_name.c_str();
  if (!::RegisterClassExW(&window_class)) return 2;

  std::wstring title = widen(uitarget::kDefaultTitle);
  wchar_t custom[256] = {};
  const DWORD length = ::GetEnvironmentVariableW(L"UITARGET_TITLE", custom, 256);
  if (length > 0 && length < 256) title.assign(custom, length);

  HWND window = ::CreateWindowExW(topmost ? WS_EX_TOPMOST : 0, class_name.c_str(), title.c_str(),
                                  WS_OVERLAPPEDWINDOW, 60, 60, 480, 280, nullptr, create_menu(), instance, nullptr);
  if (!window) return 3;
  ::ShowWindow(window, show == SW_HIDE ? SW_SHOWNORMAL : show);
  ::UpdateWindow(window);

  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}

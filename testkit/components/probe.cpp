// components_probe: a small program that wears Dorvane's own components, for
// the Windows tests of those components.
//   components_probe justone <title> <class> [--no-switch]
//       the single-instance check for <title>; the first copy shows a window
//       of <class> captioned <title> and records it
//   components_probe ontop
//       a top-most window kept on top; commands lower it (as a modal box of
//       the form library did) and open a box
//   components_probe panel [--skin <file>] [--vista]
//       a window with a label, a status bar and an align panel holding the
//       four call buttons, wearing the current skin
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <memory>
#include <string>
#include <vector>

#include "images.h"
#include "probe_ids.h"
#include "win/align_panel.h"
#include "win/on_top.h"
#include "win/single_instance.h"
#include "win/skin_win.h"
#include "win/wide.h"

using namespace components_probe;
using dorvane::win::Narrow;
using dorvane::win::Widen;

namespace {

// Stays null until RunOnTop has its window, while the window is already visible when created, so
// OnTopProc can get messages before this is set and tests it each time.
std::unique_ptr<dorvane::win::TOnTop> g_on_top;
// While set, the window's handlers leave the stay-on-top component alone, so
// that a test can see the window lowered before it lets the handlers run.
bool g_hold = false;

// WM_QUIT makes GetMessageW return 0 and an error makes it return -1; "> 0" ends the loop on both.
// The result is the value given to PostQuitMessage, 0 in all the window procedures here.
int RunLoop() {
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}

// Registers a class and creates its window at once. WS_VISIBLE shows the window inside
// CreateWindowExW, so proc runs before the caller has the handle. Width and height are those of
// the whole window, frame included. Returns null on failure.
HWND MakeWindow(const std::string& class_name, const std::string& title, WNDPROC proc, DWORD ex_style, int x,
                int y, int width, int height, HMENU menu = nullptr) {
  static std::vector<std::wstring> names;  // class names must outlive their registration
  names.push_back(Widen(class_name));
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // A system colour used as a class brush is passed as its index plus one, so that colour 0 is not
  // taken for a null brush.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = names.back().c_str();
  RegisterClassExW(&wc);
  return CreateWindowExW(ex_style, names.back().c_str(), Widen(title).c_str(),
                         WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE, x, y, width,
                         height, nullptr, menu, GetModuleHandleW(nullptr), nullptr);
}

LRESULT CALLBACK PlainProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcW(window, message, wparam, lparam);
}

// args holds the program, the mode, the title and the class, hence at least 4; "--no-switch"
// counts only as the fifth. just_one stays alive until the message loop has ended.
int RunJustOne(const std::vector<std::string>& args) {
  if (args.size() < 4) return 2;
  dorvane::win::XJustOne just_one(args[2]);
  // Set before Loaded(), which makes the check.
  just_one.SwitchToPrevious = !(args.size() > 4 && args[4] == "--no-switch");
  if (!just_one.Loaded()) return 0;
  HWND window = MakeWindow(args[3], args[2], PlainProc, 0, 200, 200, 300, 150);
  if (window == nullptr) return 3;
  just_one.RecordWindow(window);
  return RunLoop();
}

// The window's own handlers call the stay-on-top component.
LRESULT CALLBACK OnTopProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      // The BeginPaint and EndPaint pair validates the update region; without it Windows would
      // keep sending WM_PAINT.
      BeginPaint(window, &paint);
      EndPaint(window, &paint);
      if (g_on_top && !g_hold) g_on_top->TopMostOnPaint();
      return 0;
    }
    case WM_ACTIVATE:
      // The low word holds the activation state; the high word tells whether the window is
      // minimized, so it must be masked off.
      if (LOWORD(wparam) == WA_INACTIVE && g_on_top && !g_hold) g_on_top->TopMostOnDeactivate();
      break;
    case WM_SHOWWINDOW:
      if (g_on_top && !g_hold) {
        if (wparam) {
          g_on_top->TopMostOnPaint();
        } else {
          g_on_top->TopMostOnDeactivate();
        }
      }
      break;
    case WM_COMMAND:
      if (LOWORD(wparam) == kCommandLower || LOWORD(wparam) == kCommandLowerAndBox) {
        // Set before SetWindowPos, which sends messages to this procedure before it returns.
        g_hold = true;
        SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        if (LOWORD(wparam) == kCommandLowerAndBox) {
          // The box runs its own message loop, so this procedure is re-entered while g_hold is
          // still set. The hold ends when the box closes; after kCommandLower it lasts until
          // kCommandRelease.
          MessageBoxW(window, L"Modal", L"Probe box", MB_OK);
          g_hold = false;
        }
        return 0;
      }
      if (LOWORD(wparam) == kCommandRelease) {
        g_hold = false;
        return 0;
      }
      break;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

int RunOnTop() {
  HWND window = MakeWindow(kOnTopClass, "OnTop probe", OnTopProc, WS_EX_TOPMOST, 50, 50, 200, 150);
  if (window == nullptr) return 3;
  // The component needs the window's handle, so it can only be made after the window.
  g_on_top = std::make_unique<dorvane::win::TOnTop>(window);
  const int code = RunLoop();
  g_on_top.reset();
  return code;
}

LRESULT CALLBACK PanelProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // The skin code sees each message first; a result from it is final, and only an empty one lets
  // the switch below run.
  if (auto skinned = dorvane::win::HandleSkinMessage(window, message, wparam, lparam)) return *skinned;
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wparam) == BN_CLICKED) {
        // A click with id 202 makes the label read "clicked 202".
        const std::string text = "clicked " + std::to_string(LOWORD(wparam));
        SetDlgItemTextW(window, kLabelId, Widen(text).c_str());
        return 0;
      }
      break;
    case WM_SIZE:
      // A status bar places itself along the parent's bottom edge on WM_SIZE and ignores the
      // parameters, so zeros will do.
      SendDlgItemMessageW(window, kStatusId, WM_SIZE, 0, 0);
      break;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

int RunPanel(const std::vector<std::string>& args) {
  bool vista = false;
  std::string skin_file;
  for (std::size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--vista") vista = true;
    // ++i steps over the file name so that it is not read as an option. A "--skin" with nothing
    // after it is ignored, and the last of several wins.
    if (args[i] == "--skin" && i + 1 < args.size()) skin_file = args[++i];
  }
  // Style and skin are set before the title is built, since the title carries the current skin's
  // name.
  dorvane::win::SetUseVistaStyle(vista);
  if (!skin_file.empty()) dorvane::win::LoadSkinFile(skin_file);

  HMENU menu = CreateMenu();
  HMENU file = CreatePopupMenu();
  AppendMenuW(file, MF_STRING, 1, L"Exit");
  AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(file), L"File");
  const std::string title = kPanelTitlePrefix + dorvane::win::ProgramSkin().Current().name;
  // 290 by 178 is the client area. AdjustWindowRectEx grows it by caption, borders and one menu
  // row, moving left and top below zero, so the outer size is right minus left and bottom minus
  // top.
  RECT frame = {0, 0, 290, 178};
  AdjustWindowRectEx(&frame, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, TRUE, WS_EX_TOPMOST);
  HWND window = MakeWindow(kPanelClass, title, PanelProc, WS_EX_TOPMOST, kWindowLeft, kWindowTop,
                           frame.right - frame.left, frame.bottom - frame.top, menu);
  if (window == nullptr) return 3;
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  CreateWindowExW(0, L"STATIC", L"Label", WS_CHILD | WS_VISIBLE, 10, 30, 120, 20, window,
                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(kLabelId)), instance, nullptr);
  HWND status = CreateWindowExW(0, STATUSCLASSNAMEW, L"Status", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, window,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(kStatusId)), instance, nullptr);
  (void)status;
  auto* panel = dorvane::win::AlignPanel::Create(window, kPanelId, kPanelLeft, kPanelTop, kPanelWidth,
                                                 kPanelHeight);
  if (panel == nullptr) return 4;
  panel->SetImages(dorvane::win::LoadPictureList(instance, IDB_CALLBUTTONS));
  panel->SetHotImages(dorvane::win::LoadPictureList(instance, IDB_CALLBUTTONS_HOT));
  panel->SetDisabledImages(dorvane::win::LoadPictureList(instance, IDB_CALLBUTTONS_DISABLED));
  // Listed in the order of kButtonIds, which is paired by index: entry 1, "Disconnect", gets id
  // 202 and starts disabled.
  const struct {
    int picture;
    const char* caption;
    bool enabled;
  } buttons[4] = {{CALLBUTTON_PICTURE_DIAL, "Dial", true},
                  {CALLBUTTON_PICTURE_DROP, "Disconnect", false},
                  {CALLBUTTON_PICTURE_ANSWER, "Answer", false},
                  {CALLBUTTON_PICTURE_CLIPBOARD, "&Clip", true}};
  for (int i = 0; i < 4; ++i) {
    // Four buttons of 35 fill kPanelWidth (140) exactly, and 34 is kPanelHeight; change these
    // together.
    panel->AddButton(kButtonIds[i], buttons[i].picture, buttons[i].caption, 35, 34, buttons[i].enabled);
  }
  // Called once the label, the status bar and the panel with its buttons all exist.
  dorvane::win::ApplySkin(window);
  return RunLoop();
}

}  // namespace

// Exit codes: 2 for bad arguments, 3 when the main window and 4 when the panel cannot be made;
// otherwise the message loop's result, or 0 from a second "justone" copy.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // Registers the common control classes, among them the status bar that RunPanel creates.
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  int argc = 0;
  // The wide command line is split instead of the ANSI parameter, so titles and paths keep
  // characters outside the code page. Its first entry is the program, so the mode is args[1].
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(Narrow(argv[i]));
  LocalFree(argv);
  if (args.size() < 2) return 2;
  if (args[1] == "justone") return RunJustOne(args);
  if (args[1] == "ontop") return RunOnTop();
  if (args[1] == "panel") return RunPanel(args);
  return 2;
}

// uidriver: drives a real Win32 program from a test the way a user would, and
// reads back what a user would see. Windows tests link it (through
// dorvane_wintest_support); it is never shipped.
//
// Strings are UTF-8 throughout; they become UTF-16 at the W entry points.
// Every call that talks to another process does so with a timeout, and every
// wait takes one: nothing here blocks forever on a hung or modal target.
// Clicks, menu commands and keystrokes are posted, not sent, so that a handler
// that opens a modal box cannot block the test; wait for their effect with
// wait_until() or one of the find_* calls.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace uidriver {

using Millis = std::chrono::milliseconds;

// How long finds and waits look by default, and how long one cross-process
// message may take before the target counts as not answering. The default
// wait is a ceiling against a hang, generous for a loaded two-core machine,
// where Wine can take many seconds over a step; a wait ends as soon as what
// it waits for is there. A wait for something that must not happen names its
// own bound.
inline constexpr Millis kDefaultTimeout{60000};
inline constexpr Millis kSendTimeout{30000};

// ---- text -------------------------------------------------------------------

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// ---- waiting ----------------------------------------------------------------

// Dispatches every message waiting for this thread.
void pump_messages();

// Calls `done` until it returns true or `timeout` has passed, pumping this
// thread's messages in between. Returns the last answer of `done`, which is
// always asked once more at the deadline.
bool wait_until(const std::function<bool()>& done, Millis timeout = kDefaultTimeout);

// ---- windows ----------------------------------------------------------------

enum class TitleMatch { Exact, Contains };

// What find_window looks for. Empty strings match anything; a process id of 0
// matches every process. Class names compare without regard to case, as
// Windows registers them.
struct WindowQuery {
  std::string class_name;
  std::string title;
  TitleMatch title_match = TitleMatch::Exact;
  DWORD process_id = 0;
  bool visible_only = false;
};

// The first top-level window that matches, waiting up to `timeout` for one to
// appear; nullptr when none did.
HWND find_window(const WindowQuery& query, Millis timeout = kDefaultTimeout);

// Every top-level window of a process (visible or not), in z-order.
std::vector<HWND> top_level_windows(DWORD process_id);

DWORD window_process_id(HWND window);
std::string window_class(HWND window);
bool is_window(HWND window);
bool is_visible(HWND window);
bool is_enabled(HWND window);
bool is_topmost(HWND window);  // WS_EX_TOPMOST
RECT window_rect(HWND window);  // screen coordinates, frame included

// Waits until the window is gone (destroyed or its process ended).
bool wait_window_gone(HWND window, Millis timeout = kDefaultTimeout);

// ---- controls ---------------------------------------------------------------

// A child control by its id (direct children only, as GetDlgItem).
HWND control(HWND parent, int id);

// The index-th direct child of that class (z-order, which is creation order
// unless the program reorders its children); nullptr when there is none.
HWND control_by_class(HWND parent, std::string_view class_name, int index = 0);

// The window's text through WM_GETTEXT, which Windows copies across processes
// for the standard controls; nullopt when the window does not answer in time.
std::optional<std::string> text(HWND window);
std::optional<std::string> control_text(HWND parent, int id);

// Sets the text through WM_SETTEXT (an edit control's contents, a caption).
bool set_text(HWND window, std::string_view utf8);
bool set_control_text(HWND parent, int id, std::string_view utf8);

// Status bar (msctls_statusbar32). The part's text is read through a buffer
// placed in the target process; when the process cannot be opened, part 0
// still reads through WM_GETTEXT.
std::optional<int> status_part_count(HWND status_bar);
std::optional<std::string> status_text(HWND status_bar, int part);

// The items of a list box or a combo box, top to bottom.
std::optional<std::vector<std::string>> list_box_items(HWND list_box);
std::optional<std::vector<std::string>> combo_box_items(HWND combo_box);

// ---- actions ----------------------------------------------------------------

enum class Press {
  Command,  // WM_COMMAND(id, BN_CLICKED) posted to the button's parent
  Click,    // BM_CLICK posted to the button itself
};

// Presses a child button of `parent` by its id. False when there is no such
// button or it is disabled (a user could not press it either).
bool press_button(HWND parent, int id, Press how = Press::Command);

// Presses the first child button whose caption, with '&' markers removed,
// equals `caption` ("&Yes" is pressed by "Yes").
bool press_button_by_caption(HWND parent, std::string_view caption, Press how = Press::Command);

// Posts the menu command `id` to the window that owns the menu.
bool press_menu(HWND owner, int id);

// Posts WM_KEYDOWN/WM_KEYUP of one virtual key. The target's message loop
// translates it as usual, so a character key also arrives as WM_CHAR.
bool post_key(HWND window, UINT virtual_key);

// Posts one WM_CHAR per UTF-16 unit of the text.
bool post_text(HWND window, std::string_view utf8);

// Makes the window the foreground window and, when `focus` is given, puts the
// keyboard focus on that control of it. SendInput goes to the focus.
bool activate(HWND window, HWND focus = nullptr, Millis timeout = kDefaultTimeout);

// Key presses through SendInput: a virtual key with modifiers held down
// (VK_CONTROL, VK_SHIFT, VK_MENU, ...), or text typed as Unicode keys.
bool send_key(UINT virtual_key, const std::vector<UINT>& modifiers = {});
bool send_text(std::string_view utf8);

// ---- message boxes and dialogs ----------------------------------------------

inline constexpr const char* kDialogClass = "#32770";
inline constexpr int kMessageTextId = 0xFFFF;

// A visible dialog (class "#32770") of the process, waiting for one to appear.
HWND find_message_box(DWORD process_id, Millis timeout = kDefaultTimeout);

struct DialogButton {
  int id = 0;
  std::string caption;  // as shown, '&' markers included
};

struct MessageBoxInfo {
  std::string caption;
  std::string text;
  std::vector<DialogButton> buttons;  // in z-order (left to right for a message box)
  bool has_icon = false;
};

std::optional<MessageBoxInfo> read_message_box(HWND box);

// ---- screenshots ------------------------------------------------------------

// The folder screenshots go to: %DORVANE_SHOTS% when set (a Unix path such as
// /tmp/shots is taken as Wine's Z: drive), else dorvane-shots in the temporary
// folder. Created when missing.
std::string shots_dir();

// shots_dir() + name, with characters a file name cannot hold replaced by '_'
// and ".png" added when the name has no extension.
std::string shot_path(std::string_view name);

// Saves what the screen shows: the whole screen, or only the window's
// rectangle (clipped to the screen) when `window` is given. Waits first (up
// to two seconds) until the window, or every visible window, has painted.
// The file's extension picks the format: ".bmp" writes a 24-bit BMP, anything
// else a PNG.
bool save_screenshot(const std::string& path, HWND window = nullptr);

// Waits until the window and its children (or, without one, every visible
// window) have painted what they were asked to paint.
bool wait_painted(HWND window, Millis timeout = kDefaultTimeout);

// ---- processes --------------------------------------------------------------

// Path of a file beside this executable (the bin folder holds every program).
std::string beside_this_program(std::string_view file_name);

// Quotes one argument so that CommandLineToArgvW and the C runtime read it
// back unchanged.
std::string quote_argument(std::string_view arg);

struct LaunchOptions {
  std::string program;            // path of the executable
  std::vector<std::string> args;  // quoted and appended to the quoted program
  std::string command_line;       // when not empty, used verbatim instead
  std::string working_dir;        // empty: this process's current folder
  std::vector<std::pair<std::string, std::string>> env;  // added or replaced
};

// A started process. Owns its handles; a process still running when its owner
// goes is killed, so a failed test leaves nothing behind.
class Process {
 public:
  Process() = default;
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process();

  // Starts the program; an empty Process (started() false) when it failed.
  static Process start(const LaunchOptions& options);

  bool started() const { return process_ != nullptr; }
  DWORD id() const { return id_; }
  HANDLE handle() const { return process_; }

  bool running() const;
  // Waits for the process to end, pumping this thread's messages; its exit
  // code, or nullopt when it still runs at the deadline.
  std::optional<DWORD> wait_exit(Millis timeout = kDefaultTimeout);
  // Ends the process at once and waits for it to be gone.
  bool kill(UINT exit_code = 1);

  // The process's main window: its first visible top-level window of that
  // class (any class when empty), waiting for it to appear.
  HWND main_window(std::string_view class_name = {}, Millis timeout = kDefaultTimeout) const;

 private:
  void reset() noexcept;
  HANDLE process_ = nullptr;
  DWORD id_ = 0;
};

}  // namespace uidriver

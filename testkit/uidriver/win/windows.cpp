// Finding windows, reading and setting control texts, pressing buttons and
// menus, keystrokes and message boxes.
#include "uidriver.h"

#include <commctrl.h>

#include <algorithm>

#include "handles.h"

namespace uidriver {
namespace {

using Clock = std::chrono::steady_clock;

// Sends a message with a timeout so that a hung target cannot block the
// test; nullopt when it did not answer in time. A target busy for a while is
// waited for: Wine counts a thread that has not looked at its queue for five
// seconds as hung, which on a loaded machine a busy program often is.
std::optional<LRESULT> send(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  DWORD_PTR result = 0;
  if (!::SendMessageTimeoutW(window, message, wparam, lparam, SMTO_NORMAL,
                             static_cast<UINT>(kSendTimeout.count()), &result)) {
    return std::nullopt;
  }
  return static_cast<LRESULT>(result);
}

// Compares the whole class name, ignoring case without regard to the locale; a dead window has
// length 0 and matches nothing.
bool same_class(HWND window, std::string_view class_name) {
  wchar_t buffer[256] = {};
  const int length = ::GetClassNameW(window, buffer, 256);
  const std::wstring wanted = widen(class_name);
  return length > 0 && ::CompareStringOrdinal(buffer, length, wanted.c_str(), static_cast<int>(wanted.size()),
                                              TRUE) == CSTR_EQUAL;
}

// The caption of a top-level window as the system keeps it; never sends a
// message, so it cannot block on a busy target.
std::string caption_of(HWND window) {
  const int length = ::GetWindowTextLengthW(window);
  if (length <= 0) return {};
  std::wstring buffer(static_cast<size_t>(length) + 1, L'\0');
  const int copied = ::GetWindowTextW(window, buffer.data(), length + 1);
  buffer.resize(static_cast<size_t>(std::max(copied, 0)));
  return narrow(buffer);
}

// Unset fields of the query (0, false, empty) accept any window. The caption is read last, after
// the cheaper tests, and is compared as UTF-8 with regard to case.
bool matches(HWND window, const WindowQuery& query) {
  if (query.process_id != 0 && window_process_id(window) != query.process_id) return false;
  if (query.visible_only && !::IsWindowVisible(window)) return false;
  if (!query.class_name.empty() && !same_class(window, query.class_name)) return false;
  if (query.title.empty()) return true;
  const std::string caption = caption_of(window);
  return query.title_match == TitleMatch::Exact ? caption == query.title
                                                : caption.find(query.title) != std::string::npos;
}

struct Search {
  const WindowQuery* query;
  HWND found;
};

// Returning FALSE ends EnumWindows at the first match. EnumWindows then returns FALSE as well, so
// the caller goes by found and not by its result.
BOOL CALLBACK find_first(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  if (!matches(window, *search->query)) return TRUE;
  search->found = window;
  return FALSE;
}

struct Collect {
  DWORD process_id;
  std::vector<HWND> windows;
};

BOOL CALLBACK collect_all(HWND window, LPARAM param) {
  auto* collect = reinterpret_cast<Collect*>(param);
  if (collect->process_id == 0 || window_process_id(window) == collect->process_id) {
    collect->windows.push_back(window);
  }
  return TRUE;
}

// Direct children only, in Z order. The limit ends the walk if windows are reordered or destroyed
// meanwhile, which can send GetWindow round in circles.
std::vector<HWND> children_of(HWND parent) {
  std::vector<HWND> children;
  for (HWND child = ::GetWindow(parent, GW_CHILD); child && children.size() < 10000;
       child = ::GetWindow(child, GW_HWNDNEXT)) {
    children.push_back(child);
  }
  return children;
}

// "&File" becomes "File" and "Save && Close" becomes "Save & Close"; a lone & at the end is
// dropped.
std::string without_accelerators(std::string_view caption) {
  std::string plain;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&') {
      if (i + 1 < caption.size() && caption[i + 1] == '&') plain += '&';
      ++i;
      if (i < caption.size() && caption[i] != '&') plain += caption[i];
      continue;
    }
    plain += caption[i];
  }
  return plain;
}

// Posts instead of sending, so a handler that opens a modal dialog does not block the test. True
// means only that the message was queued, not that the press was handled. Press::Click lets the
// button run its own click; otherwise the parent gets the WM_COMMAND directly and the button sees
// nothing.
bool press(HWND parent, HWND button, Press how) {
  if (!button || !::IsWindowEnabled(button)) return false;
  if (how == Press::Click) return ::PostMessageW(button, BM_CLICK, 0, 0) != FALSE;
  const int id = ::GetDlgCtrlID(button);
  return ::PostMessageW(parent, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button)) !=
         FALSE;
}

// Shared by list boxes and combo boxes, which differ here only in the message numbers and the
// error value. One item that cannot be read gives nullopt for the whole list, so a caller does not
// get a partial one.
std::optional<std::vector<std::string>> items(HWND box, UINT count_message, UINT length_message,
                                              UINT text_message, LRESULT error) {
  const auto count = send(box, count_message, 0, 0);
  if (!count || *count == error || *count < 0) return std::nullopt;
  std::vector<std::string> result;
  for (LRESULT i = 0; i < *count; ++i) {
    const auto length = send(box, length_message, static_cast<WPARAM>(i), 0);
    if (!length || *length == error || *length < 0) return std::nullopt;
    // The text message takes no buffer size, so the length is asked for first; the extra character
    // is for the terminator.
    std::wstring buffer(static_cast<size_t>(*length) + 1, L'\0');
    const auto copied = send(box, text_message, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer.data()));
    if (!copied || *copied == error || *copied < 0) return std::nullopt;
    buffer.resize(std::min(static_cast<size_t>(*copied), buffer.size() - 1));
    result.push_back(narrow(buffer));
  }
  return result;
}

}  // namespace

// ---- text -------------------------------------------------------------------

std::wstring widen(std::string_view utf8) {
  // An empty input returns here because the conversion treats a length of 0 as an error. Otherwise
  // the first call measures and the second fills; as the length is given explicitly, no terminator
  // is counted. "é" is two bytes here and one unit in the result.
  if (utf8.empty()) return {};
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring result(static_cast<size_t>(std::max(length, 0)), L'\0');
  if (length > 0) {
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), result.data(), length);
  }
  return result;
}

std::string narrow(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0,
                                           nullptr, nullptr);
  std::string result(static_cast<size_t>(std::max(length, 0)), '\0');
  if (length > 0) {
    ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), result.data(), length, nullptr,
                          nullptr);
  }
  return result;
}

// ---- waiting ----------------------------------------------------------------

void pump_messages() {
  MSG message;
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // Not ours to take: leave it for the loop that waits for it.
      ::PostQuitMessage(static_cast<int>(message.wParam));
      // PeekMessage would return the reposted WM_QUIT again at once, so going on here would loop
      // forever.
      return;
    }
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

// done runs on the calling thread and is tried at least once, even with a timeout of 0, and once
// more after the last wait. Window messages are dispatched between the tries, so handlers of this
// thread may run before the call returns.
bool wait_until(const std::function<bool()>& done, Millis timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    const auto now = Clock::now();
    if (now >= deadline) return false;
    const auto left = std::chrono::duration_cast<Millis>(deadline - now).count();
    // At most 10 ms, since a change in another process need not wake this thread. The cast cuts
    // 0.4 ms down to 0, which the lower bound raises to 1 so that the loop does not spin.
    const DWORD step = static_cast<DWORD>(std::clamp<long long>(left, 1, 10));
    ::MsgWaitForMultipleObjectsEx(0, nullptr, step, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    pump_messages();
  }
}

// ---- windows ----------------------------------------------------------------

HWND find_window(const WindowQuery& query, Millis timeout) {
  // With a timeout of 0 the windows are searched once. A null result means that none matched in
  // time.
  Search search{&query, nullptr};
  wait_until(
      [&] {
        search.found = nullptr;
        ::EnumWindows(find_first, reinterpret_cast<LPARAM>(&search));
        return search.found != nullptr;
      },
      timeout);
  return search.found;
}

std::vector<HWND> top_level_windows(DWORD process_id) {
  Collect collect{process_id, {}};
  ::EnumWindows(collect_all, reinterpret_cast<LPARAM>(&collect));
  return collect.windows;
}

DWORD window_process_id(HWND window) {
  DWORD process_id = 0;
  if (!::GetWindowThreadProcessId(window, &process_id)) return 0;
  return process_id;
}

std::string window_class(HWND window) {
  wchar_t buffer[256] = {};
  const int length = ::GetClassNameW(window, buffer, 256);
  return narrow(std::wstring_view(buffer, static_cast<size_t>(std::max(length, 0))));
}

bool is_window(HWND window) { return window && ::IsWindow(window); }
bool is_visible(HWND window) { return is_window(window) && ::IsWindowVisible(window); }
bool is_enabled(HWND window) { return is_window(window) && ::IsWindowEnabled(window); }

bool is_topmost(HWND window) {
  return is_window(window) && (::GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

RECT window_rect(HWND window) {
  RECT rect{};
  if (is_window(window)) ::GetWindowRect(window, &rect);
  return rect;
}

bool wait_window_gone(HWND window, Millis timeout) {
  return wait_until([&] { return !::IsWindow(window); }, timeout);
}

// ---- controls ---------------------------------------------------------------

HWND control(HWND parent, int id) {
  if (!is_window(parent)) return nullptr;
  if (HWND found = ::GetDlgItem(parent, id)) return found;
  // Dialog templates keep ids as 16 bits: 0xFFFF and -1 name the same control.
  for (HWND child : children_of(parent)) {
    if (LOWORD(::GetDlgCtrlID(child)) == LOWORD(id)) return child;
  }
  return nullptr;
}

HWND control_by_class(HWND parent, std::string_view class_name, int index) {
  if (!is_window(parent) || index < 0) return nullptr;
  for (HWND child : children_of(parent)) {
    // index is lowered only for children of the class. With index 1 the first match compares 1 and
    // leaves 0, the second compares 0 and is returned.
    if (same_class(child, class_name) && index-- == 0) return child;
  }
  return nullptr;
}

// Asks the window itself with WM_GETTEXT, which Windows marshals between processes, so it also
// reads controls of another program. An empty text gives ""; nullopt means that the window is gone
// or did not answer properly.
std::optional<std::string> text(HWND window) {
  if (!is_window(window)) return std::nullopt;
  const auto length = send(window, WM_GETTEXTLENGTH, 0, 0);
  if (!length || *length < 0) return std::nullopt;
  std::wstring buffer(static_cast<size_t>(*length) + 1, L'\0');
  const auto copied = send(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
  if (!copied || *copied < 0) return std::nullopt;
  buffer.resize(std::min(static_cast<size_t>(*copied), buffer.size() - 1));
  return narrow(buffer);
}

std::optional<std::string> control_text(HWND parent, int id) {
  HWND child = control(parent, id);
  if (!child) return std::nullopt;
  return text(child);
}

bool set_text(HWND window, std::string_view utf8) {
  if (!is_window(window)) return false;
  const std::wstring wide = widen(utf8);
  const auto result = send(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
  // Compared with TRUE because combo boxes and list boxes report failure with a negative, non-zero
  // value.
  return result && *result == TRUE;
}

bool set_control_text(HWND parent, int id, std::string_view utf8) { return set_text(control(parent, id), utf8); }

std::optional<int> status_part_count(HWND status_bar) {
  if (!is_window(status_bar)) return std::nullopt;
  const auto parts = send(status_bar, SB_GETPARTS, 0, 0);
  if (!parts) return std::nullopt;
  return static_cast<int>(*parts);
}

std::optional<std::string> status_text(HWND status_bar, int part) {
  const auto parts = status_part_count(status_bar);
  // A count of 0 still lets part 0 through; part 1 of a bar with one part is refused.
  if (!parts || part < 0 || part >= std::max(*parts, 1)) return std::nullopt;

  const auto length_and_type = send(status_bar, SB_GETTEXTLENGTHW, static_cast<WPARAM>(part), 0);
  if (!length_and_type) return std::nullopt;
  if (HIWORD(*length_and_type) & SBT_OWNERDRAW) return std::nullopt;  // the part holds data, not text
  const size_t length = LOWORD(*length_and_type);
  // Room for a text that grows between the two messages.
  const size_t capacity = length + 1 + 4096;

  const DWORD process_id = window_process_id(status_bar);
  if (process_id == ::GetCurrentProcessId()) {
    std::wstring buffer(capacity, L'\0');
    if (!send(status_bar, SB_GETTEXTW, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(buffer.data()))) {
      return std::nullopt;
    }
    buffer.resize(wcsnlen(buffer.c_str(), capacity));
    return narrow(buffer);
  }

  // SB_GETTEXT writes into the caller's pointer, which Windows does not copy
  // across processes: lend the status bar a buffer in its own process.
  detail::UniqueHandle process(
      ::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, process_id));
  if (!process) {
    if (part == 0) return text(status_bar);  // WM_GETTEXT answers with the first part
    return std::nullopt;
  }
  const SIZE_T bytes = capacity * sizeof(wchar_t);
  // Declared after process and therefore destroyed before it, while the handle it was given is
  // still open.
  detail::RemoteMemory remote(process.get(), bytes);
  if (!remote.get()) return part == 0 ? text(status_bar) : std::nullopt;
  // The address means something only in the status bar's process; the text is fetched from there
  // after the send has returned.
  if (!send(status_bar, SB_GETTEXTW, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(remote.get()))) {
    return std::nullopt;
  }
  std::wstring buffer(capacity, L'\0');
  SIZE_T read = 0;
  if (!::ReadProcessMemory(process.get(), remote.get(), buffer.data(), bytes, &read)) return std::nullopt;
  buffer.resize(wcsnlen(buffer.c_str(), read / sizeof(wchar_t)));
  return narrow(buffer);
}

std::optional<std::vector<std::string>> list_box_items(HWND list_box) {
  if (!is_window(list_box)) return std::nullopt;
  return items(list_box, LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT, LB_ERR);
}

std::optional<std::vector<std::string>> combo_box_items(HWND combo_box) {
  if (!is_window(combo_box)) return std::nullopt;
  return items(combo_box, CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT, CB_ERR);
}

// ---- actions ----------------------------------------------------------------

bool press_button(HWND parent, int id, Press how) { return press(parent, control(parent, id), how); }

// Presses the first visible button whose caption, without its & marks, equals caption exactly,
// including case: "OK" does not find "Ok". A button that does not answer is passed over.
bool press_button_by_caption(HWND parent, std::string_view caption, Press how) {
  if (!is_window(parent)) return false;
  for (HWND child : children_of(parent)) {
    if (!same_class(child, "Button") || !::IsWindowVisible(child)) continue;
    const auto shown = text(child);
    if (shown && without_accelerators(*shown) == caption) return press(parent, child, how);
  }
  return false;
}

bool press_menu(HWND owner, int id) {
  if (!is_window(owner)) return false;
  // A zero high word and a zero lParam mark the WM_COMMAND as coming from a menu. It is queued for
  // the owner without opening the menu.
  return ::PostMessageW(owner, WM_COMMAND, MAKEWPARAM(id, 0), 0) != FALSE;
}

// Queues the key for one window without changing the keyboard state, so the window needs no focus,
// but a held modifier cannot be expressed this way; send_key can do that.
bool post_key(HWND window, UINT virtual_key) {
  if (!is_window(window)) return false;
  const LPARAM scan = static_cast<LPARAM>(::MapVirtualKeyW(virtual_key, MAPVK_VK_TO_VSC) & 0xFF) << 16;
  const LPARAM down = 1 | scan;
  // Bit 30 says the key was down before, bit 31 that it is being released. With scan code 0x1C and
  // repeat count 1, down is 0x001C0001 and up is 0xC01C0001.
  const LPARAM up = down | (1L << 30) | static_cast<LPARAM>(1UL << 31);
  return ::PostMessageW(window, WM_KEYDOWN, virtual_key, down) && ::PostMessageW(window, WM_KEYUP, virtual_key, up);
}

// One WM_CHAR for each UTF-16 unit, so a character outside the basic plane arrives as two
// messages. If a post fails, the units before it stay queued.
bool post_text(HWND window, std::string_view utf8) {
  if (!is_window(window)) return false;
  for (wchar_t unit : widen(utf8)) {
    if (!::PostMessageW(window, WM_CHAR, unit, 1)) return false;
  }
  return true;
}

bool activate(HWND window, HWND focus, Millis timeout) {
  if (!is_window(window)) return false;
  const DWORD target_thread = ::GetWindowThreadProcessId(window, nullptr);
  const DWORD own_thread = ::GetCurrentThreadId();
  // SetFocus works only for windows on the caller's input queue, so the queues are joined while
  // another thread owns the window. They are separated again before the wait, and only if joining
  // succeeded.
  const bool attach = target_thread != own_thread && ::AttachThreadInput(own_thread, target_thread, TRUE);
  ::SetForegroundWindow(window);
  ::BringWindowToTop(window);
  if (focus) ::SetFocus(focus);
  if (attach) ::AttachThreadInput(own_thread, target_thread, FALSE);

  // The switch may take effect later or be refused, so the outcome is polled rather than taken
  // from the calls above. The focus is read from the target thread, as GetFocus would answer for
  // this thread only.
  return wait_until(
      [&] {
        if (::GetForegroundWindow() != window) return false;
        if (!focus) return true;
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        return ::GetGUIThreadInfo(target_thread, &info) && info.hwndFocus == focus;
      },
      timeout);
}

// The keys go to whichever window has the focus, so activate() comes first. Ctrl and Shift with S
// gives six events: Ctrl, Shift and S down, then S, Shift and Ctrl up.
bool send_key(UINT virtual_key, const std::vector<UINT>& modifiers) {
  std::vector<INPUT> inputs;
  const auto key = [&](UINT vk, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = static_cast<WORD>(vk);
    input.ki.wScan = static_cast<WORD>(::MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    inputs.push_back(input);
  };
  for (UINT modifier : modifiers) key(modifier, false);
  key(virtual_key, false);
  key(virtual_key, true);
  for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) key(*it, true);
  // One call for the whole sequence keeps other input from getting in between; fewer events
  // accepted than given counts as failure.
  return ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) == inputs.size();
}

bool send_text(std::string_view utf8) {
  std::vector<INPUT> inputs;
  for (wchar_t unit : widen(utf8)) {
    for (DWORD flags : {DWORD{KEYEVENTF_UNICODE}, DWORD{KEYEVENTF_UNICODE | KEYEVENTF_KEYUP}}) {
      INPUT input{};
      input.type = INPUT_KEYBOARD;
      input.ki.wScan = unit;
      input.ki.dwFlags = flags;
      inputs.push_back(input);
    }
  }
  if (inputs.empty()) return true;
  return ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) == inputs.size();
}

// ---- message boxes and dialogs ----------------------------------------------

HWND find_message_box(DWORD process_id, Millis timeout) {
  WindowQuery query;
  query.class_name = kDialogClass;
  query.process_id = process_id;
  query.visible_only = true;
  return find_window(query, timeout);
}

std::optional<MessageBoxInfo> read_message_box(HWND box) {
  if (!is_window(box)) return std::nullopt;
  MessageBoxInfo info;
  info.caption = caption_of(box);
  bool has_text = false;
  for (HWND child : children_of(box)) {
    if (!::IsWindowVisible(child)) continue;
    const int id = ::GetDlgCtrlID(child);
    if (same_class(child, "Static")) {
      const LONG_PTR style = ::GetWindowLongPtrW(child, GWL_STYLE);
      // Icon and text are both Static controls; the style is tested first, so an icon is not taken
      // for the text whatever its id.
      if ((style & SS_TYPEMASK) == SS_ICON) {
        const auto icon = send(child, STM_GETICON, 0, 0);
        info.has_icon = info.has_icon || (icon && *icon != 0);
      } else if (LOWORD(id) == LOWORD(kMessageTextId)) {
        auto shown = text(child);
        // One control that does not answer voids the whole result, rather than giving a box with a
        // part missing.
        if (!shown) return std::nullopt;
        info.text = std::move(*shown);
        has_text = true;
      }
    } else if (same_class(child, "Button")) {
      auto shown = text(child);
      if (!shown) return std::nullopt;
      info.buttons.push_back({id, std::move(*shown)});
    }
  }
  if (!has_text && info.buttons.empty()) return std::nullopt;  // not a message box after all
  return info;
}

}  // namespace uidriver

#include "win/hotkeys_win.h"

#include <stdexcept>

#include "win/clipboard.h"
#include "win/platform_win.h"
#include "win/wide.h"

namespace dorvane::win {

namespace {

// A write that would lose the user's text tries for about a second.
constexpr int kWriteTries = 50;

class OpenedClipboard {
 public:
  explicit OpenedClipboard(HWND owner) {
    if (!OpenClipboardRetrying(owner, kWriteTries)) throw std::runtime_error("Cannot open clipboard");
  }
  OpenedClipboard(const OpenedClipboard&) = delete;
  OpenedClipboard& operator=(const OpenedClipboard&) = delete;
  ~OpenedClipboard() { CloseClipboard(); }
};

UINT VirtualKeyOf(SimulatedKey key) {
  switch (key) {
    case SimulatedKey::Control: return VK_CONTROL;
    case SimulatedKey::Insert: return VK_INSERT;
    case SimulatedKey::C: {
      // The key that the keyboard layout gives for the character "C".
      const SHORT scan = VkKeyScanW(L'C');
      return scan == -1 ? 'C' : static_cast<UINT>(scan & 0xFF);
    }
  }
  return 0;
}

}  // namespace

// ---- hotkeys -------------------------------------------------------------------------

void WinHotkeys::Register(int id, unsigned modifiers, unsigned key) { RegisterHotKey(window_, id, modifiers, key); }

void WinHotkeys::Unregister(int id) { UnregisterHotKey(window_, id); }

// ---- selection ------------------------------------------------------------------------

std::optional<std::string> WinSelection::ClipboardText() {
  return ReadClipboardTextRetrying();
}

void WinSelection::EmptyClipboard() {
  // Opened without an owner: the clipboard is left with none, so the program
  // that copies next need not wait for this one.
  const OpenedClipboard clipboard(nullptr);
  ::EmptyClipboard();
}

void WinSelection::SetClipboardText(const std::string& text) {
  const std::wstring wide = Widen(text);
  const SIZE_T bytes = (wide.size() + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (!memory) throw std::runtime_error("Out of memory");
  if (void* target = GlobalLock(memory)) {
    memcpy(target, wide.c_str(), bytes);
    GlobalUnlock(memory);
  }
  try {
    const OpenedClipboard clipboard(window_);
    ::EmptyClipboard();
    if (SetClipboardData(CF_UNICODETEXT, memory)) return;  // the system owns it now
  } catch (...) {
    GlobalFree(memory);
    throw;
  }
  GlobalFree(memory);
  throw std::runtime_error("Cannot set clipboard data");
}

bool WinSelection::ModifierKeysDown() {
  for (int key : {VK_MENU, VK_CONTROL, VK_SHIFT, VK_LWIN, VK_RWIN}) {
    if (GetAsyncKeyState(key) & 0x8000) return true;
  }
  return false;
}

bool IsConsoleWindow(HWND window) {
  if (!window) return false;
  wchar_t cls[64] = {};
  if (!GetClassNameW(window, cls, 64)) return false;
  for (const wchar_t* console : {L"ConsoleWindowClass", L"WineConsoleClass", L"CASCADIA_HOSTING_WINDOW_CLASS"}) {
    if (lstrcmpiW(cls, console) == 0) return true;
  }
  return false;
}

bool WinSelection::ForegroundIsConsole() { return IsConsoleWindow(GetForegroundWindow()); }

void WinSelection::ActivateForegroundWindow() {
  if (HWND foreground = GetForegroundWindow()) SetForegroundWindow(foreground);
}

void WinSelection::SendKey(SimulatedKey key, bool up) {
  const UINT vk = VirtualKeyOf(key);
  const auto scan = static_cast<BYTE>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
  keybd_event(static_cast<BYTE>(vk), scan, up ? KEYEVENTF_KEYUP : 0, 0);
}

void WinSelection::BringApplicationToFront() {
  if (IsWindowVisible(window_)) SetForegroundWindow(window_);
}

}  // namespace dorvane::win

// The hotkeys and the selection hand-over on Windows: RegisterHotKey on the
// dial window, the clipboard, the state of the modifier keys, the foreground
// window and simulated key strokes through the keyboard-event input.
#pragma once

#include <windows.h>

#include "hotkeys.h"

namespace dorvane::win {

class WinHotkeys final : public HotkeyPort {
 public:
  explicit WinHotkeys(HWND window) : window_(window) {}
  void Register(int id, unsigned modifiers, unsigned key) override;
  void Unregister(int id) override;

 private:
  HWND window_;
};

class WinSelection final : public SelectionPort {
 public:
  // `window` owns what the program puts on the clipboard and is brought to
  // the front before a question.
  explicit WinSelection(HWND window) : window_(window) {}
  std::optional<std::string> ClipboardText() override;
  void EmptyClipboard() override;
  void SetClipboardText(const std::string& text) override;
  bool ModifierKeysDown() override;
  bool ForegroundIsConsole() override;
  void ActivateForegroundWindow() override;
  void SendKey(SimulatedKey key, bool up) override;
  void BringApplicationToFront() override;

 private:
  HWND window_;
};

// A console window by its class: the system's console, Wine's, the terminal's.
bool IsConsoleWindow(HWND window);

}  // namespace dorvane::win

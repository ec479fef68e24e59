// The global hotkeys of the dial window and dialling the selection of the
// foreground program: which hotkeys are registered (`RegisterHotkeys`,
// `UnregisterHotkeys`), what each does when pressed (`WMHotKey`), and the
// clipboard hand-over that copies the selection with simulated copy keys,
// for the selection hotkey and for the automation member `dialselected`
// (finished by `Timer6Timer`).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dial_settings.h"
#include "settings_store.h"

namespace dorvane {

class TMainform;
class TForm2;

// Hotkey ids on the dial window.
inline constexpr int kHotkeyShowHide = 250;
inline constexpr int kHotkeyUnused = 251;  // never registered; only unregistered
inline constexpr int kHotkeySelection = 252;
inline constexpr int kHotkeyAnswer = 253;
inline constexpr int kHotkeyDrop = 254;
inline constexpr int kHotkeyDial = 255;

// Modifier values as the system takes them.
inline constexpr unsigned kModAlt = 1;
inline constexpr unsigned kModControl = 2;

// Virtual-key code of F1; F2 ... F12 follow.
inline constexpr unsigned kVkF1 = 0x70;

struct Hotkey {
  int id = 0;
  unsigned modifiers = 0;
  unsigned key = 0;
  friend bool operator==(const Hotkey&, const Hotkey&) = default;
};

// "F1" ... "F12" exactly (upper-case F): the function key's code.
std::optional<unsigned> FunctionKeyCode(std::string_view text);
// The code of the text's first character, used as a key code; nullopt for
// an empty text.
std::optional<unsigned> FirstCharacterKeyCode(std::string_view text);

// What `RegisterHotkeys` registers, in order (ids 255, 254, 253, 250, 252).
// The keys of 255 to 250 come from the dial window's fields; the selection
// key's values are read from the store, which gets "hook_alt" on when a
// character key or F12 has no modifier.
std::vector<Hotkey> PlanHotkeys(const DialWindowSettings& fields, SettingsStore& store);

// The order in which `UnregisterHotkeys` removes the ids.
inline constexpr int kUnregisterOrder[] = {255, 254, 253, 252, 250, 251};

// Registration on the dial window; results are not checked.
class HotkeyPort {
 public:
  virtual ~HotkeyPort() = default;
  virtual void Register(int id, unsigned modifiers, unsigned key) = 0;
  virtual void Unregister(int id) = 0;
};

// Keys the hand-over simulates.
enum class SimulatedKey { Control, Insert, C };

// The keyboard, the clipboard and the foreground window, as the hand-over
// and the dial hotkey use them. Each may throw std::exception (the clipboard
// cannot be opened, ...).
class SelectionPort {
 public:
  virtual ~SelectionPort() = default;
  // nullopt when the clipboard holds no text.
  virtual std::optional<std::string> ClipboardText() = 0;
  virtual void EmptyClipboard() = 0;
  virtual void SetClipboardText(const std::string& text) = 0;
  // Alt, Ctrl, Shift or a Windows key is held down.
  virtual bool ModifierKeysDown() = 0;
  // The foreground window is a console window.
  virtual bool ForegroundIsConsole() = 0;
  // Asks the system to make the foreground window the active window.
  virtual void ActivateForegroundWindow() = 0;
  // One key down or up through the system's keyboard input.
  virtual void SendKey(SimulatedKey key, bool up) = 0;
  // Brings the program to the front (before a question).
  virtual void BringApplicationToFront() = 0;
};

// How long the hand-over waits for text: at most this many waits of 200 ms.
inline constexpr int kTextWaits = 11;
inline constexpr int kTextWaitMs = 200;
// How long it waits, at most, for the user to let go of the modifier keys.
inline constexpr int kModifierWaitMs = 1000;
inline constexpr int kModifierPollMs = 50;

class DialWindowHotkeys {
 public:
  DialWindowHotkeys(TMainform& form, TForm2& tray, HotkeyPort& hotkeys, SelectionPort& selection)
      : form_(form), tray_(tray), hotkeys_(hotkeys), selection_(selection) {}
  DialWindowHotkeys(const DialWindowHotkeys&) = delete;
  DialWindowHotkeys& operator=(const DialWindowHotkeys&) = delete;

  void RegisterHotkeys();
  void UnregisterHotkeys();
  // WM_HOTKEY with the hotkey's id.
  void WMHotKey(int id);
  // The automation member `dialselected`: empties the clipboard, sends the
  // copy keys to the foreground window and starts Timer6, which dials what
  // arrived. Throws what goes wrong (the member shows it).
  void DialSelected();
  void Timer6Timer();

  // A hand-over is waiting for its text (further ones are ignored meanwhile).
  bool HandOverRunning() const { return hand_over_running_; }

 private:
  void DialHotkey();
  void SelectionHotkey();
  // The user's clipboard text is kept, then the clipboard emptied.
  void StartHandOver();
  void WaitForModifiersReleased();
  // Ctrl down, key down, key up, Ctrl up.
  void PressWithControl(SimulatedKey key);
  // Waits for text on the clipboard, processing messages; true when it came.
  bool WaitForText();
  // Dials the text that arrived, or puts the user's text back.
  void FinishHandOver(bool arrived);
  void RestoreClipboard();

  TMainform& form_;
  TForm2& tray_;
  HotkeyPort& hotkeys_;
  SelectionPort& selection_;
  bool hand_over_running_ = false;
  std::optional<std::string> saved_clipboard_;
};

}  // namespace dorvane

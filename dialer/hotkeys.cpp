/*
 * Turns the stored hotkey settings into system registrations and carries out the action when a
 * hotkey message arrives. The selection is dialled by a hand-over: the clipboard text is set
 * aside, the clipboard emptied, copy keys sent to the foreground window, and the text that arrives
 * is dialled or the old text put back. Two entries share these steps: the hotkey runs them in one
 * go, while the automation call ends by starting Timer6, whose tick finishes the work. Both share
 * `hand_over_running_` and `saved_clipboard_`, so a second hand-over is refused until the first
 * has ended.
 */
#include "hotkeys.h"

#include <exception>

#include "language.h"
#include "mainform.h"
#include "text.h"
#include "tray_form.h"

namespace dorvane {

namespace {

constexpr std::string_view kSection = "Hotkey";

// The values are bits and combine: Alt (1) with Ctrl (2) gives 3, neither gives 0.
unsigned Modifiers(bool alt, bool control) { return (alt ? kModAlt : 0u) | (control ? kModControl : 0u); }

// Clears a flag when it goes out of scope, however the scope ends.
class ClearOnExit {
 public:
  explicit ClearOnExit(bool& flag) : flag_(flag) {}
  ClearOnExit(const ClearOnExit&) = delete;
  ClearOnExit& operator=(const ClearOnExit&) = delete;
  ~ClearOnExit() { flag_ = false; }

 private:
  // A reference, so the flag must outlive this object.
  bool& flag_;
};

}  // namespace

std::optional<unsigned> FunctionKeyCode(std::string_view text) {
  for (unsigned n = 1; n <= 12; ++n) {
    // Comparing with the printed number rejects "F0", "F08" and "F13". "F8" matches at n = 8 and
    // gives 0x70 + 8 - 1 = 0x77.
    if (!text.empty() && text.front() == 'F' && text.substr(1) == std::to_string(n)) return kVkF1 + n - 1;
  }
  return std::nullopt;
}

std::optional<unsigned> FirstCharacterKeyCode(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(text.front());
  if (lead < 0x80) return lead;
  // A character beyond ASCII: its code point.
  int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  // A text cut off inside a character falls back to the value of its lead byte, so the loop below
  // cannot read past the end.
  if (static_cast<int>(text.size()) < length) length = 1;
  // The mask keeps the payload bits of the lead byte. For the bytes C3 A9 the length is 2, the
  // mask 0x1F and the start value 3; the loop then gives 3 * 64 + 0x29 = 233.
  unsigned code = length == 1 ? lead : lead & (0x7Fu >> length);
  for (int i = 1; i < length; ++i) code = (code << 6) | (static_cast<unsigned char>(text[i]) & 0x3Fu);
  return code;
}

std::vector<Hotkey> PlanHotkeys(const DialWindowSettings& f, SettingsStore& store) {
  std::vector<Hotkey> plan;
  // Ctrl alone satisfies the conditions passed in below, even with an empty key text, so the empty
  // key is caught here and not by the callers.
  const auto add = [&](int id, bool condition, const std::string& key_text, bool alt, bool control) {
    if (!condition) return;
    const unsigned modifiers = Modifiers(alt, control);
    const auto key = FirstCharacterKeyCode(key_text);
    // Neither modifier on, or no key: nothing for this id.
    if (modifiers == 0 || !key) return;
    plan.push_back(Hotkey{id, modifiers, *key});
  };
  // With Alt alone, the dial key also needs a source to dial from: the clipboard or the call file.
  add(kHotkeyDial, f.hk_strg || (f.hk_alt && !f.hk_taste.empty() && (f.hk_clipboard || f.hk_callfile)), f.hk_taste,
      f.hk_alt, f.hk_strg);
  add(kHotkeyDrop, f.hkd_strg || (f.hkd_alt && !f.hkd_taste.empty()), f.hkd_taste, f.hkd_alt, f.hkd_strg);
  add(kHotkeyAnswer, f.hka_strg || (f.hka_alt && !f.hka_taste.empty()), f.hka_taste, f.hka_alt, f.hka_strg);
  add(kHotkeyShowHide, f.hks_strg || (f.hks_alt && !f.hks_taste.empty()), f.hks_taste, f.hks_alt, f.hks_strg);

  // The selection key's values are read from the store each time.
  if (!store.ReadSwitch(kSection, "hook_dial", true)) return plan;
  const std::string key = store.ReadText(kSection, "hook_key", "F8");
  const auto alt = [&] { return store.ReadSwitch(kSection, "hook_alt", true); };
  const auto control = [&] { return store.ReadSwitch(kSection, "hook_strg", false); };
  // "F8" also has a first character, 'F', so both lookups succeed; the function key is preferred
  // when the entry is built.
  const auto function_key = FunctionKeyCode(key);
  const auto character_key = FirstCharacterKeyCode(key);
  if (!function_key && !character_key) return plan;

  // F12 and the character keys never go without a modifier: Alt is forced
  // and stored (F1 to F11 may go alone).
  bool forced_alt = false;
  // "F12" with both switches off is stored and planned with Alt, while "F8" with both off is
  // planned with modifiers 0.
  if ((!function_key || key == "F12") && !alt() && !control()) {
    store.WriteSwitch(kSection, "hook_alt", true);
    forced_alt = true;
  }
  plan.push_back(Hotkey{kHotkeySelection, Modifiers(forced_alt || alt(), control()),
                        function_key ? *function_key : *character_key});
  return plan;
}

// ---- registration ---------------------------------------------------------------

void DialWindowHotkeys::RegisterHotkeys() {
  for (const Hotkey& hotkey : PlanHotkeys(form_, form_.SettingsFile)) {
    hotkeys_.Register(hotkey.id, hotkey.modifiers, hotkey.key);
  }
}

void DialWindowHotkeys::UnregisterHotkeys() {
  // Goes through the fixed list of ids and not through a new plan, because the settings may have
  // changed since registration.
  for (int id : kUnregisterOrder) hotkeys_.Unregister(id);
}

// ---- the hotkey message ------------------------------------------------------------

void DialWindowHotkeys::WMHotKey(int id) {
  auto& view = form_.view();
  switch (id) {
    case kHotkeyShowHide:
      if (view.IsVisible()) {
        tray_.Verbergen1Click();
      } else {
        tray_.Anzeigen1Click();
      }
      break;
    case kHotkeySelection:
      SelectionHotkey();
      break;
    case kHotkeyAnswer:
      if (form_.answer && view.IsButtonEnabled(CallButton::bitbtn3)) form_.BitBtn3_Click();
      break;
    case kHotkeyDrop:
      if (form_.drop && view.IsButtonEnabled(CallButton::bitbtn1)) form_.BitBtn1_Click();
      break;
    case kHotkeyDial:
      DialHotkey();
      break;
    default:
      break;
  }
}

void DialWindowHotkeys::DialHotkey() {
  auto& view = form_.view();
  LanguagePort& words = form_.ports().language;
  view.Sleep(100);

  // The clipboard is used only while no call is in progress; the call file step below does not
  // depend on that.
  if (form_.hk_clipboard && form_.CurrentCall == 0) {
    const auto clip = selection_.ClipboardText();
    const std::string text = clip ? std::string(Trim(*clip)) : std::string();
    if (text.empty()) {
      view.ShowMessage(words.Word(msg::kNoNumber));
    } else {
      form_.WorkingNumber = text;
      const std::string prepared = form_.PrepareNumber(text, OutsideLineRule::kStandard);
      if (prepared.empty()) return;  // the call file is not read either
      bool dial = true;
      if (form_.hk_messagebox) {
        selection_.BringApplicationToFront();
        std::string question = text;
        question.append(" ").append(words.Word(msg::kClipboard));
        dial = view.AskYesNo(question);
      }
      // The question lets other events in: a call may have begun meanwhile.
      if (dial && form_.CurrentCall == 0) {
        // While bitbtn4 is disabled, a selection that arrives is not dialled either, since
        // `FinishHandOver` checks that button.
        view.SetButtonEnabled(CallButton::bitbtn2, false);
        view.SetButtonEnabled(CallButton::bitbtn4, false);
        form_.PlaceCall(prepared);
      }
    }
  }

  // Also reached when the clipboard was empty or the user declined its number.
  if (form_.hk_callfile) {
    if (form_.hk_messagebox) {
      selection_.BringApplicationToFront();
      if (view.AskYesNo(words.Word(msg::kCallFile))) form_.Timer10Timer();
    } else {
      form_.Timer10Timer();
    }
  }
}

// ---- the selection hand-over ---------------------------------------------------------

void DialWindowHotkeys::StartHandOver() {
  // The text must be saved before the clipboard is emptied. Emptying it lets `WaitForText` take
  // any text it finds as the new copy.
  saved_clipboard_ = selection_.ClipboardText();
  selection_.EmptyClipboard();
}

void DialWindowHotkeys::WaitForModifiersReleased() {
  // At most 1000 / 50 = 20 polls, then the hand-over goes on even with keys still held. A held Alt
  // or Shift would turn the simulated Ctrl+C into another key combination.
  for (int waited = 0; waited < kModifierWaitMs && selection_.ModifierKeysDown(); waited += kModifierPollMs) {
    form_.view().Sleep(kModifierPollMs);
  }
}

void DialWindowHotkeys::PressWithControl(SimulatedKey key) {
  selection_.SendKey(SimulatedKey::Control, false);
  selection_.SendKey(key, false);
  selection_.SendKey(key, true);
  selection_.SendKey(SimulatedKey::Control, true);
}

bool DialWindowHotkeys::WaitForText() {
  auto& view = form_.view();
  try {
    // Up to 11 waits of 200 ms, about 2.2 seconds. Processing messages lets other hotkeys and
    // timers run in between, which is why the running flag must stay set here.
    for (int waits = 0; !selection_.ClipboardText() && waits < kTextWaits; ++waits) {
      view.Sleep(kTextWaitMs);
      view.ProcessMessages();
    }
  } catch (const std::exception&) {
    view.Sleep(100);
  }
  try {
    // This last read decides, also after a failed read above; if it fails too, the result counts
    // as no text.
    return selection_.ClipboardText().has_value();
  } catch (const std::exception&) {
    return false;
  }
}

void DialWindowHotkeys::RestoreClipboard() {
  const std::optional<std::string> saved = std::move(saved_clipboard_);
  // Moving from an optional leaves it engaged, so it is reset explicitly; a second call then finds
  // nothing to restore.
  saved_clipboard_.reset();
  if (!saved) return;
  try {
    selection_.SetClipboardText(*saved);
  } catch (const std::exception&) {
    // Nothing more can be done for it.
  }
}

void DialWindowHotkeys::FinishHandOver(bool arrived) {
  if (!arrived) {
    // Nothing was copied: the user's own text goes back, nothing is dialled.
    RestoreClipboard();
    return;
  }
  // The copied text stays on the clipboard, so the saved one is dropped.
  saved_clipboard_.reset();
  if (form_.view().IsButtonEnabled(CallButton::bitbtn4)) form_.BitBtn4_Click();
}

void DialWindowHotkeys::SelectionHotkey() {
  if (hand_over_running_) return;  // one hand-over at a time
  hand_over_running_ = true;
  // Covers the wait for text and the dialling as well, and clears the flag on an exception too.
  const ClearOnExit done(hand_over_running_);
  auto& view = form_.view();
  try {
    StartHandOver();
    view.Sleep(300);
    WaitForModifiersReleased();
    // Ctrl+C would interrupt what runs in a console window.
    if (selection_.ForegroundIsConsole()) {
      PressWithControl(SimulatedKey::Insert);
    } else {
      // Both combinations are sent, so a program that reacts to just one of them can still copy.
      PressWithControl(SimulatedKey::Insert);
      view.Sleep(100);
      PressWithControl(SimulatedKey::C);
    }
    view.Sleep(300);
  } catch (...) {
    // The clipboard was already emptied, so the user's text goes back before the error is passed
    // on.
    RestoreClipboard();
    throw;
  }
  FinishHandOver(WaitForText());
}

void DialWindowHotkeys::DialSelected() {
  if (hand_over_running_) return;  // one hand-over at a time
  // No `ClearOnExit` here: on success the flag must survive the return, and `Timer6Timer` clears
  // it.
  hand_over_running_ = true;
  try {
    StartHandOver();
    selection_.ActivateForegroundWindow();
    form_.WaitPumping(300);
    WaitForModifiersReleased();
    PressWithControl(selection_.ForegroundIsConsole() ? SimulatedKey::Insert : SimulatedKey::C);
    form_.WaitPumping(500);
    // Started last, so that the tick finds the copy keys already sent.
    form_.StartTimer(TimerId::Timer6);
  } catch (...) {
    RestoreClipboard();
    hand_over_running_ = false;
    throw;
  }
}

void DialWindowHotkeys::Timer6Timer() {
  // Stopped first, because `WaitForText` processes messages and a running timer could tick again
  // inside it.
  form_.StopTimer(TimerId::Timer6);
  if (!hand_over_running_) return;
  const ClearOnExit done(hand_over_running_);
  FinishHandOver(WaitForText());
}

}  // namespace dorvane

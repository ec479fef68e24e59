// The settings dialog TTreiber: shows the dial window's settings, lets the
// user choose the TAPI line, edits the least-cost-routing table and, on save,
// writes everything back to the dial window and to the settings store and
// re-runs the registrations. The Win32 dialog in win/ carries it out through
// SettingsDialogView; which control carries which setting is told once, in
// the binding table below, and both filling and saving walk that table.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dial_settings.h"
#include "telephone_line.h"

namespace dorvane {

class TMainform;

// ---- the binding table ----------------------------------------------------------

// The groups of the save, in the order in which they are saved.
enum class SaveGroup {
  Numbers,      // own numbers, window switches, call buttons, hints
  Look,         // the plain Windows look
  Delay,        // the delay before TAPI starts
  LineCode,     // when the outside-line code is added
  IncomingDde,  // DDE on incoming calls
  Links,        // link schemes and Office hosts
  Browser,      // web page or program on calls, browser entries
  Hotkeys,
};

// Where a control's setting is kept besides the store: in the dial window's
// field (filled from it, saved to it and to the store), nowhere (filled from
// the store with its default), or in the application (the show-hints switch).
enum class SettingHome { Both, Store, Application };

// How the control shows the value: an edit's text, a check box, the
// up-down's position (an integer in the store).
enum class ValueKind { Text, Switch, Position };

struct SettingBinding {
  std::string_view control;
  SaveGroup group;
  SettingHome home;
  ValueKind kind;
  std::string_view section;
  std::string_view ident;
  // The dial window's field, for SettingHome::Both.
  std::string DialWindowSettings::*text = nullptr;
  bool DialWindowSettings::*flag = nullptr;
  // The store's default, for the others.
  bool default_switch = false;
  std::string_view default_text = {};
  // Characters kept when saved; 0 keeps all.
  std::size_t cut = 0;
};

// Every control that carries one setting, in the order of saving.
std::span<const SettingBinding> SettingBindings();

// ---- the dialog's window -----------------------------------------------------------

// The dialog as the logic sees it; controls are named as in the word list.
class SettingsDialogView {
 public:
  virtual ~SettingsDialogView() = default;
  // The text of an edit or a label, the caption of a check box.
  virtual std::string Text(std::string_view control) const = 0;
  virtual void SetText(std::string_view control, const std::string& text) = 0;
  virtual bool Checked(std::string_view control) const = 0;
  virtual void SetChecked(std::string_view control, bool on) = 0;
  // A memo's lines and its modified mark.
  virtual std::vector<std::string> Lines(std::string_view control) const = 0;
  virtual void SetLines(std::string_view control, const std::vector<std::string>& lines) = 0;
  virtual bool Modified(std::string_view control) const = 0;
  virtual void ClearModified(std::string_view control) = 0;
  // The line list ComboBox1: its entries, and the chosen one (-1 when the
  // box's text is not one chosen entry).
  virtual void SetLineItems(const std::vector<std::string>& items) = 0;
  virtual int LineItemIndex() const = 0;
  // The delay's up-down bsSkinUpDown2.
  virtual int UpDownPosition() const = 0;
  virtual void SetUpDownPosition(int position) = 0;
  virtual void FocusControl(std::string_view control) = 0;
  // A message box without icon, with one OK button.
  virtual void ShowMessage(const std::string& text) = 0;
  // A message of the dialog's own word list.
  virtual std::string Word(std::string_view id) const = 0;
  // The dialog's window, as owner of TAPI's line configuration dialog.
  virtual std::uintptr_t WindowHandle() const = 0;
  virtual void Close() = 0;
};

// What the dialog needs of the program beyond the dial window.
class SettingsDialogPlatform {
 public:
  virtual ~SettingsDialogPlatform() = default;
  // The application's show-hints switch (the dial window sets it).
  virtual bool ShowHints() const = 0;
  // Writes the lines (CR LF, ANSI) to a new file beside `path` and moves it
  // over `path`; on failure `path` is as it was and nothing else remains.
  virtual bool ReplaceFileLines(const std::string& path, const std::vector<std::string>& lines) = 0;
};

// ---- helpers ---------------------------------------------------------------------

inline constexpr std::string_view kNoTapiText = "Fehler bei der TAPI Initialisierung";
inline constexpr std::string_view kLcrFileName = "LCR.TAB";
inline constexpr int kWaitMax = 30000;
inline constexpr int kWaitStep = 1000;

// The line list: the entries and, by position, their TAPI device numbers and
// line names (as the dial window compares them when it looks for its line).
struct LineList {
  std::vector<std::string> items;
  std::vector<std::uint32_t> devices;
  std::vector<std::string> names;
};

// "ID" + device number + ": " + name.
std::string LineEntry(std::uint32_t device, std::string_view name);

// The digits 1 to 9 of the boxes CheckBox31 to CheckBox39, from "LCR-DUWAS"
// and back ("" when none is checked).
bool DigitBoxChecked(std::string_view lcr_duwas, int digit);
std::string DigitsOfBoxes(const bool (&checked)[9]);

// Keys the key field for dialling the selection accepts: Backspace, digits
// and letters (letters become upper case). False: the key is dropped.
bool Edit58KeyPress(char& key);

// The help texts of the DDE, COM and Notes pages.
std::vector<std::string> DdeHelpLines();
std::vector<std::string> ComHelpLines();
std::vector<std::string> NotesHelpLines();

// ---- the dialog ----------------------------------------------------------------------

class TTreiber {
 public:
  TTreiber(TMainform& dial, SettingsDialogView& view, SettingsDialogPlatform& platform);
  TTreiber(const TTreiber&) = delete;
  TTreiber& operator=(const TTreiber&) = delete;

  // Fills the dialog (its language is set by the window beforehand).
  void FormCreate();
  void ComboBox1Change();
  void Button1Click();
  void OKBtnClick();
  void CancelBtnClick();
  void FormClose();
  void CheckBox86Click() { OneOfTwo("CheckBox86", "CheckBox87"); }
  void CheckBox87Click() { OneOfTwo("CheckBox87", "CheckBox86"); }
  void DDE_PokeClick() { OneOfTwo("DDE_Poke", "DDE_ExecMacro"); }
  void DDE_ExecMacroClick() { OneOfTwo("DDE_ExecMacro", "DDE_Poke"); }
  void bsSkinUpDown2Change();

  const LineList& Lines() const { return lines_; }
  bool LineChanged() const { return line_changed_; }
  int DeviceAtOpening() const { return device_at_opening_; }

 private:
  void Fill(const SettingBinding& binding);
  void SaveToMemory(SaveGroup group);
  // Writes the group's values; `field_backed` picks those with or without a
  // field of the dial window, nullopt all of them.
  void SaveToStore(SaveGroup group, std::optional<bool> field_backed);
  void SaveBoth(SaveGroup group);
  void FillLineList();
  // The device whose provider text and configuration the dialog shows.
  std::uint32_t ShownDevice() const;
  void RefreshProviderText();
  // Negotiates the device's version and reads its name and provider texts;
  // the result of the call that failed, or 0.
  LineResult ReadDeviceTexts(std::uint32_t device, std::string& name, std::string& provider);
  // The position of the chosen entry, when the user chose one.
  std::optional<std::size_t> ChosenEntry() const;
  bool SaveLcrTable();
  void OneOfTwo(std::string_view clicked, std::string_view other);

  TMainform& dial_;
  SettingsDialogView& view_;
  SettingsDialogPlatform& platform_;
  int device_at_opening_ = 0;
  bool line_changed_ = false;
  LineList lines_;
};

}  // namespace dorvane

/*
 * Carries the dial window's settings to the dialog's controls and back, driven by one constant
 * table that ties a control to its field and store entry. FormCreate must run first: it remembers
 * the open device, fills the controls and builds the line list from TAPI. The handlers for the
 * line box only note the choice and refresh the provider text. OKBtnClick is the way back, through
 * memory, store and registrations in a fixed order, because later steps use what earlier ones
 * wrote. The line list, the device at opening and the changed mark are the state these steps
 * share.
 */
#include "settings_dialog.h"

#include <algorithm>

#include "mainform.h"
#include "text.h"

namespace dorvane {

namespace {

using S = DialWindowSettings;

// Builds an entry for a text that lives in a field of the dial window and in the store. It needs
// no default, because Fill reads the field and not the store.
constexpr SettingBinding Field(std::string_view control, SaveGroup group, std::string_view section,
                               std::string_view ident, std::string S::*text, std::size_t cut = 0) {
  return SettingBinding{control, group, SettingHome::Both, ValueKind::Text, section, ident, text, nullptr, false, {},
                        cut};
}

// The switch form of the same entry; the type of the member pointer, string or bool, picks the
// overload. The text pointer stays null, which is how SaveToMemory tells the two apart.
constexpr SettingBinding Field(std::string_view control, SaveGroup group, std::string_view section,
                               std::string_view ident, bool S::*flag) {
  return SettingBinding{control, group, SettingHome::Both, ValueKind::Switch, section, ident, nullptr, flag};
}

// Both member pointers stay null, so SaveToMemory passes over such an entry and the value reaches
// the store alone. Code that needs it in memory has to read it back, as OKBtnClick does for "drop"
// and "answer".
constexpr SettingBinding StoredSwitch(std::string_view control, SaveGroup group, std::string_view section,
                                      std::string_view ident, bool default_on) {
  return SettingBinding{control, group, SettingHome::Store, ValueKind::Switch, section, ident, nullptr, nullptr,
                        default_on};
}

// The text counterpart: Fill finds the text pointer null and asks the store, with default_text for
// a missing entry.
constexpr SettingBinding StoredText(std::string_view control, SaveGroup group, std::string_view section,
                                    std::string_view ident, std::string_view default_text) {
  return SettingBinding{control, group, SettingHome::Store, ValueKind::Text, section, ident, nullptr, nullptr,
                        false, default_text};
}

constexpr SaveGroup kNumbers = SaveGroup::Numbers;
constexpr SaveGroup kDde = SaveGroup::IncomingDde;
constexpr SaveGroup kLinks = SaveGroup::Links;
constexpr SaveGroup kBrowser = SaveGroup::Browser;
constexpr SaveGroup kHotkeys = SaveGroup::Hotkeys;

// Every control with its setting, in the order of saving within each group.
constexpr SettingBinding kBindings[] = {
    // Own numbers and window switches: into memory, then "drop", "answer"
    // and "Hint", then the line, then these into the store.
    Field("Edit3", kNumbers, "Nummern", "AKZ", &S::AKZ),
    Field("Edit4", kNumbers, "Nummern", "Vorwahl", &S::Vorwahl),
    Field("Edit5", kNumbers, "Nummern", "Anlage", &S::Anlage),
    Field("Edit6", kNumbers, "Nummern", "DUWA", &S::DUWA),
    Field("CheckBox1", kNumbers, "Fenster", "kommend", &S::kommend),
    Field("CheckBox2", kNumbers, "Fenster", "gehend", &S::gehend),
    Field("CheckBox3", kNumbers, "Fenster", "nofocus", &S::nofocus),
    Field("CheckBox4", kNumbers, "Fenster", "showdialer", &S::showdialer),
    Field("CheckBox5", kNumbers, "Dial", "autoanswer", &S::autoanswer),
    Field("CheckBox12", kNumbers, "Dial", "Raute", &S::Raute),
    StoredSwitch("CheckBox44", kNumbers, "Program", "drop", true),
    StoredSwitch("CheckBox45", kNumbers, "Program", "answer", true),
    Field("CheckBox20", kNumbers, "Fenster", "close_hides", &S::close_hides),
    SettingBinding{"CheckBox21", kNumbers, SettingHome::Application, ValueKind::Switch, "Fenster", "Hint"},
    StoredSwitch("CheckBox27", SaveGroup::Look, "Program", "use_vista_style", false),
    SettingBinding{"bsSkinUpDown2", SaveGroup::Delay, SettingHome::Store, ValueKind::Position, "Program", "wait"},
    Field("Edit34", SaveGroup::LineCode, "Dial", "akz_start", &S::akz_start),
    Field("Edit35", SaveGroup::LineCode, "Dial", "akz_ab", &S::akz_ab),
    // DDE on incoming calls.
    Field("DDEAKT", kDde, "DDE", "DDE_AKT", &S::DDE_AKT),
    Field("DDE_Poke", kDde, "DDE", "INC_DDE_Poke", &S::INC_DDE_Poke),
    Field("DDE_ExecMacro", kDde, "DDE", "INC_DDE_ExecMacro", &S::INC_DDE_ExecMacro),
    Field("CheckBox46", kDde, "DDE", "DDE_Interne", &S::DDE_Interne),
    Field("CheckBox47", kDde, "DDE", "DDE_Externe", &S::DDE_Externe),
    Field("CheckBox50", kDde, "DDE", "DDE_ConnectedID", &S::DDE_ConnectedID),
    Field("Edit10", kDde, "DDE", "INC_DDE_Service", &S::INC_DDE_Service),
    Field("Edit9", kDde, "DDE", "INC_DDE_Topic", &S::INC_DDE_Topic),
    Field("Edit8", kDde, "DDE", "INC_DDE_Item", &S::INC_DDE_Item),
    Field("Edit11", kDde, "DDE", "INC_DDE_ServiceApp", &S::INC_DDE_ServiceApp),
    Field("Edit12", kDde, "DDE", "INC_DDE_String", &S::INC_DDE_String),
    Field("DDE_EndCall", kDde, "DDE", "INC_DDE_MacroEndCall", &S::INC_DDE_MacroEndCall),
    Field("Edit14", kDde, "DDE", "INC_DDE_MacroEndCallString", &S::INC_DDE_MacroEndCallString),
    Field("Edit15", kDde, "DDE", "INC_DDE_AKZ", &S::INC_DDE_AKZ, kIncDdeAkzMax),
    Field("AKZ_Inc", kDde, "DDE", "INC_DDE_AKZ_Inc", &S::INC_DDE_AKZ_Inc),
    Field("AKZ_Out", kDde, "DDE", "INC_DDE_AKZ_Out", &S::INC_DDE_AKZ_Out),
    Field("Edit16", kDde, "DDE", "DDE_String_OhneID", &S::DDE_String_ohneID),
    Field("CheckBox6", kDde, "DDE", "DDE_AKT_OhneID", &S::DDE_AKT_ohneID),
    Field("Edit37", kDde, "DDE", "DDE_mask", &S::DDE_mask),
    // Link schemes, then the Office hosts; the add-in registration follows.
    StoredSwitch("CheckBox7", kLinks, "IE", "phone", true),
    StoredSwitch("CheckBox8", kLinks, "IE", "callto", false),
    StoredSwitch("CheckBox29", kLinks, "IE", "tel", false),
    StoredSwitch("CheckBox40", kLinks, "IE", "skype", false),
    StoredSwitch("CheckBox41", kLinks, "IE", "protocol_handler", false),
    StoredSwitch("CheckBox17", kLinks, "Addins", "Outlook", true),
    StoredSwitch("CheckBox18", kLinks, "Addins", "Microsoft Word", false),
    StoredSwitch("CheckBox19", kLinks, "Addins", "Microsoft Excel", false),
    StoredSwitch("CheckBox42", kLinks, "Addins", "Microsoft Access", false),
    // Web page or program on calls; browser entries.
    Field("CheckBox9", kBrowser, "IE", "IE", &S::IE),
    Field("CheckBox10", kBrowser, "IE", "IE_OUT", &S::IE_Out),
    Field("CheckBox28", kBrowser, "IE", "IE_neuerIE", &S::IE_neuerIE),
    Field("Edit29", kBrowser, "IE", "IE_URL", &S::IE_URL),
    Field("Edit13", kBrowser, "IE", "IE_APPL", &S::IE_APPL),
    Field("CheckBox11", kBrowser, "IE", "IE_OhneAKZ", &S::IE_OhneAKZ),
    Field("CheckBox26", kBrowser, "IE", "IE_context", &S::IE_context),
    Field("CheckBox30", kBrowser, "Firefox", "firefox_context", &S::firefox_context),
    Field("CheckBox43", kBrowser, "Chrome", "chrome_context", &S::chrome_context),
    Field("Edit30", kBrowser, "IE", "IE_OhneNr", &S::IE_OhneNr),
    // Hotkeys: of each one-character key field only the first character.
    Field("CheckBox83", kHotkeys, "Hotkey", "hk_strg", &S::hk_strg),
    Field("CheckBox85", kHotkeys, "Hotkey", "hk_alt", &S::hk_alt),
    Field("Edit62", kHotkeys, "Hotkey", "hk_taste", &S::hk_taste, 1),
    Field("CheckBox86", kHotkeys, "Hotkey", "hk_clipboard", &S::hk_clipboard),
    Field("CheckBox87", kHotkeys, "Hotkey", "hk_callfile", &S::hk_callfile),
    Field("CheckBox88", kHotkeys, "Hotkey", "hk_messagebox", &S::hk_messagebox),
    Field("CheckBox13", kHotkeys, "Hotkey", "hka_strg", &S::hka_strg),
    Field("CheckBox14", kHotkeys, "Hotkey", "hka_alt", &S::hka_alt),
    Field("Edit32", kHotkeys, "Hotkey", "hka_taste", &S::hka_taste, 1),
    Field("CheckBox15", kHotkeys, "Hotkey", "hkd_strg", &S::hkd_strg),
    Field("CheckBox16", kHotkeys, "Hotkey", "hkd_alt", &S::hkd_alt),
    Field("Edit33", kHotkeys, "Hotkey", "hkd_taste", &S::hkd_taste, 1),
    Field("CheckBox22", kHotkeys, "Hotkey", "hks_strg", &S::hks_strg),
    Field("CheckBox23", kHotkeys, "Hotkey", "hks_alt", &S::hks_alt),
    Field("Edit31", kHotkeys, "Hotkey", "hks_taste", &S::hks_taste, 1),
    StoredSwitch("CheckBox101", kHotkeys, "Hotkey", "hook_dial", true),
    StoredSwitch("CheckBox59", kHotkeys, "Hotkey", "hook_strg", false),
    StoredSwitch("CheckBox137", kHotkeys, "Hotkey", "hook_alt", true),
    StoredText("Edit58", kHotkeys, "Hotkey", "hook_key", "F8"),
};

// The first zero byte ends a text that TAPI handed over with its terminator.
std::string UpToZero(const std::string& raw) { return raw.substr(0, raw.find('\0')); }

}  // namespace

// The span points at the constant table, which lives as long as the program, so callers may keep
// it.
std::span<const SettingBinding> SettingBindings() { return kBindings; }

std::string LineEntry(std::uint32_t device, std::string_view name) {
  return "ID" + std::to_string(device) + ": " + std::string(name);
}

// Works for one-digit values only, since the digit is turned into a single character: with "259",
// digit 5 looks for '5' and gives true, digit 3 gives false.
bool DigitBoxChecked(std::string_view lcr_duwas, int digit) {
  return lcr_duwas.find(static_cast<char>('0' + digit)) != std::string_view::npos;
}

// Index k stands for digit k + 1, so boxes 1 and 4 checked give "25". The digits come out
// ascending and without repeats, whatever order the stored text had.
std::string DigitsOfBoxes(const bool (&checked)[9]) {
  std::string digits;
  for (int k = 0; k < 9; ++k) {
    if (checked[k]) digits.push_back(static_cast<char>('1' + k));
  }
  return digits;
}

// The key is changed in place, so the caller has to go on with the changed value: 'f' becomes 'F'
// and is accepted. Space, punctuation and letters outside A to Z are refused and left unchanged.
bool Edit58KeyPress(char& key) {
  if (key == '\b' || (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return true;
  if (key >= 'a' && key <= 'z') {
    key = static_cast<char>(key - 'a' + 'A');
    return true;
  }
  return false;
}

std::vector<std::string> DdeHelpLines() {
  return {"******  DDE Topic und Item are case sensitive *********",
          "",
          "Examples:",
          "",
          "DDEService: Dorvane",
          "DDETopic: TAPI_DDE",
          "DDEItem: NUMBER",
          "",
          "Use DDE poke or execute to connect Dorvane",
          "",
          "Dial: 0711123456",
          "Drop: HANGUP",
          "Answer: ANSWER",
          "",
          "Current number: DDE request of the item CURRENTNUMBER"};
}

std::vector<std::string> ComHelpLines() {
  return {"Dorvane Object Interface",
          "",
          "Please read in the manual about COM-ActiveX.",
          "",
          "The Object should be intialized as \"Dorvane.Cdialer\"",
          "",
          "Properties (Variant):",
          "dialnumber (number to dial)",
          "dialname (not used)",
          "",
          "Methods:",
          "makecall",
          "disonnect",
          "answer",
          "activate (activate Dorvane)",
          "hide (hide Dorvane)",
          "",
          "Example VBScript",
          "",
          "Make call:",
          "Set dialer = CreateObject(\"Dorvane.Cdialer\")",
          "dialer.dialnumber = \"0711123456\"",
          "dialer.makecall",
          "",
          "Drop / decline:",
          "Set dialer = CreateObject(\"Dorvane.Cdialer\")",
          "dialer.disconnect",
          "",
          "Answer call:",
          "Set dialer = CreateObject(\"Dorvane.Cdialer\")",
          "dialer.answer",
          "",
          "Example JScript",
          "",
          "Make call:",
          "var dialer = new ActiveXObject(\"Dorvane.Cdialer\");",
          "dialer.dialnumber = \"0711123456\";",
          "dialer.makecall();",
          "",
          "Drop / decline:",
          "var dialer = new ActiveXObject(\"Dorvane.Cdialer\");",
          "dialer.disconnect();",
          "",
          "Answer call:",
          "var dialer = new ActiveXObject(\"Dorvane.Cdialer\");",
          "dialer.answer();"};
}

std::vector<std::string> NotesHelpLines() {
  return {"Make call (action):",
          "channel := @DDEInitiate(\"Dorvane\"; \"TAPI_DDE\");",
          "@DDEExecute(channel; LastName + \",\" + OfficePhoneNumber);",
          "@DDETerminate(channel)",
          "",
          "Drop (action):",
          "channel := @DDEInitiate(\"Dorvane\"; \"TAPI_DDE\");",
          "@DDEExecute(channel; \"HANGUP\");",
          "@DDETerminate(channel)"};
}

// ---- the dialog ------------------------------------------------------------------------

TTreiber::TTreiber(TMainform& dial, SettingsDialogView& view, SettingsDialogPlatform& platform)
    : dial_(dial), view_(view), platform_(platform) {}

// Shows one setting in its control. A text goes by its member pointer and a switch by its home, so
// a switch with SettingHome::Both must have a flag pointer, as it is used here without a check. A
// position comes from the store, with 0 for a missing entry.
void TTreiber::Fill(const SettingBinding& b) {
  const SettingsStore& store = dial_.SettingsFile;
  switch (b.kind) {
    case ValueKind::Text:
      view_.SetText(b.control, b.text ? dial_.*b.text : store.ReadText(b.section, b.ident, b.default_text));
      break;
    case ValueKind::Switch: {
      bool on = false;
      if (b.home == SettingHome::Both) {
        on = dial_.*b.flag;
      } else if (b.home == SettingHome::Application) {
        on = platform_.ShowHints();
      } else {
        on = store.ReadSwitch(b.section, b.ident, b.default_switch);
      }
      view_.SetChecked(b.control, on);
      break;
    }
    case ValueKind::Position:
      view_.SetUpDownPosition(store.ReadInteger(b.section, b.ident, 0));
      break;
  }
}

// Takes the values over in an order that matters: the device number first, then the table's
// controls, then what is derived from them.
void TTreiber::FormCreate() {
  dial_.SettingsDialogOpen = true;
  // CancelBtnClick puts this number back, and ShownDevice falls back on it as long as the user has
  // not chosen another line.
  device_at_opening_ = dial_.DeviceId;

  for (const SettingBinding& binding : kBindings) Fill(binding);
  // These nine boxes share one setting, the digit string, so they are not in the table: digit 1
  // goes to CheckBox31, digit 9 to CheckBox39.
  for (int digit = 1; digit <= 9; ++digit) {
    view_.SetChecked("CheckBox" + std::to_string(30 + digit), DigitBoxChecked(dial_.LCR_DUWAS, digit));
  }
  view_.SetText("Edit7", dial_.OwnPrefix);
  view_.SetLines("Memo1", dial_.LcrTable);
  // OKBtnClick writes the table file only when the memo counts as modified, so filling it must not
  // leave that mark set.
  view_.ClearModified("Memo1");
  // Called by hand to show the delay as text; it reads the up-down's position and so has to follow
  // the loop over the table.
  bsSkinUpDown2Change();
  // The file name is added to the caption that is there, so the window must have set the caption
  // in its language before this runs.
  view_.SetText("CheckBox87", view_.Text("CheckBox87") + " " + dial_.CallFileName);

  FillLineList();

  view_.SetLines("Memo2", DdeHelpLines());
  view_.SetLines("Memo3", ComHelpLines());
  view_.SetLines("Memo4", NotesHelpLines());
}

// Builds the three lists of lines_ in step, one element each per listed device. Devices that
// cannot be read or have no name are left out, so a list position is not a device number: with
// devices 0, 1 and 2 and no name for 1, position 1 is device 2.
void TTreiber::FillLineList() {
  lines_ = LineList{};
  if (dial_.DeviceCount < 1) {
    view_.SetLineItems({});
    view_.SetText("ComboBox1", std::string(kNoTapiText));
    return;
  }
  // The current line's entry and provider text. A read of it that fails is
  // made good by the walk over every device below, when that one answers.
  const bool has_current = dial_.DeviceId >= 0;
  // With no line chosen, a negative number turns into a huge unsigned one here; has_current guards
  // the uses of it.
  const auto current = static_cast<std::uint32_t>(dial_.DeviceId);
  std::optional<std::string> current_entry;
  std::string current_provider;
  if (has_current) {
    std::string name;
    // An empty name still makes an entry, such as "ID2: ", so the box can show a current line that
    // the list leaves out. This read also covers a current number at or above DeviceCount, which
    // the loop does not reach.
    if (ReadDeviceTexts(current, name, current_provider) == 0) current_entry = LineEntry(current, Trim(UpToZero(name)));
  }

  LineResult failure = 0;
  for (std::uint32_t device = 0; device < dial_.DeviceCount; ++device) {
    std::string name, provider;
    if (const LineResult read = ReadDeviceTexts(device, name, provider); read != 0) {
      // One device that fails does not end the walk. The code of the last failure is kept for the
      // message below, which is shown only if nothing at all could be listed.
      failure = read;
      continue;
    }
    const std::string trimmed(Trim(UpToZero(name)));
    // Has to come before the test for an empty name, or a current line without a name would be
    // skipped before its entry is made.
    if (has_current && device == current && !current_entry) {
      current_entry = LineEntry(current, trimmed);
      current_provider = provider;
    }
    if (trimmed.empty()) continue;
    // These three additions belong together: ChosenEntry checks an index against devices alone,
    // and OKBtnClick then uses the same index for names.
    lines_.items.push_back(LineEntry(device, trimmed));
    lines_.devices.push_back(device);
    lines_.names.push_back(CleanLineName(name));
  }
  view_.SetLineItems(lines_.items);
  // When the current line could not be read but others are listed, neither branch applies and the
  // box text is not set here.
  if (current_entry) {
    view_.SetText("ComboBox1", *current_entry);
    view_.SetText("Label12", UpToZero(current_provider));
  } else if (lines_.items.empty() && failure != 0) {
    // TAPI answered no query: the box says so, as when it has no devices.
    view_.SetText("ComboBox1", std::string(kNoTapiText) + " (" + TapiCodeText(failure) + ")");
  }
}

// Turns the box's selection into an index that is valid for lines_. The view's -1 and an index
// past the list both give nullopt, so callers need no range check of their own.
std::optional<std::size_t> TTreiber::ChosenEntry() const {
  const int index = view_.LineItemIndex();
  if (index < 0 || static_cast<std::size_t>(index) >= lines_.devices.size()) return std::nullopt;
  return static_cast<std::size_t>(index);
}

// Before the user's first change the box's selection is not asked at all, and the device open at
// the start counts. The same holds after a change that left no entry chosen.
std::uint32_t TTreiber::ShownDevice() const {
  if (const auto entry = line_changed_ ? ChosenEntry() : std::nullopt) return lines_.devices[*entry];
  return static_cast<std::uint32_t>(device_at_opening_);
}

// Versions are negotiated for the look-up only: the open line keeps the
// version it was opened with.
LineResult TTreiber::ReadDeviceTexts(std::uint32_t device, std::string& name, std::string& provider) {
  // The text query needs a version valid for this device, so the negotiation comes first and its
  // failure ends the look-up. The version and extension stay local and change nothing in the dial
  // window.
  auto& line = dial_.ports().line;
  std::uint32_t version = 0;
  ExtensionIdentifier extension{};
  const LineResult negotiated = line.NegotiateApiVersion(dial_.LineApp, device, tapi::kLowestVersion,
                                                         tapi::kHighestVersion, version, extension);
  if (negotiated != 0) return negotiated;
  return line.GetDeviceTexts(dial_.LineApp, device, version, name, provider);
}

// When the read fails, Label12 keeps the text it had.
void TTreiber::RefreshProviderText() {
  std::string name, provider;
  if (ReadDeviceTexts(ShownDevice(), name, provider) == 0) view_.SetText("Label12", UpToZero(provider));
}

void TTreiber::ComboBox1Change() {
  // Must be set before the refresh: ShownDevice ignores the selection while this is false and
  // would give the old line's provider.
  line_changed_ = true;
  RefreshProviderText();
}

void TTreiber::Button1Click() {
  dial_.ports().line.ConfigDialog(ShownDevice(), view_.WindowHandle(), "");
  // The configuration dialog may have changed what the provider reports, so the text is read anew
  // for the same device.
  RefreshProviderText();
}

void TTreiber::bsSkinUpDown2Change() { view_.SetText("bsSkinEdit2", std::to_string(view_.UpDownPosition())); }

// Only checking a box clears its partner; unchecking leaves the partner alone, so both may be off.
// If clearing the partner counts as a click on it, that call finds its own box unchecked and does
// nothing, so the two cannot chase each other.
void TTreiber::OneOfTwo(std::string_view clicked, std::string_view other) {
  if (view_.Checked(clicked)) view_.SetChecked(other, false);
}

// Copies one group from the controls into the dial window. Entries kept only in the store match no
// branch, as both of their pointers are null. The hints switch has null pointers too and therefore
// gets its own branch, which hands it to the dial window's view.
void TTreiber::SaveToMemory(SaveGroup group) {
  for (const SettingBinding& b : kBindings) {
    if (b.group != group) continue;
    if (b.home == SettingHome::Application) {
      dial_.view().SetShowHints(view_.Checked(b.control));
    } else if (b.text) {
      const std::string value = view_.Text(b.control);
      // SaveToStore shortens by the same rule, so field and store hold the same text: with a cut
      // of 1, "AB" is kept as "A" in both.
      dial_.*b.text = b.cut ? Cut(value, b.cut) : value;
    } else if (b.flag) {
      dial_.*b.flag = view_.Checked(b.control);
    }
  }
}

// Writes one group from the controls, not from the fields, so it does not depend on SaveToMemory
// having run.
void TTreiber::SaveToStore(SaveGroup group, std::optional<bool> field_backed) {
  SettingsStore& store = dial_.SettingsFile;
  for (const SettingBinding& b : kBindings) {
    if (b.group != group) continue;
    // Three cases: nullopt lets the whole group through, true keeps the entries with a field,
    // false keeps the rest. The hints switch counts among the rest, as its home is not Both.
    if (field_backed && *field_backed != (b.home == SettingHome::Both)) continue;
    switch (b.kind) {
      case ValueKind::Text: {
        const std::string value = view_.Text(b.control);
        store.WriteText(b.section, b.ident, b.cut ? Cut(value, b.cut) : value);
        break;
      }
      case ValueKind::Switch:
        store.WriteSwitch(b.section, b.ident, view_.Checked(b.control));
        break;
      case ValueKind::Position:
        store.WriteInteger(b.section, b.ident, view_.UpDownPosition());
        break;
    }
  }
}

// Suits groups that mix both kinds: for the hotkeys, the "hook_" entries are skipped in memory and
// still written to the store by the nullopt pass.
void TTreiber::SaveBoth(SaveGroup group) {
  SaveToMemory(group);
  SaveToStore(group, std::nullopt);
}

// Replaces the table file with the memo's lines and then renews the table in memory. On failure it
// tells the user itself and leaves LcrTable as it was; false asks the caller to stop.
bool TTreiber::SaveLcrTable() {
  auto& environment = dial_.ports().environment;
  const std::string path = dial_.ProgramFile(kLcrFileName);
  const std::vector<std::string> lines = view_.Lines("Memo1");
  if (!platform_.ReplaceFileLines(path, lines)) {
    view_.ShowMessage(view_.Word("@lcr_not_saved"));
    return false;
  }
  std::vector<std::string> table;
  // Reading the file back gives memory the same form that ReadLines delivers from it; if that read
  // fails, the memo's lines serve instead.
  dial_.LcrTable = environment.ReadLines(path, table) ? table : lines;
  return true;
}

// Saves everything and closes, in an order in which each registration follows the group it belongs
// to. There are two early ends, an empty Edit5 and a table file that cannot be written; both leave
// the dialog open.
void TTreiber::OKBtnClick() {
  SettingsStore& store = dial_.SettingsFile;
  auto& dial_view = dial_.view();
  auto& ports = dial_.ports();

  // Checked before anything is written, so this refusal changes neither the dial window nor the
  // store.
  if (view_.Text("Edit5").empty()) {
    view_.ShowMessage(ports.language.Word("@area_code"));
    view_.FocusControl("Edit5");
    return;
  }

  // The line is switched before the store is written, because DeviceId and LineName are saved from
  // the dial window further down. Without a choice by the user this is skipped and the present
  // line is saved again.
  if (const auto entry = line_changed_ ? ChosenEntry() : std::nullopt) {
    // The chosen line goes with its own name: the one TAPI tells now, or
    // the one the list showed when that read fails. The dial window looks
    // for its line by name, so the new id with the old name would bring the
    // old line back.
    const std::uint32_t chosen = lines_.devices[*entry];
    std::string name, provider;
    dial_.ChooseLine(static_cast<int>(chosen),
                     ReadDeviceTexts(chosen, name, provider) == 0 ? CleanLineName(name) : lines_.names[*entry]);
    dial_view.SetLabel1(dial_.LineName);
    dial_view.ProcessMessages();
  }

  SaveToMemory(SaveGroup::Numbers);
  // The false pass writes the switches without a field, "drop", "answer" and "Hint"; the true pass
  // below writes the others once the line is stored.
  SaveToStore(SaveGroup::Numbers, false);
  // BuildOwnPrefix is given the dial window, so the number fields must already hold the new values
  // from SaveToMemory.
  dial_.OwnPrefix = BuildOwnPrefix(dial_);
  store.WriteInteger("Dial", "linedeviceID", dial_.DeviceId);
  store.WriteText("Dial", "linename", dial_.LineName);
  SaveToStore(SaveGroup::Numbers, true);

  SaveToStore(SaveGroup::Look, std::nullopt);
  // This switch has no field in the dial window, so it is read back from the store, where the line
  // above has just put it.
  ports.skin.SetUseVistaStyle(store.ReadSwitch("Program", "use_vista_style", false));
  SaveToStore(SaveGroup::Delay, std::nullopt);
  SaveBoth(SaveGroup::LineCode);
  SaveBoth(SaveGroup::IncomingDde);
  SaveToStore(SaveGroup::Links, std::nullopt);
  // Comes after the Links group, so that the Office host switches are already in the store when
  // the add-ins are registered.
  ports.registrations.RegisterAddins();
  SaveBoth(SaveGroup::Browser);
  // showdialer was taken from CheckBox4 with the Numbers group, so this goes by the new setting.
  if (dial_.showdialer) dial_.ShowDialWindow();
  SaveBoth(SaveGroup::Hotkeys);
  // Runs when both the fields and the store hold the new hotkeys, including those "hook_" entries
  // that exist in the store alone.
  ports.registrations.RegisterHotkeys();

  // An unmodified memo skips the file. If writing fails, the groups above stay saved, while the
  // digit boxes, the call buttons and the protocols are not reached; the next OK runs through all
  // steps again.
  if (view_.Modified("Memo1") && !SaveLcrTable()) return;

  bool checked[9] = {};
  // Index 0 is CheckBox31, which stands for digit 1, matching how DigitsOfBoxes counts.
  for (int k = 0; k < 9; ++k) checked[k] = view_.Checked("CheckBox" + std::to_string(31 + k));
  dial_.LCR_DUWAS = Cut(DigitsOfBoxes(checked), kLcrDuwasMax);
  store.WriteText("Nummern", "LCR-DUWAS", dial_.LCR_DUWAS);

  // The call buttons as at start-up; the row closes up behind a hidden
  // drop button, so the answer button takes its place.
  dial_.drop = store.ReadSwitch("Program", "drop", true);
  dial_.answer = store.ReadSwitch("Program", "answer", true);
  dial_view.SetButtonVisible(CallButton::bitbtn1, dial_.drop);
  dial_view.SetButtonVisible(CallButton::bitbtn3, dial_.answer);

  // The link scheme switches were stored with the Links group, so the registration comes after
  // them.
  ports.registrations.RegisterProtocols();
  view_.Close();
}

// Puts back the device number only. Edits in the controls need no undoing, as they reach the
// fields and the store through OKBtnClick alone.
void TTreiber::CancelBtnClick() {
  dial_.DeviceId = device_at_opening_;
  view_.Close();
}

// Ends what FormCreate began. The buttons only ask the view to close, so the window has to call
// this for the mark to be cleared.
void TTreiber::FormClose() { dial_.SettingsDialogOpen = false; }

}  // namespace dorvane

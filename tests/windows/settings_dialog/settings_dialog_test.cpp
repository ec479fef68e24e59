// The settings dialog end to end: Dorvane.exe on the line simulator, the
// dialog opened from the tray menu, the dial window's menu and the first
// start, driven through its controls; checked through the registry, the dial
// window and the simulator's log. Saves a picture of every page in German and
// in English.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>

#include "dorvane_harness.h"
#include "test_support.h"
#include "../../../dialer/res/resource.h"
#include "../../../dialer/res/settings_dialog_ids.h"

namespace {

using namespace std::chrono_literals;
using namespace uidriver;

constexpr const char* kTwoLines = R"([location]
area_code = 0711

[device 0]
name = ISDN Line 1
provider = Dorvane simulated ISDN

[device 1]
name = Extension 12
provider = Dorvane simulated PBX
)";

constexpr const char* kCaptions[] = {"Konfiguration", "Configuration"};

std::string FileText(const std::string& path) {
  std::string content;
  HANDLE file = CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  char buffer[256];
  DWORD read = 0;
  while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read) content.append(buffer, read);
  CloseHandle(file);
  return content;
}

class SettingsDialogTest : public dorvanetest::DorvaneTest {
 protected:
  SettingsDialogTest() : dorvanetest::DorvaneTest(kTwoLines, "settings-dialog") {}

  void SetUp() override {
    dorvanetest::DorvaneTest::SetUp();
    SetEnvironmentVariableW(L"DORVANE_SHOTS", widen(DORVANE_SHOTS_DIR).c_str());
    RemoveLcrFile();
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\classes\\callto");
  }
  void TearDown() override {
    dorvanetest::DorvaneTest::TearDown();
    RemoveLcrFile();
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\classes\\callto");
  }
  static void RemoveLcrFile() {
    DeleteFileW(widen(beside_this_program("lcr.tab")).c_str());
    DeleteFileW(widen(beside_this_program("LCR.TAB.new")).c_str());
    RemoveDirectoryW(widen(beside_this_program("LCR.TAB.new")).c_str());
  }

  // Starts Dorvane for a known user and waits for the open line.
  void Start(const char* language = "1") {
    KnownUser(language);
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_TRUE(WaitLabel1("ISDN Line 1"));
    ASSERT_TRUE(WaitPositioned());
  }

  // The shown dialogs of the running Dorvane: the settings dialogs, or the
  // others (message boxes).
  std::vector<HWND> Dialogs(bool settings) {
    std::vector<HWND> found;
    for (HWND window : top_level_windows(dorvane_.id())) {
      if (window_class(window) == kDialogClass && is_visible(window) &&
          (control(window, IDC_T_PAGECONTROL) != nullptr) == settings)
        found.push_back(window);
    }
    return found;
  }
  int CountDialogs() { return static_cast<int>(Dialogs(true).size()); }
  HWND FindDialog(Millis timeout = 10s) {
    wait_until([&] { return !Dialogs(true).empty(); }, timeout);
    const auto found = Dialogs(true);
    return found.empty() ? nullptr : found.front();
  }
  // A message to a control of Dorvane, never waiting for ever; 0 when it
  // did not answer.
  static LRESULT Send(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window, message, wparam, lparam, SMTO_ABORTIFHUNG, 2000, &result);
    return static_cast<LRESULT>(result);
  }
  // The user picks entry `index` of the line list.
  static bool ChooseLine(HWND dialog, int index) {
    HWND combo = Item(dialog, IDC_T_COMBOBOX1);
    return combo &&
           SendMessageTimeoutW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0, SMTO_ABORTIFHUNG, 2000, nullptr) &&
           SendMessageTimeoutW(GetParent(combo), WM_COMMAND, MAKEWPARAM(IDC_T_COMBOBOX1, CBN_SELCHANGE),
                               reinterpret_cast<LPARAM>(combo), SMTO_ABORTIFHUNG, 2000, nullptr);
  }
  // A control of the dialog on whatever page it sits.
  static HWND Item(HWND dialog, int id) {
    HWND found = GetDlgItem(dialog, id);
    for (HWND page = GetWindow(dialog, GW_CHILD); !found && page; page = GetWindow(page, GW_HWNDNEXT)) {
      found = GetDlgItem(page, id);
    }
    return found;
  }
  static bool SetCheck(HWND dialog, int id, bool on) {
    HWND box = Item(dialog, id);
    return box && SendMessageTimeoutW(box, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0, SMTO_ABORTIFHUNG,
                                      2000, nullptr);
  }
  // What a user's typing leaves: the new text, marked as modified.
  static bool TypeInto(HWND dialog, int id, const std::string& text) {
    HWND edit = Item(dialog, id);
    return edit && set_text(edit, text) &&
           SendMessageTimeoutW(edit, EM_SETMODIFY, TRUE, 0, SMTO_ABORTIFHUNG, 2000, nullptr);
  }
  bool Save(HWND dialog) {
    return PostMessageW(dialog, WM_COMMAND, IDOK, 0) && wait_window_gone(dialog, 10s);
  }
  // A message box of Dorvane other than the dialog; its text.
  std::optional<std::string> MessageBoxText(HWND except, HWND* box_out = nullptr) {
    HWND box = nullptr;
    wait_until([&] {
      for (HWND window : Dialogs(false)) {
        if (window != except) box = window;
      }
      return box != nullptr;
    }, 10s);
    if (!box) return std::nullopt;
    if (box_out) *box_out = box;
    const auto info = read_message_box(box);
    return info ? std::optional<std::string>(info->text) : std::nullopt;
  }
};

TEST_F(SettingsDialogTest, OpensOnceFromTheTrayMenuAndFromTheDialWindowsMenu) {
  Start();
  TrayCommand(IDM_EINSTELLUNGEN1);
  HWND dialog = FindDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(text(dialog), "Configuration");
  EXPECT_EQ(text(GetDlgItem(dialog, IDOK)), "Save");
  // Asked again from both menus while it is open: still one dialog.
  TrayCommand(IDM_EINSTELLUNGEN1);
  PostMessageW(dial_, WM_COMMAND, IDM_KONFIGURATION1, 0);
  Sleep(500);
  EXPECT_EQ(CountDialogs(), 1);
  ASSERT_TRUE(press_button(dialog, IDCANCEL));
  ASSERT_TRUE(wait_window_gone(dialog));

  ASSERT_TRUE(press_menu(dial_, IDM_KONFIGURATION1));
  dialog = FindDialog();
  ASSERT_NE(dialog, nullptr);
  // Modal: the dial window waits for it.
  EXPECT_FALSE(is_enabled(dial_));
  EXPECT_EQ(text(Item(dialog, IDC_T_COMBOBOX1)), "ID0: ISDN Line 1");
  EXPECT_EQ(text(Item(dialog, IDC_T_LABEL12)), "Dorvane simulated ISDN");
  EXPECT_EQ(combo_box_items(Item(dialog, IDC_T_COMBOBOX1)),
            (std::vector<std::string>{"ID0: ISDN Line 1", "ID1: Extension 12"}));
  ASSERT_TRUE(press_button(dialog, IDCANCEL));
  EXPECT_TRUE(wait_window_gone(dialog));
  EXPECT_TRUE(wait_until([&] { return is_enabled(dial_); }));
}

TEST_F(SettingsDialogTest, TheFirstStartOpensItWithoutWaitingWithTheFocusOnTheAreaCode) {
  Set("Program", "language", "0");
  ASSERT_NO_FATAL_FAILURE(Launch());
  HWND prompt = nullptr;
  ASSERT_TRUE(MessageBoxText(nullptr, &prompt));
  ASSERT_TRUE(press_button(prompt, IDOK));
  HWND dialog = FindDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(text(dialog), "Konfiguration");
  HWND area_code = Item(dialog, IDC_T_EDIT4);
  GUITHREADINFO info{sizeof info};
  EXPECT_TRUE(wait_until([&] {
    return GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info) && info.hwndFocus == area_code;
  }));
  // Not modal: the program goes on (the line opens) while it stands.
  EXPECT_TRUE(WaitLabel1("ISDN Line 1"));
  EXPECT_TRUE(is_enabled(dial_));

  // Saving without the system number is refused.
  PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  HWND box = nullptr;
  EXPECT_EQ(MessageBoxText(dialog, &box), "Das Speichern ohne Eingabe der Anlagen-Nr. ist nicht möglich");
  ASSERT_TRUE(press_button(box, IDOK));
  EXPECT_TRUE(is_window(dialog));
  EXPECT_FALSE(Get("Nummern", "Vorwahl"));

  ASSERT_TRUE(set_text(Item(dialog, IDC_T_EDIT5), "7505"));
  ASSERT_TRUE(set_text(area_code, "0711"));
  ASSERT_TRUE(Save(dialog));
  EXPECT_EQ(Get("Nummern", "Anlage"), "7505");
  EXPECT_EQ(Get("Nummern", "Vorwahl"), "0711");
}

TEST_F(SettingsDialogTest, AnotherLineIsActivatedAfterSaving) {
  Start();
  TrayCommand(IDM_EINSTELLUNGEN1);
  HWND dialog = FindDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(ChooseLine(dialog, 1));
  EXPECT_TRUE(wait_until([&] { return text(Item(dialog, IDC_T_LABEL12)) == "Dorvane simulated PBX"; }));
  // The line's own configuration dialog, for the chosen line.
  const std::size_t before = LogSize();
  ASSERT_TRUE(press_button(GetParent(Item(dialog, IDC_T_BUTTON1)), IDC_T_BUTTON1));
  const auto config = WaitLog("lineConfigDialog", before);
  ASSERT_TRUE(config);
  EXPECT_EQ(config->second.number("device"), 1u);

  const std::size_t at_save = LogSize();
  PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  HWND box = nullptr;
  EXPECT_EQ(MessageBoxText(dialog, &box), "New driver will be activated");
  ASSERT_TRUE(press_button(box, IDOK));
  const auto open = WaitLog("lineOpenA", at_save, 10000);
  ASSERT_TRUE(open);
  EXPECT_EQ(open->second.number("device"), 1u);
  EXPECT_TRUE(WaitLabel1("Extension 12"));
  EXPECT_EQ(Get("Dial", "linedeviceID"), "1");
  EXPECT_EQ(Get("Dial", "linename"), "Extension 12");
}

// Saving asks about the new line in a message box, which lets waiting messages
// in: a Cancel that the user clicked meanwhile neither undoes half of the save
// nor destroys the dialog under it.
TEST_F(SettingsDialogTest, ACancelWaitingWhileSavingLeavesTheSaveWhole) {
  Start();
  TrayCommand(IDM_EINSTELLUNGEN1);
  HWND dialog = FindDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(ChooseLine(dialog, 1));
  PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  HWND box = nullptr;
  EXPECT_EQ(MessageBoxText(dialog, &box), "New driver will be activated");
  ASSERT_TRUE(press_button(box, IDOK));
  EXPECT_TRUE(wait_window_gone(dialog, 10s));
  EXPECT_TRUE(WaitLabel1("Extension 12"));
  EXPECT_EQ(Get("Dial", "linedeviceID"), "1");
  EXPECT_EQ(Get("Dial", "linename"), "Extension 12");
  EXPECT_TRUE(dorvane_.running());
}

TEST_F(SettingsDialogTest, KeyFieldOneOfTwoBoxesAndDelayReactAsTyped) {
  Start();
  TrayCommand(IDM_EINSTELLUNGEN1);
  HWND dialog = FindDialog();
  ASSERT_NE(dialog, nullptr);
  // The key for dialling the selection: letters and digits, upper case, three at most.
  HWND key = Item(dialog, IDC_T_EDIT58);
  ASSERT_TRUE(set_text(key, ""));
  ASSERT_TRUE(post_text(key, "f1!2x"));
  EXPECT_TRUE(wait_until([&] { return text(key) == "F12"; })) << text(key).value_or("?");
  // Dialling the call file unchecks dialling the clipboard.
  HWND clipboard = Item(dialog, IDC_T_CHECKBOX86);
  ASSERT_EQ(Send(clipboard, BM_GETCHECK, 0, 0), BST_CHECKED);
  ASSERT_TRUE(press_button(GetParent(clipboard), IDC_T_CHECKBOX87, Press::Click));
  EXPECT_TRUE(wait_until([&] { return Send(clipboard, BM_GETCHECK, 0, 0) == BST_UNCHECKED; }));
  // The delay's arrows move in seconds and the edit follows.
  HWND updown = Item(dialog, IDC_T_BSSKINUPDOWN2);
  Send(updown, UDM_SETPOS32, 0, 2000);
  Send(GetParent(updown), WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 2000), reinterpret_cast<LPARAM>(updown));
  EXPECT_TRUE(wait_until([&] { return text(Item(dialog, IDC_T_BSSKINEDIT2)) == "2000"; }));
  ASSERT_TRUE(Save(dialog));
  EXPECT_EQ(Get("Hotkey", "hook_key"), "F12");
  EXPECT_EQ(Get("Hotkey", "hk_callfile"), "1");
  EXPECT_EQ(Get("Hotkey", "hk_clipboard"), "0");
  EXPECT_EQ(Get("Program", "wait"), "2000");
}

// Device capabilities larger than the first buffer are read again in full.
TEST_F(SettingsDialogTest, ALongProviderTextIsShownWhole) {
  const std::string provider(3000, 'P');
  sim_.rewrite(std::string(kTwoLines) + "\n[device 2]\nname = Long\nprovider = " + provider + "\n");
  Start();
  TrayCommand(IDM_EINSTELLUNGEN1);
  HWND dialog = FindDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(ChooseLine(dialog, 2));
  EXPECT_TRUE(wait_until([&] { return text(Item(dialog, IDC_T_LABEL12)) == provider; }));
  ASSERT_TRUE(press_button(dialog, IDCANCEL));
  EXPECT_TRUE(wait_window_gone(dialog));
}

TEST_F(SettingsDialogTest, CancelChangesNothing) {
  Start();
  TrayCommand(IDM_EINSTELLUNGEN1);
  HWND dialog = FindDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(set_text(Item(dialog, IDC_T_EDIT4), "0711"));
  ASSERT_TRUE(SetCheck(dialog, IDC_T_CHECKBOX8, true));
  ASSERT_TRUE(TypeInto(dialog, IDC_T_MEMO1, "00711=01019711"));
  ASSERT_TRUE(press_button(dialog, IDCANCEL));
  ASSERT_TRUE(wait_window_gone(dialog));
  Sleep(300);
  EXPECT_FALSE(Get("Nummern", "Vorwahl"));
  EXPECT_FALSE(Get("IE", "callto"));
  EXPECT_EQ(GetFileAttributesW(widen(beside_this_program("lcr.tab")).c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(SettingsDialogTest, TheEditedLeastCostTableIsUsedByTheNextDial) {
  Start();
  TrayCommand(IDM_EINSTELLUNGEN1);
  HWND dialog = FindDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(TypeInto(dialog, IDC_T_MEMO1, "00711=01019711\r\n"));
  ASSERT_TRUE(Save(dialog));
  EXPECT_EQ(FileText(beside_this_program("lcr.tab")), "00711=01019711\r\n");

  TrayCommand(IDM_ANZEIGEN1);
  ASSERT_TRUE(wait_until([&] { return is_visible(dial_); }));
  FindToolbar();
  HWND edit = control_by_class(control(dial_, IDC_EDIT1), "Edit");
  ASSERT_TRUE(post_text(edit, "0711123"));
  ASSERT_TRUE(wait_until([&] { return Enabled(IDC_BITBTN2); }));
  ASSERT_TRUE(press_button(toolbar_, IDC_BITBTN2));
  const auto made = WaitLog("lineMakeCallA");
  ASSERT_TRUE(made);
  EXPECT_EQ(made->second.get("dest"), "01019711123");
}

TEST_F(SettingsDialogTest, ATableThatCannotBeSavedKeepsTheOldOneAndTheDialogOpen) {
  const std::string lcr = beside_this_program("lcr.tab");
  {
    HANDLE file = CreateFileW(widen(lcr).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, "00711=0999\r\n", 12, &written, nullptr);
    CloseHandle(file);
  }
  // Where the new table would be written first stands a folder.
  ASSERT_TRUE(CreateDirectoryW(widen(beside_this_program("LCR.TAB.new")).c_str(), nullptr));
  Start();
  TrayCommand(IDM_EINSTELLUNGEN1);
  HWND dialog = FindDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(TypeInto(dialog, IDC_T_MEMO1, "00711=01019711"));
  PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  HWND box = nullptr;
  EXPECT_EQ(MessageBoxText(dialog, &box), "The LCR table could not be saved");
  ASSERT_TRUE(press_button(box, IDOK));
  EXPECT_TRUE(wait_window_gone(box));
  EXPECT_TRUE(is_window(dialog));
  EXPECT_EQ(FileText(lcr), "00711=0999\r\n");
  ASSERT_TRUE(press_button(dialog, IDCANCEL));
  ASSERT_TRUE(wait_window_gone(dialog));

  // The old table still rules the next dial.
  TrayCommand(IDM_ANZEIGEN1);
  ASSERT_TRUE(wait_until([&] { return is_visible(dial_); }));
  FindToolbar();
  ASSERT_TRUE(post_text(control_by_class(control(dial_, IDC_EDIT1), "Edit"), "0711123"));
  ASSERT_TRUE(wait_until([&] { return Enabled(IDC_BITBTN2); }));
  ASSERT_TRUE(press_button(toolbar_, IDC_BITBTN2));
  const auto made = WaitLog("lineMakeCallA");
  ASSERT_TRUE(made);
  EXPECT_EQ(made->second.get("dest"), "0999123");
}

// Link schemes, Office hosts and hotkeys are registered again after saving.
TEST_F(SettingsDialogTest, SavingRegistersTheSwitchedOnLinkSchemeAgain) {
  Start();
  HKEY key = nullptr;
  ASSERT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\classes\\callto", 0, KEY_READ, &key), ERROR_SUCCESS);
  TrayCommand(IDM_EINSTELLUNGEN1);
  HWND dialog = FindDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(SetCheck(dialog, IDC_T_CHECKBOX8, true));
  ASSERT_TRUE(SetCheck(dialog, IDC_T_CHECKBOX18, true));
  ASSERT_TRUE(set_text(Item(dialog, IDC_T_EDIT31), "K"));
  ASSERT_TRUE(Save(dialog));
  EXPECT_EQ(Get("IE", "callto"), "1");
  EXPECT_EQ(Get("Addins", "Microsoft Word"), "1");
  EXPECT_EQ(Get("Hotkey", "hks_taste"), "K");
  EXPECT_TRUE(wait_until([&] {
    HKEY found = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\classes\\callto", 0, KEY_READ, &found) != ERROR_SUCCESS)
      return false;
    RegCloseKey(found);
    return true;
  }));
}

bool HasSubkeys(const wchar_t* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD subkeys = 0;
  RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr);
  RegCloseKey(key);
  return subkeys > 0;
}

TEST_F(SettingsDialogTest, SavingRegistersTheSwitchedOnOfficeHostAgain) {
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Office\\Word");
  // An installed Office 2016, as the registration finds it: its Outlook's
  // versioned ProgID.
  dorvanetest::InstalledOffice office({"Outlook.Application.16"});
  struct EraseOffice {
    ~EraseOffice() { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Office\\Outlook"); }
  } erase_office;
  Start();
  // Outlook is on by default and registered at start-up.
  ASSERT_TRUE(wait_until([] { return HasSubkeys(L"Software\\Microsoft\\Office\\Outlook\\AddIns"); }, 10s));
  EXPECT_FALSE(HasSubkeys(L"Software\\Microsoft\\Office\\Word\\AddIns"));
  TrayCommand(IDM_EINSTELLUNGEN1);
  HWND dialog = FindDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(SetCheck(dialog, IDC_T_CHECKBOX18, true));
  ASSERT_TRUE(Save(dialog));
  EXPECT_TRUE(wait_until([] { return HasSubkeys(L"Software\\Microsoft\\Office\\Word\\AddIns"); }));
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Office\\Word");
}

TEST_F(SettingsDialogTest, SavingRegistersTheChangedHotkeyAgain) {
  Start();
  // Alt+Y shows the dial window.
  ASSERT_TRUE(send_key('Y', {VK_MENU}));
  ASSERT_TRUE(wait_until([&] { return is_visible(dial_); }, 10s));
  TrayCommand(IDM_TRAY_VERBERGEN1);
  ASSERT_TRUE(wait_until([&] { return !is_visible(dial_); }));

  TrayCommand(IDM_EINSTELLUNGEN1);
  HWND dialog = FindDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(set_text(Item(dialog, IDC_T_EDIT31), "K"));
  ASSERT_TRUE(Save(dialog));
  EXPECT_EQ(Get("Hotkey", "hks_taste"), "K");
  ASSERT_TRUE(send_key('K', {VK_MENU}));
  EXPECT_TRUE(wait_until([&] { return is_visible(dial_); }));
}

// Every page, in both languages, as the user sees it.
TEST_F(SettingsDialogTest, EveryPageInBothLanguages) {
  const char* const languages[] = {"de", "en"};
  // One control of each page, in the order of the tabs.
  const int page_controls[] = {IDC_T_COMBOBOX1, IDC_T_EDIT62,  IDC_T_CHECKBOX17, IDC_T_EDIT29, IDC_T_CHECKBOX7,
                               IDC_T_MEMO1,     IDC_T_MEMO2,   IDC_T_EDIT10,     IDC_T_MEMO3};
  for (int language = 0; language < 2; ++language) {
    SCOPED_TRACE(languages[language]);
    ResetSettings();
    Start(language == 0 ? "0" : "1");
    TrayCommand(IDM_EINSTELLUNGEN1);
    HWND dialog = FindDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(text(dialog), kCaptions[language]);
    HWND tabs = GetDlgItem(dialog, IDC_T_PAGECONTROL);
    EXPECT_EQ(Send(tabs, TCM_GETITEMCOUNT, 0, 0), 9);
    // The Notes page is never shown.
    EXPECT_FALSE(is_visible(GetParent(Item(dialog, IDC_T_MEMO4))));
    for (int page = 0; page < 9; ++page) {
      if (page > 0) {
        ASSERT_TRUE(post_key(tabs, VK_RIGHT));
      }
      HWND shown = Item(dialog, page_controls[page]);
      ASSERT_TRUE(wait_until([&] { return is_visible(shown); })) << "page " << page;
      Sleep(200);
      EXPECT_TRUE(save_screenshot(shot_path("settings-" + std::string(languages[language]) + "-page" +
                                            std::to_string(page + 1)),
                                  dialog));
    }
    ASSERT_TRUE(press_button(dialog, IDCANCEL));
    ASSERT_TRUE(wait_window_gone(dialog));
    EndDorvane();
  }
}

}  // namespace

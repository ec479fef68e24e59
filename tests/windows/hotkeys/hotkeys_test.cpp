// Dorvane.exe's global hotkeys and its Office add-in registration end to end:
// keys pressed through the system's input (as a hand would press them, from
// this process inside the same session), Wine's own Notepad as the program
// whose selection is dialled, an automation client calling `dialselected`,
// and the add-in keys that start-up leaves in the registry for a fake
// installed Office. Checked through the simulator's log, the clipboard, the
// dial window and the registry.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include "automation_client.h"
#include "dorvane_harness.h"
#include "test_support.h"
#include "../../../dialer/res/resource.h"

namespace {

using dorvanetest::ClipboardText;
using dorvanetest::KeyExists;
using dorvanetest::RegText;
using dorvanetest::RegNumber;
using dorvanetest::SetClipboardText;
using dorvanetest::SetText;
using dorvanetest::TempFile;
using namespace std::chrono_literals;
using namespace uidriver;

// ---- the clipboard and the mouse, as this process sees them -------------------------

// Waits for the clipboard to hold that text (nullopt: no text), looking
// every 100 ms so that the program under test gets the clipboard between looks.
bool WaitClipboard(const std::optional<std::string>& expected, Millis timeout) {
  return wait_until(
      [&] {
        if (ClipboardText() == expected) return true;
        Sleep(100);
        return false;
      },
      timeout);
}

// Puts the text on the clipboard and waits until Wine's bridge to the X
// clipboard has settled: the clipboard holds the text and has not changed for
// a second. (A grab of the X selection that the bridge has not finished can
// otherwise bring this text back after a program has emptied the clipboard.)
bool SetQuietClipboard(const std::string& text) {
  if (!SetClipboardText(text)) return false;
  DWORD sequence = GetClipboardSequenceNumber();
  auto since = std::chrono::steady_clock::now();
  return wait_until(
      [&] {
        const DWORD now = GetClipboardSequenceNumber();
        if (now != sequence || ClipboardText() != text) {
          sequence = now;
          since = std::chrono::steady_clock::now();
          if (ClipboardText() != text) SetClipboardText(text);
        }
        Sleep(100);
        return std::chrono::steady_clock::now() - since >= 1s;
      },
      uidriver::kDefaultTimeout);
}

// A left click into the middle of the window, through the system's input:
// with no window manager only a click moves the focus between programs.
bool ClickInto(HWND window) {
  const RECT rect = window_rect(window);
  const int x = (rect.left + rect.right) / 2;
  const int y = (rect.top + rect.bottom) / 2;
  const int width = GetSystemMetrics(SM_CXSCREEN);
  const int height = GetSystemMetrics(SM_CYSCREEN);
  INPUT inputs[3] = {};
  for (INPUT& input : inputs) {
    input.type = INPUT_MOUSE;
    input.mi.dx = static_cast<LONG>((x * 65535LL) / (width - 1));
    input.mi.dy = static_cast<LONG>((y * 65535LL) / (height - 1));
    input.mi.dwFlags = MOUSEEVENTF_ABSOLUTE;
  }
  inputs[0].mi.dwFlags |= MOUSEEVENTF_MOVE;
  inputs[1].mi.dwFlags |= MOUSEEVENTF_LEFTDOWN;
  inputs[2].mi.dwFlags |= MOUSEEVENTF_LEFTUP;
  return SendInput(3, inputs, sizeof(INPUT)) == 3;
}

// Alt held down, the key, Alt let go: as a hand presses a hotkey.
bool PressAlt(UINT key) { return send_key(key, {VK_MENU}); }

// ---- registry --------------------------------------------------------------------

constexpr const char* kHosts[] = {"Outlook", "Word", "Excel", "Access"};
constexpr const char* kCommandBar = "DorvaneAddin.DVCTIAddin_";
constexpr const char* kRibbon = "Dorvaneaddin2.Dorvaneaddin2_";
// The installed Office the tests pretend: its hosts' versioned ProgIDs.
constexpr const char* kFakeOfficeProgIds[] = {"Outlook.Application.16", "Excel.Application.16"};

std::string AddinKey(const std::string& host, const std::string& prog_id) {
  return "Software\\Microsoft\\Office\\" + host + "\\AddIns\\" + prog_id;
}

void EraseAddinKeys() {
  for (const std::string host : kHosts) {
    for (const char* prog_id : {kCommandBar, kRibbon}) {
      RegDeleteTreeW(HKEY_CURRENT_USER, widen(AddinKey(host, prog_id)).c_str());
    }
  }
}

void EraseFakeOffice() {
  for (const char* prog_id : kFakeOfficeProgIds) dorvanetest::EraseOfficeProgId(prog_id);
}

// ---- the fixture -------------------------------------------------------------------

class HotkeysTest : public dorvanetest::DorvaneTest {
 protected:
  HotkeysTest() : dorvanetest::DorvaneTest(dorvanetest::kOneLineWorld, "hotkeys") {}

  void SetUp() override {
    dorvanetest::DorvaneTest::SetUp();
    KnownUser("1");
    EraseAddinKeys();
    EraseFakeOffice();
  }

  void TearDown() override {
    if (notepad_.running()) notepad_.kill();
    dorvanetest::DorvaneTest::TearDown();
    EraseAddinKeys();
    EraseFakeOffice();
  }

  // Dorvane started, with its hotkeys registered (just after the window has
  // been placed).
  void Start() {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_TRUE(WaitLabel1("ISDN Line 1"));
    ASSERT_TRUE(WaitPositioned());
    FindToolbar();
    for (UINT key : {UINT{'W'}, UINT{'T'}, UINT{'A'}, UINT{'Y'}, UINT{VK_F8}}) {
      SCOPED_TRACE(key);
      ASSERT_TRUE(WaitTaken(MOD_ALT, key));
    }
  }

  // Another program (this one) cannot have the combination: it is taken.
  static bool WaitTaken(UINT modifiers, UINT key) {
    return wait_until([&] {
      if (!RegisterHotKey(nullptr, 1, modifiers, key)) return true;
      UnregisterHotKey(nullptr, 1);
      return false;
    });
  }

  // Wine's Notepad with `text`, in front, with the characters from `from` to
  // `to` selected.
  void NotepadInFront(const std::string& text, int from, int to) {
    const std::string file = TempFile("dorvane-hotkeys") + ".txt";
    std::ofstream(file, std::ios::binary) << text;
    LaunchOptions options;
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    options.program = narrow(system) + "\\notepad.exe";
    options.args = {file};
    notepad_ = Process::start(options);
    ASSERT_TRUE(notepad_.started());
    notepad_window_ = notepad_.main_window("Notepad", uidriver::kDefaultTimeout);
    ASSERT_NE(notepad_window_, nullptr);
    edit_ = control_by_class(notepad_window_, "Edit");
    ASSERT_NE(edit_, nullptr);
    ASSERT_TRUE(wait_until([&] { return text_of_edit() == text; }, uidriver::kDefaultTimeout)) << text_of_edit();
    ASSERT_TRUE(ClickInto(edit_));
    ASSERT_TRUE(wait_until([&] { return GetForegroundWindow() == notepad_window_; }, uidriver::kDefaultTimeout));
    // The click may still be on its way and move the caret: select until
    // the selection stays.
    int stable = 0;
    ASSERT_TRUE(wait_until(
        [&] {
          if (Selection() == std::make_pair(from, to)) return ++stable >= 3;
          stable = 0;
          DWORD_PTR ignored = 0;
          SendMessageTimeoutW(edit_, EM_SETSEL, static_cast<WPARAM>(from), static_cast<LPARAM>(to), SMTO_NORMAL,
                              30000, &ignored);
          Sleep(100);
          return false;
        },
        uidriver::kDefaultTimeout));
  }

  std::pair<int, int> Selection() {
    DWORD_PTR range = 0;
    if (!SendMessageTimeoutW(edit_, EM_GETSEL, 0, 0, SMTO_NORMAL, 30000, &range)) return {-1, -1};
    return {static_cast<int>(LOWORD(range)), static_cast<int>(HIWORD(range))};
  }

  std::string text_of_edit() { return text(edit_).value_or("<unreadable>"); }

  uidriver::Process notepad_;
  HWND notepad_window_ = nullptr;
  HWND edit_ = nullptr;
};

// ---- hotkeys -------------------------------------------------------------------------

TEST_F(HotkeysTest, TheDefaultHotkeysBelongToTheDialWindow) {
  Start();  // Alt+W, T, A, Y and F8 are taken
  EXPECT_TRUE(RegisterHotKey(nullptr, 2, MOD_ALT, VK_F9));
  UnregisterHotKey(nullptr, 2);
  EXPECT_TRUE(RegisterHotKey(nullptr, 3, 0, VK_F8));  // F8 alone is not
  UnregisterHotKey(nullptr, 3);
  // They go with the program.
  EndDorvane();
  EXPECT_TRUE(RegisterHotKey(nullptr, 4, MOD_ALT, VK_F8));
  UnregisterHotKey(nullptr, 4);
}

TEST_F(HotkeysTest, ShowHideAnswerAndDropActOnACall) {
  Start();
  ASSERT_FALSE(is_visible(dial_));
  ASSERT_TRUE(PressAlt('Y'));
  EXPECT_TRUE(wait_until([&] { return is_visible(dial_); }));
  ASSERT_TRUE(PressAlt('Y'));
  EXPECT_TRUE(wait_until([&] { return !is_visible(dial_); }));

  const std::size_t from = LogSize();
  ASSERT_TRUE(Command("ring 0711555"));
  ASSERT_TRUE(wait_until([&] { return Buttons() == "1100"; })) << Buttons();
  ASSERT_TRUE(PressAlt('A'));
  EXPECT_TRUE(LogHas("lineAnswer", from));
  EXPECT_TRUE(WaitPanel1("Connected...0711555 ")) << Panel1();
  ASSERT_TRUE(PressAlt('T'));
  EXPECT_TRUE(LogHas("lineDrop", from));
  EXPECT_TRUE(wait_until([&] { return Buttons() == "0001"; })) << Buttons();
}

TEST_F(HotkeysTest, TheSelectionHotkeyDialsWhatNotepadHasSelected) {
  Start();
  NotepadInFront("Please call 0711 4711 today", 12, 21);
  ASSERT_TRUE(SetQuietClipboard("earlier text"));
  ASSERT_TRUE(PressAlt(VK_F8));
  const auto made = WaitLog("lineMakeCallA", 0);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->second.get("dest"), "007114711");
  EXPECT_EQ(ClipboardText(), "0711 4711");
  EXPECT_TRUE(wait_until([&] { return Get("ManuellCombo", "1") == "0711 4711"; }));
  // Notepad kept its text: no key reached it as typing.
  EXPECT_EQ(text_of_edit(), "Please call 0711 4711 today");
}

TEST_F(HotkeysTest, NothingSelectedDialsNothingAndTheEarlierTextComesBack) {
  Start();
  NotepadInFront("nothing selected here", 3, 3);
  ASSERT_TRUE(SetQuietClipboard("0711 999"));
  ASSERT_TRUE(PressAlt(VK_F8));
  // Emptied for the hand-over, then given back after the waits.
  ASSERT_TRUE(WaitClipboard(std::nullopt, uidriver::kDefaultTimeout));
  EXPECT_TRUE(WaitClipboard("0711 999", uidriver::kDefaultTimeout)) << ClipboardText().value_or("<none>");
  EXPECT_EQ(CountLog("lineMakeCallA"), 0u);
}

TEST_F(HotkeysTest, DialselectedFromAnAutomationClientDialsTheSelection) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  ASSERT_EQ(RunDorvane("/REGSERVER"), std::optional<DWORD>(0));
  Start();
  NotepadInFront("Ruf an: 0711 12345.", 8, 18);
  {
    dorvanetest::AutomationClient client;
    ASSERT_TRUE(SUCCEEDED(client.hr));
    EXPECT_EQ(client.Call(L"dialselected"), S_OK);
    const auto made = WaitLog("lineMakeCallA", 0);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->second.get("dest"), "0071112345");
  }
  CoUninitialize();
}

// ---- Office add-in keys ----------------------------------------------------------------

TEST_F(HotkeysTest, WithoutOfficeTheCommandBarAddinIsRegisteredForOutlook) {
  SetText(HKEY_CURRENT_USER, AddinKey("Word", kRibbon), "FriendlyName", "stale");
  Start();
  const std::string key = AddinKey("Outlook", kCommandBar);
  ASSERT_TRUE(wait_until([&] { return KeyExists(HKEY_CURRENT_USER, key); }));
  EXPECT_EQ(RegText(HKEY_CURRENT_USER, key, "FriendlyName"), "Dorvane Addin");
  EXPECT_EQ(RegText(HKEY_CURRENT_USER, key, "Description"), "");
  EXPECT_EQ(RegNumber(HKEY_CURRENT_USER, key, "LoadBehavior"), 3u);
  EXPECT_EQ(RegNumber(HKEY_CURRENT_USER, key, "CommandLineSafe"), 0u);
  EXPECT_EQ(RegText(HKEY_CURRENT_USER, key, "ADXStartMode"), std::nullopt);
  for (const std::string host : kHosts) {
    SCOPED_TRACE(host);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, AddinKey(host, kRibbon)));
    if (host != "Outlook") {
      EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, AddinKey(host, kCommandBar)));
    }
  }
}

TEST_F(HotkeysTest, AFakeOffice2016GetsTheRibbonAddinForTheSwitchedOnHosts) {
  for (const char* prog_id : kFakeOfficeProgIds) dorvanetest::RegisterOfficeProgId(prog_id);
  Set("addins", "Microsoft Excel", "1");
  SetText(HKEY_CURRENT_USER, AddinKey("Outlook", kCommandBar), "FriendlyName", "stale");
  SetText(HKEY_CURRENT_USER, AddinKey("Excel", kRibbon), "Stale", "yes");
  Start();
  for (const char* host : {"Outlook", "Excel"}) {
    SCOPED_TRACE(host);
    const std::string key = AddinKey(host, kRibbon);
    ASSERT_TRUE(wait_until([&] { return RegText(HKEY_CURRENT_USER, key, "ADXStartMode") == "NORMAL"; }));
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, key, "FriendlyName"), "DorvaneAddinV2");
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, key, "Description"), "Dorvane Office Addin");
    EXPECT_EQ(RegNumber(HKEY_CURRENT_USER, key, "LoadBehavior"), 3u);
    EXPECT_EQ(RegNumber(HKEY_CURRENT_USER, key, "CommandLineSafe"), 0u);
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, key, "Stale"), std::nullopt);  // written anew
  }
  for (const std::string host : kHosts) {
    SCOPED_TRACE(host);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, AddinKey(host, kCommandBar)));
  }
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, AddinKey("Word", kRibbon)));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, AddinKey("Access", kRibbon)));
}

}  // namespace

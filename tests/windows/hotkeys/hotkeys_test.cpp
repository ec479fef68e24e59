// Dorvane.exe's global hotkeys and its Office add-in registration end to end:
// keys pressed through the system's input (as a hand would press them, from
// this process inside the same session), Wine's own Notepad as the program
// whose selection is dialled, an automation client calling `dialselected`,
// and the add-in keys that start-up leaves in the registry for a fake
// installed Office. Checked through the simulator's log, the clipboard, the
// dial window and the registry.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "automation_client.h"
#include "dorvane_harness.h"
#include "../../../dialer/res/resource.h"

namespace {

using namespace std::chrono_literals;
using namespace uidriver;

// ---- the clipboard and the mouse, as this process sees them -------------------------

bool OpenClipboardSoon() {
  return wait_until([] { return OpenClipboard(nullptr) != FALSE; }, 2s);
}

std::optional<std::string> ClipboardText() {
  if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenClipboardSoon()) return std::nullopt;
  std::optional<std::string> text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
      text = narrow(chars);
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

bool SetClipboardText(const std::string& text) {
  const std::wstring wide = widen(text);
  const SIZE_T bytes = (wide.size() + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (!memory) return false;
  memcpy(GlobalLock(memory), wide.c_str(), bytes);
  GlobalUnlock(memory);
  if (!OpenClipboardSoon()) {
    GlobalFree(memory);
    return false;
  }
  EmptyClipboard();
  const bool set = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
  if (!set) GlobalFree(memory);
  CloseClipboard();
  return set;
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

std::string TempFile(const char* name) {
  wchar_t folder[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, folder);
  return narrow(folder) + name;
}

// ---- registry --------------------------------------------------------------------

bool KeyExists(HKEY root, const std::string& key) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(root, widen(key).c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  RegCloseKey(handle);
  return true;
}

std::optional<std::string> RegText(HKEY root, const std::string& key, const char* name) {
  wchar_t data[512] = {};
  DWORD size = sizeof data;
  if (RegGetValueW(root, widen(key).c_str(), widen(name).c_str(), RRF_RT_REG_SZ, nullptr, data, &size) !=
      ERROR_SUCCESS)
    return std::nullopt;
  return narrow(data);
}

std::optional<DWORD> RegNumber(HKEY root, const std::string& key, const char* name) {
  DWORD data = 0;
  DWORD size = sizeof data;
  if (RegGetValueW(root, widen(key).c_str(), widen(name).c_str(), RRF_RT_REG_DWORD, nullptr, &data, &size) !=
      ERROR_SUCCESS)
    return std::nullopt;
  return data;
}

void SetText(HKEY root, const std::string& key, const char* name, const std::string& value) {
  const std::wstring data = widen(value);
  RegSetKeyValueW(root, widen(key).c_str(), widen(name).c_str(), REG_SZ, data.c_str(),
                  static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
}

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
  for (const char* prog_id : kFakeOfficeProgIds) RegDeleteTreeW(HKEY_CLASSES_ROOT, widen(prog_id).c_str());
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

  // Dorvane started; once the window has been placed the hotkeys are there.
  void Start() {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_TRUE(WaitLabel1("ISDN Line 1"));
    ASSERT_TRUE(WaitPositioned());
    FindToolbar();
  }

  // Wine's Notepad with `text`, in front, with the characters from `from` to
  // `to` selected.
  void NotepadInFront(const std::string& text, int from, int to) {
    const std::string file = TempFile("dorvane-hotkeys.txt");
    std::ofstream(file, std::ios::binary) << text;
    LaunchOptions options;
    options.program = "notepad.exe";
    options.args = {file};
    notepad_ = Process::start(options);
    ASSERT_TRUE(notepad_.started());
    notepad_window_ = notepad_.main_window("Notepad", 10s);
    ASSERT_NE(notepad_window_, nullptr);
    edit_ = control_by_class(notepad_window_, "Edit");
    ASSERT_NE(edit_, nullptr);
    ASSERT_TRUE(wait_until([&] { return text_of_edit() == text; }, 5s)) << text_of_edit();
    ASSERT_TRUE(ClickInto(edit_));
    ASSERT_TRUE(wait_until([&] { return GetForegroundWindow() == notepad_window_; }, 5s));
    DWORD_PTR ignored = 0;
    ASSERT_TRUE(SendMessageTimeoutW(edit_, EM_SETSEL, static_cast<WPARAM>(from), static_cast<LPARAM>(to),
                                    SMTO_ABORTIFHUNG, 2000, &ignored));
  }

  std::string text_of_edit() { return text(edit_).value_or("<unreadable>"); }

  uidriver::Process notepad_;
  HWND notepad_window_ = nullptr;
  HWND edit_ = nullptr;
};

// ---- hotkeys -------------------------------------------------------------------------

TEST_F(HotkeysTest, TheDefaultHotkeysBelongToTheDialWindow) {
  Start();
  // Taken: another program cannot have them.
  for (UINT key : {UINT{'W'}, UINT{'T'}, UINT{'A'}, UINT{'Y'}, UINT{VK_F8}}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(RegisterHotKey(nullptr, 1, MOD_ALT, key));
    UnregisterHotKey(nullptr, 1);
  }
  EXPECT_TRUE(RegisterHotKey(nullptr, 2, MOD_ALT, VK_F9));
  UnregisterHotKey(nullptr, 2);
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
  EXPECT_TRUE(wait_until([&] { return Buttons() == "0011"; })) << Buttons();
}

TEST_F(HotkeysTest, TheSelectionHotkeyDialsWhatNotepadHasSelected) {
  Start();
  ASSERT_TRUE(SetClipboardText("earlier text"));
  NotepadInFront("Please call 0711 4711 today", 12, 21);
  ASSERT_TRUE(PressAlt(VK_F8));
  const auto made = WaitLog("lineMakeCallA", 0, 10000);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->second.get("dest"), "007114711");
  EXPECT_EQ(ClipboardText(), "0711 4711");
  EXPECT_EQ(Get("ManuellCombo", "1"), "0711 4711");
  // Notepad kept its text: no key reached it as typing.
  EXPECT_EQ(text_of_edit(), "Please call 0711 4711 today");
}

TEST_F(HotkeysTest, NothingSelectedDialsNothingAndTheEarlierTextComesBack) {
  Start();
  ASSERT_TRUE(SetClipboardText("0711 999"));
  NotepadInFront("nothing selected here", 3, 3);
  ASSERT_TRUE(PressAlt(VK_F8));
  // Emptied for the hand-over, then given back after the waits.
  ASSERT_TRUE(wait_until([] { return !ClipboardText(); }, 5s));
  EXPECT_TRUE(wait_until([] { return ClipboardText() == "0711 999"; }, 10s)) << ClipboardText().value_or("<none>");
  EXPECT_EQ(CountLog("lineMakeCallA"), 0u);
}

TEST_F(HotkeysTest, DialselectedFromAnAutomationClientDialsTheSelection) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  ASSERT_EQ(RunDorvane("/REGSERVER"), std::optional<DWORD>(0));
  Start();
  NotepadInFront("Ruf an: +49 711 12345.", 8, 21);
  {
    dorvanetest::AutomationClient client;
    ASSERT_TRUE(SUCCEEDED(client.hr));
    EXPECT_EQ(client.Call(L"dialselected"), S_OK);
    const auto made = WaitLog("lineMakeCallA", 0, 10000);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->second.get("dest"), "004971112345");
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
  for (const char* prog_id : kFakeOfficeProgIds) {
    SetText(HKEY_CLASSES_ROOT, std::string(prog_id) + "\\CLSID", "", "{0006F03A-0000-0000-C000-000000000046}");
  }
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

// The ribbon add-in's number-choice dialog TForm1 and Info dialog TForm2, shown
// on a thread of their own in this program and driven as a user would: choose
// with the Dial button or Enter, cancel, the stored size, the language's
// texts, the log shown and cleared.
#include <windows.h>

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "addin_dll.h"
#include "addin_module.h"
#include "addin_ui_win.h"
#include "late_bound_fake.h"
#include "resource.h"
#include "uidriver.h"

namespace dorvane::addin2::win {
HINSTANCE g_instance = GetModuleHandleW(nullptr);
}  // namespace dorvane::addin2::win

namespace {

using namespace std::chrono_literals;
using namespace dorvane;
using namespace dorvane::addin2;
using uidriver::find_window;
using uidriver::wait_until;

class NoUi : public AddinUi {
 public:
  void SetTimer1(bool) override {}
  void ShowInfo(const std::string&) override {}
};

class DialogsTest : public ::testing::Test {
 protected:
  DialogsTest() : settings(backend) {}

  TAddInModule& Module() {
    if (!module) {
      ModulePorts ports;
      ports.settings = &settings;
      ports.binder = &binder;
      ports.ui = &ui;
      ports.now_text = [] { return std::string("17.12.2026 13:00:00"); };
      module = std::make_unique<TAddInModule>(ports);
      module->adxCOMAddInModuleCreate();
    }
    return *module;
  }

  // Opens the chooser on its own thread; the future is ready once it closed.
  std::future<void>& OpenChooser(std::vector<std::string> lines, int selected) {
    TAddInModule& m = Module();
    open = std::async(std::launch::async, [&m, lines, selected] {
      win::ShowNumberChoice(m, lines, "Jane Doe (Kontakte)", selected);
    });
    return open;
  }

  // A failed case leaves no dialog open: its thread would never end.
  void TearDown() override {
    for (HWND window : uidriver::top_level_windows(GetCurrentProcessId())) {
      if (uidriver::window_class(window) == "#32770") PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    }
    if (open.valid()) open.wait_for(uidriver::kDefaultTimeout);
  }

  // The case's dialog once it is up: shown with that title, its controls
  // made, and taking input.
  HWND Dialog(const std::string& title) {
    HWND dialog = nullptr;
    wait_until([&] {
      dialog = find_window({.title = title, .process_id = GetCurrentProcessId(), .visible_only = true}, 0ms);
      return dialog && GetWindow(dialog, GW_CHILD) != nullptr && IsWindowEnabled(dialog);
    });
    return dialog;
  }

  MemorySettingsBackend backend;
  SettingsStore settings;
  late::FakeBinder binder;
  NoUi ui;
  std::unique_ptr<TAddInModule> module;
  std::future<void> open;  // the dialog thread of the case
};

TEST_F(DialogsTest, TheChooserHandsBackTheNumberOfTheChosenLineAndKeepsItsSize) {
  settings.WriteInteger("program", "language", 1);
  auto& closed = OpenChooser({"Mobil: 0123 4567", "Büro:030 55 "}, 1);
  HWND dialog = Dialog("Which no.?");
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(Module().ChooserOpen);
  EXPECT_EQ(uidriver::list_box_items(uidriver::control(dialog, IDC_MEMO1)),
            (std::vector<std::string>{"Mobil: 0123 4567", "Büro:030 55 "}));
  EXPECT_EQ(uidriver::control_text(dialog, IDC_PANEL2), "Jane Doe (Kontakte)");
  EXPECT_EQ(uidriver::control_text(dialog, IDC_BUTTON2), "Dial");
  EXPECT_TRUE(uidriver::save_screenshot(uidriver::shot_path("addin2-chooser"), dialog));
  ASSERT_TRUE(uidriver::press_button(dialog, IDC_BUTTON2));
  ASSERT_EQ(closed.wait_for(uidriver::kDefaultTimeout), std::future_status::ready);
  EXPECT_EQ(Module().ChosenNumber, "030 55");
  EXPECT_FALSE(Module().ChooserOpen);
  const int height = settings.ReadInteger("window", "office_addin_height", 0);
  EXPECT_GT(height, 0);

  // Resized by the user: the next one opens with that size.
  settings.WriteInteger("window", "office_addin_width", 300);
  settings.WriteInteger("window", "office_addin_height", 420);
  OpenChooser({"0711 1", "Fax: 0711 2"}, 0);
  dialog = Dialog("Which no.?");
  ASSERT_NE(dialog, nullptr);
  const RECT r = uidriver::window_rect(dialog);
  EXPECT_EQ(r.right - r.left, 300);
  EXPECT_EQ(r.bottom - r.top, 420);
  // Enter in the list chooses the selected line.
  ASSERT_TRUE(uidriver::post_key(uidriver::control(dialog, IDC_MEMO1), VK_RETURN));
  ASSERT_EQ(closed.wait_for(uidriver::kDefaultTimeout), std::future_status::ready);
  EXPECT_EQ(Module().ChosenNumber, "0711 1");
}

TEST_F(DialogsTest, CancelLeavesNoNumberAndGermanUsersGetGermanTexts) {
  Module().ChosenNumber = "stale";
  auto& closed = OpenChooser({"Mobil: 0123"}, 0);
  HWND dialog = Dialog("Welche Nr?");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(uidriver::control_text(dialog, IDC_BUTTON1), "Abbrechen");
  ASSERT_TRUE(uidriver::press_button(dialog, IDC_BUTTON1));
  ASSERT_EQ(closed.wait_for(uidriver::kDefaultTimeout), std::future_status::ready);
  EXPECT_EQ(Module().ChosenNumber, "");
  EXPECT_FALSE(Module().ChooserOpen);

  // Choosing with no line selected does nothing; the dialog stays.
  OpenChooser({"Mobil: 0123"}, -1);
  dialog = Dialog("Welche Nr?");
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(uidriver::press_button(dialog, IDC_BUTTON2));
  EXPECT_EQ(closed.wait_for(500ms), std::future_status::timeout);
  ASSERT_TRUE(uidriver::press_button(dialog, IDC_BUTTON1));
  ASSERT_EQ(closed.wait_for(uidriver::kDefaultTimeout), std::future_status::ready);
}

TEST_F(DialogsTest, ANumberCorrectedInPlaceReplacesItsLineAndIsChosen) {
  settings.WriteInteger("program", "language", 1);
  auto& closed = OpenChooser({"Mobil: 0123 4567", "Fax: 0711 2"}, 0);
  HWND dialog = Dialog("Which no.?");
  ASSERT_NE(dialog, nullptr);
  HWND list = uidriver::control(dialog, IDC_MEMO1);
  HWND edit = uidriver::control(dialog, IDC_EDIT1);
  ASSERT_FALSE(uidriver::is_visible(edit));

  // The list's popup menu, from the keyboard: its one item starts the edit.
  PostMessageW(dialog, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list), MAKELPARAM(-1, -1));
  HWND menu = find_window({.class_name = "#32768", .process_id = GetCurrentProcessId(), .visible_only = true}, uidriver::kDefaultTimeout);
  ASSERT_NE(menu, nullptr);
  PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
  PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
  ASSERT_TRUE(wait_until([&] { return uidriver::is_visible(edit); }));
  EXPECT_EQ(uidriver::text(edit), "Mobil: 0123 4567");

  // Enter in the editor replaces the line and selects it.
  ASSERT_TRUE(uidriver::set_text(edit, "Mobil:0123"));
  PostMessageW(edit, WM_CHAR, VK_RETURN, 0);
  ASSERT_TRUE(wait_until([&] { return !uidriver::is_visible(edit); }));
  EXPECT_EQ(uidriver::list_box_items(list), (std::vector<std::string>{"Mobil:0123", "Fax: 0711 2"}));
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
  ASSERT_TRUE(uidriver::press_button(dialog, IDC_BUTTON2));
  ASSERT_EQ(closed.wait_for(uidriver::kDefaultTimeout), std::future_status::ready);
  EXPECT_EQ(Module().ChosenNumber, "0123");  // the whole number after the colon
}

TEST_F(DialogsTest, TheInfoDialogShowsTheLogAndADoubleClickClearsIt) {
  settings.WriteText("program", "log", "1");
  Module().addin_log().Add(": Outlook Dial pressed");
  Module().addin_log().Add(": Number 0123");
  TAddInModule& m = Module();
  open = std::async(std::launch::async, [&m] { win::ShowInfoDialog(m, "First line\rSecond line"); });
  auto& closed = open;
  HWND info = Dialog("Info");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(uidriver::control_text(info, IDC_LABEL1), "First line\r\nSecond line");
  ASSERT_TRUE(uidriver::press_button(info, IDC_SHOWLOG));
  HWND memo = uidriver::control(info, IDC_MEMO_LOG);
  ASSERT_TRUE(wait_until([&] { return uidriver::is_visible(memo); }));
  EXPECT_EQ(uidriver::text(memo), "17.12.2026 13:00:00: Outlook Dial pressed\r\n17.12.2026 13:00:00: Number 0123\r\n");
  const RECT r = uidriver::window_rect(info);
  EXPECT_EQ(r.bottom - r.top, 411);
  SendMessageW(memo, WM_LBUTTONDBLCLK, 0, MAKELPARAM(5, 5));
  EXPECT_TRUE(wait_until([&] { return uidriver::text(memo) == ""; }));
  EXPECT_TRUE(m.addin_log().Lines().empty());
  ASSERT_TRUE(uidriver::press_button(info, IDOK));
  ASSERT_EQ(closed.wait_for(uidriver::kDefaultTimeout), std::future_status::ready);
}

}  // namespace

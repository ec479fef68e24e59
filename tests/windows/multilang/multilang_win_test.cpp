// The word-list applier on a small real window built here, the embedded word
// lists, and the language chooser driven by its buttons.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "text.h"
#include "uidriver.h"
#include "win/language_dialog.h"
#include "win/multilang_win.h"
#include "win/wide.h"

namespace dorvane::win {
namespace {

using namespace std::chrono_literals;

enum : int {
  kLabelId = 101,
  kComboId = 102,
  kEditId = 103,
  kReadOnlyEditId = 104,
  kStatusId = 105,
  kPanelId = 110,
  kButtonId = 111,
  kExitCommand = 201,
  kHideCommand = 202,
  kShowCommand = 301,
};

const NamedControl kControls[] = {
    {"Label2", NamedKind::Child, kLabelId},
    {"bitbtn2", NamedKind::Child, kButtonId},  // sits on a panel, not on the form itself
    {"ComboBox1", NamedKind::Child, kComboId},
    {"Edit1", NamedKind::Child, kEditId},
    {"Edit2", NamedKind::Child, kReadOnlyEditId},
    {"Panel1", NamedKind::StatusPart, kStatusId, 1},
    {"Datei1", NamedKind::MenuBarItem, 0},
    {"Beenden1", NamedKind::MenuCommand, kExitCommand},
    {"Verbergen1", NamedKind::MenuCommand, kHideCommand},
    {"Anzeigen1", NamedKind::MenuCommand, kShowCommand},
    {"TrayIcon1", NamedKind::Callback},
    {"Gone1", NamedKind::Child, 999},
};

constexpr char kWords[] =
    "%Form%\nDorvane\nDorvane (en)\n"
    "label2\n&Manuelle Wahl\n&Manual dial\n"
    "Gone1\nweg\ngone\n"
    "BITBTN2\nWa&hl\nDial\n"
    "\".Hint\nWählen\nDial the number\n"
    "ComboBox1\neins\none\n"
    "\"\nzwei\ntwo\n"
    "Edit1\n0711\n0044\n"
    "\".Hint\nVorwahl\nArea code\n"
    "Edit2\nnur lesen\nread only\n"
    "Panel1\nBereit\nReady\n"
    "Datei1\nDatei\nFile\n"
    "Beenden1\nBeenden\nExit\n"
    "Verbergen1\nVerbergen\nHide\n"
    "Anzeigen1\nDialer anzeigen\nShow dialer\n"
    "TrayIcon1\n\n\n"
    "\".Hint\nDorvane - Rechte Maustaste oder Doppelklick...\nDorvane - right click or double-click\n"
    "@please_restart\nBitte Dorvane neu starten\nPlease restart Dorvane\n"
    "Label2\nzu kurz";  // a truncated last row

std::string Text(HWND window) {
  wchar_t buffer[512] = {};
  GetWindowTextW(window, buffer, 512);
  return Narrow(buffer);
}

std::string MenuText(HMENU menu, UINT item, UINT flags) {
  wchar_t buffer[256] = {};
  GetMenuStringW(menu, item, buffer, 256, flags);
  return Narrow(buffer);
}

std::string ComboItem(HWND combo, int k) {
  wchar_t buffer[256] = {};
  SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(buffer));
  return Narrow(buffer);
}

// A form with the kinds of control the program's windows use.
class TestForm : public ::testing::Test {
 protected:
  void SetUp() override {
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"DorvaneMultiLangTestForm";
    RegisterClassW(&wc);

    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuW(file, MF_STRING, kExitCommand, L"-");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), L"-");
    AppendMenuW(bar, MF_STRING, kHideCommand, L"-");
    tray_menu_ = CreatePopupMenu();
    AppendMenuW(tray_menu_, MF_STRING, kShowCommand, L"-");

    form_ = CreateWindowExW(0, wc.lpszClassName, L"form", WS_OVERLAPPEDWINDOW, 10, 10, 320, 240, nullptr, bar,
                            wc.hInstance, nullptr);
    ASSERT_NE(form_, nullptr);
    auto child = [&](HWND parent, const wchar_t* cls, DWORD style, int id, int y) {
      return CreateWindowExW(0, cls, L"", WS_CHILD | WS_VISIBLE | style, 5, y, 200, 20, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), wc.hInstance, nullptr);
    };
    label_ = child(form_, L"Static", 0, kLabelId, 5);
    HWND panel = child(form_, L"Static", 0, kPanelId, 30);
    button_ = child(panel, L"Button", BS_PUSHBUTTON, kButtonId, 0);
    combo_ = child(form_, L"ComboBox", CBS_DROPDOWNLIST, kComboId, 55);
    for (const wchar_t* item : {L"a", L"b", L"c"}) SendMessageW(combo_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    SendMessageW(combo_, CB_SETCURSEL, 2, 0);
    edit_ = child(form_, L"Edit", 0, kEditId, 80);
    SetWindowTextW(edit_, L"0221");
    read_only_ = child(form_, L"Edit", ES_READONLY, kReadOnlyEditId, 105);
    status_ = child(form_, STATUSCLASSNAMEW, 0, kStatusId, 0);
    int parts[] = {100, -1};
    SendMessageW(status_, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(parts));
  }

  void TearDown() override {
    if (form_) DestroyWindow(form_);
    if (tray_menu_) DestroyMenu(tray_menu_);
  }

  std::string StatusPart(int part) {
    wchar_t buffer[256] = {};
    SendMessageW(status_, SB_GETTEXTW, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(buffer));
    return Narrow(buffer);
  }

  HWND form_ = nullptr, label_ = nullptr, button_ = nullptr, combo_ = nullptr, edit_ = nullptr, read_only_ = nullptr,
       status_ = nullptr;
  HMENU tray_menu_ = nullptr;
};

TEST_F(TestForm, WordListSetsCaptionsHintsMenusItemsAndTrayTip) {
  WindowTranslationTarget target(form_, kControls);
  target.AddMenu(tray_menu_);
  std::string tray_tip = "<unset>";
  target.SetCallback([&](std::string_view name, TextPart part, std::string_view text) {
    if (name != "TrayIcon1" || part != TextPart::Hint) return false;
    tray_tip = text;
    return true;
  });
  TMultiLang ml(&target);
  ml.Words = ParseWordList(kWords);

  ml.SetActiveLanguage(1);  // returns although the last row is short
  EXPECT_EQ(Text(form_), "Dorvane (en)");
  EXPECT_EQ(Text(label_), "&Manual dial");
  EXPECT_EQ(Text(button_), "Dial");
  EXPECT_EQ(Narrow(ControlHint(form_, button_)), "Dial the number");
  EXPECT_EQ(ComboItem(combo_, 0), "one");
  EXPECT_EQ(ComboItem(combo_, 1), "two");
  EXPECT_EQ(ComboItem(combo_, 2), "");
  EXPECT_EQ(SendMessageW(combo_, CB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessageW(combo_, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(Text(edit_), "0221");  // editable: keeps its text ...
  EXPECT_EQ(Narrow(ControlHint(form_, edit_)), "Area code");  // ... but takes its hint
  EXPECT_EQ(Text(read_only_), "read only");
  EXPECT_EQ(StatusPart(1), "Ready");
  HMENU bar = GetMenu(form_);
  EXPECT_EQ(MenuText(bar, 0, MF_BYPOSITION), "File");
  EXPECT_EQ(MenuText(bar, kExitCommand, MF_BYCOMMAND), "Exit");
  EXPECT_EQ(MenuText(bar, kHideCommand, MF_BYCOMMAND), "Hide");
  EXPECT_EQ(MenuText(tray_menu_, kShowCommand, MF_BYCOMMAND), "Show dialer");
  EXPECT_EQ(tray_tip, "Dorvane - right click or double-click");
  EXPECT_EQ(ml.GetWord("@Please_Restart"), "Please restart Dorvane");

  ml.SetActiveLanguage(0);
  EXPECT_EQ(Text(label_), "zu kurz");  // the short last row holds German: it counts now
  EXPECT_EQ(Text(button_), "Wa&hl");
  EXPECT_EQ(Narrow(ControlHint(form_, button_)), "Wählen");
  EXPECT_EQ(MenuText(bar, 0, MF_BYPOSITION), "Datei");
  EXPECT_EQ(MenuText(tray_menu_, kShowCommand, MF_BYCOMMAND), "Dialer anzeigen");
  EXPECT_EQ(tray_tip, "Dorvane - Rechte Maustaste oder Doppelklick...");
}

// The tooltip windows the thread has made for `form`: their count and the
// last one found.
struct TooltipSearch {
  HWND form;
  int count;
  HWND last;
};

BOOL CALLBACK CountTooltip(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<TooltipSearch*>(param);
  wchar_t cls[32] = {};
  GetClassNameW(window, cls, 32);
  if (GetWindow(window, GW_OWNER) == search->form && lstrcmpiW(cls, TOOLTIPS_CLASSW) == 0) {
    ++search->count;
    search->last = window;
  }
  return TRUE;
}

TooltipSearch TooltipsOf(HWND form) {
  TooltipSearch search{form, 0, nullptr};
  EnumThreadWindows(GetCurrentThreadId(), CountTooltip, reinterpret_cast<LPARAM>(&search));
  return search;
}

// A form that defers its hints makes no tooltip window until it first shows;
// the hints set meanwhile (the last one per control) are all there then.
TEST_F(TestForm, DeferredHintsWaitForTheFirstShow) {
  DeferHints(form_);
  EXPECT_TRUE(SetControlHint(form_, button_, L"Dial the number"));
  EXPECT_TRUE(SetControlHint(form_, edit_, L"Area code"));
  EXPECT_TRUE(SetControlHint(form_, button_, L"Dial"));
  EXPECT_EQ(TooltipsOf(form_).count, 0);
  EXPECT_EQ(Narrow(ControlHint(form_, button_)), "Dial");

  EXPECT_TRUE(ShowDeferredHints(form_));
  const TooltipSearch made = TooltipsOf(form_);
  ASSERT_EQ(made.count, 1);
  EXPECT_EQ(SendMessageW(made.last, TTM_GETTOOLCOUNT, 0, 0), 2);
  EXPECT_EQ(Narrow(ControlHint(form_, button_)), "Dial");
  EXPECT_EQ(Narrow(ControlHint(form_, edit_)), "Area code");

  // Shown once: later hints go straight into the tooltip window.
  EXPECT_FALSE(ShowDeferredHints(form_));
  EXPECT_TRUE(SetControlHint(form_, button_, L"Again"));
  EXPECT_EQ(Narrow(ControlHint(form_, button_)), "Again");
  EXPECT_EQ(TooltipsOf(form_).count, 1);
}

// A switch lays the menu bar out again: captions that no longer fit on one
// line make the bar taller and the client area smaller.
TEST_F(TestForm, SwitchLaysTheMenuBarOutAgain) {
  WindowTranslationTarget target(form_, kControls);
  TMultiLang ml(&target);
  ml.Words = ParseWordList(
      "Datei1\nDatei\nA menu title far too long to share one line of the bar with the next one\n"
      "Verbergen1\nVerbergen\nAnother menu title that is much too long for one line of the bar\n");
  ml.SetActiveLanguage(0);
  RECT before{};
  GetClientRect(form_, &before);
  ml.SetActiveLanguage(1);
  RECT after{};
  GetClientRect(form_, &after);
  EXPECT_EQ(MenuText(GetMenu(form_), 0, MF_BYPOSITION),
            "A menu title far too long to share one line of the bar with the next one");
  EXPECT_LT(after.bottom, before.bottom);
  ml.SetActiveLanguage(0);
  GetClientRect(form_, &after);
  EXPECT_EQ(after.bottom, before.bottom);
}

TEST(EmbeddedWordLists, EveryFormListIsCompleteAndTheDialWindowHoldsTheMessages) {
  for (const wchar_t* name : {kMainformWords, kForm2Words, kTreiberWords}) {
    auto words = LoadWordList(GetModuleHandleW(nullptr), name);
    ASSERT_TRUE(words) << Narrow(name);
    EXPECT_EQ(CheckWordList(*words, 2), std::vector<std::string>{}) << Narrow(name);
  }
  TMultiLang ml;
  ml.Words = *LoadWordList(GetModuleHandleW(nullptr), kMainformWords);
  for (std::string_view id : kProgramMessageIds) EXPECT_NE(ml.GetWordIn(id, kEnglish), AsciiLower(id));
  EXPECT_EQ(ml.GetWordIn(msg::kNoNumber, kGerman), "Keine Nummer zum Wählen in der Zwischenablage");
  EXPECT_FALSE(LoadWordList(GetModuleHandleW(nullptr), L"WORDS_NOSUCHFORM"));
}

TEST(EmbeddedWordLists, DorvaneExeCarriesTheSameLists) {
  const std::wstring exe = Widen(uidriver::beside_this_program("Dorvane.exe"));
  if (GetFileAttributesW(exe.c_str()) == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << "Dorvane.exe is not built";
  HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(module, nullptr);
  for (const wchar_t* name : {kMainformWords, kForm2Words, kTreiberWords}) {
    EXPECT_EQ(LoadWordList(module, name), LoadWordList(GetModuleHandleW(nullptr), name)) << Narrow(name);
  }
  FreeLibrary(module);
}

// ---- the language chooser -------------------------------------------------------------

enum class Answer { Ok, Cancel, Close };

struct ChooserCase {
  int program_language;
  int expect_selected;  // what the dialog shows first
  int select;           // what the user picks before answering
  Answer answer;
  int expect_language;
};

void PrintTo(const ChooserCase& c, std::ostream* out) {
  static const char* const kAnswers[] = {"Ok", "Cancel", "Close"};
  *out << "language " << c.program_language << ", pick " << c.select << ", " << kAnswers[static_cast<int>(c.answer)];
}

class LanguageChooserTest : public ::testing::TestWithParam<ChooserCase> {};

TEST_P(LanguageChooserTest, ReturnsTheChoiceOrKeepsTheLanguage) {
  const ChooserCase& c = GetParam();
  std::atomic<bool> seen{false};
  std::string caption;
  std::vector<std::string> entries;
  int shown_selection = -2;
  std::thread user([&] {
    HWND dialog = uidriver::find_window(
        {uidriver::kDialogClass, std::string(kTlanguageCaption), uidriver::TitleMatch::Exact, GetCurrentProcessId(), true});
    if (!dialog) return;
    seen = true;
    caption = uidriver::text(dialog).value_or("");
    HWND combo = GetDlgItem(dialog, kLanguageComboId);
    entries = uidriver::combo_box_items(combo).value_or(std::vector<std::string>{});
    shown_selection = static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0));
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(c.select), 0);
    switch (c.answer) {
      case Answer::Ok:
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        break;
      case Answer::Cancel:
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        break;
      case Answer::Close:
        PostMessageW(dialog, WM_CLOSE, 0, 0);
        break;
    }
  });
  const int language = ShowLanguageDialog(nullptr, c.program_language);
  user.join();
  ASSERT_TRUE(seen);
  EXPECT_EQ(caption, "Sprache wählen / Choose language");
  EXPECT_EQ(entries, (std::vector<std::string>{"Deutsch", "English"}));
  EXPECT_EQ(shown_selection, c.expect_selected);
  EXPECT_EQ(language, c.expect_language);
}

INSTANTIATE_TEST_SUITE_P(Answers, LanguageChooserTest,
                         ::testing::Values(ChooserCase{kLanguageNotChosen, 0, 1, Answer::Ok, kEnglish},
                                           ChooserCase{kLanguageNotChosen, 0, 0, Answer::Ok, kGerman},
                                           ChooserCase{kLanguageNotChosen, 0, 1, Answer::Cancel, kLanguageNotChosen},
                                           ChooserCase{kEnglish, 1, 0, Answer::Ok, kGerman},
                                           ChooserCase{kEnglish, 1, 0, Answer::Close, kEnglish}));

TEST(FirstStartChooser, DismissedDialogStoresGerman) {
  MemorySettingsBackend backend;
  SettingsStore store(backend);
  std::thread user([] {
    HWND dialog = uidriver::find_window(
        {uidriver::kDialogClass, std::string(kTlanguageCaption), uidriver::TitleMatch::Exact, GetCurrentProcessId(), true});
    if (dialog) PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  });
  DialogLanguageChooser chooser(nullptr);
  EXPECT_EQ(EstablishProgramLanguage(store, chooser), kGerman);
  user.join();
  EXPECT_EQ(store.ReadText("Program", "language", ""), "0");
}

}  // namespace
}  // namespace dorvane::win

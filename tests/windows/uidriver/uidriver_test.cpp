// The UI driver against uitarget.exe, a real window in a process of its own.
#include "uidriver.h"

#include <gtest/gtest.h>
#include <shellapi.h>

#include <fstream>
#include <iterator>
#include <set>

#include "uitarget/uitarget_ids.h"

namespace {

using namespace std::chrono_literals;
using namespace uidriver;

// Each test runs against a fresh target process: gtest builds a new fixture per test, and SetUp
// starts the program with default options. A test that needs arguments, an environment or a folder
// calls launch again, which points target_ and window_ at the new process, so the helpers below
// look up their controls in the latest window.
class UiTarget : public ::testing::Test {
 protected:
  void SetUp() override { launch({}); }

  // Whatever program the caller put into options is overwritten. A failed ASSERT returns from this
  // function only: after a failure in SetUp gtest skips the test body, but a test that calls
  // launch itself carries on to its next line.
  void launch(LaunchOptions options) {
    options.program = beside_this_program("uitarget.exe");
    target_ = Process::start(options);
    ASSERT_TRUE(target_.started()) << options.program;
    window_ = target_.main_window(uitarget::kClassName);
    ASSERT_NE(window_, nullptr);
  }

  HWND status_bar() const { return control(window_, uitarget::kStatusId); }
  HWND edit() const { return control(window_, uitarget::kEditId); }

  // A failed read gives a text of its own, so it cannot pass for a part that is empty.
  std::string status(int part) const { return status_text(status_bar(), part).value_or("<unreadable>"); }

  // Waits for a status part to show the text; the last text seen otherwise.
  std::string status_after(int part, const std::string& expected) const {
    // The result of the wait is dropped on purpose: the read after it hands the caller's EXPECT_EQ
    // the actual text, which then shows up in the failure message.
    wait_until([&] { return status(part) == expected; });
    return status(part);
  }

  std::string edit_after(const std::string& expected) const {
    // text() is compared as an optional, so an unreadable edit counts as not yet equal and the
    // wait goes on.
    wait_until([&] { return text(edit()) == expected; });
    return text(edit()).value_or("<unreadable>");
  }

  Process target_;
  HWND window_ = nullptr;
};

// GetTempPathW ends its path with a backslash, which is cut off so that callers can append
// "\\name": "C:\\Temp\\" becomes "C:\\Temp". A failed call has length 0 and gives an empty string,
// which is why empty() is tested before back().
std::string temp_dir() {
  wchar_t buffer[MAX_PATH] = {};
  const DWORD length = ::GetTempPathW(MAX_PATH, buffer);
  std::string dir = narrow(std::wstring_view(buffer, length));
  if (!dir.empty() && dir.back() == '\\') dir.pop_back();
  return dir;
}

// A file that cannot be opened gives an empty vector, which the callers' ASSERT_GE on the size
// catches before they index into it. Binary mode keeps line end translation from changing the
// bytes.
std::vector<uint8_t> read_bytes(const std::string& path) {
  std::ifstream file(widen(path).c_str(), std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The caller has to make sure that at + 3 is inside the vector. Bytes E0 01 00 00 give 0x1E0 =
// 480. The top byte is cast first because it would otherwise be promoted to int, where a value
// from 0x80 up would be shifted into the sign bit.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
// PNG stores its numbers with the high byte first, so here 00 00 01 E0 is 480.
uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

// ---- finding windows --------------------------------------------------------

TEST_F(UiTarget, FindsTheWindowByClassTitleAndProcess) {
  const DWORD pid = target_.id();
  const struct {
    WindowQuery query;
    bool found;
  } cases[] = {
      {{uitarget::kClassName, "", TitleMatch::Exact, pid, true}, true},
      {{"dorvaneuitarget", "", TitleMatch::Exact, pid, false}, true},  // class names ignore case
      {{"", uitarget::kDefaultTitle, TitleMatch::Exact, pid, false}, true},
      {{"", "Target", TitleMatch::Contains, pid, false}, true},
      {{"", "Target", TitleMatch::Exact, pid, false}, false},
      {{uitarget::kClassName, "", TitleMatch::Exact, ::GetCurrentProcessId(), false}, false},
      {{"NoSuchClass", "", TitleMatch::Exact, 0, false}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query.class_name + "|" + c.query.title);
    // A search that should fail uses up its whole timeout, so those rows get 100 ms; rows that
    // should match may wait the full default.
    const HWND found = find_window(c.query, c.found ? kDefaultTimeout : 100ms);
    EXPECT_EQ(found, c.found ? window_ : nullptr);
  }

  const auto windows = top_level_windows(pid);
  EXPECT_NE(std::find(windows.begin(), windows.end(), window_), windows.end());
  EXPECT_EQ(window_process_id(window_), pid);
  EXPECT_EQ(window_class(window_), uitarget::kClassName);
  EXPECT_TRUE(is_visible(window_));
  EXPECT_FALSE(is_topmost(window_));
  const RECT rect = window_rect(window_);
  EXPECT_EQ(rect.right - rect.left, 480);
  EXPECT_EQ(rect.bottom - rect.top, 280);
}

TEST_F(UiTarget, SeesATopMostWindow) {
  // SetUp has already started a target without this argument; from here on window_ is the second
  // one.
  launch({.args = {"--topmost"}});
  EXPECT_TRUE(is_topmost(window_));
}

// ---- reading and setting texts ----------------------------------------------

TEST_F(UiTarget, ReadsControlTextsByIdAndByClass) {
  EXPECT_EQ(control_text(window_, uitarget::kEditId), "");
  EXPECT_EQ(control_text(window_, uitarget::kNoteId), "ready");
  EXPECT_EQ(control_text(window_, uitarget::kAskId), "&Ask");
  // A missing control is nullopt, unlike the empty edit above, which is found and reads as "".
  EXPECT_EQ(control_text(window_, 999), std::nullopt);

  const struct {
    const char* class_name;
    // Counts from 0 among the controls of that class only, so "Edit" 1 is the note and "Edit" 2 is
    // past the end.
    int index;
    int id;  // 0: no such control
  } cases[] = {
      {"Edit", 0, uitarget::kEditId},      {"Edit", 1, uitarget::kNoteId},  {"edit", 1, uitarget::kNoteId},
      {"Button", 1, uitarget::kDisabledId}, {"Edit", 2, 0},                 {"Edit", -1, 0},
      {"msctls_statusbar32", 0, uitarget::kStatusId},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.class_name) + " #" + std::to_string(c.index));
    // The handle found by class is checked against the one found by id, so the two lookups have to
    // agree.
    EXPECT_EQ(control_by_class(window_, c.class_name, c.index), c.id ? control(window_, c.id) : nullptr);
  }
}

TEST_F(UiTarget, SetsAndReadsBackUnicodeText) {
  // Windows-1252 has the umlaut and the euro sign but not U+4E2D, so a detour through that code
  // page would lose a character.
  const std::string text = "Gr\u00FC\u00DFe, \u20AC 12 \u4E2D";
  ASSERT_TRUE(set_control_text(window_, uitarget::kEditId, text));
  EXPECT_EQ(control_text(window_, uitarget::kEditId), text);
  ASSERT_TRUE(set_text(edit(), ""));
  EXPECT_EQ(control_text(window_, uitarget::kEditId), "");
  EXPECT_FALSE(set_control_text(window_, 999, "x"));
}

TEST_F(UiTarget, ReadsStatusBarPartsAndTheWorkingFolder) {
  const std::string folder = temp_dir();
  launch({.working_dir = folder});
  EXPECT_EQ(status_part_count(status_bar()), 3);
  EXPECT_EQ(status(0), "Ready");
  EXPECT_EQ(status(1), "");
  EXPECT_EQ(status(2), folder);
  // The valid parts are 0 to 2. An index outside them or a null bar gives nullopt, while part 1
  // exists and is merely empty.
  EXPECT_EQ(status_text(status_bar(), 3), std::nullopt);
  EXPECT_EQ(status_text(status_bar(), -1), std::nullopt);
  EXPECT_EQ(status_text(nullptr, 0), std::nullopt);
}

TEST_F(UiTarget, ReadsListAndComboItems) {
  EXPECT_EQ(list_box_items(control(window_, uitarget::kListId)),
            (std::vector<std::string>{"alpha", "beta", "Gr\u00FC\u00DFe"}));
  EXPECT_EQ(combo_box_items(control(window_, uitarget::kComboId)), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(list_box_items(nullptr), std::nullopt);
}

// ---- buttons, menus, keys ---------------------------------------------------

TEST_F(UiTarget, PressesMenuItemsAndRefusesMissingOrDisabledButtons) {
  ASSERT_TRUE(press_menu(window_, uitarget::kGreetCommand));
  EXPECT_EQ(status_after(0, "Greeted"), "Greeted");

  EXPECT_FALSE(press_button(window_, uitarget::kDisabledId));
  EXPECT_FALSE(press_button(window_, uitarget::kDisabledId, Press::Click));
  EXPECT_FALSE(press_button_by_caption(window_, "Never"));
  EXPECT_FALSE(press_button(window_, 999));
  EXPECT_FALSE(press_menu(nullptr, uitarget::kGreetCommand));
}

TEST_F(UiTarget, PostsKeysAndCharacters) {
  ASSERT_TRUE(post_key(window_, VK_F5));
  EXPECT_EQ(status_after(0, "Key F5"), "Key F5");

  ASSERT_TRUE(post_text(edit(), "ab\u00E7"));
  EXPECT_EQ(edit_after("ab\u00E7"), "ab\u00E7");
}

TEST_F(UiTarget, TypesWithSendInputIntoTheFocusedControl) {
  // SendInput delivers to whatever has the keyboard focus, so the edit must be activated before
  // anything is typed. The steps build on each other: "xyz", then "xy" after the backspace, then
  // "xyQ".
  ASSERT_TRUE(activate(window_, edit()));
  ASSERT_TRUE(send_text("xyz"));
  EXPECT_EQ(edit_after("xyz"), "xyz");
  ASSERT_TRUE(send_key(VK_BACK));
  EXPECT_EQ(edit_after("xy"), "xy");
  // The capital in the expected text shows that Shift was down while the key was pressed.
  ASSERT_TRUE(send_key('Q', {VK_SHIFT}));
  EXPECT_EQ(edit_after("xyQ"), "xyQ");
}

// ---- message boxes ----------------------------------------------------------

struct Answer {
  // Becomes the last part of the gtest test name, so it must be unique and made of letters and
  // digits.
  const char* name;
  // Used twice: for the button that opens the box and for the one that answers it.
  Press how;
  int id;               // 0: press by caption
  const char* caption;  // when pressing by caption
  const char* status;
};

// gtest finds this through the namespace of Answer and prints the name in its messages instead of
// the raw bytes of the struct.
void PrintTo(const Answer& answer, std::ostream* out) { *out << answer.name; }

class AnswersTheQuestion : public UiTarget, public ::testing::WithParamInterface<Answer> {};

TEST_P(AnswersTheQuestion, ReadsTheBoxAndPressesTheButton) {
  const Answer& answer = GetParam();
  ASSERT_TRUE(set_control_text(window_, uitarget::kEditId, "call 0815"));
  // The press has to return while the box is still open, since this same thread goes on to read
  // and answer it.
  ASSERT_TRUE(press_button(window_, uitarget::kAskId, answer.how));

  const HWND box = find_message_box(target_.id());
  ASSERT_NE(box, nullptr);
  const auto info = read_message_box(box);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->caption, uitarget::kAskCaption);
  // The edit's text comes back inside the question, which ties this box to the text set above.
  EXPECT_EQ(info->text, std::string(uitarget::kAskTextPrefix) + "call 0815");
  EXPECT_TRUE(info->has_icon);
  // A set, because the order in which the buttons are listed does not matter here.
  std::set<int> ids;
  for (const auto& button : info->buttons) ids.insert(button.id);
  EXPECT_EQ(ids, (std::set<int>{IDYES, IDNO, IDCANCEL}));

  if (answer.id) {
    ASSERT_TRUE(press_button(box, answer.id, answer.how));
  } else {
    ASSERT_TRUE(press_button_by_caption(box, answer.caption, answer.how));
  }
  // The answer is looked for in the status bar only once the box has closed.
  EXPECT_TRUE(wait_window_gone(box));
  EXPECT_EQ(status_after(1, answer.status), answer.status);
}

INSTANTIATE_TEST_SUITE_P(Buttons, AnswersTheQuestion,
                         ::testing::Values(Answer{"YesByCommand", Press::Command, IDYES, nullptr, "Answer: Yes"},
                                           Answer{"NoByClick", Press::Click, IDNO, nullptr, "Answer: No"},
                                           Answer{"CancelByCaption", Press::Command, 0, "Cancel", "Answer: Cancel"}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(UiTarget, ReadsABoxWithoutIconAndOneButton) {
  ASSERT_TRUE(press_menu(window_, uitarget::kAboutCommand));
  const HWND box = find_message_box(target_.id());
  ASSERT_NE(box, nullptr);
  const auto info = read_message_box(box);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->caption, uitarget::kAboutCaption);
  EXPECT_EQ(info->text, uitarget::kAboutText);
  EXPECT_FALSE(info->has_icon);
  // An ASSERT, since the next line indexes into the buttons.
  ASSERT_EQ(info->buttons.size(), 1u);
  EXPECT_EQ(info->buttons[0].id, IDOK);

  // Both refused presses must leave the box open, or the OK press below would find nothing to
  // press.
  EXPECT_FALSE(press_button(box, IDYES));  // not on this box
  EXPECT_FALSE(press_button_by_caption(box, "Yes"));
  ASSERT_TRUE(press_button_by_caption(box, "OK"));
  EXPECT_TRUE(wait_window_gone(box));
  EXPECT_EQ(status_after(1, "Answer: OK"), "Answer: OK");
  EXPECT_EQ(find_message_box(target_.id(), 100ms), nullptr);
}

// ---- screenshots ------------------------------------------------------------

class Screenshots : public UiTarget {
 protected:
  // The variable is set before the target starts and before any path is asked for. The process id
  // in the folder name keeps test programs running at the same time apart.
  void SetUp() override {
    shots_ = temp_dir() + "\\uidriver-shots-" + std::to_string(::GetCurrentProcessId());
    ::SetEnvironmentVariableW(L"DORVANE_SHOTS", widen(shots_).c_str());
    UiTarget::SetUp();
  }
  // A null value deletes the variable. It belongs to the whole process, so it would otherwise leak
  // into later tests.
  void TearDown() override { ::SetEnvironmentVariableW(L"DORVANE_SHOTS", nullptr); }
  std::string shots_;
};

TEST_F(Screenshots, SavesTheWindowAsBmp) {
  const std::string path = shot_path("window.bmp");
  EXPECT_EQ(path, shots_ + "\\window.bmp");
  ASSERT_TRUE(save_screenshot(path, window_));

  const auto bytes = read_bytes(path);
  // 54 bytes are the 14 byte file header and the 40 byte info header, which holds the width at
  // offset 18 and the height at 22.
  ASSERT_GE(bytes.size(), 54u);
  EXPECT_EQ(bytes[0], 'B');
  EXPECT_EQ(bytes[1], 'M');
  const uint32_t width = le32(bytes, 18), height = le32(bytes, 22);
  EXPECT_EQ(width, 480u);
  EXPECT_EQ(height, 280u);
  // BMP rows are padded to a multiple of 4 bytes. Here 480 * 3 = 1440 needs no padding, so the
  // file has 54 + 1440 * 280 = 403254 bytes; a width of 481 would round 1443 up to 1444.
  const uint32_t stride = (width * 3 + 3) & ~3u;
  ASSERT_EQ(bytes.size(), 54u + stride * height);
  // The window has content: more than one colour.
  std::set<uint32_t> colours;
  // Looks at every 97th pixel and stops at the second colour. The step stays on pixel boundaries
  // because rows of this width have no padding.
  for (size_t at = 54; at + 3 <= bytes.size() && colours.size() < 2; at += 3 * 97) {
    colours.insert(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16);
  }
  EXPECT_GE(colours.size(), 2u);
}

TEST_F(Screenshots, SavesTheWholeScreenAsPng) {
  const std::string path = shot_path("Suite/Case:screen");
  // Slash and colon cannot stand in a file name and become underscores; a name without an
  // extension gets .png.
  EXPECT_EQ(path, shots_ + "\\Suite_Case_screen.png");
  ASSERT_TRUE(save_screenshot(path));

  const auto bytes = read_bytes(path);
  // The least a PNG needs around its data: 8 bytes of signature, 25 of IHDR chunk (length, type,
  // 13 data bytes, checksum) and 12 of empty IEND chunk.
  ASSERT_GE(bytes.size(), 8u + 25 + 12);
  EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 4), "PNG");
  EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "IHDR");
  const uint32_t width = be32(bytes, 16), height = be32(bytes, 20);
  // Without a window the picture covers the virtual screen, which spans all monitors.
  EXPECT_EQ(width, static_cast<uint32_t>(::GetSystemMetrics(SM_CXVIRTUALSCREEN)));
  EXPECT_EQ(height, static_cast<uint32_t>(::GetSystemMetrics(SM_CYVIRTUALSCREEN)));
  EXPECT_EQ(std::string(bytes.end() - 8, bytes.end() - 4), "IEND");
  // Stored deflate blocks: the rows (filter byte + RGB) plus 5 bytes a 64 KiB block.
  const size_t raw = height * (1 + width * 3);
  // 2 bytes of zlib header and 4 of checksum enclose the blocks, whose number is rounded up. At
  // 1920 x 1080, raw is 1080 * 5761 = 6221880, which takes 95 blocks and gives 2 + 6221880 + 475 +
  // 4 = 6222361.
  const size_t idat = 2 + raw + 5 * ((raw + 65534) / 65535) + 4;
  // Holds only while all data goes into a single IDAT chunk; each further chunk would add 12
  // bytes.
  EXPECT_EQ(bytes.size(), 8 + 25 + (12 + idat) + 12);
}

TEST(ShotsDir, TakesAUnixPathAsTheZDriveAndDefaultsToTemp) {
  const std::string unix_dir = "/tmp/uidriver-shots-" + std::to_string(::GetCurrentProcessId());
  ::SetEnvironmentVariableW(L"DORVANE_SHOTS", widen(unix_dir).c_str());
  const std::string dir = shots_dir();
  EXPECT_EQ(dir, "Z:\\tmp\\uidriver-shots-" + std::to_string(::GetCurrentProcessId()));
  // Asking for the folder also creates it, so it exists before any shot is saved.
  EXPECT_NE(::GetFileAttributesW(widen(dir).c_str()), INVALID_FILE_ATTRIBUTES);
  ::RemoveDirectoryW(widen(dir).c_str());

  ::SetEnvironmentVariableW(L"DORVANE_SHOTS", nullptr);
  EXPECT_EQ(shots_dir(), temp_dir() + "\\dorvane-shots");
}

// ---- processes and waiting --------------------------------------------------

TEST_F(UiTarget, PassesEnvironmentAndReportsTheExitCode) {
  const std::string title = "Title from the environment \u00E4";
  launch({.args = {"--exit-code", "7"}, .env = {{"UITARGET_TITLE", title}}});
  EXPECT_EQ(find_window({.title = title, .process_id = target_.id()}), window_);

  // Running out of time gives nullopt, so a process still running cannot be mistaken for one with
  // an exit code.
  EXPECT_EQ(target_.wait_exit(50ms), std::nullopt);  // still running
  ASSERT_TRUE(press_menu(window_, uitarget::kExitCommand));
  EXPECT_EQ(target_.wait_exit(), 7u);
  EXPECT_FALSE(target_.running());
  EXPECT_FALSE(is_window(window_));
}

TEST_F(UiTarget, KillsAProcess) {
  ASSERT_TRUE(target_.kill(42));
  EXPECT_EQ(target_.wait_exit(), 42u);
  EXPECT_TRUE(wait_window_gone(window_));
}

TEST(Process, FailsToStartAMissingProgram) {
  const Process process = Process::start({.program = beside_this_program("no-such-program.exe")});
  EXPECT_FALSE(process.started());
  // A process that never started has no window to offer, and asking for one is allowed.
  EXPECT_EQ(process.main_window({}, 10ms), nullptr);
}

TEST(QuoteArgument, SurvivesTheCommandLineParser) {
  // The empty argument must be quoted or it would vanish from the line. A backslash before the
  // closing quote must be doubled, or it would escape that quote.
  const char* cases[] = {"plain", "", "two words", "say \"hi\"", "C:\\dir with space\\", "a\\\\b", "a\\\"b", "\t"};
  for (const char* arg : cases) {
    SCOPED_TRACE(arg);
    // The parser treats the first word by rules of its own, so the argument under test comes
    // second.
    const std::wstring line = widen("prog.exe " + quote_argument(arg));
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(line.c_str(), &argc);
    ASSERT_NE(argv, nullptr);
    // Not an ASSERT, because returning here would skip the LocalFree below.
    EXPECT_EQ(argc, 2);
    if (argc == 2) {
      EXPECT_EQ(narrow(argv[1]), arg);
    }
    ::LocalFree(argv);
  }
  EXPECT_EQ(quote_argument("plain"), "plain");
  EXPECT_EQ(quote_argument("C:\\dir with space\\"), "\"C:\\dir with space\\\\\"");
}

// A timer callback gets no pointer from its caller, so the flag has to be global.
bool g_timer_fired = false;
void CALLBACK on_timer(HWND, UINT, UINT_PTR, DWORD) { g_timer_fired = true; }

TEST(WaitUntil, PumpsThisThreadsMessages) {
  g_timer_fired = false;
  // A timer without a window posts to this thread's queue, and on_timer runs only when that
  // message is dispatched. If wait_until merely slept, the flag would stay false and the wait
  // would time out.
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 10, on_timer);
  ASSERT_NE(timer, 0u);
  EXPECT_TRUE(wait_until([] { return g_timer_fired; }));
  ::KillTimer(nullptr, timer);

  int asked = 0;
  // The condition cannot become true, so the wait runs its 30 ms out; the count then shows that it
  // was asked repeatedly.
  EXPECT_FALSE(wait_until([&] { return ++asked < 0; }, 30ms));
  EXPECT_GE(asked, 2);
}

}  // namespace

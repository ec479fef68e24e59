// Dialling and call states end to end: Dorvane.exe on the line simulator,
// driven through its number box, buttons and the call file; checked through
// the status panel, the buttons and the simulator's log.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "control_client.h"
#include "uidriver.h"
#include "win/registry_settings.h"
#include "../../../dialer/res/resource.h"

namespace {

using namespace std::chrono_literals;
using namespace uidriver;
namespace sim = dorvane::linesim::control;

constexpr const wchar_t* kKey = L"Software\\CTI\\Dorvane";

constexpr const char* kWorld = R"([location]
country_code = 49
area_code = 0711

[device 0]
name = ISDN Line 1
called_id = yes
connected_id = yes

[translate]
+49 (0)* * = 0$1$2 | CANONICAL LONGDISTANCE
)";

void EraseSettings() { RegDeleteTreeW(HKEY_CURRENT_USER, kKey); }

std::string TempFile(const char* name) {
  wchar_t folder[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, folder);
  return narrow(folder) + name;
}

class DialingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EraseSettings();
    settings_ = std::make_unique<dorvane::win::RegistrySettingsBackend>(HKEY_CURRENT_USER, kKey);
    Set("Program", "language", "1");  // English
    Set("Nummern", "Anlage", "12345");
  }

  void TearDown() override {
    if (dorvane_.running()) {
      if (tray_) PostMessageW(tray_, WM_COMMAND, IDM_BEENDEN2, 0);
      if (!dorvane_.wait_exit(5s)) dorvane_.kill();
    }
    settings_.reset();
    EraseSettings();
  }

  void Set(const char* section, const char* ident, const std::string& value) {
    ASSERT_TRUE(settings_->Write(section, ident, value));
  }
  std::optional<std::string> Get(const char* section, const char* ident) { return settings_->Read(section, ident); }

  // Starts Dorvane, waits for the open line and shows the dial window.
  void Start() {
    LaunchOptions options;
    options.program = beside_this_program("Dorvane.exe");
    options.env = {{"DORVANE_LINESIM_CONFIG", sim_.config()},
                   {"DORVANE_LINESIM_LOG", sim_.log()},
                   {"WINEDLLOVERRIDES", "mscoree,mshtml=;tapi32=n,b"}};
    dorvane_ = Process::start(options);
    ASSERT_TRUE(dorvane_.started());
    dial_ = find_window({.class_name = "TMainform", .process_id = dorvane_.id()}, 10s);
    tray_ = find_window({.class_name = "TForm2", .process_id = dorvane_.id()}, 10s);
    ASSERT_NE(dial_, nullptr);
    ASSERT_NE(tray_, nullptr);
    ASSERT_TRUE(wait_until([&] { return control_text(dial_, IDC_LABEL1) == "ISDN Line 1"; }, 10s));
    ASSERT_TRUE(wait_until([&] { return window_rect(dial_).top != -500; }, 5s));
    toolbar_ = control(dial_, IDC_TOOLBAR1);
    ASSERT_NE(toolbar_, nullptr);
  }

  void Show() {
    PostMessageW(tray_, WM_COMMAND, IDM_ANZEIGEN1, 0);
    ASSERT_TRUE(wait_until([&] { return is_visible(dial_); }));
  }

  HWND Edit1Box() { return control_by_class(control(dial_, IDC_EDIT1), "Edit"); }

  // Types the text into the number box as keystrokes would.
  void Type(const std::string& text) {
    HWND edit = Edit1Box();
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(post_text(edit, text));
    ASSERT_TRUE(wait_until([&] { return control_text(dial_, IDC_EDIT1) == text; }));
  }

  HWND Button(int id) { return control(toolbar_, id); }
  bool Enabled(int id) { return is_enabled(Button(id)); }
  // drop, answer, dial, clipboard as "1"/"0".
  std::string Buttons() {
    std::string out;
    for (int id : {IDC_BITBTN1, IDC_BITBTN3, IDC_BITBTN2, IDC_BITBTN4}) out += Enabled(id) ? '1' : '0';
    return out;
  }

  std::string Panel1() {
    return status_text(control(dial_, IDC_STATUSBAR1), 0).value_or("<unreadable>");
  }
  bool WaitPanel1(const std::string& text, Millis timeout = 5s) {
    return wait_until([&] { return Panel1() == text; }, timeout);
  }

  bool Command(const std::string& command) { return sim::sendCommand(command, sim_.config()).ok; }

  std::optional<std::pair<size_t, dorvane::linesim::LogEntry>> WaitLog(const std::string& text, size_t from = 0,
                                                                       DWORD timeout = 5000) {
    return sim::waitForLogText(sim_.log(), text, timeout, from);
  }
  size_t LogSize() { return sim::readLogLines(sim_.log()).size(); }

  sim::SimFiles sim_{kWorld, "dialing"};
  std::unique_ptr<dorvane::win::RegistrySettingsBackend> settings_;
  Process dorvane_;
  HWND dial_ = nullptr;
  HWND tray_ = nullptr;
  HWND toolbar_ = nullptr;
};

TEST_F(DialingTest, ATypedNumberIsDialledPreparedAndThePanelFollowsTheFarEnd) {
  Start();
  Show();
  EXPECT_EQ(Buttons(), "0001");
  Type("0711 / 123");
  ASSERT_TRUE(wait_until([&] { return Enabled(IDC_BITBTN2); }));
  ASSERT_TRUE(press_button(toolbar_, IDC_BITBTN2));

  const auto made = WaitLog("lineMakeCallA");
  ASSERT_TRUE(made);
  EXPECT_EQ(made->second.get("dest"), "00711123");
  EXPECT_TRUE(WaitPanel1("Free...00711123 ")) << Panel1();
  EXPECT_EQ(Buttons(), "1000");
  EXPECT_EQ(Get("ManuellCombo", "1"), "0711 / 123");

  ASSERT_TRUE(Command("answer"));
  EXPECT_TRUE(WaitPanel1("Connected...00711123 ")) << Panel1();
  EXPECT_EQ(Buttons(), "1000");

  ASSERT_TRUE(Command("hangup"));
  EXPECT_TRUE(WaitPanel1(" ")) << Panel1();
  EXPECT_TRUE(wait_until([&] { return Buttons() == "0011"; })) << Buttons();
  EXPECT_TRUE(WaitLog("lineDeallocateCall"));
  save_screenshot(shot_path("dialing-after-call"), dial_);
}

TEST_F(DialingTest, EnterInTheNumberBoxDialsAPlusNumberThroughTheTranslation) {
  Start();
  Show();
  Type("+49 (0)711 123-45");
  ASSERT_TRUE(activate(dial_, Edit1Box()));
  ASSERT_TRUE(post_key(Edit1Box(), VK_RETURN));
  const auto made = WaitLog("lineMakeCallA");
  ASSERT_TRUE(made);
  EXPECT_EQ(made->second.get("dest"), "071112345");
  EXPECT_TRUE(WaitLog("lineTranslateAddressA"));
  // Dropped from the button.
  ASSERT_TRUE(wait_until([&] { return Enabled(IDC_BITBTN1); }));
  ASSERT_TRUE(press_button(toolbar_, IDC_BITBTN1));
  EXPECT_TRUE(WaitLog("lineDrop", made->first));
  EXPECT_TRUE(WaitPanel1(" ")) << Panel1();
}

TEST_F(DialingTest, AnIncomingCallShowsTheWindowWithItsNumberAndIsAnsweredAndDropped) {
  Set("Fenster", "kommend", "1");
  Start();
  ASSERT_FALSE(is_visible(dial_));
  ASSERT_TRUE(Command("ring -"));
  EXPECT_TRUE(wait_until([&] { return is_visible(dial_); }));
  EXPECT_TRUE(WaitLog("lineAccept"));
  ASSERT_TRUE(Command("callerid \"0711 555\""));
  EXPECT_TRUE(WaitPanel1("Incoming call...0711555 ")) << Panel1();
  EXPECT_EQ(Buttons(), "1100");
  save_screenshot(shot_path("dialing-incoming"), dial_);

  ASSERT_TRUE(press_button(toolbar_, IDC_BITBTN3));
  EXPECT_TRUE(WaitLog("lineAnswer"));
  EXPECT_TRUE(WaitPanel1("Connected...0711555 ")) << Panel1();
  EXPECT_EQ(Buttons(), "1000");

  ASSERT_TRUE(press_button(toolbar_, IDC_BITBTN1));
  EXPECT_TRUE(WaitLog("lineDrop"));
  EXPECT_TRUE(WaitPanel1(" ")) << Panel1();
  EXPECT_TRUE(wait_until([&] { return Buttons() == "0001"; })) << Buttons();
}

TEST_F(DialingTest, ACallFileIsDialledAndDeleted) {
  const std::string path = TempFile("dorvane-call.txt");
  DeleteFileW(widen(path).c_str());
  Set("CallFile", "LookForCallFile", "1");
  Set("CallFile", "CallFileName", path);
  Start();
  {
    std::ofstream file(widen(path).c_str(), std::ios::binary);
    file << "Meier,0711 123\r\n0815\r\n";
  }
  const auto made = WaitLog("lineMakeCallA", 0, 8000);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->second.get("dest"), "00711123");
  EXPECT_TRUE(wait_until([&] { return GetFileAttributesW(widen(path).c_str()) == INVALID_FILE_ATTRIBUTES; }));
  DeleteFileW(widen(path).c_str());
}

TEST_F(DialingTest, AFailingLineMakeCallShowsItsErrorAndReopensTheLine) {
  Start();
  Show();
  ASSERT_TRUE(Command("fail lineMakeCall 0x80000048 once"));
  Type("0711");
  ASSERT_TRUE(wait_until([&] { return Enabled(IDC_BITBTN2); }));
  const size_t before = LogSize();
  ASSERT_TRUE(press_button(toolbar_, IDC_BITBTN2));
  EXPECT_TRUE(WaitPanel1("Error lineMakeCall")) << Panel1();
  const auto shutdown = WaitLog("lineShutdown", before);
  ASSERT_TRUE(shutdown);
  const auto open = WaitLog("lineOpenA", shutdown->first);
  ASSERT_TRUE(open);
  EXPECT_EQ(open->second.result, 0u);
  EXPECT_TRUE(wait_until([&] { return control_text(dial_, IDC_LABEL1) == "ISDN Line 1"; }));
  EXPECT_TRUE(wait_until([&] { return Buttons() == "0011"; })) << Buttons();
}

TEST_F(DialingTest, AMakeCallRequestIsDialled) {
  Start();
  ASSERT_TRUE(WaitLog("lineRegisterRequestRecipient"));
  ASSERT_TRUE(Command("request \"0711 / 123\" name=Meier"));
  EXPECT_TRUE(WaitLog("lineGetRequestA"));
  const auto made = WaitLog("lineMakeCallA");
  ASSERT_TRUE(made);
  EXPECT_EQ(made->second.get("dest"), "0711123");
  EXPECT_TRUE(WaitPanel1("Free...0711123 ")) << Panel1();
}

}  // namespace

#include "dorvane_harness.h"

#include <cstdio>

#include <objbase.h>

#include "../../dialer/res/resource.h"

namespace dorvanetest {

using namespace std::chrono_literals;
using namespace uidriver;
namespace sim = dorvane::linesim::control;

void EraseSettings() { RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey); }

DorvaneTest::DorvaneTest(const std::string& world, const std::string& tag) : sim_(world, tag) {}

void DorvaneTest::SetUp() { OpenSettings(); }

void DorvaneTest::TearDown() {
  EndDorvane();
  CloseSettings();
}

void DorvaneTest::OpenSettings() {
  EraseSettings();
  settings_ = std::make_unique<dorvane::win::RegistrySettingsBackend>(HKEY_CURRENT_USER, kSettingsKey);
}

void DorvaneTest::CloseSettings() {
  settings_.reset();
  EraseSettings();
}

void DorvaneTest::ResetSettings() {
  CloseSettings();
  settings_ = std::make_unique<dorvane::win::RegistrySettingsBackend>(HKEY_CURRENT_USER, kSettingsKey);
}

void DorvaneTest::Set(const char* section, const char* ident, const std::string& value) {
  ASSERT_TRUE(settings_->Write(section, ident, value));
}

std::optional<std::string> DorvaneTest::Get(const char* section, const char* ident) {
  return settings_->Read(section, ident);
}

std::string DorvaneTest::StoredWindow() {
  std::string position;
  for (const char* ident : {"left", "top", "width", "height"}) {
    if (!position.empty()) position += ',';
    position += Get("Window", ident).value_or("?");
  }
  return position;
}

void DorvaneTest::SetUpForAutomation() {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  OpenSettings();
  ASSERT_NO_FATAL_FAILURE(KnownUser("1"));
  sim_.exportToEnvironment();
  ASSERT_EQ(RunDorvane("/REGSERVER"), std::optional<DWORD>(0));
}

void DorvaneTest::KnownUser(const char* language) {
  Set("Program", "language", language);
  Set("Nummern", "Anlage", "12345");
}

Process DorvaneTest::StartProgram(const Env& extra) const {
  LaunchOptions options;
  options.program = beside_this_program("Dorvane.exe");
  options.env = {{"DORVANE_LINESIM_CONFIG", sim_.config()},
                 {"DORVANE_LINESIM_LOG", sim_.log()},
                 {"DORVANE_LINESIM_ANNOUNCE", sim_.announce()},
                 {"WINEDLLOVERRIDES", "mscoree,mshtml=;tapi32=n,b"}};
  options.env.insert(options.env.end(), extra.begin(), extra.end());
  return Process::start(options);
}

std::optional<DWORD> DorvaneTest::RunDorvane(const std::string& argument) const {
  LaunchOptions options;
  options.program = beside_this_program("Dorvane.exe");
  options.args = {argument};
  Process run = Process::start(options);
  if (!run.started()) return std::nullopt;
  return run.wait_exit(20s);
}

DWORD DorvaneTest::AnnouncedProcess(Millis timeout) const {
  HWND simulator = sim::waitForSimulator(sim_.announce(), 0, static_cast<DWORD>(timeout.count()));
  return simulator ? window_process_id(simulator) : 0;
}

void DorvaneTest::Launch(const Env& extra) {
  dorvane_ = StartProgram(extra);
  ASSERT_TRUE(dorvane_.started());
  dial_ = find_window({.class_name = "TMainform", .process_id = dorvane_.id()});
  tray_ = find_window({.class_name = "TForm2", .process_id = dorvane_.id()});
  ASSERT_NE(dial_, nullptr);
  ASSERT_NE(tray_, nullptr);
}

void DorvaneTest::EndDorvane() {
  if (!dorvane_.running()) return;
  if (tray_) PostMessageW(tray_, WM_COMMAND, IDM_BEENDEN2, 0);
  // Only a Dorvane that never ends is killed: under Wine a killed COM server
  // leaves its class registration behind for every later test.
  if (!dorvane_.wait_exit(uidriver::kDefaultTimeout)) dorvane_.kill();
}

void DorvaneTest::TrayCommand(int id) {
  ASSERT_TRUE(PostMessageW(tray_, WM_COMMAND, static_cast<WPARAM>(id), 0));
}

void DorvaneTest::FindToolbar() {
  toolbar_ = control(dial_, IDC_TOOLBAR1);
  ASSERT_NE(toolbar_, nullptr);
}

std::string DorvaneTest::Label1() { return control_text(dial_, IDC_LABEL1).value_or("<unreadable>"); }

bool DorvaneTest::WaitLabel1(const std::string& text, Millis timeout) {
  return wait_until([&] { return Label1() == text; }, timeout);
}

bool DorvaneTest::WaitPositioned() {
  if (!wait_until([&] { return window_rect(dial_).top != -500; })) return false;
  // Placing the window is only the first step of Timer2's handler: the link
  // and hotkey registrations follow in the same handler. The dial window
  // answers a message only once that handler is over, so a test that goes on
  // now neither presses a hotkey before it is registered nor holds one (to
  // see whether it is taken) just when Dorvane registers it.
  DWORD_PTR ignored = 0;
  return SendMessageTimeoutW(dial_, WM_NULL, 0, 0, SMTO_NORMAL, static_cast<UINT>(kDefaultTimeout.count()),
                             &ignored) != 0;
}

std::string DorvaneTest::Panel1() {
  const auto held = status_text(control(dial_, IDC_STATUSBAR1), 0);
  if (!held) return "<unreadable>";
  // The panel centres its text, which the status bar keeps behind a tab.
  if (held->empty() || held->front() != '\t') return "<not centred>" + *held;
  return held->substr(1);
}

bool DorvaneTest::WaitPanel1(const std::string& text, Millis timeout) {
  return wait_until([&] { return Panel1() == text; }, timeout);
}

std::string DorvaneTest::Buttons() {
  std::string out;
  for (int id : {IDC_BITBTN1, IDC_BITBTN3, IDC_BITBTN2, IDC_BITBTN4}) out += Enabled(id) ? '1' : '0';
  return out;
}

bool DorvaneTest::Command(const std::string& command) {
  // The simulator in the Dorvane this test started (or, for one that COM or
  // the link adapter started, in whichever process announced one): it
  // announces itself at the first TAPI call and stays across line resets.
  const DWORD process = dorvane_.running() ? dorvane_.id() : 0;
  const auto result = sim::sendCommand(command, sim_, process);
  // What the simulator said tells a refused command from one that never
  // reached it.
  if (!result.ok) std::fprintf(stderr, "linectl %s: %s\n", command.c_str(), result.reply.c_str());
  if (!result.reached) {
    for (const auto& line : sim::readLogLines(sim_.announce())) std::fprintf(stderr, "  announced: %s\n", line.c_str());
  }
  return result.ok;
}

LogHit DorvaneTest::WaitLog(const std::string& text, std::size_t from, DWORD timeout) {
  return sim::waitForLogText(sim_.log(), text, timeout, from);
}

bool DorvaneTest::LogHas(const std::string& text, std::size_t from, DWORD timeout) {
  return WaitLog(text, from, timeout).has_value();
}

std::size_t DorvaneTest::LogSize() { return sim::readLogLines(sim_.log()).size(); }

std::size_t DorvaneTest::CountLog(const std::string& text) {
  std::size_t n = 0;
  for (const std::string& line : sim::readLogLines(sim_.log())) {
    if (line.find(text) != std::string::npos) ++n;
  }
  return n;
}

}  // namespace dorvanetest

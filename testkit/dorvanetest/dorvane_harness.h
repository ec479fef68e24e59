// The shared fixture of the tests that run Dorvane.exe end to end: a line
// simulator world, Dorvane's settings under HKCU\Software\CTI\Dorvane (gone
// before and after each case), Dorvane.exe started from the bin folder on the
// simulated line, its dial and tray windows, the status panel and the
// simulator's log and commands.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "control_client.h"
#include "uidriver.h"
#include "win/registry_settings.h"

namespace dorvanetest {

using Env = std::vector<std::pair<std::string, std::string>>;
using LogHit = std::optional<std::pair<std::size_t, dorvane::linesim::LogEntry>>;

// Where Dorvane keeps its settings, under HKEY_CURRENT_USER.
inline constexpr const wchar_t* kSettingsKey = L"Software\\CTI\\Dorvane";
void EraseSettings();

// One line, "ISDN Line 1", that reports the called and connected numbers, in
// area 0711 of Germany.
inline constexpr const char* kOneLineWorld = R"([location]
country_code = 49
area_code = 0711

[device 0]
name = ISDN Line 1
called_id = yes
connected_id = yes
)";

// The same line with the translation of "+49 (0)..." numbers.
inline const std::string kOneLineTranslatingWorld = std::string(kOneLineWorld) + R"(
[translate]
+49 (0)* * = 0$1$2 | CANONICAL LONGDISTANCE
)";

class DorvaneTest : public ::testing::Test {
 protected:
  // `world` is the simulator's configuration; `tag` names its files.
  DorvaneTest(const std::string& world, const std::string& tag);

  // Fresh settings; at the end the running Dorvane is closed and the
  // settings are gone again.
  void SetUp() override;
  void TearDown() override;

  // Settings.
  void OpenSettings();   // erases them and opens the store
  void CloseSettings();  // closes the store and erases them
  void ResetSettings();  // both
  void Set(const char* section, const char* ident, const std::string& value);
  std::optional<std::string> Get(const char* section, const char* ident);
  // The stored window position as "left,top,width,height".
  std::string StoredWindow();
  // A user who has chosen a language and entered the own number.
  void KnownUser(const char* language = "1");
  // For tests that let COM or the link adapter start Dorvane: COM on this
  // thread, fresh settings of an English user, the simulated line for
  // whatever starts, and the class registered. The caller uninitialises COM.
  void SetUpForAutomation();

  // Dorvane.exe from the bin folder on this world, with `extra` in its
  // environment.
  uidriver::Process StartProgram(const Env& extra = {}) const;
  // Runs Dorvane.exe from the bin folder with one argument (e.g.
  // "/REGSERVER") in this process's environment; its exit code, or nothing
  // when it did not start or end within 20 seconds.
  std::optional<DWORD> RunDorvane(const std::string& argument) const;
  // The process whose line simulator announced itself last (a Dorvane that
  // COM or the link adapter started), waiting up to `timeout` for one; 0
  // when none did.
  DWORD AnnouncedProcess(uidriver::Millis timeout = uidriver::kDefaultTimeout) const;
  // Starts Dorvane and finds its dial and tray windows.
  void Launch(const Env& extra = {});
  // Closes a running Dorvane from its tray menu, or kills it.
  void EndDorvane();
  void TrayCommand(int id);
  // Finds the button bar of the dial window.
  void FindToolbar();

  std::string Label1();
  bool WaitLabel1(const std::string& text, uidriver::Millis timeout = uidriver::kDefaultTimeout);
  // Timer2 has placed the window (it is no longer at -500,-500) and has
  // done the rest of its start-up work.
  bool WaitPositioned();
  // The status panel's text as shown; marked "<not centred>" when the panel
  // would not centre it.
  std::string Panel1();
  bool WaitPanel1(const std::string& text, uidriver::Millis timeout = uidriver::kDefaultTimeout);
  HWND Button(int id) { return uidriver::control(toolbar_, id); }
  bool Enabled(int id) { return uidriver::is_enabled(Button(id)); }
  // drop, answer, dial, clipboard as "1"/"0".
  std::string Buttons();

  // The simulator. The waits' bounds are ceilings for a loaded machine: a
  // test that expects nothing passes its own short bound.
  bool Command(const std::string& command);
  LogHit WaitLog(const std::string& text, std::size_t from = 0, DWORD timeout = kLogTimeout);
  bool LogHas(const std::string& text, std::size_t from = 0, DWORD timeout = kLogTimeout);
  static constexpr DWORD kLogTimeout = static_cast<DWORD>(uidriver::kDefaultTimeout.count());
  std::size_t LogSize();
  // Log lines that hold `text`.
  std::size_t CountLog(const std::string& text);

  dorvane::linesim::control::SimFiles sim_;
  std::unique_ptr<dorvane::win::RegistrySettingsBackend> settings_;
  uidriver::Process dorvane_;
  HWND dial_ = nullptr;
  HWND tray_ = nullptr;
  HWND toolbar_ = nullptr;
};

}  // namespace dorvanetest

// The start-up registrations of the dial window: the Office add-ins, the
// link schemes and browser entries under the current user's root, and the
// hotkeys.
#pragma once

#include <windows.h>

#include "addin_registration.h"
#include "dial_settings.h"
#include "dial_window_ports.h"
#include "hotkeys.h"
#include "settings_store.h"
#include "win/platform_win.h"

namespace dorvane::win {

class WinStartupRegistrations final : public StartupRegistrations {
 public:
  WinStartupRegistrations(const SettingsStore& settings, const Environment& environment, WinLanguages& languages)
      : settings_(settings), environment_(environment), languages_(languages) {}
  ~WinStartupRegistrations() override;
  WinStartupRegistrations(const WinStartupRegistrations&) = delete;
  WinStartupRegistrations& operator=(const WinStartupRegistrations&) = delete;

  // The dial window's fields hold the browser switches; until it is attached
  // the registrations do nothing.
  void AttachDialWindow(const DialWindowSettings& fields) { fields_ = &fields; }

  // The hotkeys' module; until it is attached there are no hotkeys.
  void AttachHotkeys(DialWindowHotkeys& hotkeys) { hotkeys_ = &hotkeys; }

  // The first run, at start-up, waits its 100 ms on the message loop rather
  // than blocking it; every later run (the settings dialog's) blocks as
  // before. A run still waiting is finished at once by a later run and when
  // this object goes at the end of the program.
  void RegisterAddins() override;
  void RegisterProtocols() override;
  void RegisterHotkeys() override;
  void UnregisterHotkeys() override;

 private:
  const SettingsStore& settings_;
  const Environment& environment_;
  WinLanguages& languages_;
  const DialWindowSettings* fields_ = nullptr;
  DialWindowHotkeys* hotkeys_ = nullptr;

  static void CALLBACK AddinWaitOver(HWND, UINT, UINT_PTR, DWORD);
  void FinishAddins();
  bool addins_started_ = false;
  UINT_PTR addin_timer_ = 0;
  AddinRegistrationPlan addin_plan_;
};

}  // namespace dorvane::win

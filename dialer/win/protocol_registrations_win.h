// The start-up registrations of the dial window: the link schemes and
// browser entries under the current user's root (the Office add-ins and the
// hotkeys have nothing behind them yet).
#pragma once

#include "dial_settings.h"
#include "dial_window_ports.h"
#include "settings_store.h"
#include "win/platform_win.h"

namespace dorvane::win {

class WinStartupRegistrations final : public StartupRegistrations {
 public:
  WinStartupRegistrations(const SettingsStore& settings, const Environment& environment, WinLanguages& languages)
      : settings_(settings), environment_(environment), languages_(languages) {}

  // The dial window's fields hold the browser switches; until it is attached
  // the registrations do nothing.
  void AttachDialWindow(const DialWindowSettings& fields) { fields_ = &fields; }

  void RegisterAddins() override {}
  void RegisterProtocols() override;
  void RegisterHotkeys() override {}

 private:
  const SettingsStore& settings_;
  const Environment& environment_;
  WinLanguages& languages_;
  const DialWindowSettings* fields_ = nullptr;
};

}  // namespace dorvane::win

// The tray form TForm2: the program's main window, invisible apart from its
// notification-area icon and menu. Every show and hide of the dial window goes
// through its two menu handlers.
#pragma once

#include "dial_window_ports.h"
#include "settings_store.h"

namespace dorvane {

class TMainform;

inline constexpr int kResetLeft = 10;
inline constexpr int kResetTop = 10;
inline constexpr int kTrayHideDelayMs = 100;

class TForm2 {
 public:
  TForm2(SettingsStore& settings, TrayFormView& view) : settings_(settings), view_(view) {}
  TForm2(const TForm2&) = delete;
  TForm2& operator=(const TForm2&) = delete;

  void AttachDialWindow(TMainform& dial) { dial_ = &dial; }

  void FormCreate();
  void Timer1Timer();
  void Anzeigen1Click();
  void Verbergen1Click();
  void Einstellungen1Click();
  void TAPIReset2Click();
  void Positionzurcksetzen1Click();
  void Beenden2Click();
  void TrayIcon1DblClick();
  void FormClose();
  // The application-wide minimise and restore.
  void HideOnMinimize() { Verbergen1Click(); }
  void ShowOnRestore() { Anzeigen1Click(); }

  // Started by the dial window's start-up positioning.
  void StartTimer1() { view_.StartTimer1(kTrayHideDelayMs); }
  void Close() { view_.Close(); }

 private:
  SettingsStore& settings_;
  TrayFormView& view_;
  TMainform* dial_ = nullptr;
};

}  // namespace dorvane

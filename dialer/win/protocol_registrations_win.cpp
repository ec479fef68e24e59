#include "win/protocol_registrations_win.h"

#include <string>
#include <vector>

#include "addin_registration.h"
#include "language.h"
#include "protocol_registration.h"
#include "win/addin_registration_win.h"
#include "win/exception_guard.h"
#include "win/registry_win.h"

namespace dorvane::win {

namespace {
// The one waiting run of the program (there is one dial window).
WinStartupRegistrations* g_waiting = nullptr;
}  // namespace

WinStartupRegistrations::~WinStartupRegistrations() {
  GuardCallback([this] { FinishAddins(); });
}

void WinStartupRegistrations::RegisterAddins() {
  FinishAddins();
  WinAddinPlatform platform;
  if (addins_started_) {
    dorvane::RegisterAddins(settings_, platform);
    return;
  }
  addins_started_ = true;
  addin_plan_ = PlanAddinRegistration(settings_, platform);
  addin_timer_ = SetTimer(nullptr, 0, 100, AddinWaitOver);
  if (addin_timer_ == 0) {
    ::Sleep(100);
    WriteAddinKeys(platform.CurrentUser(), platform.LocalMachine(), addin_plan_.office_version, addin_plan_.switches);
    return;
  }
  g_waiting = this;
}

void CALLBACK WinStartupRegistrations::AddinWaitOver(HWND, UINT, UINT_PTR, DWORD) {
  GuardCallback([] {
    if (g_waiting) g_waiting->FinishAddins();
  });
}

void WinStartupRegistrations::FinishAddins() {
  if (addin_timer_ == 0) return;
  KillTimer(nullptr, addin_timer_);
  addin_timer_ = 0;
  if (g_waiting == this) g_waiting = nullptr;
  WinAddinPlatform platform;
  WriteAddinKeys(platform.CurrentUser(), platform.LocalMachine(), addin_plan_.office_version, addin_plan_.switches);
}

void WinStartupRegistrations::RegisterHotkeys() {
  if (!hotkeys_) return;
  hotkeys_->UnregisterHotkeys();
  hotkeys_->RegisterHotkeys();
}

void WinStartupRegistrations::UnregisterHotkeys() {
  if (hotkeys_) hotkeys_->UnregisterHotkeys();
}

void WinStartupRegistrations::RegisterProtocols() {
  if (!fields_) return;
  ProtocolSwitches browsers;
  browsers.ie_context = fields_->IE_context;
  browsers.firefox_context = fields_->firefox_context;
  browsers.chrome_context = fields_->chrome_context;

  ProtocolRegistration registration;
  registration.switches = ReadProtocolSwitches(settings_, browsers);
  registration.program_folder = environment_.ProgramFolder() + "\\";
  registration.dial_text = languages_.Word(msg::kDial);
  TMultiLang& words = languages_.DialWords();
  for (int language = 0; language < words.Languages(); ++language)
    registration.dial_texts_all_languages.push_back(words.GetWordIn(msg::kDial, language));

  Win32Registry hkcu(HKEY_CURRENT_USER);
  dorvane::RegisterProtocols(hkcu, registration);
}

}  // namespace dorvane::win

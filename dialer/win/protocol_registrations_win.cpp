#include "win/protocol_registrations_win.h"

#include <string>
#include <vector>

#include "addin_registration.h"
#include "language.h"
#include "protocol_registration.h"
#include "win/addin_registration_win.h"
#include "win/registry_win.h"

namespace dorvane::win {

void WinStartupRegistrations::RegisterAddins() {
  WinAddinPlatform platform;
  dorvane::RegisterAddins(settings_, platform);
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

// `RegisterProtocols`: the link schemes "phone", "callto", "skype" and "tel"
// that start dvphoneadapter.exe, the default-programs entries, and the
// browser entries for dialling the selected number. Everything lies under
// the current user's root; each group runs in its own guard.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "registry_plan.h"
#include "settings_store.h"

namespace dorvane {

inline constexpr std::string_view kAdapterFileName = "dvphoneadapter.exe";

// The switches of one run.
struct ProtocolSwitches {
  // Settings section "IE", read at each run.
  bool phone = true;
  bool callto = false;
  bool skype = false;
  bool tel = false;
  bool protocol_handler = false;
  // The browser switches as the dial window holds them in memory.
  bool ie_context = true;
  bool firefox_context = true;
  bool chrome_context = false;
};

// Reads "IE" "phone", "callto", "skype", "tel", "protocol_handler"; the
// browser switches are left as given.
ProtocolSwitches ReadProtocolSwitches(const SettingsStore& settings, ProtocolSwitches browsers);

// Installation values of the browser extensions installed with the program.
struct BrowserExtensions {
  std::string firefox_id = "dialselected@dorvane.cti";
  std::string firefox_package = "dorvane_dial.xpi";
  std::string chrome_id = "fkmjbnoedhlpgcaijabjcfmnlkhpeoad";  // 32 letters a-p
  std::string chrome_update_url = "https://clients2.google.com/service/update2/crx";
};

struct ProtocolRegistration {
  ProtocolSwitches switches;
  // The program's folder with a trailing backslash.
  std::string program_folder;
  // The "@dial" text in the active language, and in every language the
  // program has: the Internet Explorer entry under each of these names is
  // removed first, so a language change leaves no stale entry.
  std::string dial_text;
  std::vector<std::string> dial_texts_all_languages;
  BrowserExtensions extensions;
};

// The open command: the quoted adapter path, a blank, the quoted %1.
std::string AdapterOpenCommand(std::string_view program_folder);
// "URL: Phone Protocol", "URL: callto Protocol", ...
std::string SchemeDescription(std::string_view scheme);
std::string SchemeKey(std::string_view scheme);  // "Software\classes\<scheme>"

// Writes and deletes the keys; reports nothing. `hkcu` is the current user's root.
void RegisterProtocols(RegistryPort& hkcu, const ProtocolRegistration& registration);

// The groups one by one (each throws RegistryFailure when a write fails).
void WriteSchemeKeys(RegistryPort& hkcu, std::string_view scheme, std::string_view program_folder);
void WriteDefaultProgramsKeys(RegistryPort& hkcu, std::string_view program_folder);
void WriteBrowserEntries(RegistryPort& hkcu, const ProtocolRegistration& registration);

}  // namespace dorvane

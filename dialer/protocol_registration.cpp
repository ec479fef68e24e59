/*
 * Connects phone links and browser menus to the dialer by writing registry keys under the current
 * user. RegisterProtocols walks through independent groups: one per enabled scheme, the
 * default-programs entries, then the browser entries. Inside a group the Must helpers throw at the
 * first refused write and Guarded swallows that, so later groups still run. Nothing is rolled
 * back: what a group wrote before its failure stays.
 */
#include "protocol_registration.h"

#include <initializer_list>

namespace dorvane {

namespace {

constexpr std::string_view kClasses = "Software\\classes\\";
constexpr std::string_view kMenuExt = "Software\\Microsoft\\Internet Explorer\\MenuExt\\";
constexpr std::string_view kFirefoxExtensions = "Software\\Mozilla\\Firefox\\Extensions";
constexpr std::string_view kChromeExtensions = "Software\\Google\\Chrome\\Extensions\\";
constexpr std::string_view kAdapterName = "dvphoneadapter";
constexpr std::string_view kAdapterClass = "dvphoneadapter.callto";
constexpr std::uint32_t kContextsTextAndLinks = 48;

std::string Cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) out.append(part);
  return out;
}

// (Cat joins texts; GCC 12 warns wrongly (-Wrestrict) on literal + std::string.)

// One guarded group: a failed write ends the group, silently.
template <typename Work>
void Guarded(Work&& work) {
  // Catches RegistryFailure alone; any other exception, such as bad_alloc, leaves
  // RegisterProtocols and skips the remaining groups.
  try {
    work();
  } catch (const RegistryFailure&) {
  }
}

}  // namespace

ProtocolSwitches ReadProtocolSwitches(const SettingsStore& settings, ProtocolSwitches browsers) {
  ProtocolSwitches s = browsers;
  s.phone = settings.ReadSwitch("IE", "phone", true);
  s.callto = settings.ReadSwitch("IE", "callto", false);
  s.skype = settings.ReadSwitch("IE", "skype", false);
  s.tel = settings.ReadSwitch("IE", "tel", false);
  s.protocol_handler = settings.ReadSwitch("IE", "protocol_handler", false);
  return s;
}

std::string AdapterOpenCommand(std::string_view program_folder) {
  return Cat({"\"", program_folder, kAdapterFileName, "\" \"%1\""});
}

std::string SchemeDescription(std::string_view scheme) {
  if (scheme == "phone") return "URL: Phone Protocol";
  return Cat({"URL: ", scheme, " Protocol"});
}

std::string SchemeKey(std::string_view scheme) { return Cat({kClasses, scheme}); }

void WriteSchemeKeys(RegistryPort& hkcu, std::string_view scheme, std::string_view program_folder) {
  const std::string key = SchemeKey(scheme);
  // Clearing the tree first drops subkeys and values another handler left under this scheme, which
  // the writes below would not overwrite.
  MustDeleteTree(hkcu, key);
  MustSetString(hkcu, key, "", SchemeDescription(scheme));
  MustSetString(hkcu, key, "URL Protocol", "");
  MustSetString(hkcu, key + "\\DefaultIcon", "", Cat({"\"", program_folder, kAdapterFileName, "\""}));
  MustSetString(hkcu, key + "\\shell\\open", "", "");
  MustSetString(hkcu, key + "\\shell\\open\\command", "", AdapterOpenCommand(program_folder));
}

void WriteDefaultProgramsKeys(RegistryPort& hkcu, std::string_view program_folder) {
  for (std::string_view scheme : {"tel", "callto", "skype"}) {
    // No tree is deleted here, so an open command that WriteSchemeKeys stored under the same
    // scheme earlier in the run survives.
    MustSetString(hkcu, SchemeKey(scheme), "", SchemeDescription(scheme));
    MustSetString(hkcu, SchemeKey(scheme), "URL Protocol", "");
  }
  const std::string adapter_class = Cat({kClasses, kAdapterClass});
  MustCreateKey(hkcu, adapter_class);
  MustCreateKey(hkcu, adapter_class + "\\Shell");
  MustCreateKey(hkcu, adapter_class + "\\Shell\\Open");
  MustSetString(hkcu, adapter_class + "\\Shell\\Open\\Command", "", AdapterOpenCommand(program_folder));

  const std::string capabilities = Cat({"Software\\", kAdapterName, "\\Capabilities"});
  MustSetString(hkcu, capabilities, "ApplicationDescription", kAdapterName);
  MustSetString(hkcu, capabilities, "ApplicationName", kAdapterName);
  for (std::string_view scheme : {"callto", "tel", "skype"}) {
    MustSetString(hkcu, capabilities + "\\URLAssociations", scheme, kAdapterClass);
  }
  // Windows finds the capabilities through this value, whose text is the key path relative to the
  // root; each association there names the adapter class that holds the open command.
  MustSetString(hkcu, "Software\\RegisteredApplications", kAdapterName, capabilities);
}

void WriteBrowserEntries(RegistryPort& hkcu, const ProtocolRegistration& r) {
  // Internet Explorer: the entry is named after the menu text, which depends
  // on the language; remove it under every language's name first.
  // An empty name would be the MenuExt key itself, with other programs' entries.
  for (const std::string& text : r.dial_texts_all_languages) {
    if (!text.empty()) MustDeleteTree(hkcu, Cat({kMenuExt, text}));
  }
  // Runs even with the switch off, which is how the entry disappears, and covers a dial_text
  // missing from the language list.
  if (!r.dial_text.empty()) MustDeleteTree(hkcu, Cat({kMenuExt, r.dial_text}));
  if (r.switches.ie_context && !r.dial_text.empty()) {
    const std::string key = Cat({kMenuExt, r.dial_text});
    MustSetString(hkcu, key, "", Cat({"file://", r.program_folder, "dialscript.htm"}));
    MustSetDword(hkcu, key, "Contexts", kContextsTextAndLinks);
  }

  if (r.switches.firefox_context) {
    MustSetString(hkcu, kFirefoxExtensions, r.extensions.firefox_id,
                  r.program_folder + "Firefox3\\" + r.extensions.firefox_package);
  } else if (hkcu.KeyExists(kFirefoxExtensions)) {
    MustDeleteValue(hkcu, kFirefoxExtensions, r.extensions.firefox_id);
  }

  const std::string chrome_key = Cat({kChromeExtensions, r.extensions.chrome_id});
  if (r.switches.chrome_context) {
    MustSetString(hkcu, chrome_key, "update_url", r.extensions.chrome_update_url);
  } else {
    MustDeleteTree(hkcu, chrome_key);
  }
}

void RegisterProtocols(RegistryPort& hkcu, const ProtocolRegistration& r) {
  const std::pair<std::string_view, bool> schemes[] = {
      {"phone", r.switches.phone}, {"callto", r.switches.callto}, {"skype", r.switches.skype}, {"tel", r.switches.tel}};
  // A scheme that is off is skipped, not removed: its keys from an earlier run stay.
  for (const auto& [scheme, on] : schemes) {
    if (on) Guarded([&] { WriteSchemeKeys(hkcu, scheme, r.program_folder); });
  }
  if (r.switches.protocol_handler) Guarded([&] { WriteDefaultProgramsKeys(hkcu, r.program_folder); });
  // Runs whatever the switches say, since a browser switch that is off means deleting its entry.
  // The browsers share one guard, so a failure at Internet Explorer also skips Firefox and Chrome.
  Guarded([&] { WriteBrowserEntries(hkcu, r); });
}

}  // namespace dorvane

/*
 * Registers one of two Office add-ins, command bar or ribbon, for each host, depending on the
 * Office version found. RegisterAddins first gathers the version and the switches into a plan,
 * pauses briefly, then has WriteAddinKeys clear and rewrite the keys. Clearing covers hosts that
 * are switched off too, so a changed switch or Office version leaves no old entry behind when the
 * deletion succeeds.
 */
#include "addin_registration.h"

#include <exception>
#include <utility>

namespace dorvane {

namespace {

// The trailing dot takes the version number, as in "Word.Application.16".
constexpr std::string_view kProbedHosts[] = {"Outlook.Application.", "Word.Application.", "Excel.Application."};
constexpr int kNewestProbed = 17;
constexpr int kOldestProbed = 10;

// The hosts of each add-in, in the order they are handled.
constexpr std::string_view kCommandBarHosts[] = {"Outlook", "Word", "Excel"};
constexpr std::string_view kRibbonHosts[] = {"Outlook", "Word", "Excel", "Access"};

// Any name other than the first three gets the Access switch, so a new host needs its own line
// here.
bool SwitchOf(const AddinSwitches& s, std::string_view host) {
  if (host == "Outlook") return s.outlook;
  if (host == "Word") return s.word;
  if (host == "Excel") return s.excel;
  return s.access;
}

void WriteRecord(RegistryPort& registry, const std::string& key, const OfficeAddinKeyRecord& record) {
  MustCreateKey(registry, key);
  for (const OfficeAddinKeyValue& value : record.Values()) {
    if (value.is_number) {
      MustSetDword(registry, key, value.name, value.number);
    } else {
      MustSetString(registry, key, value.name, value.text);
    }
  }
}

// One host's step: a failed write ends it, silently.
template <typename Work>
void Guarded(Work&& work) {
  // The catch sits around a single host, so a failure for Word still lets Excel be handled.
  try {
    work();
  } catch (const std::exception&) {
  }
}

}  // namespace

// Tries all three hosts for one version before going down to the next, so Word 16 beside Excel 14
// gives 16. A probe that throws counts as not registered, and 0 means no version from 17 down to
// 10 was found.
int ProbeOfficeVersion(const std::function<bool(const std::string&)>& prog_id_registered) {
  for (int version = kNewestProbed; version >= kOldestProbed; --version) {
    for (std::string_view host : kProbedHosts) {
      bool found = false;
      try {
        found = prog_id_registered(std::string(host) + std::to_string(version));
      } catch (const std::exception&) {
        found = false;
      }
      if (found) return version;
    }
  }
  return 0;
}

AddinSwitches ReadAddinSwitches(const SettingsStore& settings) {
  AddinSwitches s;
  s.outlook = settings.ReadSwitch("addins", "outlook", true);
  s.word = settings.ReadSwitch("addins", "Microsoft Word", false);
  s.excel = settings.ReadSwitch("addins", "Microsoft Excel", false);
  s.access = settings.ReadSwitch("addins", "Microsoft Access", false);
  return s;
}

void WriteAddinKeys(RegistryPort& hkcu, RegistryPort& hklm, int office_version, const AddinSwitches& switches) {
  // One loop below writes only when this is false, the other only when it is true, so a host never
  // gets both add-ins in one run. Access is only in the ribbon list and gets nothing from an older
  // Office.
  const bool ribbon = office_version >= kRibbonOfficeVersion;

  const OfficeAddinKeyRecord command_bar = CommandBarAddinRecord();
  for (std::string_view host : kCommandBarHosts) {
    Guarded([&] {
      const std::string key = OfficeAddinKeyPath(host, kCommandBarAddinProgId, AddinKeySpelling::LowerCase);
      hklm.DeleteTree(key);  // refused without administrator rights: ignored
      // Deleting first keeps values of an earlier record from surviving beside the new ones. If it
      // fails, the rest of this host's step is skipped.
      MustDeleteTree(hkcu, key);
      if (SwitchOf(switches, host) && !ribbon) WriteRecord(hkcu, key, command_bar);
    });
  }

  // The ribbon add-in lives under the current user only.
  const OfficeAddinKeyRecord ribbon_record = RibbonAddinRecord();
  for (std::string_view host : kRibbonHosts) {
    Guarded([&] {
      const std::string key = OfficeAddinKeyPath(host, kRibbonAddinProgId, AddinKeySpelling::LowerCase);
      MustDeleteTree(hkcu, key);
      if (SwitchOf(switches, host) && ribbon) WriteRecord(hkcu, key, ribbon_record);
    });
  }
}

AddinRegistrationPlan PlanAddinRegistration(const SettingsStore& settings, AddinRegistrationPlatform& platform) {
  AddinRegistrationPlan plan;
  plan.office_version =
      ProbeOfficeVersion([&](const std::string& prog_id) { return platform.ProgIdRegistered(prog_id); });
  plan.switches = ReadAddinSwitches(settings);
  return plan;
}

int RegisterAddins(const SettingsStore& settings, AddinRegistrationPlatform& platform) {
  const AddinRegistrationPlan plan = PlanAddinRegistration(settings, platform);
  platform.Sleep(100);
  WriteAddinKeys(platform.CurrentUser(), platform.LocalMachine(), plan.office_version, plan.switches);
  // The version found, not a sign of success: failed key writes are swallowed per host and do not
  // change it.
  return plan.office_version;
}

}  // namespace dorvane

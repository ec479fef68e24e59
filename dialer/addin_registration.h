// `RegisterAddins`: which of the two Office add-ins Office loads, and for
// which hosts. The installed Office version is found by probing the hosts'
// versioned ProgIDs; below version 14 the command-bar add-in is registered,
// from 14 on the ribbon add-in, each for the hosts switched on in section
// "addins", and every other key of both add-ins is deleted.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "office_addin_key.h"
#include "registry_plan.h"
#include "settings_store.h"

namespace dorvane {

// The first Office version with the ribbon add-in.
inline constexpr int kRibbonOfficeVersion = 14;

// `OfficeVersion`: the first of "Outlook.Application.N", "Word.Application.N",
// "Excel.Application.N" (N from 17 down to 10) that is registered gives N;
// 0 when none is. A probe that throws counts as not registered.
int ProbeOfficeVersion(const std::function<bool(const std::string&)>& prog_id_registered);

// The switches of section "addins", read at each run.
struct AddinSwitches {
  bool outlook = true;
  bool word = false;
  bool excel = false;
  bool access = false;  // the ribbon add-in only
};
AddinSwitches ReadAddinSwitches(const SettingsStore& settings);

// Writes and deletes the keys of both add-ins. `hkcu` and `hklm` are the
// current user's and the machine's roots. Each host of each add-in is handled
// in a guard of its own: a key that cannot be written ends only that host's
// step. A failed deletion under the machine's root (no administrator rights)
// is ignored.
void WriteAddinKeys(RegistryPort& hkcu, RegistryPort& hklm, int office_version, const AddinSwitches& switches);

// What RegisterAddins needs of the system.
class AddinRegistrationPlatform {
 public:
  virtual ~AddinRegistrationPlatform() = default;
  // `ProgIdRegistered`: COM maps the ProgID to a class on this machine.
  virtual bool ProgIdRegistered(const std::string& prog_id) = 0;
  // Waits without processing messages.
  virtual void Sleep(int milliseconds) = 0;
  virtual RegistryPort& CurrentUser() = 0;
  virtual RegistryPort& LocalMachine() = 0;
};

// What a run found before its wait: the Office version and the switches.
struct AddinRegistrationPlan {
  int office_version = 0;
  AddinSwitches switches;
};
AddinRegistrationPlan PlanAddinRegistration(const SettingsStore& settings, AddinRegistrationPlatform& platform);

// The whole run: version probe, switches, a wait of 100 ms, the keys.
// Returns the Office version found.
int RegisterAddins(const SettingsStore& settings, AddinRegistrationPlatform& platform);

}  // namespace dorvane

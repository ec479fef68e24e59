// The per-user Office add-in key: one key per host and ProgID under the
// current user's Office add-in keys, whose values tell Office to load the
// add-in. Dorvane.exe writes it for the hosts switched on in its settings, and
// the add-ins write the same record when they are registered as COM servers.
// Portable: the writers carry the values out through their own registry code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane {

// The two add-ins' ProgIDs as they appear in the key names.
inline constexpr std::string_view kCommandBarAddinProgId = "DorvaneAddin.DVCTIAddin_";  // first generation
inline constexpr std::string_view kRibbonAddinProgId = "Dorvaneaddin2.Dorvaneaddin2_";  // second generation

// Office loads the add-in when the host starts.
inline constexpr std::uint32_t kLoadAtStartup = 3;

// How the key path is spelled: "\Software\Microsoft\Office\<host>\AddIns\<ProgID>"
// as the add-ins write it, or with the fixed parts in lower case
// ("\software\microsoft\office\<host>\addins\<ProgID>") as Dorvane.exe writes
// it. Key names compare without regard to case, so both name the same key.
enum class AddinKeySpelling { Standard, LowerCase };

std::string OfficeAddinKeyPath(std::string_view host, std::string_view prog_id,
                               AddinKeySpelling spelling = AddinKeySpelling::Standard);

// One value of the key: a string or a 32-bit number.
struct OfficeAddinKeyValue {
  std::string name;
  bool is_number = false;
  std::string text;
  std::uint32_t number = 0;
  friend bool operator==(const OfficeAddinKeyValue&, const OfficeAddinKeyValue&) = default;
};

struct OfficeAddinKeyRecord {
  std::string friendly_name;
  std::string description;
  std::uint32_t load_behavior = kLoadAtStartup;
  std::uint32_t command_line_safe = 0;
  // Written only when set (the ribbon add-in's start mode).
  std::optional<std::string> adx_start_mode;

  // In the order they are written: "FriendlyName", "Description",
  // "CommandLineSafe", "LoadBehavior", then "ADXStartMode" when set.
  std::vector<OfficeAddinKeyValue> Values() const;
};

// The records Dorvane.exe writes: "Dorvane Addin" with an empty description
// for the command-bar add-in; "DorvaneAddinV2", "Dorvane Office Addin" and
// start mode "NORMAL" for the ribbon add-in. Both load at start-up.
OfficeAddinKeyRecord CommandBarAddinRecord();
OfficeAddinKeyRecord RibbonAddinRecord();

}  // namespace dorvane

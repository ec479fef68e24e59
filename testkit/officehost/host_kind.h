// The Office hosts the stand-in plays: their names, what Application.Name
// answers, the ribbons they ask an add-in for and where their add-ins are
// registered.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane::officehost {

enum class HostKind { Outlook, Word, Excel, Access };

// "Outlook", "Word", "Excel", "Access" (any case).
std::optional<HostKind> parse_host(std::string_view name);
// The name in the registry path: "Outlook", "Word", "Excel", "Access".
std::string host_name(HostKind host);
// What the host's Application.Name answers.
std::string application_name(HostKind host);
// "Software\Microsoft\Office\<host>\AddIns" under HKEY_CURRENT_USER.
std::string addins_key(HostKind host);

struct RibbonKind {
  std::string id;      // the ribbon id GetCustomUI gets
  std::string window;  // "explorer", "inspector" or "" for the one main window
  int item_class = 0;  // inspector kinds: the Outlook item class they show (0: any)
};
// The ribbons a host asks an add-in for, the main one first.
std::vector<RibbonKind> ribbons_of(HostKind host);

}  // namespace dorvane::officehost

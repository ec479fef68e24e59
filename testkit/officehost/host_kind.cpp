/*
 * Turns a host name into a HostKind and a HostKind into the strings and ribbon list that belong to
 * it. host_name is the base: parse_host matches against it, while application_name and addins_key
 * build on it, so a changed spelling there reaches all three. ribbons_of spells out its own ids
 * and must be edited separately.
 */
#include "host_kind.h"

#include "text.h"

namespace dorvane::officehost {

std::optional<HostKind> parse_host(std::string_view name) {
  // A new host has to join this list too, or its name parses to nullopt.
  for (HostKind h : {HostKind::Outlook, HostKind::Word, HostKind::Excel, HostKind::Access}) {
    // The whole name must match: "word" gives Word, "Microsoft Word" gives nullopt.
    if (EqualsIgnoreCase(name, host_name(h))) return h;
  }
  return std::nullopt;
}

std::string host_name(HostKind host) {
  switch (host) {
    case HostKind::Outlook: return "Outlook";
    case HostKind::Word: return "Word";
    case HostKind::Excel: return "Excel";
    case HostKind::Access: return "Access";
  }
  // Reached only by a value outside the four enumerators.
  return {};
}

std::string application_name(HostKind host) {
  // Outlook answers its bare name; the others carry the company's.
  return host == HostKind::Outlook ? "Outlook" : "Microsoft " + host_name(host);
}

std::string addins_key(HostKind host) {
  return "Software\\Microsoft\\Office\\" + host_name(host) + "\\AddIns";
}

// Item class alone doesn't pick one ribbon: Mail.Read and Mail.Compose both carry 43, and only the
// id separates them.
std::vector<RibbonKind> ribbons_of(HostKind host) {
  switch (host) {
    case HostKind::Outlook:
      // Item classes: 43 mail, 53 meeting request, 26 appointment, 40 contact,
      // 42 journal, 48 task.
      return {{"Microsoft.Outlook.Explorer", "explorer", 0},
              {"Microsoft.Outlook.Mail.Read", "inspector", 43},
              {"Microsoft.Outlook.Mail.Compose", "inspector", 43},
              {"Microsoft.Outlook.MeetingRequest.Read", "inspector", 53},
              {"Microsoft.Outlook.MeetingRequest.Send", "inspector", 53},
              {"Microsoft.Outlook.Appointment", "inspector", 26},
              {"Microsoft.Outlook.Contact", "inspector", 40},
              {"Microsoft.Outlook.Journal", "inspector", 42},
              {"Microsoft.Outlook.Task", "inspector", 48}};
    case HostKind::Word: return {{"Microsoft.Word.Document", "", 0}};
    case HostKind::Excel: return {{"Microsoft.Excel.Workbook", "", 0}};
    case HostKind::Access: return {{"Microsoft.Access.Database", "", 0}};
  }
  return {};
}

}  // namespace dorvane::officehost

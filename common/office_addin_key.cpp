#include "office_addin_key.h"

namespace dorvane {

std::string OfficeAddinKeyPath(std::string_view host, std::string_view prog_id, AddinKeySpelling spelling) {
  const bool lower = spelling == AddinKeySpelling::LowerCase;
  std::string path(lower ? "\\software\\microsoft\\office\\" : "\\Software\\Microsoft\\Office\\");
  path.append(host);
  path.append(lower ? "\\addins\\" : "\\AddIns\\");
  path.append(prog_id);
  return path;
}

std::vector<OfficeAddinKeyValue> OfficeAddinKeyRecord::Values() const {
  std::vector<OfficeAddinKeyValue> values = {
      {"FriendlyName", false, friendly_name, 0},
      {"Description", false, description, 0},
      {"CommandLineSafe", true, {}, command_line_safe},
      {"LoadBehavior", true, {}, load_behavior},
  };
  if (adx_start_mode) values.push_back({"ADXStartMode", false, *adx_start_mode, 0});
  return values;
}

OfficeAddinKeyRecord CommandBarAddinRecord() {
  OfficeAddinKeyRecord record;
  record.friendly_name = "Dorvane Addin";
  return record;
}

OfficeAddinKeyRecord RibbonAddinRecord() {
  OfficeAddinKeyRecord record;
  record.friendly_name = "DorvaneAddinV2";
  record.description = "Dorvane Office Addin";
  record.adx_start_mode = "NORMAL";
  return record;
}

}  // namespace dorvane

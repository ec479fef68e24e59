/*
 * Copies three settings into a plain struct, so a later change in the store shows only after
 * another read.
 */
#include "connection_settings.h"

namespace dorvane::addincore {

ConnectionSettings ReadConnectionSettings(const SettingsStore& settings) {
  ConnectionSettings read;
  read.language = settings.ReadInteger("program", "language", 0);
  read.outside_line_code = settings.ReadText("dial", "akz", "0");
  read.strip_switch = settings.ReadSwitch("dial", "akz_m", true);
  return read;
}

}  // namespace dorvane::addincore

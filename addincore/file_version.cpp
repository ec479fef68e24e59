#include "file_version.h"

namespace dorvane::addincore {

std::string FormatFileVersion(unsigned long most_significant, unsigned long least_significant) {
  auto part = [](unsigned long word, bool high) { return std::to_string(high ? (word >> 16) & 0xFFFF : word & 0xFFFF); };
  return part(most_significant, true) + "." + part(most_significant, false) + "." + part(least_significant, true) +
         "." + part(least_significant, false);
}

}  // namespace dorvane::addincore

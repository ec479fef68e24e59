// An add-in file's version as its texts show it.
#pragma once

#include <string>

namespace dorvane::addincore {

// "2.2.0.2" from the fixed file information's two version words; the parts
// are the high and low 16 bits of the most, then of the least significant one.
std::string FormatFileVersion(unsigned long most_significant, unsigned long least_significant);

}  // namespace dorvane::addincore

#include "numbers.h"

namespace dorvane::addincore {

std::string onlynumbers(std::string& nr) {
  std::string digits;
  for (char c : nr) {
    if (c >= '0' && c <= '9') digits += c;
  }
  nr = digits;
  return nr;
}

}  // namespace dorvane::addincore

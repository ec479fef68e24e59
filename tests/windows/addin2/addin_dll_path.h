// The ribbon add-in of this test program's bitness, from the bin folder
// beside it.
#pragma once

#include <string>

#include "uidriver.h"

inline std::string AddinDll() {
  return uidriver::beside_this_program(sizeof(void*) == 8 ? "dorvaneaddin264.dll" : "dorvaneaddin2.dll");
}

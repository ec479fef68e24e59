// Where this program's file lies.
#pragma once

#include <string>

namespace dorvane::win {

// The full path of this process's program file, however long; empty when
// Windows cannot tell.
std::wstring ThisProgramPath();

}  // namespace dorvane::win

// Where this program's file, or a module's file, lies.
#pragma once

#include <windows.h>

#include <string>

namespace dorvane::win {

// The full path of a module's file (a DLL by its handle, or with nullptr the
// process's program file), however long; empty when Windows cannot tell.
std::wstring ModulePath(HMODULE module);

// The full path of this process's program file.
inline std::wstring ThisProgramPath() { return ModulePath(nullptr); }

}  // namespace dorvane::win

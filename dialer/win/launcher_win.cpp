/*
 * Passes a program start to the Windows shell, converting the strings to wide characters and empty
 * parameters or folder to null.
 */
#include "launcher_win.h"

#include <windows.h>
#include <shellapi.h>

#include "win/wide.h"

namespace dorvane::win {

int ShellLauncher::RunProgram(const std::string& file, const std::string& parameters, const std::string& folder) {
  const std::wstring wide_file = Widen(file);
  const std::wstring wide_parameters = Widen(parameters);
  const std::wstring wide_folder = Widen(folder);
  const HINSTANCE result =
      ShellExecuteW(nullptr, nullptr, wide_file.c_str(), wide_parameters.empty() ? nullptr : wide_parameters.c_str(),
                    wide_folder.empty() ? nullptr : wide_folder.c_str(), SW_SHOWNORMAL);
  // ShellExecuteW reports success as a value above 32; smaller ones are error codes.
  return static_cast<int>(reinterpret_cast<INT_PTR>(result));
}

}  // namespace dorvane::win

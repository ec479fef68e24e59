#include "win/program_path.h"

namespace dorvane::win {

std::wstring ModulePath(HMODULE module) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    // Cut short: the buffer was too small.
    path.resize(path.size() * 2);
  }
}

}  // namespace dorvane::win

#include "win/folders_key.h"

#include <windows.h>

#include "late_bound.h"
#include "win/registry_settings.h"

namespace dorvane::addincore::win {

std::shared_ptr<SettingsBackend> OpenFoldersKey() {
  auto key = std::make_shared<dorvane::win::RegistrySettingsBackend>(HKEY_CURRENT_USER, L"software\\cti\\mavrel");
  if (!key->is_open()) {
    throw late::Error(static_cast<std::int32_t>(E_ACCESSDENIED), "The key software\\cti\\mavrel cannot be opened.");
  }
  return key;
}

}  // namespace dorvane::addincore::win

// The extra Outlook contact folders key of the user, as both add-ins open it.
#pragma once

#include <memory>

#include "settings_store.h"

namespace dorvane::addincore::win {

// "software\cti\mavrel" of the current user, created when missing; throws
// late::Error when it cannot be opened.
std::shared_ptr<SettingsBackend> OpenFoldersKey();

}  // namespace dorvane::addincore::win

// Text helpers for telephone numbers that both Office add-ins share.
#pragma once

#include <string>

namespace dorvane::addincore {

// Deletes every character of `nr` that is not a digit ("0" to "9") and
// returns what is left.
std::string onlynumbers(std::string& nr);

}  // namespace dorvane::addincore

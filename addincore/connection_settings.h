// What both Office add-ins read from the main program's settings when a host
// connects them, and the language rule that goes with it.
#pragma once

#include <string>
#include <string_view>

#include "settings_store.h"

namespace dorvane::addincore {

struct ConnectionSettings {
  int language = 0;                     // "program" "language"
  std::string outside_line_code = "0";  // "dial" "akz"
  bool strip_switch = true;             // "dial" "akz_m": drop the outside-line code of subject numbers
};

// The three values, in this order, with the defaults above.
ConnectionSettings ReadConnectionSettings(const SettingsStore& settings);

// Any non-zero language is English; zero (and a missing value) is German.
// (The ribbon add-in's captions and its manual dial count only 1 or more as
// English: see addin2's IsEnglish.)
inline bool IsEnglish(int language) { return language != 0; }

// The "dialname" of a number the user typed.
inline std::string_view ManualDialName(bool english) { return english ? "Manual dial" : "Manuelle Wahl"; }

}  // namespace dorvane::addincore

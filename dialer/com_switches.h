// The COM server switches of Dorvane's command line: "REGSERVER",
// "UNREGSERVER", "AUTOMATION" and "EMBEDDING", each led by "-" or "/", in
// any case. Checked before any window exists.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dorvane {

enum class ComStartMode {
  Standalone,   // started by the user: runs normally and stays
  Automation,   // started by COM activation: ends with the last object
  RegServer,    // write the COM registration, then end at once
  UnregServer,  // remove it, then end at once
};

// True when one argument is the switch: "-" or "/" followed by exactly the
// switch's letters, compared by ASCII rules.
bool IsCommandLineSwitch(std::string_view argument, std::string_view name);

// True when any argument (the program's own path excluded) is the switch.
bool HasCommandLineSwitch(const std::vector<std::string>& arguments, std::string_view name);

// The start mode from the arguments after the program path. "REGSERVER"
// wins over "UNREGSERVER", either over "AUTOMATION"/"EMBEDDING".
ComStartMode ParseComStartMode(const std::vector<std::string>& arguments);

}  // namespace dorvane

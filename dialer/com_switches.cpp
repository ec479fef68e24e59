/*
 * Matches each argument against the switch names and turns the result into one start mode;
 * arguments that match nothing are ignored.
 */
#include "com_switches.h"

#include "text.h"

namespace dorvane {

bool IsCommandLineSwitch(std::string_view argument, std::string_view name) {
  // The empty test must come first, since front() on an empty view is undefined.
  if (argument.empty() || (argument.front() != '-' && argument.front() != '/')) return false;
  return EqualsIgnoreCase(argument.substr(1), name);
}

bool HasCommandLineSwitch(const std::vector<std::string>& arguments, std::string_view name) {
  for (const std::string& argument : arguments) {
    if (IsCommandLineSwitch(argument, name)) return true;
  }
  return false;
}

ComStartMode ParseComStartMode(const std::vector<std::string>& arguments) {
  // The order of these tests sets the precedence, not the order of the arguments.
  if (HasCommandLineSwitch(arguments, "REGSERVER")) return ComStartMode::RegServer;
  if (HasCommandLineSwitch(arguments, "UNREGSERVER")) return ComStartMode::UnregServer;
  if (HasCommandLineSwitch(arguments, "AUTOMATION") || HasCommandLineSwitch(arguments, "EMBEDDING")) {
    return ComStartMode::Automation;
  }
  return ComStartMode::Standalone;
}

}  // namespace dorvane

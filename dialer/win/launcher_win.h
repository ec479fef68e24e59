// Starting the caller program through the shell.
#pragma once

#include "incoming_call_ports.h"

namespace dorvane::win {

class ShellLauncher : public ProgramLauncher {
 public:
  int RunProgram(const std::string& file, const std::string& parameters, const std::string& folder) override;
};

}  // namespace dorvane::win

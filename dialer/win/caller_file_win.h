// The caller-ID file on disk: every write goes to a temporary file beside it
// that is then moved over the old one, so a reader sees the old line or the
// new one, never an empty or half-written file.
#pragma once

#include "incoming_call_ports.h"

namespace dorvane::win {

class CallerFileSystemWin : public CallerFileSystem {
 public:
  bool WriteWholeFile(const std::string& path, const std::string& content) override;
};

}  // namespace dorvane::win

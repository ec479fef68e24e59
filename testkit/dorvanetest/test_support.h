// Small helpers that many Windows tests need: registry values, temporary
// files, text files read as lines, the system's regsvr32 and the clipboard.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace dorvanetest {

bool KeyExists(HKEY root, const std::string& key);
// A REG_SZ value; `name` null: the key's default value.
std::optional<std::string> RegText(HKEY root, const std::string& key, const char* name);
std::optional<DWORD> RegNumber(HKEY root, const std::string& key, const char* name);
void SetText(HKEY root, const std::string& key, const char* name, const std::string& value);

// An installed Office as Dorvane's Office version probe finds it: a host's
// versioned ProgID ("Outlook.Application.11", "Word.Application.12") or a
// plain one ("Access.Application") registered in the prefix with a class id.
void RegisterOfficeProgId(const std::string& prog_id);
void EraseOfficeProgId(const std::string& prog_id);
// Registers the ProgIDs for its lifetime.
class InstalledOffice {
 public:
  explicit InstalledOffice(std::vector<std::string> prog_ids);
  ~InstalledOffice();
  InstalledOffice(const InstalledOffice&) = delete;
  InstalledOffice& operator=(const InstalledOffice&) = delete;

 private:
  std::vector<std::string> prog_ids_;
};

// A path in the temporary folder no other run uses: `name`, the process id
// and the moment.
std::string TempFile(const std::string& name);
// The file's lines without their line ends; none when it cannot be read.
std::vector<std::string> ReadLines(const std::string& path);

// The system's regsvr32 of this program's bitness, with `args`; its exit code,
// or nothing when it did not start or end in time.
std::optional<DWORD> Regsvr32(const std::vector<std::string>& args);

// The clipboard's Unicode text as another program reads it (nothing when it
// holds none), and text put there; both wait while someone else holds it.
// Opened without a window: under Wine, text that a window of another process
// owns is brought back by the bridge to the X clipboard once the program
// under test has emptied the clipboard, and would then count as copied.
std::optional<std::string> ClipboardText();
bool SetClipboardText(const std::string& text);

}  // namespace dorvanetest

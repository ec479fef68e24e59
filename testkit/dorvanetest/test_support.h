// Small helpers that many Windows tests need: registry values, temporary
// files, text files read as lines, and the system's regsvr32.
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

// A path in the temporary folder no other run uses: `name`, the process id
// and the moment.
std::string TempFile(const std::string& name);
// The file's lines without their line ends; none when it cannot be read.
std::vector<std::string> ReadLines(const std::string& path);

// The system's regsvr32 of this program's bitness, with `args`; its exit code,
// or nothing when it did not start or end in time.
std::optional<DWORD> Regsvr32(const std::vector<std::string>& args);

}  // namespace dorvanetest

// The caller-ID file: one line, a fixed prefix followed by the other party's
// number, for programs that cannot talk DDE or automation.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "dial_settings.h"
#include "incoming_call_ports.h"
#include "settings_store.h"

namespace dorvane {

inline constexpr std::string_view kErrorCallerFileIncoming = "Fehler bei der Fileerstellung CallerID";
inline constexpr std::string_view kErrorCallerFileLater = "Error file CallerID";
inline constexpr std::string_view kErrorCalledFile = "Error File CalledID";
inline constexpr std::string_view kErrorClearCallerFile = "Error clear file CallerID";

// The filter switches of section "CallerFile" and the outside-line code "AKZ".
struct CallerFileRules {
  bool internal = true;       // "CallerFile_internal"
  bool external = true;       // "CallerFile_external"
  bool without_akz = true;    // "CallerFile_ohneAKZ"
  std::string akz;            // "Nummern" "AKZ"
};
CallerFileRules CallerFileRulesOf(const DialWindowSettings& settings);

// `number` begins with the code `akz` and the character right after it is "0"
// (with an empty code: the first character is "0").
bool BeginsWithCodeThenZero(std::string_view number, std::string_view akz);

// Whether `s` is written under the internal/external switches. The code and
// the "0" after it are looked for in the cleaned number; the "+" and the
// length are those of `s` trimmed ("clear" counts as five characters).
bool CallerFileWants(std::string_view s, const CallerFileRules& rules);

// The number written for `s`: its dial characters, the code removed when
// "CallerFile_ohneAKZ" asks for it and the code is followed by "0".
std::string CallerFileNumber(std::string_view s, const CallerFileRules& rules);

// The file's whole content for `s`, or nothing when `s` is not written.
std::optional<std::string> CallerFileContent(std::string_view s, const CallerFileRules& rules,
                                             std::string_view prefix);

class CallerFile {
 public:
  CallerFile(const DialWindowSettings& settings, const SettingsStore& store, CallerFileSystem& files,
             ClearTimerPort& timer, CallStatusPort& status)
      : settings_(settings), store_(store), files_(files), timer_(timer), status_(status) {}

  // Writes `s` as the file's number, filtered; the prefix is read from the
  // store at every write. False: the write failed (the file is unchanged).
  bool WriteCallerFile(std::string_view s);

  // A writer's step: stop Timer9, write, and show `error_text` in Panel1 when
  // the write fails. ProcessIncomingCall and the line callback use it.
  void WriteNumber(std::string_view s, std::string_view error_text);

  // After a successful dial: writes the dial string when "MakeCallerFile"
  // and "CallerandCalledFile" are both on.
  void WriteCalledNumber(std::string_view working_number);

  // The clear timer fired: the prefix alone.
  void Timer9Timer();

 private:
  const DialWindowSettings& settings_;
  const SettingsStore& store_;
  CallerFileSystem& files_;
  ClearTimerPort& timer_;
  CallStatusPort& status_;
};

}  // namespace dorvane

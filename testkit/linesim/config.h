// The line simulator's world: devices, location and address-translation rules,
// read from a small ini-like file (format in README.md and demo.ini).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane::linesim {

// What an entry point answers: success (code 0) or a fixed error code.
struct Outcome {
  int32_t code = 0;
  bool failing() const { return code != 0; }
};

enum class FarEnd { Wait, Answer, Busy, NoAnswer };
std::optional<FarEnd> parseFarEnd(std::string_view word);
const char* farEndName(FarEnd f);

struct TranslateRule {
  bool forceLdOnly = false;   // "forceld:" rules match only LINETRANSLATEOPTION_FORCELD
  std::string pattern;        // "*" matches any run of characters
  bool isError = false;
  int32_t error = 0;
  std::string dialable;       // "$1".."$9" stand for the pattern's "*" parts
  uint32_t results = 0;       // LINETRANSLATERESULT_ flags
};

struct DeviceConfig {
  std::string name;
  std::string provider;
  std::string address;               // the address's own number (may be empty)
  uint32_t mediaModes = 0x4 | 0x10;  // interactive voice and data modem
  bool reportsCalledId = true;
  bool reportsConnectedId = true;
  uint32_t version = 0x00020002;     // highest API version the device speaks
  Outcome negotiate;
  Outcome open;
  std::vector<TranslateRule> rules;  // tried before the global rules
};

// A failure of an entry point, set by the control command "fail", the
// world's [fail] section or DORVANE_LINESIM_FAIL: the entry point returns
// `code` at once, or (byReply) returns a request id whose LINE_REPLY carries
// the code and does nothing else. `once`: only the next call fails.
struct PlannedFailure {
  std::string entry;  // canonical name (canonicalEntry)
  int32_t code = 0;
  bool once = false;
  bool byReply = false;
};

// Entry points that TAPI exports both with and without the ANSI "A" count as
// one: the name in lower case, without that "A".
std::string canonicalEntry(std::string_view name);
// The entry points that TAPI answers by LINE_REPLY.
bool answersByReply(std::string_view canonical);
// "<entry point> <code> [once] [reply]"; nullopt with the reason in `why`.
std::optional<PlannedFailure> parseFailure(std::string_view text, std::string& why);
// Failures separated by ";" (the form of DORVANE_LINESIM_FAIL); a mistake
// adds its reason to `errors`.
std::vector<PlannedFailure> parseFailures(std::string_view text, std::vector<std::string>& errors);

struct World {
  Outcome initialize;
  FarEnd outgoing = FarEnd::Wait;
  std::string logPath;  // [sim] log; the environment may override it
  std::string countryCode = "49";
  std::string areaCode;
  int32_t locationResult = 0;
  std::vector<DeviceConfig> devices;
  std::vector<TranslateRule> rules;
  std::vector<PlannedFailure> failures;  // [fail]: set before the first entry point runs
};

struct ParseResult {
  World world;
  std::vector<std::string> errors;  // "line N: ..." texts; empty when the file is sound
};

ParseResult parseWorld(std::string_view text);

// Reads a number: decimal ("-16", "49") or hexadecimal ("0x8000002F").
std::optional<int64_t> parseNumber(std::string_view text);

// Maps a Unix absolute path "/x/y" to the Wine drive path "Z:\x\y"; other
// paths come back unchanged.
std::string toWindowsPath(std::string_view path);

struct Translation {
  std::string dialable;
  uint32_t results = 0;
};

// Applies the device's rules, then the global ones; the first match wins.
// Returns 0 and fills `out`, or the rule's error, or LINEERR_INVALADDRESS when
// no rule matches.
int32_t translateAddress(const World& world, uint32_t device, std::string_view input, uint32_t options,
                         Translation& out);

// Glob match with captures: "*" matches any run of characters; each star, in
// turn, captures the shortest run with which the rest still matches. Time
// grows with the lengths of pattern and text, never exponentially.
bool globMatch(std::string_view pattern, std::string_view text, std::vector<std::string>& captures);

}  // namespace dorvane::linesim

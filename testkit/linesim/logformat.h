// One line of the simulator's log per entry-point call, callback message and
// control command:
//   lineMakeCallA hLine=0x00010001 dest="0711123" country=0 params=176 -> 0x00000001 hCall=0x00020001
//   LINE_CALLSTATE device=0x00020001 p1=0x00000020 p2=0x00000000 p3=0x00000000 state=RINGBACK
//   control cmd="ring 0711" reply="ok call=0x00020002"
// A name, then key=value pairs; "->" and the result for entry points, then
// what the call gave back. Values are 0x-hex, decimal, null, or a quoted text
// with \" \\ and \xHH escapes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dorvane::linesim {

class LogLine {
 public:
  explicit LogLine(std::string_view name);
  LogLine& hex(std::string_view key, uint32_t value);
  LogLine& dec(std::string_view key, int64_t value);
  LogLine& str(std::string_view key, std::string_view value);
  LogLine& strOrNull(std::string_view key, const char* value);
  LogLine& word(std::string_view key, std::string_view value);  // unquoted symbol
  LogLine& result(int32_t code);
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

std::string quote(std::string_view text);

struct LogEntry {
  std::string name;
  std::vector<std::pair<std::string, std::string>> args;  // before "->"; texts unquoted
  std::optional<uint32_t> result;
  std::vector<std::pair<std::string, std::string>> outs;  // after the result

  // The value of key among args, then outs.
  std::optional<std::string> get(std::string_view key) const;
  std::optional<uint32_t> number(std::string_view key) const;
};

std::optional<LogEntry> parseLogLine(std::string_view line);

// The log line for a callback message as it is delivered.
std::string callbackLine(uint32_t device, uint32_t msg, uint32_t p1, uint32_t p2, uint32_t p3);

}  // namespace dorvane::linesim

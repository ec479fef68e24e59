/*
 * Writes the simulator's log lines and reads them back. A LogLine grows one string: it starts with
 * the name, and its adders append in call order and return the object, so that calls chain and
 * text() yields the line. parseLogLine reverses this into a LogEntry, where pairs ahead of the
 * result land in args and later ones in outs. get and number then look values up by key.
 * callbackLine builds the line for a message with the tapi name tables at the end.
 */
#include "logformat.h"

#include <cctype>
#include <cstdio>

#include "config.h"
#include "tapi_codes.h"

namespace dorvane::linesim {

namespace {
std::string hex8(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(v));
  return buf;
}
}  // namespace

std::string quote(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    // Going through unsigned char keeps bytes from 0x80 up from turning negative and passing as
    // control characters; they are copied as they are.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c == 0x7F) {
      // An escape such as \x1F takes four characters and the terminator, so eight bytes are
      // enough.
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += ch;
    }
  }
  out += '"';
  return out;
}

LogLine::LogLine(std::string_view name) : text_(name) {}

LogLine& LogLine::hex(std::string_view key, uint32_t value) {
  text_ += ' ';
  text_ += key;
  text_ += '=';
  text_ += hex8(value);
  return *this;
}

LogLine& LogLine::dec(std::string_view key, int64_t value) {
  text_ += ' ';
  text_ += key;
  text_ += '=';
  text_ += std::to_string(value);
  return *this;
}

LogLine& LogLine::str(std::string_view key, std::string_view value) {
  text_ += ' ';
  text_ += key;
  text_ += '=';
  text_ += quote(value);
  return *this;
}

// Null becomes the bare word null, which differs in the log from an empty text, written as "".
LogLine& LogLine::strOrNull(std::string_view key, const char* value) {
  if (value == nullptr) return word(key, "null");
  return str(key, value);
}

// The value goes in as it stands, so it must hold no blank: parseLogLine would end it there and
// take the rest for the next key.
LogLine& LogLine::word(std::string_view key, std::string_view value) {
  text_ += ' ';
  text_ += key;
  text_ += '=';
  text_ += value;
  return *this;
}

LogLine& LogLine::result(int32_t code) {
  text_ += " -> ";
  // The cast shows a negative code in two's complement, so -1 is logged as 0xFFFFFFFF.
  text_ += hex8(static_cast<uint32_t>(code));
  return *this;
}

// The first match wins, so a key found in both lists yields its value from args.
std::optional<std::string> LogEntry::get(std::string_view key) const {
  for (const auto& [k, v] : args) {
    if (k == key) return v;
  }
  for (const auto& [k, v] : outs) {
    if (k == key) return v;
  }
  return std::nullopt;
}

std::optional<uint32_t> LogEntry::number(std::string_view key) const {
  auto v = get(key);
  if (!v) return std::nullopt;
  auto n = parseNumber(*v);
  if (!n) return std::nullopt;
  // Keeps the low 32 bits; a negative number wraps round, so -1 reads as 0xFFFFFFFF.
  return static_cast<uint32_t>(*n);
}

std::optional<LogEntry> parseLogLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  LogEntry e;
  size_t i = 0;
  auto skipBlanks = [&] {
    while (i < line.size() && line[i] == ' ') ++i;
  };
  while (i < line.size() && line[i] != ' ') e.name += line[i++];
  if (e.name.empty()) return std::nullopt;
  bool afterResult = false;
  while (true) {
    skipBlanks();
    if (i >= line.size()) break;
    // The arrow needs its trailing blank and counts once. A second arrow, or one that ends the
    // line, falls through to the key branch and is rejected there for want of an equals sign.
    if (line.compare(i, 3, "-> ") == 0 && !afterResult) {
      i += 3;
      size_t start = i;
      while (i < line.size() && line[i] != ' ') ++i;
      auto n = parseNumber(line.substr(start, i - start));
      if (!n) return std::nullopt;
      e.result = static_cast<uint32_t>(*n);
      afterResult = true;
      continue;
    }
    std::string key;
    while (i < line.size() && line[i] != '=' && line[i] != ' ') key += line[i++];
    if (i >= line.size() || line[i] != '=' || key.empty()) return std::nullopt;
    ++i;
    std::string value;
    if (i < line.size() && line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c == '\\' && i < line.size()) {
          char n = line[i++];
          // Two characters must remain for a hex escape. After other backslashes the next
          // character is taken literally, which covers \" and \\.
          if (n == 'x' && i + 2 <= line.size()) {
            auto v = parseNumber("0x" + std::string(line.substr(i, 2)));
            if (!v) return std::nullopt;
            value += static_cast<char>(*v);
            i += 2;
          } else {
            value += n;
          }
        } else {
          value += c;
        }
      }
      // A text without its closing quote marks a cut-off line, and the whole line is refused.
      if (!closed) return std::nullopt;
    } else {
      while (i < line.size() && line[i] != ' ') value += line[i++];
    }
    (afterResult ? e.outs : e.args).emplace_back(std::move(key), std::move(value));
  }
  return e;
}

std::string callbackLine(uint32_t device, uint32_t msg, uint32_t p1, uint32_t p2, uint32_t p3) {
  LogLine l(tapi::messageName(msg));
  l.hex("device", device).hex("p1", p1).hex("p2", p2).hex("p3", p3);
  // For this message p1 holds the call state, so 0x00000020 is followed by state=RINGBACK.
  if (msg == tapi::kLineCallState) l.word("state", tapi::callStateName(p1));
  return l.text();
}

namespace tapi {

const char* messageName(uint32_t msg) {
  switch (msg) {
    case kLineCallInfo: return "LINE_CALLINFO";
    case kLineCallState: return "LINE_CALLSTATE";
    case kLineClose: return "LINE_CLOSE";
    case kLineReply: return "LINE_REPLY";
    case kLineRequest: return "LINE_REQUEST";
    default: return "LINE_OTHER";
  }
}

const char* callStateName(uint32_t state) {
  switch (state) {
    case kStateIdle: return "IDLE";
    case kStateOffering: return "OFFERING";
    case kStateAccepted: return "ACCEPTED";
    case kStateDialtone: return "DIALTONE";
    case kStateDialing: return "DIALING";
    case kStateRingback: return "RINGBACK";
    case kStateBusy: return "BUSY";
    case kStateConnected: return "CONNECTED";
    case kStateProceeding: return "PROCEEDING";
    case kStateDisconnected: return "DISCONNECTED";
    default: return "OTHER";
  }
}

}  // namespace tapi
}  // namespace dorvane::linesim

/*
 * Turns the simulator's ini text into a World and answers address translations from it. parseWorld
 * goes line by line: a section header selects the part of the World that the following keys fill,
 * and small parsers that return nullopt on bad input read the values. A mistake is added to the
 * error list and reading goes on, so one pass can report several mistakes and still yield a World.
 * translateAddress only reads that World: it tries the rule lists in order, globMatch collects
 * what the stars matched, and expand puts those pieces into the dialable text.
 */
#include "config.h"

#include <cctype>
#include <charconv>
#include <utility>

#include "control_protocol.h"
#include "tapi_codes.h"

namespace dorvane::linesim {
namespace {

// Returns a view into the caller's text, so the result lives only as long as that text. The cast
// to unsigned char matters because isspace is undefined for negative values, which a plain char
// holding a non-ASCII byte can have.
std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::optional<bool> parseBool(std::string_view v) {
  const std::string s = lower(v);
  if (s == "yes" || s == "true" || s == "on" || s == "1") return true;
  if (s == "no" || s == "false" || s == "off" || s == "0") return false;
  return std::nullopt;
}

// "ok" or "error <code>".
std::optional<Outcome> parseOutcome(std::string_view v) {
  // Only the comparison uses the lowered copy. Lowering keeps the length, so offset 5 after
  // "error" is the same place in the original view.
  const std::string s = lower(v);
  if (s == "ok") return Outcome{};
  if (s.rfind("error", 0) == 0) {
    auto n = parseNumber(trim(std::string_view(v).substr(5)));
    // Code 0 means success, so "error 0" is refused. The two casts keep the low 32 bits: "error
    // 0x80000048" is stored as -2147483576, and "error -16" as -16.
    if (n && *n != 0) return Outcome{static_cast<int32_t>(static_cast<uint32_t>(*n))};
  }
  return std::nullopt;
}

struct FlagName {
  const char* name;
  uint32_t bit;
};
// Names are kept without the LINETRANSLATERESULT_ prefix and in upper case; parseResultFlags
// brings each word into that form before it compares.
constexpr FlagName kResultFlags[] = {
    {"CANONICAL", tapi::kTranslateCanonical},       {"INTERNATIONAL", tapi::kTranslateInternational},
    {"LONGDISTANCE", tapi::kTranslateLongDistance}, {"LOCAL", tapi::kTranslateLocal},
    {"INTOLLLIST", tapi::kTranslateInTollList},     {"NOTINTOLLLIST", tapi::kTranslateNotInTollList},
    {"DIALBILLING", tapi::kTranslateDialBilling},   {"DIALQUIET", tapi::kTranslateDialQuiet},
    {"DIALDIALTONE", tapi::kTranslateDialDialtone}, {"DIALPROMPT", tapi::kTranslateDialPrompt},
    {"VOICEDETECT", tapi::kTranslateVoiceDetect},   {"NOTRANSLATION", tapi::kTranslateNoTranslation},
};

// Flags are separated by blanks, commas or both, and an empty list gives 0. Words are ORed
// together, so their order and repeats do not matter: "LOCAL, INTOLLLIST" sets the same bits as
// "intolllist local local".
std::optional<uint32_t> parseResultFlags(std::string_view v) {
  uint32_t flags = 0;
  while (true) {
    v = trim(v);
    if (v.empty()) return flags;
    size_t end = 0;
    while (end < v.size() && !std::isspace(static_cast<unsigned char>(v[end])) && v[end] != ',') ++end;
    std::string word(v.substr(0, end));
    // Takes the separator away along with the word. With two commas in a row the next word is then
    // empty and gets skipped, and every pass shortens the text, so the loop ends.
    v.remove_prefix(end < v.size() ? end + 1 : end);
    if (word.empty()) continue;
    std::string upper = word;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The prefix is 20 characters long, so the full TAPI constant name and the short name reach
    // the same table entry.
    if (upper.rfind("LINETRANSLATERESULT_", 0) == 0) upper = upper.substr(20);
    bool known = false;
    for (const auto& f : kResultFlags) {
      if (upper == f.name) {
        flags |= f.bit;
        known = true;
      }
    }
    if (!known) {
      // A word that is not in the table may still be a number, which allows bits that have no name
      // here. One word that is neither makes the whole list invalid.
      auto n = parseNumber(word);
      if (!n) return std::nullopt;
      flags |= static_cast<uint32_t>(*n);
    }
  }
}

// key "pattern" (optionally "forceld:pattern"), value "dialable | FLAGS" or "error <code>".
std::optional<TranslateRule> parseRule(std::string_view key, std::string_view value, std::string& why) {
  TranslateRule rule;
  // substr shortens itself when the key has fewer than 8 characters, so a short pattern simply
  // fails the comparison. The prefix must go before the check for an empty key, so that "forceld:"
  // alone is reported as a rule without a pattern.
  if (lower(key.substr(0, 8)) == "forceld:") {
    rule.forceLdOnly = true;
    key = trim(key.substr(8));
  }
  if (key.empty()) {
    why = "translation rule without an input pattern";
    return std::nullopt;
  }
  rule.pattern = std::string(key);
  // A value that begins with "error" is read as an error code and never as dialable text, so a bad
  // code rejects the rule instead of becoming a number to dial.
  if (lower(value.substr(0, 5)) == "error") {
    auto o = parseOutcome(value);
    if (!o) {
      why = "bad error code in translation rule";
      return std::nullopt;
    }
    rule.isError = true;
    rule.error = o->code;
    return rule;
  }
  // Without a bar, find gives npos, substr takes the whole value and the result flags stay 0. "0$1
  // | LOCAL" gives the dialable template "0$1" and the LOCAL flag.
  const size_t bar = value.find('|');
  rule.dialable = std::string(trim(value.substr(0, bar)));
  if (bar != std::string_view::npos) {
    auto flags = parseResultFlags(value.substr(bar + 1));
    if (!flags) {
      why = "unknown translate-result flag";
      return std::nullopt;
    }
    rule.results = *flags;
  }
  return rule;
}

}  // namespace

// The final "a" is dropped only when the rest is in the list: "lineOpenA" becomes "lineopen",
// while any other name that ends in "a" keeps its last letter. An entry point that is not listed
// here counts as different with and without the suffix.
std::string canonicalEntry(std::string_view name) {
  static const char* const kPairs[] = {"linegetdevcaps", "lineopen", "linegetaddresscaps", "linegetrequest",
                                       "linemakecall", "linegetcallinfo", "linetranslateaddress",
                                       "lineconfigdialog", "tapigetlocationinfo", "lineinitializeex"};
  std::string s = lower(name);
  if (!s.empty() && s.back() == 'a') {
    const std::string_view stem(s.data(), s.size() - 1);
    for (const char* p : kPairs) {
      if (stem == p) {
        s.pop_back();
        break;
      }
    }
  }
  return s;
}

// Compares exact lower-case names, so callers must pass the result of canonicalEntry;
// "lineMakeCallA" as typed would not match.
bool answersByReply(std::string_view canonical) {
  return canonical == "linemakecall" || canonical == "lineanswer" || canonical == "linedrop" ||
         canonical == "lineaccept";
}

std::optional<PlannedFailure> parseFailure(std::string_view text, std::string& why) {
  // The words are views into the caller's text. Whatever outlives the call, the entry name and the
  // reason, is copied into strings.
  std::vector<std::string_view> words;
  while (true) {
    text = trim(text);
    if (text.empty()) break;
    size_t end = 0;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
    words.push_back(text.substr(0, end));
    text.remove_prefix(end);
  }
  if (words.size() < 2) {
    why = "fail needs an entry point and a code";
    return std::nullopt;
  }
  PlannedFailure failure;
  failure.entry = canonicalEntry(words[0]);
  auto code = parseNumber(words[1]);
  // A failure needs a code other than 0, since 0 is what success returns.
  if (!code || *code == 0) {
    why = "bad code " + std::string(words[1]);
    return std::nullopt;
  }
  failure.code = static_cast<int32_t>(static_cast<uint32_t>(*code));
  for (size_t i = 2; i < words.size(); ++i) {
    const std::string flag = lower(words[i]);
    if (flag == "once") {
      failure.once = true;
    } else if (flag == "reply") {
      failure.byReply = true;
    } else {
      why = "unknown word " + std::string(words[i]) + " (once or reply)";
      return std::nullopt;
    }
  }
  // Checked after all words are read, because "once" and "reply" may come in either order.
  // "lineOpen 0x80000048 reply" is refused here, as lineOpen has no later reply to carry the code.
  if (failure.byReply && !answersByReply(failure.entry)) {
    why = std::string(words[0]) + " answers at once, never by LINE_REPLY";
    return std::nullopt;
  }
  return failure;
}

std::vector<PlannedFailure> parseFailures(std::string_view text, std::vector<std::string>& errors) {
  std::vector<PlannedFailure> out;
  // Each round removes one entry together with its semicolon, so the loop ends even with empty
  // entries, as in "a 1;;b 2", which are skipped. A bad entry adds its text and reason to the
  // errors, and the good ones around it are still returned.
  while (!text.empty()) {
    const size_t semicolon = text.find(';');
    const std::string_view one = trim(text.substr(0, semicolon));
    text.remove_prefix(semicolon == std::string_view::npos ? text.size() : semicolon + 1);
    if (one.empty()) continue;
    std::string why;
    if (auto failure = parseFailure(one, why)) {
      out.push_back(std::move(*failure));
    } else {
      errors.push_back(std::string(one) + ": " + why);
    }
  }
  return out;
}

std::optional<FarEnd> parseFarEnd(std::string_view word) {
  const std::string s = lower(word);
  if (s == "wait") return FarEnd::Wait;
  if (s == "answer") return FarEnd::Answer;
  if (s == "busy") return FarEnd::Busy;
  if (s == "noanswer") return FarEnd::NoAnswer;
  return std::nullopt;
}

const char* farEndName(FarEnd f) {
  switch (f) {
    case FarEnd::Wait: return "wait";
    case FarEnd::Answer: return "answer";
    case FarEnd::Busy: return "busy";
    case FarEnd::NoAnswer: return "noanswer";
  }
  // Reached only for a value outside the enum, since the switch handles each enumerator; it gives
  // the name of the default, Wait.
  return "wait";
}

// Takes the sign and the "0x" off by hand, because from_chars accepts neither a plus sign nor a
// hexadecimal prefix. The result lies between -0xFFFFFFFF and 0xFFFFFFFF, so it is wider than 32
// bits and callers narrow it or check its range themselves.
std::optional<int64_t> parseNumber(std::string_view text) {
  text = trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The whole text must be used up, so "12x" is refused, as is "0x" with no digits after it. The
  // upper limit lets unsigned codes such as 0x8000002F through and stops anything that needs more
  // than 32 bits.
  if (ec != std::errc() || ptr != text.data() + text.size() || value > 0xFFFFFFFFull) return std::nullopt;
  return negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
}

std::string toWindowsPath(std::string_view path) {
  if (path.empty() || path.front() != '/') return std::string(path);
  std::string out = "Z:";
  for (char c : path) out += (c == '/') ? '\\' : c;
  return out;
}

// Converting the path first gives "/tmp/w.ini" and "Z:\tmp\w.ini" the same title, so a client may
// name the file in either form.
std::string controlWindowTitle(std::string_view configPath) { return "linesim:" + toWindowsPath(configPath); }

ParseResult parseWorld(std::string_view text) {
  ParseResult r;
  World& w = r.world;
  enum class Section { None, Sim, Location, Device, Translate, DeviceTranslate, Fail, Unknown };
  Section section = Section::None;
  size_t device = 0;
  // Runs parallel to w.devices and tells whether a [device N] header was read for each slot. A
  // slot can exist without one, made by a [translate N] section or by a higher index.
  std::vector<bool> seen;
  int lineNo = 0;

  auto error = [&](const std::string& what) { r.errors.push_back("line " + std::to_string(lineNo) + ": " + what); };
  // Grows both vectors together so their indexes stay equal. Growth can move the devices, so a
  // returned reference must not be kept across another call; the loop keeps the index instead.
  auto deviceAt = [&](size_t index) -> DeviceConfig& {
    if (w.devices.size() <= index) {
      w.devices.resize(index + 1);
      seen.resize(index + 1, false);
    }
    return w.devices[index];
  };

  while (!text.empty()) {
    ++lineNo;
    const size_t nl = text.find('\n');
    std::string_view line = trim(text.substr(0, nl));
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    // A ";" after a blank starts a comment.
    for (size_t i = 1; i < line.size(); ++i) {
      if (line[i] == ';' && std::isspace(static_cast<unsigned char>(line[i - 1]))) {
        line = trim(line.substr(0, i));
        break;
      }
    }

    if (line.front() == '[') {
      if (line.back() != ']') {
        error("section header without ']'");
        // After a bad header, key lines go to Unknown and are dropped without a message. Otherwise
        // they would land in the previous section, or each would raise an error of its own.
        section = Section::Unknown;
        continue;
      }
      // The line has at least two characters here: a lone "[" cannot also end in "]". The length
      // therefore never goes below 0, and "[]" gives an empty name that is reported as unknown.
      const std::string name = lower(trim(line.substr(1, line.size() - 2)));
      auto indexAfter = [&](std::string_view word) -> std::optional<size_t> {
        auto n = parseNumber(std::string_view(name).substr(word.size()));
        // The limit of 255 keeps a mistyped index from creating a huge device list. parseNumber
        // trims its input, so "[device 0]" and "[device0]" mean the same device.
        if (!n || *n < 0 || *n > 255) return std::nullopt;
        return static_cast<size_t>(*n);
      };
      if (name == "sim") {
        section = Section::Sim;
      } else if (name == "location") {
        section = Section::Location;
      } else if (name == "translate") {
        section = Section::Translate;
      } else if (name == "fail") {
        section = Section::Fail;
      } else if (name.rfind("device", 0) == 0) {
        auto idx = indexAfter("device");
        if (!idx) {
          error("device section needs an index, as in [device 0]");
          section = Section::Unknown;
          continue;
        }
        device = *idx;
        deviceAt(device);
        if (seen[device]) error("device " + std::to_string(device) + " is described twice");
        seen[device] = true;
        section = Section::Device;
      } else if (name.rfind("translate", 0) == 0) {
        auto idx = indexAfter("translate");
        if (!idx) {
          error("unknown section [" + name + "]");
          section = Section::Unknown;
          continue;
        }
        device = *idx;
        // Creates the slot so that rules may come before the [device N] section. seen stays false,
        // so a device that has only rules is reported at the end.
        deviceAt(device);
        section = Section::DeviceTranslate;
      } else {
        error("unknown section [" + name + "]");
        section = Section::Unknown;
      }
      continue;
    }

    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      error("expected key = value");
      continue;
    }
    // The original spelling is kept beside the lowered key because translation patterns are
    // compared with their case. The split is at the first "=", so the value may contain more of
    // them.
    const std::string_view rawKey = trim(line.substr(0, eq));
    const std::string_view value = trim(line.substr(eq + 1));
    const std::string key = lower(rawKey);

    switch (section) {
      case Section::None:
        error("key outside a section");
        break;
      case Section::Unknown:
        break;
      case Section::Sim:
        if (key == "log") {
          w.logPath = std::string(value);
        } else if (key == "initialize") {
          if (auto o = parseOutcome(value)) w.initialize = *o; else error("initialize: expected ok or error <code>");
        } else if (key == "outgoing") {
          if (auto f = parseFarEnd(value)) w.outgoing = *f; else error("outgoing: expected wait, answer, busy or noanswer");
        } else {
          error("unknown key " + key);
        }
        break;
      case Section::Location:
        if (key == "country_code") {
          w.countryCode = std::string(value);
        } else if (key == "area_code") {
          w.areaCode = std::string(value);
        } else if (key == "result") {
          auto o = parseOutcome(value);
          if (o) w.locationResult = o->code; else error("result: expected ok or error <code>");
        } else {
          error("unknown key " + key);
        }
        break;
      case Section::Device: {
        DeviceConfig& d = deviceAt(device);
        if (key == "name") {
          d.name = std::string(value);
        } else if (key == "provider") {
          d.provider = std::string(value);
        } else if (key == "address") {
          d.address = std::string(value);
        } else if (key == "media_modes") {
          auto n = parseNumber(value);
          if (n && *n >= 0) d.mediaModes = static_cast<uint32_t>(*n); else error("media_modes: expected a number");
        } else if (key == "called_id" || key == "connected_id") {
          auto b = parseBool(value);
          if (!b) error(key + ": expected yes or no");
          else if (key == "called_id") d.reportsCalledId = *b;
          else d.reportsConnectedId = *b;
        } else if (key == "version") {
          auto n = parseNumber(value);
          if (n && *n > 0) d.version = static_cast<uint32_t>(*n); else error("version: expected a number");
        } else if (key == "negotiate" || key == "open") {
          auto o = parseOutcome(value);
          if (!o) error(key + ": expected ok or error <code>");
          else if (key == "negotiate") d.negotiate = *o;
          else d.open = *o;
        } else {
          error("unknown key " + key);
        }
        break;
      }
      case Section::Fail: {
        std::string why;
        // Joins key and value into the form of the "fail" command, so all sources of failures
        // share one grammar: "lineAnswer = 0x80000048 once reply" is parsed as "lineAnswer
        // 0x80000048 once reply".
        if (auto failure = parseFailure(std::string(rawKey) + " " + std::string(value), why)) {
          w.failures.push_back(std::move(*failure));
        } else {
          error(why);
        }
        break;
      }
      case Section::Translate:
      case Section::DeviceTranslate: {
        std::string why;
        auto rule = parseRule(rawKey, value, why);
        if (!rule) {
          error(why);
        } else if (section == Section::Translate) {
          w.rules.push_back(std::move(*rule));
        } else {
          deviceAt(device).rules.push_back(std::move(*rule));
        }
        break;
      }
    }
  }
  // Can run only after the whole text is read, since sections may come in any order. With [device
  // 0] and [device 2] alone, device 1 exists as a gap filled with defaults and is reported.
  for (size_t i = 0; i < seen.size(); ++i) {
    if (!seen[i]) r.errors.push_back("device " + std::to_string(i) + " has no [device " + std::to_string(i) + "] section");
  }
  return r;
}

bool globMatch(std::string_view pattern, std::string_view text, std::vector<std::string>& captures) {
  size_t star = pattern.find('*');
  if (star == std::string_view::npos) return pattern == text;
  // Equal prefixes also prove that the text has at least star characters, so the searches below
  // start inside it or at its end.
  if (text.substr(0, star) != pattern.substr(0, star)) return false;
  // Shortest capture first keeps the matching predictable for "+49 (*) *":
  // each literal run between two stars is taken at its first place after
  // the one before, which is also the only way that never backtracks. The
  // run after the last star must end the text.
  std::vector<std::string> found;
  size_t at = star;
  // With "+49 (*) *" and "+49 (30) 1234", at starts at 5. The literal ") " is found at 7, so "30"
  // is captured and at moves to 9. No star is left then, and the rest, "1234", becomes the second
  // capture.
  for (;;) {
    pattern.remove_prefix(star + 1);
    star = pattern.find('*');
    if (star == std::string_view::npos) break;
    const std::string_view literal = pattern.substr(0, star);
    const size_t next = text.find(literal, at);
    if (next == std::string_view::npos) return false;
    found.emplace_back(text.substr(at, next - at));
    at = next + literal.size();
  }
  // The length test keeps the ending from overlapping text already used: "a*a" must not match "a",
  // although "a" both begins and ends that way. It also keeps the subtraction below from wrapping.
  if (text.size() - at < pattern.size() || !text.ends_with(pattern)) return false;
  found.emplace_back(text.substr(at, text.size() - at - pattern.size()));
  captures.insert(captures.end(), found.begin(), found.end());
  return true;
}

namespace {

// "0$1$2" with the captures "30" and "1234" gives "0301234". Only one digit is read, so "$10" is
// the first capture followed by "0". A number beyond the captures adds nothing, and a "$" without
// a digit from 1 to 9 is copied as it is.
std::string expand(std::string_view tmpl, const std::vector<std::string>& captures) {
  std::string out;
  for (size_t i = 0; i < tmpl.size(); ++i) {
    if (tmpl[i] == '$' && i + 1 < tmpl.size() && tmpl[i + 1] >= '1' && tmpl[i + 1] <= '9') {
      const size_t n = static_cast<size_t>(tmpl[i + 1] - '1');
      if (n < captures.size()) out += captures[n];
      ++i;
    } else {
      out += tmpl[i];
    }
  }
  return out;
}

// nullopt means that no rule matched and the next list may be tried; 0 or an error code is a final
// answer. Rules are tried in file order, so a narrow pattern must stand before a wider one. A rule
// without "forceld:" matches with or without the option, so a "forceld:" rule takes effect only if
// it comes first.
std::optional<int32_t> applyRules(const std::vector<TranslateRule>& rules, std::string_view input, uint32_t options,
                                  Translation& out) {
  for (const auto& rule : rules) {
    if (rule.forceLdOnly && !(options & tapi::kTranslateOptionForceLd)) continue;
    std::vector<std::string> captures;
    if (!globMatch(rule.pattern, input, captures)) continue;
    if (rule.isError) return rule.error;
    out.dialable = expand(rule.dialable, captures);
    out.results = rule.results;
    return 0;
  }
  return std::nullopt;
}

}  // namespace

int32_t translateAddress(const World& world, uint32_t device, std::string_view input, uint32_t options,
                         Translation& out) {
  // A device index beyond the list is no error here; only the global rules apply then. An error
  // rule of the device also ends the search, so the global rules cannot override it.
  if (device < world.devices.size()) {
    if (auto r = applyRules(world.devices[device].rules, input, options, out)) return *r;
  }
  if (auto r = applyRules(world.rules, input, options, out)) return *r;
  return static_cast<int32_t>(tapi::kErrInvalAddress);
}

}  // namespace dorvane::linesim

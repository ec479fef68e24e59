/*
 * Checks the world file reader and the helpers around it: parsing sections, injected failures,
 * number and path forms, address translation, star patterns and the announcement line. Most tests
 * hand a text to parseWorld, which returns a world together with a list of errors, and then look
 * at one of the two. Translation tests go a step further and pass the parsed world to
 * translateAddress. Nearly all the input is inline; the last test reads the demo world from disk.
 */
#include "config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../../testkit/handshake/announcement.h"
#include "tapi_codes.h"

namespace dorvane::linesim {
namespace {

// Two tests share this text, so the order of the rules counts as much as their content. The
// forceld: rule stands before the plain rule for the same pattern, and the [translate 1] rule
// belongs to device 1 alone.
constexpr const char* kWorld = R"(; two lines and a location
[sim]
log = C:\temp\sim.log
initialize = ok
outgoing = answer

[location]
country_code = 49
area_code = 069

[device 0]
name = ISDN 1
provider = Simulated ISDN
called_id = no
media_modes = 0x10
open = ok

[device 1]
name = Extension 12
negotiate = error 0x8000000C
open = error 0x80000048
connected_id = off

[translate]
forceld:+49 (69) * = 069$1 | CANONICAL LONGDISTANCE
+49 (69) * = $1 | CANONICAL LOCAL
+49 (*) * = 0$1$2 | canonical longdistance
+* = error 0x80000010

[translate 1]
+49 (69) 7505* = $1 | LOCAL
)";

TEST(LinesimConfig, ReadsEverySectionOfAWorld) {
  const ParseResult r = parseWorld(kWorld);
  // gtest evaluates the streamed message just when the check fails, so front() is not called on an
  // empty list here.
  ASSERT_TRUE(r.errors.empty()) << r.errors.front();
  const World& w = r.world;
  EXPECT_EQ(w.logPath, "C:\\temp\\sim.log");
  EXPECT_EQ(w.outgoing, FarEnd::Answer);
  EXPECT_FALSE(w.initialize.failing());
  EXPECT_EQ(w.countryCode, "49");
  EXPECT_EQ(w.areaCode, "069");
  ASSERT_EQ(w.devices.size(), 2u);
  EXPECT_EQ(w.devices[0].name, "ISDN 1");
  EXPECT_EQ(w.devices[0].provider, "Simulated ISDN");
  EXPECT_FALSE(w.devices[0].reportsCalledId);
  // Device 0 sets no connected_id, so this pins the default of true. Both spellings in the text,
  // no and off, read as false.
  EXPECT_TRUE(w.devices[0].reportsConnectedId);
  EXPECT_EQ(w.devices[0].mediaModes, 0x10u);
  // Result codes are stored signed while the TAPI constants are unsigned, hence the cast before
  // comparing.
  EXPECT_EQ(static_cast<uint32_t>(w.devices[1].negotiate.code), tapi::kErrIncompatibleApiVersion);
  EXPECT_EQ(static_cast<uint32_t>(w.devices[1].open.code), tapi::kErrOperationFailed);
  EXPECT_FALSE(w.devices[1].reportsConnectedId);
  EXPECT_EQ(w.rules.size(), 4u);
  ASSERT_EQ(w.devices[1].rules.size(), 1u);
}

TEST(LinesimConfig, EmptyTextIsAWorldWithoutDevices) {
  const ParseResult r = parseWorld("");
  EXPECT_TRUE(r.errors.empty());
  EXPECT_TRUE(r.world.devices.empty());
  EXPECT_EQ(r.world.locationResult, 0);
}

TEST(LinesimConfig, ReportsMistakesWithTheirLine) {
  // The error member is a fragment looked up inside the first message, so the rest of the wording
  // may change freely.
  struct Case {
    const char* text;
    const char* error;
  };
  // Messages name the line at fault, counted from 1. The gap between device 0 and device 2 is
  // reported by the missing index instead, since no single line is wrong.
  const Case cases[] = {
      {"[sim]\ninitialize = maybe\n", "line 2: initialize"},
      {"[device 0]\nname=a\n[device 2]\nname=b\n", "device 1 has no"},
      {"[device]\n", "line 1: device section needs an index"},
      {"name = x\n", "line 1: key outside a section"},
      {"[device 0]\ncolour = red\n", "line 2: unknown key colour"},
      {"[translate]\n+49* = 0$1 | SOMETIMES\n", "line 2: unknown translate-result flag"},
      {"[location]\nresult = error\n", "line 2: result"},
      {"[device 0]\n[device 0]\n", "line 2: device 0 is described twice"},
      {"[sim\n", "line 1: section header"},
  };
  for (const auto& c : cases) {
    const ParseResult r = parseWorld(c.text);
    ASSERT_FALSE(r.errors.empty()) << c.text;
    EXPECT_NE(r.errors.front().find(c.error), std::string::npos) << c.text << " -> " << r.errors.front();
  }
}

TEST(LinesimConfig, FailuresComeFromTheWorldOrAText) {
  const ParseResult r = parseWorld("[fail]\nlineGetDevCapsA = 0x80000048\nlineAnswer = 0x80000048 once reply\n");
  ASSERT_TRUE(r.errors.empty()) << r.errors.front();
  ASSERT_EQ(r.world.failures.size(), 2u);
  // Entry names are stored in lower case and without the trailing A, so lineGetDevCapsA in the
  // file becomes linegetdevcaps.
  EXPECT_EQ(r.world.failures[0].entry, "linegetdevcaps");
  EXPECT_EQ(r.world.failures[0].code, static_cast<int32_t>(tapi::kErrOperationFailed));
  EXPECT_FALSE(r.world.failures[0].once || r.world.failures[0].byReply);
  EXPECT_TRUE(r.world.failures[1].once && r.world.failures[1].byReply);

  const ParseResult bad = parseWorld("[fail]\nlineOpen = 0x80000048 reply\nlineDrop = 0\n");
  // Both lines are reported, so parsing goes on after a mistake. A code of 0 is refused for a
  // failure, and reply is refused for an entry point that gives its result at once.
  ASSERT_EQ(bad.errors.size(), 2u);
  EXPECT_NE(bad.errors[0].find("line 2: lineOpen answers at once"), std::string::npos) << bad.errors[0];
  EXPECT_NE(bad.errors[1].find("line 3: bad code"), std::string::npos) << bad.errors[1];

  std::vector<std::string> errors;
  // The one-line form separates failures by semicolons. The blank piece between two of them is
  // skipped without an error, reply and once may come in either order, and lineDrop without a code
  // yields an error but does not spoil the two good entries.
  const auto parsed = parseFailures(" lineGetDevCaps 0x80000048; ;lineMakeCall -5 reply once;lineDrop", errors);
  ASSERT_EQ(parsed.size(), 2u);
  EXPECT_EQ(parsed[1].entry, "linemakecall");
  EXPECT_EQ(parsed[1].code, -5);
  EXPECT_TRUE(parsed[1].byReply && parsed[1].once);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "lineDrop: fail needs an entry point and a code");
}

TEST(LinesimConfig, LocationFailureAndCrLfLines) {
  // The carriage return must not end up in a value: otherwise -16 would not read as a number and
  // the area code would carry an extra character.
  const ParseResult r = parseWorld("[location]\r\nresult = error -16\r\narea_code = 0711\r\n");
  ASSERT_TRUE(r.errors.empty());
  EXPECT_EQ(r.world.locationResult, -16);
  EXPECT_EQ(r.world.areaCode, "0711");
}

TEST(LinesimConfig, TranslatesByFirstMatchingRule) {
  const World w = parseWorld(kWorld).world;
  struct Case {
    uint32_t device;
    const char* input;
    uint32_t options;
    int32_t result;
    const char* dialable;
    uint32_t flags;
  };
  using namespace tapi;
  // The first row skips the forceld: rule because its option is not set, and the next rule gives
  // $1 = 123456. With the option the same input takes the first rule and becomes 069123456. For
  // +49 (711) 12345 the captures are 711 and 12345, so 0$1$2 gives 071112345. The +1 row ends at
  // the rule that is itself an error.
  const Case cases[] = {
      {0, "+49 (69) 123456", 0, 0, "123456", kTranslateCanonical | kTranslateLocal},
      {0, "+49 (69) 123456", kTranslateOptionForceLd, 0, "069123456", kTranslateCanonical | kTranslateLongDistance},
      {0, "+49 (711) 12345", 0, 0, "071112345", kTranslateCanonical | kTranslateLongDistance},
      {1, "+49 (69) 750512", 0, 0, "12", kTranslateLocal},  // the device's own rule first
      {0, "+49 (69) 750512", 0, 0, "750512", kTranslateCanonical | kTranslateLocal},
      {0, "+1 555", 0, static_cast<int32_t>(kErrInvalAddress), "", 0},
      {0, "0711", 0, static_cast<int32_t>(kErrInvalAddress), "", 0},  // no rule at all
  };
  for (const auto& c : cases) {
    // A fresh Translation per row lets the failing rows prove that an error leaves the number
    // empty and the flags at 0.
    Translation t;
    EXPECT_EQ(translateAddress(w, c.device, c.input, c.options, t), c.result) << c.input;
    EXPECT_EQ(t.dialable, c.dialable) << c.input;
    EXPECT_EQ(t.results, c.flags) << c.input;
  }
}

TEST(LinesimConfig, GlobCapturesEachStar) {
  std::vector<std::string> caps;
  ASSERT_TRUE(globMatch("+49 (*) *", "+49 (711) 12 34", caps));
  EXPECT_EQ(caps, (std::vector<std::string>{"711", "12 34"}));
  caps.clear();
  EXPECT_TRUE(globMatch("*", "", caps));
  caps.clear();
  // The text matches up to the final x, so this shows that a failed match hands out no partial
  // captures.
  EXPECT_FALSE(globMatch("+49*x", "+49123", caps));
  EXPECT_TRUE(caps.empty());
  EXPECT_TRUE(globMatch("0711", "0711", caps));
  EXPECT_FALSE(globMatch("0711", "07111", caps));
}

TEST(LinesimConfig, GlobTakesTheShortestCaptureForEachStarInTurn) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
    std::vector<std::string> captures;
  };
  // Each star takes as little as still lets the whole text match. In the first row the first star
  // stops at 07, before the first 1, and the last star takes the rest, 1 12. In a*b*c against
  // abcbc the second star cannot stop at the first c, because bc would be left over, so it takes
  // cb.
  const Case cases[] = {
      {"*1*", "0711 12", true, {"07", "1 12"}},
      {"*1", "0711 1", true, {"0711 "}},
      {"**", "abc", true, {"", "abc"}},
      {"a*b*c", "abcbc", true, {"", "cb"}},
      {"a*b*c", "abcb", false, {}},
      {"+49 (*) *", "+49 (7) 1) 2", true, {"7", "1) 2"}},
      {"*x*x", "axbxcx", true, {"a", "bxc"}},
      {"0*", "1", false, {}},
      {"*0", "", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.text);
    std::vector<std::string> caps;
    EXPECT_EQ(globMatch(c.pattern, c.text, caps), c.matches);
    if (c.matches) {
      EXPECT_EQ(caps, c.captures);
    }
  }
}

TEST(LinesimConfig, AGlobWithManyStarsNeverBacktracksForever) {
  // Tried by backtracking, this pattern against this text takes billions of
  // steps before it finds no match.
  std::string pattern;
  for (int i = 0; i < 30; ++i) pattern += "*a";
  pattern += "*b";
  const std::string text(200, 'a');
  std::vector<std::string> caps;
  EXPECT_FALSE(globMatch(pattern, text, caps));
  EXPECT_TRUE(caps.empty());
  // The 30 leading stars are empty and their letters use up 30 of the 200 a's. The last star then
  // takes the remaining 170 before the b, which makes 31 captures.
  EXPECT_TRUE(globMatch(pattern, text + "b", caps));
  ASSERT_EQ(caps.size(), 31u);
  EXPECT_EQ(caps.front(), "");
  EXPECT_EQ(caps.back(), std::string(170, 'a'));
}

TEST(LinesimConfig, NumbersAndPaths) {
  EXPECT_EQ(parseNumber("0x8000002F"), 0x8000002F);
  EXPECT_EQ(parseNumber("-16"), -16);
  EXPECT_EQ(parseNumber(" 49 "), 49);
  // The whole text must be a number: trailing letters, a bare 0x and a value one beyond 32 bits
  // yield nothing rather than a shortened result.
  EXPECT_FALSE(parseNumber("12a"));
  EXPECT_FALSE(parseNumber("0x"));
  EXPECT_FALSE(parseNumber("0x100000000"));
  // A path that starts with a slash gets the Z: drive and backslashes; one with a drive letter, or
  // an empty one, stays as it is.
  EXPECT_EQ(toWindowsPath("/tmp/a b/sim.ini"), "Z:\\tmp\\a b\\sim.ini");
  EXPECT_EQ(toWindowsPath("C:\\x\\y.ini"), "C:\\x\\y.ini");
  EXPECT_EQ(toWindowsPath(""), "");
}

// The announcement file is read while the simulator may still be writing
// it: only whole lines count.
TEST(LinesimConfig, AnnouncementLinesReadBackAndPartOfALineIsNone) {
  using handshake::announcementLine;
  using handshake::parseAnnouncement;
  const std::string line = announcementLine(0x0001002A, 4711);
  EXPECT_EQ(line, "window=0x0001002A process=4711\r\n");
  const auto read = parseAnnouncement(line);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->window, 0x0001002Au);
  EXPECT_EQ(read->process, 4711u);
  EXPECT_TRUE(parseAnnouncement("window=0xFFFFFFFE process=1"));
  // Besides cut-off lines the list covers a zero window or process, swapped fields, a window wider
  // than 32 bits, one without 0x and one with a stray letter.
  for (const char* bad : {"", "window=0x0001002A", "window=0x0001002A process=", "window=0x0001002A process=47x",
                          "window=0x0 process=12", "window=0x10 process=0", "process=1 window=0x10",
                          "window=0x100000000 process=1", "window=16 process=1", "window=0x1g process=1"}) {
    EXPECT_FALSE(parseAnnouncement(bad)) << bad;
  }
}

TEST(LinesimConfig, InlineCommentsAfterABlank) {
  // A semicolon starts a comment only after a blank, so Line;1 keeps its own while the text behind
  // the second one is dropped.
  const ParseResult r = parseWorld("[device 0]\nname = Line;1 ; the first line\nopen = error 0x80000048 ; always\n");
  ASSERT_TRUE(r.errors.empty()) << r.errors.front();
  EXPECT_EQ(r.world.devices[0].name, "Line;1");
  EXPECT_EQ(static_cast<uint32_t>(r.world.devices[0].open.code), tapi::kErrOperationFailed);
}

// The documented example world is what scripts/run starts with: it must stay
// readable and translate the forms the dialer hands over.
TEST(LinesimConfig, DemoWorldIsSound) {
  // The path is built from __FILE__, so the test needs the source tree at run time.
  const auto path = std::filesystem::path(__FILE__).parent_path() / "../../testkit/linesim/demo.ini";
  std::ifstream in(path);
  ASSERT_TRUE(in) << path;
  std::stringstream text;
  text << in.rdbuf();
  const ParseResult r = parseWorld(text.str());
  ASSERT_TRUE(r.errors.empty()) << r.errors.front();
  ASSERT_EQ(r.world.devices.size(), 2u);
  EXPECT_EQ(r.world.areaCode, "069");
  EXPECT_EQ(r.world.devices[1].mediaModes, tapi::kMediaDataModem);
  struct Case {
    const char* input;
    uint32_t options;
    const char* dialable;
    uint32_t flags;
  };
  using namespace tapi;
  // Empty brackets and (0) both mean that no area code is split off: +49()71112345 and
  // +49(0)71112345 give 071112345. Abroad the country code stays, so +41()441234567 becomes 00, 41
  // and 441234567.
  const Case cases[] = {
      {"+49 (69) 123456", 0, "123456", kTranslateCanonical | kTranslateLocal},
      {"+49 (69) 123456", kTranslateOptionForceLd, "069123456", kTranslateCanonical | kTranslateLongDistance},
      {"+49()71112345", 0, "071112345", kTranslateCanonical | kTranslateLongDistance},
      {"+49(0)71112345", 0, "071112345", kTranslateCanonical | kTranslateLongDistance},
      {"+41()441234567", 0, "0041441234567", kTranslateCanonical | kTranslateInternational},
      {"+44 (20) 7946", 0, "0044207946", kTranslateCanonical | kTranslateInternational},
  };
  for (const auto& c : cases) {
    Translation t;
    ASSERT_EQ(translateAddress(r.world, 0, c.input, c.options, t), 0) << c.input;
    EXPECT_EQ(t.dialable, c.dialable) << c.input;
    EXPECT_EQ(t.results, c.flags) << c.input;
  }
  Translation t;
  // Without the leading plus the number is not taken as canonical, even though it begins with the
  // country code.
  EXPECT_EQ(static_cast<uint32_t>(translateAddress(r.world, 0, "4971112345", 0, t)), kErrInvalAddress);
}

}  // namespace
}  // namespace dorvane::linesim

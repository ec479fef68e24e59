// Dial-number preparation: cleanup, the outside-line rules of the entry
// paths, the "+" conversion through the address translation, "lcr.tab" and
// the own-PBX strip, alone and as one pipeline.
#include "number_prep.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "dial_fakes.h"

namespace dorvane {
namespace {

using testing::FakeLine;
using testing::FakeTranslation;

// Result code that makes a scripted translation fail; the tables below use 0 for success.
constexpr LineResult kInvalAddress = static_cast<LineResult>(0x80000010u);
constexpr std::uint32_t kForceLd = tapi::kTranslateOptionForceLd;
constexpr std::uint32_t kLocal = tapi::kTranslateResultLocal;
// Translation result flag without the local bit, so a result carrying it is taken as it is and not
// translated a second time.
constexpr std::uint32_t kLongDistance = 0x4;

// The defaults of a fresh install with the own system 069 7505.
class NumberPrepTest : public ::testing::Test {
 protected:
  // With the default code "0" these two values give the OwnPrefix "0" + "069" + "7505" =
  // "00697505", which the expected extensions below depend on.
  NumberPrepTest() {
    settings.Vorwahl = "069";
    settings.Anlage = "7505";
  }

  // Builds a new context from the current fixture state, so a test may change settings, lcr or
  // location_area_code between two calls and the next one sees it. The prefix is kept in a member
  // and the line is passed by address, so both live as long as the fixture whatever the context
  // holds.
  NumberPrepContext Context() {
    own_prefix = BuildOwnPrefix(settings);
    AddressTranslation translation;
    translation.line = &line;
    translation.app = 0x100;
    translation.device = 2;
    translation.api_version = tapi::kApiVersion20;
    translation.own_area_code = settings.Vorwahl;
    translation.location_area_code = location_area_code;
    return NumberPrepContext{settings, own_prefix, lcr, translation};
  }
  // Runs the whole pipeline. An empty string means there was nothing to dial, while std::nullopt
  // means a "+" number could not be translated; the tests keep the two apart.
  std::optional<std::string> Prepare(std::string_view raw, OutsideLineRule rule = OutsideLineRule::kStandard) {
    return PrepareDialNumber(Context(), raw, rule);
  }
  // Filters the fake's call log, in call order, down to the translations. An entry reads
  // "lineTranslateAddress", device, options, address, so "2 8 +49 69 12345" is device 2 with the
  // forced long-distance option.
  std::vector<std::string> Translations() const {
    std::vector<std::string> out;
    std::copy_if(line.calls.begin(), line.calls.end(), std::back_inserter(out),
                 [](const std::string& call) { return call.rfind("lineTranslateAddress", 0) == 0; });
    return out;
  }

  DialWindowSettings settings;
  // Empty by default, so LCR changes nothing unless a test fills in rules.
  std::vector<std::string> lcr;
  // Overwritten by each Context() call; setting it directly in a test has no effect.
  std::string own_prefix;
  // The forced long-distance retry needs both this and settings.Vorwahl to be non-empty.
  std::string location_area_code = "069";
  // Scripted translations are keyed by address and options and hold result, dialable string and
  // result flags. An address without an entry fails, which is how the tests reach the fallback to
  // the canonical form.
  FakeLine line;
};

// Digits, "*" and "#" survive; a "+" is dropped and the zero in "(0)" stays, so "+49 (0)711 12.34"
// becomes "4907111234". The literal with the control characters is split after \x01 because the
// hex escape would otherwise swallow the following "2".
TEST(CleanNumberTest, KeepsOnlyDialCharactersInOrder) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"0711 / 123-45", "071112345"},
      {"+49 (0)711 12.34", "4907111234"},
      {"*31#0711", "*31#0711"},
      {"abc", ""},
      {"", ""},
      {"\t0\r\n1\x01"
       "2",
       "012"},
      {"Meier, 0711 123", "0711123"},
      {"\xc3\xa9 9", "9"},  // non-ASCII bytes go too
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(CleanNumber(text), expected) << text;
}

// The order matters to a search that takes the first code the digits start with: a short code
// placed before a longer one that begins with it would hide the longer one. The list is not sorted
// by length, as "1" may stand first when no longer code begins with 1.
TEST(CountryCodesTest, LongestCodeComesFirst) {
  const auto codes = CountryCodes();
  // Pins the table size, so adding or removing a code means changing this number too. It is an
  // ASSERT because front() and back() need a non-empty list.
  ASSERT_EQ(codes.size(), 214u);
  EXPECT_EQ(codes.front(), "1");
  EXPECT_EQ(codes.back(), "998");
  for (std::size_t i = 0; i < codes.size(); ++i) {
    for (std::size_t j = i + 1; j < codes.size(); ++j) {
      // Fails when a later, longer code starts with an earlier one, since a first-match search
      // could then never reach it.
      EXPECT_FALSE(codes[j].size() > codes[i].size() && codes[j].substr(0, codes[i].size()) == codes[i])
          << codes[i] << " hides " << codes[j];
      EXPECT_NE(codes[i], codes[j]);
    }
  }
}

// The pipeline with the standard rule, defaults: code "0", "akz_start" "0",
// "akz_ab" empty, OwnPrefix 00697505, extension digits 1-9.
TEST_F(NumberPrepTest, StandardRuleTable) {
  struct Case {
    std::string_view raw;
    std::string_view expected;
  };
  // Traced: "069 7505-12" is cleaned to "069750512", gets the code as "0069750512", and loses
  // "00697505" because the next digit, 1, is an extension digit. Typed as "0069750512" it becomes
  // "00069750512", which no longer starts with OwnPrefix and so stays whole.
  const Case cases[] = {
      {"0711 / 123-45", "0071112345"},
      {"4711", "4711"},            // no leading 0, "akz_ab" counts as 0
      {"abc", ""},                 // nothing to dial
      {"", ""},
      {"069 7505-12", "12"},       // own system in national form: the extension
      {"069 7505-02", "0069750502"},  // 0 is no extension digit
      {"069 7505", "00697505"},    // nothing follows OwnPrefix
      {"0069750512", "00069750512"},  // typed with the code: gets it again
      {"Meier, 0711 123", "00711123"},
      {"*31#0711", "*31#0711"},
  };
  for (const auto& c : cases) EXPECT_EQ(Prepare(c.raw), c.expected) << c.raw;
  // None of these numbers starts with "+", so the line must not be asked for a translation.
  EXPECT_TRUE(Translations().empty());
}

// The code is added when the first digit equals "akz_start" or when the number is longer than
// "akz_ab". The length test is off when "akz_ab" is empty, malformed or negative: with "6", seven
// digits get the code and six do not, while "x6" leaves seven digits alone.
TEST_F(NumberPrepTest, OutsideLineTestOfAkzStartAndAkzAb) {
  struct Case {
    std::string akz_start;
    std::string akz_ab;
    std::string_view number;
    std::string_view expected;
  };
  const Case cases[] = {
      {"0", "6", "1234567", "01234567"},  // longer than 6
      {"0", "6", "123456", "123456"},     // not longer
      {"0", "10", "12345678901", "012345678901"},
      {"0", "10", "1234567890", "1234567890"},
      {"0", "x6", "1234567", "1234567"},  // not a number: 0
      {"0", "6x", "1234567", "1234567"},
      {"0", "-1", "1234567", "1234567"},
      // One integer rule for every setting: blanks around and a "+" are allowed.
      {"0", " 6", "1234567", "01234567"},
      {"0", "+6", "1234567", "01234567"},
      {"0", "6 ", "1234567", "01234567"},
      {"0", "+-6", "1234567", "1234567"},
      {"00", "", "0711", "0711"},  // a longer "akz_start" never matches
      {"", "", "0711", "0711"},    // an empty one matches nothing
      {"7", "", "0711", "0711"},
      {"7", "", "711", "0711"},
      {"", "3", "0711", "00711"},
      {"abc", "", "abc", ""},  // no dial character: nothing, whatever "akz_start" holds
  };
  for (const auto& c : cases) {
    settings.akz_start = c.akz_start;
    settings.akz_ab = c.akz_ab;
    EXPECT_EQ(Prepare(c.number), c.expected) << c.akz_start << "/" << c.akz_ab << " " << c.number;
  }
}

// Call file and DDE use the standard test and add AKZ, but only if their own switches allow it;
// DDE also needs a non-empty INC_DDE_AKZ, although that value is not what it adds. The request
// path does add INC_DDE_AKZ and, like the preview, ignores "akz_ab".
TEST_F(NumberPrepTest, EachEntryPathHasItsOutsideLineRule) {
  struct Case {
    const char* name;
    OutsideLineRule rule;
    std::string akz;
    bool call_file_add;
    std::string dde_akz;
    bool dde_out;
    std::string akz_ab;
    std::string_view number;
    std::string_view expected;
  };
  using R = OutsideLineRule;
  const Case cases[] = {
      {"standard", R::kStandard, "0", true, "", false, "", "0711", "00711"},
      {"standard, no code", R::kStandard, "", true, "", false, "", "0711", "0711"},
      {"standard, long", R::kStandard, "9", true, "", false, "3", "4711", "94711"},
      {"call file", R::kCallFile, "0", true, "", false, "", "0711", "00711"},
      {"call file, off", R::kCallFile, "0", false, "", false, "", "0711", "0711"},
      {"call file, long", R::kCallFile, "0", true, "", false, "3", "4711", "04711"},
      {"call file, no code", R::kCallFile, "", true, "", false, "", "0711", "0711"},
      {"DDE adds AKZ", R::kDde, "0", true, "8", true, "", "0711", "00711"},
      {"DDE, long", R::kDde, "0", true, "8", true, "3", "4711", "04711"},
      {"DDE, off", R::kDde, "0", true, "8", false, "", "0711", "0711"},
      {"DDE, no DDE code", R::kDde, "0", true, "", true, "", "0711", "0711"},
      {"request adds DDE code", R::kRequest, "0", true, "8", true, "", "0711", "80711"},
      {"request, first digit only", R::kRequest, "0", true, "8", true, "3", "4711", "4711"},
      {"request, off", R::kRequest, "0", true, "8", false, "", "0711", "0711"},
      {"preview", R::kPreview, "0", true, "", false, "", "0711", "00711"},
      {"preview ignores akz_ab", R::kPreview, "0", true, "", false, "3", "4711", "4711"},
      {"preview, no code", R::kPreview, "", true, "", false, "", "0711", "0711"},
  };
  for (const auto& c : cases) {
    // Each row sets all five settings, so no row depends on the one before it.
    settings.AKZ = c.akz;
    settings.CallFile_AddAKZ = c.call_file_add;
    settings.INC_DDE_AKZ = c.dde_akz;
    settings.INC_DDE_AKZ_Out = c.dde_out;
    settings.akz_ab = c.akz_ab;
    // Calls the rule alone, without cleanup, LCR or own-PBX strip, so the table holds numbers that
    // are already plain digits.
    EXPECT_EQ(ApplyOutsideLineRule(settings, c.rule, std::string(c.number)), c.expected) << c.name;
  }
}

// The preview does not consult "akz_start": with "4" there, "4711" gets the code under the
// standard rule but not in the preview.
TEST_F(NumberPrepTest, PreviewDiffersFromTheButtonsRule) {
  settings.akz_start = "4";
  EXPECT_EQ(Prepare("4711", OutsideLineRule::kPreview), "4711");
  EXPECT_EQ(Prepare("4711", OutsideLineRule::kStandard), "04711");
}

// CR LF counts as one line end, but LF CR as two, hence two empty lines. A line end at the close
// of the text adds no further empty line, while an empty line in the middle is kept.
TEST(LcrTest, SplitEndsLinesAtCrLfAndCrLf) {
  EXPECT_EQ(SplitLcrText("a=1\r\nb=2\nc=3\rd=4"), (std::vector<std::string>{"a=1", "b=2", "c=3", "d=4"}));
  EXPECT_EQ(SplitLcrText("a=1\r\n\r\nb=2\r\n"), (std::vector<std::string>{"a=1", "", "b=2"}));
  EXPECT_EQ(SplitLcrText("\n\r"), (std::vector<std::string>{"", ""}));
  EXPECT_TRUE(SplitLcrText("").empty());
}

// A line is split at its first "=" and the left side is compared exactly, blanks included. Only
// the matched prefix is replaced and the search stops there: "00697505=9021" turns "0069750512"
// into "9021" + "12". A CR inside an entry still separates lines, so "x\r0069=9" works as the rule
// "0069=9".
TEST(LcrTest, FirstMatchingRuleInFileOrderWins) {
  struct Case {
    const char* name;
    std::vector<std::string> table;
    std::string_view number;
    std::string_view expected;
  };
  const Case cases[] = {
      {"hint example", {"00697505=9021"}, "0069750512", "902112"},
      {"first wins", {"0069=9", "00=01"}, "00697505", "97505"},
      {"second matches", {"0069=9", "00=01"}, "0071112345", "0171112345"},
      {"empty table", {}, "0711", "0711"},
      {"no match", {"0069=9"}, "0711", "0711"},
      {"number shorter than prefix", {"00697505=9"}, "0069", "0069"},
      {"blank before =", {"0069 =9", "00=01"}, "00697505", "01697505"},
      {"lines without = skipped", {"", "notes", "0069=9"}, "00697505", "97505"},
      {"empty prefix matches all", {"=8", "0069=9"}, "00697505", "800697505"},
      {"replacement keeps =", {"00=1=2"}, "0071", "1=271"},
      {"empty replacement", {"0069=", "00=01"}, "00697505", "7505"},
      {"no case folding or trim", {" 00=1"}, "0071", "0071"},
      {"lone CR inside a loaded line", {"x\r0069=9"}, "00697505", "97505"},
  };
  for (const auto& c : cases) EXPECT_EQ(ApplyLcr(c.table, c.number), c.expected) << c.name;
}

// The cut needs a non-empty prefix, at least one digit after it, and that digit listed among the
// extension digits. With "0" as the list, "0069750502" gives "02"; with an empty list nothing is
// cut.
TEST(StripOwnPbxTest, CutsOwnSystemNumbersToTheExtension) {
  struct Case {
    std::string_view prefix;
    std::string_view digits;
    std::string_view number;
    std::string_view expected;
  };
  const Case cases[] = {
      {"00697505", "123456789", "0069750512", "12"},
      {"00697505", "123456789", "0069750502", "0069750502"},
      {"00697505", "123456789", "00697505", "00697505"},
      {"00697505", "123456789", "0071112345", "0071112345"},
      {"00697505", "123456789", "0069750", "0069750"},
      {"00697505", "0", "0069750502", "02"},
      {"00697505", "", "0069750512", "0069750512"},
      {"", "123456789", "12345", "12345"},
  };
  for (const auto& c : cases) EXPECT_EQ(StripOwnPbx(c.prefix, c.digits, c.number), c.expected) << c.number;
}

// Fixes the order of outside-line rule, LCR, then own-PBX strip. LCR prefixes must therefore
// include the outside-line code, and the strip sees what LCR produced.
TEST_F(NumberPrepTest, LcrAndOwnPbxStripFollowTheOutsideLineRule) {
  lcr = {"notes", "0049697505=00697505", "00=01"};
  // 0049697505 gets the code (000...), so the first rule does not fit; 00=01 does.
  EXPECT_EQ(Prepare("0049 697505 12"), "01049697505" "12");
  // The number arrives here as "0004969750512"; the rule makes it "0069750512", and the strip then
  // leaves "12". Stripping before LCR would miss it.
  lcr = {"00049697505=00697505"};
  EXPECT_EQ(Prepare("0049 697505 12"), "12");  // LCR turns it into the own system
  // An empty prefix matches any number, so running LCR on an empty one would dial "9".
  lcr = {"=9"};
  EXPECT_EQ(Prepare("4711"), "94711");
  EXPECT_EQ(Prepare("abc"), "");  // an empty number stays empty
}

// ---- the "+" conversion --------------------------------------------------------

TEST_F(NumberPrepTest, PlusNumberTakesTheDialableStringOfTheTranslation) {
  // The address is looked up exactly as typed, before any cleanup. The explicit length 13 keeps
  // the terminating NUL inside the string, and the result must come out without it as well as
  // without "," and "W".
  line.translations[{"+49 711 12345", 0}] = {0, std::string("0,W071112345\0", 13), kLongDistance};
  settings.akz_start = "4";  // no outside-line rule for "+" numbers
  EXPECT_EQ(Prepare("+49 711 12345"), "0071112345");  // dial modifiers go
  EXPECT_EQ(Translations(), std::vector<std::string>{"lineTranslateAddress 2 0 +49 711 12345"});
}

// The call succeeds but supplies no string, which is not the same as a failed call: the digits of
// the input are used instead of giving no result.
TEST_F(NumberPrepTest, TranslationWithoutDialableStringGivesTheInputsDigits) {
  line.translations[{"+49 711 12345", 0}] = {0, std::nullopt, 0};
  EXPECT_EQ(Prepare("+49 711 12345"), "4971112345");
}

// When that fails too, the bare digits would dial another party (49 711 ...
// is not +49 711 ...): such a number has no result and is never dialled.
TEST_F(NumberPrepTest, UntranslatableNumbersGetTheCanonicalForm) {
  struct Case {
    std::string_view raw;
    std::string canonical;   // what is translated the second time
    std::optional<std::string> result;  // when that fails too
  };
  // Leading zeros are dropped and the longest country code is split off the digits, blanks
  // ignored: "+21 3" yields code 213 with nothing after it. A zero directly after the code goes
  // into the parentheses, otherwise they stay empty. Without a known code, as in 888123, the bare
  // digits are tried. A lone "+" has no digits, so it ends as an empty number and not as a
  // failure.
  const Case cases[] = {
      {"+49 711 12345", "+49()71112345", std::nullopt},
      {"+49 (0)711 12345", "+49(0)71112345", std::nullopt},
      {"+0041 44 1234567", "+41()441234567", std::nullopt},
      {"+888 123", "888123", std::nullopt},
      {"+21 3", "+213()", std::nullopt},
      {"+1", "+1()", std::nullopt},
      {"+590 1", "+5901()", std::nullopt},
      {"+49", "+49()", std::nullopt},
      {"+", "", ""},
  };
  for (const auto& c : cases) {
    // The log accumulates, so without this the comparison below would also see the translations of
    // earlier rows.
    line.calls.clear();
    EXPECT_EQ(ConvertPlusNumber(Context().translation, c.raw), c.result) << c.raw;
    EXPECT_EQ(Translations(), (std::vector<std::string>{"lineTranslateAddress 2 0 " + std::string(c.raw),
                                                        "lineTranslateAddress 2 0 " + c.canonical}))
        << c.raw;
  }
}

// The typed form has no entry and fails, so these results come from the canonical form.
// "071112345" starts with "akz_start" but gets no code, as a translated number skips the
// outside-line rule.
TEST_F(NumberPrepTest, CanonicalFormIsTranslatedAgain) {
  line.translations[{"+49()71112345", 0}] = {0, std::string("071112345\0", 10), kLongDistance};
  line.translations[{"+49(0)71112345", 0}] = {0, std::string("T0049 711 12345\0", 16), 0x2};
  EXPECT_EQ(Prepare("+49 711 12345"), "071112345");
  EXPECT_EQ(Prepare("+49 (0)711 12345"), "004971112345");
}

// A result flagged local is requested again with the force option, provided both area codes are
// known. "0,06912345" then gives "006912345", which carries the area code that prefix comparisons
// need. If the forced call fails, the first result, "12345", is kept.
TEST_F(NumberPrepTest, LocalResultIsTranslatedAgainAsLongDistance) {
  struct Case {
    const char* name;
    std::string own_area_code;
    std::string location_area_code;
    LineResult forced_result;
    std::string_view expected;
    std::size_t translations;
  };
  const Case cases[] = {
      {"forced long distance", "069", "069", 0, "006912345", 2},
      {"forced fails: first result", "069", "069", kInvalAddress, "12345", 2},
      {"no own area code", "", "069", 0, "12345", 1},
      {"no location area code", "069", "", 0, "12345", 1},
  };
  for (const auto& c : cases) {
    line.calls.clear();
    line.translations[{"+49 69 12345", 0}] = {0, std::string("12345\0", 6), kLocal};
    line.translations[{"+49 69 12345", kForceLd}] = {c.forced_result, std::string("0,06912345\0", 11),
                                                     kLongDistance};
    settings.Vorwahl = c.own_area_code;
    location_area_code = c.location_area_code;
    EXPECT_EQ(Prepare("+49 69 12345"), c.expected) << c.name;
    const auto calls = Translations();
    // ASSERT, because calls[1] below must exist.
    ASSERT_EQ(calls.size(), c.translations) << c.name;
    if (c.translations == 2) {
      EXPECT_EQ(calls[1], "lineTranslateAddress 2 8 +49 69 12345");
    }
  }
}

// The retry repeats the address that succeeded, here the canonical form, and not the typed one.
// That makes three calls: typed form fails, canonical form is local, canonical form forced.
TEST_F(NumberPrepTest, LocalRetryAlsoAppliesToTheCanonicalForm) {
  line.translations[{"+49()6912345", 0}] = {0, std::string("12345\0", 6), kLocal};
  line.translations[{"+49()6912345", kForceLd}] = {0, std::string("06912345\0", 9), kLongDistance};
  EXPECT_EQ(Prepare("+49 69 12345"), "06912345");
  EXPECT_EQ(Translations(), (std::vector<std::string>{"lineTranslateAddress 2 0 +49 69 12345",
                                                      "lineTranslateAddress 2 0 +49()6912345",
                                                      "lineTranslateAddress 2 8 +49()6912345"}));
}

// The translated "00697505 12" is cleaned to "0069750512" before the strip, which leaves "12".
TEST_F(NumberPrepTest, PlusNumberGoesThroughLcrAndOwnPbxStrip) {
  line.translations[{"+49 69 7505-12", 0}] = {0, std::string("00697505 12\0", 12), kLongDistance};
  EXPECT_EQ(Prepare("+49 69 7505-12"), "12");
  lcr = {"=9"};
  EXPECT_EQ(Prepare("+"), "");  // nothing dialable: no LCR replacement of its own
}

TEST_F(NumberPrepTest, WithoutALineEveryTranslationFails) {
  auto context = Context();
  // Cleared after Context(), which points it at the fake.
  context.translation.line = nullptr;
  EXPECT_EQ(PrepareDialNumber(context, "+49 (0)711 12345", OutsideLineRule::kStandard), std::nullopt);
}

// Only a "+" in the very first position starts the conversion, and leading blanks are not trimmed
// before that test. Here the "+" is just cleaned away.
TEST_F(NumberPrepTest, PlusAfterOtherCharactersIsAnOrdinaryCharacter) {
  EXPECT_EQ(Prepare(" +49 711"), "49711");
  EXPECT_TRUE(Translations().empty());
}

TEST(DialStringTest, RauteAppendsHash) {
  DialWindowSettings settings;
  EXPECT_EQ(DialString(settings, "12345"), "12345");
  settings.Raute = true;
  EXPECT_EQ(DialString(settings, "12345"), "12345#");
}

// Checks that NumberPrepContextOf carries the form's values into the pipeline, using values that
// differ from the fixture above so that a field left at another value shows up in a result or in
// the call log.
TEST(NumberPrepContextTest, TheDialWindowSuppliesSettingsTablesAndLine) {
  testing::DialFixture fixture;
  auto& form = fixture.form;
  form.AKZ = "9";
  form.Vorwahl = "0711";
  form.OwnPrefix = "907117505";
  form.LcrTable = {"90049=0049"};
  form.LineApp = 0x123;
  form.DeviceId = 3;
  form.ApiVersion = tapi::kApiVersion20;
  form.LocationAreaCode = "0711";
  // The local result "1" and the stripped extension "1" look the same, so only the last logged
  // call, with option 8 and device 3, proves that the forced retry took place.
  fixture.line.translations[{"+49 711 7505 1", 0}] = {0, std::string("1\0", 2), kLocal};
  fixture.line.translations[{"+49 711 7505 1", kForceLd}] = {0, std::string("907117505 1\0", 12), 0};

  const auto context = NumberPrepContextOf(form);
  // "0049301" gets the code 9 as "90049301", and the LCR rule turns "90049" back into "0049".
  EXPECT_EQ(PrepareDialNumber(context, "0049 30 1", OutsideLineRule::kStandard), "0049301");
  EXPECT_EQ(PrepareDialNumber(context, "+49 711 7505 1", OutsideLineRule::kStandard), "1");
  EXPECT_EQ(fixture.line.calls.back(), "lineTranslateAddress 3 8 +49 711 7505 1");
}

}  // namespace
}  // namespace dorvane

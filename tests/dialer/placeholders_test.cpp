/*
 * Checks how %callerid, %callednr and %linename are replaced in a template.
 * ReplaceCallPlaceholders gets the values directly, while ExpandCallPlaceholders and
 * ExpandDdePlaceholders first choose which caller value goes in. Each case compares one finished
 * string.
 */
#include "placeholders.h"

#include <gtest/gtest.h>

namespace dorvane {
namespace {

TEST(PlaceholdersTest, ReplacesTheThreeNamesExactlyOnce) {
  // Names match by exact case. In %%callerid% the first percent sign starts no name and is copied,
  // which gives %071112345%.
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"search?nr=%callerid&line=%linename", "search?nr=071112345&line=ISDN 1"},
      {"Nr=%callerid;%callerid", "Nr=071112345;071112345"},
      {"%callednr", "4711"},
      {"%callername %CALLERID %callercompany 100%", "%callername %CALLERID %callercompany 100%"},
      {"%%callerid%", "%071112345%"},
      {"%calleri", "%calleri"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReplaceCallPlaceholders(c.text, "071112345", "4711", "ISDN 1"), c.expected) << c.text;
  }
}

TEST(PlaceholdersTest, InsertedValuesAreNotSearchedAgain) {
  // Replacing name after name over the whole text would turn both inserted values into L.
  EXPECT_EQ(ReplaceCallPlaceholders("<%callerid|%callednr>", "%callednr", "%linename", "L"),
            "<%callednr|%linename>");
}

TEST(PlaceholdersTest, CallTemplateTakesNoNumberTextAndDropsTheCode) {
  DialWindowSettings s;
  s.AKZ = "0";
  struct Case {
    std::string current;
    std::string ohne_nr;
    bool ohne_akz;
    std::string akz;
    const char* expected;
  } cases[] = {
      {"071112345", "", false, "0", "071112345"},
      {"", "unbekannt", false, "0", "unbekannt"},
      {"0071112345", "", true, "0", "071112345"},
      {"4711", "", true, "0", "4711"},
      {"0071112345", "", true, "", "0071112345"},
  };
  for (const auto& c : cases) {
    s.IE_OhneNr = c.ohne_nr;
    // With code 0, 0071112345 loses one leading 0. 4711 does not start with the code and stays
    // whole, and an empty code removes nothing.
    s.IE_OhneAKZ = c.ohne_akz;
    s.AKZ = c.akz;
    EXPECT_EQ(ExpandCallPlaceholders("%callerid", s, {c.current, "", "L"}), c.expected);
  }
}

TEST(PlaceholdersTest, DdeTemplateFallsBackToCurrentNumber) {
  const CallNumbers numbers{"0711", "4711", "ISDN 1"};
  EXPECT_EQ(ExpandDdePlaceholders("%callerid/%callednr/%linename", "0800", numbers), "0800/4711/ISDN 1");
  EXPECT_EQ(ExpandDdePlaceholders("%callerid", "", numbers), "0711");
}

}  // namespace
}  // namespace dorvane

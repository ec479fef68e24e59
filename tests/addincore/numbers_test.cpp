// The number rules both add-ins share: the sender name that is a number
// under each digit rule, the subject number with the outside-line drop, the
// journal entry's number.
#include "numbers.h"

#include <gtest/gtest.h>

namespace dorvane::addincore {
namespace {

TEST(NumbersTest, SenderNamesThatAreNumbersUnderEitherDigitRule) {
  struct Case {
    const char* name;
    const char* first_run;  // onlynumbers2
    bool all_digits;        // SenderDigits::All
    bool first_digits;      // SenderDigits::FirstRun
  } cases[] = {
      {"+1 555 1234", "1", true, false},     // 8 digits, 3 other characters
      {"0711 4455", "0711", true, true},
      {"John Smith", "", false, false},
      {"Room 7", "7", false, false},         // one digit
      {"Nr. 12 abc", "12", true, true},      // 8 other characters
      {"Nr. 12 abcd", "12", false, false},   // 9 other characters
      {"abcdefghi 0711", "0711", false, false},
      {"Mü 12 üäöx", "12", true, true},      // umlauts count as one character each
      {"Mü 12 üäöxy", "12", false, false},
      {"", "", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(onlynumbers2(c.name), c.first_run) << c.name;
    EXPECT_EQ(SenderIsNumber(c.name, SenderDigits::All), c.all_digits) << c.name;
    EXPECT_EQ(SenderIsNumber(c.name, SenderDigits::FirstRun), c.first_digits) << c.name;
  }
}

TEST(NumbersTest, SubjectNumberDropsOneCharacterOfTheOutsideLineCode) {
  struct Case {
    const char* subject;
    const char* akz;
    bool on;
    const char* number;
  } cases[] = {
      {"Anruf von: 0 555 1234", "0", true, "5551234"},
      {"Anruf von: 0 555 1234", "0", false, "05551234"},
      {"Anruf von: 0 555 1234", "", true, "05551234"},
      {"Anruf: 005551234", "00", true, "05551234"},  // one character, whatever the code's length
      {"Anruf: 05551234", "00", true, "05551234"},   // does not begin with the code
      {"0711 4455 ohne Doppelpunkt", "0", true, "7114455"},
      {"Re 12: Fwd: 0711", "0", true, "711"},         // the text after the first ":" only
      {"Anruf: keine Nummer", "0", true, ""},
      {"", "0", true, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SubjectNumber(c.subject, {c.akz, c.on}), c.number) << c.subject << " / " << c.akz << " / " << c.on;
  }
}

TEST(NumbersTest, JournalNumberBetweenTheFirstAngleBrackets) {
  struct Case {
    const char* subject;
    const char* number;
  } cases[] = {{"Telefonat <5551234>", "5551234"}, {"Call <0711 4455> back", "0711 4455"},
               {"0711 4455> back", "0711 4455"},   {"Call <0711 4455", ""},
               {"x > y < z", ""},                   {"plain", ""},
               {"<>", ""},                          {"<a> <b>", "a"}};
  for (const auto& c : cases) EXPECT_EQ(JournalNumber(c.subject), c.number) << c.subject;
}

}  // namespace
}  // namespace dorvane::addincore

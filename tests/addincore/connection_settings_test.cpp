// What both add-ins read when a host connects them, the language rule, the
// manual-dial name, onlynumbers and the version text.
#include "connection_settings.h"

#include <gtest/gtest.h>

#include "file_version.h"
#include "numbers.h"

namespace dorvane::addincore {
namespace {

TEST(ConnectionSettingsTest, ReadsLanguageAndOutsideLineCodeWithDefaults) {
  MemorySettingsBackend backend;
  SettingsStore settings(backend);
  ConnectionSettings read = ReadConnectionSettings(settings);
  EXPECT_EQ(read.language, 0);
  EXPECT_EQ(read.outside_line_code, "0");
  EXPECT_TRUE(read.strip_switch);

  settings.WriteInteger("Program", "language", 2);
  settings.WriteText("DIAL", "akz", "9");
  settings.WriteText("Dial", "AKZ_M", "0");
  read = ReadConnectionSettings(settings);
  EXPECT_EQ(read.language, 2);
  EXPECT_EQ(read.outside_line_code, "9");
  EXPECT_FALSE(read.strip_switch);

  settings.WriteText("program", "language", "English");  // not a number: the default
  EXPECT_EQ(ReadConnectionSettings(settings).language, 0);
}

TEST(ConnectionSettingsTest, AnyNonZeroLanguageIsEnglish) {
  struct Case {
    int language;
    bool english;
  } cases[] = {{0, false}, {1, true}, {2, true}, {-1, true}};
  for (const auto& c : cases) EXPECT_EQ(IsEnglish(c.language), c.english) << c.language;
  EXPECT_EQ(ManualDialName(true), "Manual dial");
  EXPECT_EQ(ManualDialName(false), "Manuelle Wahl");
}

TEST(NumbersTest, OnlyNumbersKeepsTheDigitsAndChangesItsArgument) {
  struct Case {
    const char* text;
    const char* digits;
  } cases[] = {{"+1 (555) 12-34", "15551234"}, {"Anna", ""}, {"", ""}, {"0711", "0711"}, {"Mü 12 ü3", "123"}};
  for (const auto& c : cases) {
    std::string nr = c.text;
    EXPECT_EQ(onlynumbers(nr), c.digits) << c.text;
    EXPECT_EQ(nr, c.digits) << c.text;
  }
}

TEST(FileVersionTest, FourPartsFromTheTwoVersionWords) {
  EXPECT_EQ(FormatFileVersion(0x00020002, 0x00000002), "2.2.0.2");
  EXPECT_EQ(FormatFileVersion(0xFFFF0001, 0x00300004), "65535.1.48.4");
  EXPECT_EQ(FormatFileVersion(0x00010009, 0x00000008), "1.9.0.8");
}

}  // namespace
}  // namespace dorvane::addincore

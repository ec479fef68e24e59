// Cutting texts to a number of characters.
#include <gtest/gtest.h>

#include "text.h"

namespace dorvane {
namespace {

TEST(CutTest, CountsCharactersNotBytes) {
  struct Case {
    const char* text;
    std::size_t max;
    const char* expected;
  };
  const Case cases[] = {
      {"0711123", 4, "0711"},
      {"0711", 4, "0711"},
      {"0711", 10, "0711"},
      {"", 3, ""},
      {"abc", 0, ""},
      {"M\xC3\xBCller, Hans", 6, "M\xC3\xBCller"},        // ü is two bytes, one character
      {"M\xC3\xBCller", 2, "M\xC3\xBC"},                  // never half a character
      {"\xE2\x82\xAC" "5", 1, "\xE2\x82\xAC"},            // € is three bytes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Cut(c.text, c.max), c.expected);
  }
}

}  // namespace
}  // namespace dorvane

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

TEST(TextTest, Utf8AndUtf16RoundTrip) {
  struct Case {
    const char* utf8;
    std::u16string utf16;
  } cases[] = {
      {"", u""},
      {"Red Oak", u"Red Oak"},
      {"M\xC3\xBCller \xC3\xBF", u"M\u00FCller \u00FF"},  // two bytes
      {"\xE2\x82\xAC" "uro", u"\u20ACuro"},                  // three bytes
      {"\xF0\x9F\x93\x9E 1", u"\U0001F4DE 1"},              // four bytes: a surrogate pair
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(ToUtf16(c.utf8), c.utf16);
    EXPECT_EQ(ToUtf8(c.utf16), c.utf8);
  }
  // A lone surrogate is carried over as its three bytes.
  EXPECT_EQ(ToUtf8(u"\xD800x"), "\xED\xA0\x80x");
}

}  // namespace
}  // namespace dorvane

// Cutting texts to a number of characters.
#include <gtest/gtest.h>

#include "text.h"

namespace dorvane {
namespace {

// The limit counts characters, so the result may have more bytes than the limit: "Müller" cut to 2
// keeps three bytes.
TEST(CutTest, CountsCharactersNotBytes) {
  struct Case {
    const char* text;
    std::size_t max;
    const char* expected;
  };
  // The euro sign and the 5 are separate literals because a hex escape takes every hex digit that
  // follows it.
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
  // U+1F4DE lies above 0xFFFF and becomes the pair D83D DCDE, which has to come back as one
  // four-byte sequence, not as two of three bytes.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(ToUtf16(c.utf8), c.utf16);
    EXPECT_EQ(ToUtf8(c.utf16), c.utf8);
  }
  // A lone surrogate is carried over as its three bytes, and back.
  EXPECT_EQ(ToUtf8(u"\xD800x"), "\xED\xA0\x80x");
  EXPECT_EQ(ToUtf16("\xED\xA0\x80x"), u"\xD800x");
}

// A byte that begins no valid sequence becomes one unit of the same value, and reading goes on at
// the very next byte. In F0 9F C3 BC the first two come over singly, and the last two still form
// ü.
TEST(TextTest, BytesThatStartNoSequenceComeOverByTheirValueAndLoseNothingAfterThem) {
  struct Case {
    const char* what;
    // C0 AF and E0 80 AF would both decode to "/", which has a one-byte form, and F4 90 80 80 to
    // 0x110000, one past the last code point.
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"a lead byte before a plain character", "\xC3\x41", u"\u00C3A"},
      {"a sequence cut short at the end", "ab\xC3", u"ab\u00C3"},
      {"three bytes cut short", "\xE2\x82x", u"\u00E2\u0082x"},
      {"four bytes cut short before a valid one", "\xF0\x9F\xC3\xBC", u"\u00F0\u009F\u00FC"},
      {"Latin-1 text", "\xFCssel", u"\u00FCssel"},
      {"a stray continuation byte", "a\x80" "b", u"a\u0080b"},
      {"a longer form than needed", "\xC0\xAF", u"\u00C0\u00AF"},
      {"three bytes for an ASCII character", "\xE0\x80\xAF", u"\u00E0\u0080\u00AF"},
      {"beyond the last code point", "\xF4\x90\x80\x80", u"\u00F4\u0090\u0080\u0080"},
      {"bytes no sequence starts with", "\xF8\xFF", u"\u00F8\u00FF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Checked in this direction only: U+00C3 goes back as the two bytes C3 83, not as the single
    // byte it came from.
    EXPECT_EQ(ToUtf16(c.utf8), c.utf16);
  }
}

}  // namespace
}  // namespace dorvane

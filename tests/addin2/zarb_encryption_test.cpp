#include "zarb_encryption.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>

namespace dorvane {
namespace {

TZarbEncryption WithStartByte(int start) {
  return TZarbEncryption([start] { return start; });
}

std::u16string Enciphered(const std::u16string& text, const std::u16string& key, int start) {
  TZarbEncryption cipher = WithStartByte(start);
  cipher.SetKey(key);
  cipher.SetInput(text);
  EXPECT_TRUE(cipher.Execute());
  return cipher.Output();
}

std::optional<std::u16string> Deciphered(const std::u16string& hex, const std::u16string& key) {
  TZarbEncryption cipher;
  cipher.Action = TActionType::atDecryption;
  cipher.SetKey(key);
  cipher.SetInput(hex);
  if (!cipher.Execute()) return std::nullopt;
  return cipher.Output();
}

std::string Printable(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += (c >= 0x20 && c < 0x7F) ? std::string(1, static_cast<char>(c)) : "\\u" + std::to_string(c);
  return out;
}

struct CipherCase {
  std::u16string plain;
  std::u16string key;
  int start;
  std::u16string hex;
};

// Worked out by hand from the stored format; these must never change, or
// passwords stored by earlier versions stop working.
TEST(ZarbEncryptionTest, EnciphersAndDeciphersTheStoredFormatBitExactly) {
  const CipherCase cases[] = {
      {u"Hi", u"Ab", 0x10, u"1019E0"},
      {u"A", u"B", 0xF0, u"F070"},  // the sum passes 255
      {u"\u00FF", u"K", 0x10, u"105B"},  // U+00FF survives the sum when the value before is not FF
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Printable(c.plain));
    EXPECT_EQ(Enciphered(c.plain, c.key, c.start), c.hex);
    EXPECT_EQ(Deciphered(c.hex, c.key), c.plain);
  }
}

// The stored format as every earlier version wrote and read it: the oracle
// that today's values are checked against.
std::u16string EncipheredBefore(const std::u16string& text, const std::u16string& key, unsigned b) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string out = {kDigits[b >> 4], kDigits[b & 15]};
  for (std::size_t i = 0; i < text.size(); ++i) {
    b = ((b + text[i]) % 255) ^ key[i % key.size()];  // bytes while the key is
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}
std::u16string DecipheredBefore(const std::u16string& hex, const std::u16string& key) {
  unsigned prev = std::stoul(std::string(hex.begin(), hex.begin() + 2), nullptr, 16);
  std::u16string out;
  for (std::size_t pos = 2, i = 0; pos + 1 < hex.size(); pos += 2, ++i) {
    const unsigned v = std::stoul(std::string(hex.begin() + pos, hex.begin() + pos + 2), nullptr, 16);
    const unsigned d = v ^ key[i % key.size()];
    out += static_cast<char16_t>(prev < d ? d - prev : d - prev + 255);
    prev = v;
  }
  return out;
}

// Every value that earlier versions stored (keys of characters up to U+00FF)
// deciphers exactly as before, lost characters included; and a text that
// always came back is still enciphered as before, so earlier versions read
// the values stored from now on.
TEST(ZarbEncryptionTest, ValuesStoredBeforeDecipherAsBefore) {
  std::mt19937 random(18);
  std::vector<std::u16string> texts = {u"pw", u"Geheim 2024!", u"Grüße", {0}, {255}, {255, 255, 0, 255}, u"€uro"};
  for (int n = 0; n < 40; ++n) {
    std::u16string text(1 + random() % 12, u' ');
    for (char16_t& c : text) c = static_cast<char16_t>(random() % 256);
    texts.push_back(text);
  }
  for (const std::u16string& key : {std::u16string(kDefaultCipherKey), std::u16string(u"K"), std::u16string(u"Schlüssel"),
                                   std::u16string{0xFF, 0x01}}) {
    for (const std::u16string& text : texts) {
      for (unsigned start = 0; start < 256; ++start) {
        const std::u16string stored = EncipheredBefore(text, key, start);
        const std::u16string before = DecipheredBefore(stored, key);
        ASSERT_EQ(Deciphered(stored, key), before) << Printable(text) << " start " << start;
        if (before == text) {
          ASSERT_EQ(Enciphered(text, key, static_cast<int>(start)), stored) << Printable(text) << " start " << start;
        }
      }
    }
  }
}

// Every text and every key that the settings can hold come back, from every
// start value.
TEST(ZarbEncryptionTest, EveryTextComesBackUnderEveryKey) {
  const std::u16string texts[] = {
      u"pw",
      u"\u00FF",                       // after a start value FF
      u"\u00FF\u00FF\u00FF\u00FF",
      std::u16string{0, 'a', 0, 0},    // code 0
      u"Grüße, Ærø",
      u"€uro ≠ 😀",                    // above U+00FF, a surrogate pair
      std::u16string{0x100, 0xFF00, 0xFFFF, 0x1FF},
      u"DvPw#1 a much longer password than any key; with \"quotes\" and 'apostrophes'",
  };
  const std::u16string keys[] = {u"", u"K", u"€uro", u"Schlüssel", u"😀", std::u16string{0x100}, std::u16string{0xFFFF, 'x'}};
  for (const auto& text : texts) {
    for (const auto& key : keys) {
      for (int start = 0; start < 256; ++start) {
        const std::u16string hex = Enciphered(text, key, start);
        ASSERT_EQ(Deciphered(hex, key), text) << Printable(text) << " key " << Printable(key) << " start " << start;
        ASSERT_EQ(hex.size() % 2, 0u);  // two digits a value
      }
    }
  }
  // The reproducing inputs, by value: a wide key writes pairs only; U+00FF
  // after a start value FF is written whole (marker FF xor 'K', then 00 and
  // FF, each xor 'K').
  EXPECT_EQ(Enciphered(u"pw", u"€uro", 0), u"00DC74");
  EXPECT_EQ(Enciphered(u"\u00FF", u"K", 0xFF), u"FFB44BB4");
}

TEST(ZarbEncryptionTest, RoundTripsWithTheSameKeyOrTheDefaultOne) {
  const std::u16string text = u"Geheim 2024! ~{}";
  for (const std::u16string key : {u"", u"x", u"a much longer key than the text"}) {
    for (int start : {0, 1, 128, 254, 255}) {
      const std::u16string hex = Enciphered(text, key, start);
      EXPECT_EQ(hex.size(), 2 + 2 * text.size());
      EXPECT_EQ(Deciphered(hex, key), text) << "start " << start;
    }
  }
  // The default key is the one an empty key stands for.
  EXPECT_EQ(Enciphered(u"pw", u"", 7), Enciphered(u"pw", std::u16string(kDefaultCipherKey), 7));
}

TEST(ZarbEncryptionTest, DecipheringOddLengthsAndOtherKeys) {
  // Three digits: the last pair has one digit.
  EXPECT_EQ(Deciphered(u"F07", u"B"), u"T");
  // Lower-case hex reads the same.
  EXPECT_EQ(Deciphered(u"f070", u"B"), u"A");
  // Another key gives other characters, never a failure.
  const auto other = Deciphered(u"1019E0", u"other");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->size(), 2u);
  EXPECT_NE(*other, u"Hi");
  // A marker of a character written whole with nothing after it reads as
  // before: "B" xor FF is BD.
  EXPECT_EQ(Deciphered(u"10BD", u"B"), std::u16string(1, 0xFF - 0x10));
}

TEST(ZarbEncryptionTest, EmptyInputAndUndecipherableInput) {
  for (TActionType action : {TActionType::atEncryption, TActionType::atDecryption}) {
    TZarbEncryption cipher([]() -> int { ADD_FAILURE() << "no random byte for an empty input"; return 0; });
    cipher.Action = action;
    cipher.SetOutput(u"old");
    ASSERT_TRUE(cipher.Execute());
    EXPECT_EQ(cipher.Output(), u"");
  }
  TZarbEncryption dec;
  dec.Action = TActionType::atDecryption;
  for (const std::u16string bad : {u"A", u"AB", u"ZZ12", u"10G0", u"10 1"}) {
    dec.SetOutput(u"kept");
    dec.SetInput(bad);
    EXPECT_FALSE(dec.Execute()) << std::string(bad.begin(), bad.end());
    EXPECT_EQ(dec.Output(), u"kept");
  }
}

}  // namespace
}  // namespace dorvane

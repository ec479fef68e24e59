#include "zarb_encryption.h"

#include <gtest/gtest.h>

namespace dorvane {
namespace {

TZarbEncryption WithStartByte(int start) {
  return TZarbEncryption([start] { return start; });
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
      {u"A", u"B", 0xF0, u"F070"},               // the sum passes 255
      {u"A", std::u16string(1, 0x100), 0, u"00141"},  // a wide key character: three digits
  };
  for (const auto& c : cases) {
    TZarbEncryption cipher = WithStartByte(c.start);
    cipher.SetKey(c.key);
    cipher.SetInput(c.plain);
    ASSERT_TRUE(cipher.Execute());
    EXPECT_EQ(cipher.Output(), c.hex);
  }
  for (const auto& c : {cases[0], cases[1]}) {
    TZarbEncryption cipher;
    cipher.Action = TActionType::atDecryption;
    cipher.SetKey(c.key);
    cipher.SetInput(c.hex);
    ASSERT_TRUE(cipher.Execute());
    EXPECT_EQ(cipher.Output(), c.plain);
  }
}

TEST(ZarbEncryptionTest, RoundTripsWithTheSameKeyOrTheDefaultOne) {
  const std::u16string text = u"Geheim 2024! ~{}";
  for (const std::u16string key : {u"", u"x", u"a much longer key than the text"}) {
    for (int start : {0, 1, 128, 254, 255}) {
      TZarbEncryption enc = WithStartByte(start);
      enc.SetKey(key);
      enc.SetInput(text);
      ASSERT_TRUE(enc.Execute());
      EXPECT_EQ(enc.Output().size(), 2 + 2 * text.size());

      TZarbEncryption dec;
      dec.Action = TActionType::atDecryption;
      dec.SetKey(key);
      dec.SetInput(enc.Output());
      ASSERT_TRUE(dec.Execute());
      EXPECT_EQ(dec.Output(), text) << "start " << start;
    }
  }
  // The default key is the one an empty key stands for.
  TZarbEncryption a = WithStartByte(7), b = WithStartByte(7);
  a.SetInput(u"pw");
  b.SetInput(u"pw");
  b.SetKey(std::u16string(kDefaultCipherKey));
  ASSERT_TRUE(a.Execute() && b.Execute());
  EXPECT_EQ(a.Output(), b.Output());
}

TEST(ZarbEncryptionTest, CodesZeroAnd255ComeBackAs255AndWideOnesReduced) {
  const std::u16string text = {char16_t(0), char16_t(255), char16_t(300)};
  TZarbEncryption enc = WithStartByte(3);
  enc.SetInput(text);
  ASSERT_TRUE(enc.Execute());
  TZarbEncryption dec;
  dec.Action = TActionType::atDecryption;
  dec.SetInput(enc.Output());
  ASSERT_TRUE(dec.Execute());
  EXPECT_EQ(dec.Output(), (std::u16string{255, 255, 300 % 255}));
}

TEST(ZarbEncryptionTest, DecipheringOddLengthsAndOtherKeys) {
  TZarbEncryption dec;
  dec.Action = TActionType::atDecryption;
  dec.SetKey(u"B");
  // Three digits: the last pair has one digit.
  dec.SetInput(u"F07");
  ASSERT_TRUE(dec.Execute());
  EXPECT_EQ(dec.Output(), u"T");
  // Lower-case hex reads the same.
  dec.SetInput(u"f070");
  ASSERT_TRUE(dec.Execute());
  EXPECT_EQ(dec.Output(), u"A");
  // Another key gives other characters, never a failure.
  dec.SetKey(u"other");
  dec.SetInput(u"1019E0");
  ASSERT_TRUE(dec.Execute());
  EXPECT_EQ(dec.Output().size(), 2u);
  EXPECT_NE(dec.Output(), u"Hi");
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

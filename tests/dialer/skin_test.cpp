/*
 * Checks the path a skin takes from text to the screen settings: INI text is parsed over the
 * built-in skin, packed text is unpacked first, and the file extension decides which of the two
 * routes is used. The parser and unpacker tests pass strings in directly, while the holder tests
 * go through a reader backed by a map, so just the sample skin test needs a real file. A failure
 * has to leave a reason from the parser, an empty result from the unpacker, and an unchanged
 * current skin in the holder.
 */
#include "skin.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace dorvane {
namespace {

// Resolved from __FILE__, so if the compiler is given a relative source path, the test must run
// from the directory it was compiled in.
const std::string kSampleSkin =
    (std::filesystem::path(__FILE__).parent_path() / "../../dialer/res/skins/DorvaneNight.ini").string();

TEST(SkinParseTest, BuiltInSkinIsDorvaneGrey2) {
  const Skin& skin = DefaultSkin();
  EXPECT_EQ(skin.name, "DorvaneGrey2");
  EXPECT_EQ(skin.window, (SkinColor{0xD4, 0xD4, 0xD4}));
  EXPECT_EQ(skin.font_name, "Tahoma");
  EXPECT_EQ(skin.font_size, 8);
  // The default exists as a struct and as INI text; a change to one has to show up in the other or
  // this comparison fails.
  EXPECT_EQ(ParseSkinIni(DefaultSkinIni()), skin);
}

TEST(SkinParseTest, ReadsOverTheBuiltInSkin) {
  std::string error;
  // The input starts with a byte order mark and mixes letter case, blanks and CRLF. Unknown keys
  // and sections are skipped before their values are checked, which is why "whatever" and "not a
  // colour" do no harm.
  const std::optional<Skin> skin = ParseSkinIni(
      "\xEF\xBB\xBF; comment\r\n"
      "[skin]\r\n name = Mine \r\nTitle=My Dorvane\r\n"
      "[COLORS]\r\nwindow=#0a0B0c\r\nButtonHot = #FF0000\r\nUnknownColour=whatever\r\n"
      "[Other]\r\nWindow=not a colour\r\n"
      "[Font]\r\nsize=12\r\n",
      &error);
  ASSERT_TRUE(skin) << error;
  EXPECT_EQ(skin->name, "Mine");
  EXPECT_EQ(skin->title, "My Dorvane");
  EXPECT_EQ(skin->window, (SkinColor{0x0A, 0x0B, 0x0C}));
  EXPECT_EQ(skin->button_hot, (SkinColor{0xFF, 0, 0}));
  EXPECT_EQ(skin->panel, DefaultSkin().panel);  // not named: the built-in value
  EXPECT_EQ(skin->font_name, "Tahoma");
  EXPECT_EQ(skin->font_size, 12);
}

TEST(SkinParseTest, RefusesWhatIsNotASkin) {
  // Line numbers in the reasons count from 1 and include section lines. "#12345" has a digit too
  // few, "#12345G" has the right length but a character that is not hex. In the last case the text
  // is a C string, so it ends at its zero byte and the parser sees three bytes without '='.
  const struct {
    const char* text;
    const char* reason;
  } cases[] = {
      {"", "no [Skin] section"},
      {"[Colors]\nWindow=#000000\n", "no [Skin] section"},
      {"[Skin]\n", "the skin has no name"},
      {"[Skin]\nName=x\n[Colors]\nWindow=#12345\n", "line 4: bad colour '#12345'"},
      {"[Skin]\nName=x\n[Colors]\nWindow=#12345G\n", "line 4: bad colour '#12345G'"},
      {"[Skin]\nName=x\n[Colors]\nWindow=red\n", "line 4: bad colour 'red'"},
      {"[Skin]\nName=x\n[Font]\nSize=200\n", "line 4: bad font size '200'"},
      {"[Skin]\nName=x\n[Font]\nSize=big\n", "line 4: bad font size 'big'"},
      {"[Skin\nName=x\n", "line 1: unclosed section"},
      {"[Skin]\nName=x\njunk\n", "line 3: no '='"},
      {"\x1f\x8b\x08\x00garbage", "line 1: no '='"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseSkinIni(c.text, &error)) << c.text;
    EXPECT_EQ(error, c.reason) << c.text;
  }
}

TEST(SkinParseTest, SampleSkinParses) {
  const std::optional<std::string> text = ReadSkinFile(kSampleSkin);
  ASSERT_TRUE(text) << kSampleSkin;
  std::string error;
  const std::optional<Skin> skin = ParseSkinIni(*text, &error);
  ASSERT_TRUE(skin) << error;
  EXPECT_EQ(skin->name, "DorvaneNight");
  EXPECT_EQ(skin->window, (SkinColor{0x20, 0x28, 0x30}));
}

TEST(SknTest, RoundTrip) {
  const std::string text(DefaultSkinIni());
  const std::string packed = CompressSkinText(text);
  // The header takes 12 bytes, 8 of magic and 4 of size, so a larger result means that a body
  // follows.
  ASSERT_GT(packed.size(), 12u);
  EXPECT_EQ(packed.substr(0, 8), "DVSKIN01");
  EXPECT_EQ(DecompressSkinText(packed), text);
}

TEST(SknTest, RefusesCorruptFiles) {
  const std::string good = CompressSkinText(DefaultSkinIni());
  // Works on a copy, so each case differs from the good file in one byte.
  const auto with = [&](std::size_t offset, char value) {
    std::string bytes = good;
    bytes[offset] = value;
    return bytes;
  };
  std::string huge = good;  // claims 16 MiB
  // The size is stored low byte first: 1 in the fourth byte is 1 << 24, or 16777216 bytes.
  huge[8] = 0; huge[9] = 0; huge[10] = 0; huge[11] = 1;
  const std::map<std::string, std::string> cases = {
      {"empty", ""},
      {"header only", good.substr(0, 12)},
      {"plain ini", std::string(DefaultSkinIni())},
      {"wrong magic", with(0, 'X')},
      {"truncated", good.substr(0, good.size() - 5)},
      {"size too small", with(8, static_cast<char>(good[8] - 1))},
      {"size too large", with(8, static_cast<char>(good[8] + 1))},
      {"size zero", std::string("DVSKIN01") + std::string(4, '\0') + good.substr(12)},
      {"size above limit", huge},
      {"damaged stream", with(good.size() / 2, static_cast<char>(good[good.size() / 2] ^ 0x55))},
  };
  for (const auto& [name, bytes] : cases) {
    EXPECT_FALSE(DecompressSkinText(bytes)) << name;
  }
}

// Only a dot in the last path component counts: "Skins.ini" as a directory gives no kind, and a
// bare "skn" has no extension.
TEST(SkinFileKindTest, ByLowerCaseExtension) {
  EXPECT_EQ(SkinFileKindOf("C:\\Skins\\Blue.INI"), SkinFileKind::Ini);
  EXPECT_EQ(SkinFileKindOf("/skins/blue.ini"), SkinFileKind::Ini);
  EXPECT_EQ(SkinFileKindOf("C:\\Skins\\Blue.Skn"), SkinFileKind::Compressed);
  EXPECT_EQ(SkinFileKindOf("C:\\Skins\\Blue.zip"), SkinFileKind::None);
  EXPECT_EQ(SkinFileKindOf("C:\\Skins.ini\\Blue"), SkinFileKind::None);
  EXPECT_EQ(SkinFileKindOf("skn"), SkinFileKind::None);
}

class SkinHolderTest : public testing::Test {
 protected:
  // The reader looks into files at each call, so tests can add entries later. files is declared
  // after holder and does not exist yet while holder is constructed, so the constructor must not
  // call the reader.
  SkinHolder holder{[this](const std::string& path) -> std::optional<std::string> {
    const auto it = files.find(path);
    if (it == files.end()) return std::nullopt;
    return it->second;
  }};
  std::map<std::string, std::string> files;
  const std::string blue = "[Skin]\r\nName=Blue\r\n[Colors]\r\nWindow=#0000FF\r\n";
};

TEST_F(SkinHolderTest, LoadsIniAndSknByExtension) {
  files["C:\\s\\Blue.INI"] = blue;
  files["C:\\s\\Blue.skn"] = CompressSkinText(blue);
  EXPECT_EQ(holder.Current().name, "DorvaneGrey2");
  ASSERT_TRUE(holder.LoadSkinFile("C:\\s\\Blue.INI"));
  EXPECT_EQ(holder.Current().name, "Blue");
  EXPECT_EQ(holder.Current().window, (SkinColor{0, 0, 0xFF}));
  // Back to the default, so that the second "Blue" can only come from the .skn file.
  holder.UseDefault();
  ASSERT_TRUE(holder.LoadSkinFile("C:\\s\\Blue.skn"));
  EXPECT_EQ(holder.Current().name, "Blue");
}

TEST_F(SkinHolderTest, FailuresKeepTheCurrentSkin) {
  files["C:\\s\\Blue.ini"] = blue;
  ASSERT_TRUE(holder.LoadSkinFile("C:\\s\\Blue.ini"));
  files["C:\\s\\plain.skn"] = blue;                                  // not compressed
  files["C:\\s\\packed.ini"] = CompressSkinText(blue);              // compressed, read as ini
  files["C:\\s\\broken.ini"] = "[Skin]\nName=x\n[Colors]\nWindow=#zz\n";
  files["C:\\s\\Blue.txt"] = blue;                                   // other extension
  // The broken file fails after its name "x" was read, which shows that a half-parsed skin does
  // not replace the current one.
  for (const char* path : {"C:\\s\\plain.skn", "C:\\s\\packed.ini", "C:\\s\\broken.ini",
                           "C:\\s\\Blue.txt", "C:\\s\\missing.ini"}) {
    EXPECT_FALSE(holder.LoadSkinFile(path)) << path;
    EXPECT_EQ(holder.Current().name, "Blue") << path;
  }
}

}  // namespace
}  // namespace dorvane

#include "win/registry_settings.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace dorvane::win {
namespace {

// Each case works in a key of its own under HKCU and removes it afterwards.
class RegistrySettingsTest : public ::testing::Test {
 protected:
  std::wstring path = L"Software\\CTI\\DorvaneTest" + std::to_wstring(GetCurrentProcessId());
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str()); }
};

TEST_F(RegistrySettingsTest, CreatesTheKeyAndStoresValuesAsStringsUnderSubkeys) {
  RegistrySettingsBackend backend(HKEY_CURRENT_USER, path);
  ASSERT_TRUE(backend.is_open());
  SettingsStore store(backend);
  EXPECT_EQ(store.ReadInteger("Program", "language", -1), -1);
  ASSERT_TRUE(store.WriteInteger("Program", "language", 1));
  ASSERT_TRUE(store.WriteText("Dial", "linename", "Sim Line \xC3\xA4"));

  wchar_t text[64] = {};
  DWORD size = sizeof(text);
  DWORD type = 0;
  std::wstring sub = path + L"\\Program";
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, sub.c_str(), L"language", RRF_RT_ANY, &type, text, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_STREQ(text, L"1");
  EXPECT_EQ(store.ReadText("DIAL", "LineName", ""), "Sim Line \xC3\xA4");
}

TEST_F(RegistrySettingsTest, ErasesASectionAndReadsHandWrittenNumbers) {
  RegistrySettingsBackend backend(HKEY_CURRENT_USER, path);
  SettingsStore store(backend);
  store.WriteInteger("Window", "top", 10);
  EXPECT_TRUE(store.EraseSection("window"));
  EXPECT_FALSE(store.HasValue("Window", "top"));
  EXPECT_TRUE(store.EraseSection("Window"));  // already gone is fine

  DWORD number = 7;
  std::wstring sub = path + L"\\Program";
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, sub.c_str(), L"wait", REG_DWORD, &number, sizeof(number)),
            ERROR_SUCCESS);
  EXPECT_EQ(store.ReadInteger("Program", "wait", 0), 7);
}

// The start holds the section keys it reads: later writes, erasures (in any
// case of the section's name) and new sections must read as without holding.
TEST_F(RegistrySettingsTest, HeldSectionKeysFollowWritesErasuresAndNewSections) {
  RegistrySettingsBackend backend(HKEY_CURRENT_USER, path);
  SettingsStore store(backend);
  backend.HoldSectionKeys(true);
  EXPECT_FALSE(store.HasValue("Window", "top"));  // no section yet
  ASSERT_TRUE(store.WriteInteger("Window", "top", 10));
  EXPECT_EQ(store.ReadInteger("Window", "top", 0), 10);
  ASSERT_TRUE(store.WriteInteger("WINDOW", "top", 11));
  EXPECT_EQ(store.ReadInteger("window", "top", 0), 11);

  EXPECT_TRUE(store.EraseSection("window"));
  EXPECT_FALSE(store.HasValue("Window", "top"));
  ASSERT_TRUE(store.WriteInteger("Window", "top", 12));
  EXPECT_EQ(store.ReadInteger("Window", "top", 0), 12);

  backend.HoldSectionKeys(false);
  EXPECT_EQ(store.ReadInteger("Window", "top", 0), 12);
}

// Short values take one query, longer ones a second: every length reads back
// whole, held or not.
TEST_F(RegistrySettingsTest, ReadsTextsOfEveryLength) {
  RegistrySettingsBackend backend(HKEY_CURRENT_USER, path);
  SettingsStore store(backend);
  for (const bool hold : {false, true}) {
    backend.HoldSectionKeys(hold);
    for (const size_t length : {0u, 1u, 126u, 127u, 128u, 129u, 1000u}) {
      std::string text(length, 'x');
      if (length > 0) text.back() = 'z';
      ASSERT_TRUE(store.WriteText("Texts", "value", text));
      EXPECT_EQ(store.ReadText("Texts", "value", "<none>"), text) << "length " << length << ", held " << hold;
    }
  }
}

}  // namespace
}  // namespace dorvane::win

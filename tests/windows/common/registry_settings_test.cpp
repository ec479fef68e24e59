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

}  // namespace
}  // namespace dorvane::win

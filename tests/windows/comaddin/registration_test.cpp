// The command-bar add-in's self-registration under Wine: regsvr32 writes the
// class, its ProgID and type library and the add-in keys of Excel, Word and
// Outlook, and takes them away again, leaving alone the registration of the
// Office add-in interface that other add-ins share.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"
#include "uidriver.h"
#include "win/office_interfaces.h"

namespace {

using dorvanetest::KeyExists;
using dorvanetest::Regsvr32;
using dorvanetest::RegNumber;
using dorvanetest::RegText;
using dorvanetest::SetText;

constexpr const char* kProgId = "DorvaneAddin.DVCTIAddin_";
constexpr const char* kClsid = "{56952EF8-5B17-4EC3-ADC6-821D7DF08C4E}";
constexpr const char* kLibid = "{56952EF6-5B17-4EC3-ADC6-821D7DF08C4E}";
constexpr const char* kInterface = "Interface\\{56952EF7-5B17-4EC3-ADC6-821D7DF08C4E}";
constexpr const char* kExtensibility = "Interface\\{B65AD801-ABAF-11D0-BB8B-00A0C90F2744}";
constexpr const char* kHosts[] = {"Excel", "Word", "Outlook"};

std::string AddinDll() { return uidriver::beside_this_program("DorvaneAddin.dll"); }
std::string AddinKey(const std::string& host) { return "Software\\Microsoft\\Office\\" + host + "\\AddIns\\" + kProgId; }

class RegistrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    // What another add-in registered for the interface they share.
    SetText(HKEY_CLASSES_ROOT, kExtensibility, nullptr, "IDTExtensibility2");
  }
  void TearDown() override {
    Regsvr32({"/u", "/s", AddinDll()});
    RegDeleteTreeW(HKEY_CLASSES_ROOT, uidriver::widen(kExtensibility).c_str());
    CoUninitialize();
  }
};

TEST_F(RegistrationTest, Regsvr32RegistersAndUnregistersClassProgIdTypeLibraryAndAddinKeys) {
  ASSERT_EQ(Regsvr32({"/s", AddinDll()}), std::optional<DWORD>(0));
  const std::string clsid = std::string("CLSID\\") + kClsid;
  const auto server = RegText(HKEY_CLASSES_ROOT, clsid + "\\InprocServer32", nullptr);
  ASSERT_TRUE(server);
  EXPECT_EQ(_stricmp(server->c_str(), AddinDll().c_str()), 0) << *server << " vs " << AddinDll();
  EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, clsid + "\\InprocServer32", "ThreadingModel"), "Apartment");
  EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, clsid + "\\ProgID", nullptr), kProgId);
  EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, std::string(kProgId) + "\\CLSID", nullptr), kClsid);
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, std::string("TypeLib\\") + kLibid + "\\1.0"));
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, kInterface));
  for (const char* host : kHosts) {
    SCOPED_TRACE(host);
    const std::string key = AddinKey(host);
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, key, "FriendlyName"), "Dorvane Addin");
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, key, "Description"), "");
    EXPECT_EQ(RegNumber(HKEY_CURRENT_USER, key, "LoadBehavior"), 3u);
    EXPECT_EQ(RegNumber(HKEY_CURRENT_USER, key, "CommandLineSafe"), 0u);
  }
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, AddinKey("Access")));

  // Office makes the add-in by its ProgID and connects it through IDTExtensibility2.
  CLSID made{};
  ASSERT_EQ(CLSIDFromProgID(L"DorvaneAddin.DVCTIAddin_", &made), S_OK);
  dorvane::office::IDTExtensibility2* addin = nullptr;
  ASSERT_EQ(CoCreateInstance(made, nullptr, CLSCTX_INPROC_SERVER, dorvane::office::kIID_IDTExtensibility2,
                             reinterpret_cast<void**>(&addin)),
            S_OK);
  EXPECT_EQ(addin->OnStartupComplete(nullptr), S_OK);
  addin->Release();

  ASSERT_EQ(Regsvr32({"/u", "/s", AddinDll()}), std::optional<DWORD>(0));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, clsid));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kProgId));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, std::string("TypeLib\\") + kLibid + "\\1.0"));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kInterface));
  for (const char* host : kHosts) EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, AddinKey(host))) << host;
  EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, kExtensibility, nullptr), "IDTExtensibility2");
  // A second removal finds nothing and still succeeds.
  EXPECT_EQ(Regsvr32({"/u", "/s", AddinDll()}), std::optional<DWORD>(0));
}

}  // namespace

// The command-bar add-in object as COM sees it, made in this process the way
// Office makes it: the interfaces it answers and refuses, its IDispatch
// without members, and a DLL that says it may go only once no reference to
// the object is left.
#include <windows.h>
#include <objbase.h>
#include <ocidl.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"
#include "uidriver.h"
#include "win/office_interfaces.h"

namespace {

using dorvanetest::Regsvr32;

// {56952EF7-5B17-4EC3-ADC6-821D7DF08C4E}: the add-in's own interface.
constexpr IID kIID_DVICTIAddin_ = {0x56952EF7, 0x5B17, 0x4EC3, {0xAD, 0xC6, 0x82, 0x1D, 0x7D, 0xF0, 0x8C, 0x4E}};
// {1B3E1F2A-7C44-4B6E-9D0A-5E2F6A8C3D11}: an interface nobody implements.
constexpr IID kIID_Nobodys = {0x1B3E1F2A, 0x7C44, 0x4B6E, {0x9D, 0x0A, 0x5E, 0x2F, 0x6A, 0x8C, 0x3D, 0x11}};

std::string AddinDll() { return uidriver::beside_this_program("DorvaneAddin.dll"); }

class AddinComObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    ASSERT_EQ(Regsvr32({"/s", AddinDll()}), std::optional<DWORD>(0));
    ASSERT_EQ(CLSIDFromProgID(L"DorvaneAddin.DVCTIAddin_", &clsid_), S_OK);
  }
  void TearDown() override {
    Regsvr32({"/u", "/s", AddinDll()});
    CoUninitialize();
  }

  // The DLL's own answer, from the copy COM loaded into this process.
  HRESULT CanUnloadNow() {
    HMODULE dll = GetModuleHandleW(uidriver::widen(AddinDll()).c_str());
    if (!dll) return E_UNEXPECTED;
    using CanUnload = HRESULT(STDAPICALLTYPE*)();
    const auto can_unload = reinterpret_cast<CanUnload>(reinterpret_cast<void*>(GetProcAddress(dll, "DllCanUnloadNow")));
    return can_unload ? can_unload() : E_UNEXPECTED;
  }

  CLSID clsid_{};
};

TEST_F(AddinComObjectTest, AnswersItsInterfacesWithOneObjectAndRefusesOthers) {
  IUnknown* object = nullptr;
  ASSERT_EQ(CoCreateInstance(clsid_, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object)),
            S_OK);
  ASSERT_NE(object, nullptr);

  struct Case {
    const char* name;
    const IID& iid;
    HRESULT hr;
  } cases[] = {
      {"IUnknown", IID_IUnknown, S_OK},
      {"IDispatch", IID_IDispatch, S_OK},
      {"IDTExtensibility2", dorvane::office::kIID_IDTExtensibility2, S_OK},
      {"DVICTIAddin_", kIID_DVICTIAddin_, S_OK},
      {"IRibbonExtensibility", dorvane::office::kIID_IRibbonExtensibility, E_NOINTERFACE},
      {"IConnectionPointContainer", IID_IConnectionPointContainer, E_NOINTERFACE},
      {"an unknown interface", kIID_Nobodys, E_NOINTERFACE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    void* answer = reinterpret_cast<void*>(1);
    EXPECT_EQ(object->QueryInterface(c.iid, &answer), c.hr);
    if (c.hr == S_OK) {
      // One interface pointer for all of them: the object's identity.
      EXPECT_EQ(answer, static_cast<void*>(object));
      if (answer) static_cast<IUnknown*>(answer)->Release();
    } else {
      EXPECT_EQ(answer, nullptr);
    }
  }
  EXPECT_EQ(object->QueryInterface(IID_IDispatch, nullptr), E_POINTER);

  // IDispatch knows no member by name and has no type information.
  IDispatch* dispatch = nullptr;
  ASSERT_EQ(object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  UINT count = 7;
  EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 0u);
  ITypeInfo* info = reinterpret_cast<ITypeInfo*>(1);
  EXPECT_EQ(dispatch->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info), E_NOTIMPL);
  EXPECT_EQ(info, nullptr);
  LPOLESTR name = const_cast<LPOLESTR>(L"OnConnection");
  DISPID id = 5;
  EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(id, DISPID_UNKNOWN);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  EXPECT_EQ(dispatch->Invoke(1, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
  dispatch->Release();
  object->Release();
}

TEST_F(AddinComObjectTest, TheDllStaysWhileAnyReferenceToTheObjectLives) {
  dorvane::office::IDTExtensibility2* addin = nullptr;
  ASSERT_EQ(CoCreateInstance(clsid_, nullptr, CLSCTX_INPROC_SERVER, dorvane::office::kIID_IDTExtensibility2,
                             reinterpret_cast<void**>(&addin)),
            S_OK);
  EXPECT_EQ(CanUnloadNow(), S_FALSE);

  // The first reference goes; the one taken through IDispatch still holds it.
  IDispatch* dispatch = nullptr;
  ASSERT_EQ(addin->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  addin->Release();
  EXPECT_EQ(CanUnloadNow(), S_FALSE);
  dispatch->AddRef();
  dispatch->Release();
  EXPECT_EQ(CanUnloadNow(), S_FALSE);

  dispatch->Release();
  EXPECT_EQ(CanUnloadNow(), S_OK);
}

}  // namespace

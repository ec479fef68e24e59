#include "dispatchkit.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <string>
#include <vector>

namespace dispatchkit {
namespace {

// Calls a member the way a late-bound client does: by name, arguments in
// the caller's order (sent reversed), a put's value as the named argument.
struct Outcome {
  HRESULT hr = S_OK;
  Variant result;
  std::string error;  // EXCEPINFO description
  HRESULT scode = S_OK;
};

Outcome InvokeByName(IDispatch* object, const wchar_t* name, WORD flags, std::vector<Variant> args = {}) {
  Outcome out;
  DISPID id = 0;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  out.hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(out.hr)) return out;
  std::vector<VARIANT> raw;
  for (const Variant& v : std::vector<Variant>(args.rbegin(), args.rend())) raw.push_back(v.get());
  DISPID putId = DISPID_PROPERTYPUT;
  DISPPARAMS params{raw.data(), nullptr, static_cast<UINT>(raw.size()), 0};
  if (flags & DISPATCH_PROPERTYPUT) {
    params.rgdispidNamedArgs = &putId;
    params.cNamedArgs = 1;
  }
  EXCEPINFO excep{};
  out.hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                          (flags & DISPATCH_PROPERTYPUT) ? nullptr : out.result.receive(), &excep, nullptr);
  if (excep.bstrDescription) out.error = Narrow(excep.bstrDescription);
  out.scode = excep.scode;
  SysFreeString(excep.bstrDescription);
  SysFreeString(excep.bstrSource);
  SysFreeString(excep.bstrHelpFile);
  return out;
}

constexpr WORD kGet = DISPATCH_PROPERTYGET;
constexpr WORD kMethod = DISPATCH_METHOD;
constexpr WORD kVbGet = DISPATCH_METHOD | DISPATCH_PROPERTYGET;
constexpr WORD kPut = DISPATCH_PROPERTYPUT;

class DispatchKitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hooks->log = [this](const CallRecord& r) { log.push_back(r.Line()); };
    object = Object::Create("Session", hooks);
    object->Value("Name", Variant("MAPI"), false)
        .Value("Profile", Variant("Outlook"))
        .Call("Logon", [](const Args& a) -> Variant {
          if (a.Has(0) && a.Text(0) == "nobody") throw Error(0x80040111, "The profile is unknown");
          return Variant(a.Has(0) ? a.Text(0) + "/" + std::to_string(a.Int(1)) : std::string("default"));
        })
        .Get("Fields", [](const Args& a) { return Variant(a.Int(0) * 2); })
        .Default("Fields");
  }
  std::shared_ptr<Hooks> hooks = std::make_shared<Hooks>();
  Ref<Object> object;
  std::vector<std::string> log;
};

TEST_F(DispatchKitTest, FindsMembersWithoutRegardToCaseAndPassesArgumentsInTheCallersOrder) {
  Outcome out = InvokeByName(object.Get(), L"LOGON", kMethod, {Variant("anna"), Variant(7)});
  ASSERT_EQ(out.hr, S_OK);
  EXPECT_EQ(out.result.Text(), "anna/7");
  EXPECT_EQ(InvokeByName(object.Get(), L"name", kVbGet).result.Text(), "MAPI");
  EXPECT_EQ(InvokeByName(object.Get(), L"NoSuchMember", kGet).hr, DISP_E_UNKNOWNNAME);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "Session.Logon(\"anna\", 7) -> \"anna/7\"");
  EXPECT_EQ(log[1], "Session.Name -> \"MAPI\"");
}

TEST_F(DispatchKitTest, ChoosesGetPutOrMethodByTheInvokeFlags) {
  struct Case {
    const wchar_t* member;
    WORD flags;
    HRESULT hr;
  } cases[] = {
      {L"Name", kGet, S_OK},          {L"Name", kVbGet, S_OK},
      {L"Name", kMethod, S_OK},       // a method call of a property reads it, as VBScript expects
      {L"Name", kPut, DISP_E_MEMBERNOTFOUND},  // read-only
      {L"Logon", kGet, DISP_E_MEMBERNOTFOUND},  // a method is no property
      {L"Logon", kVbGet, S_OK},       {L"Logon", kPut, DISP_E_MEMBERNOTFOUND},
  };
  for (const Case& c : cases) {
    std::vector<Variant> args;
    if (c.flags == kPut) args.push_back(Variant("x"));
    EXPECT_EQ(InvokeByName(object.Get(), c.member, c.flags, args).hr, c.hr)
        << Narrow(c.member) << " flags " << c.flags;
  }
  ASSERT_EQ(InvokeByName(object.Get(), L"profile", kPut, {Variant("Other")}).hr, S_OK);
  EXPECT_EQ(InvokeByName(object.Get(), L"Profile", kGet).result.Text(), "Other");
  EXPECT_EQ(log.back(), "Session.Profile -> \"Other\"");
  EXPECT_EQ(log[log.size() - 2], "Session.Profile = \"Other\"");
}

TEST_F(DispatchKitTest, DefaultMemberAndMissingArguments) {
  DISPPARAMS params{};
  VARIANT arg;
  VariantInit(&arg);
  arg.vt = VT_I4;
  arg.lVal = 21;
  params.rgvarg = &arg;
  params.cArgs = 1;
  Variant result;
  ASSERT_EQ(object->Invoke(DISPID_VALUE, IID_NULL, 0, kVbGet, &params, result.receive(), nullptr, nullptr), S_OK);
  EXPECT_EQ(result.Int(), 42);

  Outcome out = InvokeByName(object.Get(), L"Logon", kMethod);
  EXPECT_EQ(out.result.Text(), "default");
  Outcome missing = InvokeByName(object.Get(), L"Fields", kGet);
  EXPECT_EQ(missing.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(missing.scode, DISP_E_PARAMNOTFOUND);
}

TEST_F(DispatchKitTest, ErrorsCarryTheirTextInExcepinfoAndErrorInfo) {
  Outcome out = InvokeByName(object.Get(), L"Logon", kMethod, {Variant("nobody"), Variant(1)});
  EXPECT_EQ(out.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(out.scode, static_cast<HRESULT>(0x80040111));
  EXPECT_EQ(out.error, "The profile is unknown");
  Ref<IErrorInfo> info;
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  BSTR text = nullptr;
  info->GetDescription(&text);
  EXPECT_EQ(Narrow(text), "The profile is unknown");
  SysFreeString(text);
  EXPECT_EQ(log.back(), "Session.Logon(\"nobody\", 1) !! 0x80040111 The profile is unknown");
}

TEST_F(DispatchKitTest, AnyMemberCanBeMadeToFailByNameOrByHook) {
  object->Fail("NAME", "Name is broken");
  EXPECT_EQ(InvokeByName(object.Get(), L"Name", kGet).error, "Name is broken");
  object->Unfail("name");
  EXPECT_EQ(InvokeByName(object.Get(), L"Name", kGet).hr, S_OK);

  hooks->fail = [](const std::string& obj, const std::string& member) -> std::optional<Error> {
    if (obj == "Session" && member == "Profile") return Error(E_ACCESSDENIED, "No access");
    return std::nullopt;
  };
  Outcome out = InvokeByName(object.Get(), L"profile", kGet);
  EXPECT_EQ(out.scode, E_ACCESSDENIED);
  EXPECT_EQ(out.error, "No access");
  EXPECT_EQ(InvokeByName(object.Get(), L"Name", kGet).hr, S_OK);
}

// A sink that records the events it gets; `events` says whether it answers
// for the event interface.
class RecordingSink final : public IDispatch {
 public:
  RecordingSink(const IID& iid, bool events, HRESULT answer) : iid_(iid), events_(events), answer_(answer) {}
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IDispatch || (events_ && iid == iid_)) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* p, VARIANT*, EXCEPINFO*, UINT*) override {
    std::string call = std::to_string(id);
    call += flags == DISPATCH_METHOD ? " method" : " other";
    for (UINT i = 0; i < p->cArgs; ++i) {  // as passed: last first
      call += ' ';
      call += Describe(p->rgvarg[i]);
    }
    calls.push_back(call);
    if (p->cArgs == 2 && p->rgvarg[0].vt == (VT_BYREF | VT_BOOL)) *p->rgvarg[0].pboolVal = VARIANT_TRUE;
    return answer_;
  }
  ULONG refs = 1;
  std::vector<std::string> calls;

 private:
  IID iid_;
  bool events_;
  HRESULT answer_;
};

TEST(DispatchKitEventTest, AdviseHoldsSinksWithTheInterfaceAndRaiseCallsEachLastArgumentFirst) {
  const IID kEvents = {0x000C0351, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  const IID kOther = {0x0006300F, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  auto hooks = std::make_shared<Hooks>();
  std::vector<std::string> log;
  hooks->events = [&](const CallRecord& r) { log.push_back(r.Line()); };
  auto source = Object::Create("Button", hooks);
  source->Source(kEvents, "ButtonEvents");

  Ref<IConnectionPointContainer> container;
  ASSERT_EQ(source.As(&container), S_OK);
  Ref<IConnectionPoint> point, none;
  ASSERT_EQ(container->FindConnectionPoint(kEvents, point.GetAddressOf()), S_OK);
  EXPECT_EQ(container->FindConnectionPoint(kOther, none.GetAddressOf()), CONNECT_E_NOCONNECTION);

  RecordingSink good(kEvents, true, S_OK), failing(kEvents, true, E_FAIL), plain(kEvents, false, S_OK);
  DWORD first = 0, second = 0, refused = 0;
  ASSERT_EQ(point->Advise(&good, &first), S_OK);
  ASSERT_EQ(point->Advise(&failing, &second), S_OK);
  EXPECT_EQ(point->Advise(&plain, &refused), CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(refused, 0u);
  EXPECT_EQ(good.refs, 2u);  // held while connected
  EXPECT_EQ(plain.refs, 1u);

  VARIANT_BOOL cancel = VARIANT_FALSE;
  std::vector<VARIANT> args(2);
  args[0].vt = VT_I4;
  args[0].lVal = 7;
  args[1].vt = VT_BYREF | VT_BOOL;
  args[1].pboolVal = &cancel;
  const auto outcomes = source->Raise(kEvents, 1, "Click", args);
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_EQ(outcomes[0].hr, S_OK);
  EXPECT_EQ(outcomes[1].hr, E_FAIL);
  EXPECT_EQ(good.calls, std::vector<std::string>{"1 method ByRef False 7"});
  EXPECT_EQ(cancel, VARIANT_TRUE);  // a by-reference argument comes back
  std::string failed = "Button.Click(7, ByRef False) !! 0x80004005 cookie ";
  failed += std::to_string(second);
  failed += ": 0x80004005";
  EXPECT_EQ(log.back(), failed);

  EXPECT_EQ(point->Unadvise(first), S_OK);
  EXPECT_EQ(good.refs, 1u);
  EXPECT_EQ(point->Unadvise(first), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(source->Connections().size(), 1u);
  source->DropConnections();  // as when the source ends
  EXPECT_EQ(failing.refs, 1u);
  std::string advised = "Button.Advise(ButtonEvents) -> cookie ";
  advised += std::to_string(first);
  EXPECT_EQ(log.front(), advised);
}

TEST(DispatchKitEnumTest, ForEachSeesTheItems) {
  auto list = Object::Create("List");
  list->Enumerate([] { return std::vector<Variant>{Variant(1), Variant("two")}; });
  Outcome out = InvokeByName(list.Get(), L"_NewEnum", kVbGet);
  ASSERT_EQ(out.hr, S_OK);
  Ref<IEnumVARIANT> items;
  ASSERT_EQ(out.result.get().punkVal->QueryInterface(IID_PPV_ARGS(&items)), S_OK);
  VARIANT got[3];
  ULONG fetched = 0;
  EXPECT_EQ(items->Next(3, got, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 2u);
  EXPECT_EQ(Describe(got[0]), "1");
  EXPECT_EQ(Describe(got[1]), "\"two\"");
  VariantClear(&got[0]);
  VariantClear(&got[1]);
}

}  // namespace
}  // namespace dispatchkit

namespace dispatchkit {
namespace {

std::wstring ReadClassesText(const std::wstring& path) {
  wchar_t buffer[512] = {};
  DWORD size = sizeof buffer - sizeof(wchar_t);
  if (RegGetValueW(HKEY_LOCAL_MACHINE, (L"Software\\Classes\\" + path).c_str(), nullptr, RRF_RT_REG_SZ, nullptr,
                   buffer, &size) != ERROR_SUCCESS)
    return L"<none>";
  return buffer;
}

TEST(DispatchKitServerTest, RegistersALocalServerUnderItsProgIdAndServesItsClass) {
  CoInitialize(nullptr);
  const CLSID clsid = {0x2d6e1f40, 0x9a1b, 0x4c2d, {0x8e, 0x3f, 0x40, 0x51, 0x62, 0x73, 0x84, 0x95}};
  const wchar_t* key = L"CLSID\\{2D6E1F40-9A1B-4C2D-8E3F-405162738495}";
  int made = 0;
  ClassEntry entry{clsid, L"Dorvane.KitLocalTest", L"kit test class", [&made]() -> Ref<IUnknown> {
                     ++made;
                     auto object = Object::Create("Local");
                     object->Value("Answer", Variant(42));
                     return Ref<IUnknown>(static_cast<IDispatch*>(object.Get()));
                   }};
  ASSERT_EQ(RegisterServerClass(entry, ServerKind::Local, L"C:\\some dir\\server.exe"), S_OK);
  EXPECT_EQ(ReadClassesText(std::wstring(key) + L"\\LocalServer32"), L"\"C:\\some dir\\server.exe\"");
  EXPECT_EQ(ReadClassesText(std::wstring(key) + L"\\ProgID"), L"Dorvane.KitLocalTest");
  EXPECT_EQ(ReadClassesText(L"Dorvane.KitLocalTest\\CLSID"), L"{2D6E1F40-9A1B-4C2D-8E3F-405162738495}");
  CLSID found{};
  EXPECT_EQ(CLSIDFromProgID(L"Dorvane.KitLocalTest", &found), S_OK);
  EXPECT_TRUE(IsEqualCLSID(found, clsid));

  {
    LocalServerClasses classes({entry});
    ASSERT_EQ(classes.status(), S_OK);
    Ref<IDispatch> object;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(object.GetAddressOf())),
              S_OK);
    EXPECT_EQ(made, 1);
  }

  ASSERT_EQ(UnregisterServerClass(entry), S_OK);
  EXPECT_EQ(ReadClassesText(std::wstring(key) + L"\\LocalServer32"), L"<none>");
  EXPECT_EQ(ReadClassesText(L"Dorvane.KitLocalTest\\CLSID"), L"<none>");
  CoUninitialize();
}

}  // namespace
}  // namespace dispatchkit

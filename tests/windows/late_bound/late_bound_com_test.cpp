// The COM half of the late-bound layer against automation objects without
// type libraries, as the stand-ins of the Office rig are made.
#include "win/late_bound_com.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "dispatchkit.h"
#include "late_bound_fake.h"

namespace dorvane::win {
namespace {

using dispatchkit::Args;
using dispatchkit::Variant;

class LateBoundComTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitialize(nullptr);
    hooks->log = [this](const dispatchkit::CallRecord& r) { log.push_back(r.Line()); };
    server = dispatchkit::Object::Create("Session", hooks);
    server->Value("Name", Variant("MAPI"), false)
        .Value("Profile", Variant("Outlook"))
        .Call("Logon", [](const Args& a) -> Variant {
          if (a.Has(0) && a.Text(0) == "nobody") throw dispatchkit::Error(0x80040111, "The profile is unknown");
          return {};
        })
        .Get("Fields", [](const Args& a) { return Variant(a.Int(0) + 1); })
        .Call("Echo", [](const Args& a) { return a[0]; })
        .Put("Item", [this](const Args&, const Variant& v) { item = v.Dispatch(); });
    object = WrapDispatch(server.Get());
  }
  void TearDown() override {
    object.reset();
    item.Reset();
    server.Reset();
    CoUninitialize();
  }
  std::shared_ptr<dispatchkit::Hooks> hooks = std::make_shared<dispatchkit::Hooks>();
  dispatchkit::Ref<dispatchkit::Object> server;
  dispatchkit::Ref<IDispatch> item;
  late::ObjectPtr object;
  std::vector<std::string> log;
};

std::int32_t CodeOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const late::Error& e) {
    return e.hresult();
  }
  return 0;
}

TEST_F(LateBoundComTest, MembersByNameWithoutRegardToCase) {
  object->Call("LOGON", {late::Value::Of(""), late::Value::Of(""), late::Value::Of(true), late::Value::Of(false)});
  EXPECT_EQ(object->Get("name").ToText(), "MAPI");
  object->Put("PROFILE", late::Value::Of("Other"));
  EXPECT_EQ(object->Get("Profile").ToText(), "Other");
  const std::vector<std::string> expected = {
      "Session.Logon(\"\", \"\", True, False) -> Empty",
      "Session.Name -> \"MAPI\"",
      "Session.Profile = \"Other\"",
      "Session.Profile -> \"Other\"",
  };
  EXPECT_EQ(log, expected);
}

TEST_F(LateBoundComTest, PropertyGetVersusMethod) {
  EXPECT_EQ(CodeOf([&] { object->Get("Logon"); }), static_cast<std::int32_t>(DISP_E_MEMBERNOTFOUND));
  EXPECT_EQ(object->Call("Name").ToText(), "MAPI");            // a call may read a property
  EXPECT_EQ(object->Call("Fields", {late::Value::Of(41)}).ToInteger(), 42);  // an indexed property
  EXPECT_EQ(object->Get("Fields", {late::Value::Of(1)}).ToInteger(), 2);
  EXPECT_EQ(CodeOf([&] { object->Put("Name", late::Value::Of("x")); }), static_cast<std::int32_t>(DISP_E_MEMBERNOTFOUND));
}

TEST_F(LateBoundComTest, ErrorsCarryTheHresultAndTheServersText) {
  try {
    object->Call("Logon", {late::Value::Of("nobody")});
    FAIL();
  } catch (const late::Error& e) {
    EXPECT_EQ(e.hresult(), static_cast<std::int32_t>(0x80040111));
    EXPECT_EQ(e.text(), "The profile is unknown");
  }
  server->Fail("profile", "Profile is locked", E_ACCESSDENIED);
  try {
    object->Get("Profile");
    FAIL();
  } catch (const late::Error& e) {
    EXPECT_EQ(e.hresult(), static_cast<std::int32_t>(E_ACCESSDENIED));
    EXPECT_EQ(e.text(), "Profile is locked");
  }
  try {
    object->Call("Logoff");
    FAIL();
  } catch (const late::Error& e) {
    EXPECT_EQ(e.hresult(), static_cast<std::int32_t>(DISP_E_UNKNOWNNAME));
    EXPECT_NE(e.text().find("Logoff"), std::string::npos) << e.text();
  }
}

TEST_F(LateBoundComTest, ValuesObjectsAndArraysCrossTheBoundary) {
  late::Value array = object->Call("Echo", {late::Value::Array({late::Value::Of("555 1"), late::Value::Of(7)})});
  ASSERT_EQ(array.kind(), late::Value::Kind::Array);
  EXPECT_EQ(array.Describe(), "[\"555 1\", 7]");
  EXPECT_EQ(object->Call("Echo", {late::Value::Real(2.5)}).ToInteger(), 2);
  EXPECT_TRUE(object->Call("Echo", {late::Value::Null()}).IsNull());
  EXPECT_EQ(object->Call("Echo", {late::Value::Of(true)}).ToText(), "True");

  late::ObjectPtr same = object->Call("Echo", {late::Value::Of(object)}).ToObject();
  EXPECT_EQ(DispatchOf(same), static_cast<IDispatch*>(server.Get()));
  object->Put("Item", late::Value::Of(object));
  EXPECT_EQ(item.Get(), static_cast<IDispatch*>(server.Get()));
}

// An object that is no automation object (a fake), alone or inside an
// array, is refused as a type mismatch before anything reaches the server.
// An array of decimals, as a database or Excel may hand one over: each element
// is read whole (a decimal fills a VARIANT of its own).
TEST(LateBoundComArrays, DecimalElementsKeepTheirValues) {
  SAFEARRAYBOUND bound{3, 1};
  SAFEARRAY* array = SafeArrayCreate(VT_DECIMAL, 1, &bound);
  ASSERT_NE(array, nullptr);
  const double values[] = {12.5, -3.25, 4711};
  for (LONG i = 0; i < 3; ++i) {
    VARIANT number;
    VariantInit(&number);
    number.vt = VT_R8;
    number.dblVal = values[i];
    ASSERT_EQ(VariantChangeType(&number, &number, 0, VT_DECIMAL), S_OK);
    LONG at = i + 1;
    ASSERT_EQ(SafeArrayPutElement(array, &at, &number.decVal), S_OK);
  }
  VARIANT wrapped;
  VariantInit(&wrapped);
  wrapped.vt = VT_ARRAY | VT_DECIMAL;
  wrapped.parray = array;
  const late::Value got = FromVariant(wrapped);
  VariantClear(&wrapped);
  ASSERT_EQ(got.kind(), late::Value::Kind::Array);
  EXPECT_EQ(got.lower_bound(), 1);
  ASSERT_EQ(got.items().size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(got.items()[i].real(), values[i]) << i;
}

// Values that cannot be read are the layer's failure with the code of the
// conversion that failed, never an Empty, a zero or a wrapped-around number.
TEST(LateBoundComConversions, ValuesThatCannotBeReadFailWithTheirCode) {
  long number = 7;
  VARIANT byRef;  // a reference to a long
  VariantInit(&byRef);
  byRef.vt = VT_BYREF | VT_I4;
  byRef.plVal = &number;
  VARIANT toNothing;  // a reference whose type no reference may have
  VariantInit(&toNothing);
  toNothing.vt = VT_BYREF | VT_EMPTY;
  toNothing.byref = &number;
  VARIANT date;  // far beyond the last day a date can name
  VariantInit(&date);
  date.vt = VT_DATE;
  date.date = 1e10;
  VARIANT decimal;  // a scale no decimal may have
  VariantInit(&decimal);
  decimal.vt = VT_DECIMAL;
  decimal.decVal.scale = 29;
  decimal.decVal.Lo64 = 5;
  VARIANT huge;
  VariantInit(&huge);
  huge.vt = VT_UI8;
  huge.ullVal = 0xFFFFFFFFFFFFFFFFull;

  SAFEARRAYBOUND bound{2, 0};
  SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 1, &bound);
  ASSERT_NE(array, nullptr);
  VARIANT one;
  VariantInit(&one);
  one.vt = VT_I4;
  one.lVal = 1;
  LONG at = 0;
  ASSERT_EQ(SafeArrayPutElement(array, &at, &one), S_OK);
  VARIANT* elements = nullptr;  // the bad reference goes in as it is, uncopied
  ASSERT_EQ(SafeArrayAccessData(array, reinterpret_cast<void**>(&elements)), S_OK);
  elements[1] = toNothing;
  SafeArrayUnaccessData(array);
  VARIANT inArray;
  VariantInit(&inArray);
  inArray.vt = VT_ARRAY | VT_VARIANT;
  inArray.parray = array;

  struct Case {
    const char* name;
    const VARIANT* value;
    HRESULT code;
  } cases[] = {
      {"reference of type Empty", &toNothing, E_INVALIDARG},
      {"date out of range", &date, E_INVALIDARG},
      {"decimal of scale 29", &decimal, E_INVALIDARG},
      {"unsigned beyond the signed range", &huge, DISP_E_OVERFLOW},
      {"array with an unreadable element", &inArray, DISP_E_BADVARTYPE},
  };
  for (const auto& c : cases) {
    try {
      const late::Value got = FromVariant(*c.value);
      ADD_FAILURE() << c.name << " read as " << got.Describe();
    } catch (const late::Error& e) {
      EXPECT_EQ(e.hresult(), static_cast<std::int32_t>(c.code)) << c.name << ": " << e.text();
      EXPECT_FALSE(e.text().empty()) << c.name;
    }
  }
  EXPECT_EQ(FromVariant(byRef).ToInteger(), 7);  // a plain reference reads as before
  VariantClear(&inArray);
}

// A server's result that cannot be read fails the call with the code; a text
// that is no number fails when it is read as one.
TEST_F(LateBoundComTest, AResultThatCannotBeReadFailsTheCall) {
  server->Call("Stamp", [](const Args&) {
    Variant out;
    VARIANT* raw = out.receive();
    raw->vt = VT_DATE;
    raw->date = 1e10;
    return out;
  });
  EXPECT_EQ(CodeOf([&] { object->Call("Stamp"); }), static_cast<std::int32_t>(E_INVALIDARG));
  EXPECT_EQ(CodeOf([&] { object->Call("Echo", {late::Value::Of("abc")}).ToInteger(); }), late::kTypeMismatch);
}

TEST_F(LateBoundComTest, AnObjectOfAnotherKindIsRefusedBeforeTheCall) {
  late::ObjectPtr fake = late::FakeObject::Make("Fake");
  const late::Value inArray = late::Value::Array({late::Value::Of(1), late::Value::Of(fake)});
  EXPECT_EQ(CodeOf([&] { object->Call("Echo", {late::Value::Of(fake)}); }), late::kTypeMismatch);
  EXPECT_EQ(CodeOf([&] { object->Call("Echo", {inArray}); }), late::kTypeMismatch);
  EXPECT_TRUE(log.empty());
}

// A class registered in this process under a ProgID of the test prefix.
class ComBinderTest : public ::testing::Test {
 protected:
  static constexpr CLSID kClass = {0x6b1c2d3e, 0x4f50, 0x4a61, {0x87, 0x92, 0xa3, 0xb4, 0xc5, 0xd6, 0xe7, 0xf8}};
  void SetUp() override {
    CoInitialize(nullptr);
    entry.clsid = kClass;
    entry.progId = L"Dorvane.LateBoundTest";
    entry.description = L"late-bound layer test class";
    entry.create = [this]() -> dispatchkit::Ref<IUnknown> {
      ++made;
      auto object = dispatchkit::Object::Create("Made");
      object->Value("Kind", Variant("new"), false);
      return dispatchkit::Ref<IUnknown>(static_cast<IDispatch*>(object.Get()));
    };
    ASSERT_EQ(dispatchkit::RegisterServerClass(entry, dispatchkit::ServerKind::InProc, dispatchkit::ThisModulePath()),
              S_OK);
    ASSERT_EQ(CoRegisterClassObject(kClass, dispatchkit::MakeClassFactory(entry).Get(), CLSCTX_INPROC_SERVER,
                                    REGCLS_MULTIPLEUSE, &cookie),
              S_OK);
  }
  void TearDown() override {
    CoRevokeClassObject(cookie);
    dispatchkit::UnregisterServerClass(entry);
    CoUninitialize();
  }
  dispatchkit::ClassEntry entry;
  DWORD cookie = 0;
  int made = 0;
  ComBinder binder;
};

TEST_F(ComBinderTest, CreatesByProgIdAndPrefersTheRunningObject) {
  EXPECT_EQ(binder.Create("dorvane.latebound" "test")->Get("Kind").ToText(), "new");
  EXPECT_EQ(binder.GetActiveOrCreate("Dorvane.LateBoundTest")->Get("Kind").ToText(), "new");
  EXPECT_EQ(made, 2);

  auto running = dispatchkit::Object::Create("Running");
  running->Value("Kind", Variant("running"), false);
  DWORD active = 0;
  ASSERT_EQ(RegisterActiveObject(static_cast<IDispatch*>(running.Get()), kClass, ACTIVEOBJECT_STRONG, &active), S_OK);
  EXPECT_EQ(binder.GetActiveOrCreate("Dorvane.LateBoundTest")->Get("Kind").ToText(), "running");
  EXPECT_EQ(made, 2);
  RevokeActiveObject(active, nullptr);
}

TEST_F(ComBinderTest, FailuresOfCreationAndBindingCarryTheirCode) {
  try {
    binder.Create("Dorvane.NoSuchClass");
    FAIL();
  } catch (const late::Error& e) {
    EXPECT_TRUE(FAILED(e.hresult()));
    EXPECT_NE(e.text().find("Dorvane.NoSuchClass"), std::string::npos) << e.text();
  }
  EXPECT_TRUE(FAILED(CodeOf([&] { binder.BindDisplayName("Dorvane.NoSuchClass:thing"); })));
  EXPECT_TRUE(FAILED(CodeOf([&] { binder.BindDisplayName(""); })));
}

}  // namespace
}  // namespace dorvane::win

// Late-bound values and the scripted fake the add-ins' tests build on.
#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "late_bound.h"
#include "late_bound_fake.h"

namespace dorvane::late {
namespace {

// Every row runs all three conversions on its own, so one value may have a text and still refuse
// the other two: "0711 123" reads as text, but is neither an integer nor a Boolean.
TEST(LateValueTest, ConvertsToTextIntegerAndBooleanAsLateBoundClientsDo) {
  struct Case {
    Value value;
    const char* text;     // nullptr: no text
    long long integer;
    bool integerOk;
    int flag;  // -1: no Boolean
  };
  // True becomes the integer -1, as in COM, while an empty value gives "", 0 and False without an
  // error. Values above the signed 32-bit range stay positive: 0x8004010F is 2147746063. Blanks
  // around a number are ignored, as in " 17 ", but a blank inside it, as in "0711 123", spoils it.
  // "true" reads as a Boolean although it has no integer.
  const Case cases[] = {
      {Value(), "", 0, true, 0},
      {Value::Of(true), "True", -1, true, 1},
      {Value::Of(false), "False", 0, true, 0},
      {Value::Of(42), "42", 42, true, 1},
      {Value::Of(0x3A08001EL), "973602846", 0x3A08001E, true, 1},
      {Value::Of(0x8004010Fu), "2147746063", 0x8004010F, true, 1},
      {Value::Of("0711 123"), "0711 123", 0, false, -1},
      {Value::Of(" 17 "), " 17 ", 17, true, 1},
      {Value::Of("true"), "true", 0, false, 1},
      {Value::Of("2.5"), "2.5", 2, true, 1},         // rounds half to even
      {Value::Real(3.5), "3.5", 4, true, 1},
      {Value::Real(1.25, "1,25"), "1,25", 1, true, 1},  // the system's format is kept
      {Value::Null(), nullptr, 0, false, -1},
      {Value::Array({Value::Of("a")}), nullptr, 0, false, -1},
      {Value::Of(ObjectPtr()), nullptr, 0, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.Describe());
    // The null pointer stands for "throws" and keeps that case apart from the empty text, which is
    // a valid result.
    if (c.text) {
      EXPECT_EQ(c.value.ToText(), c.text);
    } else {
      EXPECT_THROW(c.value.ToText(), Error);
    }
    if (c.integerOk) {
      EXPECT_EQ(c.value.ToInteger(), c.integer);
    } else {
      EXPECT_THROW(c.value.ToInteger(), Error);
    }
    if (c.flag >= 0) {
      EXPECT_EQ(c.value.ToBool(), c.flag == 1);
    } else {
      EXPECT_THROW(c.value.ToBool(), Error);
    }
  }
  // EXPECT_THROW checks only the exception's type, so the code it carries is checked once here by
  // hand.
  try {
    Value::Null().ToText();
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.hresult(), kTypeMismatch);
  }
  // Texts are quoted and numbers are not, so the trace can tell "2" from 2.
  EXPECT_EQ(Value::Array({Value::Of("a"), Value::Of(2)}).Describe(), "[\"a\", 2]");
  // A null pointer wrapped as an object is an error when taken out, so callers of ToObject never
  // receive null from it.
  EXPECT_THROW(Value::Of(ObjectPtr()).ToObject(), Error);
}

// Integers as long long holds them, texts in decimal only: a value that
// rounds to 2^63 and a text that only strtod reads are type mismatches.
TEST(LateValueTest, IntegersStayInRangeAndTextsAreDecimal) {
  constexpr long long kMax = std::numeric_limits<long long>::max();
  constexpr long long kMin = std::numeric_limits<long long>::min();
  struct Case {
    Value value;
    // Optional rather than a marker number, because the rows use both ends of the range as well as
    // 0 as real results.
    std::optional<long long> integer;  // nullopt: a type mismatch
    int flag;                          // -1: no Boolean
  };
  // No double can hold 2^63 - 1, so the expected kMax for "9223372036854775807" needs an exact
  // reading of whole numbers, while the same text with ".4" goes to 2^63 and is refused. Doubles
  // just below 2^63 are 1024 apart, so the literal ending in 5295 becomes the one ending in 4784.
  // The Boolean does not depend on the integer: "+.5" rounds to 0 yet is True, and 1e300 is True
  // though it has no integer.
  const Case cases[] = {
      {Value::Of("9223372036854775807"), kMax, 1},
      {Value::Of("-9223372036854775808"), kMin, 1},
      {Value::Of("9223372036854775808"), std::nullopt, 1},
      {Value::Of("-9223372036854775809"), std::nullopt, 1},
      {Value::Of("99999999999999999999"), std::nullopt, 1},
      {Value::Of("9223372036854775807.4"), std::nullopt, 1},  // the nearest double is 2^63
      {Value::Real(9223372036854775807.0), std::nullopt, 1},  // 2^63
      {Value::Real(9223372036854775295.0), 9223372036854774784LL, 1},  // the last double below 2^63
      {Value::Real(-9223372036854775808.0), kMin, 1},
      {Value::Real(-9223372036854777856.0), std::nullopt, 1},  // the next double below -2^63
      {Value::Real(1e300), std::nullopt, 1},
      {Value::Of(" -2.5 "), -2, 1},
      {Value::Of("1e3"), 1000, 1},
      {Value::Of("+.5"), 0, 1},
      {Value::Of("0.0"), 0, 0},
      {Value::Of("0x10"), std::nullopt, -1},
      {Value::Of("0x0"), std::nullopt, -1},
      {Value::Of("0X1p3"), std::nullopt, -1},
      {Value::Of("inf"), std::nullopt, -1},
      {Value::Of("nan"), std::nullopt, -1},
      {Value::Of("1e999"), std::nullopt, -1},
      {Value::Of("."), std::nullopt, -1},
      {Value::Of("1e"), std::nullopt, -1},
      {Value::Of("+-1.5"), std::nullopt, -1},
      {Value::Of("1.5.2"), std::nullopt, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.Describe());
    if (c.integer) {
      EXPECT_EQ(c.value.ToInteger(), *c.integer);
    } else {
      try {
        c.value.ToInteger();
        // ADD_FAILURE only records the failure, where FAIL would leave the test and skip the
        // remaining rows.
        ADD_FAILURE() << "no mismatch";
      } catch (const Error& e) {
        EXPECT_EQ(e.hresult(), kTypeMismatch);
      }
    }
    if (c.flag >= 0) {
      EXPECT_EQ(c.value.ToBool(), c.flag == 1);
    } else {
      EXPECT_THROW(c.value.ToBool(), Error);
    }
  }
}

// Both fakes get the same script, so calls on the session and on the entry it hands out land in
// one list in the order they were made.
class FakeObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The handler below captures this shared pointer by value, which keeps the entry alive after
    // SetUp has returned.
    auto entry = FakeObject::Make("AddressEntry", script);
    entry->Property("Address", Value::Of("anna@example.com"), false);
    session = FakeObject::Make("Session", script);
    // Handlers receive the call's arguments and return the result. GetAddressEntry knows only the
    // ID "00AB"; for any other it throws, which gives the tests an error that comes from a handler
    // and not from the fake itself.
    session->Method("Logon", [](const Args&) { return Value(); })
        .Method("GetAddressEntry", [entry](const Args& a) -> Value {
          if (a.at(0).ToText() != "00AB") throw Error(static_cast<std::int32_t>(0x8004010F), "[Collaboration Data Objects - [MAPI_E_NOT_FOUND(8004010F)]]");
          return Value::Of(ObjectPtr(entry));
        })
        .Getter("Fields", [](const Args& a) { return Value::Of("field " + a.at(0).ToText()); })
        .Property("Name", Value::Of("Outlook"));
  }
  // Initialized with the fixture, so it already exists when SetUp passes it to the objects.
  std::shared_ptr<FakeScript> script = std::make_shared<FakeScript>();
  std::shared_ptr<FakeObject> session;
};

// Members are called here in other spellings than they were registered with; the record shows the
// registered one, so "LOGON" appears as "Session.Logon".
TEST_F(FakeObjectTest, WalksObjectTreesAndRecordsEveryCall) {
  session->Call("LOGON", {Value::Of(""), Value::Of(""), Value::Of(true), Value::Of(false)});
  ObjectPtr entry = session->Call("getaddressentry", {Value::Of("00AB")}).ToObject();
  EXPECT_EQ(entry->Get("address").ToText(), "anna@example.com");
  EXPECT_EQ(session->Call("Fields", {Value::Of(3)}).ToText(), "field 3");  // an indexed property called
  session->Put("name", Value::Of("Other"));
  // Stored looks at the value without leaving a record, which is why the list below ends with the
  // put.
  EXPECT_EQ(session->Stored("Name").ToText(), "Other");
  // The notation tells the kinds of access apart: parentheses for a call, a bare name for a get,
  // "=" for a put.
  const std::vector<std::string> expected = {
      "Session.Logon(\"\", \"\", True, False) -> Empty",
      "Session.GetAddressEntry(\"00AB\") -> <object>",
      "AddressEntry.Address -> \"anna@example.com\"",
      "Session.Fields(3) -> \"field 3\"",
      "Session.Name = \"Other\"",
  };
  EXPECT_EQ(script->calls, expected);
}

TEST_F(FakeObjectTest, AnswersWrongKindsOfAccessAsComDoes) {
  struct Case {
    const char* what;
    std::function<void()> action;
    std::int32_t hresult;
  };
  // A member that exists but is used the wrong way gives kMemberNotFound, and a name that does not
  // exist gives kUnknownName. The row with the handler's error has to stay last, because the check
  // after the loop looks at the last recorded call.
  const Case cases[] = {
      {"get of a method", [&] { session->Get("Logon"); }, kMemberNotFound},
      {"unknown member", [&] { session->Call("Logoff"); }, kUnknownName},
      {"put of a method", [&] { session->Put("Logon", Value::Of(1)); }, kMemberNotFound},
      {"put of a computed property", [&] { session->Put("Fields", Value::Of(1)); }, kMemberNotFound},
      {"error from a handler", [&] { session->Call("GetAddressEntry", {Value::Of("FF")}); },
       static_cast<std::int32_t>(0x8004010F)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.action();
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.hresult(), c.hresult);
    }
  }
  EXPECT_EQ(script->calls.back(),
            "Session.GetAddressEntry(\"FF\") !! [Collaboration Data Objects - [MAPI_E_NOT_FOUND(8004010F)]]");
}

TEST_F(FakeObjectTest, InjectedFailuresByKindAndMemberOrMemberAlone) {
  // The key is kind, dot, member, and it matches without regard to case. The registered handler
  // would succeed, so the error can come only from the script.
  script->Fail("session.logon", "Logon failed", static_cast<std::int32_t>(0x80040111));
  try {
    session->Call("Logon");
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.hresult(), static_cast<std::int32_t>(0x80040111));
    EXPECT_EQ(e.text(), "Logon failed");
  }
  // Failed calls are recorded too, with "!!" and the error's text in place of a result.
  EXPECT_EQ(script->calls.back(), "Session.Logon() !! Logon failed");
  script->Unfail("Session.Logon");
  EXPECT_NO_THROW(session->Call("Logon"));

  // Without a kind, the member's name alone is enough to make the session's property fail.
  script->Fail("Name", "No name");
  EXPECT_THROW(session->Get("Name"), Error);
}

TEST(FakeBinderTest, CreatesByProgIdPrefersRunningObjectsAndBindsDisplayNames) {
  auto script = std::make_shared<FakeScript>();
  FakeBinder binder(script);
  int made = 0;
  // The counter tells a newly made object from one that was already running.
  binder.Register("Dorvane.Cdialer", [&]() -> ObjectPtr {
    ++made;
    return FakeObject::Make("Cdialer", script);
  });
  auto running = FakeObject::Make("Cdialer", script);
  auto rootDse = FakeObject::Make("RootDSE", script);
  binder.SetDisplayName("LDAP://rootDSE", rootDse);

  // Nothing is running yet, so the factory is used; the ProgID is found despite its lower case.
  EXPECT_NE(binder.GetActiveOrCreate("dorvane.cdialer"), nullptr);
  EXPECT_EQ(made, 1);
  // From here on the running object is returned and the factory is left alone, so the count stays
  // at 1.
  binder.SetRunning("Dorvane.Cdialer", running);
  EXPECT_EQ(binder.GetActiveOrCreate("Dorvane.Cdialer"), running);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(binder.BindDisplayName("LDAP://rootDSE"), rootDse);
  EXPECT_THROW(binder.Create("MAPI.Session"), Error);
  EXPECT_THROW(binder.BindDisplayName("LDAP://DC=nowhere"), Error);
  // The key is the binder's operation followed by the ProgID, which has a dot of its own. The
  // injected error strikes before the factory runs, so the count is still 1 afterwards.
  script->Fail("Create.Dorvane.Cdialer", "Server execution failed", static_cast<std::int32_t>(0x80080005));
  EXPECT_THROW(binder.Create("Dorvane.Cdialer"), Error);
  EXPECT_EQ(made, 1);
  // The binder records the ProgID as the caller spelled it, unlike the objects, which record the
  // registered name. Registering a factory or a display name leaves no record, or this would not
  // be the first entry.
  EXPECT_EQ(script->calls.front(), "GetActiveOrCreate(\"dorvane.cdialer\") -> <object>");
  EXPECT_EQ(script->calls.back(), "Create(\"Dorvane.Cdialer\") !! Server execution failed");
}

}  // namespace
}  // namespace dorvane::late

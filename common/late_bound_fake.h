// A scripted fake of late-bound objects for native tests: object trees built
// in code, every call recorded in one shared script, any member made to fail.
// It answers as the COM half does: names without regard to case, a get of a
// method or a put of a read-only property fails as "member not found", a
// call of a property reads it (as late-bound clients expect).
//
//   auto script = std::make_shared<late::FakeScript>();
//   auto message = late::FakeObject::Make("Message", script);
//   message->Getter("Fields", [](const late::Args& a) { ... });
//   auto session = late::FakeObject::Make("Session", script);
//   session->Method("GetMessage", [message](const late::Args&) { return late::Value::Of(message); });
//   script->Fail("Session.Logon", "The profile is missing");
//   late::FakeBinder binder(script);
//   binder.Register("MAPI.Session", [session] { return session; });
//   ... code under test ...
//   EXPECT_EQ(script->calls[0], "Session.Logon(\"\", \"\", True, False) -> Empty");
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "late_bound.h"

namespace dorvane::late {

class FakeScript {
 public:
  // One line per call, as the objects and the binder answered it:
  //   Kind.Member(args) -> result     Kind.Member = value     Kind.Member(args) !! text
  //   Create("ProgID") -> <object>    BindDisplayName("LDAP://rootDSE") !! text
  std::vector<std::string> calls;

  // key: "Kind.Member", a bare "Member" (any kind), "Create.<ProgID>" or
  // "Bind.<display name>"; compared without regard to case.
  void Fail(const std::string& key, std::string text, std::int32_t hresult = kFailed);
  void Unfail(const std::string& key);
  // Throws the injected error for the key, if any.
  void Check(const std::string& kind, const std::string& member) const;

 private:
  std::map<std::string, Error> failures_;  // lower-case key
};

class FakeObject : public Object {
 public:
  using Handler = std::function<Value(const Args&)>;
  static std::shared_ptr<FakeObject> Make(std::string kind, std::shared_ptr<FakeScript> script = nullptr);

  // A stored property: get returns it, put replaces it when writable.
  FakeObject& Property(const std::string& member, Value value, bool writable = true);
  // A property computed from its index arguments.
  FakeObject& Getter(const std::string& member, Handler get);
  FakeObject& Method(const std::string& member, Handler call);

  const std::string& kind() const { return kind_; }
  // The stored value of a property (after puts), Empty when it has none.
  Value Stored(const std::string& member) const;

  Value Get(std::string_view member, const Args& args = {}) override;
  void Put(std::string_view member, const Value& value, const Args& args = {}) override;
  Value Call(std::string_view member, const Args& args = {}) override;

 private:
  FakeObject(std::string kind, std::shared_ptr<FakeScript> script);
  struct Member {
    std::string name;
    Handler get;
    Handler call;
    bool stored = false;
    bool writable = false;
    Value value;
  };
  enum class How { Get, Put, Call };
  Value Answer(std::string_view member, How how, const Args& args, const Value* put);

  std::string kind_;
  std::shared_ptr<FakeScript> script_;
  std::map<std::string, Member> members_;  // lower-case name
};

class FakeBinder : public Binder {
 public:
  explicit FakeBinder(std::shared_ptr<FakeScript> script = nullptr);
  // A class: Create makes an object with the function each time.
  void Register(const std::string& progId, std::function<ObjectPtr()> create);
  // A running object of the class, for GetActiveOrCreate.
  void SetRunning(const std::string& progId, ObjectPtr object);
  // What a display name binds to.
  void SetDisplayName(const std::string& name, ObjectPtr object);

  ObjectPtr Create(std::string_view progId) override;
  ObjectPtr GetActiveOrCreate(std::string_view progId) override;
  ObjectPtr BindDisplayName(std::string_view displayName) override;

 private:
  ObjectPtr Record(const std::string& what, const std::string& key, const std::function<ObjectPtr()>& make);
  // A new object of a registered class; throws "Class not registered" else.
  ObjectPtr New(const std::string& progId) const;
  std::shared_ptr<FakeScript> script_;
  std::map<std::string, std::function<ObjectPtr()>> classes_;  // lower-case ProgID
  std::map<std::string, ObjectPtr> running_;
  std::map<std::string, ObjectPtr> names_;
};

}  // namespace dorvane::late

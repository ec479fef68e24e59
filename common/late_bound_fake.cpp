/*
 * Plays late-bound objects and their binder from tables that a test fills in. Every get, put and
 * call of an object goes through Answer, and every request to the binder through Record. Both
 * consult the shared script for an injected failure before they do the work, and add their line
 * once the outcome is known. A handler that uses other fakes on the same script therefore has
 * their lines in front of its own. Only late::Error is recorded as a failure; other exceptions
 * pass through without a line.
 */
#include "late_bound_fake.h"

#include "text.h"

namespace dorvane::late {

namespace {

std::string ArgList(const Args& args) {
  std::string out;
  // An empty text argument is described as two quotes, so it still gets its separator from the
  // next one.
  for (const Value& arg : args) out += (out.empty() ? "" : ", ") + arg.Describe();
  return out;
}

}  // namespace

void FakeScript::Fail(const std::string& key, std::string text, std::int32_t hresult) {
  // A second Fail for the same key replaces the first. Indexing with [] would not compile, as
  // Error has no default constructor.
  failures_.insert_or_assign(AsciiLower(key), Error(hresult, text));
}

void FakeScript::Unfail(const std::string& key) { failures_.erase(AsciiLower(key)); }

void FakeScript::Check(const std::string& kind, const std::string& member) const {
  // The key with the kind is tried first, so "Session.Logon" wins over a bare "Logon". The entry
  // stays after the throw: the member keeps failing until Unfail.
  for (const std::string& key : {AsciiLower(kind + "." + member), AsciiLower(member)}) {
    if (auto it = failures_.find(key); it != failures_.end()) throw it->second;
  }
}

// Without a script the object gets one of its own, so script_ is never null, but its calls are
// then not in order with those of other objects.
FakeObject::FakeObject(std::string kind, std::shared_ptr<FakeScript> script)
    : kind_(std::move(kind)), script_(script ? std::move(script) : std::make_shared<FakeScript>()) {}

std::shared_ptr<FakeObject> FakeObject::Make(std::string kind, std::shared_ptr<FakeScript> script) {
  // make_shared cannot reach the private constructor.
  return std::shared_ptr<FakeObject>(new FakeObject(std::move(kind), std::move(script)));
}

// Property, Getter and Method add to the same entry and do not clear what the others set. When a
// member has both a getter and a stored value, reads use the getter while puts go to the stored
// value.
FakeObject& FakeObject::Property(const std::string& member, Value value, bool writable) {
  Member& m = members_[AsciiLower(member)];
  m.name = member;
  m.stored = true;
  m.writable = writable;
  m.value = std::move(value);
  return *this;
}

FakeObject& FakeObject::Getter(const std::string& member, Handler get) {
  Member& m = members_[AsciiLower(member)];
  m.name = member;
  m.get = std::move(get);
  return *this;
}

FakeObject& FakeObject::Method(const std::string& member, Handler call) {
  Member& m = members_[AsciiLower(member)];
  m.name = member;
  m.call = std::move(call);
  return *this;
}

// Reads past the script: no line is recorded and no injected failure applies. A member with only a
// getter gives Empty.
Value FakeObject::Stored(const std::string& member) const {
  auto it = members_.find(AsciiLower(member));
  return it == members_.end() ? Value() : it->second.value;
}

Value FakeObject::Get(std::string_view member, const Args& args) { return Answer(member, How::Get, args, nullptr); }

void FakeObject::Put(std::string_view member, const Value& value, const Args& args) {
  Answer(member, How::Put, args, &value);
}

Value FakeObject::Call(std::string_view member, const Args& args) { return Answer(member, How::Call, args, nullptr); }

Value FakeObject::Answer(std::string_view member, How how, const Args& args, const Value* put) {
  auto it = members_.find(AsciiLower(member));
  // A known member is logged in the spelling it was scripted with, whatever case the caller used.
  std::string line = kind_ + "." + (it == members_.end() ? std::string(member) : it->second.name);
  // A call has its parentheses even without arguments, a plain get has none: "Session.Logoff()"
  // but "Message.Fields".
  if (how == How::Call || !args.empty()) line.append("(").append(ArgList(args)).append(")");
  if (put) line += " = " + put->Describe();
  try {
    // Thrown inside the try so that the refusal is recorded too.
    if (it == members_.end()) throw Error(kUnknownName, "Unknown name: " + std::string(member));
    Member& m = it->second;
    const bool readable = m.stored || m.get;
    // A put needs a stored, writable property, a get something readable, and a call either a
    // method or something readable. This comes before the injected failures, so a Fail on a member
    // that was never scripted still shows as an unknown name.
    if ((how == How::Put && !(m.stored && m.writable)) || (how == How::Get && !readable) ||
        (how == How::Call && !readable && !m.call))
      throw Error(kMemberNotFound, "Member not found: " + m.name);
    // Before the put or the handler, so a failing put leaves the old value in place.
    script_->Check(kind_, m.name);
    Value result;
    if (how == How::Put) {
      m.value = *put;
    } else if (how == How::Call && m.call) {
      // The method goes first; a call without one falls through to the getter or the stored value,
      // which ignores the arguments.
      result = m.call(args);
    } else if (m.get) {
      result = m.get(args);
    } else {
      result = m.value;
    }
    script_->calls.push_back(how == How::Put ? line : line + " -> " + result.Describe());
    return result;
  } catch (const Error& error) {
    script_->calls.push_back(line + " !! " + error.what());
    throw;
  }
}

FakeBinder::FakeBinder(std::shared_ptr<FakeScript> script)
    : script_(script ? std::move(script) : std::make_shared<FakeScript>()) {}

void FakeBinder::Register(const std::string& progId, std::function<ObjectPtr()> create) {
  classes_[AsciiLower(progId)] = std::move(create);
}

void FakeBinder::SetRunning(const std::string& progId, ObjectPtr object) {
  running_[AsciiLower(progId)] = std::move(object);
}

void FakeBinder::SetDisplayName(const std::string& name, ObjectPtr object) { names_[AsciiLower(name)] = std::move(object); }

ObjectPtr FakeBinder::Record(const std::string& what, const std::string& key, const std::function<ObjectPtr()>& make) {
  std::string line = what + "(\"" + key + "\")";
  try {
    // GetActiveOrCreate is checked under "Create" as well, so failing "Create.<ProgID>" stops it
    // even when a running object is set.
    script_->Check(what == "BindDisplayName" ? "Bind" : "Create", key);
    ObjectPtr object = make();
    script_->calls.push_back(line + " -> <object>");
    return object;
  } catch (const Error& error) {
    script_->calls.push_back(line + " !! " + error.what());
    throw;
  }
}

// Records nothing itself, so a request that ends here still leaves the one line from Record.
ObjectPtr FakeBinder::New(const std::string& progId) const {
  auto it = classes_.find(AsciiLower(progId));
  if (it == classes_.end()) throw Error(kClassNotRegistered, "Class not registered: " + progId);
  return it->second();
}

ObjectPtr FakeBinder::Create(std::string_view progId) {
  std::string key(progId);
  // Capturing key by reference works because Record runs the function before it returns.
  return Record("Create", key, [&] { return New(key); });
}

ObjectPtr FakeBinder::GetActiveOrCreate(std::string_view progId) {
  std::string key(progId);
  return Record("GetActiveOrCreate", key, [&]() -> ObjectPtr {
    // A running object is enough; its class need not be registered.
    if (auto it = running_.find(AsciiLower(key)); it != running_.end()) return it->second;
    return New(key);
  });
}

ObjectPtr FakeBinder::BindDisplayName(std::string_view displayName) {
  std::string key(displayName);
  return Record("BindDisplayName", key, [&]() -> ObjectPtr {
    // The same object is handed out at each bind, with no function to make a new one as for
    // classes.
    auto it = names_.find(AsciiLower(key));
    if (it == names_.end()) throw Error(kBadSyntax, "Invalid syntax: " + key);
    return it->second;
  });
}

}  // namespace dorvane::late

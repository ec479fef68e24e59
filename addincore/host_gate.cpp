#include "host_gate.h"

#include <utility>
#include <vector>

namespace dorvane::addincore {

namespace {

using late::Args;
using late::ObjectPtr;
using late::Value;

void ThrowIfClosed(const std::shared_ptr<bool>& closed) {
  if (*closed) throw late::Error(kDisconnected, "The add-in has been disconnected from its host.");
}

Value WrapValue(const Value& value, const std::shared_ptr<bool>& closed);

ObjectPtr WrapObject(ObjectPtr object, const std::shared_ptr<bool>& closed);

// Objects go back to their own server unwrapped.
Value Unwrap(const Value& value) {
  if (value.IsObject()) return Value::Of(Ungated(value.ToObject()));
  if (value.kind() == Value::Kind::Array) {
    std::vector<Value> items;
    for (const Value& item : value.items()) items.push_back(Unwrap(item));
    return Value::Array(std::move(items), value.lower_bound());
  }
  return value;
}

Args UnwrapArgs(const Args& args) {
  Args out;
  out.reserve(args.size());
  for (const Value& arg : args) out.push_back(Unwrap(arg));
  return out;
}

class GatedObject final : public late::Object {
 public:
  GatedObject(ObjectPtr inner, std::shared_ptr<bool> closed) : inner_(std::move(inner)), closed_(std::move(closed)) {}

  // The call may wait and let the host disconnect meanwhile: its result is
  // then dropped as well.
  Value Get(std::string_view member, const Args& args) override {
    ThrowIfClosed(closed_);
    Value result = inner_->Get(member, UnwrapArgs(args));
    ThrowIfClosed(closed_);
    return WrapValue(result, closed_);
  }
  void Put(std::string_view member, const Value& value, const Args& args) override {
    ThrowIfClosed(closed_);
    inner_->Put(member, Unwrap(value), UnwrapArgs(args));
    ThrowIfClosed(closed_);
  }
  Value Call(std::string_view member, const Args& args) override {
    ThrowIfClosed(closed_);
    Value result = inner_->Call(member, UnwrapArgs(args));
    ThrowIfClosed(closed_);
    return WrapValue(result, closed_);
  }

  const ObjectPtr& inner() const { return inner_; }

 private:
  ObjectPtr inner_;
  std::shared_ptr<bool> closed_;
};

ObjectPtr WrapObject(ObjectPtr object, const std::shared_ptr<bool>& closed) {
  if (!object) return nullptr;
  if (dynamic_cast<GatedObject*>(object.get())) return object;
  return std::make_shared<GatedObject>(std::move(object), closed);
}

Value WrapValue(const Value& value, const std::shared_ptr<bool>& closed) {
  if (value.IsObject()) return Value::Of(WrapObject(value.ToObject(), closed));
  if (value.kind() == Value::Kind::Array) {
    std::vector<Value> items;
    for (const Value& item : value.items()) items.push_back(WrapValue(item, closed));
    return Value::Array(std::move(items), value.lower_bound());
  }
  return value;
}

class GatedBinder final : public late::Binder {
 public:
  GatedBinder(late::Binder& inner, std::shared_ptr<bool> closed) : inner_(inner), closed_(std::move(closed)) {}

  ObjectPtr Create(std::string_view prog_id) override {
    ThrowIfClosed(closed_);
    return Checked(inner_.Create(prog_id));
  }
  ObjectPtr GetActiveOrCreate(std::string_view prog_id) override {
    ThrowIfClosed(closed_);
    return Checked(inner_.GetActiveOrCreate(prog_id));
  }
  ObjectPtr BindDisplayName(std::string_view display_name) override {
    ThrowIfClosed(closed_);
    return Checked(inner_.BindDisplayName(display_name));
  }

 private:
  ObjectPtr Checked(ObjectPtr made) {
    ThrowIfClosed(closed_);
    return WrapObject(std::move(made), closed_);
  }

  late::Binder& inner_;
  std::shared_ptr<bool> closed_;
};

}  // namespace

ObjectPtr HostGate::Wrap(ObjectPtr object) const { return WrapObject(std::move(object), closed_); }

std::unique_ptr<late::Binder> HostGate::WrapBinder(late::Binder& inner) const {
  return std::make_unique<GatedBinder>(inner, closed_);
}

ObjectPtr Ungated(const ObjectPtr& object) {
  if (const auto* gated = dynamic_cast<const GatedObject*>(object.get())) return gated->inner();
  return object;
}

}  // namespace dorvane::addincore

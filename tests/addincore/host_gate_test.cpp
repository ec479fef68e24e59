// HostGate over the scripted late-bound fake: a call during which the host
// disconnected the add-in hands back no result, and nothing passes a closed
// gate.
#include "host_gate.h"

#include <gtest/gtest.h>

#include "late_bound_fake.h"

namespace dorvane::addincore {
namespace {

using late::FakeBinder;
using late::FakeObject;
using late::FakeScript;
using late::Value;

std::int32_t HresultOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const late::Error& e) {
    return e.hresult();
  }
  return 0;
}

// An object of the host during whose calls the host disconnects the add-in
// (in the message loop of an out-of-process call or of a dialog); a get or a
// call hands back a new object.
class DisconnectingObject final : public late::Object {
 public:
  explicit DisconnectingObject(HostGate& gate) : gate_(gate) {}
  Value Get(std::string_view, const late::Args&) override { return Answer(); }
  void Put(std::string_view, const Value&, const late::Args&) override { gate_.Close(); }
  Value Call(std::string_view, const late::Args&) override { return Answer(); }
  std::shared_ptr<FakeObject> result;

 private:
  Value Answer() {
    gate_.Close();
    result = FakeObject::Make("Result");
    return Value::Of(result);
  }
  HostGate& gate_;
};

TEST(HostGateTest, ACallDuringWhichTheHostDisconnectedHandsBackNoResult) {
  struct Case {
    const char* what;
    std::function<void(late::Object&)> call;
  } cases[] = {
      {"Get", [](late::Object& o) { o.Get("Selection"); }},
      {"Call", [](late::Object& o) { o.Call("Find", {Value::Of("x")}); }},
      {"Put", [](late::Object& o) { o.Put("Text", Value::Of("x")); }},
  };
  for (const auto& c : cases) {
    HostGate gate;
    auto host_object = std::make_shared<DisconnectingObject>(gate);
    const late::ObjectPtr gated = gate.Wrap(host_object);
    EXPECT_EQ(HresultOf([&] { c.call(*gated); }), kDisconnected) << c.what;
    if (host_object->result) {
      EXPECT_EQ(host_object->result.use_count(), 1) << c.what;  // not handed on
    }
  }
}

TEST(HostGateTest, AClosedGateLetsNothingThroughAndObjectsItHandedOutFailToo) {
  HostGate gate;
  auto script = std::make_shared<FakeScript>();
  auto selection = FakeObject::Make("Selection", script);
  selection->Property("Text", Value::Of("0711 4711"));
  auto app = FakeObject::Make("Application", script);
  app->Property("Selection", Value::Of(selection));
  FakeBinder inner(script);
  inner.Register("Dorvane.Cdialer", [&] { return FakeObject::Make("Cdialer", script); });
  auto binder = gate.WrapBinder(inner);

  const late::ObjectPtr gated = gate.Wrap(app);
  const late::ObjectPtr got = gated->Get("Selection").ToObject();
  EXPECT_EQ(Ungated(got), selection);  // handed out behind the gate, standing for the real one
  EXPECT_EQ(got->Get("Text").ToText(), "0711 4711");
  EXPECT_NE(binder->GetActiveOrCreate("Dorvane.Cdialer"), nullptr);
  script->calls.clear();

  gate.Close();
  EXPECT_EQ(HresultOf([&] { gated->Get("Selection"); }), kDisconnected);
  EXPECT_EQ(HresultOf([&] { got->Get("Text"); }), kDisconnected);
  EXPECT_EQ(HresultOf([&] { got->Call("Text"); }), kDisconnected);
  EXPECT_EQ(HresultOf([&] { binder->Create("Dorvane.Cdialer"); }), kDisconnected);
  EXPECT_TRUE(script->calls.empty());  // nothing reached the objects
}

// An object made while the gate closes (the activation's message loop) is
// not handed out.
TEST(HostGateTest, AnObjectMadeWhileTheHostDisconnectedIsDropped) {
  HostGate gate;
  FakeBinder inner;
  std::shared_ptr<FakeObject> made;
  inner.Register("Dorvane.Cdialer", [&] {
    gate.Close();
    made = FakeObject::Make("Cdialer");
    return made;
  });
  auto binder = gate.WrapBinder(inner);
  EXPECT_EQ(HresultOf([&] { binder->GetActiveOrCreate("Dorvane.Cdialer"); }), kDisconnected);
  EXPECT_EQ(made.use_count(), 1);
}

}  // namespace
}  // namespace dorvane::addincore

// The add-ins' dialer client over the scripted late-bound fake: the call
// sequences, the one retry with a fresh object, and the manual dial's
// acquisition afresh.
#include "dialer_client.h"

#include <gtest/gtest.h>

#include "late_bound_fake.h"

namespace dorvane::addincore {
namespace {

using late::FakeBinder;
using late::FakeObject;
using late::FakeScript;

// A Dorvane.Cdialer stand-in with the members the main program offers;
// "confirm" is missing, as it is there.
std::shared_ptr<FakeObject> MakeDialer(const std::shared_ptr<FakeScript>& script) {
  auto dialer = FakeObject::Make("Cdialer", script);
  dialer->Property("dialname", late::Value::Of(""))
      .Property("dialnumber", late::Value::Of(""))
      .Method("makecall", [](const late::Args&) { return late::Value(); })
      .Method("answer", [](const late::Args&) { return late::Value(); });
  return dialer;
}

class DialerClientTest : public ::testing::Test {
 protected:
  DialerClientTest() : binder(script) {
    binder.Register("Dorvane.Cdialer", [this] {
      ++created;
      return MakeDialer(script);
    });
  }

  std::vector<std::string> Calls() {
    auto calls = script->calls;
    script->calls.clear();
    return calls;
  }

  std::shared_ptr<FakeScript> script = std::make_shared<FakeScript>();
  FakeBinder binder;
  DialerClient client{binder};
  int created = 0;
};

TEST_F(DialerClientTest, SequencesPutAndCallInOrder) {
  struct Case {
    DialerSequence sequence;
    std::vector<std::string> calls;
  } cases[] = {
      {ClearedThen("answer"),
       {"Cdialer.dialname = \"\"", "Cdialer.dialnumber = \"\"", "Cdialer.answer() -> Empty"}},
      {DialWithConfirm("Manual dial", "0711 4711"),
       {"Cdialer.dialname = \"Manual dial\"", "Cdialer.confirm = \"\" !! Unknown name: confirm",
        "Cdialer.dialnumber = \"0711 4711\"", "Cdialer.makecall() -> Empty"}},
      {DialWithoutConfirm("Manuelle Wahl", "  "),
       {"Cdialer.dialname = \"Manuelle Wahl\"", "Cdialer.dialnumber = \"  \"", "Cdialer.makecall() -> Empty"}},
  };
  for (const auto& c : cases) {
    client.Run(c.sequence);
    auto calls = Calls();
    if (calls.front().rfind("GetActiveOrCreate", 0) == 0) calls.erase(calls.begin());
    EXPECT_EQ(calls, c.calls);
  }
  EXPECT_EQ(created, 1);  // the object is kept across commands
}

TEST_F(DialerClientTest, TheProgIdIsTheAddInsOwnSpelling) {
  DialerClient lower(binder, "dorvane.cdialer");
  lower.Run(ClearedThen("answer"));
  EXPECT_EQ(Calls().front(), "GetActiveOrCreate(\"dorvane.cdialer\") -> <object>");
  // A running object is taken before a new one is made.
  auto running = MakeDialer(script);
  binder.SetRunning("Dorvane.Cdialer", running);
  DialerClient client2(binder);
  client2.Run(ClearedThen("answer"));
  EXPECT_EQ(client2.DialerObj(), running);
  EXPECT_EQ(created, 1);
}

TEST_F(DialerClientTest, AFailedCallRecreatesTheObjectAndRepeatsOnce) {
  // The main program ended since the last command: the first call fails.
  client.Run(ClearedThen("answer"));
  Calls();
  script->Fail("Cdialer.answer", "The RPC server is unavailable.", static_cast<std::int32_t>(0x800706BA));
  auto old = client.DialerObj();
  EXPECT_THROW(client.Run(ClearedThen("answer")), late::Error);
  auto calls = Calls();
  ASSERT_EQ(calls.size(), 7u);
  EXPECT_EQ(calls[2], "Cdialer.answer() !! The RPC server is unavailable.");
  EXPECT_EQ(calls[3], "GetActiveOrCreate(\"Dorvane.cdialer\") -> <object>");
  EXPECT_EQ(calls[6], "Cdialer.answer() !! The RPC server is unavailable.");
  EXPECT_NE(client.DialerObj(), old);  // the new object is kept
  EXPECT_EQ(created, 2);

  // A failure of the first attempt only: the repeat completes the command.
  script->Unfail("Cdialer.answer");
  client.Release();
  client.Run(ClearedThen("answer"));
  Calls();
  int answers = 0;
  auto dialer = std::static_pointer_cast<FakeObject>(client.DialerObj());
  dialer->Method("answer", [&](const late::Args&) -> late::Value {
    if (++answers == 1) throw late::Error(late::kFailed, "gone");
    return late::Value();
  });
  EXPECT_NO_THROW(client.Run(ClearedThen("answer")));
  EXPECT_EQ(answers, 1);  // the failing object is dropped; the new one answers
  calls = Calls();
  ASSERT_EQ(calls.size(), 7u);
  EXPECT_EQ(calls.back(), "Cdialer.answer() -> Empty");
}

TEST_F(DialerClientTest, ARepeatOfItsOwnAndFailedCreations) {
  // The repeat may differ from the first attempt (the Outlook path drops "confirm").
  script->Fail("Cdialer.makecall", "No line");
  EXPECT_THROW(client.Run(DialWithConfirm("A", "1"), DialWithoutConfirm("A", "1")), late::Error);
  auto calls = Calls();
  ASSERT_EQ(calls.size(), 9u);
  EXPECT_EQ(calls[5], "GetActiveOrCreate(\"Dorvane.cdialer\") -> <object>");
  EXPECT_EQ(calls[6], "Cdialer.dialname = \"A\"");
  EXPECT_EQ(calls[7], "Cdialer.dialnumber = \"1\"");

  // A failed creation leaves at once: no retry.
  client.Release();
  script->Fail("Create.Dorvane.cdialer", "Server execution failed");
  EXPECT_THROW(client.Run(ClearedThen("answer")), late::Error);
  EXPECT_EQ(Calls().size(), 1u);
  EXPECT_EQ(client.DialerObj(), nullptr);
}

TEST_F(DialerClientTest, RunAfreshReplacesTheCachedObjectEveryTime) {
  client.Run(ClearedThen("answer"));
  auto first = client.DialerObj();
  Calls();
  client.RunAfresh(DialWithoutConfirm("Manual dial", "0711"));
  EXPECT_EQ(Calls().front(), "GetActiveOrCreate(\"Dorvane.cdialer\") -> <object>");
  EXPECT_NE(client.DialerObj(), first);
  EXPECT_EQ(first.use_count(), 1);  // the old reference is released
  EXPECT_EQ(created, 2);

  // With the retry: a failing fresh object is dropped for another one.
  script->Fail("Cdialer.makecall", "gone");
  EXPECT_THROW(client.RunAfresh(DialWithoutConfirm("Manual dial", "0711")), late::Error);
  EXPECT_EQ(created, 4);
  script->Unfail("Cdialer.makecall");

  // A failed acquisition leaves the cached object as it was.
  auto cached = client.DialerObj();
  script->Fail("Create.Dorvane.cdialer", "Server execution failed");
  EXPECT_THROW(client.RunAfresh(DialWithoutConfirm("Manual dial", "0711")), late::Error);
  EXPECT_EQ(client.DialerObj(), cached);
}

}  // namespace
}  // namespace dorvane::addincore

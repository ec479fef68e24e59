// Dorvane's automation events when a client process dies: clients of
// "Dorvane.Cdialer" in processes of their own (dorvane_eventclient) connect
// their sinks, one of them is killed, and the clients that are left must
// still get every call event with its arguments.
#include <windows.h>
#include <objbase.h>
#include <ocidl.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "automation_client.h"
#include "dorvane_harness.h"

namespace {

using namespace std::chrono_literals;
using namespace uidriver;
namespace sim = dorvane::linesim::control;

using dorvanetest::EventLine;
constexpr DISPID kOnConnected = 2;
constexpr DISPID kOnIdle = 3;
constexpr DISPID kOnRingback = 6;

// A late-bound client of one Cdialer object in this process with its sink
// connected; the sink's events as EventLine lines.
class LocalClient {
 public:
  LocalClient() {
    hr = client_.hr;
    if (SUCCEEDED(hr)) hr = client_.Advise(&sink_, &cookie_);
  }
  ~LocalClient() {
    if (client_.point && cookie_) client_.point->Unadvise(cookie_);
  }
  LocalClient(const LocalClient&) = delete;
  LocalClient& operator=(const LocalClient&) = delete;

  HRESULT Call(const wchar_t* name) { return client_.Call(name); }
  HRESULT PutText(const wchar_t* name, const wchar_t* text) { return client_.PutText(name, text); }
  std::vector<std::string> Events() const { return sink_.Lines(); }
  void ClearEvents() { sink_.events.clear(); }

  HRESULT hr = E_FAIL;

 private:
  dorvanetest::Sink sink_;  // outlives the client's hold on it
  dorvanetest::AutomationClient client_;
  DWORD cookie_ = 0;
};

// A dorvane_eventclient process and its log of events.
class RemoteClient {
 public:
  explicit RemoteClient(const std::string& name) {
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    log_ = narrow(folder) + "dorvane-" + name + "-" + std::to_string(GetCurrentProcessId()) + ".log";
    DeleteFileW(widen(log_).c_str());
    LaunchOptions options;
    options.program = beside_this_program("dorvane_eventclient.exe");
    options.args = {log_};
    process_ = Process::start(options);
  }
  ~RemoteClient() {
    process_.kill();
    DeleteFileW(widen(log_).c_str());
  }
  RemoteClient(const RemoteClient&) = delete;
  RemoteClient& operator=(const RemoteClient&) = delete;

  // Waits until its sink is connected.
  bool Ready() {
    return wait_until([&] { return Has("ready") || Has("failed"); }, uidriver::kDefaultTimeout) && Has("ready");
  }
  bool Has(const std::string& line) const {
    for (const std::string& l : Lines()) {
      if (l == line) return true;
    }
    return false;
  }
  std::vector<std::string> Lines() const { return sim::readLogLines(log_); }
  // Ends the process as a crash would: nothing is released or unadvised.
  bool Kill() { return process_.kill(); }
  bool Running() const { return process_.running(); }

 private:
  std::string log_;
  Process process_;
};

// The lines of the ringback, connected and idle events, in their order.
std::vector<std::string> CallEvents(const std::vector<std::string>& lines, size_t from = 0) {
  std::vector<std::string> out;
  for (size_t i = from; i < lines.size(); ++i) {
    for (DISPID id : {kOnRingback, kOnConnected, kOnIdle}) {
      if (lines[i].rfind(std::to_string(id) + "(", 0) == 0) out.push_back(lines[i]);
    }
  }
  return out;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + " ";
  return out;
}

class DyingClientTest : public dorvanetest::DorvaneTest {
 protected:
  DyingClientTest() : dorvanetest::DorvaneTest(dorvanetest::kOneLineTranslatingWorld, "dyingclient") {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SetUpForAutomation());

    // Dorvane as the user starts it, with its line open.
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_TRUE(WaitLabel1("ISDN Line 1"));
  }

  void TearDown() override {
    dorvanetest::DorvaneTest::TearDown();
    CoUninitialize();
  }
};

// The killed client connected first, so its dead sink comes before the
// others on every event; two calls, so a dead sink that stays in the list
// is met again.
TEST_F(DyingClientTest, TheClientsLeftGetEveryCallEventAfterAClientProcessWasKilled) {
  RemoteClient victim("victim"), survivor("survivor");
  ASSERT_TRUE(victim.Ready()) << Join(victim.Lines());
  ASSERT_TRUE(survivor.Ready()) << Join(survivor.Lines());
  LocalClient local;
  ASSERT_EQ(local.hr, S_OK);
  ASSERT_TRUE(victim.Kill());

  size_t from = 0;
  for (int call = 0; call < 2; ++call) {
    SCOPED_TRACE("call " + std::to_string(call + 1));
    local.ClearEvents();
    const size_t survivor_from = survivor.Lines().size();
    ASSERT_EQ(local.PutText(L"dialnumber", L"0711 / 123"), S_OK);
    ASSERT_EQ(local.Call(L"makecall"), S_OK);
    const auto made = WaitLog("lineMakeCallA", from);
    ASSERT_TRUE(made);
    from = made->first + 1;
    ASSERT_TRUE(Command("answer"));
    ASSERT_TRUE(wait_until([&] { return CallEvents(local.Events()).size() >= 2; }, uidriver::kDefaultTimeout)) << Join(local.Events());
    ASSERT_TRUE(Command("hangup"));
    ASSERT_TRUE(wait_until([&] { return CallEvents(local.Events()).size() >= 3; }, uidriver::kDefaultTimeout)) << Join(local.Events());
    const std::vector<std::string> got = CallEvents(local.Events());

    // The call id is whatever the first event says; all events name it.
    ASSERT_EQ(got.at(0).rfind("6(i:", 0), 0u) << Join(local.Events());
    const std::string id = got[0].substr(2, got[0].find(',') - 2);
    EXPECT_NE(id, "i:0");
    const std::vector<std::string> expected = {
        EventLine(kOnRingback, {id, "s:00711123", "s:"}),
        EventLine(kOnConnected, {id, "s:00711123", "s:", "b:0"}),
        EventLine(kOnIdle, {id}),
    };
    EXPECT_EQ(got, expected);
    ASSERT_TRUE(wait_until([&] { return CallEvents(survivor.Lines(), survivor_from).size() >= 3; }, uidriver::kDefaultTimeout))
        << Join(survivor.Lines());
    EXPECT_EQ(CallEvents(survivor.Lines(), survivor_from), expected);
  }
  EXPECT_TRUE(survivor.Running());
  EXPECT_TRUE(dorvane_.running());
}

}  // namespace

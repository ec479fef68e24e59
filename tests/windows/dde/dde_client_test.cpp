// The outgoing DDE client against ddepeer.exe: reaching a running peer,
// starting one that is not running, refusals, an unreachable service and a
// receiver that takes its time over an execute.
#include <windows.h>

#include <gtest/gtest.h>

#include "dde_client.h"
#include "dde_support.h"
#include "win/wide.h"

namespace {

using namespace ddetest;
using dorvane::win::DdeClient;
using dorvane::win::Narrow;
using Lines = std::vector<std::string>;

std::string Quoted(const std::string& text) {
  std::string quoted(1, '"');
  quoted += text;
  quoted += '"';
  return quoted;
}

class DdeClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = FreshFolder(L"dvddeclient");
    log_ = folder_ + L"peer.log";
    SetEnvironmentVariableW(L"DDEPEER_LOG", log_.c_str());
    SetEnvironmentVariableW(L"DDEPEER_SERVICE", L"DvPeer");
    SetEnvironmentVariableW(L"DDEPEER_TOPIC", L"calls");
  }
  void TearDown() override {
    // Ends the peer if one runs.
    DdeClient quit;
    if (quit.Open("DvPeer", "calls", "")) quit.Execute("QUIT");
    quit.Close();
    PumpUntil([&] { return Count("START") == Count("EXECUTE QUIT"); }, 60000);
  }
  int Count(const std::string& prefix) {
    int n = 0;
    for (const auto& line : ReadLines(log_)) n += line.rfind(prefix, 0) == 0;
    return n;
  }
  Lines Events() {
    Lines events;
    for (const auto& line : ReadLines(log_)) {
      if (line.rfind("POKE", 0) == 0 || line.rfind("EXECUTE", 0) == 0 || line.rfind("START", 0) == 0) {
        events.push_back(line);
      }
    }
    return events;
  }
  std::string PeerCommandLine() { return Quoted(Narrow(PeerPath())); }
  // Lets a peer that holds an execute go on.
  void ReleasePeer() {
    HANDLE file = CreateFileW((log_ + L".release").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
  }
  // Waits for the peer's log without pumping this thread's messages, so that
  // DDE answers stay queued until the client's next call.
  bool WaitForLogWithoutPumping(const std::string& prefix) {
    for (DWORD start = GetTickCount(); GetTickCount() - start < 20000; Sleep(20)) {
      if (Count(prefix) > 0) return true;
    }
    return false;
  }

  // Starts a peer that serves DvPeer/calls and waits until it does.
  bool StartServingPeer() {
    HANDLE peer = StartPeer(L"serve");
    if (peer == nullptr) return false;
    CloseHandle(peer);
    return PumpUntil([&] { return Count("START") == 1; });
  }

  std::wstring folder_;
  std::wstring log_;
  DdeClient client_;
};

TEST_F(DdeClientTest, ReachesARunningPeer) {
  ASSERT_TRUE(StartServingPeer());
  ASSERT_TRUE(client_.Open("DvPeer", "calls", ""));
  EXPECT_TRUE(client_.Poke("caller", "Nr=0711123"));
  EXPECT_FALSE(client_.Poke("REFUSE", "x"));
  // The DDE layer takes both executes; the receiver refusing one is its own
  // business and is not waited for.
  EXPECT_TRUE(client_.Execute("REFUSE me"));
  EXPECT_TRUE(client_.Execute("[Anruf(\"0711123\")]"));
  client_.Close();
  EXPECT_FALSE(client_.Poke("caller", "after close"));
  // The peer works through the link in order: the refused execute is behind it
  // once the other one is logged.
  ASSERT_TRUE(PumpUntil([&] { return Count("EXECUTE") == 1; }));
  EXPECT_EQ(Events(), (Lines{"START DvPeer calls", "POKE CALLER Nr=0711123", "EXECUTE [Anruf(\"0711123\")]"}));
}

TEST_F(DdeClientTest, StartsThePeerByItsQuotedPathAndRetries) {
  ASSERT_TRUE(client_.Open("DvPeer", "calls", PeerCommandLine()));
  EXPECT_TRUE(client_.Poke("caller", "4711"));
  client_.Close();
  // A second open finds the running peer and starts no other.
  ASSERT_TRUE(client_.Open("DvPeer", "calls", PeerCommandLine()));
  EXPECT_TRUE(client_.Execute("end"));
  client_.Close();
  ASSERT_TRUE(PumpUntil([&] { return Count("EXECUTE") == 1; }));
  EXPECT_EQ(Events(), (Lines{"START DvPeer calls", "POKE CALLER 4711", "EXECUTE end"}));
}

// With a receiver still busy, Execute and Close come back at once; the peer is
// released only afterwards (a client waiting for it would report the execute
// as failed after its timeout). The next link is opened while the busy one has
// not been answered yet, and its poke works while that answer comes in.
TEST_F(DdeClientTest, ExecuteDoesNotWaitForABusyReceiver) {
  ASSERT_TRUE(StartServingPeer());
  ASSERT_TRUE(client_.Open("DvPeer", "calls", ""));
  EXPECT_TRUE(client_.Execute("HOLD [Anruf(\"0711123\")]"));
  client_.Close();
  EXPECT_EQ(Count("EXECUTE"), 0);

  ReleasePeer();
  ASSERT_TRUE(WaitForLogWithoutPumping("EXECUTE HOLD"));
  ASSERT_TRUE(client_.Open("DvPeer", "calls", ""));
  EXPECT_TRUE(client_.Poke("caller", "next call"));
  client_.Close();
  EXPECT_EQ(Events(), (Lines{"START DvPeer calls", "EXECUTE HOLD [Anruf(\"0711123\")]", "POKE CALLER next call"}));
  // Ending the finished conversation leaves the client fit for more.
  ASSERT_TRUE(PumpUntil([&] { return client_.DrainingLinks() == 0; }, 60000));
  ASSERT_TRUE(client_.Open("DvPeer", "calls", ""));
  EXPECT_TRUE(client_.Poke("caller", "third call"));
  client_.Close();
  EXPECT_EQ(Count("POKE CALLER third call"), 1);
}

// A receiver that never completes an execute: the closed link is given up
// after the client's bound, its DDEML instance freed, and the client still
// reaches the receiver afterwards.
TEST_F(DdeClientTest, AnExecuteNeverCompletedIsAbandoned) {
  DdeClient client(500);
  ASSERT_TRUE(StartServingPeer());
  ASSERT_TRUE(client.Open("DvPeer", "calls", ""));
  EXPECT_TRUE(client.Execute("HOLD [Anruf(\"0711123\")]"));
  client.Close();
  EXPECT_EQ(client.DrainingLinks(), 1u);
  EXPECT_TRUE(PumpUntil([&] { return client.DrainingLinks() == 0; }, 60000));

  ReleasePeer();
  ASSERT_TRUE(PumpUntil([&] { return Count("EXECUTE HOLD") == 1; }));
  ASSERT_TRUE(client.Open("DvPeer", "calls", ""));
  EXPECT_TRUE(client.Poke("caller", "next call"));
  client.Close();
  EXPECT_EQ(Count("POKE CALLER next call"), 1);
}

TEST_F(DdeClientTest, UnreachablePeerIsAnError) {
  EXPECT_FALSE(client_.Open("DvNobody", "calls", ""));
  EXPECT_FALSE(client_.Open("DvNobody", "calls", Quoted(Narrow(folder_ + L"missing.exe"))));
  EXPECT_FALSE(client_.Poke("caller", "4711"));
  EXPECT_FALSE(client_.Execute("x"));
}

}  // namespace

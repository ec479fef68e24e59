// The outgoing DDE client against ddepeer.exe: reaching a running peer,
// starting one that is not running, refusals and an unreachable service.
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
    PumpUntil([&] { return Count("START") == Count("EXECUTE QUIT"); }, 5000);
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

  std::wstring folder_;
  std::wstring log_;
  DdeClient client_;
};

TEST_F(DdeClientTest, ReachesARunningPeer) {
  HANDLE peer = StartPeer(L"serve");
  ASSERT_NE(peer, nullptr);
  CloseHandle(peer);
  ASSERT_TRUE(PumpUntil([&] { return Count("START") == 1; }));
  ASSERT_TRUE(client_.Open("DvPeer", "calls", ""));
  EXPECT_TRUE(client_.Poke("caller", "Nr=0711123"));
  EXPECT_TRUE(client_.Execute("[Anruf(\"0711123\")]"));
  EXPECT_FALSE(client_.Poke("REFUSE", "x"));
  EXPECT_FALSE(client_.Execute("REFUSE me"));
  client_.Close();
  EXPECT_FALSE(client_.Poke("caller", "after close"));
  EXPECT_EQ(Events(), (Lines{"START DvPeer calls", "POKE caller Nr=0711123", "EXECUTE [Anruf(\"0711123\")]"}));
}

TEST_F(DdeClientTest, StartsThePeerByItsQuotedPathAndRetries) {
  ASSERT_TRUE(client_.Open("DvPeer", "calls", PeerCommandLine()));
  EXPECT_TRUE(client_.Poke("caller", "4711"));
  client_.Close();
  // A second open finds the running peer and starts no other.
  ASSERT_TRUE(client_.Open("DvPeer", "calls", PeerCommandLine()));
  EXPECT_TRUE(client_.Execute("end"));
  client_.Close();
  EXPECT_EQ(Events(), (Lines{"START DvPeer calls", "POKE caller 4711", "EXECUTE end"}));
}

TEST_F(DdeClientTest, UnreachablePeerIsAnError) {
  EXPECT_FALSE(client_.Open("DvNobody", "calls", ""));
  EXPECT_FALSE(client_.Open("DvNobody", "calls", Quoted(Narrow(folder_ + L"missing.exe"))));
  EXPECT_FALSE(client_.Poke("caller", "4711"));
  EXPECT_FALSE(client_.Execute("x"));
}

}  // namespace

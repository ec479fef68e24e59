// The program's DDE server hosted in this process: ddepeer.exe pokes,
// executes, requests and advises as another program would.
#include <windows.h>

#include <gtest/gtest.h>

#include "dde_server.h"
#include "dde_support.h"

namespace {

using namespace ddetest;
using Lines = std::vector<std::string>;

// Wide form for the peer's command line; it must stay equal to the narrow name given to Start in
// SetUp.
constexpr const wchar_t* kService = L"DvDdeTest";

// Turns each callback into one line of text. The brackets show where a text begins and ends, so an
// empty poke would read "poke []".
class RecordingHandler : public dorvane::DdeServerHandler {
 public:
  Lines log;
  void NUMBERPokeData(const std::string& text) override { log.push_back("poke [" + text + "]"); }
  void TAPI_DDEExecuteMacro(const std::vector<std::string>& lines) override {
    std::string entry = "execute";
    for (const auto& line : lines) entry += " [" + line + "]";
    log.push_back(entry);
  }
};

class DdeServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start("DvDdeTest", handler_));
    folder_ = FreshFolder(L"dvddeserver");
  }
  std::string Request(const wchar_t* item) {
    const std::wstring out = folder_ + L"request.txt";
    DeleteFileW(out.c_str());
    EXPECT_EQ(RunPeer(std::wstring(L"request ") + kService + L" TAPI_DDE " + item + L" \"" + out + L"\""), 0);
    const auto lines = ReadLines(out);
    return lines.empty() ? "<none>" : lines.front();
  }
  bool WaitForLog(std::size_t count) { return PumpUntil([&] { return handler_.log.size() >= count; }); }

  // Declared before the server that calls it, so it is destroyed after it.
  RecordingHandler handler_;
  dorvane::win::DdeServer server_;
  std::wstring folder_;
};

TEST_F(DdeServerTest, PokeAndExecuteReachTheHandlerAfterTheirTransaction) {
  // The peer pokes without a terminating NUL: the text is read by its length.
  EXPECT_EQ(RunPeer(std::wstring(L"poke ") + kService + L" TAPI_DDE NUMBER \"Meier,0711 123\""), 0);
  // The line break inside the quoted argument is part of the command; the handler gets it as two
  // entries.
  EXPECT_EQ(RunPeer(std::wstring(L"execute ") + kService + L" TAPI_DDE \"ANSWER\r\n0711\""), 0);
  // The item is in lower case on purpose: DDE names are matched without regard to case.
  EXPECT_EQ(RunPeer(std::wstring(L"poke ") + kService + L" TAPI_DDE number hangup"), 0);
  // Exit code 0 tells only that the transaction was accepted; the handler may be called later, so
  // the log is waited for.
  ASSERT_TRUE(WaitForLog(3));
  EXPECT_EQ(handler_.log, (Lines{"poke [Meier,0711 123]", "execute [ANSWER] [0711]", "poke [hangup]"}));
  EXPECT_EQ(server_.NumberText(), "hangup");
}

TEST_F(DdeServerTest, OtherItemsTopicsAndServicesAreRefused) {
  // The peer's exit code tells the refusals apart: 1 when the topic is served but the item is not
  // accepted, 2 when the topic or service is not found.
  EXPECT_EQ(RunPeer(std::wstring(L"poke ") + kService + L" TAPI_DDE CURRENTNUMBER 0711"), 1);
  EXPECT_EQ(RunPeer(std::wstring(L"poke ") + kService + L" OTHER NUMBER 0711"), 2);
  EXPECT_EQ(RunPeer(L"poke DvNoSuchService TAPI_DDE NUMBER 0711"), 2);
  // Nothing reaches the handler (a bound of its own: nothing is expected).
  EXPECT_FALSE(PumpUntil([&] { return !handler_.log.empty(); }, 200));
  EXPECT_TRUE(handler_.log.empty());
}

TEST_F(DdeServerTest, RequestsAnswerThePublishedNumbers) {
  EXPECT_EQ(Request(L"CURRENTNUMBER"), "VALUE ");
  EXPECT_EQ(Request(L"CALLEDNUMBER"), "VALUE ");
  server_.PublishCurrentNumber("0711123");
  server_.PublishCalledNumber("4711");
  EXPECT_EQ(Request(L"CURRENTNUMBER"), "VALUE 0711123");
  EXPECT_EQ(Request(L"CALLEDNUMBER"), "VALUE 4711");
  server_.PublishCurrentNumber("");
  server_.PublishCalledNumber("");
  EXPECT_EQ(Request(L"CURRENTNUMBER"), "VALUE ");
  EXPECT_EQ(Request(L"CALLEDNUMBER"), "VALUE ");
}

TEST_F(DdeServerTest, AdviseLinksSeeEveryChange) {
  const std::wstring current = folder_ + L"advise-current.txt";
  const std::wstring called = folder_ + L"advise-called.txt";
  HANDLE peer1 = StartPeer(std::wstring(L"advise ") + kService + L" TAPI_DDE CURRENTNUMBER \"" + current + L"\" 2");
  HANDLE peer2 = StartPeer(std::wstring(L"advise ") + kService + L" TAPI_DDE CALLEDNUMBER \"" + called + L"\" 2");
  ASSERT_NE(peer1, nullptr);
  ASSERT_NE(peer2, nullptr);
  // Both links must stand before anything is published, or a peer would miss the first change.
  ASSERT_TRUE(PumpUntil([&] { return !ReadLines(current).empty() && !ReadLines(called).empty(); }));
  server_.PublishCurrentNumber("0711123");
  server_.PublishCalledNumber("4711");
  server_.PublishCurrentNumber("");  // the call went idle
  server_.PublishCalledNumber("");
  HANDLE peers[] = {peer1, peer2};
  // Polls with a zero timeout, because the server answers on this thread: a blocking wait would
  // stop the messages the peers need in order to finish.
  EXPECT_TRUE(PumpUntil([&] { return WaitForMultipleObjects(2, peers, TRUE, 0) == WAIT_OBJECT_0; }));
  CloseHandle(peer1);
  CloseHandle(peer2);
  // Clearing the number counts as a change and arrives as an empty "DATA " line. Each peer sees
  // its own item only.
  EXPECT_EQ(ReadLines(current), (Lines{"LINKED", "DATA 0711123", "DATA "}));
  EXPECT_EQ(ReadLines(called), (Lines{"LINKED", "DATA 4711", "DATA "}));
}

TEST(DdeServerNameTest, ServiceIsTheProgramFileNameUpToItsFirstDot) {
  // Depends on the name of the test program: win_dde_tests.exe gives "win_dde_tests", so renaming
  // it breaks this test.
  EXPECT_EQ(dorvane::win::DdeServer::ServiceNameOfThisProgram(), "win_dde_tests");
}

}  // namespace

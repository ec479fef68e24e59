// The automation object Cdialer across processes: a client creates
// "Dorvane.Cdialer" out of process from the test host (Dorvane's automation
// server over a fake dial window that logs to comhost.log), calls members
// late-bound, connects sinks and receives events; the link adapter reaches
// the same host.
#include <windows.h>
#include <objbase.h>
#include <ocidl.h>
#include <olectl.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "automation_client.h"
#include "uidriver.h"

namespace {

using namespace std::chrono_literals;
using namespace uidriver;

constexpr HRESULT kUnknownName = static_cast<HRESULT>(0x80020006);
constexpr HRESULT kCannotConnect = static_cast<HRESULT>(0x80040202);

std::string LogPath() { return beside_this_program("comhost.log"); }

std::vector<std::string> LogLines() {
  std::ifstream in(LogPath());
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool LogHas(const std::string& line) {
  for (const std::string& l : LogLines()) {
    if (l == line) return true;
  }
  return false;
}

bool WaitLog(const std::string& line, Millis timeout = kDefaultTimeout) {
  return wait_until([&] { return LogHas(line); }, timeout);
}

std::string RegRead(HKEY root, const std::wstring& key, const std::wstring& name = L"") {
  wchar_t data[1024] = {};
  DWORD size = sizeof(data);
  if (RegGetValueW(root, key.c_str(), name.empty() ? nullptr : name.c_str(), RRF_RT_REG_SZ, nullptr, data, &size) !=
      ERROR_SUCCESS) {
    return "<missing>";
  }
  return narrow(data);
}

using Client = dorvanetest::AutomationClient;
using dorvanetest::Sink;

class AutomationTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    LaunchOptions options;
    options.program = beside_this_program("dorvane_comhost.exe");
    options.args = {"/REGSERVER"};
    Process reg = Process::start(options);
    ASSERT_TRUE(reg.started());
    ASSERT_EQ(reg.wait_exit(uidriver::kDefaultTimeout), std::optional<DWORD>(0));
  }

  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    DeleteFileW(widen(LogPath()).c_str());
  }
  void TearDown() override {
    // Every host that COM started ends with its last object: as many ends
    // in the log as starts (none when the case started none).
    wait_until([] {
      int started = 0, ended = 0;
      for (const std::string& l : LogLines()) {
        if (l.rfind("start", 0) == 0) ++started;
        if (l == "quit" || l == "register failed") ++ended;
      }
      return ended >= started;
    });
    CoUninitialize();
  }
};

TEST_F(AutomationTest, RegserverWritesTheClassAndTheTypeLibrary) {
  const std::string host = beside_this_program("dorvane_comhost.exe");
  const std::wstring clsid = L"CLSID\\{1C9B06C3-FE75-11D4-B6E8-0020AFCCCE2B}";
  EXPECT_EQ(RegRead(HKEY_CLASSES_ROOT, clsid), "dialerObjekt");
  EXPECT_EQ(RegRead(HKEY_CLASSES_ROOT, clsid + L"\\LocalServer32"), "\"" + host + "\"");
  EXPECT_EQ(RegRead(HKEY_CLASSES_ROOT, clsid + L"\\ProgID"), "Dorvane.Cdialer");
  EXPECT_EQ(RegRead(HKEY_CLASSES_ROOT, L"Dorvane.Cdialer\\Clsid"), "{1C9B06C3-FE75-11D4-B6E8-0020AFCCCE2B}");
  const std::wstring lib = L"TypeLib\\{1C9B06C1-FE75-11D4-B6E8-0020AFCCCE2B}\\1.9";
  EXPECT_EQ(RegRead(HKEY_CLASSES_ROOT, lib + L"\\0\\win32"), host);
  // The system registers the library for the platform of the program that
  // registered it: win32 for a 32-bit build, win64 for a 64-bit one.
  const auto platform = sizeof(void*) == 8 ? L"\\409\\win64" : L"\\409\\win32";
  EXPECT_NE(RegRead(HKEY_CLASSES_ROOT, lib + platform), "<missing>");
  HKEY key = nullptr;
  EXPECT_NE(RegOpenKeyExW(HKEY_CLASSES_ROOT, (clsid + L"\\Implemented Categories").c_str(), 0, KEY_READ, &key),
            ERROR_SUCCESS);
}

TEST_F(AutomationTest, MembersReachTheDialWindow) {
  Client client;
  ASSERT_EQ(client.hr, S_OK);
  EXPECT_EQ(client.PutText(L"dialnumber", L"0711 12345"), S_OK);
  VARIANT got;
  EXPECT_EQ(client.Get(L"dialnumber", got), S_OK);
  EXPECT_EQ(V_VT(&got), VT_EMPTY);  // never the queued number
  EXPECT_EQ(client.Call(L"makecall"), S_OK);
  EXPECT_TRUE(WaitLog("dial 0711 12345"));

  // During the call makecall does nothing; disconnect drops it.
  EXPECT_EQ(client.PutText(L"dialnumber", L"999"), S_OK);
  EXPECT_EQ(client.Call(L"makecall"), S_OK);
  EXPECT_EQ(client.Call(L"disconnect"), S_OK);
  EXPECT_TRUE(WaitLog("drop"));
  EXPECT_FALSE(LogHas("dial 999"));

  VARIANT number;
  V_VT(&number) = VT_I4;
  V_I4(&number) = 4711;
  EXPECT_EQ(client.Put(L"dialnumber", number), S_OK);  // numbers as decimal text
  EXPECT_TRUE(WaitLog("queue 4711"));
  EXPECT_EQ(client.PutText(L"dialname", L"phone:"), S_OK);
  EXPECT_EQ(client.Call(L"activate"), S_OK);
  EXPECT_EQ(client.Call(L"hide"), S_OK);
  EXPECT_TRUE(WaitLog("hide"));
  const std::vector<std::string> lines = LogLines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("show")), 1);
  EXPECT_EQ(lines.front(), "start automation");
}

TEST_F(AutomationTest, EarlyBoundClientsLearnThatICdialerReportsItsErrors) {
  Client client;
  ASSERT_EQ(client.hr, S_OK);
  // Early-bound clients learn that ICdialer reports its errors this way.
  ISupportErrorInfo* support = nullptr;
  ASSERT_EQ(client.object->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)), S_OK);
  const IID icdialer = {0x1c9b06c2, 0xfe75, 0x11d4, {0xb6, 0xe8, 0x00, 0x20, 0xaf, 0xcc, 0xce, 0x2b}};
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(icdialer), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IConnectionPointContainer), S_FALSE);
  support->Release();
}

TEST_F(AutomationTest, UnknownNamesFailAtTheLookUp) {
  Client client;
  ASSERT_EQ(client.hr, S_OK);
  for (const wchar_t* name : {L"confirm", L"callback", L"connect", L"swap", L"conf", L"hold", L"redial",
                              L"forwarding", L"msxbook"}) {
    DISPID id = 0;
    EXPECT_EQ(client.Id(name, id), kUnknownName) << narrow(name);
  }
  EXPECT_EQ(client.PutText(L"confirm", L""), kUnknownName);
}

TEST_F(AutomationTest, TwoClientsWithSinksReceiveTheCallEventsAndASecondSinkIsRefused) {
  Client first, second;
  ASSERT_EQ(first.hr, S_OK);
  ASSERT_EQ(second.hr, S_OK);
  Sink sink1, sink2, extra;
  IConnectionPoint* point1 = nullptr;
  IConnectionPoint* point2 = nullptr;
  ASSERT_EQ(first.Point(&point1), S_OK);
  ASSERT_EQ(second.Point(&point2), S_OK);
  DWORD cookie1 = 0, cookie2 = 0, cookie3 = 0;
  ASSERT_EQ(point1->Advise(&sink1, &cookie1), S_OK);
  EXPECT_EQ(cookie1, 1u);
  ASSERT_EQ(point2->Advise(&sink2, &cookie2), S_OK);
  EXPECT_EQ(point1->Advise(&extra, &cookie3), kCannotConnect);
  EXPECT_EQ(point1->Unadvise(7), CONNECT_E_NOCONNECTION);

  EXPECT_EQ(first.PutText(L"dialnumber", L"+49 711 123"), S_OK);
  EXPECT_EQ(first.Call(L"makecall"), S_OK);
  for (Sink* sink : {&sink1, &sink2}) {
    EXPECT_TRUE(wait_until([&] { return sink->events.size() >= 2; }));
    EXPECT_TRUE(sink->Has(6, {"i:4660", "s:+49 711 123", "s:"}));          // onRingback
    EXPECT_TRUE(sink->Has(2, {"i:4660", "s:+49 711 123", "s:", "b:0"}));   // onConnected
  }
  EXPECT_EQ(second.Call(L"disconnect"), S_OK);
  for (Sink* sink : {&sink1, &sink2}) {
    EXPECT_TRUE(wait_until([&] { return sink->Has(3, {"i:4660"}); }));  // onIdle
  }
  EXPECT_TRUE(extra.events.empty());

  EXPECT_EQ(point1->Unadvise(cookie1), S_OK);
  EXPECT_EQ(point2->Unadvise(cookie2), S_OK);
  point1->Release();
  point2->Release();
}

TEST_F(AutomationTest, AServerStartedByComEndsWithTheLastObject) {
  {
    Client a;
    ASSERT_EQ(a.hr, S_OK);
    Client b;
    ASSERT_EQ(b.hr, S_OK);
    a.Release();
    // The server stays while b lives (a bound of its own: nothing is expected).
    EXPECT_FALSE(wait_until([] { return LogHas("quit"); }, 300ms));
  }
  EXPECT_TRUE(WaitLog("quit"));
}

TEST_F(AutomationTest, TheLinkAdapterDialsTheCleanedNumber) {
  struct Case {
    const char* link;
    const char* expect;
  };
  const Case cases[] = {
      {"phone:+49 (0)711 12345", "dial +49 (0)711 12345"},
      {"tel:%2B49%20(711)%2012-34", "dial +49(711)1234"},
      {"callto://0711 123", "dial 0711 123"},
      {"skype:echo123", "dial 123"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    DeleteFileW(widen(LogPath()).c_str());
    LaunchOptions options;
    options.program = beside_this_program("dvphoneadapter.exe");
    options.args = {c.link};
    Process adapter = Process::start(options);
    ASSERT_TRUE(adapter.started());
    EXPECT_EQ(adapter.wait_exit(uidriver::kDefaultTimeout), std::optional<DWORD>(0));
    EXPECT_TRUE(WaitLog(c.expect));
    // The adapter's call stays current; the server that COM started waits
    // for it to go idle. Drop it as a user would.
    Client client;
    ASSERT_EQ(client.hr, S_OK);
    EXPECT_EQ(client.Call(L"disconnect"), S_OK);
    EXPECT_TRUE(WaitLog("drop"));
    client.Release();
    EXPECT_TRUE(WaitLog("quit"));
  }
}

TEST_F(AutomationTest, TheLinkAdapterPassesCommandWords) {
  DeleteFileW(widen(LogPath()).c_str());
  LaunchOptions options;
  options.program = beside_this_program("dvphoneadapter.exe");
  options.args = {"phone:Activate"};
  Process adapter = Process::start(options);
  ASSERT_TRUE(adapter.started());
  EXPECT_EQ(adapter.wait_exit(uidriver::kDefaultTimeout), std::optional<DWORD>(0));
  EXPECT_TRUE(WaitLog("show"));
  EXPECT_TRUE(WaitLog("quit"));
  EXPECT_FALSE(LogHas("queue "));
}

}  // namespace

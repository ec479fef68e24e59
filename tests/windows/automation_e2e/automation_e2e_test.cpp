// Dorvane.exe as automation server end to end: registered with "/REGSERVER",
// driven by late-bound clients of "Dorvane.Cdialer" and by the link adapter,
// on the line simulator; checked through the simulator's log, the events the
// clients' sinks receive and the registry.
#include <windows.h>
#include <objbase.h>
#include <ocidl.h>
#include <olectl.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "automation_client.h"
#include "dorvane_harness.h"
#include "test_support.h"
#include "../../../dialer/res/resource.h"

namespace {

using namespace std::chrono_literals;
using namespace uidriver;

constexpr HRESULT kUnknownName = static_cast<HRESULT>(0x80020006);
constexpr DISPID kOnConnected = 2;
constexpr DISPID kOnIdle = 3;
constexpr DISPID kOnRingback = 6;

using dorvanetest::KeyExists;

std::string RegRead(HKEY root, const std::string& key, const std::string& name = "") {
  return dorvanetest::RegText(root, key, name.empty() ? nullptr : name.c_str()).value_or("<missing>");
}

using Client = dorvanetest::AutomationClient;
using dorvanetest::Sink;

class AutomationE2eTest : public dorvanetest::DorvaneTest {
 protected:
  AutomationE2eTest() : dorvanetest::DorvaneTest(dorvanetest::kOneLineTranslatingWorld, "automation") {}

  void SetUp() override { ASSERT_NO_FATAL_FAILURE(SetUpForAutomation()); }

  void TearDown() override {
    // A Dorvane that COM started is not ours to close by its process: close
    // it from the tray window of the process whose simulator announced itself.
    const DWORD announced = AnnouncedProcess(0ms);
    HWND tray = announced ? find_window({.class_name = "TForm2", .process_id = announced}, 0ms) : nullptr;
    if (tray) {
      const DWORD id = announced;
      PostMessageW(tray, WM_COMMAND, IDM_BEENDEN2, 0);
      if (HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, id)) {
        if (WaitForSingleObject(process, static_cast<DWORD>(uidriver::kDefaultTimeout.count())) != WAIT_OBJECT_0) TerminateProcess(process, 1);
        CloseHandle(process);
      }
    }
    if (dorvane_.running() && !dorvane_.wait_exit(uidriver::kDefaultTimeout)) dorvane_.kill();
    CloseSettings();
    CoUninitialize();
  }

  // Starts Dorvane as the user would and waits for its open line and the end
  // of its start-up, when the dial window has been placed.
  void Start() {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_TRUE(WaitLabel1("ISDN Line 1"));
    ASSERT_TRUE(WaitPositioned());
  }

  // The process of the Dorvane that COM or the adapter started: the one
  // whose line simulator announced itself.
  HANDLE StartedDorvane() {
    const DWORD id = AnnouncedProcess();
    return id ? OpenProcess(SYNCHRONIZE, FALSE, id) : nullptr;
  }

  std::optional<DWORD> RunAdapter(const std::string& link) {
    LaunchOptions options;
    options.program = beside_this_program("dvphoneadapter.exe");
    options.args = {link};
    Process adapter = Process::start(options);
    if (!adapter.started()) return std::nullopt;
    return adapter.wait_exit(uidriver::kDefaultTimeout);
  }
};

TEST_F(AutomationE2eTest, MakecallDialsTheQueuedNumberOnTheLine) {
  Start();
  Client client;
  ASSERT_EQ(client.hr, S_OK);
  EXPECT_EQ(client.PutText(L"dialnumber", L"0711 / 123"), S_OK);
  EXPECT_EQ(client.Call(L"makecall"), S_OK);
  const auto made = WaitLog("lineMakeCallA");
  ASSERT_TRUE(made);
  EXPECT_EQ(made->second.get("dest"), "00711123");

  // During the call makecall does nothing (the member has run when the call
  // returns); names that Cdialer does not hold fail at the look-up.
  EXPECT_EQ(client.PutText(L"dialnumber", L"0815"), S_OK);
  EXPECT_EQ(client.Call(L"makecall"), S_OK);
  EXPECT_EQ(CountLog("lineMakeCallA"), 1u);
  EXPECT_EQ(client.PutText(L"confirm", L""), kUnknownName);
  EXPECT_EQ(client.Call(L"redial"), kUnknownName);

  EXPECT_EQ(client.Call(L"disconnect"), S_OK);
  EXPECT_TRUE(WaitLog("lineDrop", made->first));
}

TEST_F(AutomationE2eTest, TwoClientsWithSinksReceiveTheCallEventsPastADeadSink) {
  Start();
  Client first, second, gone;
  ASSERT_EQ(first.hr, S_OK);
  ASSERT_EQ(second.hr, S_OK);
  ASSERT_EQ(gone.hr, S_OK);
  Sink sink1, sink2, extra, dead;
  // The first object's sink comes before the others; once it is cut off
  // from its client it fails every event.
  ASSERT_EQ(gone.Advise(&dead), S_OK);
  ASSERT_EQ(first.Advise(&sink1), S_OK);
  ASSERT_EQ(second.Advise(&sink2), S_OK);
  DWORD cookie = 0;
  EXPECT_EQ(first.point->Advise(&extra, &cookie), CONNECT_E_CANNOTCONNECT);
  ASSERT_EQ(CoDisconnectObject(&dead, 0), S_OK);

  EXPECT_EQ(second.PutText(L"dialnumber", L"0711 / 123"), S_OK);
  EXPECT_EQ(second.Call(L"makecall"), S_OK);
  ASSERT_TRUE(WaitLog("lineMakeCallA"));
  ASSERT_TRUE(Command("answer"));
  for (Sink* sink : {&sink1, &sink2}) {
    EXPECT_TRUE(wait_until([&] { return sink->Find(kOnConnected) != nullptr; }, uidriver::kDefaultTimeout)) << sink->Describe();
  }
  ASSERT_TRUE(Command("hangup"));
  for (Sink* sink : {&sink1, &sink2}) {
    SCOPED_TRACE(sink->Describe());
    ASSERT_TRUE(wait_until([&] { return sink->Find(kOnIdle) != nullptr; }, uidriver::kDefaultTimeout));
    const auto* ringback = sink->Find(kOnRingback);
    const auto* connected = sink->Find(kOnConnected);
    const auto* idle = sink->Find(kOnIdle);
    ASSERT_TRUE(ringback && connected && idle);
    const std::string call = ringback->args.at(0);
    EXPECT_NE(call, "i:0");
    EXPECT_EQ(ringback->args, (std::vector<std::string>{call, "s:00711123", "s:"}));
    EXPECT_EQ(connected->args, (std::vector<std::string>{call, "s:00711123", "s:", "b:0"}));
    EXPECT_EQ(idle->args, (std::vector<std::string>{call}));
  }
  EXPECT_TRUE(extra.events.empty());
  EXPECT_TRUE(dead.events.empty());
}

TEST_F(AutomationE2eTest, ADorvaneStartedByComEndsAfterTheLastReleaseOnceTheCallIsIdle) {
  ASSERT_EQ(find_window({.class_name = "TMainform"}, 0ms), nullptr);
  Client client;
  ASSERT_EQ(client.hr, S_OK);
  HANDLE process = StartedDorvane();
  ASSERT_NE(process, nullptr);
  EXPECT_EQ(client.PutText(L"dialnumber", L"0711 / 123"), S_OK);
  EXPECT_EQ(client.Call(L"makecall"), S_OK);
  ASSERT_TRUE(WaitLog("lineMakeCallA"));

  // The last object goes during the call: the call stays, and so does Dorvane.
  client.Release();
  EXPECT_EQ(WaitForSingleObject(process, 1500), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(CountLog("lineDrop"), 0u);

  // The far end hangs up: now it ends.
  ASSERT_TRUE(Command("hangup"));
  EXPECT_EQ(WaitForSingleObject(process, 60000), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(CountLog("lineDrop"), 0u);
  CloseHandle(process);
}

TEST_F(AutomationE2eTest, TheLinkAdapterReachesTheRunningDorvane) {
  Start();
  struct Case {
    const char* link;
    const char* dest;
  };
  const Case cases[] = {
      {"phone:+49 (0)711 12345", "071112345"},
      {"tel:0711%20123", "00711123"},
      {"callto://0711 123", "00711123"},
      {"skype:0711-123", "00711123"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    const size_t from = LogSize();
    EXPECT_EQ(RunAdapter(c.link), std::optional<DWORD>(0));
    const auto made = WaitLog("lineMakeCallA", from);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->second.get("dest"), c.dest);
    ASSERT_TRUE(Command("hangup"));
    ASSERT_TRUE(WaitLog("lineDeallocateCall", made->first));
  }
  EXPECT_TRUE(dorvane_.running());

  // A command word: the hidden dial window comes up.
  PostMessageW(find_window({.class_name = "TForm2", .process_id = dorvane_.id()}), WM_COMMAND, IDM_TRAY_VERBERGEN1, 0);
  ASSERT_TRUE(wait_until([&] { return !is_visible(dial_); }));
  EXPECT_EQ(RunAdapter("phone:activate"), std::optional<DWORD>(0));
  EXPECT_TRUE(wait_until([&] { return is_visible(dial_); }));
}

TEST_F(AutomationE2eTest, TheLinkAdapterStartsDorvaneWhenItIsNotRunning) {
  ASSERT_EQ(find_window({.class_name = "TMainform"}, 0ms), nullptr);
  EXPECT_EQ(RunAdapter("phone:+49 (0)711 12345"), std::optional<DWORD>(0));
  const auto made = WaitLog("lineMakeCallA");
  ASSERT_TRUE(made);
  EXPECT_EQ(made->second.get("dest"), "071112345");
  HANDLE process = StartedDorvane();
  ASSERT_NE(process, nullptr);
  // Started by COM with no object left: it ends with the call.
  ASSERT_TRUE(Command("hangup"));
  EXPECT_EQ(WaitForSingleObject(process, 60000), static_cast<DWORD>(WAIT_OBJECT_0));
  CloseHandle(process);
}

TEST_F(AutomationE2eTest, RegserverAndTheStartUpRegistrationsWriteTheirKeys) {
  const std::string program = beside_this_program("Dorvane.exe");
  const std::string clsid = "CLSID\\{1C9B06C3-FE75-11D4-B6E8-0020AFCCCE2B}";
  EXPECT_EQ(RegRead(HKEY_CLASSES_ROOT, clsid), "dialerObjekt");
  EXPECT_EQ(RegRead(HKEY_CLASSES_ROOT, clsid + "\\LocalServer32"), "\"" + program + "\"");
  EXPECT_EQ(RegRead(HKEY_CLASSES_ROOT, clsid + "\\ProgID"), "Dorvane.Cdialer");
  EXPECT_EQ(RegRead(HKEY_CLASSES_ROOT, "Dorvane.Cdialer\\Clsid"), "{1C9B06C3-FE75-11D4-B6E8-0020AFCCCE2B}");
  const std::string lib = "TypeLib\\{1C9B06C1-FE75-11D4-B6E8-0020AFCCCE2B}\\1.9";
  EXPECT_EQ(RegRead(HKEY_CLASSES_ROOT, lib + "\\0\\win32"), program);
  // The system registers the library for the platform of the program that
  // registered it: win32 for a 32-bit build, win64 for a 64-bit one.
  const auto platform = sizeof(void*) == 8 ? "\\409\\win64" : "\\409\\win32";
  EXPECT_NE(RegRead(HKEY_CLASSES_ROOT, lib + platform), "<missing>");

  // The link schemes: "phone" by default, the others only when switched on.
  const std::string classes = "Software\\classes\\";
  RegDeleteTreeW(HKEY_CURRENT_USER, widen(classes + "phone").c_str());
  RegDeleteTreeW(HKEY_CURRENT_USER, widen(classes + "callto").c_str());
  RegDeleteTreeW(HKEY_CURRENT_USER, widen(classes + "tel").c_str());
  ASSERT_TRUE(settings_->Write("IE", "callto", "1"));
  Start();
  const std::string folder = program.substr(0, program.find_last_of('\\') + 1);
  const std::string command = "\"" + folder + "dvphoneadapter.exe\" \"%1\"";
  ASSERT_TRUE(wait_until([&] { return KeyExists(HKEY_CURRENT_USER, classes + "callto\\shell\\open\\command"); }, uidriver::kDefaultTimeout));
  for (const char* scheme : {"phone", "callto"}) {
    SCOPED_TRACE(scheme);
    EXPECT_EQ(RegRead(HKEY_CURRENT_USER, classes + scheme + "\\shell\\open\\command"), command);
    EXPECT_EQ(RegRead(HKEY_CURRENT_USER, classes + scheme, "URL Protocol"), "");
  }
  EXPECT_EQ(RegRead(HKEY_CURRENT_USER, classes + "phone"), "URL: Phone Protocol");
  EXPECT_EQ(RegRead(HKEY_CURRENT_USER, classes + "callto"), "URL: callto Protocol");
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, classes + "tel"));
  EXPECT_EQ(RegRead(HKEY_CURRENT_USER,
                    "Software\\Microsoft\\Internet Explorer\\MenuExt\\Dial selected number with Dorvane"),
            "file://" + folder + "dialscript.htm");
  // The page it names stands beside the program and dials through Cdialer.
  std::ifstream script(folder + "dialscript.htm");
  const std::string page((std::istreambuf_iterator<char>(script)), std::istreambuf_iterator<char>());
  EXPECT_NE(page.find("new ActiveXObject(\"Dorvane.Cdialer\")"), std::string::npos);

  // "/UNREGSERVER" takes the class away again, also while Dorvane runs.
  EXPECT_EQ(RunDorvane("/UNREGSERVER"), std::optional<DWORD>(0));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, clsid));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "Dorvane.Cdialer"));
}

}  // namespace

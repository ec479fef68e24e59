// The stand-in tapi32.dll under Wine: loaded into the test process, and
// driven through lineprobe.exe and linectl.exe. Each case has its own
// configuration and log files.
#define TAPI_CURRENT_VERSION 0x00020002
#include <windows.h>
#include <tapi.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "control_client.h"

namespace ctl = dorvane::linesim::control;

namespace {

// Upper bound in milliseconds for waits on messages, log text and child processes; a wait ends as
// soon as its condition holds, so a passing run rarely comes near it.
constexpr DWORD kWait = 10000;

// Device 0 sets no media modes and accepts voice, while the modem's 0x10 is
// LINEMEDIAMODE_DATAMODEM alone, so opening it for voice must fail. A number in area 69 fits both
// translate rules; the tests expect the LOCAL one, so keep the specific rule ahead of the general
// one.
constexpr const char* kTwoLines = R"(
[location]
country_code = 49
area_code = 069
[device 0]
name = ISDN 1
provider = Simulated ISDN
address = 7505
[device 1]
name = Modem
media_modes = 0x10
called_id = no
connected_id = no
[translate]
+49 (69) * = $1 | CANONICAL LOCAL
+49 (*) * = 0$1$2 | CANONICAL LONGDISTANCE
)";

std::wstring besideThisProgram(const wchar_t* file) {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dir(path);
  dir.resize(dir.find_last_of(L"\\/") + 1);
  return dir + file;
}

// Callback messages as the probe application sees them.
struct Message {
  // What device holds depends on msg: the call handle for LINE_CALLSTATE, the line handle for
  // LINE_CLOSE.
  DWORD device, msg;
  DWORD_PTR p1, p2, p3;
  DWORD thread;
  // Copied from g_insideApiCall at the moment of delivery, so a test can tell afterwards whether
  // the simulator called back before the API function had returned.
  bool insideApiCall;
};
// Global because the callback is a plain function without access to the fixture. There is no lock:
// callbacks are expected on the test's own thread, which the outgoing call test checks.
std::vector<Message> g_messages;
// Raised only by InProcess::call; API functions invoked directly through tapi do not set it.
bool g_insideApiCall = false;

void CALLBACK recordMessage(DWORD device, DWORD msg, DWORD_PTR, DWORD_PTR p1, DWORD_PTR p2, DWORD_PTR p3) {
  g_messages.push_back({device, msg, p1, p2, p3, GetCurrentThreadId(), g_insideApiCall});
}

// The simulator DLL loaded by path, with the entry points the tests call.
struct Tapi {
  HMODULE dll = nullptr;
  // The types come from tapi.h through decltype, so signature and calling convention follow the
  // header. Its operand is not evaluated, so naming the functions here needs no link to a TAPI
  // library.
  decltype(&::lineInitializeExA) initializeEx = nullptr;
  decltype(&::lineShutdown) shutdown = nullptr;
  decltype(&::lineNegotiateAPIVersion) negotiate = nullptr;
  decltype(&::lineGetDevCapsA) devCaps = nullptr;
  decltype(&::lineOpenA) open = nullptr;
  decltype(&::lineGetAddressCapsA) addressCaps = nullptr;
  decltype(&::lineMakeCallA) makeCall = nullptr;
  decltype(&::lineAnswer) answer = nullptr;
  decltype(&::lineDrop) drop = nullptr;
  decltype(&::lineGetCallInfoA) callInfo = nullptr;
  decltype(&::lineDeallocateCall) deallocate = nullptr;
  decltype(&::lineTranslateAddressA) translate = nullptr;
  decltype(&::lineRegisterRequestRecipient) registerRecipient = nullptr;
  decltype(&::lineGetRequestA) getRequest = nullptr;
  decltype(&::tapiGetLocationInfoA) location = nullptr;

  // A missing export is a fatal failure, but ASSERT_NE only returns from bind itself. load() goes
  // on to the remaining names, so one run reports all the missing exports, and SetUp then stops
  // the test.
  template <class F>
  void bind(F& f, const char* name) {
    f = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
    ASSERT_NE(f, nullptr) << name;
  }
  void load() {
    dll = LoadLibraryW(besideThisProgram(L"tapi32.dll").c_str());
    ASSERT_NE(dll, nullptr);
    bind(initializeEx, "lineInitializeExA");
    bind(shutdown, "lineShutdown");
    bind(negotiate, "lineNegotiateAPIVersion");
    bind(devCaps, "lineGetDevCaps");  // the legacy name, as older programs call it
    bind(open, "lineOpenA");
    bind(addressCaps, "lineGetAddressCapsA");
    bind(makeCall, "lineMakeCallA");
    bind(answer, "lineAnswer");
    bind(drop, "lineDrop");
    bind(callInfo, "lineGetCallInfoA");
    bind(deallocate, "lineDeallocateCall");
    bind(translate, "lineTranslateAddressA");
    bind(registerRecipient, "lineRegisterRequestRecipient");
    bind(getRequest, "lineGetRequestA");
    bind(location, "tapiGetLocationInfoA");
  }
};

// Each test gets a fresh fixture and so its own configuration and log. Tests build on running
// message totals: initialise, open the line, trigger something, then pump until the expected total
// has arrived.
class InProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    // The paths go into the environment before the DLL is loaded, so the simulator can find this
    // case's files from its first moment in the process.
    files.exportToEnvironment();
    ASSERT_NO_FATAL_FAILURE(tapi.load());
    // An earlier test in the same process may have left messages behind, and the counts and
    // indexes below start from zero.
    g_messages.clear();
  }
  void TearDown() override {
    // A test that shuts TAPI down itself must set app to 0, or this would shut the same handle
    // down a second time.
    if (app) tapi.shutdown(app);
  }

  // Wraps one API call so that recordMessage can mark callbacks that arrive during it. The flag is
  // lowered before the result is returned, so messages pumped later count as outside the call.
  template <class F>
  LONG call(F&& f) {
    g_insideApiCall = true;
    const LONG r = f();
    g_insideApiCall = false;
    return r;
  }

  // Fills app and devices as side effects and returns the raw TAPI result, so that tests can also
  // expect a failure.
  LONG initialize() {
    LINEINITIALIZEEXPARAMS params{};
    params.dwTotalSize = 24;  // what a 32-bit program passes; no options: callback function
    DWORD version = 0x00020002;
    return call([&] { return tapi.initializeEx(&app, GetModuleHandleW(nullptr), recordMessage, "linesim test", &devices, &version, &params); });
  }

  // The assertions return from this helper only, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
  // stop before using an unopened line.
  void openDevice0() {
    ASSERT_EQ(initialize(), 0);
    ASSERT_EQ(tapi.open(app, 0, &line, 0x00020002, 0, 0, 6, LINEMEDIAMODE_INTERACTIVEVOICE, nullptr), 0);
  }

  // Dispatches messages until `count` callbacks have arrived in all.
  void pumpUntil(size_t count) {
    // The count is a total since SetUp, not an increment: after six messages, pumpUntil(8) waits
    // for two more. Callbacks run inside pumpMessages, so nothing arrives unless this loop turns.
    const ULONGLONG end = GetTickCount64() + kWait;
    while (g_messages.size() < count && GetTickCount64() < end) ctl::pumpMessages(10);
    // One pump may deliver more than was asked for, hence GE. Tests that care about the exact
    // sequence compare states() as well.
    ASSERT_GE(g_messages.size(), count);
  }

  // Turns the messages from index `from` on into text, so that a whole sequence can be compared
  // and printed at once. A LINE_CALLSTATE with p1 8 becomes "STATE 8"; a LINE_REPLY for request 5
  // becomes "MSG 12 5". A start beyond the end gives an empty list.
  std::vector<std::string> states(size_t from = 0) const {
    std::vector<std::string> out;
    for (size_t i = from; i < g_messages.size(); ++i) {
      const auto& m = g_messages[i];
      out.push_back(m.msg == LINE_CALLSTATE ? "STATE " + std::to_string(m.p1)
                                            : "MSG " + std::to_string(m.msg) + " " + std::to_string(m.p1));
    }
    return out;
  }

  ctl::SimFiles files{kTwoLines, "inproc"};
  Tapi tapi;
  // Zero means there is nothing for TearDown to shut down.
  HLINEAPP app = 0;
  HLINE line = 0;
  DWORD devices = 0;
};

// TAPI's variable structures follow one protocol: the caller sets dwTotalSize, and the call
// reports dwNeededSize and dwUsedSize and places strings at offsets from the start of the
// structure. This is checked for device and address capabilities and for translation, with room to
// spare and, for device capabilities, at the size limit.
TEST_F(InProcess, FillsVariableStructuresAsTapiDoes) {
  // Filled with blanks, so a call that leaves the area code untouched fails the comparison. The
  // location is asked for before any initialise, so it must not depend on a line application.
  char country[9] = "        ", city[9] = "        ";
  ASSERT_EQ(tapi.location(country, city), 0);
  EXPECT_STREQ(city, "069");
  ASSERT_EQ(initialize(), 0);
  EXPECT_EQ(devices, 2u);
  DWORD version = 0;
  LINEEXTENSIONID ext{};
  ASSERT_EQ(tapi.negotiate(app, 0, 0, 0xFFFFFFFF, &version, &ext), 0);
  EXPECT_EQ(version, 0x00020002u);
  // With devices 0 and 1 present, 2 is the first invalid ID.
  EXPECT_EQ(static_cast<DWORD>(tapi.negotiate(app, 2, 0, 0xFFFFFFFF, &version, &ext)), LINEERR_BADDEVICEID);

  std::vector<char> buffer(2048, 0);
  auto* caps = reinterpret_cast<LINEDEVCAPS*>(buffer.data());
  caps->dwTotalSize = 2048;
  ASSERT_EQ(tapi.devCaps(app, 0, version, 0, caps), 0);
  EXPECT_STREQ(buffer.data() + caps->dwLineNameOffset, "ISDN 1");
  // Six characters of "ISDN 1" plus the terminating null.
  EXPECT_EQ(caps->dwLineNameSize, 7u);
  EXPECT_STREQ(buffer.data() + caps->dwProviderInfoOffset, "Simulated ISDN");
  EXPECT_EQ(caps->dwUsedSize, caps->dwNeededSize);
  const DWORD needed = caps->dwNeededSize;
  // This is the smallest size that the call must accept. At exactly this size the strings are left
  // out, yet dwNeededSize still names the full amount, so a caller can allocate and ask again;
  // four bytes less is an error.
  const DWORD fixed = offsetof(LINEDEVCAPS, dwAddressTypes);  // the TAPI 2.2 fixed part

  std::vector<char> small(fixed, 0);
  auto* smallCaps = reinterpret_cast<LINEDEVCAPS*>(small.data());
  smallCaps->dwTotalSize = fixed;
  ASSERT_EQ(tapi.devCaps(app, 0, version, 0, smallCaps), 0) << "too small for the strings is still success";
  EXPECT_EQ(smallCaps->dwNeededSize, needed);
  EXPECT_EQ(smallCaps->dwUsedSize, fixed);
  EXPECT_EQ(smallCaps->dwLineNameSize, 0u);
  smallCaps->dwTotalSize = fixed - 4;
  EXPECT_EQ(static_cast<DWORD>(tapi.devCaps(app, 0, version, 0, smallCaps)), LINEERR_STRUCTURETOOSMALL);

  auto* addr = reinterpret_cast<LINEADDRESSCAPS*>(buffer.data());
  // The buffer still holds the device capabilities; clearing it keeps old bytes from passing as
  // address capabilities.
  std::fill(buffer.begin(), buffer.end(), 0);
  addr->dwTotalSize = 2048;
  ASSERT_EQ(tapi.addressCaps(app, 0, 0, version, 0, addr), 0);
  EXPECT_EQ(addr->dwCallInfoStates & (LINECALLINFOSTATE_CALLEDID | LINECALLINFOSTATE_CONNECTEDID),
            LINECALLINFOSTATE_CALLEDID | LINECALLINFOSTATE_CONNECTEDID);
  EXPECT_STREQ(buffer.data() + addr->dwAddressOffset, "7505");
  ASSERT_EQ(tapi.addressCaps(app, 1, 0, version, 0, addr), 0);
  // The modem has called_id and connected_id set to no, so both bits must be missing here, while
  // device 0 reports both.
  EXPECT_EQ(addr->dwCallInfoStates & (LINECALLINFOSTATE_CALLEDID | LINECALLINFOSTATE_CONNECTEDID), 0u);

  HLINE modem = 0;
  // The refusal depends on the media mode alone: the same device opens on the next try, when asked
  // for data.
  EXPECT_EQ(static_cast<DWORD>(tapi.open(app, 1, &modem, version, 0, 0, 6, LINEMEDIAMODE_INTERACTIVEVOICE, nullptr)),
            LINEERR_INVALMEDIAMODE);
  EXPECT_EQ(tapi.open(app, 1, &modem, version, 0, 0, 6, LINEMEDIAMODE_DATAMODEM, nullptr), 0);
  EXPECT_NE(modem, 0u);

  struct Case {
    const char* in;
    DWORD options;
    const char* dialable;
    DWORD results;
  };
  // In the second case the general rule takes $1 = 711 and $2 = 12345, and 0$1$2 gives 071112345.
  // In the first the local rule keeps only the subscriber number, $1 = 123456.
  const Case cases[] = {
      {"+49 (69) 123456", 0, "123456", LINETRANSLATERESULT_CANONICAL | LINETRANSLATERESULT_LOCAL},
      {"+49 (711) 12345", 0, "071112345", LINETRANSLATERESULT_CANONICAL | LINETRANSLATERESULT_LONGDISTANCE},
  };
  for (const auto& c : cases) {
    std::fill(buffer.begin(), buffer.end(), 0);
    auto* out = reinterpret_cast<LINETRANSLATEOUTPUT*>(buffer.data());
    out->dwTotalSize = 2048;
    ASSERT_EQ(tapi.translate(app, 0, version, c.in, 0, c.options, out), 0) << c.in;
    EXPECT_STREQ(buffer.data() + out->dwDialableStringOffset, c.dialable);
    EXPECT_EQ(out->dwTranslateResults, c.results);
    EXPECT_EQ(out->dwCurrentCountry, 49u);
  }
  auto* out = reinterpret_cast<LINETRANSLATEOUTPUT*>(buffer.data());
  out->dwTotalSize = 2048;
  // Neither rule covers country code 1, and a number without a matching rule is an error, not
  // passed through unchanged.
  EXPECT_EQ(static_cast<DWORD>(tapi.translate(app, 0, version, "+1 555 1234", 0, 0, out)), LINEERR_INVALADDRESS);
  EXPECT_TRUE(ctl::waitForLogText(files.log(), "lineGetDevCaps hLineApp=", kWait)) << "the legacy name is logged";
}

// A call is made, answered and dropped. The API calls return request IDs at once, and the outcome
// follows as messages once the loop runs.
TEST_F(InProcess, OutgoingCallMessagesArriveThroughTheMessageLoopOnly) {
  ASSERT_NO_FATAL_FAILURE(openDevice0());
  HCALL hcall = 0;
  // A positive result is the request ID that the later LINE_REPLY carries in p1. The call handle
  // is already filled in when the function returns.
  const LONG id = call([&] { return tapi.makeCall(line, &hcall, "0711123", 0, nullptr); });
  ASSERT_GT(id, 0);
  ASSERT_NE(hcall, 0u);
  EXPECT_TRUE(g_messages.empty()) << "nothing is delivered inside the API call";
  ASSERT_NO_FATAL_FAILURE(pumpUntil(6));
  // In order: the reply, dial tone (8), dialing (16), the called ID, proceeding (512) and ringback
  // (32). The reply has to come before the first call state.
  EXPECT_EQ(states(), (std::vector<std::string>{"MSG 12 " + std::to_string(id), "STATE 8", "STATE 16",
                                                 "MSG 1 " + std::to_string(LINECALLINFOSTATE_CALLEDID), "STATE 512",
                                                 "STATE 32"}));
  for (const auto& m : g_messages) {
    EXPECT_FALSE(m.insideApiCall);
    EXPECT_EQ(m.thread, GetCurrentThreadId());
  }
  EXPECT_EQ(g_messages[1].p3, static_cast<DWORD_PTR>(LINECALLPRIVILEGE_OWNER));

  // The answering number differs from the dialled one, so a mix-up of called ID and connected ID
  // would show in the call information below.
  const auto answered = ctl::sendCommand("answer connected=0711999", files);
  ASSERT_TRUE(answered.ok) << answered.reply;
  ASSERT_NO_FATAL_FAILURE(pumpUntil(8));
  EXPECT_EQ(g_messages[6].p1, static_cast<DWORD_PTR>(LINECALLSTATE_CONNECTED));
  EXPECT_EQ(g_messages[7].p1, static_cast<DWORD_PTR>(LINECALLINFOSTATE_CONNECTEDID));

  std::vector<char> buffer(2048, 0);
  auto* info = reinterpret_cast<LINECALLINFO*>(buffer.data());
  info->dwTotalSize = 2048;
  ASSERT_EQ(tapi.callInfo(hcall, info), 0);
  EXPECT_STREQ(buffer.data() + info->dwCalledIDOffset, "0711123");
  EXPECT_STREQ(buffer.data() + info->dwConnectedIDOffset, "0711999");
  EXPECT_EQ(info->dwOrigin, static_cast<DWORD>(LINECALLORIGIN_OUTBOUND));

  // The call is still connected, and an owner may release a call only once it is idle. The same
  // deallocate succeeds after the drop has brought STATE 1.
  EXPECT_EQ(static_cast<DWORD>(tapi.deallocate(hcall)), LINEERR_INVALCALLSTATE);
  const LONG dropId = call([&] { return tapi.drop(hcall, nullptr, 0); });
  // Request IDs grow, so the reply to the drop cannot be mistaken for the one to lineMakeCall.
  ASSERT_GT(dropId, id);
  ASSERT_NO_FATAL_FAILURE(pumpUntil(10));
  EXPECT_EQ(states(8), (std::vector<std::string>{"MSG 12 " + std::to_string(dropId), "STATE 1"}));
  EXPECT_EQ(tapi.deallocate(hcall), 0);
  EXPECT_EQ(static_cast<DWORD>(tapi.callInfo(hcall, info)), LINEERR_INVALCALLHANDLE);

  const auto log = ctl::readLog(files.log());
  bool madeCall = false, connected = false;
  for (const auto& e : log) {
    // The logged result must equal the request ID, which ties the entry to this very call and not
    // just to its number.
    if (e.name == "lineMakeCallA" && e.get("dest") == "0711123" && e.result == static_cast<uint32_t>(id)) madeCall = true;
    if (e.name == "LINE_CALLSTATE" && e.get("state") == "CONNECTED") connected = true;
  }
  EXPECT_TRUE(madeCall);
  EXPECT_TRUE(connected);
}

// The message total grows step by step: offering 1, charge 2, the answer's reply and connected 4,
// request 5, close 6. Adding a step that sends messages shifts the later totals and indexes.
TEST_F(InProcess, IncomingCallsRequestsFailuresAndClose) {
  ASSERT_NO_FATAL_FAILURE(openDevice0());
  // Registration comes first, because the request further down reaches this application as
  // LINE_REQUEST only if it is a registered recipient.
  ASSERT_EQ(tapi.registerRecipient(app, 0, LINEREQUESTMODE_MAKECALL, 1), 0);
  ASSERT_TRUE(ctl::sendCommand("ring 0711555 called=12 name=\"Hans Meier\"", files).ok);
  ASSERT_NO_FATAL_FAILURE(pumpUntil(1));
  ASSERT_EQ(g_messages[0].msg, static_cast<DWORD>(LINE_CALLSTATE));
  EXPECT_EQ(g_messages[0].p1, static_cast<DWORD_PTR>(LINECALLSTATE_OFFERING));
  EXPECT_EQ(g_messages[0].p3, static_cast<DWORD_PTR>(LINECALLPRIVILEGE_OWNER));
  // An incoming call has no API call that returns its handle; the offering message is where the
  // program gets it.
  const HCALL hcall = g_messages[0].device;

  std::vector<char> buffer(2048, 0);
  auto* info = reinterpret_cast<LINECALLINFO*>(buffer.data());
  info->dwTotalSize = 2048;
  ASSERT_EQ(tapi.callInfo(hcall, info), 0);
  EXPECT_STREQ(buffer.data() + info->dwCallerIDOffset, "0711555");
  EXPECT_STREQ(buffer.data() + info->dwCallerIDNameOffset, "Hans Meier");
  EXPECT_EQ(info->dwCallerIDFlags, static_cast<DWORD>(LINECALLPARTYID_ADDRESS | LINECALLPARTYID_NAME));
  EXPECT_STREQ(buffer.data() + info->dwCalledIDOffset, "12");
  EXPECT_EQ(info->dwOrigin, static_cast<DWORD>(LINECALLORIGIN_INBOUND));

  ASSERT_TRUE(ctl::sendCommand("charge 3", files).ok);
  ASSERT_NO_FATAL_FAILURE(pumpUntil(2));
  EXPECT_EQ(g_messages[1].msg, static_cast<DWORD>(LINE_CALLINFO));
  EXPECT_EQ(g_messages[1].p1, static_cast<DWORD_PTR>(LINECALLINFOSTATE_CHARGINGINFO));

  ASSERT_TRUE(ctl::sendCommand("fail lineAnswer 0x80000048 once", files).ok);
  // The injected failure is returned directly and adds no message, so the totals count only the
  // second, successful answer: its reply is message 2 and connected is message 3.
  EXPECT_EQ(static_cast<DWORD>(tapi.answer(hcall, nullptr, 0)), LINEERR_OPERATIONFAILED);
  EXPECT_GT(tapi.answer(hcall, nullptr, 0), 0);
  ASSERT_NO_FATAL_FAILURE(pumpUntil(4));
  EXPECT_EQ(g_messages[3].p1, static_cast<DWORD_PTR>(LINECALLSTATE_CONNECTED));

  ASSERT_TRUE(ctl::sendCommand("request 0711777 name=Anna", files).ok);
  ASSERT_NO_FATAL_FAILURE(pumpUntil(5));
  EXPECT_EQ(g_messages[4].msg, static_cast<DWORD>(LINE_REQUEST));
  EXPECT_EQ(g_messages[4].p1, static_cast<DWORD_PTR>(LINEREQUESTMODE_MAKECALL));
  char request[241] = {};
  ASSERT_EQ(tapi.getRequest(app, LINEREQUESTMODE_MAKECALL, request), 0);
  // The request structure begins with the destination address, so reading the buffer as a string
  // gives the number. Fetching it also empties the queue, as the next call shows.
  EXPECT_STREQ(request, "0711777");
  EXPECT_EQ(static_cast<DWORD>(tapi.getRequest(app, LINEREQUESTMODE_MAKECALL, request)), LINEERR_NOREQUEST);

  ASSERT_TRUE(ctl::sendCommand("close", files).ok);
  ASSERT_NO_FATAL_FAILURE(pumpUntil(6));
  EXPECT_EQ(g_messages[5].msg, static_cast<DWORD>(LINE_CLOSE));
  EXPECT_EQ(g_messages[5].device, line);
  // The line is already closed here, yet the null call pointer is reported first. Only with a
  // valid pointer does the dead line handle show.
  EXPECT_EQ(static_cast<DWORD>(tapi.makeCall(line, nullptr, "1", 0, nullptr)), LINEERR_INVALPOINTER);
  HCALL unused = 0;
  EXPECT_EQ(static_cast<DWORD>(tapi.makeCall(line, &unused, "1", 0, nullptr)), LINEERR_INVALLINEHANDLE);
  EXPECT_TRUE(ctl::waitForLogText(files.log(), "control cmd=\"close\"", kWait));
}

// A program resets its line by shutting TAPI down and initialising it again:
// its simulator announced itself once and stays reachable all along.
TEST_F(InProcess, TheSimulatorStaysReachableAcrossALineReset) {
  ASSERT_NO_FATAL_FAILURE(openDevice0());
  HWND simulator = ctl::waitForSimulator(files.announce(), GetCurrentProcessId(), kWait);
  ASSERT_NE(simulator, nullptr);
  ASSERT_EQ(tapi.shutdown(app), 0);
  app = 0;

  // Reaching the simulator and having the command accepted are separate results: without a line
  // application it still answers, but with an error.
  const auto ring = ctl::sendCommand("ring 0711555", files, GetCurrentProcessId());
  EXPECT_TRUE(ring.reached);
  EXPECT_EQ(ring.reply, "error: no line application is initialised");
  // Set while no application is initialised, the failure must outlast the next initialise and hit
  // the first open after it. Being "once", it leaves the second open alone.
  EXPECT_TRUE(ctl::sendCommand("fail lineOpen 0x80000048 once", files, GetCurrentProcessId()).ok);

  ASSERT_EQ(initialize(), 0);
  EXPECT_EQ(static_cast<DWORD>(tapi.open(app, 0, &line, 0x00020002, 0, 0, 6, LINEMEDIAMODE_INTERACTIVEVOICE, nullptr)),
            static_cast<DWORD>(LINEERR_OPERATIONFAILED));
  ASSERT_EQ(tapi.open(app, 0, &line, 0x00020002, 0, 0, 6, LINEMEDIAMODE_INTERACTIVEVOICE, nullptr), 0);
  // The same window as before the reset, so a controller that found the simulator earlier can keep
  // using it.
  EXPECT_EQ(ctl::announcedSimulator(files.announce(), GetCurrentProcessId()), simulator);
  EXPECT_EQ(ctl::readLogLines(files.announce()).size(), 1u) << "announced once";
  EXPECT_TRUE(ctl::sendCommand("ring 0711555", files, GetCurrentProcessId()).ok);
}

// The configuration is rewritten before each initialise, so this also relies on the simulator
// reading it anew every time.
TEST_F(InProcess, WorldDecidesWhetherInitializeSucceeds) {
  struct Case {
    const char* config;
    LONG result;
    DWORD devices;
  };
  // An empty world is valid and simply has no devices. The last one has an unknown key on its
  // third line, which fails the initialise, and the log names that line.
  const Case cases[] = {
      {"", 0, 0},
      {"[sim]\ninitialize = error 0x80000048\n", static_cast<LONG>(LINEERR_OPERATIONFAILED), 0},
      {"[device 0]\nname = a\nshape = round\n", static_cast<LONG>(LINEERR_INIFILECORRUPT), 0},
  };
  for (const auto& c : cases) {
    files.rewrite(c.config);
    // A value that no case expects, so the device count must really have been written by the call.
    devices = 99;
    EXPECT_EQ(initialize(), c.result) << c.config;
    if (c.result == 0) {
      EXPECT_EQ(devices, c.devices);
      ASSERT_EQ(tapi.shutdown(app), 0);
    }
    // After a failed initialise there is nothing to shut down, and after a good one it has just
    // been done; either way TearDown must not try.
    app = 0;
  }
  EXPECT_TRUE(ctl::waitForLogText(files.log(), "config error=\"line 3: unknown key shape\"", kWait));
}

// ---- the tools -------------------------------------------------------------

struct Child {
  PROCESS_INFORMATION pi{};
  // Ends a child that is still running, so a test that stops at a failed assertion leaves no probe
  // behind. The zero timeout only asks whether it has finished. A child that never started has a
  // null hProcess and is skipped.
  ~Child() {
    if (pi.hProcess) {
      if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi.hProcess, 9);
      CloseHandle(pi.hProcess);
      CloseHandle(pi.hThread);
    }
  }
};

// Starts a program from the bin folder; its standard output goes to `out`
// when given. Returns false when it could not start.
bool start(Child& child, const std::wstring& commandLine, HANDLE out = nullptr) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  if (out) {
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = out;
    si.hStdError = out;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  }
  // CreateProcessW may write into its command line, so it gets a modifiable copy.
  std::wstring cmd = commandLine;
  // Handles are inherited only when output is redirected; otherwise the child receives none of the
  // test's handles.
  return CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, out != nullptr, CREATE_NO_WINDOW, nullptr, nullptr,
                        &si, &child.pi) != 0;
}

// Runs linectl with the given arguments; returns its exit code and output.
std::pair<DWORD, std::string> linectl(const std::wstring& args) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  CreatePipe(&readEnd, &writeEnd, &sa, 0);
  // The security attributes make both ends inheritable, but the child should receive only the
  // write end.
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  Child child;
  const bool started = start(child, L"\"" + besideThisProgram(L"linectl.exe") + L"\" " + args, writeEnd);
  // The parent's copy has to go before reading: while any write handle stays open, ReadFile would
  // wait for more instead of reporting the end of the output.
  CloseHandle(writeEnd);
  std::string output;
  char buf[512];
  DWORD got = 0;
  while (started && ReadFile(readEnd, buf, sizeof buf, &got, nullptr) && got > 0) output.append(buf, got);
  CloseHandle(readEnd);
  // 9999 lies outside the codes the tests expect (0, 1 and 2), so a failed start cannot pass for
  // an answer.
  if (!started) return {9999, "linectl did not start"};
  // The wait comes after the output has been drained; the other way round, a child with much to
  // say could block on a full pipe.
  WaitForSingleObject(child.pi.hProcess, kWait);
  DWORD code = 9999;
  GetExitCodeProcess(child.pi.hProcess, &code);
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  return {code, output};
}

// The probe runs as a separate process with its own message loop, and each linectl run sends it
// one command. The shared log file shows the test what the probe did.
TEST(LineTools, ProbeAndLinectlDriveACallEndToEnd) {
  ctl::SimFiles files(kTwoLines, "probe");
  // The probe is started with the test's environment, so this has to come before start() for it to
  // use these files.
  files.exportToEnvironment();
  Child probe;
  ASSERT_TRUE(start(probe, L"\"" + besideThisProgram(L"lineprobe.exe") + L"\" --seconds 60 --until LINE_CLOSE"));
  // Ringing any earlier could reach a program that has no open line yet to offer the call to.
  ASSERT_TRUE(ctl::waitForLogText(files.log(), "lineRegisterRequestRecipient", kWait)) << "the probe opened its line";

  // -a: the simulator that announced itself; -c: the one found by its world file.
  const std::wstring announced = L"-a \"" + ctl::widen(files.announce()) + L"\" ";
  const std::wstring target = L"-c \"" + ctl::widen(files.config()) + L"\" ";
  auto [code, reply] = linectl(announced + L"ring 0711555 called=12");
  EXPECT_EQ(code, 0u) << reply;
  // The call handle varies, so only the start of the reply is compared.
  EXPECT_EQ(reply.rfind("ok call=0x", 0), 0u) << reply;
  auto offered = ctl::waitForLogText(files.log(), "state=OFFERING", kWait);
  ASSERT_TRUE(offered) << "the probe's message loop delivered the call";
  EXPECT_EQ(offered->second.number("p3"), static_cast<uint32_t>(LINECALLPRIVILEGE_OWNER));

  std::tie(code, reply) = linectl(target + L"callerid 0711666");
  EXPECT_EQ(code, 0u) << reply;
  EXPECT_TRUE(ctl::waitForLog(
      files.log(),
      [](const dorvane::linesim::LogEntry& e) {
        return e.name == "LINE_CALLINFO" && e.number("p1") == static_cast<uint32_t>(LINECALLINFOSTATE_CALLERID);
      },
      kWait));

  std::tie(code, reply) = linectl(target + L"dance");
  EXPECT_EQ(code, 1u);
  EXPECT_EQ(reply, "error: unknown command dance");

  std::tie(code, reply) = linectl(target + L"hangup");
  EXPECT_EQ(code, 0u) << reply;
  EXPECT_TRUE(ctl::waitForLogText(files.log(), "lineDeallocateCall", kWait)) << "the probe released the idle call";

  std::tie(code, reply) = linectl(target + L"close");
  EXPECT_EQ(code, 0u) << reply;
  ASSERT_EQ(WaitForSingleObject(probe.pi.hProcess, kWait), WAIT_OBJECT_0) << "LINE_CLOSE ends the probe";
  // Starts as a failure, so a query that does not fill it in cannot look like a clean exit.
  DWORD exitCode = 1;
  GetExitCodeProcess(probe.pi.hProcess, &exitCode);
  EXPECT_EQ(exitCode, 0u);
  EXPECT_TRUE(ctl::waitForLogText(files.log(), "lineShutdown", kWait));

  // Both ways of finding the simulator must notice that it has gone: the announcement file and the
  // world file still exist, but no process answers for them.
  for (const auto& which : {announced, target}) {
    std::tie(code, reply) = linectl(which + L"status");
    EXPECT_EQ(code, 2u) << "no simulator once the probe has gone: " << reply;
  }
}

}  // namespace

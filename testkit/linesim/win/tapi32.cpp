// The stand-in tapi32.dll: TAPI 2.x's ANSI line entry points over the
// portable simulator. Every call is logged; every callback message is posted
// to a message-only window on the thread that called lineInitializeExA and
// reaches the application's callback from its own message loop, never from
// inside an API call. Control commands (WM_COPYDATA) go to one control window
// per process, made at the process's first TAPI call and kept until it ends,
// so that a program that resets its line stays reachable; it is announced in
// the file that DORVANE_LINESIM_ANNOUNCE names.
#define TAPI_CURRENT_VERSION 0x00020002
#include <windows.h>
#include <tapi.h>

#include <cstddef>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "../../handshake/announcement.h"
#include "config.h"
#include "control_protocol.h"
#include "logformat.h"
#include "simulator.h"
#include "tapi_codes.h"
#include "varstruct.h"

// The linker places this symbol at the start of the module, so its address is the DLL's own
// instance handle. The window classes are registered under that handle and not under the
// program's.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace dl = dorvane::linesim;

// mingw-w64's tapi.h always lays its structures out as TAPI 3.x does (its
// LINECALLPARAMS is 180 bytes whatever TAPI_CURRENT_VERSION says); a TAPI 2.2
// structure ends before the first 3.0 field.
constexpr DWORD kCallParams22 = offsetof(LINECALLPARAMS, dwAddressType);
// The same cut for device capabilities and call information: with the fixed part ending here, a
// caller passing the shorter 2.2 record is not refused as too small, and its strings begin right
// behind the 2.2 fields.
constexpr DWORD kDevCaps22 = offsetof(LINEDEVCAPS, dwAddressTypes);
constexpr DWORD kCallInfo22 = offsetof(LINECALLINFO, dwCallerIDAddressType);
static_assert(kCallParams22 == 176, "TAPI 2.2 call parameters");
// A portable constant that disagrees with tapi.h stops the build here. A number added to
// tapi_codes.h is compared only if it gets a line of its own.
static_assert(static_cast<uint32_t>(LINEERR_STRUCTURETOOSMALL) == dl::tapi::kErrStructureTooSmall);
static_assert(static_cast<uint32_t>(LINEERR_INVALMEDIAMODE) == dl::tapi::kErrInvalMediaMode);
static_assert(static_cast<uint32_t>(LINEERR_INVALCALLHANDLE) == dl::tapi::kErrInvalCallHandle);
static_assert(LINECALLSTATE_PROCEEDING == dl::tapi::kStateProceeding);
static_assert(LINECALLINFOSTATE_CHARGINGINFO == dl::tapi::kInfoChargingInfo);
static_assert(LINE_REQUEST == dl::tapi::kLineRequest);
static_assert(LINETRANSLATERESULT_NOTRANSLATION == dl::tapi::kTranslateNoTranslation);

namespace {

// WM_APP is 0x8000, so this is 0x8051, in the range that Windows leaves to applications. The
// message carries no data; the event itself waits in the application's queue.
constexpr UINT kEventMessage = WM_APP + 0x51;

// The first call measures and the second converts. An empty string returns early because the
// conversion functions treat a length of 0 as an error.
std::string toUtf8(const std::wstring& w) {
  if (w.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

std::wstring toWide(const std::string& s) {
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

// Windows counts the terminating null in the first call and leaves it out in the second: for a
// value of 5 characters n is 6 and got is 5, and the resize cuts the spare character. An unset
// variable gives an empty string, so callers treat unset and empty alike.
std::string environment(const char* name) {
  const std::wstring wname = toWide(name);
  const DWORD n = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
  if (n == 0) return {};
  std::wstring value(n, L'\0');
  const DWORD got = GetEnvironmentVariableW(wname.c_str(), value.data(), n);
  value.resize(got);
  return toUtf8(value);
}

// No value means that the file could not be opened, which is different from an empty file;
// loadWorld turns the first into a configuration error. The wide share mode lets a test rewrite or
// delete the file while it is being read.
std::optional<std::string> readFile(const std::string& path) {
  HANDLE h = CreateFileW(toWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string data;
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) data.append(buf, got);
  CloseHandle(h);
  return data;
}

// One initialised application: the window on its initialising thread, its callback and the events
// still to be delivered. Each event put in the queue is matched by one posted message that takes
// one event out.
struct AppRecord {
  HWND window = nullptr;
  LINECALLBACK callback = nullptr;
  std::deque<dl::Event> queue;
};

// All state below is guarded by g_mutex; the application's callback is never
// called with it held.
std::mutex g_mutex;
dl::Simulator g_sim;
std::map<uint32_t, AppRecord> g_apps;
// The instance value given to lineOpen, by line handle. lineClose leaves the entry in place, so a
// LINE_CLOSE message delivered later can still find its value.
std::map<uint32_t, DWORD_PTR> g_lineInstance;
std::string g_configPath;
std::string g_logPath;
HWND g_control = nullptr;  // the process's control window
// While this holds anything, lineInitializeExA fails with LINEERR_INIFILECORRUPT. Each reload
// starts it afresh, so a corrected file lets the next attempt through.
std::vector<std::string> g_configErrors;
bool g_worldLoaded = false;

// The file is opened and closed for every line, and with append access alone Windows puts each
// write at the current end, so several processes can share one log. Without a path nothing is
// logged, and a log that cannot be opened leaves the API call's result unchanged.
void writeLog(const std::string& line) {
  if (g_logPath.empty()) return;
  HANDLE h = CreateFileW(toWide(g_logPath).c_str(), FILE_APPEND_DATA,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  const std::string text = line + "\r\n";
  DWORD written = 0;
  WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(h);
}

// Reads the world afresh while no application is initialised.
void loadWorld() {
  // While an application is alive the world stays as it is, so device indexes and settings do not
  // shift under it. Without one, every entry point that runs reads the environment and the file
  // again.
  if (g_sim.hasApps() && g_worldLoaded) return;
  g_configPath = dl::toWindowsPath(environment(dl::kConfigVariable));
  g_configErrors.clear();
  dl::World world;
  if (!g_configPath.empty()) {
    if (auto text = readFile(g_configPath)) {
      auto parsed = dl::parseWorld(*text);
      world = std::move(parsed.world);
      g_configErrors = std::move(parsed.errors);
    } else {
      g_configErrors.push_back("cannot read " + g_configPath);
    }
  }
  const std::string envLog = environment(dl::kLogVariable);
  // The environment variable wins over the path in the world file. This has to be settled before
  // the writeLog calls below, or the configuration lines would go to the earlier log.
  g_logPath = dl::toWindowsPath(envLog.empty() ? world.logPath : envLog);
  // Failures of the world file and the environment are set once, before the
  // first entry point of the process runs; a later reload of the world does
  // not set them again.
  std::vector<dl::PlannedFailure> failures;
  if (!g_worldLoaded) {
    failures = world.failures;
    const std::string envFail = environment(dl::kFailVariable);
    for (auto& f : dl::parseFailures(envFail, g_configErrors)) failures.push_back(std::move(f));
  }
  // The move empties world, so the log path and the planned failures are taken from it beforehand.
  g_sim.setWorld(std::move(world));
  g_worldLoaded = true;
  for (const auto& e : g_configErrors) writeLog(dl::LogLine("config").str("error", e).text());
  for (const auto& f : failures) {
    g_sim.setFailure(f);
    writeLog(dl::LogLine("config").str("fail", f.entry).hex("code", static_cast<uint32_t>(f.code))
                 .dec("once", f.once ? 1 : 0).dec("reply", f.byReply ? 1 : 0).text());
  }
}

// Moves the simulator's new events into their applications' queues and posts one wake-up for each.
// Call it with g_mutex held after anything that may have changed the simulator; events for an
// application no longer in g_apps are dropped.
void dispatchEvents() {
  for (const auto& e : g_sim.takeEvents()) {
    auto it = g_apps.find(e.app);
    if (it == g_apps.end()) continue;
    it->second.queue.push_back(e);
    PostMessageW(it->second.window, kEventMessage, 0, 0);
  }
}

void ensureControlWindow();

// One entry-point call: holds the lock, collects the log line, and on the way
// out writes it and posts the messages the call caused.
class Entry {
 public:
  // The world is loaded first because the control window's title is made from g_configPath.
  explicit Entry(const char* name) : name_(name), log(name), out("") {
    loadWorld();
    ensureControlWindow();
  }
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;

  LONG injected() { return g_sim.injected(name_); }
  // The call's log line is written before its events are posted, and the lock is still held, so
  // the line stands ahead of the callback lines that the call gives rise to. The body's argument
  // fields come first, then the result, then the fields in out.
  LONG finish(LONG result) {
    log.result(result);
    writeLog(log.text() + out.text());
    dispatchEvents();
    return result;
  }

 private:
  const char* name_;

 public:
  dl::LogLine log;
  dl::LogLine out;  // what the call gave back, after the result
};

// Runs the body of one entry point under g_mutex and returns its result through Entry::finish. The
// mutex is not recursive, so a body must not call another exported function or dispatch messages
// that end in simWindowProc's event branch. Exceptions stop here, since they must not cross the C
// interface into the program; they become LINEERR_NOMEM.
template <class Body>
LONG run(const char* name, Body&& body) {
  try {
    std::lock_guard lock(g_mutex);
    Entry e(name);
    // A planned failure comes before the body, so the arguments are neither checked nor logged,
    // and no output is written for the caller.
    if (LONG failed = e.injected()) return e.finish(failed);
    return e.finish(body(e));
  } catch (...) {
    return LINEERR_NOMEM;
  }
}

#define FIELD(type, member) offsetof(type, member)
// Expands to two arguments, the offsets of the size and offset fields, which is the pair that
// addString expects: LineName gives those of dwLineNameSize and dwLineNameOffset.
#define STRING_FIELD(type, name) offsetof(type, dw##name##Size), offsetof(type, dw##name##Offset)

// Finds the value the application passed to lineOpen for the line behind an event. LINE_CLOSE
// names the line itself; call messages go from the call to its line through callInfo. For other
// messages, or when the call is unknown, line stays 0 and the result is 0 unless an entry exists
// for it. Needs g_mutex held.
DWORD_PTR instanceFor(const dl::Event& e) {
  uint32_t line = 0;
  if (e.msg == dl::tapi::kLineClose) {
    line = e.device;
  } else if (e.msg == dl::tapi::kLineCallState || e.msg == dl::tapi::kLineCallInfo) {
    dl::CallView v;
    if (g_sim.callInfo(e.device, v) == 0) line = v.line;
  }
  auto it = g_lineInstance.find(line);
  return it == g_lineInstance.end() ? 0 : it->second;
}

// Runs one control command and sends its reply text back. The lock covers the command, its log
// line and the posting of events, and is released before the reply is sent: while that send waits,
// this thread may be handed another message whose handler takes g_mutex.
LRESULT handleCommand(HWND hwnd, HWND replyTo, const COPYDATASTRUCT* cds) {
  std::string reply;
  {
    std::lock_guard lock(g_mutex);
    // The text is taken by its length, as the sender's data has no terminating null.
    const std::string text(static_cast<const char*>(cds->lpData), cds->cbData);
    try {
      reply = g_sim.command(text);
    } catch (...) {
      reply = "error: out of memory";
    }
    writeLog(dl::LogLine("control").str("cmd", text).str("reply", reply).text());
    dispatchEvents();
  }
  if (replyTo && IsWindow(replyTo)) {
    COPYDATASTRUCT back{dl::kReplyTag, static_cast<DWORD>(reply.size()), reply.data()};
    DWORD_PTR ignored = 0;
    // Sent and not posted, because WM_COPYDATA data is valid just until the send returns and reply
    // is a local string. The timeout keeps a sender that stopped responding from holding this
    // thread for more than 30 seconds.
    SendMessageTimeoutW(replyTo, WM_COPYDATA, reinterpret_cast<WPARAM>(hwnd), reinterpret_cast<LPARAM>(&back),
                        SMTO_NORMAL, 30000, &ignored);
  }
  // rfind with position 0 tests for a prefix: "ok" gives 1 and "error: out of memory" gives 2. 0
  // is kept for a message that was not taken, which the client reports as no answer.
  return reply.rfind("ok", 0) == 0 ? 1 : 2;
}

// Window procedure of both the event windows and the control window. An event message takes one
// event from the queue of the application whose handle is stored in the window, and calls the
// callback on this thread; WM_COPYDATA carries a control command. Exceptions are stopped here so
// that they do not pass through the system's message dispatch.
LRESULT CALLBACK simWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  try {
    if (msg == kEventMessage) {
      const auto app = static_cast<uint32_t>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
      dl::Event e;
      LINECALLBACK callback = nullptr;
      DWORD_PTR instance = 0;
      {
        std::lock_guard lock(g_mutex);
        auto it = g_apps.find(app);
        // A wake-up may arrive after lineShutdown has removed the application and its queue, so
        // finding nothing is a normal case.
        if (it == g_apps.end() || it->second.queue.empty()) return 0;
        e = it->second.queue.front();
        it->second.queue.pop_front();
        // Checked at delivery and not when queued, since the application may have closed the line
        // or released the call in between. The event is already off the queue and is dropped
        // without a log line.
        if (!g_sim.deliverable(e)) return 0;
        callback = it->second.callback;
        instance = instanceFor(e);
        writeLog(dl::callbackLine(e.device, e.msg, e.p1, e.p2, e.p3));
      }
      // Everything the call needs was copied into locals under the lock. With the lock released,
      // the callback may itself call TAPI functions, which take g_mutex again.
      callback(e.device, e.msg, instance, e.p1, e.p2, e.p3);
      return 0;
    }
    if (msg == WM_COPYDATA) {
      const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
      if (!cds || cds->dwData != dl::kCommandTag) return 0;
      return handleCommand(hwnd, reinterpret_cast<HWND>(wp), cds);
    }
  } catch (...) {
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

ATOM registerClass(const wchar_t* name) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = simWindowProc;
  wc.hInstance = reinterpret_cast<HINSTANCE>(&__ImageBase);
  wc.lpszClassName = name;
  return RegisterClassExW(&wc);
}

// The window that delivers one application's messages.
HWND createSimWindow(uint32_t app) {
  // Registered on first use and remembered for the whole process, a failure included; 0 then makes
  // each later attempt return nullptr, and lineInitializeExA fails.
  static const ATOM atom = registerClass(dl::kEventClass);
  if (!atom) return nullptr;
  // Windows delivers a window's posted messages to the thread that created it, so making the
  // window inside lineInitializeExA is what ties the callbacks to that thread's message loop. A
  // parent of HWND_MESSAGE makes it invisible and message-only.
  HWND hwnd = CreateWindowExW(0, dl::kEventClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              reinterpret_cast<HINSTANCE>(&__ImageBase), nullptr);
  if (hwnd) SetWindowLongPtrW(hwnd, GWLP_USERDATA, static_cast<LONG_PTR>(app));
  return hwnd;
}

// Announces the control window in the file DORVANE_LINESIM_ANNOUNCE names.
void announce(HWND control) {
  const std::string path = dl::toWindowsPath(environment(dl::kAnnounceVariable));
  if (!path.empty()) dorvane::handshake::announceWindow(toWide(path), control);
}

// The control window, made on the thread of the process's first TAPI call
// (again should that thread have ended) and announced once it exists.
void ensureControlWindow() {
  // A window is destroyed when its thread ends, which leaves a stale handle here. IsWindow notices
  // that, and the thread now calling becomes the owner of the new window.
  if (g_control && IsWindow(g_control)) return;
  static const ATOM atom = registerClass(dl::kControlClass);
  if (!atom) return;
  // The client looks the window up by this title when it is given a configuration path, so both
  // sides build it with controlWindowTitle.
  const std::wstring title = toWide(dl::controlWindowTitle(g_configPath));
  g_control = CreateWindowExW(0, dl::kControlClass, title.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              reinterpret_cast<HINSTANCE>(&__ImageBase), nullptr);
  if (g_control) announce(g_control);
}

// Removes an application's event window from whichever thread calls lineShutdown. DestroyWindow
// works just on the thread that owns the window, so another thread posts WM_CLOSE instead. The
// direct call may run with g_mutex held because the messages it causes reach DefWindowProcW
// without touching the lock.
void destroySimWindow(HWND hwnd) {
  if (!hwnd) return;
  if (GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId()) {
    DestroyWindow(hwnd);
  } else {
    PostMessageW(hwnd, WM_CLOSE, 0, 0);  // DefWindowProc destroys it on its own thread
  }
}

// ---- shared implementations of the A and legacy entry points -------------

LONG getDevCaps(const char* name, HLINEAPP app, DWORD device, DWORD version, DWORD ext, LPLINEDEVCAPS caps) {
  return run(name, [&](Entry& e) -> LONG {
    e.log.hex("hLineApp", app).dec("device", device).hex("version", version).hex("ext", ext);
    if (!caps) return LINEERR_INVALPOINTER;
    e.log.dec("total", caps->dwTotalSize);
    if (LONG r = g_sim.checkDevice(app, device)) return r;
    // The index is not checked here, so checkDevice has to succeed first.
    const dl::DeviceConfig& d = g_sim.world().devices[device];
    dl::VarStruct s(kDevCaps22);
    s.addString(STRING_FIELD(LINEDEVCAPS, ProviderInfo), d.provider);
    s.addString(STRING_FIELD(LINEDEVCAPS, LineName), d.name);
    // Derived from the device index so that devices differ: device 2 reports 0x1002.
    s.setU32(FIELD(LINEDEVCAPS, dwPermanentLineID), 0x1000 + device);
    s.setU32(FIELD(LINEDEVCAPS, dwStringFormat), STRINGFORMAT_ASCII);
    s.setU32(FIELD(LINEDEVCAPS, dwAddressModes), LINEADDRESSMODE_ADDRESSID);
    s.setU32(FIELD(LINEDEVCAPS, dwNumAddresses), 1);
    s.setU32(FIELD(LINEDEVCAPS, dwBearerModes), LINEBEARERMODE_VOICE);
    s.setU32(FIELD(LINEDEVCAPS, dwMediaModes), d.mediaModes);
    s.setU32(FIELD(LINEDEVCAPS, dwRingModes), 1);
    s.setU32(FIELD(LINEDEVCAPS, dwMaxNumActiveCalls), 1);
    s.setU32(FIELD(LINEDEVCAPS, dwLineFeatures), LINEFEATURE_MAKECALL);
    const LONG r = s.writeTo(reinterpret_cast<uint8_t*>(caps));
    // A result of 0 also covers a buffer with room for the fixed part alone; comparing the logged
    // needed size with total shows whether the strings were left out.
    if (r == 0) e.out.str("name", d.name).dec("needed", caps->dwNeededSize);
    return r;
  });
}

// Opens a line and remembers the instance value for its later callbacks. The version, extension
// and call parameters are logged but do not influence the result.
LONG openLine(const char* name, HLINEAPP app, DWORD device, LPHLINE line, DWORD version, DWORD ext, DWORD_PTR instance,
          DWORD privileges, DWORD mediaModes, LPLINECALLPARAMS params) {
  return run(name, [&](Entry& e) -> LONG {
    e.log.hex("hLineApp", app).dec("device", device).hex("version", version).hex("ext", ext);
    e.log.hex("instance", static_cast<uint32_t>(instance)).hex("privileges", privileges).hex("media", mediaModes);
    e.log.dec("params", params ? params->dwTotalSize : 0);
    if (!line) return LINEERR_INVALPOINTER;
    uint32_t handle = 0;
    const LONG r = g_sim.open(app, device, privileges, mediaModes, handle);
    if (r == 0) {
      *line = handle;
      // Stored before finish posts any events, so the first callback for this line already finds
      // its instance.
      g_lineInstance[handle] = instance;
      e.out.hex("hLine", handle);
    }
    return r;
  });
}

LONG getAddressCaps(const char* name, HLINEAPP app, DWORD device, DWORD address, DWORD version, DWORD ext,
                    LPLINEADDRESSCAPS caps) {
  return run(name, [&](Entry& e) -> LONG {
    e.log.hex("hLineApp", app).dec("device", device).dec("address", address).hex("version", version).hex("ext", ext);
    if (!caps) return LINEERR_INVALPOINTER;
    e.log.dec("total", caps->dwTotalSize);
    if (LONG r = g_sim.checkAddress(app, device, address)) return r;
    const dl::DeviceConfig& d = g_sim.world().devices[device];
    // The fixed set is 0x01088000; a device that reports both the called and the connected party
    // adds 0x30000, giving 0x010B8000. The party flags further down follow the same two settings,
    // so both parts of the record agree.
    DWORD infoStates = LINECALLINFOSTATE_CALLERID | LINECALLINFOSTATE_REDIRECTINGID | LINECALLINFOSTATE_CHARGINGINFO;
    if (d.reportsCalledId) infoStates |= LINECALLINFOSTATE_CALLEDID;
    if (d.reportsConnectedId) infoStates |= LINECALLINFOSTATE_CONNECTEDID;
    const DWORD partyFlags = LINECALLPARTYID_ADDRESS | LINECALLPARTYID_NAME | LINECALLPARTYID_UNKNOWN;
    dl::VarStruct s(sizeof(LINEADDRESSCAPS));
    s.setU32(FIELD(LINEADDRESSCAPS, dwLineDeviceID), device);
    s.addString(STRING_FIELD(LINEADDRESSCAPS, Address), d.address);
    s.setU32(FIELD(LINEADDRESSCAPS, dwAddressSharing), LINEADDRESSSHARING_PRIVATE);
    s.setU32(FIELD(LINEADDRESSCAPS, dwCallInfoStates), infoStates);
    s.setU32(FIELD(LINEADDRESSCAPS, dwCallerIDFlags), partyFlags);
    // Unavailable tells the application that this device does not report the item at all, unlike
    // unknown, which is about a single call.
    s.setU32(FIELD(LINEADDRESSCAPS, dwCalledIDFlags), d.reportsCalledId ? partyFlags : LINECALLPARTYID_UNAVAIL);
    s.setU32(FIELD(LINEADDRESSCAPS, dwConnectedIDFlags), d.reportsConnectedId ? partyFlags : LINECALLPARTYID_UNAVAIL);
    s.setU32(FIELD(LINEADDRESSCAPS, dwRedirectingIDFlags), partyFlags);
    s.setU32(FIELD(LINEADDRESSCAPS, dwCallStates),
             LINECALLSTATE_IDLE | LINECALLSTATE_OFFERING | LINECALLSTATE_ACCEPTED | LINECALLSTATE_DIALTONE |
                 LINECALLSTATE_DIALING | LINECALLSTATE_RINGBACK | LINECALLSTATE_BUSY | LINECALLSTATE_CONNECTED |
                 LINECALLSTATE_PROCEEDING | LINECALLSTATE_DISCONNECTED);
    s.setU32(FIELD(LINEADDRESSCAPS, dwDialToneModes), LINEDIALTONEMODE_NORMAL);
    s.setU32(FIELD(LINEADDRESSCAPS, dwBusyModes), LINEBUSYMODE_STATION);
    s.setU32(FIELD(LINEADDRESSCAPS, dwDisconnectModes),
             LINEDISCONNECTMODE_NORMAL | LINEDISCONNECTMODE_BUSY | LINEDISCONNECTMODE_NOANSWER |
                 LINEDISCONNECTMODE_REJECT | LINEDISCONNECTMODE_UNREACHABLE | LINEDISCONNECTMODE_CONGESTION);
    s.setU32(FIELD(LINEADDRESSCAPS, dwMaxNumActiveCalls), 1);
    s.setU32(FIELD(LINEADDRESSCAPS, dwAddressFeatures), LINEADDRFEATURE_MAKECALL);
    s.setU32(FIELD(LINEADDRESSCAPS, dwCallFeatures),
             LINECALLFEATURE_ACCEPT | LINECALLFEATURE_ANSWER | LINECALLFEATURE_DROP);
    const LONG r = s.writeTo(reinterpret_cast<uint8_t*>(caps));
    if (r == 0) e.out.hex("callInfoStates", infoStates);
    return r;
  });
}

// Copies text into a fixed character array, cutting it to size - 1 bytes so that the terminating
// null fits: with size 8, "123456789" becomes "1234567". The size must be at least 1.
void copyField(char* dest, size_t size, const std::string& text) {
  const size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(dest, text.data(), n);
  dest[n] = '\0';
}

// Takes the next request from the simulator and writes it as a LINEREQMAKECALL record. The
// interface passes no buffer size, so the caller has to provide the whole record. A failure leaves
// the buffer untouched.
LONG getRequest(const char* name, HLINEAPP app, DWORD mode, LPVOID buffer) {
  return run(name, [&](Entry& e) -> LONG {
    e.log.hex("hLineApp", app).hex("mode", mode);
    if (!buffer) return LINEERR_INVALPOINTER;
    dl::MakeCallRequest req;
    const LONG r = g_sim.getRequest(app, mode, req);
    if (r == 0) {
      auto* out = static_cast<linereqmakecall_tag*>(buffer);
      // Clears the bytes behind each string too, so nothing the caller had in the buffer remains
      // in the record.
      std::memset(out, 0, sizeof *out);
      copyField(out->szDestAddress, sizeof out->szDestAddress, req.dest);
      copyField(out->szAppName, sizeof out->szAppName, req.appName);
      copyField(out->szCalledParty, sizeof out->szCalledParty, req.calledParty);
      copyField(out->szComment, sizeof out->szComment, req.comment);
      e.out.str("dest", out->szDestAddress).str("calledParty", out->szCalledParty);
    }
    return r;
  });
}

LONG makeCall(const char* name, HLINE line, LPHCALL call, LPCSTR dest, DWORD country, LPLINECALLPARAMS params) {
  return run(name, [&](Entry& e) -> LONG {
    e.log.hex("hLine", line).strOrNull("dest", dest).dec("country", country);
    e.log.dec("params", params ? params->dwTotalSize : 0);
    if (params) e.log.hex("media", params->dwMediaMode);
    if (!call) return LINEERR_INVALPOINTER;
    uint32_t handle = 0;
    std::optional<std::string> number;
    // A null pointer stays an absent value and is kept apart from an empty string, as the
    // simulator treats null as a request for a dial tone.
    if (dest) number = std::string(dest);
    const LONG r = g_sim.makeCall(line, number, handle);
    // Success is a positive request id and not 0; the outcome follows in a LINE_REPLY with that
    // id. The call handle is handed over now, before that message can reach the callback.
    if (r > 0) {
      *call = handle;
      e.out.hex("hCall", handle);
    }
    return r;
  });
}

// Fills one party of the call information. The flags follow from which texts are present: an id
// alone gives the address flag, an id with a name gives both, and neither gives unknown. Empty
// texts leave their size and offset fields at 0.
void addParty(dl::VarStruct& s, size_t flagsField, size_t idSize, size_t idOffset, size_t nameSize, size_t nameOffset,
              const std::string& id, const std::string& name) {
  DWORD flags = 0;
  if (!id.empty()) flags |= LINECALLPARTYID_ADDRESS;
  if (!name.empty()) flags |= LINECALLPARTYID_NAME;
  s.setU32(flagsField, flags ? flags : LINECALLPARTYID_UNKNOWN);
  s.addString(idSize, idOffset, id);
  s.addString(nameSize, nameOffset, name);
}

// Takes a copy of the call's data from the simulator and lays it out as a TAPI 2.2 LINECALLINFO.
// Each party goes through addParty, so its flags match the strings that are really stored.
LONG getCallInfo(const char* name, HCALL call, LPLINECALLINFO info) {
  return run(name, [&](Entry& e) -> LONG {
    e.log.hex("hCall", call);
    if (!info) return LINEERR_INVALPOINTER;
    e.log.dec("total", info->dwTotalSize);
    dl::CallView v;
    if (LONG r = g_sim.callInfo(call, v)) return r;
    dl::VarStruct s(kCallInfo22);
    s.setU32(FIELD(LINECALLINFO, hLine), v.line);
    s.setU32(FIELD(LINECALLINFO, dwLineDeviceID), v.device);
    // The device capabilities announce one address per line, so its id is 0.
    s.setU32(FIELD(LINECALLINFO, dwAddressID), 0);
    s.setU32(FIELD(LINECALLINFO, dwBearerMode), LINEBEARERMODE_VOICE);
    s.setU32(FIELD(LINECALLINFO, dwMediaMode), v.mediaMode);
    s.setU32(FIELD(LINECALLINFO, dwCallID), v.handle);
    s.setU32(FIELD(LINECALLINFO, dwCallStates),
             LINECALLSTATE_IDLE | LINECALLSTATE_OFFERING | LINECALLSTATE_ACCEPTED | LINECALLSTATE_DIALTONE |
                 LINECALLSTATE_DIALING | LINECALLSTATE_RINGBACK | LINECALLSTATE_BUSY | LINECALLSTATE_CONNECTED |
                 LINECALLSTATE_PROCEEDING | LINECALLSTATE_DISCONNECTED);
    s.setU32(FIELD(LINECALLINFO, dwOrigin), v.inbound ? LINECALLORIGIN_INBOUND : LINECALLORIGIN_OUTBOUND);
    s.setU32(FIELD(LINECALLINFO, dwReason), LINECALLREASON_DIRECT);
    addParty(s, FIELD(LINECALLINFO, dwCallerIDFlags), STRING_FIELD(LINECALLINFO, CallerID),
             STRING_FIELD(LINECALLINFO, CallerIDName), v.callerId, v.callerName);
    addParty(s, FIELD(LINECALLINFO, dwCalledIDFlags), STRING_FIELD(LINECALLINFO, CalledID),
             STRING_FIELD(LINECALLINFO, CalledIDName), v.calledId, v.calledName);
    addParty(s, FIELD(LINECALLINFO, dwConnectedIDFlags), STRING_FIELD(LINECALLINFO, ConnectedID),
             STRING_FIELD(LINECALLINFO, ConnectedIDName), v.connectedId, "");
    // The model keeps no name for the connected and redirecting parties, so these two report an
    // address or unknown.
    addParty(s, FIELD(LINECALLINFO, dwRedirectingIDFlags), STRING_FIELD(LINECALLINFO, RedirectingID),
             STRING_FIELD(LINECALLINFO, RedirectingIDName), v.redirectingId, "");
    s.addString(STRING_FIELD(LINECALLINFO, ChargingInfo), v.chargingInfo);
    const LONG r = s.writeTo(reinterpret_cast<uint8_t*>(info));
    if (r == 0) {
      e.out.str("caller", v.callerId).str("called", v.calledId).str("connected", v.connectedId);
      e.out.str("redirecting", v.redirectingId).dec("needed", info->dwNeededSize);
    }
    return r;
  });
}

// Turns a number into its dialable form by the simulator's rules. The card and version are logged
// and not used, and the displayable string is the same text as the dialable one.
LONG translateAddress(const char* name, HLINEAPP app, DWORD device, DWORD version, LPCSTR input, DWORD card,
                      DWORD options, LPLINETRANSLATEOUTPUT output) {
  return run(name, [&](Entry& e) -> LONG {
    e.log.hex("hLineApp", app).dec("device", device).hex("version", version).strOrNull("in", input);
    e.log.dec("card", card).hex("options", options);
    if (!input || !output) return LINEERR_INVALPOINTER;
    e.log.dec("total", output->dwTotalSize);
    // Tested ahead of the translation, so a buffer that is too small gets this error even if the
    // number would fail to translate as well.
    if (output->dwTotalSize < sizeof(LINETRANSLATEOUTPUT)) return LINEERR_STRUCTURETOOSMALL;
    dl::Translation t;
    if (LONG r = g_sim.translate(app, device, input, options, t)) return r;
    // A country code that is not a number counts as 0.
    const auto country = dl::parseNumber(g_sim.world().countryCode).value_or(0);
    dl::VarStruct s(sizeof(LINETRANSLATEOUTPUT));
    s.addString(STRING_FIELD(LINETRANSLATEOUTPUT, DialableString), t.dialable);
    s.addString(STRING_FIELD(LINETRANSLATEOUTPUT, DisplayableString), t.dialable);
    s.setU32(FIELD(LINETRANSLATEOUTPUT, dwCurrentCountry), static_cast<uint32_t>(country));
    // The simulator gives no country for an international number, so the destination is 0 then;
    // otherwise it is the current country.
    s.setU32(FIELD(LINETRANSLATEOUTPUT, dwDestCountry),
             (t.results & LINETRANSLATERESULT_INTERNATIONAL) ? 0 : static_cast<uint32_t>(country));
    s.setU32(FIELD(LINETRANSLATEOUTPUT, dwTranslateResults), t.results);
    const LONG r = s.writeTo(reinterpret_cast<uint8_t*>(output));
    if (r == 0) e.out.str("dialable", t.dialable).hex("results", t.results);
    return r;
  });
}

// Opens no dialog: the call is logged and returns what the simulator decides for this device, so a
// test needs no one to close a window.
LONG configDialog(const char* name, DWORD device, HWND owner, LPCSTR deviceClass) {
  return run(name, [&](Entry& e) -> LONG {
    e.log.dec("device", device).hex("owner", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(owner)));
    e.log.strOrNull("class", deviceClass);
    return g_sim.configDialog(device);
  });
}

LONG locationInfo(const char* name, LPSTR country, LPSTR city) {
  return run(name, [&](Entry& e) -> LONG {
    // The tapi functions have error codes of their own, so this is TAPIERR and not LINEERR as in
    // the line functions.
    if (!country || !city) return TAPIERR_INVALPOINTER;
    std::string c, a;
    const LONG r = g_sim.locationInfo(c, a);
    if (r == 0) {
      // The caller's buffers come without a size and are taken to hold 8 bytes each, so up to 7
      // characters of each code arrive.
      copyField(country, 8, c);
      copyField(city, 8, a);
      e.out.str("country", country).str("city", city);
    }
    return r;
  });
}

}  // namespace

// ---- exports ----------------------------------------------------------------

extern "C" {

// Starts an application: the simulator hands out the handle, a window is made on the calling
// thread and the record in g_apps joins the two. Arguments are checked before any state changes,
// so a refused call leaves nothing behind. The thread must run a message loop afterwards, or no
// callback arrives.
LONG WINAPI lineInitializeExA(LPHLINEAPP app, HINSTANCE instance, LINECALLBACK callback, LPCSTR appName,
                              LPDWORD numDevs, LPDWORD apiVersion, LPLINEINITIALIZEEXPARAMS params) {
  return run("lineInitializeExA", [&](Entry& e) -> LONG {
    // Just the low 32 bits of the handle are logged.
    e.log.hex("hInstance", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(instance))).strOrNull("app", appName);
    e.log.hex("version", apiVersion ? *apiVersion : 0);
    if (params) e.log.dec("params", params->dwTotalSize).hex("options", params->dwOptions);
    if (!app || !numDevs || !apiVersion || !params || !callback) return LINEERR_INVALPOINTER;
    if (params->dwTotalSize < dl::tapi::kLineInitializeExParamsSize) return LINEERR_STRUCTURETOOSMALL;
    // Errors in the configuration surface here as a failed start, which a test notices sooner than
    // a world with parts left out. The log holds one line for each.
    if (!g_configErrors.empty()) return LINEERR_INIFILECORRUPT;
    uint32_t handle = 0, devices = 0, version = 0;
    if (LONG r = g_sim.initialize(params->dwOptions, handle, devices, version)) return r;
    HWND window = createSimWindow(handle);
    if (!window) {
      // Without a window no callback could be delivered, so the application just made in the
      // simulator is taken back. Otherwise hasApps would stay true and the world would no longer
      // be reloaded.
      g_sim.shutdown(handle);
      return LINEERR_OPERATIONFAILED;
    }
    // Has to be in place before finish runs, because dispatchEvents drops events for an
    // application it does not find here.
    g_apps[handle] = AppRecord{window, callback, {}};
    *app = handle;
    *numDevs = devices;
    *apiVersion = version;
    params->dwNeededSize = params->dwUsedSize = dl::tapi::kLineInitializeExParamsSize;
    e.out.hex("hLineApp", handle).dec("devices", devices).hex("version", version);
    return 0;
  });
}

// Ends an application. The simulator refuses an unknown handle first; after that the window and
// the record go, along with events not yet delivered. When this was the last application, the next
// entry point called reads the world again. The control window is not touched.
LONG WINAPI lineShutdown(HLINEAPP app) {
  return run("lineShutdown", [&](Entry& e) -> LONG {
    e.log.hex("hLineApp", app);
    const LONG r = g_sim.shutdown(app);
    if (r == 0) {
      auto it = g_apps.find(app);
      if (it != g_apps.end()) {
        destroySimWindow(it->second.window);
        g_apps.erase(it);
      }
    }
    return r;
  });
}

// Settles the API version for a device within the range low to high; the choice is the
// simulator's. The version is written to the caller's variable on success alone.
LONG WINAPI lineNegotiateAPIVersion(HLINEAPP app, DWORD device, DWORD low, DWORD high, LPDWORD version,
                                    LPLINEEXTENSIONID extension) {
  return run("lineNegotiateAPIVersion", [&](Entry& e) -> LONG {
    e.log.hex("hLineApp", app).dec("device", device).hex("low", low).hex("high", high);
    if (!version || !extension) return LINEERR_INVALPOINTER;
    uint32_t v = 0;
    const LONG r = g_sim.negotiate(app, device, low, high, v);
    if (r == 0) {
      *version = v;
      // An all-zero extension id tells the application that the device has no provider-specific
      // extensions.
      std::memset(extension, 0, sizeof *extension);
      e.out.hex("version", v);
    }
    return r;
  });
}

LONG WINAPI lineGetDevCapsA(HLINEAPP app, DWORD device, DWORD version, DWORD ext, LPLINEDEVCAPS caps) {
  return getDevCaps("lineGetDevCapsA", app, device, version, ext, caps);
}

LONG WINAPI lineOpenA(HLINEAPP app, DWORD device, LPHLINE line, DWORD version, DWORD ext, DWORD_PTR instance,
                      DWORD privileges, DWORD mediaModes, LPLINECALLPARAMS const params) {
  return openLine("lineOpenA", app, device, line, version, ext, instance, privileges, mediaModes, params);
}

LONG WINAPI lineGetAddressCapsA(HLINEAPP app, DWORD device, DWORD address, DWORD version, DWORD ext,
                                LPLINEADDRESSCAPS caps) {
  return getAddressCaps("lineGetAddressCapsA", app, device, address, version, ext, caps);
}

// Turns the application into a recipient of call requests, or ends that when enable is 0; another
// value counts as true. The instance is logged and not passed on.
LONG WINAPI lineRegisterRequestRecipient(HLINEAPP app, DWORD instance, DWORD mode, DWORD enable) {
  return run("lineRegisterRequestRecipient", [&](Entry& e) -> LONG {
    e.log.hex("hLineApp", app).hex("instance", instance).hex("mode", mode).dec("enable", enable);
    return g_sim.registerRequestRecipient(app, mode, enable != 0);
  });
}

LONG WINAPI lineGetRequestA(HLINEAPP app, DWORD mode, LPVOID buffer) {
  return getRequest("lineGetRequestA", app, mode, buffer);
}

LONG WINAPI lineMakeCallA(HLINE line, LPHCALL call, LPCSTR dest, DWORD country, LPLINECALLPARAMS const params) {
  return makeCall("lineMakeCallA", line, call, dest, country, params);
}

// Accepts an offered call. The user information is not forwarded; its size is logged, as 0 when
// the pointer is null whatever size says. lineAnswer and lineDrop treat it the same way.
LONG WINAPI lineAccept(HCALL call, LPCSTR userInfo, DWORD size) {
  return run("lineAccept", [&](Entry& e) -> LONG {
    e.log.hex("hCall", call).dec("userInfo", userInfo ? size : 0);
    return g_sim.accept(call);
  });
}

LONG WINAPI lineAnswer(HCALL call, LPCSTR userInfo, DWORD size) {
  return run("lineAnswer", [&](Entry& e) -> LONG {
    e.log.hex("hCall", call).dec("userInfo", userInfo ? size : 0);
    return g_sim.answer(call);
  });
}

// Like lineAccept and lineAnswer, an asynchronous request: the simulator's result is returned at
// once, and the resulting messages are posted by finish.
LONG WINAPI lineDrop(HCALL call, LPCSTR userInfo, DWORD size) {
  return run("lineDrop", [&](Entry& e) -> LONG {
    e.log.hex("hCall", call).dec("userInfo", userInfo ? size : 0);
    return g_sim.drop(call);
  });
}

LONG WINAPI lineSetCallPrivilege(HCALL call, DWORD privilege) {
  return run("lineSetCallPrivilege", [&](Entry& e) -> LONG {
    e.log.hex("hCall", call).hex("privilege", privilege);
    return g_sim.setCallPrivilege(call, privilege);
  });
}

LONG WINAPI lineGetCallInfoA(HCALL call, LPLINECALLINFO info) { return getCallInfo("lineGetCallInfoA", call, info); }

// Reports a call's state, mode, privilege and the operations open to the application now, from a
// copy of the simulator's data.
LONG WINAPI lineGetCallStatus(HCALL call, LPLINECALLSTATUS status) {
  return run("lineGetCallStatus", [&](Entry& e) -> LONG {
    e.log.hex("hCall", call);
    if (!status) return LINEERR_INVALPOINTER;
    dl::CallView v;
    if (LONG r = g_sim.callInfo(call, v)) return r;
    // A call's owner sees accept, answer and drop while it is offering, answer and drop once
    // accepted, and drop alone when connected. An idle call, or an application that is not the
    // owner, gets 0.
    DWORD features = 0;
    if (v.privilege == LINECALLPRIVILEGE_OWNER) {
      if (v.state == LINECALLSTATE_OFFERING) features = LINECALLFEATURE_ACCEPT | LINECALLFEATURE_ANSWER;
      if (v.state == LINECALLSTATE_ACCEPTED) features = LINECALLFEATURE_ANSWER;
      if (v.state != LINECALLSTATE_IDLE) features |= LINECALLFEATURE_DROP;
    }
    dl::VarStruct s(sizeof(LINECALLSTATUS));
    s.setU32(FIELD(LINECALLSTATUS, dwCallState), v.state);
    s.setU32(FIELD(LINECALLSTATUS, dwCallStateMode), v.stateMode);
    s.setU32(FIELD(LINECALLSTATUS, dwCallPrivilege), v.privilege);
    s.setU32(FIELD(LINECALLSTATUS, dwCallFeatures), features);
    const LONG r = s.writeTo(reinterpret_cast<uint8_t*>(status));
    if (r == 0) e.out.word("state", dl::tapi::callStateName(v.state)).hex("privilege", v.privilege);
    return r;
  });
}

// Gives up the call handle. Call messages already queued for it fail the deliverable test in
// simWindowProc and do not reach the callback.
LONG WINAPI lineDeallocateCall(HCALL call) {
  return run("lineDeallocateCall", [&](Entry& e) -> LONG {
    e.log.hex("hCall", call);
    return g_sim.deallocate(call);
  });
}

LONG WINAPI lineTranslateAddressA(HLINEAPP app, DWORD device, DWORD version, LPCSTR input, DWORD card, DWORD options,
                                  LPLINETRANSLATEOUTPUT output) {
  return translateAddress("lineTranslateAddressA", app, device, version, input, card, options, output);
}

LONG WINAPI lineConfigDialogA(DWORD device, HWND owner, LPCSTR deviceClass) {
  return configDialog("lineConfigDialogA", device, owner, deviceClass);
}

// Closes the line in the simulator. The window stays, as it belongs to the application and not to
// the line, and call messages still queued for the line are dropped at delivery.
LONG WINAPI lineClose(HLINE line) {
  return run("lineClose", [&](Entry& e) -> LONG {
    e.log.hex("hLine", line);
    return g_sim.close(line);
  });
}

LONG WINAPI tapiGetLocationInfoA(LPSTR country, LPSTR city) {
  return locationInfo("tapiGetLocationInfoA", country, city);
}

// The legacy names that tapi.h maps to the ANSI entry points.
#undef lineGetDevCaps
#undef lineOpen
#undef lineGetAddressCaps
#undef lineGetRequest
#undef lineMakeCall
#undef lineGetCallInfo
#undef lineTranslateAddress
#undef lineConfigDialog
#undef tapiGetLocationInfo

// The undefs above matter here: with tapi.h's macros in force this name would turn into the ANSI
// one and define it twice. A program that imports the older name gets the same behaviour, logged
// under the name it used.
LONG WINAPI lineGetDevCaps(HLINEAPP app, DWORD device, DWORD version, DWORD ext, LPLINEDEVCAPS caps) {
  return getDevCaps("lineGetDevCaps", app, device, version, ext, caps);
}

LONG WINAPI lineOpen(HLINEAPP app, DWORD device, LPHLINE line, DWORD version, DWORD ext, DWORD_PTR instance,
                     DWORD privileges, DWORD mediaModes, LPLINECALLPARAMS const params) {
  return openLine("lineOpen", app, device, line, version, ext, instance, privileges, mediaModes, params);
}

LONG WINAPI lineGetAddressCaps(HLINEAPP app, DWORD device, DWORD address, DWORD version, DWORD ext,
                               LPLINEADDRESSCAPS caps) {
  return getAddressCaps("lineGetAddressCaps", app, device, address, version, ext, caps);
}

LONG WINAPI lineGetRequest(HLINEAPP app, DWORD mode, LPVOID buffer) {
  return getRequest("lineGetRequest", app, mode, buffer);
}

// Shares makeCall with lineMakeCallA, so a request id, a null destination and the call handle are
// treated alike under both names.
LONG WINAPI lineMakeCall(HLINE line, LPHCALL call, LPCSTR dest, DWORD country, LPLINECALLPARAMS const params) {
  return makeCall("lineMakeCall", line, call, dest, country, params);
}

LONG WINAPI lineGetCallInfo(HCALL call, LPLINECALLINFO info) { return getCallInfo("lineGetCallInfo", call, info); }

LONG WINAPI lineTranslateAddress(HLINEAPP app, DWORD device, DWORD version, LPCSTR input, DWORD card, DWORD options,
                                 LPLINETRANSLATEOUTPUT output) {
  return translateAddress("lineTranslateAddress", app, device, version, input, card, options, output);
}

LONG WINAPI lineConfigDialog(DWORD device, HWND owner, LPCSTR deviceClass) {
  return configDialog("lineConfigDialog", device, owner, deviceClass);
}

// Unlike the line functions this one needs no application handle, so it can be a process's first
// call; run then loads the world and makes the control window as usual.
LONG WINAPI tapiGetLocationInfo(LPSTR country, LPSTR city) {
  return locationInfo("tapiGetLocationInfo", country, city);
}

}  // extern "C"

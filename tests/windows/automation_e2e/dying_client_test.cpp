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
#include <memory>
#include <string>
#include <vector>

#include "control_client.h"
#include "uidriver.h"
#include "win/registry_settings.h"
#include "../../../dialer/res/resource.h"

namespace {

using namespace std::chrono_literals;
using namespace uidriver;
namespace sim = dorvane::linesim::control;

constexpr const wchar_t* kKey = L"Software\\CTI\\Dorvane";
// {CCE07E4A-163C-4890-88ED-3DC6D6FB293E}
constexpr GUID kIidIDorvaneEvents = {0xCCE07E4A, 0x163C, 0x4890, {0x88, 0xED, 0x3D, 0xC6, 0xD6, 0xFB, 0x29, 0x3E}};
constexpr DISPID kOnConnected = 2;
constexpr DISPID kOnIdle = 3;
constexpr DISPID kOnRingback = 6;

constexpr const char* kWorld = R"([location]
country_code = 49
area_code = 0711

[device 0]
name = ISDN Line 1
called_id = yes
connected_id = yes

[translate]
+49 (0)* * = 0$1$2 | CANONICAL LONGDISTANCE
)";

// One event as a line: "<dispid>(<args>)", arguments as "i:<n>", "s:<text>",
// "b:<-1|0>" joined by ",", the way dorvane_eventclient logs them.
std::string EventLine(DISPID id, const std::vector<std::string>& args) {
  std::string line = std::to_string(id) + "(";
  for (size_t i = 0; i < args.size(); ++i) line += (i ? "," : "") + args[i];
  return line + ")";
}

// A late-bound client of one Cdialer object in this process, with a sink
// that records every event as a line.
class LocalClient final : public IDispatch {
 public:
  LocalClient() {
    CLSID clsid{};
    hr = CLSIDFromProgID(L"Dorvane.Cdialer", &clsid);
    if (SUCCEEDED(hr)) {
      hr = CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, reinterpret_cast<void**>(&object_));
    }
    if (SUCCEEDED(hr)) {
      IConnectionPointContainer* container = nullptr;
      hr = object_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
      if (SUCCEEDED(hr)) {
        hr = container->FindConnectionPoint(kIidIDorvaneEvents, &point_);
        container->Release();
      }
    }
    if (SUCCEEDED(hr)) hr = point_->Advise(this, &cookie_);
  }
  ~LocalClient() {
    if (point_) {
      if (cookie_) point_->Unadvise(cookie_);
      point_->Release();
    }
    if (object_) object_->Release();
  }
  LocalClient(const LocalClient&) = delete;
  LocalClient& operator=(const LocalClient&) = delete;

  HRESULT Call(const wchar_t* name) {
    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    HRESULT result = object_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(result)) return result;
    DISPPARAMS none{};
    return object_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr);
  }
  HRESULT PutText(const wchar_t* name, const wchar_t* text) {
    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    HRESULT result = object_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(result)) return result;
    VARIANT value;
    V_VT(&value) = VT_BSTR;
    V_BSTR(&value) = SysAllocString(text);
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{&value, &put, 1, 1};
    result =
        object_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
    VariantClear(&value);
    return result;
  }

  HRESULT hr = E_FAIL;
  std::vector<std::string> events;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == kIidIDorvaneEvents) {
      *object = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs_; }  // lives on the test's stack
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    std::vector<std::string> args;
    for (UINT i = params->cArgs; i-- > 0;) {
      const VARIANT& v = params->rgvarg[i];
      switch (V_VT(&v)) {
        case VT_I4: args.push_back("i:" + std::to_string(V_I4(&v))); break;
        case VT_BSTR: args.push_back("s:" + narrow(V_BSTR(&v) ? V_BSTR(&v) : L"")); break;
        case VT_BOOL: args.push_back("b:" + std::to_string(V_BOOL(&v))); break;
        default: args.push_back("vt:" + std::to_string(V_VT(&v))); break;
      }
    }
    events.push_back(EventLine(id, args));
    return S_OK;
  }

 private:
  IDispatch* object_ = nullptr;
  IConnectionPoint* point_ = nullptr;
  DWORD cookie_ = 0;
  ULONG refs_ = 1;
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
    return wait_until([&] { return Has("ready") || Has("failed"); }, 20s) && Has("ready");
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

class DyingClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
    settings_ = std::make_unique<dorvane::win::RegistrySettingsBackend>(HKEY_CURRENT_USER, kKey);
    ASSERT_TRUE(settings_->Write("Program", "language", "1"));  // English
    ASSERT_TRUE(settings_->Write("Nummern", "Anlage", "12345"));
    sim_.exportToEnvironment();
    LaunchOptions options;
    options.program = beside_this_program("Dorvane.exe");
    options.args = {"/REGSERVER"};
    Process run = Process::start(options);
    ASSERT_TRUE(run.started());
    ASSERT_EQ(run.wait_exit(20s), std::optional<DWORD>(0));

    // Dorvane as the user starts it, with its line open.
    options.args.clear();
    dorvane_ = Process::start(options);
    ASSERT_TRUE(dorvane_.started());
    dial_ = find_window({.class_name = "TMainform", .process_id = dorvane_.id()}, 10s);
    ASSERT_NE(dial_, nullptr);
    ASSERT_TRUE(wait_until([&] { return control_text(dial_, IDC_LABEL1) == "ISDN Line 1"; }, 10s));
  }

  void TearDown() override {
    if (HWND tray = find_window({.class_name = "TForm2", .process_id = dorvane_.id()}, 0ms)) {
      PostMessageW(tray, WM_COMMAND, IDM_BEENDEN2, 0);
    }
    if (dorvane_.running() && !dorvane_.wait_exit(5s)) dorvane_.kill();
    settings_.reset();
    RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
    CoUninitialize();
  }

  bool Command(const std::string& command) { return sim::sendCommand(command, sim_.config()).ok; }

  sim::SimFiles sim_{kWorld, "dyingclient"};
  std::unique_ptr<dorvane::win::RegistrySettingsBackend> settings_;
  Process dorvane_;
  HWND dial_ = nullptr;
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
    local.events.clear();
    const size_t survivor_from = survivor.Lines().size();
    ASSERT_EQ(local.PutText(L"dialnumber", L"0711 / 123"), S_OK);
    ASSERT_EQ(local.Call(L"makecall"), S_OK);
    const auto made = sim::waitForLogText(sim_.log(), "lineMakeCallA", 10000, from);
    ASSERT_TRUE(made);
    from = made->first + 1;
    ASSERT_TRUE(Command("answer"));
    ASSERT_TRUE(wait_until([&] { return CallEvents(local.events).size() >= 2; }, 10s)) << Join(local.events);
    ASSERT_TRUE(Command("hangup"));
    ASSERT_TRUE(wait_until([&] { return CallEvents(local.events).size() >= 3; }, 10s)) << Join(local.events);
    const std::vector<std::string> got = CallEvents(local.events);

    // The call id is whatever the first event says; all events name it.
    ASSERT_EQ(got.at(0).rfind("6(i:", 0), 0u) << Join(local.events);
    const std::string id = got[0].substr(2, got[0].find(',') - 2);
    EXPECT_NE(id, "i:0");
    const std::vector<std::string> expected = {
        EventLine(kOnRingback, {id, "s:00711123", "s:"}),
        EventLine(kOnConnected, {id, "s:00711123", "s:", "b:0"}),
        EventLine(kOnIdle, {id}),
    };
    EXPECT_EQ(got, expected);
    ASSERT_TRUE(wait_until([&] { return CallEvents(survivor.Lines(), survivor_from).size() >= 3; }, 10s))
        << Join(survivor.Lines());
    EXPECT_EQ(CallEvents(survivor.Lines(), survivor_from), expected);
  }
  EXPECT_TRUE(survivor.Running());
  EXPECT_TRUE(dorvane_.running());
}

}  // namespace

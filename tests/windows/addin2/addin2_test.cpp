// The ribbon add-in under Wine: regsvr32 registers and unregisters it;
// officehost, playing Outlook, Word, Excel and Access, loads it through the
// add-in keys Dorvane.exe writes, shows its tab in German and English, and
// its commands reach the real Dorvane on the line simulator (started by COM
// when it is not running). "Dial highlighted no." makes Dorvane dial what
// Wine's Notepad has selected; the Info dialog shows the text and the log.
#include <windows.h>
#include <objbase.h>
#include <ocidl.h>
#include <olectl.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "addin_dll_path.h"
#include "dispatchkit.h"
#include "dorvane_harness.h"
#include "office_host.h"
#include "win/office_interfaces.h"
#include "officehost_control.h"
#include "test_support.h"
#include "uidriver.h"

#include "../../../dialer/res/resource.h"

namespace {

using dorvanetest::KeyExists;
using dorvanetest::RegText;
using dorvanetest::RegNumber;
using dorvanetest::SetText;
using dorvanetest::TempFile;
using dorvanetest::ReadLines;
using dorvanetest::Regsvr32;
using namespace std::chrono_literals;
using dorvane::officehost::send_control;
using uidriver::find_window;
using uidriver::LaunchOptions;
using uidriver::Process;
using uidriver::wait_until;
using uidriver::widen;

constexpr uidriver::Millis kWait = uidriver::kDefaultTimeout;
constexpr const char* kKeyProgId = "Dorvaneaddin2.Dorvaneaddin2_";
constexpr const char* kClsid = "{37F10ABA-0316-4A34-99A5-BEC352DEEF9B}";
constexpr const char* kLibid = "{54EB2EE7-BCEA-4968-BD39-C557672CF378}";
constexpr const char* kHosts[] = {"Outlook", "Word", "Excel", "Access"};
// The installed Office the tests pretend: versioned host ProgIDs and Access.
constexpr const char* kFakeOffice[] = {"Outlook.Application.16", "Word.Application.16", "Access.Application"};

std::string AddinKey(const std::string& host) { return "Software\\Microsoft\\Office\\" + host + "\\AddIns\\" + kKeyProgId; }

// What Office hands the add-in: a ribbon control with its id, and a host
// Application that tells its name. Both live on the test's stack.
class StackDispatch : public IDispatch {
 public:
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
};

class FakeControl final : public dorvane::office::IRibbonControl {
 public:
  explicit FakeControl(std::string id) : id_(std::move(id)) {}
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) ||
        IsEqualIID(iid, dorvane::office::kIID_IRibbonControl)) {
      *out = this;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
  STDMETHODIMP get_Id(BSTR* id) override {
    *id = SysAllocString(widen(id_).c_str());
    return S_OK;
  }
  STDMETHODIMP get_Context(IDispatch** context) override {
    *context = nullptr;
    return S_OK;
  }
  STDMETHODIMP get_Tag(BSTR* tag) override {
    *tag = SysAllocString(L"");
    return S_OK;
  }

 private:
  std::string id_;
};

class FakeApplication final : public StackDispatch {
 public:
  explicit FakeApplication(const wchar_t* name) : name_(name) {}
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) {
      *out = this;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) override {
    if (_wcsicmp(names[0], L"Name") != 0) return DISP_E_UNKNOWNNAME;
    ids[0] = 1;
    return S_OK;
  }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override {
    if (id != 1 || !result) return DISP_E_MEMBERNOTFOUND;
    result->vt = VT_BSTR;
    result->bstrVal = SysAllocString(name_);
    return S_OK;
  }

 private:
  const wchar_t* name_;
};

// The add-in's Timer1 windows in the host process: one per connection whose
// timer has run.
int TimerWindows(DWORD process) {
  int count = 0;
  HWND after = nullptr;
  while ((after = FindWindowExW(HWND_MESSAGE, after, L"DorvaneAddin2Timer1", nullptr)) != nullptr) {
    if (uidriver::window_process_id(after) == process) ++count;
  }
  return count;
}

class Addin2Test : public dorvanetest::DorvaneTest {
 protected:
  Addin2Test() : dorvanetest::DorvaneTest(dorvanetest::kOneLineWorld, "addin2") {}

  void SetUp() override {
    dorvanetest::DorvaneTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(SetUpForAutomation());  // COM, an English user, the line, Dorvane's class
    EraseOffice();
    ASSERT_EQ(Regsvr32({"/s", AddinDll()}), std::optional<DWORD>(0));
  }

  void TearDown() override {
    office_.Quit();
    if (notepad_.running()) notepad_.kill();
    EndComStartedDorvane();
    dorvanetest::DorvaneTest::TearDown();
    Regsvr32({"/u", "/s", AddinDll()});
    EraseOffice();
    CoUninitialize();
  }

  static void EraseOffice() {
    for (const char* prog_id : kFakeOffice) dorvanetest::EraseOfficeProgId(prog_id);
    for (const char* host : kHosts) RegDeleteTreeW(HKEY_CURRENT_USER, widen(AddinKey(host)).c_str());
  }

  // Office 2016 with Access, as the version probe and the add-in's Access
  // probe find it.
  static void FakeOffice() {
    for (const char* prog_id : kFakeOffice) dorvanetest::RegisterOfficeProgId(prog_id);
  }

  // A Dorvane that COM started is not ours to close by its process: find it
  // by its tray window.
  void EndComStartedDorvane() {
    HWND tray = find_window({.class_name = "TForm2"}, 0ms);
    if (!tray || (dorvane_.running() && uidriver::window_process_id(tray) == dorvane_.id())) return;
    const DWORD id = uidriver::window_process_id(tray);
    PostMessageW(tray, WM_COMMAND, IDM_BEENDEN2, 0);
    if (HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, id)) {
      if (WaitForSingleObject(process, static_cast<DWORD>(uidriver::kDefaultTimeout.count())) != WAIT_OBJECT_0) TerminateProcess(process, 1);
      CloseHandle(process);
    }
  }

  // Dorvane started as the user starts it; its start-up registers the add-in
  // for the switched-on hosts of the installed Office (by default an Office
  // 2016 with every host switched on). Start-up ends only when the dial
  // window has been placed, so the cases start from a settled window.
  void StartDorvane(bool every_host = true) {
    if (every_host) {
      FakeOffice();
      for (const char* host : {"Microsoft Word", "Microsoft Excel", "Microsoft Access"}) Set("addins", host, "1");
    }
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_TRUE(WaitLabel1("ISDN Line 1"));
    FindToolbar();
    if (every_host) {
      for (const char* host : kHosts) {
        ASSERT_TRUE(wait_until([&] { return RegText(HKEY_CURRENT_USER, AddinKey(host), "FriendlyName") == "DorvaneAddinV2"; }))
            << host;
      }
    }
    ASSERT_TRUE(WaitPositioned());
  }

  // officehost as `host`; true once its control window answers.
  bool StartHost(const std::string& host, const std::string& world = "{}") {
    return office_.Start("addin2", {"/host", host}, world) && send_control(office_.Control(), "ribbon").ok &&
           office_.HasLine("host started");
  }

  // A property the host shows for a control ("label", "screentip", "visible").
  std::string Property(const std::string& id, const std::string& name) {
    const std::string reply = office_.Command("get " + id);
    const std::string key = "\n" + name + "=";
    const size_t at = reply.find(key);
    if (at == std::string::npos) return "<" + reply + ">";
    const size_t start = at + key.size();
    return reply.substr(start, reply.find('\n', start) - start);
  }

  // A manual dial from the ribbon while no Dorvane runs: COM starts one,
  // which dials `dest` on the line.
  void ManualDialStartsDorvane(const std::string& number, const std::string& dest) {
    EXPECT_EQ(office_.Command("change dvManualEdit " + number), "ok");
    EXPECT_EQ(office_.Command("press dvManualDial"), "ok");
    const auto made = WaitLog("lineMakeCallA");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->second.get("dest"), dest);
    EXPECT_NE(find_window({.class_name = "TMainform", .process_id = AnnouncedProcess()}, kWait), nullptr);
    ASSERT_TRUE(Command("hangup"));
    EXPECT_TRUE(office_.Quit());
  }

  dorvanetest::OfficeHost office_;
  Process notepad_;
};

// ---- registration ----------------------------------------------------------------------

TEST_F(Addin2Test, Regsvr32RegistersAndUnregistersClassProgIdTypeLibraryAndAddinKeys) {
  const std::string clsid = std::string("CLSID\\") + kClsid;
  const auto server = RegText(HKEY_CLASSES_ROOT, clsid + "\\InprocServer32", nullptr);
  ASSERT_TRUE(server);
  EXPECT_EQ(uidriver::narrow(widen(*server)).size() > 4 && _stricmp(server->c_str(), AddinDll().c_str()) == 0, true)
      << *server << " vs " << AddinDll();
  EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, clsid + "\\InprocServer32", "ThreadingModel"), "Apartment");
  EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, clsid + "\\ProgID", nullptr), "dorvaneaddin2.dorvaneaddin2_");
  EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, "dorvaneaddin2.dorvaneaddin2_\\CLSID", nullptr), kClsid);
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, std::string("TypeLib\\") + kLibid + "\\1.0"));
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "Interface\\{BB44ECA0-FA9D-413B-AFBB-CEDCBA1EDE4E}"));
  for (const char* host : kHosts) {
    SCOPED_TRACE(host);
    const std::string key = AddinKey(host);
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, key, "FriendlyName"), "Dorvane Office Addin");
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, key, "Description"), "Dorvane Office Addin");
    EXPECT_EQ(RegNumber(HKEY_CURRENT_USER, key, "LoadBehavior"), 3u);
    EXPECT_EQ(RegNumber(HKEY_CURRENT_USER, key, "CommandLineSafe"), 0u);
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, key, "ADXStartMode"), "NORMAL");
  }
  // The class can be made, by its ProgID, as Office makes it.
  CLSID made{};
  EXPECT_EQ(CLSIDFromProgID(L"Dorvaneaddin2.Dorvaneaddin2_", &made), S_OK);
  IUnknown* object = nullptr;
  ASSERT_EQ(CoCreateInstance(made, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object)), S_OK);
  object->Release();

  ASSERT_EQ(Regsvr32({"/u", "/s", AddinDll()}), std::optional<DWORD>(0));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, clsid));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "dorvaneaddin2.dorvaneaddin2_"));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, std::string("TypeLib\\") + kLibid + "\\1.0"));
  for (const char* host : kHosts) EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, AddinKey(host))) << host;
}

TEST_F(Addin2Test, TheCallbacksAnswerWithTheCaptionsAndPicturesOfBothLists) {
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(L"dorvaneaddin2.dorvaneaddin2_", &clsid), S_OK);
  dorvane::office::IDTExtensibility2* addin = nullptr;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, dorvane::office::kIID_IDTExtensibility2,
                             reinterpret_cast<void**>(&addin)),
            S_OK);
  FakeApplication word(L"Microsoft Word");
  ASSERT_EQ(addin->OnConnection(&word, dorvane::office::kConnectStartup, nullptr, nullptr), S_OK);
  ASSERT_EQ(addin->OnStartupComplete(nullptr), S_OK);

  auto call = [&](const wchar_t* callback, const std::string& control, VARIANT* result) {
    LPOLESTR name = const_cast<LPOLESTR>(callback);
    DISPID id = 0;
    HRESULT hr = addin->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return hr;
    FakeControl fake(control);
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_DISPATCH;
    arg.pdispVal = &fake;
    DISPPARAMS params{&arg, nullptr, 1, 0};
    return addin->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result, nullptr, nullptr);
  };
  VARIANT label;
  VariantInit(&label);
  ASSERT_EQ(call(L"GetLabel", "dvDial", &label), S_OK);
  ASSERT_EQ(label.vt, VT_BSTR);
  EXPECT_EQ(uidriver::narrow(label.bstrVal), "Dial");  // Word, in English
  VariantClear(&label);

  struct Case {
    const char* control;
    LONG size;
  } cases[] = {{"dvDial", 32},   {"dvInfo", 32},     {"dvAnswer", 32},     {"dvDrop", 32},     {"dvReferBack", 32},
               {"dvSwap", 32},   {"dvForward", 32},  {"dvActivate", 32},   {"dvManualDial", 32},
               {"dvMenu_1", 21}, {"dvMenuDial_1", 21}, {"dvMenuDrop_2", 21}, {"dvMenuAnswer_3", 21},
               {"dvMenuNumber5_1", 21}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    VARIANT image;
    VariantInit(&image);
    ASSERT_EQ(call(L"GetImage", c.control, &image), S_OK);
    ASSERT_EQ(image.vt, VT_DISPATCH);
    IPicture* picture = nullptr;
    ASSERT_EQ(image.pdispVal->QueryInterface(IID_IPicture, reinterpret_cast<void**>(&picture)), S_OK);
    SHORT type = 0;
    EXPECT_EQ(picture->get_Type(&type), S_OK);
    EXPECT_EQ(type, PICTYPE_BITMAP);
    OLE_HANDLE handle = 0;
    ASSERT_EQ(picture->get_Handle(&handle), S_OK);
    BITMAP bitmap{};
    ASSERT_NE(GetObjectW(reinterpret_cast<HBITMAP>(static_cast<UINT_PTR>(handle)), sizeof bitmap, &bitmap), 0);
    EXPECT_EQ(bitmap.bmWidth, c.size);
    EXPECT_EQ(bitmap.bmHeight, c.size);
    picture->Release();
    VariantClear(&image);
  }
  VARIANT none;
  VariantInit(&none);
  EXPECT_NE(call(L"GetImage", "dvManualEdit", &none), S_OK);  // the edit box has no picture
  EXPECT_EQ(call(L"NoSuchCallback", "dvDial", &none), DISP_E_UNKNOWNNAME);

  EXPECT_EQ(addin->OnDisconnection(dorvane::office::kDisconnectUserClosed, nullptr), S_OK);
  addin->Release();
}

// ---- loading and captions ----------------------------------------------------------------

TEST_F(Addin2Test, AfterDorvanesRegistrationEveryHostShowsTheTabInGermanAndEnglish) {
  struct Case {
    const char* language;
    const char* host;
    const char* dial;
    const char* dial_tip;
    const char* drop;
    const char* group;
  } cases[] = {
      {"0", "Outlook", "Kontakt anrufen", "Ausgewähltes Element anrufen", "Trennen", "Dorvane Steuerung"},
      {"0", "Word", "Anrufen", "Markierte Nummer anrufen", "Trennen", "Dorvane Steuerung"},
      {"0", "Excel", "Zelle anrufen", "Nummer in ausgewählter Zelle anrufen", "Trennen", "Dorvane Steuerung"},
      {"0", "Access", "Zelle anrufen", "Nummer in ausgewählter Zelle anrufen", "Trennen", "Dorvane Steuerung"},
      {"1", "Outlook", "Dial Contact", "Dial selected entry", "Drop", "Dorvane Controls"},
      {"1", "Word", "Dial", "Dial highlighted no.", "Drop", "Dorvane Controls"},
      {"1", "Excel", "Dial cell", "Dial no. in selected cell", "Drop", "Dorvane Controls"},
      {"1", "Access", "Dial cell", "Dial no. in selected cell", "Drop", "Dorvane Controls"},
  };
  // Dorvane's start-up writes the keys of the switched-on hosts.
  ASSERT_NO_FATAL_FAILURE(StartDorvane());
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.host) + " language " + c.language);
    Set("Program", "language", c.language);
    ASSERT_TRUE(StartHost(c.host));
    EXPECT_GE(office_.FindLine(std::string("addin ") + kKeyProgId + ": OnStartupComplete(custom) ok"), 0);
    EXPECT_EQ(Property("dvDial", "label"), c.dial);
    EXPECT_EQ(Property("dvDial", "screentip"), c.dial_tip);
    EXPECT_EQ(Property("dvDrop", "label"), c.drop);
    EXPECT_EQ(Property("dvGroup", "label"), c.group);
    EXPECT_EQ(Property("dvInfo", "label"), "Info");
    EXPECT_EQ(Property("dvSwap", "visible"), "false");
    EXPECT_EQ(Property("dvDialHighlighted", "visible"), "true");
    EXPECT_TRUE(uidriver::save_screenshot(
        uidriver::shot_path(std::string("addin2-") + c.host + "-" + (c.language[0] == '1' ? "en" : "de")), office_.MainWindow()));
    ASSERT_TRUE(office_.Quit());
  }

  // Drop and answer switched off: gone from the tab and from the submenu.
  Set("Program", "drop", "0");
  Set("Program", "answer", "0");
  ASSERT_TRUE(StartHost("Excel", R"({"excel": {"selection": [["0711 4455"]]}})"));
  EXPECT_EQ(Property("dvDrop", "visible"), "false");
  EXPECT_EQ(Property("dvAnswer", "visible"), "false");
  const std::string menu = office_.Command("context ContextMenuCell");
  EXPECT_NE(menu.find("dvMenuDrop_1\tDrop\thidden"), std::string::npos) << menu;
  EXPECT_NE(menu.find("dvMenuAnswer_1\tAnswer\thidden"), std::string::npos) << menu;
  EXPECT_NE(menu.find("dvMenuDialHighlighted_1\tDial highlighted no.\tvisible"), std::string::npos) << menu;
  EXPECT_TRUE(uidriver::save_screenshot(uidriver::shot_path("addin2-Excel-context-menu"), office_.MainWindow()));
  ASSERT_TRUE(office_.Quit());

  // Access switched off: Dorvane's next registration deletes its key, and an
  // add-in loaded anyway serves Access nothing.
  Set("addins", "Microsoft Access", "0");
  EndDorvane();
  ASSERT_NO_FATAL_FAILURE(StartDorvane(false));
  ASSERT_TRUE(wait_until([&] { return !KeyExists(HKEY_CURRENT_USER, AddinKey("Access")); }));
  ASSERT_TRUE(StartHost("Access"));
  EXPECT_LT(office_.FindLine(kKeyProgId), 0);
  ASSERT_TRUE(office_.Quit());
  ASSERT_EQ(Regsvr32({"/s", AddinDll()}), std::optional<DWORD>(0));
  ASSERT_TRUE(StartHost("Access"));
  EXPECT_TRUE(office_.HasLine(std::string("ribbon Microsoft.Access.Database: ") + kKeyProgId + " adds nothing"));
  EXPECT_NE(Property("dvDial", "label").find("error"), std::string::npos);
}

// ---- commands ------------------------------------------------------------------------------

TEST_F(Addin2Test, DropAnswerActivateAndManualDialReachTheRunningDorvane) {
  ASSERT_NO_FATAL_FAILURE(StartDorvane());
  ASSERT_TRUE(StartHost("Word"));

  // Manual dial: the trimmed text of the edit box.
  EXPECT_EQ(office_.Command("change dvManualEdit    0711 4711  "), "ok");
  EXPECT_EQ(Property("dvManualEdit", "text").rfind("   0711 4711", 0), 0u);
  EXPECT_EQ(office_.Command("press dvManualDial"), "ok");
  const auto made = WaitLog("lineMakeCallA");
  ASSERT_TRUE(made);
  EXPECT_EQ(made->second.get("dest"), "007114711");
  ASSERT_TRUE(Command("answer"));

  // Drop from the ribbon.
  EXPECT_EQ(office_.Command("press dvDrop"), "ok");
  EXPECT_TRUE(WaitLog("lineDrop", made->first));
  EXPECT_TRUE(WaitPanel1(" ")) << Panel1();

  // Answer from the ribbon, drop from the context submenu.
  ASSERT_TRUE(Command("ring 0711555"));
  ASSERT_TRUE(wait_until([&] { return Buttons() == "1100"; })) << Buttons();
  const size_t before_answer = LogSize();
  EXPECT_EQ(office_.Command("press dvAnswer"), "ok");
  EXPECT_TRUE(WaitLog("lineAnswer", before_answer));
  EXPECT_TRUE(WaitPanel1("Connected...0711555 ")) << Panel1();
  EXPECT_EQ(office_.Command("context ContextMenuText").rfind("ok", 0), 0u);
  const size_t before_drop = LogSize();
  EXPECT_EQ(office_.Command("press dvMenuDrop_1"), "ok");
  EXPECT_TRUE(WaitLog("lineDrop", before_drop));

  // Activate shows the dial window. The call's end comes first: it starts the
  // auto-hide, which would hide the window again right after Activate.
  ASSERT_TRUE(WaitPanel1(" ")) << Panel1();
  ShowWindow(dial_, SW_HIDE);
  ASSERT_TRUE(wait_until([&] { return !uidriver::is_visible(dial_); }));
  EXPECT_EQ(office_.Command("press dvActivate"), "ok");
  EXPECT_TRUE(wait_until([&] { return uidriver::is_visible(dial_); })) << "the dial window stayed hidden";

  // An empty edit box dials nothing; the press still succeeds.
  EXPECT_EQ(office_.Command("change dvManualEdit    "), "ok");
  EXPECT_EQ(office_.Command("press dvManualDial"), "ok");
  EXPECT_EQ(CountLog("lineMakeCallA"), 1u);
  EXPECT_TRUE(office_.Quit());
}

TEST_F(Addin2Test, TheFirstCommandStartsDorvaneWhenItIsNotRunning) {
  ASSERT_EQ(find_window({.class_name = "TMainform"}, 0ms), nullptr);
  ASSERT_TRUE(StartHost("Outlook"));
  ManualDialStartsDorvane("0711 222", "00711222");
}

TEST_F(Addin2Test, ACommandAfterDorvaneEndedMakesANewObjectThatStartsItAgain) {
  ASSERT_NO_FATAL_FAILURE(StartDorvane());
  ASSERT_TRUE(StartHost("Excel"));
  EXPECT_EQ(office_.Command("press dvActivate"), "ok");  // the add-in now holds Dorvane's object
  ASSERT_TRUE(wait_until([&] { return uidriver::is_visible(dial_); }));
  EndDorvane();
  ASSERT_FALSE(dorvane_.running());
  ASSERT_EQ(find_window({.class_name = "TMainform"}, 0ms), nullptr);

  // The old object fails; the repeat creates a new one, which starts Dorvane.
  ManualDialStartsDorvane("0711 444", "00711444");
}

// The object the add-in holds goes away (Dorvane ended or killed): the call
// on it fails, the add-in drops it and acquires a new object, the running
// object first. Two stand-ins of Dorvane's object play the old and the new
// one, so the case needs no real Dorvane: under Wine a killed server's class
// registration stays behind for the rest of the Wine session, and every later
// creation of Dorvane's class, in every later test, would fail (see
// testkit/officehost/README.md).
TEST_F(Addin2Test, AfterDorvaneWentTheRetryTakesTheRunningObjectFirst) {
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(L"Dorvane.Cdialer", &clsid), S_OK);
  auto calls = std::make_shared<std::vector<std::string>>();
  auto hooks = std::make_shared<dispatchkit::Hooks>();
  hooks->log = [calls](const dispatchkit::CallRecord& r) { calls->push_back(r.Line()); };
  auto standin = [&] {
    auto object = dispatchkit::Object::Create("Cdialer", hooks);
    object->Value("dialname", dispatchkit::Variant("")).Value("dialnumber", dispatchkit::Variant(""));
    for (const char* method : {"makecall", "activate"}) {
      object->Call(method, [](const dispatchkit::Args&) { return dispatchkit::Variant(); });
    }
    return object;
  };
  auto old_object = standin();
  DWORD cookie = 0;
  ASSERT_EQ(RegisterActiveObject(static_cast<IDispatch*>(old_object.Get()), clsid, ACTIVEOBJECT_STRONG, &cookie),
            S_OK);
  ASSERT_TRUE(StartHost("Excel"));
  EXPECT_EQ(office_.Command("press dvActivate"), "ok");  // the add-in now holds the old object
  EXPECT_EQ(calls->back(), "Cdialer.activate() -> Empty") << office_.Log();

  // The old object goes: off the table, and every call on it fails.
  RevokeActiveObject(cookie, nullptr);
  ASSERT_EQ(CoDisconnectObject(static_cast<IDispatch*>(old_object.Get()), 0), S_OK);
  auto new_object = standin();
  ASSERT_EQ(RegisterActiveObject(static_cast<IDispatch*>(new_object.Get()), clsid, ACTIVEOBJECT_STRONG, &cookie),
            S_OK);
  calls->clear();
  EXPECT_EQ(office_.Command("change dvManualEdit 0711 555"), "ok");
  EXPECT_EQ(office_.Command("press dvManualDial"), "ok");  // this thread answers the stand-in's calls meanwhile
  RevokeActiveObject(cookie, nullptr);
  EXPECT_EQ(*calls, (std::vector<std::string>{"Cdialer.dialname = \"Manual dial\"",
                                              "Cdialer.dialnumber = \"0711 555\"", "Cdialer.makecall() -> Empty"}))
      << office_.Log();
  EXPECT_TRUE(office_.Quit());
}

TEST_F(Addin2Test, WhenDorvaneCannotBeReachedOnlyManualDialAndTheTimerSayItFailed) {
  // Dorvane's class is gone: every creation fails.
  ASSERT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, L"Dorvane.Cdialer"), ERROR_SUCCESS);
  ASSERT_TRUE(StartHost("Word"));
  EXPECT_EQ(office_.Command("press dvDrop"), "ok");  // quietly
  EXPECT_EQ(office_.Command("press dvAnswer"), "ok");
  EXPECT_EQ(office_.Command("change dvManualEdit 0711 333"), "ok");
  EXPECT_EQ(office_.Command("press dvManualDial"), "error: the callback OnAction failed (see the log)");
  EXPECT_TRUE(office_.HasLine("callback Dorvaneaddin2.Dorvaneaddin2_ OnAction(control \"dvManualDial\""));

  // The timer's failure is shown in a message box over the host.
  EXPECT_EQ(office_.Command("press dvDialHighlighted"), "ok");
  HWND box = uidriver::find_message_box(office_.process().id(), kWait);
  ASSERT_NE(box, nullptr);
  const auto info = uidriver::read_message_box(box);
  ASSERT_TRUE(info);
  EXPECT_FALSE(info->text.empty());
  EXPECT_TRUE(uidriver::save_screenshot(uidriver::shot_path("addin2-timer-failure"), box));
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  EXPECT_TRUE(uidriver::wait_window_gone(box));
  EXPECT_EQ(uidriver::find_message_box(office_.process().id(), 1500ms), nullptr);  // one tick, one box
  EXPECT_EQ(CountLog("lineMakeCallA"), 0u);
  EXPECT_TRUE(office_.Quit());
}

// The user switches the add-in off while the message box of a failed tick
// is open: the box goes and the add-in lets go once its tick is over.
TEST_F(Addin2Test, SwitchedOffWhileTheTimersFailureIsShownTheBoxGoes) {
  ASSERT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, L"Dorvane.Cdialer"), ERROR_SUCCESS);
  ASSERT_TRUE(StartHost("Word"));
  EXPECT_EQ(office_.Command("press dvDialHighlighted"), "ok");
  HWND box = uidriver::find_message_box(office_.process().id(), kWait);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(TimerWindows(office_.process().id()), 1);  // made by the press
  EXPECT_EQ(office_.Command(std::string("unload ") + kKeyProgId), "ok\nbusy");
  EXPECT_TRUE(uidriver::wait_window_gone(box));
  EXPECT_TRUE(wait_until([&] { return office_.Command(std::string("library ") + kKeyProgId) == "ok\nfree"; }));
  EXPECT_TRUE(wait_until([&] { return TimerWindows(office_.process().id()) == 0; }));
  EXPECT_EQ(uidriver::find_message_box(office_.process().id(), 1500ms), nullptr);
  EXPECT_EQ(office_.FindLine("crash"), -1) << office_.Log();
  EXPECT_TRUE(office_.Quit());
}

TEST_F(Addin2Test, DialHighlightedMakesDorvaneDialNotepadsSelectionOnce) {
  ASSERT_NO_FATAL_FAILURE(StartDorvane());
  ASSERT_TRUE(StartHost("Word"));
  const std::string file = TempFile("addin2-notepad") + ".txt";
  const std::string text = "Bitte 0711 4711 anrufen";
  std::ofstream(file, std::ios::binary) << text;
  LaunchOptions options;
  wchar_t windows[MAX_PATH] = {};
  GetWindowsDirectoryW(windows, MAX_PATH);
  options.program = uidriver::narrow(windows) + "\\notepad.exe";
  options.args = {file};
  notepad_ = Process::start(options);
  ASSERT_TRUE(notepad_.started());
  HWND notepad = notepad_.main_window("Notepad", uidriver::kDefaultTimeout);
  ASSERT_NE(notepad, nullptr);
  HWND edit = uidriver::control_by_class(notepad, "Edit");
  ASSERT_NE(edit, nullptr);
  ASSERT_TRUE(wait_until([&] { return uidriver::text(edit) == text; }));
  ASSERT_TRUE(uidriver::activate(notepad, edit));
  DWORD_PTR ignored = 0;
  ASSERT_TRUE(SendMessageTimeoutW(edit, EM_SETSEL, 6, 15, SMTO_NORMAL, 30000, &ignored));

  // Two quick presses, from the ribbon and from the submenu: one dial.
  EXPECT_EQ(office_.Command("press dvDialHighlighted"), "ok");
  EXPECT_EQ(office_.Command("context ContextMenuText").rfind("ok", 0), 0u);
  EXPECT_EQ(office_.Command("press dvMenuDialHighlighted_1"), "ok");
  const auto made = WaitLog("lineMakeCallA");
  ASSERT_TRUE(made);
  EXPECT_EQ(made->second.get("dest"), "007114711");
  EXPECT_TRUE(office_.HasLine("callback Dorvaneaddin2.Dorvaneaddin2_ OnAction(control \"dvMenuDialHighlighted_1\""));
  // No second tick dials again (a bound of its own, longer than the timer's
  // interval: nothing is expected).
  EXPECT_FALSE(wait_until([&] { return CountLog("lineMakeCallA") > 1; }, 2500ms));
  EXPECT_EQ(CountLog("lineMakeCallA"), 1u);
  EXPECT_EQ(uidriver::text(edit), text);
}

TEST_F(Addin2Test, UnloadingWithTheTimerRunningLeavesNoTickAndNoCrash) {
  ASSERT_NO_FATAL_FAILURE(StartDorvane());
  ASSERT_TRUE(StartHost("Excel"));
  EXPECT_EQ(office_.Command("press dvDialHighlighted"), "ok");
  ASSERT_TRUE(office_.Quit());
  EXPECT_GE(office_.FindLine(std::string("addin ") + kKeyProgId + ": OnDisconnection(ext_dm_HostShutdown, custom) ok"), 0);
  EXPECT_EQ(office_.FindLine("crash"), -1);
  // No tick of the gone add-in dials (a bound of its own: nothing is expected).
  EXPECT_FALSE(wait_until([&] { return CountLog("lineMakeCallA") > 0; }, 2000ms));
}

// The user switches the add-in off while its Info dialog is open: the host
// disconnects and releases it from inside the dialog's message loop. The
// dialog goes, the host lives on, the add-in keeps itself alive until its
// callback is over and only then lets go of everything; switched on again,
// it dials.
TEST_F(Addin2Test, SwitchedOffWhileItsDialogIsOpenTheAddinEndsSafelyAndComesBack) {
  ASSERT_NO_FATAL_FAILURE(StartDorvane());
  ASSERT_TRUE(StartHost("Word"));
  // Timer1's window is made when the timer first runs, not at start-up.
  ASSERT_EQ(TimerWindows(office_.process().id()), 0);
  ASSERT_TRUE(send_control(office_.Control(), "press dvInfo", 0).reached);
  HWND info = find_window({.title = "Info", .process_id = office_.process().id(), .visible_only = true}, kWait);
  ASSERT_NE(info, nullptr);

  // Right after the release the running callback still holds the object.
  EXPECT_EQ(office_.Command(std::string("unload ") + kKeyProgId), "ok\nbusy");
  EXPECT_TRUE(uidriver::wait_window_gone(info));
  ASSERT_TRUE(office_.HasLine(std::string("addin ") + kKeyProgId + ": callback over, library free")) << office_.Log();
  // The callback that finished after the switch-off reports the disconnection
  // (RPC_E_DISCONNECTED), not a completed action.
  const int press = office_.FindLine(std::string("callback ") + kKeyProgId + " OnAction(control \"dvInfo\"");
  ASSERT_GE(press, 0) << office_.Log();
  EXPECT_NE(office_.LogLines()[press].find(" -> error 0x80010108"), std::string::npos) << office_.Log();
  EXPECT_TRUE(office_.process().running());
  EXPECT_EQ(office_.FindLine("crash"), -1);
  EXPECT_GE(office_.FindLine(std::string("addin ") + kKeyProgId + ": OnDisconnection(ext_dm_UserClosed, custom) ok"), 0);
  EXPECT_EQ(find_window({.title = "Info", .process_id = office_.process().id(), .visible_only = true}, 0ms), nullptr);

  // Switched on again: a new connection that works.
  EXPECT_EQ(office_.Command(std::string("load ") + kKeyProgId), "ok");
  EXPECT_EQ(Property("dvDial", "label"), "Dial");
  EXPECT_EQ(office_.Command("change dvManualEdit 0711 4711"), "ok");
  EXPECT_EQ(office_.Command("press dvManualDial"), "ok");
  const auto made = WaitLog("lineMakeCallA");
  ASSERT_TRUE(made);
  EXPECT_EQ(made->second.get("dest"), "007114711");
  ASSERT_TRUE(Command("hangup"));
  EXPECT_TRUE(office_.Quit());
  EXPECT_EQ(office_.FindLine("crash"), -1);
}

TEST_F(Addin2Test, InfoShowsTheVersionAndOnRequestTheLog) {
  for (const char* log : {"0", "1"}) {
    SCOPED_TRACE(std::string("log ") + log);
    Set("program", "log", log);
    ASSERT_TRUE(StartHost("Word"));
    ASSERT_TRUE(send_control(office_.Control(), "press dvInfo", 0).reached);
    HWND info = find_window({.title = "Info", .process_id = office_.process().id(), .visible_only = true}, kWait);
    ASSERT_NE(info, nullptr);
    const auto label = uidriver::control_text(info, 1020);
    ASSERT_TRUE(label);
    const std::string file = sizeof(void*) == 8 ? "dorvaneaddin264.dll" : "Dorvaneaddin2.dll";
    EXPECT_EQ(label->rfind("Dorvane CTI Addin (" + file + ") V.2.2.0.2\r\nCopyright (C) ", 0), 0u) << *label;
    HWND show_log = uidriver::control(info, 1021);
    EXPECT_EQ(uidriver::is_visible(show_log), log[0] == '1');
    if (log[0] == '1') {
      ASSERT_TRUE(uidriver::press_button(info, 1021));
      ASSERT_TRUE(wait_until([&] { return uidriver::is_visible(uidriver::control(info, 1022)); }));
      const RECT r = uidriver::window_rect(info);
      EXPECT_EQ(r.bottom - r.top, 411);
      EXPECT_TRUE(uidriver::save_screenshot(uidriver::shot_path("addin2-info-log"), info));
    }
    ASSERT_TRUE(uidriver::press_button(info, IDOK));
    EXPECT_TRUE(uidriver::wait_window_gone(info));
    EXPECT_TRUE(office_.HasLine("callback Dorvaneaddin2.Dorvaneaddin2_ OnAction(control \"dvInfo\""));
    ASSERT_TRUE(office_.Quit());
  }
}

}  // namespace


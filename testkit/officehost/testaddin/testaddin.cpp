// officetestaddin.dll: a minimal COM add-in for the Office host stand-in, as
// an Office add-in is built: IDTExtensibility2 for the connection,
// IRibbonExtensibility for its ribbon, and IDispatch through which the host
// finds its ribbon callbacks by name. What the callbacks do is chosen by each
// control's tag:
//   name        reads Application.Name
//   selection   reads what the user has selected, the way each host offers it
//   find:<addr> looks the address up in Outlook's default contacts folder
//   copy        copies Word's selection (Selection.Copy)
//   fail        fails the callback
//   crash       writes through a null pointer
//   invalidate  asks the host to get every label again
//   dialog      shows a message box of its own and waits for the user
// The answer (or the error's text) shows in the label of "btnAnswer".
// DORVANE_TESTADDIN_RIBBON = namespace | duplicate | attribute makes the
// ribbon XML broken in that way; DORVANE_TESTADDIN_FAIL = OnConnection makes
// the connection fail.
// DORVANE_TESTADDIN_MODE = commandbars plays a first-generation add-in: no
// ribbon; at connection it advises a sink on each event source of the host
// (Outlook's Application, Explorers and active explorer, Word's Application)
// and builds the bar "Test Kit Bar" (reused when the host still has it) with
// two buttons: "Dial" (icon and caption, a picture with its mask, two click
// sinks: the first answers S_OK, the second fails) and "Second" (one sink).
// Each click sink adds " +sink<n>" to the clicked button's tooltip. Like the
// add-in it stands for, its sinks keep no reference count and live inside the
// add-in object. DORVANE_TESTADDIN_SINK = plain gives sinks that lack their
// event interface; DORVANE_TESTADDIN_LEAVE = 1 leaves the first button's
// sinks advised at disconnection; DORVANE_TESTADDIN_BOX = OnConnection shows
// a message box inside OnConnection. The sink on Word's Application records
// each event it receives (event_log.h: DORVANE_TESTADDIN_EVENTS,
// DORVANE_TESTADDIN_CANCEL).
// Registration (regsvr32) writes the class and the per-user add-in keys of
// Outlook, Word, Excel and Access with LoadBehavior 3.
#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dispatchkit.h"
#include "event_log.h"
#include "late_bound.h"
#include "win/late_bound_com.h"
#include "win/office_interfaces.h"
#include "win/wide.h"

namespace {

using dispatchkit::Ref;
using dispatchkit::Variant;
using namespace dorvane::office;

// {5B0F5C1E-7A3D-4E52-9C1B-2F8D6A4E7B31}
constexpr CLSID kClsid = {0x5B0F5C1E, 0x7A3D, 0x4E52, {0x9C, 0x1B, 0x2F, 0x8D, 0x6A, 0x4E, 0x7B, 0x31}};
const wchar_t* const kProgId = L"DorvaneTest.OfficeAddin";
const char* const kHosts[] = {"Outlook", "Word", "Excel", "Access"};

std::atomic<long> g_objects{0};

std::string environment(const wchar_t* name) {
  wchar_t buf[256] = {};
  return GetEnvironmentVariableW(name, buf, 256) ? dorvane::win::Narrow(buf) : std::string();
}

std::string doubled_quotes(const std::string& s) {
  std::string out;
  for (char c : s) {
    out += c;
    if (c == '"') out += '"';
  }
  return out;
}

std::string xml_escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '"') out += "&quot;";
    else if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else out += c;
  }
  return out;
}

constexpr GUID office_iid(unsigned long first) {
  return {first, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
}
constexpr IID kButtonEvents = office_iid(0x000C0351);

// A sink as first-generation add-ins build them: no reference count, owned
// by the add-in object. `click` runs for DISPID 1 with the button.
class Sink final : public IDispatch {
 public:
  // `events`, when given, takes every host event (DISPID and arguments).
  Sink(const IID& iid, bool plain, std::function<HRESULT(IDispatch* ctrl)> click,
       std::function<HRESULT(DISPID, DISPPARAMS*)> events = {})
      : iid_(iid), plain_(plain), click_(std::move(click)), events_(std::move(events)) {}
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || (!plain_ && IsEqualIID(iid, iid_))) {
      *out = static_cast<IDispatch*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
    if (!(flags & DISPATCH_METHOD) || !params) return DISP_E_MEMBERNOTFOUND;
    if (events_) return events_(id, params);
    if (!click_ || id != 1) return S_OK;
    // Click(Ctrl, CancelDefault): the arguments come last first.
    if (params->cArgs != 2 || params->rgvarg[1].vt != VT_DISPATCH || params->rgvarg[0].vt != (VT_BYREF | VT_BOOL)) {
      return DISP_E_BADPARAMCOUNT;
    }
    return click_(params->rgvarg[1].pdispVal);
  }

  const IID& iid() const { return iid_; }

 private:
  IID iid_;
  bool plain_;
  std::function<HRESULT(IDispatch*)> click_;
  std::function<HRESULT(DISPID, DISPPARAMS*)> events_;
};

// One advised sink: where, and with which cookie.
struct Advised {
  Ref<IConnectionPoint> point;
  DWORD cookie = 0;
  bool leave = false;
};

// A small picture and its mask for the dial button: a green disc on red,
// the mask black on the disc (drawn) and white around it (transparent).
Ref<IDispatch> make_picture(bool mask) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 16, 16);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const bool disc = (x - 8) * (x - 8) + (y - 8) * (y - 8) <= 36;
      SetPixel(dc, x, y, mask ? (disc ? RGB(0, 0, 0) : RGB(255, 255, 255)) : (disc ? RGB(0, 160, 0) : RGB(220, 0, 0)));
    }
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  PICTDESC desc{};
  desc.cbSizeofstruct = sizeof desc;
  desc.picType = PICTYPE_BITMAP;
  desc.bmp.hbitmap = bitmap;
  Ref<IDispatch> picture;
  if (FAILED(OleCreatePictureIndirect(&desc, IID_IPictureDisp, TRUE, reinterpret_cast<void**>(picture.GetAddressOf())))) {
    DeleteObject(bitmap);
  }
  return picture;
}

class TestAddin final : public IDTExtensibility2, public IRibbonExtensibility {
 public:
  TestAddin() {
    ++g_objects;
    callbacks_ = dispatchkit::Object::Create("TestAddin");
    TestAddin* self = this;  // the table lives inside this object: no reference cycle
    auto control_of = [](const dispatchkit::Args& a, size_t i) {
      Ref<IRibbonControl> c;
      auto d = a[i].Dispatch();
      if (d) d->QueryInterface(kIID_IRibbonControl, reinterpret_cast<void**>(c.GetAddressOf()));
      if (!c) throw dispatchkit::Error(E_INVALIDARG, "not a ribbon control");
      return c;
    };
    auto text_of = [](HRESULT (STDMETHODCALLTYPE IRibbonControl::*get)(BSTR*), IRibbonControl* c) {
      BSTR b = nullptr;
      (c->*get)(&b);
      std::string s = b ? dorvane::win::Narrow(b) : std::string();
      SysFreeString(b);
      return s;
    };
    callbacks_
        ->Call("OnRibbonLoad",
               [self](const dispatchkit::Args& a) {
                 auto d = a[0].Dispatch();
                 if (d) d->QueryInterface(kIID_IRibbonUI, reinterpret_cast<void**>(self->ribbon_.ReleaseAndGetAddressOf()));
                 return Variant();
               })
        .Call("OnPress",
              [self, control_of, text_of](const dispatchkit::Args& a) {
                auto c = control_of(a, 0);
                self->presses_++;
                self->press(text_of(&IRibbonControl::get_Id, c.Get()), text_of(&IRibbonControl::get_Tag, c.Get()));
                return Variant();
              })
        .Call("OnChange",
              [self](const dispatchkit::Args& a) {
                self->typed_ = a.Text(1);
                self->answer_ = "typed " + self->typed_;
                return Variant();
              })
        .Call("GetText", [self](const dispatchkit::Args&) { return Variant(self->typed_); })
        .Call("GetScreentip",
              [control_of, text_of](const dispatchkit::Args& a) {
                return Variant("Tip of " + text_of(&IRibbonControl::get_Id, control_of(a, 0).Get()));
              })
        .Call("GetSupertip",
              [control_of](const dispatchkit::Args& a) {
                // What the host passes as the control's context.
                Ref<IDispatch> context;
                control_of(a, 0)->get_Context(context.GetAddressOf());
                auto object = dorvane::win::WrapDispatch(context.Get());
                if (!object) return Variant("no context");
                try {
                  return Variant("context class " + object->Get("Class").ToText());
                } catch (const dorvane::late::Error&) {
                  return Variant("context " + object->Get("Name").ToText());
                }
              })
        .Call("GetVisible",
              [control_of, text_of](const dispatchkit::Args& a) {
                return Variant(text_of(&IRibbonControl::get_Tag, control_of(a, 0).Get()) != "hidden");
              })
        .Call("GetLabel", [self, control_of, text_of](const dispatchkit::Args& a) {
          const std::string id = text_of(&IRibbonControl::get_Id, control_of(a, 0).Get());
          if (id == "btnAnswer") return Variant("Answer: " + self->answer_);
          if (id == "btnSequence") return Variant(self->sequence_);
          if (id == "grpTest") return Variant("Test Kit Controls");
          if (id.rfind("mnuDial", 0) == 0) {
            std::string shown;
            try {
              shown = self->selection();
            } catch (const dorvane::late::Error&) {
            }
            return Variant("Dial " + shown);
          }
          return Variant("Label of " + id);
        });
  }
  ~TestAddin() { --g_objects; }

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, kIID_IDTExtensibility2)) {
      *out = static_cast<IDTExtensibility2*>(this);
    } else if (IsEqualIID(iid, kIID_IRibbonExtensibility) && !first_generation_) {
      *out = static_cast<IRibbonExtensibility*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  // IDispatch: the callback table answers for both interfaces.
  STDMETHODIMP GetTypeInfoCount(UINT* count) override { return callbacks_->GetTypeInfoCount(count); }
  STDMETHODIMP GetTypeInfo(UINT i, LCID l, ITypeInfo** t) override { return callbacks_->GetTypeInfo(i, l, t); }
  STDMETHODIMP GetIDsOfNames(REFIID r, LPOLESTR* n, UINT c, LCID l, DISPID* ids) override {
    return callbacks_->GetIDsOfNames(r, n, c, l, ids);
  }
  STDMETHODIMP Invoke(DISPID id, REFIID r, LCID l, WORD f, DISPPARAMS* p, VARIANT* v, EXCEPINFO* e, UINT* a) override {
    return callbacks_->Invoke(id, r, l, f, p, v, e, a);
  }

  // IDTExtensibility2
  STDMETHODIMP OnConnection(IDispatch* application, int mode, IDispatch* self, SAFEARRAY**) override {
    sequence_ = "OnConnection(" + std::to_string(mode) + (self ? ", COMAddIn" : ", no COMAddIn") + ")";
    if (environment(L"DORVANE_TESTADDIN_FAIL") == "OnConnection") return E_FAIL;
    if (environment(L"DORVANE_TESTADDIN_BOX") == "OnConnection") {
      MessageBoxW(nullptr, L"Connecting.", L"Test Kit", MB_OK);
    }
    app_ = dorvane::win::WrapDispatch(application);
    // Which host's own Application interface the object answers.
    answer_ = "Application answers";
    const std::pair<const char*, IID> own[] = {{"Word", office_iid(0x00020970)},
                                               {"Excel", office_iid(0x000208D5)},
                                               {"Outlook", office_iid(0x00063001)}};
    for (const auto& [name, iid] : own) {
      Ref<IUnknown> probe;
      if (application && SUCCEEDED(application->QueryInterface(iid, reinterpret_cast<void**>(probe.GetAddressOf())))) {
        answer_ += std::string(" ") + name;
      }
    }
    try {
      host_ = app_->Get("Name").ToText();
    } catch (const dorvane::late::Error&) {
      return E_FAIL;
    }
    if (first_generation_) connect_first_generation();
    return S_OK;
  }
  STDMETHODIMP OnDisconnection(int mode, SAFEARRAY**) override {
    sequence_ += " OnDisconnection(" + std::to_string(mode) + ")";
    if (bar_) {  // the host's bars are still there to read
      try {
        testaddin::RecordNote("OnDisconnection: \"" + bar_->Get("Name").ToText() + "\" holds " +
                              bar_->Get("Controls").ToObject()->Get("Count").ToText() + " controls");
      } catch (const dorvane::late::Error& e) {
        testaddin::RecordNote("OnDisconnection: the bar cannot be read: " + e.text());
      }
      bar_.reset();
    }
    for (auto& a : advised_) {
      if (!a.leave) a.point->Unadvise(a.cookie);
    }
    advised_.clear();
    ribbon_.Reset();
    app_.reset();
    return S_OK;
  }
  STDMETHODIMP OnAddInsUpdate(SAFEARRAY**) override {
    sequence_ += " OnAddInsUpdate";
    return S_OK;
  }
  STDMETHODIMP OnStartupComplete(SAFEARRAY**) override {
    sequence_ += " OnStartupComplete";
    return S_OK;
  }
  STDMETHODIMP OnBeginShutdown(SAFEARRAY**) override {
    sequence_ += " OnBeginShutdown";
    return S_OK;
  }

  // IRibbonExtensibility
  STDMETHODIMP GetCustomUI(BSTR ribbon_id, BSTR* xml) override {
    if (!xml) return E_POINTER;
    const std::string id = ribbon_id ? dorvane::win::Narrow(ribbon_id) : std::string();
    *xml = SysAllocString(dorvane::win::Widen(custom_ui(id)).c_str());
    return S_OK;
  }

 private:
  // Advises `sink` on `source`'s connection point for its interface; failures
  // show in the host's log.
  void advise(IDispatch* source, Sink& sink, bool leave) {
    if (!source) return;
    Ref<IConnectionPointContainer> container;
    Ref<IConnectionPoint> point;
    DWORD cookie = 0;
    if (FAILED(source->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(container.GetAddressOf()))) ||
        FAILED(container->FindConnectionPoint(sink.iid(), point.GetAddressOf())) ||
        FAILED(point->Advise(static_cast<IDispatch*>(&sink), &cookie))) {
      return;
    }
    advised_.push_back({point, cookie, leave});
  }

  Sink& new_sink(const IID& iid, std::function<HRESULT(IDispatch*)> click = {},
                 std::function<HRESULT(DISPID, DISPPARAMS*)> events = {}) {
    sinks_.push_back(std::make_unique<Sink>(iid, environment(L"DORVANE_TESTADDIN_SINK") == "plain", std::move(click),
                                            std::move(events)));
    return *sinks_.back();
  }

  // The host's event sources, then the bar with its two buttons.
  void connect_first_generation() {
    using dorvane::late::Value;
    using dorvane::win::DispatchOf;
    try {
      const bool outlook = host_ == "Outlook";
      if (outlook) {
        advise(DispatchOf(app_), new_sink(office_iid(0x0006302C)), false);
        advise(DispatchOf(app_->Get("Explorers").ToObject()), new_sink(office_iid(0x00063078)), false);
      } else if (host_ == "Microsoft Word") {
        advise(DispatchOf(app_), new_sink(office_iid(0x000209FE), {}, [](DISPID id, DISPPARAMS* p) {
                 return testaddin::RecordEvent("ApplicationEvents2", id, p);
               }),
               false);
      }
      dorvane::late::ObjectPtr bars;
      if (outlook) {
        auto explorer = app_->Call("ActiveExplorer").ToObject();
        advise(DispatchOf(explorer), new_sink(office_iid(0x0006300F)), false);
        bars = explorer->Get("CommandBars").ToObject();
      } else {
        bars = app_->Get("CommandBars").ToObject();
      }
      dorvane::late::ObjectPtr bar;
      const long long count = bars->Get("Count").ToInteger();
      for (long long i = 1; i <= count; ++i) {
        auto b = bars->Get("Item", {Value::Of(i)}).ToObject();
        if (b->Get("Name").ToText() == "Test Kit Bar") bar = b;
      }
      if (!bar) bar = bars->Call("Add", {Value::Of("Test Kit Bar"), Value::Of(1), Value::Of(false), Value::Of(true)}).ToObject();
      bar_ = bar;
      auto controls = bar->Get("Controls").ToObject();
      const bool leave = environment(L"DORVANE_TESTADDIN_LEAVE") == "1";
      for (int k = 1; k <= 2; ++k) {
        dorvane::late::ObjectPtr button;
        if (controls->Get("Count").ToInteger() < k) {
          // Id, Parameter and Before left out, as optional arguments are.
          const Value missing = Value::ErrorValue(static_cast<std::int32_t>(DISP_E_PARAMNOTFOUND));
          button = controls->Call("Add", {Value::Of(1), missing, missing, missing, Value::Of(true)}).ToObject();
        } else {
          button = controls->Get("Item", {Value::Of(k)}).ToObject();
        }
        button->Put("Caption", Value::Of(k == 1 ? "Dial" : "Second"));
        button->Put("Style", Value::Of(k == 1 ? 3 : 2));
        if (k == 1) {
          auto picture = make_picture(false), mask = make_picture(true);
          button->Put("Picture", Value::Of(dorvane::win::WrapDispatch(picture.Get())));
          button->Put("Mask", Value::Of(dorvane::win::WrapDispatch(mask.Get())));
        }
        button->Put("TooltipText", Value::Of(k == 1 ? "Dial the selection" : "The second button"));
        const int sinks = k == 1 ? 2 : 1;
        for (int n = 1; n <= sinks; ++n) {
          const HRESULT answer = k == 1 && n == 2 ? E_FAIL : S_OK;
          advise(DispatchOf(button),
                 new_sink(kButtonEvents,
                          [n, answer](IDispatch* ctrl) {
                            try {
                              auto c = dorvane::win::WrapDispatch(ctrl);
                              c->Put("TooltipText", Value::Of(c->Get("TooltipText").ToText() + " +sink" + std::to_string(n)));
                            } catch (const dorvane::late::Error&) {
                              return E_UNEXPECTED;
                            }
                            return answer;
                          }),
                 leave && k == 1);
        }
      }
    } catch (const dorvane::late::Error& e) {
      answer_ = "error " + e.text();
    }
  }

  // What the user has selected, read through the add-ins' late-bound layer.
  std::string selection() {
    const dorvane::late::ObjectPtr& app = app_;
    if (host_ == "Outlook") {
      // The active window is an explorer when it answers for Outlook's
      // explorer interface; else it is an inspector showing one item.
      auto window = app->Get("ActiveWindow").ToObject();
      Ref<IUnknown> probe;
      if (FAILED(dorvane::win::DispatchOf(window)->QueryInterface(kIID_OutlookExplorer,
                                                                 reinterpret_cast<void**>(probe.GetAddressOf())))) {
        return window->Get("CurrentItem").ToObject()->Get("Subject").ToText();
      }
      auto explorer = app->Call("ActiveExplorer").ToObject();
      const long long type = explorer->Get("CurrentFolder").ToObject()->Get("DefaultItemType").ToInteger();
      auto item = explorer->Get("Selection").ToObject()->Call("Item", {dorvane::late::Value::Of(1)}).ToObject();
      return item->Get(type == 2 ? "FileAs" : "Subject").ToText();
    }
    if (host_ == "Microsoft Word") return app->Get("Selection").ToObject()->Get("Text").ToText();
    if (host_ == "Microsoft Excel") return app->Get("Selection").ToObject()->Get("Value").ToText();
    if (host_ == "Microsoft Access") {
      return app->Get("Screen").ToObject()->Get("ActiveControl").ToObject()->Get("Value").ToText();
    }
    throw dorvane::late::Error(E_FAIL, "unknown host " + host_);
  }

  void press(const std::string& id, const std::string& tag) {
    if (tag == "crash") {
      *static_cast<volatile int*>(nullptr) = 1;  // as a faulty add-in would
    }
    if (tag == "fail") throw dispatchkit::Error(E_FAIL, "The test add-in failed on purpose (" + id + ").");
    if (tag == "dialog") {
      MessageBoxW(nullptr, L"Press OK to go on.", L"Test Kit", MB_OK);
      answer_ = "dialog closed";
      return;
    }
    if (tag == "invalidate") {
      if (ribbon_) ribbon_->Invalidate();
      return;
    }
    try {
      if (tag == "name") {
        answer_ = app_->Get("Name").ToText();
      } else if (tag == "copy") {
        app_->Get("Selection").ToObject()->Call("Copy");
        answer_ = "copied";
      } else if (tag == "selection") {
        answer_ = selection();
      } else if (tag.rfind("find:", 0) == 0) {
        using dorvane::late::Value;
        auto ns = app_->Call("GetNamespace", {Value::Of("MAPI")}).ToObject();
        auto items = ns->Call("GetDefaultFolder", {Value::Of(10)}).ToObject()->Get("Items").ToObject();
        const Value found = items->Call("Find", {Value::Of("[Email1Address] = \"" + doubled_quotes(tag.substr(5)) + "\"")});
        answer_ = found.IsNothing() ? "nobody" : found.ToObject()->Get("FileAs").ToText();
      }
    } catch (const dorvane::late::Error& e) {
      answer_ = "error " + e.text();
    }
  }

  std::string custom_ui(const std::string& ribbon) const {
    const std::string broken = environment(L"DORVANE_TESTADDIN_RIBBON");
    std::string xml = "<customUI xmlns=\"";
    xml += broken == "namespace" ? "http://schemas.microsoft.com/office/2005/customui"
                                 : "http://schemas.microsoft.com/office/2009/07/customui";
    xml += "\" onLoad=\"OnRibbonLoad\"><ribbon><tabs><tab id=\"tabTest\" label=\"Test Kit\">";
    xml += "<group id=\"grpTest\" getLabel=\"GetLabel\">";
    xml += "<button id=\"btnName\" tag=\"name\" label=\"Host name\" size=\"large\" getScreentip=\"GetScreentip\" "
           "getSupertip=\"GetSupertip\" onAction=\"OnPress\"/>";
    xml += "<button id=\"btnSelection\" tag=\"selection\" label=\"Selection\" size=\"large\" onAction=\"OnPress\"/>";
    xml += "<button id=\"btnFind\" tag=\"find:" + xml_escape("o\"neil@example.com") +
           "\" label=\"Find contact\" onAction=\"OnPress\"/>";
    xml += "<button id=\"btnFail\" tag=\"fail\" label=\"Fail\" onAction=\"OnPress\"/>";
    xml += "<button id=\"btnDialog\" tag=\"dialog\" label=\"Dialog\" onAction=\"OnPress\"/>";
    xml += "<button id=\"btnCrash\" tag=\"crash\" label=\"Crash\" onAction=\"OnPress\"/>";
    xml += "<button id=\"btnCopy\" tag=\"copy\" label=\"Copy\" onAction=\"OnPress\"/>";
    xml += "<button id=\"btnHidden\" tag=\"hidden\" label=\"Hidden\" getVisible=\"GetVisible\" onAction=\"OnPress\"/>";
    xml += "<button id=\"btnAnswer\" tag=\"invalidate\" getLabel=\"GetLabel\" onAction=\"OnPress\"";
    xml += broken == "attribute" ? " colour=\"red\"/>" : "/>";
    xml += "<box id=\"";
    xml += broken == "duplicate" ? "btnAnswer" : "boxManual";
    xml += "\"><editBox id=\"edManual\" label=\"No.\" getText=\"GetText\" onChange=\"OnChange\"/>"
           "<button id=\"btnSequence\" getLabel=\"GetLabel\"/></box>";
    xml += "</group></tab></tabs></ribbon>";
    std::vector<std::string> menus;
    if (ribbon == "Microsoft.Outlook.Explorer") menus = {"ContextMenuContactItem", "ContextMenuMailItem"};
    if (ribbon == "Microsoft.Word.Document") menus = {"ContextMenuText"};
    if (ribbon == "Microsoft.Excel.Workbook") menus = {"ContextMenuCell"};
    if (!menus.empty()) {
      xml += "<contextMenus>";
      for (size_t i = 0; i < menus.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        xml += "<contextMenu idMso=\"" + menus[i] + "\"><menuSeparator id=\"sepTest" + n + "\"/>";
        xml += "<menu id=\"mnuTest" + n + "\" label=\"Test Kit\">";
        xml += "<button id=\"mnuDial" + n + "\" tag=\"selection\" getLabel=\"GetLabel\" onAction=\"OnPress\"/>";
        xml += "<button id=\"mnuHidden" + n + "\" tag=\"hidden\" label=\"Hidden entry\" getVisible=\"GetVisible\"/>";
        xml += "<button id=\"mnuContext" + n + "\" label=\"Context\" getSupertip=\"GetSupertip\"/>";
        xml += "</menu></contextMenu>";
      }
      xml += "</contextMenus>";
    }
    return xml + "</customUI>";
  }

  std::atomic<ULONG> refs_{1};
  const bool first_generation_ = environment(L"DORVANE_TESTADDIN_MODE") == "commandbars";
  std::vector<std::unique_ptr<Sink>> sinks_;
  std::vector<Advised> advised_;
  Ref<dispatchkit::Object> callbacks_;
  dorvane::late::ObjectPtr app_;
  dorvane::late::ObjectPtr bar_;  // the add-in's bar, first generation
  Ref<IRibbonUI> ribbon_;
  std::string host_, sequence_, answer_, typed_;
  int presses_ = 0;
};

dispatchkit::ClassEntry entry() {
  return {kClsid, kProgId, L"Dorvane test Office add-in", [] {
            Ref<IUnknown> u;
            // mingw's ComPtr::Attach adds a reference of its own: hand the
            // new object's one reference over directly.
            *u.ReleaseAndGetAddressOf() = static_cast<IDTExtensibility2*>(new TestAddin);
            return u;
          }};
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  return dispatchkit::GetClassObject({entry()}, clsid, iid, out);
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllCanUnloadNow() { return g_objects == 0 ? S_OK : S_FALSE; }

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllRegisterServer() {
  HRESULT hr = dispatchkit::RegisterServerClass(entry(), dispatchkit::ServerKind::InProc, dispatchkit::ThisModulePath());
  if (FAILED(hr)) return hr;
  for (const char* host : kHosts) {
    const std::wstring path = dorvane::win::Widen(std::string("Software\\Microsoft\\Office\\") + host + "\\AddIns\\") + kProgId;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
      return E_ACCESSDENIED;
    }
    const DWORD load = 3;
    const std::wstring name = L"Dorvane test add-in";
    RegSetValueExW(key, L"LoadBehavior", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&load), sizeof load);
    RegSetValueExW(key, L"FriendlyName", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                   static_cast<DWORD>((name.size() + 1) * sizeof(wchar_t)));
    RegSetValueExW(key, L"Description", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                   static_cast<DWORD>((name.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }
  return S_OK;
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllUnregisterServer() {
  for (const char* host : kHosts) {
    const std::wstring path = dorvane::win::Widen(std::string("Software\\Microsoft\\Office\\") + host + "\\AddIns\\") + kProgId;
    RegDeleteKeyW(HKEY_CURRENT_USER, path.c_str());
  }
  return dispatchkit::UnregisterServerClass(entry());
}

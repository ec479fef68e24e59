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
// a message box inside OnConnection.
// Every call into a host event sink (and into the click sinks) is written to
// the file DORVANE_TESTADDIN_LOG as "sink <interface> 0xF003 flags 1
// (<MAPIFolder>, ByRef False) named 0", objects named by the first Office
// interface they answer. DORVANE_TESTADDIN_CANCEL = 0xF003,... makes the sinks
// set every by-reference Boolean of those events to True (Cancel). At
// NewExplorer the add-in builds its bar in the new explorer and listens to
// it; at Close it reads the explorer's bars; at ItemContextMenuDisplay and
// FolderContextMenuDisplay it adds "Test Kit Dial" or "Test Kit Folder" to
// the menu; at ContextMenuClose it posts itself a message and notes when it
// arrives; at OnDisconnection it reads its bar once more. The sink on Word's
// Application also records each event in the form event_log.h describes
// (DORVANE_TESTADDIN_EVENTS, DORVANE_TESTADDIN_CANCEL_DOC).
// Registration (regsvr32) writes the class and the per-user add-in keys of
// Outlook, Word, Excel and Access with LoadBehavior 3.
#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dispatchkit.h"
#include "event_log.h"
#include "host_log.h"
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
constexpr IID kApplicationEvents11 = office_iid(0x0006302C);
constexpr IID kExplorersEvents = office_iid(0x00063078);
constexpr IID kExplorerEvents10 = office_iid(0x0006300F);
constexpr IID kWordApplicationEvents2 = office_iid(0x000209FE);

// Appends a line to the add-in's own log (DORVANE_TESTADDIN_LOG), if any.
void note(const std::string& line) {
  dorvane::officehost::HostLog(environment(L"DORVANE_TESTADDIN_LOG")).write(line);
}

// An argument as the log shows it: an object by the first Office interface
// it answers.
std::string describe(const VARIANT& v) {
  const VARTYPE base = v.vt & ~VT_BYREF;
  const bool ref = (v.vt & VT_BYREF) != 0;
  const std::string by = ref ? "ByRef " : "";
  if (base == VT_BOOL) {
    const VARIANT_BOOL b = ref ? *v.pboolVal : v.boolVal;
    return by + (b ? "True" : "False");
  }
  if (base == VT_I4) return by + std::to_string(ref ? *v.plVal : v.lVal);
  if (base == VT_BSTR) {
    const BSTR b = ref ? *v.pbstrVal : v.bstrVal;
    return by + "\"" + (b ? dorvane::win::Narrow(b) : std::string()) + "\"";
  }
  if (base == VT_DISPATCH) {
    IDispatch* d = ref ? *v.ppdispVal : v.pdispVal;
    if (!d) return by + "Nothing";
    const std::pair<const char*, IID> kinds[] = {
        {"Explorer", office_iid(0x00063003)},   {"MAPIFolder", office_iid(0x00063006)},
        {"Selection", office_iid(0x00063087)},  {"CommandBarButton", office_iid(0x000C030E)},
        {"CommandBar", office_iid(0x000C0304)}, {"Outlook Application", office_iid(0x00063001)}};
    for (const auto& [name, iid] : kinds) {
      Ref<IUnknown> probe;
      if (SUCCEEDED(d->QueryInterface(iid, reinterpret_cast<void**>(probe.GetAddressOf())))) return by + "<" + name + ">";
    }
    return by + "<object>";
  }
  if (base == VT_ERROR && !ref && v.scode == DISP_E_PARAMNOTFOUND) return "Missing";
  return by + "vt " + std::to_string(base);
}

// The DISPIDs whose by-reference Booleans the sinks set (Cancel).
bool cancels(DISPID id) {
  const std::string list = environment(L"DORVANE_TESTADDIN_CANCEL");
  for (size_t i = 0; i < list.size();) {
    const size_t end = std::min(list.find(',', i), list.size());
    if (std::strtol(list.substr(i, end - i).c_str(), nullptr, 0) == id) return true;
    i = end + 1;
  }
  return false;
}

// A sink as first-generation add-ins build them: no reference count, owned
// by the add-in object. Every call is noted; `handler` then answers it
// (S_OK when there is none).
class Sink final : public IDispatch {
 public:
  using Handler = std::function<HRESULT(DISPID id, DISPPARAMS& params)>;
  Sink(const IID& iid, std::string name, bool plain, Handler handler)
      : iid_(iid), name_(std::move(name)), plain_(plain), handler_(std::move(handler)) {}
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
    char head[64];
    wsprintfA(head, " 0x%04lX flags %u (", static_cast<unsigned long>(id), static_cast<unsigned>(flags));
    std::string line = "sink " + name_ + head;
    if (params) {
      // The arguments in the event's order (DISPPARAMS holds them last first).
      for (UINT i = params->cArgs; i-- > 0;) line += describe(params->rgvarg[i]) + (i ? ", " : "");
    }
    line += ") named " + std::to_string(params ? params->cNamedArgs : 0);
    if (!(flags & DISPATCH_METHOD) || !params) {
      note(line + " -> not a method call");
      return DISP_E_MEMBERNOTFOUND;
    }
    if (iid_ != kButtonEvents && cancels(id)) {
      for (UINT i = 0; i < params->cArgs; ++i) {
        if (params->rgvarg[i].vt == (VT_BYREF | VT_BOOL)) *params->rgvarg[i].pboolVal = VARIANT_TRUE;
      }
      line += " -> Cancel True";
    }
    note(line);
    return handler_ ? handler_(id, *params) : S_OK;
  }

  const IID& iid() const { return iid_; }

 private:
  IID iid_;
  std::string name_;
  bool plain_;
  Handler handler_;
};

// Click(Ctrl, CancelDefault) of a button's sink: the arguments come last first.
Sink::Handler on_click(std::function<HRESULT(IDispatch* ctrl)> click) {
  return [click = std::move(click)](DISPID id, DISPPARAMS& params) -> HRESULT {
    if (id != 1) return S_OK;
    if (params.cArgs != 2 || params.rgvarg[1].vt != VT_DISPATCH || params.rgvarg[0].vt != (VT_BYREF | VT_BOOL)) {
      return DISP_E_BADPARAMCOUNT;
    }
    return click(params.rgvarg[1].pdispVal);
  };
}

// The message the add-in posts itself at ContextMenuClose.
const wchar_t* const kPostClass = L"DorvaneTestAddinPost";
constexpr UINT kPosted = WM_APP + 7;

LRESULT CALLBACK post_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kPosted) {
    note("posted message delivered");
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

HMODULE this_module() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&post_proc), &module);
  return module;
}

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
    if (first_generation_) {
      note("OnDisconnection(" + std::to_string(mode) + "): " + read_bar());
      if (bar_) {  // the host's bars are still there to read
        try {
          testaddin::RecordNote("OnDisconnection: \"" + bar_->Get("Name").ToText() + "\" holds " +
                                bar_->Get("Controls").ToObject()->Get("Count").ToText() + " controls");
        } catch (const dorvane::late::Error& e) {
          testaddin::RecordNote("OnDisconnection: the bar cannot be read: " + e.text());
        }
      }
      if (post_window_) DestroyWindow(post_window_);
      post_window_ = nullptr;
      UnregisterClassW(kPostClass, this_module());
    }
    for (auto& a : advised_) {
      if (!a.leave) a.point->Unadvise(a.cookie);
    }
    advised_.clear();
    menu_entries_.clear();
    explorers_.clear();
    bar_.reset();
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
    if (first_generation_) note("OnBeginShutdown: " + read_bar());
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
    // The add-in stays connected to a source that drops it, as Office's own
    // add-ins do; the host's log shows the refusal.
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

  Sink& new_sink(const IID& iid, const char* name, Sink::Handler handler = {}) {
    sinks_.push_back(
        std::make_unique<Sink>(iid, name, environment(L"DORVANE_TESTADDIN_SINK") == "plain", std::move(handler)));
    return *sinks_.back();
  }

  // What the add-in's bar looks like now, or why it cannot be read.
  std::string read_bar() {
    if (!bar_) return "no bar";
    try {
      return "bar \"" + bar_->Get("Name").ToText() + "\" readable, " +
             std::to_string(bar_->Get("Controls").ToObject()->Get("Count").ToInteger()) + " controls";
    } catch (const dorvane::late::Error& e) {
      return "bar not readable: " + e.text();
    }
  }

  // Listens to an explorer: its Close reads the explorer's bars.
  void listen_to_explorer(const dorvane::late::ObjectPtr& explorer) {
    explorers_.push_back(explorer);
    advise(dorvane::win::DispatchOf(explorer),
           new_sink(kExplorerEvents10, "ExplorerEvents_10",
                    [explorer](DISPID id, DISPPARAMS&) {
                      if (id != 0xF008) return S_OK;
                      try {
                        note("Close: the explorer has " +
                             std::to_string(explorer->Get("CommandBars").ToObject()->Get("Count").ToInteger()) +
                             " bars");
                      } catch (const dorvane::late::Error& e) {
                        note("Close: the explorer's bars cannot be read: " + e.text());
                      }
                      return S_OK;
                    }),
           false);
  }

  // The Application's events: an entry of its own in each context menu, a
  // message posted at the menu's close.
  HRESULT application_event(DISPID id, DISPPARAMS& params) {
    using dorvane::late::Value;
    if ((id == 0xFB41 || id == 0xFB42) && params.cArgs == 2 && params.rgvarg[1].vt == VT_DISPATCH) {
      const std::string caption = id == 0xFB41 ? "Test Kit Dial" : "Test Kit Folder";
      try {
        auto menu = dorvane::win::WrapDispatch(params.rgvarg[1].pdispVal);
        const Value missing = Value::ErrorValue(static_cast<std::int32_t>(DISP_E_PARAMNOTFOUND));
        auto entry = menu->Get("Controls").ToObject()->Call("Add", {Value::Of(1), missing, missing, missing, Value::Of(true)}).ToObject();
        entry->Put("Caption", Value::Of(caption));
        Sink& sink = new_sink(kButtonEvents, "_CommandBarButtonEvents", on_click([caption](IDispatch*) {
                                note("clicked \"" + caption + "\"");
                                return S_OK;
                              }));
        Ref<IConnectionPointContainer> container;
        Ref<IConnectionPoint> point;
        DWORD cookie = 0;
        IDispatch* d = dorvane::win::DispatchOf(entry);
        if (SUCCEEDED(d->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(container.GetAddressOf()))) &&
            SUCCEEDED(container->FindConnectionPoint(kButtonEvents, point.GetAddressOf())) &&
            SUCCEEDED(point->Advise(static_cast<IDispatch*>(&sink), &cookie))) {
          menu_entries_.push_back(entry);
        }
      } catch (const dorvane::late::Error& e) {
        note("context menu entry failed: " + e.text());
      }
    }
    if (id == 0xFBA6) {
      // The host drops the menu with its entries; the add-in lets go of them.
      menu_entries_.clear();
      if (post_window_) PostMessageW(post_window_, kPosted, 0, 0);
    }
    return S_OK;
  }

  // Explorers' NewExplorer: the add-in's bar in the new explorer, and its events.
  HRESULT new_explorer(DISPID id, DISPPARAMS& params) {
    if (id != 0xF001 || params.cArgs != 1 || params.rgvarg[0].vt != VT_DISPATCH || !params.rgvarg[0].pdispVal) return S_OK;
    try {
      auto explorer = dorvane::win::WrapDispatch(params.rgvarg[0].pdispVal);
      const dorvane::late::Value active = app_->Call("ActiveExplorer");
      std::string which = "Nothing";
      if (!active.IsNothing()) {
        Ref<IUnknown> a, b;
        dorvane::win::DispatchOf(active.ToObject())->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(a.GetAddressOf()));
        params.rgvarg[0].pdispVal->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(b.GetAddressOf()));
        which = a.Get() == b.Get() ? "the new one" : "another one";
      }
      note("NewExplorer: ActiveExplorer is " + which);
      listen_to_explorer(explorer);
      build_bar(explorer->Get("CommandBars").ToObject(), false);
    } catch (const dorvane::late::Error& e) {
      note("NewExplorer failed: " + e.text());
    }
    return S_OK;
  }

  // The host's event sources, then the bar with its two buttons.
  void connect_first_generation() {
    using dorvane::late::Value;
    using dorvane::win::DispatchOf;
    try {
      const bool outlook = host_ == "Outlook";
      TestAddin* self = this;
      WNDCLASSW wc{};
      wc.lpfnWndProc = post_proc;
      wc.hInstance = this_module();
      wc.lpszClassName = kPostClass;
      RegisterClassW(&wc);
      post_window_ = CreateWindowExW(0, kPostClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
      if (outlook) {
        advise(DispatchOf(app_),
               new_sink(kApplicationEvents11, "ApplicationEvents_11",
                        [self](DISPID id, DISPPARAMS& p) { return self->application_event(id, p); }),
               false);
        advise(DispatchOf(app_->Get("Explorers").ToObject()),
               new_sink(kExplorersEvents, "ExplorersEvents",
                        [self](DISPID id, DISPPARAMS& p) { return self->new_explorer(id, p); }),
               false);
      } else if (host_ == "Microsoft Word") {
        advise(DispatchOf(app_),
               new_sink(kWordApplicationEvents2, "ApplicationEvents2",
                        [](DISPID id, DISPPARAMS& p) { return testaddin::RecordEvent("ApplicationEvents2", id, &p); }),
               false);
      }
      const bool leave = environment(L"DORVANE_TESTADDIN_LEAVE") == "1";
      if (!outlook) {
        bar_ = build_bar(app_->Get("CommandBars").ToObject(), leave);
        return;
      }
      // Each open explorer has bars of its own; one opened later comes with NewExplorer.
      auto explorers = app_->Get("Explorers").ToObject();
      const long long count = explorers->Get("Count").ToInteger();
      for (long long i = 1; i <= count; ++i) {
        auto explorer = explorers->Call("Item", {Value::Of(i)}).ToObject();
        listen_to_explorer(explorer);
        auto bar = build_bar(explorer->Get("CommandBars").ToObject(), leave);
        if (!bar_) bar_ = bar;
      }
    } catch (const dorvane::late::Error& e) {
      answer_ = "error " + e.text();
    }
  }

  // The bar "Test Kit Bar" in a window's collection (found again by name when
  // the host still has it) with its two buttons and their click sinks.
  dorvane::late::ObjectPtr build_bar(const dorvane::late::ObjectPtr& bars, bool leave) {
    using dorvane::late::Value;
    using dorvane::win::DispatchOf;
    dorvane::late::ObjectPtr bar;
    const long long count = bars->Get("Count").ToInteger();
    for (long long i = 1; i <= count; ++i) {
      auto b = bars->Get("Item", {Value::Of(i)}).ToObject();
      if (b->Get("Name").ToText() == "Test Kit Bar") bar = b;
    }
    if (!bar) bar = bars->Call("Add", {Value::Of("Test Kit Bar"), Value::Of(1), Value::Of(false), Value::Of(true)}).ToObject();
    auto controls = bar->Get("Controls").ToObject();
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
               new_sink(kButtonEvents, "_CommandBarButtonEvents",
                        on_click([n, answer](IDispatch* ctrl) {
                          try {
                            auto c = dorvane::win::WrapDispatch(ctrl);
                            c->Put("TooltipText", Value::Of(c->Get("TooltipText").ToText() + " +sink" + std::to_string(n)));
                          } catch (const dorvane::late::Error&) {
                            return E_UNEXPECTED;
                          }
                          return answer;
                        })),
               leave && k == 1);
      }
    }
    return bar;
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
  std::vector<dorvane::late::ObjectPtr> menu_entries_;  // the open context menu's entry of the add-in
  std::vector<dorvane::late::ObjectPtr> explorers_;     // the explorers it listens to
  dorvane::late::ObjectPtr bar_;                        // its bar in the first window
  HWND post_window_ = nullptr;
  Ref<dispatchkit::Object> callbacks_;
  dorvane::late::ObjectPtr app_;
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

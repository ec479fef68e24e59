// officetestaddin.dll: a minimal COM add-in for the Office host stand-in, as
// an Office add-in is built: IDTExtensibility2 for the connection,
// IRibbonExtensibility for its ribbon, and IDispatch through which the host
// finds its ribbon callbacks by name. What the callbacks do is chosen by each
// control's tag:
//   name        reads Application.Name
//   selection   reads what the user has selected, the way each host offers it
//   find:<addr> looks the address up in Outlook's default contacts folder
//   fail        fails the callback
//   crash       writes through a null pointer
//   invalidate  asks the host to get every label again
//   dialog      shows a message box of its own and waits for the user
// The answer (or the error's text) shows in the label of "btnAnswer".
// DORVANE_TESTADDIN_RIBBON = namespace | duplicate | attribute makes the
// ribbon XML broken in that way; DORVANE_TESTADDIN_FAIL = OnConnection makes
// the connection fail.
// Registration (regsvr32) writes the class and the per-user add-in keys of
// Outlook, Word, Excel and Access with LoadBehavior 3.
#include <windows.h>

#include <string>
#include <vector>

#include "dispatchkit.h"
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
    } else if (IsEqualIID(iid, kIID_IRibbonExtensibility)) {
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
    app_ = dorvane::win::WrapDispatch(application);
    try {
      host_ = app_->Get("Name").ToText();
    } catch (const dorvane::late::Error&) {
      return E_FAIL;
    }
    return S_OK;
  }
  STDMETHODIMP OnDisconnection(int mode, SAFEARRAY**) override {
    sequence_ += " OnDisconnection(" + std::to_string(mode) + ")";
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
  Ref<dispatchkit::Object> callbacks_;
  dorvane::late::ObjectPtr app_;
  Ref<IRibbonUI> ribbon_;
  std::string host_, sequence_, answer_, typed_;
  int presses_ = 0;
};

dispatchkit::ClassEntry entry() {
  return {kClsid, kProgId, L"Dorvane test Office add-in", [] {
            Ref<IUnknown> u;
            u.Attach(static_cast<IDTExtensibility2*>(new TestAddin));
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

// Tcocti2Addin: the add-in's COM object. Office connects it through
// IDTExtensibility2, asks it for its ribbon XML through IRibbonExtensibility
// and calls the XML's callbacks through IDispatch by name. The object owns
// the module (TAddInModule) of its host process and carries out what the
// module shows. No C++ exception leaves a COM method: a command's failure
// becomes the callback's failed result.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <olectl.h>
#include <ocidl.h>

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "addin_dll.h"
#include "addin_module.h"
#include "addin_ui_win.h"
#include "late_bound.h"
#include "resource.h"
#include "ribbon_controls.h"
#include "settings_store.h"
#include "text.h"
#include "win/com_object.h"
#include "win/folders_key.h"
#include "win/late_bound_com.h"
#include "win/office_interfaces.h"
#include "win/registry_settings.h"
#include "win/wide.h"

namespace dorvane::addin2::win {

namespace {

using dorvane::win::Narrow;
using dorvane::win::Widen;
using namespace dorvane::office;

// The callbacks the ribbon XML names, by dispatch id.
enum CallbackId : DISPID {
  kCbGetLabel = 101,
  kCbGetScreentip,
  kCbGetVisible,
  kCbGetImage,
  kCbGetText,
  kCbOnAction,
  kCbOnChange,
  kCbGetSupertip,
};

const std::pair<std::string_view, DISPID> kCallbackNames[] = {
    {callbacks::kGetLabel, kCbGetLabel},   {callbacks::kGetScreentip, kCbGetScreentip},
    {callbacks::kGetVisible, kCbGetVisible}, {callbacks::kGetImage, kCbGetImage},
    {callbacks::kGetText, kCbGetText},     {callbacks::kOnAction, kCbOnAction},
    {callbacks::kOnChange, kCbOnChange},   {callbacks::kGetSupertip, kCbGetSupertip},
};

// The Access probe: HKEY_CLASSES_ROOT\Access.Application\CLSID has a
// non-empty default value.
bool AccessInstalled() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, L"Access.Application\\CLSID", 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return false;
  }
  wchar_t value[128] = {};
  DWORD size = sizeof value - sizeof(wchar_t);
  DWORD type = 0;
  const LONG rc = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ) && value[0] != L'\0';
}

// GetVersion: the version resource of this very file, found by its module
// handle (never by a bare name the library search might resolve elsewhere).
std::string FileVersion() { return addincore::win::FileVersionOf(g_instance); }

int CurrentYear() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return now.wYear;
}

// The log's time stamp: short date, a blank, long time, as the user's locale
// writes them.
std::string NowText() {
  wchar_t date[80] = {}, time[80] = {};
  GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, date, 80);
  GetTimeFormatW(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, time, 80);
  return Narrow(date) + " " + Narrow(time);
}

std::string ControlId(const VARIANT& arg) {
  const VARIANT* v = &arg;
  if (v->vt == (VT_VARIANT | VT_BYREF) && v->pvarVal) v = v->pvarVal;
  IDispatch* dispatch = v->vt == VT_DISPATCH ? v->pdispVal : v->vt == (VT_DISPATCH | VT_BYREF) && v->ppdispVal ? *v->ppdispVal : nullptr;
  if (!dispatch) throw late::Error(E_INVALIDARG, "The callback got no ribbon control.");
  IRibbonControl* control = nullptr;
  std::string id;
  if (SUCCEEDED(dispatch->QueryInterface(kIID_IRibbonControl, reinterpret_cast<void**>(&control))) && control) {
    BSTR text = nullptr;
    const HRESULT hr = control->get_Id(&text);
    control->Release();
    if (SUCCEEDED(hr) && text) id = Narrow(text);
    SysFreeString(text);
    return id;
  }
  // A late-bound control: its Id property.
  return dorvane::win::WrapDispatch(dispatch)->Get("Id").ToText();
}

// A getter of the context submenu or one of its items.
bool IsSubmenuGetter(DISPID id, std::string_view control) {
  const std::string_view base = BaseId(control);
  return id != kCbOnAction && id != kCbOnChange && base.substr(0, ids::kMenu.size()) == ids::kMenu &&
         base != ids::kMenuSeparator;
}

// The ribbon XML as a BSTR, converted straight into the BSTR's own buffer.
BSTR XmlBstr(const std::string& text) {
  const int length = text.empty() ? 0
                                  : MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                                        nullptr, 0);
  BSTR out = SysAllocStringLen(nullptr, static_cast<UINT>(length));
  if (out && length > 0) {
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out, length);
  }
  return out;
}

std::string ArgText(const VARIANT& arg) { return dorvane::win::FromVariant(arg).ToText(); }

// A picture of one of the two lists as the ribbon takes it (IPictureDisp).
IDispatch* LoadPicture(const Picture& picture) {
  const int id = (picture.list == 1 ? IDB_RIBBON_FIRST : IDB_MENU_FIRST) + picture.index;
  HBITMAP bitmap = static_cast<HBITMAP>(LoadImageW(g_instance, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0,
                                                   LR_CREATEDIBSECTION));
  if (!bitmap) return nullptr;
  PICTDESC desc{};
  desc.cbSizeofstruct = sizeof desc;
  desc.picType = PICTYPE_BITMAP;
  desc.bmp.hbitmap = bitmap;
  IDispatch* out = nullptr;
  if (FAILED(OleCreatePictureIndirect(&desc, IID_IDispatch, TRUE, reinterpret_cast<void**>(&out)))) {
    DeleteObject(bitmap);
    return nullptr;
  }
  return out;
}

// One connection to a host, from OnConnection to its teardown: the user's
// settings, the module, Timer1 and the host's Application. It also carries
// out what its module shows, so that a module only ever reaches its own
// dialogs and timer.
class Connection final : public AddinUi, public SelectionUi {
 public:
  explicit Connection(std::function<void(Connection&)> tick)
      : settings_backend(HKEY_CURRENT_USER, L"software\\cti\\Dorvane"), settings(settings_backend) {
    ModulePorts ports;
    ports.settings = &settings;
    ports.binder = &binder;
    ports.ui = this;
    ports.access_installed = AccessInstalled;
    ports.get_version = FileVersion;
    ports.current_year = CurrentYear;
    ports.now_text = NowText;
    ports.file_name = kAddinFileName;
    ports.selection_ui = this;
    ports.open_folders_key = dorvane::addincore::win::OpenFoldersKey;
    timer = std::make_unique<Timer1Window>([this, tick = std::move(tick)] { tick(*this); });
    module = std::make_unique<TAddInModule>(std::move(ports));
  }
  // The teardown, once: the timer is stopped and the gate closed first, so
  // that a tick or call let in while the teardown waits finds nothing to do;
  // then the module's objects are released and the timer's window goes.
  ~Connection() {
    module->CutOff();
    module->Finalize();
    timer.reset();
    module.reset();
    application.reset();
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The host disconnected while a callback of this connection still runs.
  void CutOff() {
    module->CutOff();
    timer->Set(false);
  }

  // AddinUi
  void SetTimer1(bool enabled) override { timer->Set(enabled); }
  void ShowInfo(const std::string& text) override { ShowInfoDialog(*module, text); }

  // SelectionUi
  std::string ShowChooser(const NumberChoice& choice) override {
    ShowNumberChoice(*module, choice.memo1, choice.panel2, choice.item_index);
    return module->ChosenNumber;
  }
  void ShowMessage(const std::string& text) override { ShowInfoDialog(*module, text, false); }

  dorvane::win::ComBinder binder;
  dorvane::win::RegistrySettingsBackend settings_backend;
  SettingsStore settings;
  std::unique_ptr<Timer1Window> timer;
  std::unique_ptr<TAddInModule> module;
  late::ObjectPtr application;
  std::optional<Host> host;
  bool started = false;
};

class Tcocti2Addin final
    : public addincore::win::ComObject<Tcocti2Addin, IDTExtensibility2, IRibbonExtensibility> {
 public:
  Tcocti2Addin() = default;
  ~Tcocti2Addin() { Disconnect(); }

  // IUnknown and IDispatch come from the base.
  void* OwnInterface(REFIID iid) {
    if (IsEqualIID(iid, kIID_IDTExtensibility2) || IsEqualIID(iid, kIID_idorvaneaddin2_)) {
      return static_cast<IDTExtensibility2*>(this);
    }
    if (IsEqualIID(iid, kIID_IRibbonExtensibility)) return static_cast<IRibbonExtensibility*>(this);
    return nullptr;
  }

  // IDispatch: the ribbon's callbacks by name.
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (!names || !ids) return E_POINTER;
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) {
      ids[i] = DISPID_UNKNOWN;
      try {
        const std::string name = names[i] ? Narrow(names[i]) : std::string();
        for (const auto& [callback, id] : kCallbackNames) {
          if (i == 0 && EqualsIgnoreCase(name, callback)) ids[i] = id;
        }
      } catch (...) {
        return E_OUTOFMEMORY;
      }
      if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
  }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO* info,
                      UINT*) override {
    CallScope scope(*this);
    try {
      return Callback(id, params, result);
    } catch (const late::Error& e) {
      return Failed(info, e.hresult(), e.what());
    } catch (const std::exception& e) {
      return Failed(info, E_FAIL, e.what());
    } catch (...) {
      return Failed(info, E_FAIL, "The add-in failed.");
    }
  }

  // IDTExtensibility2
  STDMETHODIMP OnConnection(IDispatch* application, int mode, IDispatch*, SAFEARRAY**) override {
    CallScope scope(*this);
    try {
      Disconnect();
      auto made = std::make_unique<Connection>([this](Connection& c) { Timer1Tick(c); });
      Connection& c = *made;
      connection_ = std::move(made);
      c.module->adxCOMAddInModuleCreate();
      c.application = dorvane::win::WrapDispatch(application);
      if (c.application) {
        try {
          const auto host = HostFromApplicationName(c.application->Get("Name").ToText());
          if (host && c.module->Serves(*host)) c.host = host;
        } catch (const late::Error&) {
          // A host that does not say its name is not served.
        }
      }
      // Connected after the host's start: its start-up is already complete.
      if (mode != kConnectStartup) StartupComplete();
      return S_OK;
    } catch (...) {
      Disconnect();
      return E_FAIL;
    }
  }
  STDMETHODIMP OnDisconnection(int, SAFEARRAY**) override {
    CallScope scope(*this);
    try {
      Disconnect();
      return S_OK;
    } catch (...) {
      return E_FAIL;
    }
  }
  STDMETHODIMP OnAddInsUpdate(SAFEARRAY**) override { return S_OK; }
  STDMETHODIMP OnStartupComplete(SAFEARRAY**) override {
    CallScope scope(*this);
    try {
      StartupComplete();
    } catch (...) {
    }
    return S_OK;
  }
  STDMETHODIMP OnBeginShutdown(SAFEARRAY**) override { return S_OK; }

  // IRibbonExtensibility
  STDMETHODIMP GetCustomUI(BSTR ribbon_id, BSTR* xml) override {
    if (!xml) return E_POINTER;
    *xml = nullptr;
    CallScope scope(*this);
    try {
      std::string text;
      if (connection_ && connection_->host) text = CustomUiXml(ribbon_id ? Narrow(ribbon_id) : std::string());
      *xml = XmlBstr(text);
      return *xml ? S_OK : E_OUTOFMEMORY;
    } catch (...) {
      return E_FAIL;
    }
  }

 private:
  // Every call from the host (and Timer1's tick) runs inside one: the object
  // holds a reference on itself, so that a host releasing it meanwhile does
  // not free it under the call, and counts the calls running, so that a
  // disconnection in a nested message loop (a modal dialog, an outgoing
  // call) tears the connection down only once the outermost call returns.
  class CallScope {
   public:
    explicit CallScope(Tcocti2Addin& addin) : addin_(addin) {
      addin_.AddRef();
      ++addin_.depth_;
    }
    ~CallScope() {
      if (--addin_.depth_ == 0) addin_.EndRetired();
      addin_.Release();  // may free the object: nothing follows
    }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

   private:
    Tcocti2Addin& addin_;
  };

  void StartupComplete() {
    Connection* c = connection_.get();
    if (!c || !c->host || c->started) return;
    c->started = true;
    c->module->adxCOMAddInModuleAddInStartupComplete(*c->host, c->application);
  }

  // The connection ends. With a callback still running (in a nested message
  // loop) it is cut off instead: the add-in's dialogs are ended so that the
  // loop returns, the callback reaches nothing outside any more, and the
  // teardown waits for the outermost callback to return.
  void Disconnect() {
    if (!connection_) return;
    // The one step that can fail comes first: the connection stays as it is.
    if (depth_ > 1) retired_.reserve(retired_.size() + 1);
    std::unique_ptr<Connection> old = std::move(connection_);
    if (depth_ <= 1) {  // only the caller runs (or none: the object's end)
      old.reset();
      return;
    }
    old->CutOff();
    retired_.push_back(std::move(old));
    EndAddinDialogs();
  }

  void EndRetired() {
    // Taken out first: a teardown that waits can let a new call in.
    std::vector<std::unique_ptr<Connection>> ending;
    ending.swap(retired_);
    ending.clear();
  }

  void Timer1Tick(Connection& c) {
    CallScope scope(*this);
    try {
      c.module->OnTimer1Tick();
    } catch (const std::exception& e) {
      // The timer's failure is shown, as the class library shows an error
      // that leaves a timer event; never once the host let the add-in go.
      try {
        if (!c.module->cut_off()) ShowTimerFailure(e.what());
      } catch (...) {
      }
    } catch (...) {
    }
  }

  HRESULT Callback(DISPID id, DISPPARAMS* params, VARIANT* result) {
    if (!params) return E_INVALIDARG;
    if (!connection_) return E_UNEXPECTED;
    // The module of this connection, kept even when the host disconnects
    // while the callback runs.
    TAddInModule& module = *connection_->module;
    const UINT count = params->cArgs;
    auto arg = [&](UINT i) -> const VARIANT& { return params->rgvarg[count - 1 - i]; };  // in call order
    if (count < 1) return DISP_E_BADPARAMCOUNT;
    const std::string control = ControlId(arg(0));
    // The context submenu adapts itself whenever the host asks it for a property.
    if (IsSubmenuGetter(id, control)) module.adxRibbonContextMenu1Controls1Controls0PropertyChanging();
    VARIANT ignored;
    VariantInit(&ignored);
    VARIANT* out = result ? result : &ignored;
    switch (id) {
      case kCbGetLabel:
      case kCbGetScreentip:
      case kCbGetSupertip:
      case kCbGetText: {
        const ControlText& text = module.Text(control);
        const std::string& value = id == kCbGetLabel       ? text.label
                                   : id == kCbGetScreentip ? text.screentip
                                   : id == kCbGetSupertip  ? text.supertip
                                                           : module.ManualDialText();
        out->vt = VT_BSTR;
        out->bstrVal = SysAllocString(Widen(value).c_str());
        break;
      }
      case kCbGetVisible:
        out->vt = VT_BOOL;
        out->boolVal = module.Text(control).visible ? VARIANT_TRUE : VARIANT_FALSE;
        break;
      case kCbGetImage: {
        const auto picture = PictureOf(control);
        IDispatch* image = picture ? LoadPicture(*picture) : nullptr;
        if (!image) return E_FAIL;
        out->vt = VT_DISPATCH;
        out->pdispVal = image;
        break;
      }
      case kCbOnAction:
        module.OnAction(control);
        break;
      case kCbOnChange:
        if (count < 2) return DISP_E_BADPARAMCOUNT;
        module.OnChange(control, ArgText(arg(1)));
        break;
      default:
        return DISP_E_MEMBERNOTFOUND;
    }
    VariantClear(&ignored);
    // A callback the host disconnected meanwhile did not complete: no result.
    if (module.cut_off()) {
      VariantClear(out);
      return kDisconnected;
    }
    return S_OK;
  }

  static HRESULT Failed(EXCEPINFO* info, HRESULT hr, const std::string& text) {
    if (!info) return hr;
    *info = EXCEPINFO{};
    info->scode = hr;
    info->bstrSource = SysAllocString(L"dorvaneaddin2");
    info->bstrDescription = SysAllocString(Widen(text).c_str());
    return DISP_E_EXCEPTION;
  }

  int depth_ = 0;  // host calls and ticks running, nested ones included
  std::unique_ptr<Connection> connection_;
  std::vector<std::unique_ptr<Connection>> retired_;  // cut off, torn down when depth_ returns to 0
};

}  // namespace

IUnknown* NewAddinObject() { return static_cast<IDTExtensibility2*>(new Tcocti2Addin); }

}  // namespace dorvane::addin2::win

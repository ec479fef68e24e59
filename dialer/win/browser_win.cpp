#include "browser_win.h"

#include <windows.h>
#include <oaidl.h>
#include <objbase.h>
#include <oleauto.h>

#include <string>
#include <utility>

#include "win/com_ptr.h"
#include "win/wide.h"

namespace dorvane::win {

namespace {

class AutomationBrowser : public Browser {
 public:
  explicit AutomationBrowser(ComRef<IDispatch> object) : object_(std::move(object)) {}

  bool SetVisible(bool visible) override {
    OwnedVariant arg;
    arg.v.vt = VT_BOOL;
    arg.v.boolVal = visible ? VARIANT_TRUE : VARIANT_FALSE;
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{&arg.v, &named, 1, 1};
    return Invoke(L"Visible", DISPATCH_PROPERTYPUT, params, nullptr);
  }

  bool Navigate(const std::string& url) override {
    OwnedVariant arg;
    arg.v.vt = VT_BSTR;
    arg.v.bstrVal = SysAllocString(Widen(url).c_str());
    DISPPARAMS params{&arg.v, nullptr, 1, 0};
    return Invoke(L"Navigate", DISPATCH_METHOD, params, nullptr);
  }

  bool OwnWindowExists() override {
    HWND window = Window();
    if (window == nullptr || !IsWindow(window)) return false;
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return std::wstring(name) == kBrowserWindowClass;
  }

  void BringOwnWindowForward() override {
    if (HWND window = Window()) SetForegroundWindow(window);
  }

 private:
  HWND Window() {
    OwnedVariant result;
    DISPPARAMS params{nullptr, nullptr, 0, 0};
    if (!Invoke(L"HWND", DISPATCH_PROPERTYGET, params, &result.v)) return nullptr;
    switch (result.v.vt) {
      case VT_I4: return reinterpret_cast<HWND>(static_cast<INT_PTR>(result.v.lVal));
      case VT_UI4: return reinterpret_cast<HWND>(static_cast<UINT_PTR>(result.v.ulVal));
      case VT_I8: return reinterpret_cast<HWND>(static_cast<INT_PTR>(result.v.llVal));
      case VT_UI8: return reinterpret_cast<HWND>(static_cast<UINT_PTR>(result.v.ullVal));
      default: return nullptr;
    }
  }

  bool Invoke(const wchar_t* member, WORD flags, DISPPARAMS& params, VARIANT* result) {
    DISPID id = 0;
    LPOLESTR name = const_cast<LPOLESTR>(member);
    if (FAILED(object_->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id))) return false;
    return SUCCEEDED(object_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, nullptr, nullptr));
  }

  ComRef<IDispatch> object_;
};

}  // namespace

std::unique_ptr<Browser> AutomationBrowserFactory::CreateBrowser() {
  static const bool com_ready = [] {
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    return SUCCEEDED(hr) || hr == RPC_E_CHANGED_MODE;
  }();
  if (!com_ready) return nullptr;
  CLSID clsid{};
  if (FAILED(CLSIDFromProgID(kBrowserProgId, &clsid))) return nullptr;
  ComRef<IDispatch> object;
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER | CLSCTX_INPROC_SERVER, IID_IDispatch,
                              reinterpret_cast<void**>(object.out()))) ||
      !object) {
    return nullptr;
  }
  return std::make_unique<AutomationBrowser>(std::move(object));
}

}  // namespace dorvane::win

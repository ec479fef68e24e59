// DVCTIAddin_: the add-in object Office creates and connects through
// IDTExtensibility2. It owns one T and hands it the host's calls; every call
// returns success to the host, and no C++ exception leaves a COM method.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <atomic>
#include <memory>

#include "addin_glue.h"
#include "win/inproc_server.h"
#include "win/late_bound_com.h"
#include "win/office_interfaces.h"

namespace dorvane::comaddin::win {

namespace {

using namespace dorvane::office;

class AddinObject final : public IDTExtensibility2 {
 public:
  AddinObject() : t_(std::make_shared<T>(Process())) {}

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, kIID_IDTExtensibility2) ||
        IsEqualIID(iid, ToGuid(kIID_DVICTIAddin_))) {
      *out = static_cast<IDTExtensibility2*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refs_); }
  STDMETHODIMP_(ULONG) Release() override {
    const long n = --refs_;
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }

  // IDispatch: the interface has no members of its own to call by name.
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* ids) override {
    if (ids)
      for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }

  // IDTExtensibility2
  STDMETHODIMP OnConnection(IDispatch* application, int, IDispatch*, SAFEARRAY**) override {
    return Guarded([&] { t_->OnConnection(dorvane::win::WrapDispatch(application)); });
  }
  STDMETHODIMP OnDisconnection(int mode, SAFEARRAY**) override {
    return Guarded([&] { t_->OnDisconnection(mode); });
  }
  STDMETHODIMP OnAddInsUpdate(SAFEARRAY**) override { return S_OK; }
  STDMETHODIMP OnStartupComplete(SAFEARRAY**) override { return S_OK; }
  STDMETHODIMP OnBeginShutdown(SAFEARRAY**) override {
    return Guarded([&] { t_->OnBeginShutdown(); });
  }

 private:
  // The host may let the object go while a call waits in a modal window:
  // the call holds it until it returns.
  template <typename F>
  HRESULT Guarded(F&& call) {
    AddRef();
    try {
      call();
    } catch (...) {
    }
    Release();
    return S_OK;
  }

  dorvane::addincore::win::LiveObject live_;
  std::atomic<long> refs_{1};
  std::shared_ptr<T> t_;
};

}  // namespace

IUnknown* NewAddinObject() { return static_cast<IDTExtensibility2*>(new AddinObject); }

}  // namespace dorvane::comaddin::win

// DVCTIAddin_: the add-in object Office creates and connects through
// IDTExtensibility2. It owns one T and hands it the host's calls; every call
// returns success to the host, and no C++ exception leaves a COM method.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <memory>

#include "addin_glue.h"
#include "win/com_object.h"
#include "win/late_bound_com.h"
#include "win/office_interfaces.h"

namespace dorvane::comaddin::win {

namespace {

using namespace dorvane::office;

class AddinObject final : public addincore::win::ComObject<AddinObject, IDTExtensibility2> {
 public:
  AddinObject() : t_(std::make_shared<T>(Process())) {}

  // IUnknown and IDispatch come from the base; IDispatch has no members of
  // its own to call by name.
  void* OwnInterface(REFIID iid) {
    if (IsEqualIID(iid, kIID_IDTExtensibility2) || IsEqualIID(iid, ToGuid(kIID_DVICTIAddin_))) {
      return static_cast<IDTExtensibility2*>(this);
    }
    return nullptr;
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

  std::shared_ptr<T> t_;
};

}  // namespace

IUnknown* NewAddinObject() { return static_cast<IDTExtensibility2*>(new AddinObject); }

}  // namespace dorvane::comaddin::win

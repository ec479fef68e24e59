// The sinks' COM side: a reference-counted dispatch object per connection
// that turns the host's Invoke into a DispCall for the portable sink, and
// the connection itself (the host's connection point, the cookie). The COM
// object holds its sink weakly: once the add-in let the sink go, a late call
// finds nothing to run, and the object keeps the DLL loaded while the host
// holds it.
#include <windows.h>
#include <objbase.h>
#include <ocidl.h>
#include <olectl.h>
#include <oleauto.h>

#include "addin_glue.h"
#include "host_gate.h"
#include "win/com_object.h"
#include "win/com_ptr.h"
#include "win/late_bound_com.h"

namespace dorvane::comaddin::win {

namespace {

IDispatch* HostDispatch(const late::ObjectPtr& object) {
  return object ? dorvane::win::DispatchOf(addincore::Ungated(object)) : nullptr;
}

// The interface pointer an object argument carries, if any.
IUnknown* ObjectOf(const VARIANT& v) {
  switch (v.vt) {
    case VT_DISPATCH:
      return v.pdispVal;
    case VT_UNKNOWN:
      return v.punkVal;
    case VT_DISPATCH | VT_BYREF:
      return v.ppdispVal ? *v.ppdispVal : nullptr;
    case VT_UNKNOWN | VT_BYREF:
      return v.ppunkVal ? *v.ppunkVal : nullptr;
    default:
      return nullptr;
  }
}

SinkArg ArgOf(VARIANT& v) {
  SinkArg arg;
  arg.vt = v.vt;
  try {
    arg.value = dorvane::win::FromVariant(v);
  } catch (const late::Error&) {
    // A value that cannot be read stays Empty; its type decides the checks.
  }
  if (IUnknown* object = ObjectOf(v)) {
    arg.supports = [object](const Guid& iid) {
      IUnknown* asked = nullptr;
      if (FAILED(object->QueryInterface(ToGuid(iid), reinterpret_cast<void**>(&asked))) || !asked) return false;
      asked->Release();
      return true;
    };
  }
  if (v.vt == (VT_BOOL | VT_BYREF) && v.pboolVal) {
    VARIANT_BOOL* target = v.pboolVal;
    arg.write = [target](const late::Value& value) { *target = value.ToBool() ? VARIANT_TRUE : VARIANT_FALSE; };
  } else if (v.vt == (VT_VARIANT | VT_BYREF) && v.pvarVal) {
    VARIANT* target = v.pvarVal;
    arg.write = [target](const late::Value& value) { dorvane::win::ToVariant(value, target); };
  }
  return arg;
}

class ComSink final : public addincore::win::ComObject<ComSink, IDispatch> {
 public:
  explicit ComSink(const std::shared_ptr<SinkBase>& sink) : sink_(sink), iid_(ToGuid(sink->SinkIID())) {}

  void* OwnInterface(REFIID iid) { return IsEqualIID(iid, iid_) ? static_cast<IDispatch*>(this) : nullptr; }

  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return IsEqualIID(iid_, ToGuid(iid::kCommandBarButtonEvents)) ? S_OK : E_NOTIMPL;
  }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }

  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                      UINT* arg_error) override {
    try {
      // Held for the call: a handler may wait in a modal window meanwhile.
      const std::shared_ptr<SinkBase> sink = sink_.lock();
      if (!sink) return S_OK;  // let go by the add-in: nothing runs
      DispCall call;
      call.dispid = id;
      call.flags = flags;
      if (params) {
        if (params->cArgs && !params->rgvarg) return E_INVALIDARG;
        if (params->cNamedArgs && !params->rgdispidNamedArgs) return E_INVALIDARG;
        for (UINT i = 0; i < params->cArgs; ++i) call.args.push_back(ArgOf(params->rgvarg[i]));
        for (UINT j = 0; j < params->cNamedArgs; ++j) call.named.push_back(params->rgdispidNamedArgs[j]);
      }
      const SinkResult result = sink->Invoke(call);
      if (arg_error && result.arg_error >= 0) *arg_error = static_cast<UINT>(result.arg_error);
      return result.hresult;
    } catch (...) {
      return E_UNEXPECTED;
    }
  }

 private:
  std::weak_ptr<SinkBase> sink_;
  IID iid_;
};

class ComAdvice final : public Advice {
 public:
  ComAdvice(IConnectionPoint* point, IDispatch* source, DWORD cookie) : point_(point), source_(source), cookie_(cookie) {
    source_->AddRef();
  }
  ~ComAdvice() override {
    if (point_) point_->Release();
    if (source_) source_->Release();
  }
  ComAdvice(const ComAdvice&) = delete;
  ComAdvice& operator=(const ComAdvice&) = delete;

  void Unadvise() override {
    if (!point_) return;
    const HRESULT hr = point_->Unadvise(cookie_);
    cookie_ = 0;
    if (FAILED(hr)) {
      // The source refused: both references are forgotten, not released,
      // as a source in that state cannot be trusted with a release.
      point_ = nullptr;
      source_ = nullptr;
      throw dorvane::win::ComError(hr);
    }
    point_->Release();
    point_ = nullptr;
    source_->Release();
    source_ = nullptr;
  }

 private:
  IConnectionPoint* point_;
  IDispatch* source_;
  DWORD cookie_;
};

}  // namespace

std::unique_ptr<Advice> ComConnector::Advise(const late::ObjectPtr& source, const Guid& iid,
                                             const std::shared_ptr<SinkBase>& sink) {
  IDispatch* object = HostDispatch(source);
  if (!object) throw late::Error(E_INVALIDARG, "The object is no COM object.");
  IConnectionPointContainer* container = nullptr;
  HRESULT hr = object->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
  if (FAILED(hr) || !container) throw dorvane::win::ComError(FAILED(hr) ? hr : E_NOINTERFACE);
  IConnectionPoint* point = nullptr;
  const IID wanted = ToGuid(iid);
  hr = container->FindConnectionPoint(wanted, &point);
  container->Release();
  if (FAILED(hr) || !point) throw dorvane::win::ComError(FAILED(hr) ? hr : CONNECT_E_NOCONNECTION);
  ComSink* com = new ComSink(sink);
  DWORD cookie = 0;
  hr = point->Advise(com, &cookie);
  com->Release();  // the connection point holds it now, or nobody
  if (FAILED(hr)) {
    point->Release();
    throw dorvane::win::ComError(hr);
  }
  try {
    return std::make_unique<ComAdvice>(point, object, cookie);
  } catch (...) {
    point->Unadvise(cookie);
    point->Release();
    throw;
  }
}

bool SameObject(const late::ObjectPtr& a, const late::ObjectPtr& b) {
  IDispatch* first = HostDispatch(a);
  IDispatch* second = HostDispatch(b);
  if (!first || !second) return false;
  if (first == second) return true;
  // COM's identity rule: the same object answers IUnknown with one pointer.
  dorvane::win::ComRef<IUnknown> one, other;
  if (FAILED(first->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(one.out()))) ||
      FAILED(second->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(other.out())))) {
    return false;
  }
  return one.p && one.p == other.p;
}

bool Implements(const late::ObjectPtr& object, const Guid& iid) {
  IDispatch* dispatch = HostDispatch(object);
  if (!dispatch) return false;
  IUnknown* asked = nullptr;
  if (FAILED(dispatch->QueryInterface(ToGuid(iid), reinterpret_cast<void**>(&asked))) || !asked) return false;
  asked->Release();
  return true;
}

}  // namespace dorvane::comaddin::win

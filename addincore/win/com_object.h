// The IUnknown and IDispatch groundwork of the add-ins' own COM objects: a
// reference count that starts at 1 and deletes the object at 0, the object
// counted as live for DllCanUnloadNow while it exists, QueryInterface over
// the object's interfaces, and the IDispatch of an object without type
// information or members of its own to call by name. An object overrides
// what it answers differently.
#pragma once

#include <windows.h>
#include <oleauto.h>
#include <unknwn.h>

#include <atomic>

#include "win/inproc_server.h"

namespace dorvane::addincore::win {

// `Derived` is the final class; `Primary` (and every one of `More`) derives
// from IDispatch. IUnknown and IDispatch are answered by `Primary`; Derived
// answers its further interface ids through
//   void* OwnInterface(REFIID iid);  // the pointer, or nullptr
template <typename Derived, typename Primary, typename... More>
class ComObject : public Primary, public More... {
 public:
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) {
      *out = static_cast<Primary*>(this);
    } else {
      *out = static_cast<Derived*>(this)->OwnInterface(iid);
      if (!*out) return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refs_); }
  STDMETHODIMP_(ULONG) Release() override {
    const long n = --refs_;
    if (n == 0) delete static_cast<Derived*>(this);
    return static_cast<ULONG>(n);
  }

  // IDispatch: no type information, no members by name.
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

 protected:
  ComObject() = default;
  ~ComObject() = default;

 private:
  LiveObject live_;  // first made, last gone
  std::atomic<long> refs_{1};
};

}  // namespace dorvane::addincore::win

#include "ribbon_objects.h"

#include <atomic>
#include <vector>

namespace dorvane::officehost {

namespace {

// Reference counting and QueryInterface for an object with one dual
// interface `I`.
template <class I>
class DualObject : public I {
 public:
  DualObject(const IID& iid, std::vector<const wchar_t*> names) : iid_(iid), names_(std::move(names)) {}
  virtual ~DualObject() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, iid_)) {
      *out = static_cast<I*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  // Names are the members in dispatch-id order, starting at 1.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) {
      ids[i] = DISPID_UNKNOWN;
      for (size_t k = 0; k < names_.size(); ++k) {
        if (CompareStringOrdinal(names[i], -1, names_[k], -1, TRUE) == CSTR_EQUAL) ids[i] = static_cast<DISPID>(k + 1);
      }
      if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
  }

 private:
  IID iid_;
  std::vector<const wchar_t*> names_;
  std::atomic<ULONG> refs_{1};
};

class RibbonControlObject final : public DualObject<office::IRibbonControl> {
 public:
  RibbonControlObject(const std::string& id, const std::string& tag, ComPtr<IDispatch> context)
      : DualObject(office::kIID_IRibbonControl, {L"Id", L"Context", L"Tag"}), id_(id), tag_(tag),
        context_(std::move(context)) {}

  HRESULT STDMETHODCALLTYPE get_Id(BSTR* out) override { return copy(id_, out); }
  HRESULT STDMETHODCALLTYPE get_Tag(BSTR* out) override { return copy(tag_, out); }
  HRESULT STDMETHODCALLTYPE get_Context(IDispatch** out) override {
    if (!out) return E_POINTER;
    *out = context_.Get();
    if (*out) (*out)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO*, UINT*) override {
    if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    if (params && params->cArgs) return DISP_E_BADPARAMCOUNT;
    VARIANT ignored;
    VariantInit(&ignored);
    VARIANT* out = result ? result : &ignored;
    HRESULT hr = DISP_E_MEMBERNOTFOUND;
    if (id == office::kDispIdRibbonControlId || id == office::kDispIdRibbonControlTag) {
      out->vt = VT_BSTR;
      hr = id == office::kDispIdRibbonControlId ? get_Id(&out->bstrVal) : get_Tag(&out->bstrVal);
    } else if (id == office::kDispIdRibbonControlContext) {
      out->vt = VT_DISPATCH;
      hr = get_Context(&out->pdispVal);
    }
    VariantClear(&ignored);
    return hr;
  }

 private:
  static HRESULT copy(const std::string& s, BSTR* out) {
    if (!out) return E_POINTER;
    *out = Bstr(s).release();
    return S_OK;
  }
  std::string id_, tag_;
  ComPtr<IDispatch> context_;
};

class RibbonUiObject final : public DualObject<office::IRibbonUI> {
 public:
  explicit RibbonUiObject(std::function<void(const std::string&)> invalidate)
      : DualObject(office::kIID_IRibbonUI, {L"Invalidate", L"InvalidateControl", L"InvalidateControlMso",
                                            L"ActivateTab", L"ActivateTabMso", L"ActivateTabQ"}),
        invalidate_(std::move(invalidate)) {}

  HRESULT STDMETHODCALLTYPE Invalidate() override {
    invalidate_("");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE InvalidateControl(BSTR id) override {
    invalidate_(win::Narrow(id ? id : L""));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE InvalidateControlMso(BSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ActivateTab(BSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ActivateTabMso(BSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ActivateTabQ(BSTR, BSTR) override { return S_OK; }

  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
    const UINT argc = params ? params->cArgs : 0;
    auto text_arg = [&](BSTR& out) -> HRESULT {  // the first argument as text
      if (argc < 1) return DISP_E_BADPARAMCOUNT;
      VARIANT v;
      VariantInit(&v);
      const HRESULT hr = VariantChangeType(&v, &params->rgvarg[argc - 1], 0, VT_BSTR);
      out = SUCCEEDED(hr) ? v.bstrVal : nullptr;
      return hr;
    };
    if (id == 1) return argc == 0 ? Invalidate() : DISP_E_BADPARAMCOUNT;
    if (id >= 2 && id <= 6) {
      BSTR text = nullptr;
      const HRESULT hr = text_arg(text);
      if (FAILED(hr)) return hr;
      if (id == 2) InvalidateControl(text);
      SysFreeString(text);
      return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
  }

 private:
  std::function<void(const std::string&)> invalidate_;
};

}  // namespace

ComPtr<office::IRibbonControl> make_ribbon_control(const std::string& id, const std::string& tag,
                                                   ComPtr<IDispatch> context) {
  ComPtr<office::IRibbonControl> p;
  p.Attach(new RibbonControlObject(id, tag, std::move(context)));
  return p;
}

ComPtr<office::IRibbonUI> make_ribbon_ui(std::function<void(const std::string&)> invalidate) {
  ComPtr<office::IRibbonUI> p;
  p.Attach(new RibbonUiObject(std::move(invalidate)));
  return p;
}

}  // namespace dorvane::officehost

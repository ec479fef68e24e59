#include "om_dispatch.h"

#include <atomic>

#include "dispatchkit.h"
#include "win/office_interfaces.h"

namespace dorvane::officehost {

namespace {

dispatchkit::Variant to_dispatch_value(ObjectModel& model, const Value& value) {
  Variant v;
  const HRESULT hr = to_variant(model, value, &v.v);
  if (FAILED(hr)) throw dispatchkit::Error(hr, "The value cannot be passed.");
  return dispatchkit::Variant::Copy(v.v);
}

std::vector<Value> arguments(const dispatchkit::Args& args) {
  std::vector<Value> out;
  for (size_t i = 0; i < args.size(); ++i) {
    out.push_back(args.Has(i) ? from_variant(args[i].get()) : Value::empty());
  }
  return out;
}

dispatchkit::Variant answer(ObjectModel& model, const ObjectRef& object, const std::string& member, CallKind kind,
                            const std::vector<Value>& args) {
  CallResult r = model.call(object, member, kind, args);
  if (!r.ok) throw dispatchkit::Error(r.hresult, r.error);
  return to_dispatch_value(model, r.value);
}

// Hands every call to the member table, and logs the names it does not know
// (those calls end at GetIDsOfNames and never reach the model).
class LoggedNames final : public IDispatch {
 public:
  LoggedNames(ComPtr<IDispatch> inner, ObjectModel& model, std::string kind)
      : inner_(std::move(inner)), model_(model), kind_(std::move(kind)) {}
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    // An explorer and an inspector also answer for Outlook's interface of
    // their kind; only its IDispatch part is there to call.
    const bool window_kind = (kind_ == "Explorer" && IsEqualIID(iid, office::kIID_OutlookExplorer)) ||
                             (kind_ == "Inspector" && IsEqualIID(iid, office::kIID_OutlookInspector));
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || window_kind) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    return inner_->QueryInterface(iid, out);  // ISupportErrorInfo
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  STDMETHODIMP GetTypeInfoCount(UINT* count) override { return inner_->GetTypeInfoCount(count); }
  STDMETHODIMP GetTypeInfo(UINT i, LCID l, ITypeInfo** t) override { return inner_->GetTypeInfo(i, l, t); }
  STDMETHODIMP GetIDsOfNames(REFIID r, LPOLESTR* names, UINT count, LCID l, DISPID* ids) override {
    const HRESULT hr = inner_->GetIDsOfNames(r, names, count, l, ids);
    if (FAILED(hr) && names && count && model_.log) {
      model_.log("om name " + kind_ + "." + win::Narrow(names[0]) + " -> error " + hresult_text(hr) + ": Unknown name.");
    }
    return hr;
  }
  STDMETHODIMP Invoke(DISPID id, REFIID r, LCID l, WORD f, DISPPARAMS* p, VARIANT* v, EXCEPINFO* e, UINT* a) override {
    return inner_->Invoke(id, r, l, f, p, v, e, a);
  }

 private:
  std::atomic<ULONG> refs_{1};
  ComPtr<IDispatch> inner_;
  ObjectModel& model_;
  std::string kind_;
};

}  // namespace

ComPtr<IDispatch> make_dispatch(ObjectModel& model, const ObjectRef& object) {
  // No hooks: the model logs every call and answers the injected failures.
  auto d = dispatchkit::Object::Create(object.kind);
  ObjectModel* m = &model;
  for (const auto& name : model.member_names(object)) {
    d->Get(name, [m, object, name](const dispatchkit::Args& a) {
        return answer(*m, object, name, CallKind::Get, arguments(a));
      })
        .Call(name, [m, object, name](const dispatchkit::Args& a) {
          return answer(*m, object, name, CallKind::Method, arguments(a));
        })
        .Put(name, [m, object, name](const dispatchkit::Args& a, const dispatchkit::Variant& value) {
          std::vector<Value> args = arguments(a);
          args.push_back(from_variant(value.get()));
          answer(*m, object, name, CallKind::Put, args);
        });
  }
  if (auto def = model.default_member(object)) d->Default(*def);
  ComPtr<IDispatch> inner;
  d.As(&inner);
  ComPtr<IDispatch> out;
  out.Attach(new LoggedNames(std::move(inner), model, object.kind));
  return out;
}

HRESULT to_variant(ObjectModel& model, const Value& value, VARIANT* out) {
  VariantInit(out);
  switch (value.kind) {
    case Value::Kind::Empty: return S_OK;
    case Value::Kind::Null: out->vt = VT_NULL; return S_OK;
    case Value::Kind::Nothing: out->vt = VT_DISPATCH; out->pdispVal = nullptr; return S_OK;
    case Value::Kind::Bool: out->vt = VT_BOOL; out->boolVal = value.flag ? VARIANT_TRUE : VARIANT_FALSE; return S_OK;
    case Value::Kind::Int:
      if (value.integer >= INT32_MIN && value.integer <= INT32_MAX) {
        out->vt = VT_I4;
        out->lVal = static_cast<LONG>(value.integer);
      } else {
        out->vt = VT_R8;
        out->dblVal = static_cast<double>(value.integer);
      }
      return S_OK;
    case Value::Kind::Double: out->vt = VT_R8; out->dblVal = value.real; return S_OK;
    case Value::Kind::Text: out->vt = VT_BSTR; out->bstrVal = Bstr(value.text).release(); return S_OK;
    case Value::Kind::Object: {
      ComPtr<IDispatch> d = make_dispatch(model, value.object);
      out->vt = VT_DISPATCH;
      out->pdispVal = d.Detach();
      return S_OK;
    }
    case Value::Kind::Table: {
      // As Excel: a two-dimensional array of variants, both bounds from 1.
      size_t columns = 0;
      for (const auto& row : value.table) columns = std::max(columns, row.size());
      SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(value.table.size()), 1}, {static_cast<ULONG>(columns), 1}};
      SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 2, bounds);
      if (!array) return E_OUTOFMEMORY;
      for (size_t r = 0; r < value.table.size(); ++r) {
        for (size_t c = 0; c < value.table[r].size(); ++c) {
          VARIANT cell;
          to_variant(model, value.table[r][c], &cell);
          LONG index[2] = {static_cast<LONG>(r + 1), static_cast<LONG>(c + 1)};
          SafeArrayPutElement(array, index, &cell);
          VariantClear(&cell);
        }
      }
      out->vt = VT_ARRAY | VT_VARIANT;
      out->parray = array;
      return S_OK;
    }
  }
  return E_INVALIDARG;
}

Value from_variant(const VARIANT& in) {
  VARIANT v;
  VariantInit(&v);
  if (FAILED(VariantCopyInd(&v, const_cast<VARIANT*>(&in)))) return Value::empty();
  Value out;
  switch (v.vt) {
    case VT_EMPTY: out = Value::empty(); break;
    case VT_NULL: out = Value::null(); break;
    case VT_BOOL: out = Value::of(v.boolVal != VARIANT_FALSE); break;
    case VT_BSTR: out = Value::of(v.bstrVal ? win::Narrow(std::wstring_view(v.bstrVal, SysStringLen(v.bstrVal))) : std::string()); break;
    case VT_R4: case VT_R8: case VT_DATE: case VT_CY: {
      VARIANT d;
      VariantInit(&d);
      VariantChangeType(&d, &v, 0, VT_R8);
      out = Value::real_of(d.dblVal);
      break;
    }
    case VT_DISPATCH: case VT_UNKNOWN:
      out = (v.vt == VT_DISPATCH ? v.pdispVal != nullptr : v.punkVal != nullptr) ? Value::of(ObjectRef{"object", ""})
                                                                                 : Value::nothing();
      break;
    default: {
      VARIANT i;
      VariantInit(&i);
      if (SUCCEEDED(VariantChangeType(&i, &v, 0, VT_I8))) {
        out = Value::of(static_cast<long long>(i.llVal));
      } else {
        char text[32];
        wsprintfA(text, "<variant type %u>", static_cast<unsigned>(v.vt));
        out = Value::of(text);
      }
    }
  }
  VariantClear(&v);
  return out;
}

}  // namespace dorvane::officehost

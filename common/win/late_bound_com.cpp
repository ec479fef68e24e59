#include "win/late_bound_com.h"

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <cstdint>
#include <cstdio>
#include <map>

#include "text.h"
#include "win/com_ptr.h"
#include "win/wide.h"

namespace dorvane::win {

namespace {

std::string BstrText(BSTR text) {
  return text ? Narrow(std::wstring_view(text, SysStringLen(text))) : std::string();
}

std::string SystemText(HRESULT hr) {
  wchar_t* buffer = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (n && buffer) text = std::string(Trim(Narrow(std::wstring_view(buffer, n))));
  if (buffer) LocalFree(buffer);
  if (text.empty()) {
    char hex[32];
    std::snprintf(hex, sizeof hex, "Error 0x%08lX", static_cast<unsigned long>(hr));
    text = hex;
  }
  return text;
}

// A value that cannot be read or written: the failure of the conversion,
// with what was converted.
late::Error ConversionError(HRESULT hr, VARTYPE type, const char* action) {
  char what[64];
  std::snprintf(what, sizeof what, " (%s a value of variant type %u)", action, static_cast<unsigned>(type));
  return late::Error(static_cast<std::int32_t>(hr), SystemText(hr) + what);
}

// Text for a date or a real as the user's locale writes it.
std::string LocaleText(const VARIANT& value) {
  OwnedVariant text;
  HRESULT hr = VariantChangeType(&text.v, const_cast<VARIANT*>(&value), 0, VT_BSTR);
  if (FAILED(hr)) throw ConversionError(hr, value.vt, "reading");
  return BstrText(text.v.bstrVal);
}

// The elements of an array of any element type; several dimensions (an
// Excel range) come in storage order, the first index running fastest.
late::Value FromArray(SAFEARRAY* array, VARTYPE elementType) {
  std::vector<late::Value> items;
  UINT dims = array ? SafeArrayGetDim(array) : 0;
  if (dims == 0) return late::Value::Array({});
  std::vector<LONG> lower(dims), upper(dims);
  const VARTYPE arrayType = static_cast<VARTYPE>(VT_ARRAY | elementType);
  for (UINT d = 0; d < dims; ++d) {
    HRESULT hr = SafeArrayGetLBound(array, d + 1, &lower[d]);
    if (SUCCEEDED(hr)) hr = SafeArrayGetUBound(array, d + 1, &upper[d]);
    if (FAILED(hr)) throw ConversionError(hr, arrayType, "reading");
    if (upper[d] < lower[d]) return late::Value::Array({}, lower[0]);
  }
  std::vector<LONG> index = lower;
  for (;;) {
    OwnedVariant element;
    HRESULT hr = S_OK;
    if (elementType == VT_VARIANT) {
      hr = SafeArrayGetElement(array, index.data(), &element.v);
    } else if (elementType == VT_DECIMAL) {
      // A DECIMAL fills the whole VARIANT, its type field included.
      hr = SafeArrayGetElement(array, index.data(), &element.v.decVal);
      if (SUCCEEDED(hr)) element.v.vt = VT_DECIMAL;
    } else if (elementType == VT_RECORD) {
      // Records have no value the add-ins could use: they stay Empty.
    } else {
      // The element's bytes go into the union; the type makes it a VARIANT.
      hr = SafeArrayGetElement(array, index.data(), &element.v.lVal);
      if (SUCCEEDED(hr)) element.v.vt = elementType;
    }
    if (FAILED(hr)) throw ConversionError(hr, arrayType, "reading");
    items.push_back(FromVariant(element.v));
    UINT d = 0;
    for (; d < dims; ++d) {
      if (++index[d] <= upper[d]) break;
      index[d] = lower[d];
    }
    if (d == dims) break;
  }
  return late::Value::Array(std::move(items), lower[0]);
}

class DispatchObject final : public late::Object {
 public:
  explicit DispatchObject(IDispatch* object) : object_(object) { object_->AddRef(); }
  ~DispatchObject() override { object_->Release(); }
  DispatchObject(const DispatchObject&) = delete;
  DispatchObject& operator=(const DispatchObject&) = delete;

  IDispatch* dispatch() const { return object_; }

  late::Value Get(std::string_view member, const late::Args& args) override {
    return Invoke(member, DISPATCH_PROPERTYGET, args, nullptr);
  }
  void Put(std::string_view member, const late::Value& value, const late::Args& args) override {
    try {
      Invoke(member, DISPATCH_PROPERTYPUT, args, &value);
    } catch (const late::Error& error) {
      // An object is set by reference where the property knows only that.
      if (!value.IsObject() || error.hresult() != static_cast<std::int32_t>(DISP_E_MEMBERNOTFOUND)) throw;
      Invoke(member, DISPATCH_PROPERTYPUTREF, args, &value);
    }
  }
  late::Value Call(std::string_view member, const late::Args& args) override {
    return Invoke(member, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, nullptr);
  }

 private:
  DISPID IdOf(std::string_view member) {
    std::string key = AsciiLower(member);
    if (auto it = ids_.find(key); it != ids_.end()) return it->second;
    std::wstring name = Widen(member);
    LPOLESTR names[] = {name.data()};
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = object_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) {
      late::Error error = ComError(hr);
      throw late::Error(error.hresult(), error.text() + " (" + std::string(member) + ")");
    }
    ids_.emplace(std::move(key), id);
    return id;
  }

  late::Value Invoke(std::string_view member, WORD flags, const late::Args& args, const late::Value* put) {
    DISPID id = IdOf(member);
    // DISPPARAMS holds the arguments last first; a put's value comes first of all.
    std::vector<VARIANT> raw(args.size() + (put ? 1 : 0));
    for (VARIANT& v : raw) VariantInit(&v);
    struct Clear {
      std::vector<VARIANT>& raw;
      ~Clear() {
        for (VARIANT& v : raw) VariantClear(&v);
      }
    } clear{raw};
    size_t next = 0;
    if (put) ToVariant(*put, &raw[next++]);
    for (size_t i = args.size(); i > 0; --i) ToVariant(args[i - 1], &raw[next++]);

    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params{raw.data(), put ? &putId : nullptr, static_cast<UINT>(raw.size()), put ? 1u : 0u};
    OwnedVariant result;
    EXCEPINFO excep{};
    UINT argError = 0;
    SetErrorInfo(0, nullptr);
    HRESULT hr = object_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, put ? nullptr : &result.v,
                                 &excep, &argError);
    if (hr == DISP_E_EXCEPTION) {
      if (excep.pfnDeferredFillIn) excep.pfnDeferredFillIn(&excep);
      HRESULT code = excep.scode ? excep.scode : (excep.wCode ? MAKE_HRESULT(1, FACILITY_ITF, 0x200 + excep.wCode) : hr);
      std::string text = BstrText(excep.bstrDescription);
      SysFreeString(excep.bstrSource);
      SysFreeString(excep.bstrDescription);
      SysFreeString(excep.bstrHelpFile);
      throw late::Error(static_cast<std::int32_t>(code), text.empty() ? SystemText(code) : text);
    }
    if (FAILED(hr)) throw ComError(hr);
    return FromVariant(result.v);
  }

  IDispatch* object_;
  std::map<std::string, DISPID> ids_;  // lower-case name
};

late::ObjectPtr TakeDispatch(IUnknown* unknown) {
  ComRef<IDispatch> dispatch;
  HRESULT hr = unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(dispatch.out()));
  unknown->Release();
  if (FAILED(hr)) throw ComError(hr);
  return WrapDispatch(dispatch.p);
}

CLSID ClassOf(std::string_view progId) {
  CLSID clsid{};
  std::wstring name = Widen(progId);
  HRESULT hr = CLSIDFromProgID(name.c_str(), &clsid);
  if (FAILED(hr)) {
    late::Error error = ComError(hr);
    throw late::Error(error.hresult(), error.text() + " (" + std::string(progId) + ")");
  }
  return clsid;
}

}  // namespace

late::ObjectPtr WrapDispatch(IDispatch* object) {
  if (!object) return nullptr;
  return std::make_shared<DispatchObject>(object);
}

IDispatch* DispatchOf(const late::ObjectPtr& object) {
  auto* com = dynamic_cast<DispatchObject*>(object.get());
  return com ? com->dispatch() : nullptr;
}

late::Value FromVariant(const VARIANT& value) {
  if (value.vt & VT_BYREF) {
    OwnedVariant copy;
    HRESULT hr = VariantCopyInd(&copy.v, const_cast<VARIANT*>(&value));
    if (FAILED(hr)) throw ConversionError(hr, value.vt, "reading");
    return FromVariant(copy.v);
  }
  if (value.vt & VT_ARRAY) {
    return FromArray(value.parray, static_cast<VARTYPE>(value.vt & VT_TYPEMASK));
  }
  switch (value.vt) {
    case VT_EMPTY:
      return late::Value();
    case VT_NULL:
      return late::Value::Null();
    case VT_BOOL:
      return late::Value::Of(value.boolVal != VARIANT_FALSE);
    case VT_I1:
      return late::Value::Of(static_cast<long long>(value.cVal));
    case VT_UI1:
      return late::Value::Of(static_cast<long long>(value.bVal));
    case VT_I2:
      return late::Value::Of(static_cast<long long>(value.iVal));
    case VT_UI2:
      return late::Value::Of(static_cast<long long>(value.uiVal));
    case VT_I4:
    case VT_INT:
      return late::Value::Of(static_cast<long long>(value.lVal));
    case VT_UI4:
    case VT_UINT:
      return late::Value::Of(static_cast<long long>(value.ulVal));
    case VT_I8:
      return late::Value::Of(static_cast<long long>(value.llVal));
    case VT_UI8:
      if (value.ullVal > static_cast<ULONGLONG>(INT64_MAX)) throw ConversionError(DISP_E_OVERFLOW, value.vt, "reading");
      return late::Value::Of(static_cast<long long>(value.ullVal));
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DECIMAL: {
      OwnedVariant number;
      HRESULT hr = VariantChangeType(&number.v, const_cast<VARIANT*>(&value), 0, VT_R8);
      if (FAILED(hr)) throw ConversionError(hr, value.vt, "reading");
      return late::Value::Real(number.v.dblVal, LocaleText(value));
    }
    case VT_DATE:
      return late::Value::Date(value.date, LocaleText(value));
    case VT_BSTR:
      return late::Value::Of(BstrText(value.bstrVal));
    case VT_DISPATCH:
      return late::Value::Of(WrapDispatch(value.pdispVal));
    case VT_UNKNOWN: {
      if (!value.punkVal) return late::Value::Of(late::ObjectPtr());
      ComRef<IDispatch> dispatch;
      if (SUCCEEDED(value.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(dispatch.out()))))
        return late::Value::Of(WrapDispatch(dispatch.p));
      return late::Value::Of(late::ObjectPtr());
    }
    case VT_ERROR:
      return late::Value::ErrorValue(value.scode);
    default:
      return late::Value();
  }
}

void ToVariant(const late::Value& value, VARIANT* out) {
  VariantClear(out);
  using Kind = late::Value::Kind;
  switch (value.kind()) {
    case Kind::Empty:
      return;
    case Kind::Null:
      out->vt = VT_NULL;
      return;
    case Kind::Bool:
      out->vt = VT_BOOL;
      out->boolVal = value.ToBool() ? VARIANT_TRUE : VARIANT_FALSE;
      return;
    case Kind::Integer: {
      long long number = value.ToInteger();
      if (number >= INT32_MIN && number <= INT32_MAX) {
        out->vt = VT_I4;
        out->lVal = static_cast<LONG>(number);
      } else {
        out->vt = VT_R8;
        out->dblVal = static_cast<double>(number);
      }
      return;
    }
    case Kind::Real:
      out->vt = VT_R8;
      out->dblVal = value.real();
      return;
    case Kind::Date:
      out->vt = VT_DATE;
      out->date = value.real();
      return;
    case Kind::Text: {
      std::wstring text = Widen(value.ToText());
      BSTR bstr = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
      if (!bstr) throw ConversionError(E_OUTOFMEMORY, VT_BSTR, "writing");
      out->vt = VT_BSTR;
      out->bstrVal = bstr;
      return;
    }
    case Kind::Object: {
      IDispatch* dispatch = nullptr;
      if (value.IsObject()) {
        dispatch = DispatchOf(value.ToObject());
        if (!dispatch) throw late::Error(late::kTypeMismatch, "Type mismatch: the object is no automation object");
        dispatch->AddRef();
      }
      out->vt = VT_DISPATCH;
      out->pdispVal = dispatch;
      return;
    }
    case Kind::Array: {
      const auto& items = value.items();
      SAFEARRAYBOUND bound{static_cast<ULONG>(items.size()), value.lower_bound()};
      SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 1, &bound);
      if (!array) throw ConversionError(E_OUTOFMEMORY, VT_ARRAY | VT_VARIANT, "writing");
      try {
        for (size_t i = 0; i < items.size(); ++i) {
          OwnedVariant element;
          ToVariant(items[i], &element.v);
          LONG index = value.lower_bound() + static_cast<LONG>(i);
          HRESULT hr = SafeArrayPutElement(array, &index, &element.v);
          if (FAILED(hr)) throw ConversionError(hr, VT_ARRAY | VT_VARIANT, "writing");
        }
      } catch (...) {
        SafeArrayDestroy(array);  // an element that is no COM object, or one that could not be stored
        throw;
      }
      out->vt = VT_ARRAY | VT_VARIANT;
      out->parray = array;
      return;
    }
    case Kind::ErrorCode:
      out->vt = VT_ERROR;
      out->scode = value.error_code();
      return;
  }
}

late::Error ComError(HRESULT hr) {
  ComRef<IErrorInfo> info;
  if (GetErrorInfo(0, info.out()) == S_OK && info.p) {
    BSTR text = nullptr;
    info.p->GetDescription(&text);
    std::string description = BstrText(text);
    SysFreeString(text);
    if (!description.empty()) return late::Error(static_cast<std::int32_t>(hr), description);
  }
  return late::Error(static_cast<std::int32_t>(hr), SystemText(hr));
}

late::ObjectPtr ComBinder::Create(std::string_view progId) {
  CLSID clsid = ClassOf(progId);
  ComRef<IDispatch> object;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                reinterpret_cast<void**>(object.out()));
  if (FAILED(hr)) throw ComError(hr);
  return WrapDispatch(object.p);
}

late::ObjectPtr ComBinder::GetActiveOrCreate(std::string_view progId) {
  CLSID clsid = ClassOf(progId);
  IUnknown* running = nullptr;
  if (SUCCEEDED(GetActiveObject(clsid, nullptr, &running)) && running) return TakeDispatch(running);
  return Create(progId);
}

late::ObjectPtr ComBinder::BindDisplayName(std::string_view displayName) {
  ComRef<IBindCtx> context;
  HRESULT hr = CreateBindCtx(0, context.out());
  if (FAILED(hr)) throw ComError(hr);
  std::wstring name = Widen(displayName);
  ULONG eaten = 0;
  ComRef<IMoniker> moniker;
  SetErrorInfo(0, nullptr);
  hr = MkParseDisplayName(context.p, name.c_str(), &eaten, moniker.out());
  if (FAILED(hr)) throw ComError(hr);
  ComRef<IDispatch> object;
  hr = moniker.p->BindToObject(context.p, nullptr, IID_IDispatch, reinterpret_cast<void**>(object.out()));
  if (FAILED(hr)) throw ComError(hr);
  return WrapDispatch(object.p);
}

}  // namespace dorvane::win

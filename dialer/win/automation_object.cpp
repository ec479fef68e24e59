#include "win/automation_object.h"

#include <olectl.h>

#include <exception>
#include <new>
#include <string>
#include <utility>

#include "win/com_ptr.h"
#include "win/program_path.h"
#include "win/wide.h"

namespace dorvane::win {

namespace {

// Reports an error inside a member the way automation clients expect it:
// E_UNEXPECTED with the error's text and "Dorvane.Cdialer" as its source.
HRESULT MemberFailed(const char* what) {
  ICreateErrorInfo* create = nullptr;
  if (SUCCEEDED(CreateErrorInfo(&create))) {
    const std::wstring source = Widen(kCdialerProgId);
    const std::wstring description = Widen(what ? what : "");
    create->SetGUID(kIidICdialer);
    create->SetSource(const_cast<LPOLESTR>(source.c_str()));
    create->SetDescription(const_cast<LPOLESTR>(description.c_str()));
    IErrorInfo* info = nullptr;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
      SetErrorInfo(0, info);
      info->Release();
    }
    create->Release();
  }
  return E_UNEXPECTED;
}

// Runs a member; no exception leaves the COM method.
template <typename Work>
HRESULT Member(Work&& work) noexcept {
  try {
    work();
    return S_OK;
  } catch (const std::exception& error) {
    return MemberFailed(error.what());
  } catch (...) {
    return MemberFailed("");
  }
}

// The value as text: numbers as decimal text, an empty value as the empty
// text; anything else that does not turn into text fails.
HRESULT ValueToText(const VARIANT& value, std::string& text) {
  const VARIANT* v = &value;
  while (V_VT(v) == (VT_VARIANT | VT_BYREF) && V_VARIANTREF(v)) v = V_VARIANTREF(v);
  if (V_VT(v) == VT_EMPTY) {
    text.clear();
    return S_OK;
  }
  OwnedVariant converted;
  const HRESULT hr = VariantChangeTypeEx(converted.get(), const_cast<VARIANT*>(v), LOCALE_INVARIANT, 0, VT_BSTR);
  if (FAILED(hr)) return hr;
  const BSTR s = V_BSTR(converted.get());
  text = s ? Narrow(std::wstring_view(s, SysStringLen(s))) : std::string();
  return S_OK;
}

// A client's sink, held counted. Every event is invoked as a method with the
// arguments in parameter order; what the sink answers is not looked at.
class DispatchSink final : public EventSink {
 public:
  explicit DispatchSink(IDispatch* sink) : sink_(ComRef<IDispatch>::Share(sink)) {}

  void Invoke(const CallEvent& event) override {
    const std::size_t n = event.args.size();
    std::vector<VARIANT> args(n);
    // DISPPARAMS take the arguments last to first.
    for (std::size_t i = 0; i < n; ++i) {
      VARIANT& v = args[n - 1 - i];
      VariantInit(&v);
      const EventValue& value = event.args[i];
      switch (value.type) {
        case EventValue::Type::Int32:
          V_VT(&v) = VT_I4;
          V_I4(&v) = value.number;
          break;
        case EventValue::Type::String:
          V_VT(&v) = VT_BSTR;
          V_BSTR(&v) = SysAllocString(Widen(value.text).c_str());
          break;
        case EventValue::Type::Boolean:
          V_VT(&v) = VT_BOOL;
          V_BOOL(&v) = value.flag ? VARIANT_TRUE : VARIANT_FALSE;
          break;
      }
    }
    DISPPARAMS params{args.data(), nullptr, static_cast<UINT>(n), 0};
    sink_->Invoke(event.dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    for (VARIANT& v : args) VariantClear(&v);
  }

 private:
  ComRef<IDispatch> sink_;
};

class CdialerObject;

// The one connection point, for IDorvaneEvents; it lives inside its object
// and shares the object's reference count.
class EventsPoint final : public IConnectionPoint {
 public:
  explicit EventsPoint(CdialerObject& owner) : owner_(owner) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override {
    if (!iid) return E_POINTER;
    *iid = kIidIDorvaneEvents;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** container) override;
  HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override;
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override;
  HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** connections) override {
    if (connections) *connections = nullptr;
    return E_NOTIMPL;
  }

  SingleSinkPoint point;

 private:
  CdialerObject& owner_;
};

// Enumerates the object's one connection point.
class OnePointEnum final : public IEnumConnectionPoints {
 public:
  OnePointEnum(IConnectionPoint* point, ULONG position) : point_(point), position_(position) { point_->AddRef(); }
  ~OnePointEnum() { point_->Release(); }
  OnePointEnum(const OnePointEnum&) = delete;
  OnePointEnum& operator=(const OnePointEnum&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IEnumConnectionPoints) {
      *object = static_cast<IEnumConnectionPoints*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG refs = InterlockedDecrement(&refs_);
    if (refs == 0) delete this;
    return static_cast<ULONG>(refs);
  }
  HRESULT STDMETHODCALLTYPE Next(ULONG count, IConnectionPoint** points, ULONG* fetched) override {
    if (!points) return E_POINTER;
    ULONG got = 0;
    if (count > 0 && position_ == 0) {
      points[0] = point_;
      point_->AddRef();
      got = 1;
      position_ = 1;
    }
    if (fetched) *fetched = got;
    return got == count ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
    const ULONG left = 1 - position_;
    position_ = count >= left ? 1 : position_ + count;
    return count <= left ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    position_ = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IEnumConnectionPoints** copy) override {
    if (!copy) return E_POINTER;
    *copy = new (std::nothrow) OnePointEnum(point_, position_);
    return *copy ? S_OK : E_OUTOFMEMORY;
  }

 private:
  LONG refs_ = 1;
  IConnectionPoint* point_;
  ULONG position_;
};

class CdialerObject final : public ICdialer, public IConnectionPointContainer, public ISupportErrorInfo {
 public:
  CdialerObject(std::shared_ptr<AutomationServer> server, ITypeInfo* type_info)
      : server_(std::move(server)), type_info_(type_info), events_(*this) {
    type_info_->AddRef();
    server_->Enter(events_.point);
  }
  ~CdialerObject() {
    events_.point.Clear();  // releases a sink still connected
    type_info_->Release();
    server_->Leave(events_.point);
  }
  CdialerObject(const CdialerObject&) = delete;
  CdialerObject& operator=(const CdialerObject&) = delete;

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == kIidICdialer) {
      *object = static_cast<ICdialer*>(this);
    } else if (riid == IID_IConnectionPointContainer) {
      *object = static_cast<IConnectionPointContainer*>(this);
    } else if (riid == IID_ISupportErrorInfo) {
      *object = static_cast<ISupportErrorInfo*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG refs = InterlockedDecrement(&refs_);
    if (refs == 0) delete this;
    return static_cast<ULONG>(refs);
  }

  // IDispatch, through the type information.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    type_info_->AddRef();
    *info = type_info_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    return DispGetIDsOfNames(type_info_, names, count, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* exception, UINT* arg_error) override {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    return DispInvoke(static_cast<ICdialer*>(this), type_info_, id, flags, params, result, exception, arg_error);
  }

  // ICdialer
  HRESULT STDMETHODCALLTYPE get_dialnumber(VARIANT* value) override { return EmptyValue(value); }
  HRESULT STDMETHODCALLTYPE put_dialnumber(VARIANT value) override {
    return Member([&] {
      std::string text;
      const HRESULT hr = ValueToText(value, text);
      if (FAILED(hr)) throw std::runtime_error("Could not convert the value into a text");
      server_->Members().PutDialnumber(text);
    });
  }
  HRESULT STDMETHODCALLTYPE makecall() override { return Member([&] { server_->Members().makecall(); }); }
  HRESULT STDMETHODCALLTYPE disconnect() override { return Member([&] { server_->Members().disconnect(); }); }
  HRESULT STDMETHODCALLTYPE answer() override { return Member([&] { server_->Members().answer(); }); }
  HRESULT STDMETHODCALLTYPE get_dialname(VARIANT* value) override { return EmptyValue(value); }
  HRESULT STDMETHODCALLTYPE put_dialname(VARIANT) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE activate() override { return Member([&] { server_->Members().activate(); }); }
  HRESULT STDMETHODCALLTYPE hide() override { return Member([&] { server_->Members().hide(); }); }
  HRESULT STDMETHODCALLTYPE dialselected() override { return Member([&] { server_->Members().dialselected(); }); }

  // ISupportErrorInfo: a failing member leaves its text for early-bound
  // clients too.
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override {
    return riid == kIidICdialer ? S_OK : S_FALSE;
  }

  // IConnectionPointContainer
  HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** points) override {
    if (!points) return E_POINTER;
    *points = new (std::nothrow) OnePointEnum(&events_, 0);
    return *points ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** point) override {
    if (!point) return E_POINTER;
    *point = nullptr;
    if (riid != kIidIDorvaneEvents) return CONNECT_E_NOCONNECTION;
    *point = &events_;
    events_.AddRef();
    return S_OK;
  }

 private:
  static HRESULT EmptyValue(VARIANT* value) {
    if (!value) return E_POINTER;
    VariantInit(value);
    return S_OK;
  }

  LONG refs_ = 1;
  std::shared_ptr<AutomationServer> server_;
  ITypeInfo* type_info_;
  EventsPoint events_;
};

HRESULT EventsPoint::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IConnectionPoint) {
    *object = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG EventsPoint::AddRef() { return owner_.AddRef(); }
ULONG EventsPoint::Release() { return owner_.Release(); }

HRESULT EventsPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
  if (!container) return E_POINTER;
  return owner_.QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(container));
}

HRESULT EventsPoint::Advise(IUnknown* sink, DWORD* cookie) {
  if (!cookie) return E_POINTER;
  *cookie = 0;
  if (!sink) return E_POINTER;
  if (point.HasSink()) return CONNECT_E_CANNOTCONNECT;
  IDispatch* events = nullptr;
  const HRESULT hr = sink->QueryInterface(kIidIDorvaneEvents, reinterpret_cast<void**>(&events));
  if (FAILED(hr)) return hr;
  if (!events) return E_NOINTERFACE;
  try {
    auto held = std::make_shared<DispatchSink>(events);
    events->Release();
    events = nullptr;
    // The query above may have let other calls in: check again.
    *cookie = point.Connect(std::move(held));
  } catch (...) {
    if (events) events->Release();
    return E_OUTOFMEMORY;
  }
  return *cookie ? S_OK : CONNECT_E_CANNOTCONNECT;
}

HRESULT EventsPoint::Unadvise(DWORD cookie) {
  try {
    return point.Disconnect(cookie) ? S_OK : CONNECT_E_NOCONNECTION;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

}  // namespace

ITypeInfo* LoadCdialerTypeInfo() {
  ITypeLib* library = nullptr;
  if (FAILED(LoadTypeLibEx(ThisProgramPath().c_str(), REGKIND_NONE, &library))) return nullptr;
  ITypeInfo* info = nullptr;
  const HRESULT hr = library->GetTypeInfoOfGuid(kIidICdialer, &info);
  library->Release();
  return SUCCEEDED(hr) ? info : nullptr;
}

CdialerFactory::CdialerFactory(std::shared_ptr<AutomationServer> server) : server_(std::move(server)) {}

CdialerFactory::~CdialerFactory() {
  if (type_info_) type_info_->Release();
}

HRESULT CdialerFactory::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IClassFactory) {
    *object = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG CdialerFactory::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }

ULONG CdialerFactory::Release() {
  const LONG refs = InterlockedDecrement(&refs_);
  if (refs == 0) delete this;
  return static_cast<ULONG>(refs);
}

HRESULT CdialerFactory::CreateInstance(IUnknown* outer, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (!type_info_) type_info_ = LoadCdialerTypeInfo();
  if (!type_info_) return TYPE_E_CANTLOADLIBRARY;
  try {
    CdialerObject* made = new CdialerObject(server_, type_info_);
    const HRESULT hr = made->QueryInterface(riid, object);
    made->Release();
    return hr;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CdialerFactory::LockServer(BOOL) { return S_OK; }

}  // namespace dorvane::win

#include "dispatchkit.h"

#include <olectl.h>
#include <ocidl.h>

#include <algorithm>
#include <cstdio>
#include <exception>

#include "text.h"

namespace dispatchkit {

namespace {

BSTR AllocBstr(const std::string& utf8) {
  std::wstring wide = Widen(utf8);
  return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

std::string Hex(HRESULT hr) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08lX", static_cast<unsigned long>(hr));
  return buffer;
}

}  // namespace

// --- Variant -------------------------------------------------------------

Variant::Variant(const char* utf8) : Variant(std::string(utf8)) {}
Variant::Variant(const std::string& utf8) {
  VariantInit(&v_);
  v_.vt = VT_BSTR;
  v_.bstrVal = AllocBstr(utf8);
}
Variant::Variant(const std::wstring& text) {
  VariantInit(&v_);
  v_.vt = VT_BSTR;
  v_.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}
Variant::Variant(int value) : Variant(static_cast<long>(value)) {}
Variant::Variant(long value) {
  VariantInit(&v_);
  v_.vt = VT_I4;
  v_.lVal = value;
}
Variant::Variant(double value) {
  VariantInit(&v_);
  v_.vt = VT_R8;
  v_.dblVal = value;
}
Variant::Variant(bool value) {
  VariantInit(&v_);
  v_.vt = VT_BOOL;
  v_.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}
Variant::Variant(IDispatch* object) {
  VariantInit(&v_);
  v_.vt = VT_DISPATCH;
  v_.pdispVal = object;
  if (object) object->AddRef();
}
Variant Variant::Copy(const VARIANT& v) {
  Variant out;
  VariantCopyInd(&out.v_, const_cast<VARIANT*>(&v));
  return out;
}
Variant Variant::Null() {
  Variant out;
  out.v_.vt = VT_NULL;
  return out;
}
Variant Variant::Array(const std::vector<Variant>& items) {
  Variant out;
  SAFEARRAYBOUND bound{static_cast<ULONG>(items.size()), 0};
  SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 1, &bound);
  if (!array) throw Error(E_OUTOFMEMORY, "Out of memory");
  for (LONG i = 0; i < static_cast<LONG>(items.size()); ++i)
    SafeArrayPutElement(array, &i, const_cast<VARIANT*>(&items[static_cast<size_t>(i)].get()));
  out.v_.vt = VT_ARRAY | VT_VARIANT;
  out.v_.parray = array;
  return out;
}
Variant::Variant(const Variant& other) {
  VariantInit(&v_);
  VariantCopy(&v_, const_cast<VARIANT*>(&other.v_));
}
Variant::Variant(Variant&& other) noexcept {
  v_ = other.v_;
  VariantInit(&other.v_);
}
Variant& Variant::operator=(Variant other) noexcept {
  std::swap(v_, other.v_);
  return *this;
}
VARIANT* Variant::receive() {
  VariantClear(&v_);
  return &v_;
}
void Variant::DetachTo(VARIANT* out) {
  *out = v_;
  VariantInit(&v_);
}

std::string Variant::Text() const {
  if (v_.vt == VT_BSTR) return Narrow(v_.bstrVal ? std::wstring_view(v_.bstrVal, SysStringLen(v_.bstrVal)) : L"");
  VARIANT text;
  VariantInit(&text);
  HRESULT hr = VariantChangeType(&text, const_cast<VARIANT*>(&v_), VARIANT_ALPHABOOL, VT_BSTR);
  if (FAILED(hr)) throw Error(DISP_E_TYPEMISMATCH, "Type mismatch: " + Describe(v_) + " is no text");
  std::string out = Narrow(std::wstring_view(text.bstrVal, SysStringLen(text.bstrVal)));
  VariantClear(&text);
  return out;
}
long Variant::Int() const {
  VARIANT number;
  VariantInit(&number);
  if (FAILED(VariantChangeType(&number, const_cast<VARIANT*>(&v_), 0, VT_I4)))
    throw Error(DISP_E_TYPEMISMATCH, "Type mismatch: " + Describe(v_) + " is no number");
  return number.lVal;
}
bool Variant::Bool() const {
  VARIANT flag;
  VariantInit(&flag);
  if (FAILED(VariantChangeType(&flag, const_cast<VARIANT*>(&v_), 0, VT_BOOL)))
    throw Error(DISP_E_TYPEMISMATCH, "Type mismatch: " + Describe(v_) + " is no Boolean");
  return flag.boolVal != VARIANT_FALSE;
}
Ref<IDispatch> Variant::Dispatch() const {
  Ref<IDispatch> out;
  if (v_.vt == VT_DISPATCH && v_.pdispVal) out = v_.pdispVal;
  if (v_.vt == VT_UNKNOWN && v_.punkVal) v_.punkVal->QueryInterface(IID_PPV_ARGS(&out));
  return out;
}

std::string Describe(const VARIANT& v) {
  if (v.vt == (VT_BYREF | VT_VARIANT) && v.pvarVal) return Describe(*v.pvarVal);
  if (v.vt == (VT_BYREF | VT_BOOL) && v.pboolVal) return *v.pboolVal ? "ByRef True" : "ByRef False";
  if (v.vt & VT_ARRAY) return "<array>";
  switch (v.vt) {
    case VT_EMPTY:
      return "Empty";
    case VT_NULL:
      return "Null";
    case VT_ERROR:
      if (v.scode == DISP_E_PARAMNOTFOUND) return "Missing";
      return std::string("Error ").append(Hex(v.scode));
    case VT_BOOL:
      return v.boolVal ? "True" : "False";
    case VT_DISPATCH:
    case VT_UNKNOWN:
      return v.punkVal ? "<object>" : "Nothing";
    case VT_BSTR:
      return std::string("\"").append(Narrow(v.bstrVal ? std::wstring_view(v.bstrVal, SysStringLen(v.bstrVal)) : L"")).append("\"");
    default:
      break;
  }
  VARIANT text;
  VariantInit(&text);
  if (FAILED(VariantChangeTypeEx(&text, const_cast<VARIANT*>(&v), LOCALE_INVARIANT, 0, VT_BSTR)))
    return std::string("<vt ").append(std::to_string(v.vt)).append(">");
  std::string out = Narrow(std::wstring_view(text.bstrVal, SysStringLen(text.bstrVal)));
  VariantClear(&text);
  return out;
}

const Variant& Args::operator[](size_t i) const {
  if (!Has(i)) throw Error(DISP_E_PARAMNOTFOUND, "Argument " + std::to_string(i + 1) + " is missing");
  return values_[i];
}

std::string CallRecord::Line() const {
  std::string line = object + "." + member;
  if (kind != CallKind::Put || !args.empty()) {
    std::string list;
    for (const std::string& arg : args) list += (list.empty() ? "" : ", ") + arg;
    if (kind != CallKind::Get || !args.empty()) line += "(" + list + ")";
  }
  if (kind == CallKind::Put) line += " = " + value;
  if (failed) return line + " !! " + Hex(hr) + " " + result;
  if (kind != CallKind::Put) line += " -> " + result;
  return line;
}

HRESULT ReportError(const Error& error, const std::string& source, EXCEPINFO* excep) {
  if (excep) {
    *excep = EXCEPINFO{};
    excep->bstrSource = AllocBstr(source);
    excep->bstrDescription = AllocBstr(error.text);
    excep->scode = error.hr;
  }
  Ref<ICreateErrorInfo> create;
  if (SUCCEEDED(CreateErrorInfo(&create))) {
    std::wstring wideSource = Widen(source), wideText = Widen(error.text);
    create->SetSource(wideSource.data());
    create->SetDescription(wideText.data());
    create->SetGUID(IID_IDispatch);
    Ref<IErrorInfo> info;
    if (SUCCEEDED(create.As(&info))) SetErrorInfo(0, info.Get());
  }
  return excep ? DISP_E_EXCEPTION : error.hr;
}

// --- Object --------------------------------------------------------------

namespace {

// A snapshot enumerator over COM items: VARIANTs (For Each), connection
// points or connection data. Each copy handed out is the caller's to free.
template <typename Interface, typename Item, const IID& kIid>
class SnapshotEnum final : public Interface {
 public:
  explicit SnapshotEnum(const std::vector<Item>& items, size_t next = 0) : items_(items.size()), next_(next) {
    for (size_t i = 0; i < items.size(); ++i) Copy(items_[i], items[i]);
  }
  ~SnapshotEnum() {
    for (auto& item : items_) Drop(item);
  }
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == kIid) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  STDMETHODIMP Next(ULONG count, Item* out, ULONG* fetched) override {
    if (!out) return E_POINTER;
    ULONG n = 0;
    for (; n < count && next_ < items_.size(); ++n, ++next_) Copy(out[n], items_[next_]);
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG count) override {
    next_ = std::min(items_.size(), next_ + static_cast<size_t>(count));
    return next_ < items_.size() ? S_OK : S_FALSE;
  }
  STDMETHODIMP Reset() override {
    next_ = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(Interface** out) override {
    if (!out) return E_POINTER;
    *out = new SnapshotEnum(items_, next_);
    return S_OK;
  }

 private:
  static void Copy(VARIANT& out, const VARIANT& in) {
    VariantInit(&out);
    VariantCopy(&out, const_cast<VARIANT*>(&in));
  }
  static void Drop(VARIANT& v) { VariantClear(&v); }
  static void Copy(IConnectionPoint*& out, IConnectionPoint* in) {
    out = in;
    out->AddRef();
  }
  static void Drop(IConnectionPoint* p) { p->Release(); }
  // Connection data hand out the sink as held by the source; each copy is
  // one more reference.
  static void Copy(CONNECTDATA& out, const CONNECTDATA& in) {
    out = in;
    out.pUnk->AddRef();
  }
  static void Drop(CONNECTDATA& d) { d.pUnk->Release(); }

  std::atomic<ULONG> refs_{1};
  std::vector<Item> items_;
  size_t next_;
};

using ItemEnum = SnapshotEnum<IEnumVARIANT, VARIANT, IID_IEnumVARIANT>;

}  // namespace

Object::Object(std::string name, std::shared_ptr<Hooks> hooks) : name_(std::move(name)), hooks_(std::move(hooks)) {}

Object::~Object() { DropConnections(); }

Ref<Object> Object::Create(std::string name, std::shared_ptr<Hooks> hooks) {
  Ref<Object> object;
  object.Attach(new Object(std::move(name), std::move(hooks)));
  return object;
}

Object::Member& Object::Declare(const std::string& member) {
  auto [it, added] = index_.emplace(dorvane::AsciiLower(member), members_.size());
  if (added) members_.push_back(Member{member, {}, {}, {}});
  return members_[it->second];
}

Object& Object::Get(const std::string& member, Getter get) {
  Declare(member).get = std::move(get);
  return *this;
}
Object& Object::Put(const std::string& member, Putter put) {
  Declare(member).put = std::move(put);
  return *this;
}
Object& Object::Call(const std::string& member, Method call) {
  Declare(member).call = std::move(call);
  return *this;
}
Object& Object::Value(const std::string& member, Variant value, bool writable) {
  auto stored = std::make_shared<Variant>(std::move(value));
  Get(member, [stored](const Args&) { return *stored; });
  if (writable) Put(member, [stored](const Args&, const Variant& v) { *stored = v; });
  return *this;
}
Object& Object::Default(const std::string& member) {
  Declare(member);
  default_ = index_[dorvane::AsciiLower(member)];
  return *this;
}
Object& Object::Enumerate(std::function<std::vector<Variant>()> items) {
  items_ = std::move(items);
  return *this;
}

void Object::Fail(const std::string& member, std::string text, HRESULT hr) {
  failures_.insert_or_assign(dorvane::AsciiLower(member), Error(hr, std::move(text)));
}
void Object::Unfail(const std::string& member) { failures_.erase(dorvane::AsciiLower(member)); }

Object::Member* Object::Find(DISPID id) {
  if (id == DISPID_VALUE) return default_ ? &members_[*default_] : nullptr;
  if (id < 1 || static_cast<size_t>(id) > members_.size()) return nullptr;
  return &members_[static_cast<size_t>(id) - 1];
}

STDMETHODIMP Object::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IDispatch) {
    *out = static_cast<IDispatch*>(this);
  } else if (iid == IID_ISupportErrorInfo) {
    *out = static_cast<ISupportErrorInfo*>(this);
  } else if (iid == IID_IConnectionPointContainer && !points_.empty()) {
    *out = static_cast<IConnectionPointContainer*>(this);
  } else if (std::find(answers_.begin(), answers_.end(), iid) != answers_.end()) {
    *out = static_cast<IDispatch*>(this);
  } else {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}
STDMETHODIMP_(ULONG) Object::AddRef() { return ++refs_; }
STDMETHODIMP_(ULONG) Object::Release() {
  ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

STDMETHODIMP Object::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}
STDMETHODIMP Object::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP Object::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  if (!names || !ids || count == 0) return E_INVALIDARG;
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  std::string name = dorvane::AsciiLower(Narrow(names[0]));
  if (name == "_newenum" && items_) {
    ids[0] = DISPID_NEWENUM;
  } else if (auto it = index_.find(name); it != index_.end()) {
    ids[0] = static_cast<DISPID>(it->second + 1);
  } else {
    if (hooks_ && hooks_->unknown) hooks_->unknown(name_, Narrow(names[0]));
    return DISP_E_UNKNOWNNAME;
  }
  // Named arguments are not supported: their names are unknown.
  return count > 1 ? DISP_E_UNKNOWNNAME : S_OK;
}

STDMETHODIMP Object::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                            EXCEPINFO* excep, UINT* argErr) {
  if (argErr) *argErr = 0;
  if (!params) return E_INVALIDARG;
  if (id == DISPID_NEWENUM && items_) {
    if (!result) return E_INVALIDARG;
    VariantInit(result);
    result->vt = VT_UNKNOWN;
    std::vector<VARIANT> items;
    for (const Variant& item : items_()) items.push_back(item.get());
    result->punkVal = new ItemEnum(items);
    return S_OK;
  }
  Member* member = Find(id);
  if (!member) return DISP_E_MEMBERNOTFOUND;

  const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  // A put carries its value as the one named argument DISPID_PROPERTYPUT.
  UINT named = params->cNamedArgs;
  if (put ? (named != 1 || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT || params->cArgs < 1) : named != 0)
    return put ? DISP_E_PARAMNOTOPTIONAL : DISP_E_NONAMEDARGS;

  CallRecord record;
  record.object = name_;
  record.member = member->name;
  std::vector<Variant> values;
  for (UINT i = params->cArgs; i > named; --i) {
    values.push_back(Variant::Copy(params->rgvarg[i - 1]));
    record.args.push_back(Describe(values.back().get()));
  }
  Variant value;
  if (put) {
    value = Variant::Copy(params->rgvarg[0]);
    record.value = Describe(value.get());
  }
  Args args(std::move(values));

  const bool method = (flags & DISPATCH_METHOD) != 0;
  const bool get = (flags & DISPATCH_PROPERTYGET) != 0;
  if (put) {
    record.kind = CallKind::Put;
  } else if (method && member->call) {
    record.kind = CallKind::Method;
  } else if ((get || method) && member->get) {
    record.kind = CallKind::Get;
  } else {
    record.kind = method ? CallKind::Method : CallKind::Get;
  }

  auto finish = [&](HRESULT hr, const std::string& text) {
    record.failed = FAILED(hr);
    record.hr = hr;
    record.result = text;
    if (hooks_ && hooks_->log) hooks_->log(record);
  };

  if ((put && !member->put) || (!put && !(member->get || (method && member->call)))) {
    finish(DISP_E_MEMBERNOTFOUND, "Member not found");
    return DISP_E_MEMBERNOTFOUND;
  }

  try {
    std::optional<Error> failure;
    if (auto it = failures_.find(dorvane::AsciiLower(member->name)); it != failures_.end()) failure = it->second;
    if (!failure && hooks_ && hooks_->fail) failure = hooks_->fail(name_, member->name);
    if (failure) throw *failure;

    Variant answer;
    if (put) {
      member->put(args, value);
    } else if (record.kind == CallKind::Method) {
      answer = member->call(args);
    } else {
      answer = member->get(args);
    }
    finish(S_OK, Describe(answer.get()));
    if (result) {
      VariantInit(result);
      answer.DetachTo(result);
    }
    return S_OK;
  } catch (const Error& error) {
    finish(error.hr, error.text);
    return ReportError(error, name_, excep);
  } catch (const std::exception& error) {
    Error failure(E_FAIL, error.what());
    finish(failure.hr, failure.text);
    return ReportError(failure, name_, excep);
  } catch (...) {
    Error failure(E_UNEXPECTED, "Unexpected failure");
    finish(failure.hr, failure.text);
    return ReportError(failure, name_, excep);
  }
}

STDMETHODIMP Object::InterfaceSupportsErrorInfo(REFIID iid) {
  return iid == IID_IDispatch ? S_OK : S_FALSE;
}

// --- event sources -------------------------------------------------------

std::string IidText(REFIID iid) {
  wchar_t text[64] = {};
  StringFromGUID2(iid, text, 64);
  return Narrow(text);
}

bool RunGuarded(const std::shared_ptr<Hooks>& hooks, const std::function<void()>& call, std::string& crash) {
  if (hooks && hooks->guard) return hooks->guard(call, crash);
  call();
  return true;
}

namespace {

std::atomic<DWORD> g_nextCookie{1};

using PointEnum = SnapshotEnum<IEnumConnectionPoints, IConnectionPoint*, IID_IEnumConnectionPoints>;
using ConnectionEnum = SnapshotEnum<IEnumConnections, CONNECTDATA, IID_IEnumConnections>;

}  // namespace

// One event interface of an Object. Its reference count is the owner's: a
// client holding the point keeps the source alive.
class ConnectionPoint final : public IConnectionPoint {
 public:
  ConnectionPoint(Object* owner, const IID& iid, std::string name) : owner_(owner), iid_(iid), name_(std::move(name)) {}

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IConnectionPoint) {
      *out = static_cast<IConnectionPoint*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return owner_->AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return owner_->Release(); }

  STDMETHODIMP GetConnectionInterface(IID* out) override {
    if (!out) return E_POINTER;
    *out = iid_;
    return S_OK;
  }
  STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** out) override {
    if (!out) return E_POINTER;
    *out = static_cast<IConnectionPointContainer*>(owner_);
    owner_->AddRef();
    return S_OK;
  }
  STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override {
    if (cookie) *cookie = 0;
    if (!sink || !cookie) return E_POINTER;
    const auto& hooks = owner_->hooks_;
    if (hooks && hooks->fail) {
      if (auto failure = hooks->fail(owner_->name_, "Advise")) {
        Log("Advise", true, failure->hr, failure->text);
        return failure->hr;
      }
    }
    IDispatch* events = nullptr;
    HRESULT hr = E_NOINTERFACE;
    std::string crash;
    if (!RunGuarded(hooks, [&] { hr = sink->QueryInterface(iid_, reinterpret_cast<void**>(&events)); }, crash)) {
      Log("Advise", true, CONNECT_E_CANNOTCONNECT, "the sink crashed when asked for the interface: " + crash);
      return CONNECT_E_CANNOTCONNECT;
    }
    if (FAILED(hr) || !events) {
      Log("Advise", true, CONNECT_E_CANNOTCONNECT, "the sink does not implement " + name_);
      return CONNECT_E_CANNOTCONNECT;
    }
    Connection c;
    c.cookie = g_nextCookie++;
    c.iid = iid_;
    c.interfaceName = name_;
    c.sink = events;
    connections_.push_back(std::move(c));
    *cookie = connections_.back().cookie;
    Log("Advise", false, S_OK, "cookie " + std::to_string(*cookie));
    return S_OK;
  }
  STDMETHODIMP Unadvise(DWORD cookie) override {
    auto it = std::find_if(connections_.begin(), connections_.end(), [&](const Connection& c) { return c.cookie == cookie; });
    if (it == connections_.end()) {
      Log("Unadvise", true, CONNECT_E_NOCONNECTION, "no connection with cookie " + std::to_string(cookie));
      return CONNECT_E_NOCONNECTION;
    }
    IDispatch* sink = it->sink;
    connections_.erase(it);
    Log("Unadvise", false, S_OK, "cookie " + std::to_string(cookie));
    ReleaseSink(sink, cookie);
    return S_OK;
  }
  STDMETHODIMP EnumConnections(IEnumConnections** out) override {
    if (!out) return E_POINTER;
    std::vector<CONNECTDATA> items;
    for (const auto& c : connections_) items.push_back(CONNECTDATA{c.sink, c.cookie});
    *out = new ConnectionEnum(items);
    return S_OK;
  }

  const IID& iid() const { return iid_; }
  const std::string& name() const { return name_; }
  const std::vector<Connection>& connections() const { return connections_; }

  void DropAll() {
    std::vector<Connection> left;
    left.swap(connections_);
    for (auto& c : left) {
      Log("Unadvise", false, S_OK, "cookie " + std::to_string(c.cookie) + " (the source ends)");
      ReleaseSink(c.sink, c.cookie);
    }
  }

  void Log(const std::string& member, bool failed, HRESULT hr, const std::string& result) {
    const auto& hooks = owner_->hooks_;
    if (!hooks) return;
    CallRecord r;
    r.object = owner_->name_;
    r.member = member;
    r.args = {name_};
    r.failed = failed;
    r.hr = hr;
    r.result = result;
    if (hooks->events) hooks->events(r);
    else if (hooks->log) hooks->log(r);
  }

 private:
  void ReleaseSink(IDispatch* raw, DWORD cookie) {
    std::string crash;
    if (!RunGuarded(owner_->hooks_, [&] { raw->Release(); }, crash)) {
      Log("Release", true, E_UNEXPECTED, "the sink of cookie " + std::to_string(cookie) + " crashed: " + crash);
    }
  }

  Object* owner_;
  IID iid_;
  std::string name_;
  std::vector<Connection> connections_;
};

Object& Object::Answer(const IID& iid) {
  answers_.push_back(iid);
  return *this;
}

Object& Object::Source(const IID& iid, std::string interfaceName) {
  points_.push_back(std::make_unique<ConnectionPoint>(this, iid, std::move(interfaceName)));
  return *this;
}

std::vector<Connection> Object::Connections() const {
  std::vector<Connection> out;
  for (const auto& p : points_) out.insert(out.end(), p->connections().begin(), p->connections().end());
  return out;
}

std::vector<Connection> Object::Connections(const IID& iid) const {
  for (const auto& p : points_) {
    if (p->iid() == iid) return p->connections();
  }
  return {};
}

std::vector<EventOutcome> Object::Raise(const IID& iid, DISPID id, const std::string& event,
                                        const std::vector<VARIANT>& args) {
  return RaiseRaw(iid, id, event, DISPATCH_METHOD, std::vector<VARIANT>(args.rbegin(), args.rend()), {});
}

std::vector<EventOutcome> Object::RaiseRaw(const IID& iid, DISPID id, const std::string& event, WORD flags,
                                           const std::vector<VARIANT>& rgvarg, const std::vector<DISPID>& named) {
  std::vector<EventOutcome> outcomes;
  ConnectionPoint* point = nullptr;
  for (const auto& p : points_) {
    if (p->iid() == iid) point = p.get();
  }
  if (!point) return outcomes;
  Ref<Object> keep(this);  // a sink may drop the last other reference to the source
  std::vector<std::string> shown;  // in the event's order
  for (auto a = rgvarg.rbegin(); a != rgvarg.rend(); ++a) shown.push_back(Describe(*a));
  const std::vector<Connection> sinks = point->connections();  // a copy: sinks may advise or unadvise
  for (const Connection& c : sinks) {
    const auto& now = point->connections();
    if (std::none_of(now.begin(), now.end(), [&](const Connection& n) { return n.cookie == c.cookie; })) continue;
    std::vector<VARIANT> args = rgvarg;
    std::vector<DISPID> names = named;
    DISPPARAMS params{args.empty() ? nullptr : args.data(), names.empty() ? nullptr : names.data(),
                      static_cast<UINT>(args.size()), static_cast<UINT>(names.size())};
    EventOutcome outcome;
    outcome.cookie = c.cookie;
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO excep{};
    UINT argErr = 0;
    IDispatch* sink = c.sink;
    outcome.crashed = !RunGuarded(hooks_, [&] {
      outcome.hr = sink->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, &result, &excep, &argErr);
    }, outcome.crash);
    if (!outcome.crashed) {
      VariantClear(&result);
      SysFreeString(excep.bstrSource);
      SysFreeString(excep.bstrDescription);
      SysFreeString(excep.bstrHelpFile);
    }
    if (hooks_) {
      CallRecord r;
      r.object = name_;
      r.member = event;
      r.args = shown;
      r.failed = outcome.crashed || FAILED(outcome.hr);
      r.hr = outcome.crashed ? E_UNEXPECTED : outcome.hr;
      r.result = "cookie " + std::to_string(c.cookie) + ": " +
                 (outcome.crashed ? "crashed: " + outcome.crash : Hex(outcome.hr));
      if (hooks_->events) hooks_->events(r);
      else if (hooks_->log) hooks_->log(r);
    }
    outcomes.push_back(outcome);
  }
  return outcomes;
}

std::vector<std::pair<IID, std::string>> Object::EventInterfaces() const {
  std::vector<std::pair<IID, std::string>> out;
  for (const auto& p : points_) out.emplace_back(p->iid(), p->name());
  return out;
}

void Object::DropConnections() {
  for (auto& p : points_) p->DropAll();
}

STDMETHODIMP Object::EnumConnectionPoints(IEnumConnectionPoints** out) {
  if (!out) return E_POINTER;
  std::vector<IConnectionPoint*> items;
  for (const auto& p : points_) items.push_back(p.get());
  *out = new PointEnum(std::move(items));
  return S_OK;
}

STDMETHODIMP Object::FindConnectionPoint(REFIID iid, IConnectionPoint** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (hooks_ && hooks_->fail) {
    if (auto failure = hooks_->fail(name_, "FindConnectionPoint")) {
      CallRecord r;
      r.object = name_;
      r.member = "FindConnectionPoint";
      r.args = {IidText(iid)};
      r.failed = true;
      r.hr = failure->hr;
      r.result = failure->text;
      if (hooks_->events) hooks_->events(r);
      else if (hooks_->log) hooks_->log(r);
      return failure->hr;
    }
  }
  for (const auto& p : points_) {
    if (p->iid() == iid) {
      *out = p.get();
      AddRef();
      return S_OK;
    }
  }
  return CONNECT_E_NOCONNECTION;
}

// --- servers -------------------------------------------------------------

namespace {

std::wstring GuidText(REFGUID guid) {
  wchar_t text[64] = {};
  StringFromGUID2(guid, text, 64);
  return text;
}

LSTATUS SetText(HKEY root, const std::wstring& path, const wchar_t* name, const std::wstring& value) {
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return status;
  status = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  return status;
}

std::wstring ReadText(HKEY root, const std::wstring& path) {
  wchar_t buffer[256] = {};
  DWORD size = sizeof buffer - sizeof(wchar_t);
  if (RegGetValueW(root, path.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS) return {};
  return buffer;
}

const wchar_t kClasses[] = L"Software\\Classes\\";

}  // namespace

ClassFactory::ClassFactory(std::function<Ref<IUnknown>()> create, std::string source)
    : create_(std::move(create)), source_(std::move(source)) {}

void* ClassFactory::Interface(REFIID iid) {
  return iid == IID_IUnknown || iid == IID_IClassFactory ? static_cast<IClassFactory*>(this) : nullptr;
}

STDMETHODIMP ClassFactory::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = Interface(iid);
  if (!*out) return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) ClassFactory::AddRef() { return ++refs_; }

STDMETHODIMP_(ULONG) ClassFactory::Release() {
  ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

STDMETHODIMP ClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  try {
    Ref<IUnknown> object = create_();
    if (!object) return E_OUTOFMEMORY;
    return object->QueryInterface(iid, out);
  } catch (const Error& error) {
    return ReportError(error, source_, nullptr);
  } catch (...) {
    return E_UNEXPECTED;
  }
}

STDMETHODIMP ClassFactory::LockServer(BOOL) { return S_OK; }

Ref<IClassFactory> MakeClassFactory(const ClassEntry& entry) {
  Ref<IClassFactory> factory;
  factory.Attach(new ClassFactory(entry.create));
  return factory;
}

HRESULT GetClassObject(const std::vector<ClassEntry>& classes, REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  for (const ClassEntry& entry : classes) {
    if (entry.clsid == clsid) return MakeClassFactory(entry)->QueryInterface(iid, out);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT RegisterServerClass(const ClassEntry& entry, ServerKind kind, const std::wstring& modulePath) {
  const std::wstring clsidKey = kClasses + std::wstring(L"CLSID\\") + GuidText(entry.clsid);
  LSTATUS status = SetText(HKEY_LOCAL_MACHINE, clsidKey, nullptr, entry.description);
  if (kind == ServerKind::InProc) {
    if (status == ERROR_SUCCESS) status = SetText(HKEY_LOCAL_MACHINE, clsidKey + L"\\InprocServer32", nullptr, modulePath);
    if (status == ERROR_SUCCESS)
      status = SetText(HKEY_LOCAL_MACHINE, clsidKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment");
  } else if (status == ERROR_SUCCESS) {
    status = SetText(HKEY_LOCAL_MACHINE, clsidKey + L"\\LocalServer32", nullptr, L"\"" + modulePath + L"\"");
  }
  if (!entry.progId.empty()) {
    if (status == ERROR_SUCCESS) status = SetText(HKEY_LOCAL_MACHINE, clsidKey + L"\\ProgID", nullptr, entry.progId);
    const std::wstring progKey = kClasses + entry.progId;
    if (status == ERROR_SUCCESS) status = SetText(HKEY_LOCAL_MACHINE, progKey, nullptr, entry.description);
    if (status == ERROR_SUCCESS) status = SetText(HKEY_LOCAL_MACHINE, progKey + L"\\CLSID", nullptr, GuidText(entry.clsid));
    // A ProgID that had a current version ("X.Y.1") points there first: drop it.
    if (status == ERROR_SUCCESS) RegDeleteTreeW(HKEY_LOCAL_MACHINE, (progKey + L"\\CurVer").c_str());
  }
  return HRESULT_FROM_WIN32(status);
}

HRESULT UnregisterServerClass(const ClassEntry& entry) {
  const std::wstring clsid = GuidText(entry.clsid);
  if (!entry.progId.empty()) {
    const std::wstring progKey = kClasses + entry.progId;
    if (_wcsicmp(ReadText(HKEY_LOCAL_MACHINE, progKey + L"\\CLSID").c_str(), clsid.c_str()) == 0)
      RegDeleteTreeW(HKEY_LOCAL_MACHINE, progKey.c_str());
  }
  LSTATUS status = RegDeleteTreeW(HKEY_LOCAL_MACHINE, (kClasses + std::wstring(L"CLSID\\") + clsid).c_str());
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(status);
}

std::wstring ThisModulePath() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ThisModulePath), &module);
  std::wstring path(1024, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

LocalServerClasses::LocalServerClasses(const std::vector<ClassEntry>& classes) {
  for (const ClassEntry& entry : classes) {
    DWORD cookie = 0;
    HRESULT hr = CoRegisterClassObject(entry.clsid, MakeClassFactory(entry).Get(), CLSCTX_LOCAL_SERVER,
                                       REGCLS_MULTIPLEUSE, &cookie);
    if (FAILED(hr)) {
      status_ = hr;
      continue;
    }
    cookies_.push_back(cookie);
  }
}

LocalServerClasses::~LocalServerClasses() {
  for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
}

}  // namespace dispatchkit

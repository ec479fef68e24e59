// dispatchkit: scriptable COM automation objects without type libraries, for
// the stand-ins of testkit/ (test only, never shipped). Windows only.
//
// An Object is an IDispatch over a table of members by name. Names are
// compared without regard to case; GetIDsOfNames hands out the DISPIDs. Each
// member has up to three handlers, chosen by the Invoke flags the way
// late-bound clients send them:
//   DISPATCH_PROPERTYGET                    -> get
//   DISPATCH_METHOD                         -> call, else get
//   DISPATCH_METHOD | DISPATCH_PROPERTYGET  -> call, else get (VBScript's
//                                              "x = o.Name" and "o.Item(1)")
//   DISPATCH_PROPERTYPUT / PUTREF           -> put
// A member without the handler asked for answers DISP_E_MEMBERNOTFOUND.
// Handlers see the arguments in the order the caller wrote them (DISPPARAMS
// holds them reversed), by-reference arguments already dereferenced.
// A handler fails by throwing dispatchkit::Error: the caller gets
// DISP_E_EXCEPTION with the EXCEPINFO text (and IErrorInfo is set).
//
//   auto hooks = std::make_shared<dispatchkit::Hooks>();
//   hooks->log = [](const dispatchkit::CallRecord& r) { Append(r.Line()); };
//   auto session = dispatchkit::Object::Create("Session", hooks);
//   session->Get("Name", [](const dispatchkit::Args&) { return dispatchkit::Variant("MAPI"); })
//       .Call("Logon", [](const dispatchkit::Args& a) -> dispatchkit::Variant {
//         if (a.Text(0) == "nobody") throw dispatchkit::Error(E_FAIL, "Logon failed");
//         return {};
//       })
//       .Value("Version", dispatchkit::Variant("1.21"), /*writable=*/false);
//   session->Fail("Logon", "The information store could not be opened");
//   IDispatch* d = session.Get();   // a Ref<Object> is a WRL ComPtr
//
// Any member can also be made to fail from outside (a world file, a control
// tool) with Hooks::fail, asked before every call with the object's and the
// member's name. Hooks::log gets one CallRecord per call.
//
// Handlers must not hold a Ref to their own object (a cycle): capture the
// data they need, or the raw pointer.
//
// Events: Source(iid, name) makes an object an event source, a connection
// point container with one connection point per event interface, as COM
// clients expect (FindConnectionPoint, EnumConnectionPoints; Advise,
// Unadvise, GetConnectionInterface, EnumConnections). Advise asks the sink for
// the event interface and refuses one that lacks it (CONNECT_E_CANNOTCONNECT);
// the source holds each sink by reference until Unadvise or its own end.
// Hooks::fail is asked with the members "FindConnectionPoint" and "Advise",
// so both can fail on demand. Raise calls an event on every sink advised for
// an interface: Invoke with DISPATCH_METHOD, the arguments last first, each
// sink's result logged. Every call into a sink (QueryInterface at Advise,
// Invoke, the final Release) runs through Hooks::guard, so a sink whose code
// is gone shows as a logged crash.
//
// Servers: ClassEntry names a class (CLSID, ProgID, how to make an instance);
// GetClassObject answers DllGetClassObject from a table of them,
// LocalServerClasses registers them with COM in a running .exe, and
// RegisterServerClass/UnregisterServerClass write or remove HKLM\Software\Classes keys
// (the only ones COM activation reads under Wine; a 32-bit process's CLSID
// keys land in the 32-bit view by the usual redirection).
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <ocidl.h>
#include <wrl/client.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win/wide.h"

namespace dispatchkit {

template <typename T>
using Ref = Microsoft::WRL::ComPtr<T>;

using dorvane::win::Narrow;
using dorvane::win::Widen;

// An owned VARIANT (copies with VariantCopy, clears on destruction).
class Variant {
 public:
  Variant() { VariantInit(&v_); }
  Variant(const char* utf8);
  Variant(const std::string& utf8);
  Variant(const std::wstring& text);
  Variant(int value);
  Variant(long value);
  Variant(double value);
  Variant(bool value);
  Variant(IDispatch* object);  // AddRefs; null gives VT_DISPATCH null (Nothing)
  template <typename T>
  Variant(const Ref<T>& object) : Variant(static_cast<IDispatch*>(object.Get())) {}
  static Variant Copy(const VARIANT& v);  // dereferences VT_BYREF
  static Variant Null();
  // A zero-based array of VARIANTs (VT_ARRAY | VT_VARIANT).
  static Variant Array(const std::vector<Variant>& items);
  Variant(const Variant& other);
  Variant(Variant&& other) noexcept;
  Variant& operator=(Variant other) noexcept;
  ~Variant() { VariantClear(&v_); }

  const VARIANT& get() const { return v_; }
  VARIANT* receive();  // clears, then for a callee to fill
  void DetachTo(VARIANT* out);  // moves into out (out must be initialised or empty)
  VARTYPE type() const { return v_.vt; }
  bool IsEmpty() const { return v_.vt == VT_EMPTY; }
  bool IsMissing() const { return v_.vt == VT_ERROR && v_.scode == DISP_E_PARAMNOTFOUND; }

  // Conversions as VariantChangeType makes them; throw Error(DISP_E_TYPEMISMATCH) when impossible.
  std::string Text() const;
  long Int() const;
  bool Bool() const;
  Ref<IDispatch> Dispatch() const;  // null unless VT_DISPATCH/VT_UNKNOWN with IDispatch

 private:
  VARIANT v_;
};

// Text of a value for logs: "text" in quotes, numbers, True/False, Empty,
// Null, Nothing, <object>, Missing; arrays as <array>.
std::string Describe(const VARIANT& v);

// A failure a handler throws; also what Hooks::fail and Object::Fail give.
struct Error {
  Error(HRESULT hr, std::string text) : hr(hr), text(std::move(text)) {}
  explicit Error(std::string text) : Error(E_FAIL, std::move(text)) {}
  HRESULT hr;
  std::string text;
};

// The arguments of one call in the caller's order.
class Args {
 public:
  explicit Args(std::vector<Variant> values) : values_(std::move(values)) {}
  size_t size() const { return values_.size(); }
  // Whether argument i was given (not omitted, not past the end).
  bool Has(size_t i) const { return i < values_.size() && !values_[i].IsMissing(); }
  // Argument i; throws Error(DISP_E_PARAMNOTFOUND) when it was not given.
  const Variant& operator[](size_t i) const;
  std::string Text(size_t i) const { return (*this)[i].Text(); }
  long Int(size_t i) const { return (*this)[i].Int(); }
  bool Bool(size_t i) const { return (*this)[i].Bool(); }

 private:
  std::vector<Variant> values_;
};

enum class CallKind { Get, Put, Method };

// One call as the log sees it.
struct CallRecord {
  std::string object;
  std::string member;  // as the object declares it; as asked for when unknown
  CallKind kind = CallKind::Method;
  std::vector<std::string> args;  // Describe() of each argument
  std::string value;              // Describe() of a put's value
  bool failed = false;
  HRESULT hr = S_OK;
  std::string result;             // Describe() of the result, or the error text
  // "Session.Logon(\"a\", 1) -> Empty", "Message.Subject = \"x\"",
  // "Session.Logon() !! 0x80004005 Logon failed"
  std::string Line() const;
};

struct Hooks {
  std::function<void(const CallRecord&)> log;
  // Asked before every call: an error to fail it with, or nothing.
  std::function<std::optional<Error>(const std::string& object, const std::string& member)> fail;
  // A name GetIDsOfNames does not know.
  std::function<void(const std::string& object, const std::string& name)> unknown;
  // Advise, Unadvise, refused connections and raised events (else `log`).
  std::function<void(const CallRecord&)> events;
  // Runs a call into a sink; false when it crashed, with the crash's text.
  std::function<bool(const std::function<void()>& call, std::string& crash)> guard;
};

// One live connection of an event source.
struct Connection {
  DWORD cookie = 0;
  IID iid{};
  std::string interfaceName;  // as the source declared it
  // The sink as its event interface, held by the source while connected. A
  // copy holds no reference of its own: calling into a sink is done guarded.
  IDispatch* sink = nullptr;
};

// What one sink answered to a raised event.
struct EventOutcome {
  DWORD cookie = 0;
  HRESULT hr = S_OK;
  bool crashed = false;
  std::string crash;
};

class ConnectionPoint;

using Getter = std::function<Variant(const Args&)>;
using Putter = std::function<void(const Args&, const Variant& value)>;
using Method = std::function<Variant(const Args&)>;

class Object final : public IDispatch, public ISupportErrorInfo, public IConnectionPointContainer {
 public:
  // name: the object's kind for logs and failure lookups ("Session", "Message").
  static Ref<Object> Create(std::string name, std::shared_ptr<Hooks> hooks = nullptr);

  Object& Get(const std::string& member, Getter get);
  Object& Put(const std::string& member, Putter put);
  Object& Call(const std::string& member, Method call);
  // A stored value read by get and, when writable, changed by put.
  Object& Value(const std::string& member, Variant value, bool writable = true);
  // The member that DISPID_VALUE (0) reaches: "o(1)" and "o" used as a value.
  Object& Default(const std::string& member);
  // _NewEnum (DISPID_NEWENUM) for For Each: the items at the time of the call.
  Object& Enumerate(std::function<std::vector<Variant>()> items);

  // Answers QueryInterface for `iid` with its IDispatch part (an Office
  // object's own interface, which callers then use late-bound).
  Object& Answer(const IID& iid);
  // Makes the object an event source with a connection point for `iid`,
  // named `interfaceName` in logs.
  Object& Source(const IID& iid, std::string interfaceName);
  bool IsSource() const { return !points_.empty(); }

  // The live connections, all of them or those of one event interface.
  std::vector<Connection> Connections() const;
  std::vector<Connection> Connections(const IID& iid) const;
  // Calls event `id` (`event` in the log) on every sink advised for `iid`;
  // `args` in the event's order. Sinks advised or unadvised meanwhile are
  // taken as they were when the event began.
  std::vector<EventOutcome> Raise(const IID& iid, DISPID id, const std::string& event,
                                  const std::vector<VARIANT>& args);
  // The same with the DISPPARAMS as given: `rgvarg` in their order there
  // (last argument first), `named` the DISPIDs of the first ones, any
  // Invoke flags. For robustness tests of sinks.
  std::vector<EventOutcome> RaiseRaw(const IID& iid, DISPID id, const std::string& event, WORD flags,
                                     const std::vector<VARIANT>& rgvarg, const std::vector<DISPID>& named);
  // The event interfaces this source offers, as declared.
  std::vector<std::pair<IID, std::string>> EventInterfaces() const;
  // Lets go of every sink (guarded), as when the source ends.
  void DropConnections();

  // Every call of the member fails with this error until Unfail.
  void Fail(const std::string& member, std::string text, HRESULT hr = E_FAIL);
  void Unfail(const std::string& member);

  const std::string& name() const { return name_; }
  const std::shared_ptr<Hooks>& hooks() const { return hooks_; }

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  // IDispatch
  STDMETHODIMP GetTypeInfoCount(UINT* count) override;
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* excep, UINT* argErr) override;
  // ISupportErrorInfo
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID iid) override;
  // IConnectionPointContainer
  STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** out) override;
  STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** out) override;

 private:
  friend class ConnectionPoint;
  Object(std::string name, std::shared_ptr<Hooks> hooks);
  ~Object();
  struct Member {
    std::string name;
    Getter get;
    Putter put;
    Method call;
  };
  Member& Declare(const std::string& member);
  Member* Find(DISPID id);

  std::atomic<ULONG> refs_{1};
  std::string name_;
  std::shared_ptr<Hooks> hooks_;
  std::vector<Member> members_;  // DISPID = index + 1
  std::map<std::string, size_t> index_;  // lower-case name -> index
  std::optional<size_t> default_;
  std::function<std::vector<Variant>()> items_;
  std::map<std::string, Error> failures_;  // lower-case name
  std::vector<IID> answers_;
  std::vector<std::unique_ptr<ConnectionPoint>> points_;
};

// Runs a call into foreign code through hooks->guard (directly without one).
bool RunGuarded(const std::shared_ptr<Hooks>& hooks, const std::function<void()>& call, std::string& crash);

// "{0006300F-0000-0000-C000-000000000046}"
std::string IidText(REFIID iid);

// Fills EXCEPINFO (when given) and the thread's IErrorInfo from an error.
HRESULT ReportError(const Error& error, const std::string& source, EXCEPINFO* excep);

// --- servers -------------------------------------------------------------

struct ClassEntry {
  CLSID clsid;
  std::wstring progId;       // "MAPI.Session"; may be empty
  std::wstring description;  // the CLSID key's default value
  std::function<Ref<IUnknown>()> create;
};

// IClassFactory over a create function. A class object that offers more
// interfaces (IParseDisplayName for display names) derives from it, forwards
// the IUnknown of its other bases here and answers for them in Interface().
class ClassFactory : public IClassFactory {
 public:
  // source: the error source a failure of `create` is reported with.
  explicit ClassFactory(std::function<Ref<IUnknown>()> create, std::string source = "ClassFactory");
  virtual ~ClassFactory() = default;
  ClassFactory(const ClassFactory&) = delete;
  ClassFactory& operator=(const ClassFactory&) = delete;

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
  STDMETHODIMP LockServer(BOOL) override;

 protected:
  // The object as interface iid (not AddRef'd), or null: IUnknown and
  // IClassFactory here.
  virtual void* Interface(REFIID iid);

 private:
  std::atomic<ULONG> refs_{1};
  std::function<Ref<IUnknown>()> create_;
  std::string source_;
};

// IClassFactory over one entry's create function.
Ref<IClassFactory> MakeClassFactory(const ClassEntry& entry);

// DllGetClassObject over a table of classes.
HRESULT GetClassObject(const std::vector<ClassEntry>& classes, REFCLSID clsid, REFIID iid, void** out);

enum class ServerKind { InProc, Local };

// Writes CLSID\{clsid}\InprocServer32 (ThreadingModel Apartment) or
// LocalServer32 with modulePath, ProgID, and <ProgID>\CLSID under
// HKLM\Software\Classes, replacing whatever class the ProgID named before.
HRESULT RegisterServerClass(const ClassEntry& entry, ServerKind kind, const std::wstring& modulePath);
// Removes the CLSID key and the ProgID key if it still names this class.
HRESULT UnregisterServerClass(const ClassEntry& entry);

// The full path of the module (DLL or EXE) that contains this code.
std::wstring ThisModulePath();

// In a local server: registers the classes' factories with COM for the
// object's lifetime (REGCLS_MULTIPLEUSE).
class LocalServerClasses {
 public:
  explicit LocalServerClasses(const std::vector<ClassEntry>& classes);
  ~LocalServerClasses();
  LocalServerClasses(const LocalServerClasses&) = delete;
  LocalServerClasses& operator=(const LocalServerClasses&) = delete;
  HRESULT status() const { return status_; }

 private:
  std::vector<DWORD> cookies_;
  HRESULT status_ = S_OK;
};

}  // namespace dispatchkit

// How the add-in hears from Office: TEventSink, the click sink of one
// command-bar button, and the host event sinks of Outlook and Word, one class
// per event interface with every event of it. The Windows glue turns a call
// of IDispatch::Invoke into a DispCall and hands back the SinkResult; it also
// carries out the connections (advise and unadvise) through the
// EventConnector port. Portable: no Windows header.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "com_ids.h"
#include "late_bound.h"

namespace dorvane::comaddin {

// HRESULTs a sink answers (the values COM uses).
namespace hr {
inline constexpr std::int32_t kOk = 0;
inline constexpr std::int32_t kUnexpected = static_cast<std::int32_t>(0x8000FFFF);      // E_UNEXPECTED
inline constexpr std::int32_t kNoInterface = static_cast<std::int32_t>(0x80004002);     // E_NOINTERFACE
inline constexpr std::int32_t kInvalidArg = static_cast<std::int32_t>(0x80070057);      // E_INVALIDARG
inline constexpr std::int32_t kMemberNotFound = static_cast<std::int32_t>(0x80020003);  // DISP_E_MEMBERNOTFOUND
inline constexpr std::int32_t kParamNotFound = static_cast<std::int32_t>(0x80020004);   // DISP_E_PARAMNOTFOUND
inline constexpr std::int32_t kTypeMismatch = static_cast<std::int32_t>(0x80020005);    // DISP_E_TYPEMISMATCH
inline constexpr std::int32_t kBadParamCount = static_cast<std::int32_t>(0x8002000E);   // DISP_E_BADPARAMCOUNT
}  // namespace hr

// Variant types as DISPPARAMS carries them.
namespace vt {
inline constexpr std::uint16_t kEmpty = 0;
inline constexpr std::uint16_t kI4 = 3;
inline constexpr std::uint16_t kBstr = 8;
inline constexpr std::uint16_t kDispatch = 9;
inline constexpr std::uint16_t kBool = 11;
inline constexpr std::uint16_t kVariant = 12;
inline constexpr std::uint16_t kUnknown = 13;
inline constexpr std::uint16_t kByRef = 0x4000;
}  // namespace vt

inline constexpr std::uint16_t kDispatchMethod = 1;  // DISPATCH_METHOD

// One argument of a call as the sink receives it.
struct SinkArg {
  std::uint16_t vt = vt::kEmpty;  // its variant type, VT_BYREF included
  late::Value value;              // what it holds (a reference read through)
  // An object argument: whether it answers QueryInterface for the interface.
  std::function<bool(const Guid&)> supports;
  // A by-reference argument: stores a new value where the caller reads it.
  std::function<void(const late::Value&)> write;
};

// A call of Invoke: the arguments as DISPPARAMS holds them (positional ones
// last first, named ones first of all) and the named arguments' ids.
struct DispCall {
  std::int32_t dispid = 0;
  std::uint16_t flags = kDispatchMethod;
  std::vector<SinkArg> args;
  std::vector<std::int32_t> named;
};

struct SinkResult {
  std::int32_t hresult = hr::kOk;
  std::string error;     // the error's text, when the refusal has one
  int arg_error = -1;    // the index in DispCall::args of the argument at fault
};

// The parameters of an event as its table declares them.
enum class Param { Object, BoolRef, VariantRef, Variant, Text, Integer };
struct ParamRule {
  Param kind;
  Guid iid{};  // Object: the interface the object must answer
};
struct EventShape {
  std::int32_t dispid;
  std::string_view name;
  std::vector<ParamRule> params;
};

// The parameters of one event call, in the event's order. A by-reference
// parameter is written back to the caller with Set.
class EventArgs {
 public:
  EventArgs(std::vector<SinkArg*> args) : args_(std::move(args)) {}
  std::size_t size() const { return args_.size(); }
  const late::Value& operator[](std::size_t i) const { return args_.at(i)->value; }
  void Set(std::size_t i, const late::Value& value);

 private:
  std::vector<SinkArg*> args_;
};

// What every sink shares: the interface it answers besides IUnknown and
// IDispatch, and Invoke.
class SinkBase {
 public:
  virtual ~SinkBase() = default;
  virtual const Guid& SinkIID() const = 0;
  virtual SinkResult Invoke(DispCall& call) = 0;
};

// Carries out connections; the Windows glue advises a COM object of its own
// that calls the sink, the tests a fake. Failures are thrown (late::Error).
class Advice {
 public:
  virtual ~Advice() = default;
  // Ends the connection; throws when the source refuses (the connection then
  // counts as gone all the same).
  virtual void Unadvise() = 0;
};
class EventConnector {
 public:
  virtual ~EventConnector() = default;
  virtual std::unique_ptr<Advice> Advise(const late::ObjectPtr& source, const Guid& iid,
                                         const std::shared_ptr<SinkBase>& sink) = 0;
};

// The checked dispatch every sink's DoInvoke runs: the event's table row by
// DISPID, the argument count and map, each argument's type (by-reference
// parameters exactly, objects by their interface), then the handler, whose
// failure becomes E_UNEXPECTED. Nothing runs when a check fails.
using EventHandler = std::function<void(EventArgs&)>;
SinkResult DispatchEvent(const std::vector<EventShape>& table, DispCall& call,
                         const std::function<const EventHandler*(const EventShape&)>& handler_of);

// ---- TEventSink: a command-bar button's clicks ----

using TClickProc = std::function<void(const late::ObjectPtr& Ctrl, bool& CancelDefault)>;

class TEventSink final : public SinkBase {
 public:
  explicit TEventSink(TClickProc ClickProc) : FClickProc(std::move(ClickProc)) {}
  const Guid& SinkIID() const override { return iid::kCommandBarButtonEvents; }
  // DISPID 1 (Click) with its two arguments calls the click method; any
  // other call is ignored and answers success.
  SinkResult Invoke(DispCall& call) override;

 private:
  TClickProc FClickProc;
};

// ---- host event sinks ----

class THostEventsSink : public SinkBase {
 public:
  // `name` is the component's name ("OutlookExplorersEvents1"), `class_name`
  // the class's ("TOutlookExplorersEvents").
  THostEventsSink(std::string name, std::string class_name, Guid sink_iid, const std::vector<EventShape>& table);
  ~THostEventsSink() override;

  const Guid& SinkIID() const override { return FSinkIID; }
  const std::string& Name() const { return name_; }
  const std::vector<EventShape>& Events() const { return table_; }

  // Binds the handler of an event by its name; throws std::invalid_argument
  // for a name the interface does not have. An event without a handler does
  // nothing.
  void Bind(std::string_view event, EventHandler handler);

  // Connects the sink to the source's connection point for its interface,
  // ending an earlier connection first. Throws late::Error "Unable to
  // connect <name>.\r<reason>" when that fails; an empty source is refused.
  void Connect(EventConnector& connector, const late::ObjectPtr& ASource, const std::shared_ptr<SinkBase>& self);
  // Ends the connection, if any; never fails.
  void Disconnect();
  bool connected() const { return FCP != nullptr; }

  // A non-method call is refused; otherwise DoInvoke.
  SinkResult Invoke(DispCall& call) override;
  virtual SinkResult DoInvoke(DispCall& call);

 private:
  std::string name_;
  std::string class_name_;
  Guid FSinkIID;
  const std::vector<EventShape>& table_;
  std::map<std::int32_t, EventHandler> handlers_;
  std::unique_ptr<Advice> FCP;  // the connection: connection point and cookie
  late::ObjectPtr FSource;
};

const std::vector<EventShape>& ExplorerEvents10Table();
const std::vector<EventShape>& ApplicationEvents11Table();
const std::vector<EventShape>& ExplorersEventsTable();
const std::vector<EventShape>& WordApplicationEvents2Table();

class TOutlookExplorerEvents_10 final : public THostEventsSink {
 public:
  explicit TOutlookExplorerEvents_10(std::string name)
      : THostEventsSink(std::move(name), "TOutlookExplorerEvents_10", iid::kExplorerEvents_10, ExplorerEvents10Table()) {}
};
class TOutlookApplicationEvents_11 final : public THostEventsSink {
 public:
  explicit TOutlookApplicationEvents_11(std::string name)
      : THostEventsSink(std::move(name), "TOutlookApplicationEvents_11", iid::kApplicationEvents_11,
                        ApplicationEvents11Table()) {}
};
class TOutlookExplorersEvents final : public THostEventsSink {
 public:
  explicit TOutlookExplorersEvents(std::string name)
      : THostEventsSink(std::move(name), "TOutlookExplorersEvents", iid::kExplorersEvents, ExplorersEventsTable()) {}
};
class TWordApplicationEvents2 final : public THostEventsSink {
 public:
  explicit TWordApplicationEvents2(std::string name)
      : THostEventsSink(std::move(name), "TWordApplicationEvents2", iid::kWordApplicationEvents2,
                        WordApplicationEvents2Table()) {}
};

}  // namespace dorvane::comaddin

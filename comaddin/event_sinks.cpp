#include "event_sinks.h"

#include <stdexcept>

namespace dorvane::comaddin {

namespace {

ParamRule Obj(const Guid& iid) { return {Param::Object, iid}; }
const ParamRule kCancel{Param::BoolRef, {}};

// A host's argument for a parameter of the event, or the refusal.
std::int32_t CheckArg(const ParamRule& param, const SinkArg& arg) {
  switch (param.kind) {
    case Param::BoolRef:
      return arg.vt == (vt::kByRef | vt::kBool) && arg.write ? hr::kOk : hr::kTypeMismatch;
    case Param::VariantRef:
      return arg.vt == (vt::kByRef | vt::kVariant) && arg.write ? hr::kOk : hr::kTypeMismatch;
    case Param::Object:
      if (arg.value.IsNothing()) return hr::kOk;  // no object is no object of the wrong kind
      if (!arg.value.IsObject()) return hr::kTypeMismatch;
      return arg.supports && arg.supports(param.iid) ? hr::kOk : hr::kNoInterface;
    case Param::Text:
      try {
        arg.value.ToText();
        return hr::kOk;
      } catch (const late::Error&) {
        return hr::kTypeMismatch;
      }
    case Param::Integer:
      try {
        arg.value.ToInteger();
        return hr::kOk;
      } catch (const late::Error&) {
        return hr::kTypeMismatch;
      }
    case Param::Variant:
      return hr::kOk;
  }
  return hr::kTypeMismatch;
}

}  // namespace

void EventArgs::Set(std::size_t i, const late::Value& value) {
  SinkArg* arg = args_.at(i);
  if (!arg->write) throw late::Error(hr::kTypeMismatch, "The parameter is not passed by reference.");
  arg->write(value);
  arg->value = value;
}

SinkResult DispatchEvent(const std::vector<EventShape>& table, DispCall& call,
                         const std::function<const EventHandler*(const EventShape&)>& handler_of) {
  const EventShape* found = nullptr;
  for (const EventShape& row : table) {
    if (row.dispid == call.dispid) found = &row;
  }
  if (!found) return {hr::kMemberNotFound, {}, -1};
  const std::size_t n = call.args.size();
  if (n != found->params.size() || call.named.size() > n) return {hr::kBadParamCount, {}, -1};

  // The argument map: the positional arguments fill the first parameters
  // (the host passes them last first, after the named ones); each named
  // argument fills the parameter its id names. Every parameter is filled by
  // exactly one argument: an id named twice, or one a positional argument
  // fills already, is refused.
  const std::size_t named = call.named.size();
  const std::size_t positional = n - named;
  std::vector<std::size_t> map(n);
  std::vector<bool> filled(n, false);
  for (std::size_t i = 0; i < positional; ++i) {
    map[i] = n - 1 - i;
    filled[i] = true;
  }
  for (std::size_t j = 0; j < named; ++j) {
    const std::int32_t d = call.named[j];
    if (d < 0 || static_cast<std::size_t>(d) >= n || filled[static_cast<std::size_t>(d)])
      return {hr::kParamNotFound, {}, static_cast<int>(j)};
    map[static_cast<std::size_t>(d)] = j;
    filled[static_cast<std::size_t>(d)] = true;
  }

  std::vector<SinkArg*> args;
  for (std::size_t i = 0; i < n; ++i) {
    SinkArg& arg = call.args[map[i]];
    if (const std::int32_t refused = CheckArg(found->params[i], arg); refused != hr::kOk)
      return {refused, {}, static_cast<int>(map[i])};
    args.push_back(&arg);
  }

  const EventHandler* handler = handler_of(*found);
  if (!handler || !*handler) return {};
  try {
    EventArgs event(std::move(args));
    (*handler)(event);
    return {};
  } catch (const std::exception& e) {
    return {hr::kUnexpected, e.what(), -1};
  } catch (...) {
    return {hr::kUnexpected, {}, -1};
  }
}

// ---- TEventSink ----

namespace {
const std::vector<EventShape>& ClickTable() {
  static const std::vector<EventShape> table = {{1, "Click", {Obj(iid::kCommandBarButton), kCancel}}};
  return table;
}
}  // namespace

SinkResult TEventSink::Invoke(DispCall& call) {
  if (call.dispid != 1 || !(call.flags & kDispatchMethod)) return {};
  const EventHandler click = [this](EventArgs& args) {
    if (!FClickProc) return;
    const late::Value& ctrl = args[0];
    bool cancel = args[1].ToBool();
    const bool before = cancel;
    FClickProc(ctrl.IsObject() ? ctrl.ToObject() : nullptr, cancel);
    if (cancel != before) args.Set(1, late::Value::Of(cancel));
  };
  return DispatchEvent(ClickTable(), call, [&](const EventShape&) { return &click; });
}

// ---- host event sinks ----

THostEventsSink::THostEventsSink(std::string name, std::string class_name, Guid sink_iid,
                                 const std::vector<EventShape>& table)
    : name_(std::move(name)), class_name_(std::move(class_name)), FSinkIID(sink_iid), table_(table) {}

THostEventsSink::~THostEventsSink() { Disconnect(); }

void THostEventsSink::Bind(std::string_view event, EventHandler handler) {
  for (const EventShape& row : table_) {
    if (row.name == event) {
      handlers_[row.dispid] = std::move(handler);
      return;
    }
  }
  throw std::invalid_argument(class_name_ + " has no event " + std::string(event));
}

void THostEventsSink::Connect(EventConnector& connector, const late::ObjectPtr& ASource,
                              const std::shared_ptr<SinkBase>& self) {
  const std::string prefix = "Unable to connect " + name_ + ".\r";
  if (!ASource) throw late::Error(hr::kInvalidArg, prefix + "There is no object to connect to.");
  Disconnect();
  try {
    FCP = connector.Advise(ASource, FSinkIID, self);
  } catch (const late::Error& e) {
    throw late::Error(e.hresult(), prefix + e.text());
  }
  FSource = ASource;
}

void THostEventsSink::Disconnect() {
  if (!FCP) return;
  std::unique_ptr<Advice> connection = std::move(FCP);
  late::ObjectPtr source = std::move(FSource);
  try {
    connection->Unadvise();
  } catch (...) {
    // The source refused: the sink counts as unconnected all the same.
  }
}

SinkResult THostEventsSink::Invoke(DispCall& call) {
  if (!(call.flags & kDispatchMethod)) {
    return {hr::kMemberNotFound, class_name_ + " only supports sinking of method calls!", -1};
  }
  return DoInvoke(call);
}

SinkResult THostEventsSink::DoInvoke(DispCall& call) {
  return DispatchEvent(table_, call, [this](const EventShape& event) -> const EventHandler* {
    auto it = handlers_.find(event.dispid);
    return it == handlers_.end() ? nullptr : &it->second;
  });
}

// ---- the event interfaces ----

const std::vector<EventShape>& ExplorerEvents10Table() {
  static const std::vector<EventShape> table = {
      {0xF001, "Activate", {}},
      {0xF002, "FolderSwitch", {}},
      {0xF003, "BeforeFolderSwitch", {Obj(iid::kMAPIFolder), kCancel}},
      {0xF004, "ViewSwitch", {}},
      {0xF005, "BeforeViewSwitch", {{Param::Variant, {}}, kCancel}},
      {0xF006, "Deactivate", {}},
      {0xF007, "SelectionChange", {}},
      {0xF008, "Close", {}},
      {0xFA11, "BeforeMaximize", {kCancel}},
      {0xFA12, "BeforeMinimize", {kCancel}},
      {0xFA13, "BeforeMove", {kCancel}},
      {0xFA14, "BeforeSize", {kCancel}},
      {0xFA0E, "BeforeItemCopy", {kCancel}},
      {0xFA0F, "BeforeItemCut", {kCancel}},
      {0xFA10, "BeforeItemPaste", {{Param::VariantRef, {}}, Obj(iid::kMAPIFolder), kCancel}},
  };
  return table;
}

const std::vector<EventShape>& ApplicationEvents11Table() {
  static const std::vector<EventShape> table = {
      {0xF002, "ItemSend", {Obj(iid::kIDispatch), kCancel}},
      {0xF003, "NewMail", {}},
      {0xF004, "Reminder", {Obj(iid::kIDispatch)}},
      {0xF005, "OptionsPagesAdd", {Obj(iid::kPropertyPages)}},
      {0xF006, "Startup", {}},
      {0xF007, "Quit", {}},
      {0xFA6A, "AdvancedSearchComplete", {Obj(iid::kSearch)}},
      {0xFA6B, "AdvancedSearchStopped", {Obj(iid::kSearch)}},
      {0xFA90, "MAPILogonComplete", {}},
      {0xFAB5, "NewMailEx", {{Param::Text, {}}}},
      {0xFB3E, "AttachmentContextMenuDisplay", {Obj(iid::kCommandBar), Obj(iid::kAttachmentSelection)}},
      {0xFB42, "FolderContextMenuDisplay", {Obj(iid::kCommandBar), Obj(iid::kMAPIFolder)}},
      {0xFB43, "StoreContextMenuDisplay", {Obj(iid::kCommandBar), Obj(iid::kStore)}},
      {0xFB44, "ShortcutContextMenuDisplay", {Obj(iid::kCommandBar), Obj(iid::kOutlookBarShortcut)}},
      {0xFB40, "ViewContextMenuDisplay", {Obj(iid::kCommandBar), Obj(iid::kView)}},
      {0xFB41, "ItemContextMenuDisplay", {Obj(iid::kCommandBar), Obj(iid::kSelection)}},
      {0xFBA6, "ContextMenuClose", {{Param::Integer, {}}}},
      {0xFBA7, "ItemLoad", {Obj(iid::kIDispatch)}},
      {0xFC01, "BeforeFolderSharingDialog", {Obj(iid::kMAPIFolder), kCancel}},
  };
  return table;
}

const std::vector<EventShape>& ExplorersEventsTable() {
  static const std::vector<EventShape> table = {{0xF001, "NewExplorer", {Obj(iid::kExplorer)}}};
  return table;
}

const std::vector<EventShape>& WordApplicationEvents2Table() {
  static const std::vector<EventShape> table = {
      {1, "Startup", {}},
      {2, "Quit", {}},
      {3, "DocumentChange", {}},
      {4, "DocumentOpen", {Obj(iid::kWordDocument)}},
      {6, "DocumentBeforeClose", {Obj(iid::kWordDocument), kCancel}},
      {7, "DocumentBeforePrint", {Obj(iid::kWordDocument), kCancel}},
      {8, "DocumentBeforeSave", {Obj(iid::kWordDocument), kCancel, kCancel}},
      {9, "NewDocument", {Obj(iid::kWordDocument)}},
      {10, "WindowActivate", {Obj(iid::kWordDocument), Obj(iid::kWordWindow)}},
      {11, "WindowDeactivate", {Obj(iid::kWordDocument), Obj(iid::kWordWindow)}},
      {12, "WindowSelectionChange", {Obj(iid::kWordSelection)}},
      {13, "WindowBeforeRightClick", {Obj(iid::kWordSelection), kCancel}},
      {14, "WindowBeforeDoubleClick", {Obj(iid::kWordSelection), kCancel}},
  };
  return table;
}

}  // namespace dorvane::comaddin

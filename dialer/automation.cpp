/*
 * Carries out the requests of automation clients on the dial window, sends call events back to
 * their sinks, and decides when a program started by COM may quit. Requests pass from
 * CdialerMembers to the AutomationTarget. Events go the other way: a name is looked up in the
 * table, its inputs are put in parameter order, and Fire hands the result to the sinks of the live
 * objects. AutomationServer keeps its object list and the count in ServerLifetime in step, so an
 * object must enter once and leave before it is destroyed.
 */
#include "automation.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace dorvane {

// ---- members ---------------------------------------------------------------

void CdialerMembers::PutDialnumber(const std::string& text) {
  if (target_) target_->SetQueuedDialNumber(text);
}

void CdialerMembers::makecall() {
  // The queued number is cleared when a call goes idle, so a client has to put `dialnumber` again
  // before its next makecall.
  if (!target_ || target_->CallIsCurrent() || target_->QueuedDialNumber().empty()) return;
  target_->DialQueuedNumber();
}

void CdialerMembers::disconnect() {
  if (target_ && target_->DropButtonEnabled()) target_->BitBtn1_Click();
}

void CdialerMembers::answer() {
  if (target_ && target_->AnswerButtonEnabled()) target_->BitBtn3_Click();
}

void CdialerMembers::activate() {
  if (!target_) return;
  // Timer5 may be running since the last call went idle; left on, it could hide the window again
  // soon after it is shown.
  target_->StopAutoHideTimer();
  target_->SetDialWindowVisible(true);
  if (target_->IsApplicationMinimized()) target_->RestoreApplication();
}

void CdialerMembers::hide() {
  if (target_ && target_->DialWindowVisible()) target_->SetDialWindowVisible(false);
}

void CdialerMembers::dialselected() {
  if (!target_) return;
  try {
    target_->DialSelected();
  } catch (const std::exception& error) {
    target_->ShowMessage(error.what());
  }
}

// ---- events ----------------------------------------------------------------

const std::vector<CallEventEntry>& CallEventTable() {
  using S = EventSource;
  // `args` has four slots, and those a row leaves out become CallId, the enum's zero value.
  // `arg_count` must therefore match the listed sources.
  static const std::vector<CallEventEntry> table = {
      {"onoffering", "onOffering", 1, 4, {S::CallId, S::Text1, S::Text2, S::Text4}},
      {"onconnected", "onConnected", 2, 4, {S::CallId, S::Text3, S::Text4, S::Inbound}},
      {"onidle", "onIdle", 3, 1, {S::CallId}},
      {"onredirecting", "onRedirecting", 4, 3, {S::CallId, S::Text1, S::Text4}},
      {"onbusy", "onBusy", 5, 4, {S::CallId, S::Text2, S::Text4, S::Inbound}},
      {"onringback", "onRingback", 6, 3, {S::CallId, S::Text2, S::Text4}},
      {"ondisconnected", "onDisconnected", 7, 1, {S::CallId}},
      {"onhold", "onHoldPendTransfer", 8, 1, {S::CallId}},
      {"onholdpendtransfer", "onHoldPendTransfer", 8, 1, {S::CallId}},
      {"onconferenced", "onConferenced", 9, 1, {S::CallId}},
      {"oncharginginfo", "onChargingInfo", 10, 2, {S::CallId, S::Units}},
      {"ondialtone", "onDialtone", 11, 1, {S::CallId}},
  };
  return table;
}

const CallEventEntry* FindCallEvent(std::string_view fire_name) {
  for (const CallEventEntry& entry : CallEventTable()) {
    if (entry.fire_name == fire_name) return &entry;
  }
  return nullptr;
}

std::optional<CallEvent> MakeCallEvent(std::string_view fire_name, const CallEventInputs& inputs) {
  const CallEventEntry* entry = FindCallEvent(fire_name);
  if (!entry) return std::nullopt;
  CallEvent event;
  event.dispid = entry->dispid;
  // The name is a view of a string literal in the table, so it stays valid after this function
  // returns.
  event.name = entry->event;
  for (std::size_t i = 0; i < entry->arg_count; ++i) {
    switch (entry->args[i]) {
      case EventSource::CallId: event.args.push_back(EventValue::Int(inputs.call_id)); break;
      case EventSource::Text1: event.args.push_back(EventValue::Text(inputs.text1)); break;
      case EventSource::Text2: event.args.push_back(EventValue::Text(inputs.text2)); break;
      case EventSource::Text3: event.args.push_back(EventValue::Text(inputs.text3)); break;
      case EventSource::Text4: event.args.push_back(EventValue::Text(inputs.text4)); break;
      case EventSource::Inbound: event.args.push_back(EventValue::Bool(inputs.inbound)); break;
      case EventSource::Units: event.args.push_back(EventValue::Int(inputs.units)); break;
    }
  }
  return event;
}

// ---- connection point ------------------------------------------------------

std::uint32_t SingleSinkPoint::Connect(std::shared_ptr<EventSink> sink) {
  if (sink_ || !sink) return 0;
  sink_ = std::move(sink);
  return kCookie;
}

bool SingleSinkPoint::Disconnect(std::uint32_t cookie) {
  if (cookie != kCookie || !sink_) return false;
  sink_.reset();
  return true;
}

// ---- lifetime --------------------------------------------------------------

ServerLifetime::ServerLifetime(ComStartMode mode, std::function<bool()> call_is_current, std::function<void()> quit)
    : started_by_com_(mode == ComStartMode::Automation),
      call_is_current_(std::move(call_is_current)),
      quit_(std::move(quit)) {}

void ServerLifetime::ObjectCreated() {
  ++objects_;
  // A new client cancels the pending quit; the question comes up again when the last object goes.
  waiting_for_idle_ = false;
}

void ServerLifetime::ObjectDestroyed() {
  // The count is unsigned: a surplus call must not wrap it round from 0.
  if (objects_ > 0) --objects_;
  if (objects_ == 0) QuitWhenDone();
}

void ServerLifetime::CallWentIdle() {
  if (waiting_for_idle_ && objects_ == 0) {
    // Cleared first because QuitWhenDone asks about the call again and sets the flag anew if
    // another one is under way by then.
    waiting_for_idle_ = false;
    QuitWhenDone();
  }
}

void ServerLifetime::QuitWhenDone() {
  if (!started_by_com_ || quit_requested_) return;
  // AutomationServer passes a check that reads its target at this moment and also counts a call
  // still being placed. Without a dial window there is no call to wait for.
  if (call_is_current_ && call_is_current_()) {
    waiting_for_idle_ = true;
    return;
  }
  // Set before `quit_` runs, so that a nested or later call returns at the top and the quit is not
  // requested twice.
  quit_requested_ = true;
  if (quit_) quit_();
}

// ---- server ----------------------------------------------------------------

AutomationServer::AutomationServer(ComStartMode mode, std::function<void()> quit)
    : lifetime_(mode, [this] { return target_ && target_->CallIsUnderWay(); }, std::move(quit)) {}

void AutomationServer::Enter(const SingleSinkPoint& object) {
  // The list holds a plain address and does not keep the object alive.
  objects_.push_back(&object);
  lifetime_.ObjectCreated();
}

void AutomationServer::Leave(const SingleSinkPoint& object) {
  auto it = std::find(objects_.begin(), objects_.end(), &object);
  // An object that is not in the list must not lower the lifetime count, or the program could quit
  // while a client still holds another object.
  if (it == objects_.end()) return;
  objects_.erase(it);
  lifetime_.ObjectDestroyed();
}

void AutomationServer::FireCallEvent(std::string_view name, std::int32_t call_id, const std::string& text1,
                                     const std::string& text2, const std::string& text3,
                                     const std::string& text4, bool inbound, std::int32_t units) {
  const std::optional<CallEvent> event =
      MakeCallEvent(name, CallEventInputs{call_id, text1, text2, text3, text4, inbound, units});
  if (event) Fire(*event);
}

void AutomationServer::FireCallEvent(std::string_view name, const std::vector<EventValue>& given) {
  const CallEventEntry* entry = FindCallEvent(name);
  if (!entry) return;
  CallEventInputs in;
  std::size_t next = 0;
  // When `given` is too short, the remaining arguments become 0, an empty text or false.
  auto take = [&]() -> EventValue { return next < given.size() ? given[next++] : EventValue{}; };
  std::string* texts[] = {&in.text1, &in.text2, &in.text3};
  for (std::size_t i = 0; i < entry->arg_count; ++i) {
    const EventSource source = entry->args[i];
    // Skipped without taking a value, since the caller leaves this argument out. For "onbusy" with
    // {7, "0301", false}, 7 becomes the call id, "0301" text2 and false the inbound flag; the
    // event then carries 7, "0301", "", false.
    if (source == EventSource::Text4) continue;
    const EventValue value = take();
    switch (source) {
      case EventSource::CallId: in.call_id = value.number; break;
      case EventSource::Units: in.units = value.number; break;
      case EventSource::Inbound: in.inbound = value.flag; break;
      // The distance from Text1 is the index into `texts`: Text3 gives 2, which is `in.text3`.
      // This relies on the three enumerators staying adjacent and in order.
      case EventSource::Text1: case EventSource::Text2: case EventSource::Text3:
        *texts[static_cast<int>(source) - static_cast<int>(EventSource::Text1)] = value.text;
        break;
      case EventSource::Text4: break;
    }
  }
  if (auto event = MakeCallEvent(name, in)) Fire(*event);
}

void AutomationServer::Fire(const CallEvent& event) {
  // Calling a sink waits for another process and lets COM deliver incoming
  // calls meanwhile, which may release objects or connect sinks: walk a
  // counted snapshot, never the live list.
  std::vector<std::shared_ptr<EventSink>> sinks;
  sinks.reserve(objects_.size());
  for (const SingleSinkPoint* object : objects_) {
    if (auto sink = object->Sink()) sinks.push_back(std::move(sink));
  }
  // A sink disconnected during the walk still receives this event, because the snapshot holds a
  // reference to it; one connected meanwhile has to wait for the next event.
  for (const std::shared_ptr<EventSink>& sink : sinks) {
    try {
      sink->Invoke(event);
    } catch (...) {
      // A sink that fails is the client's affair; the others still get the event.
    }
  }
}

}  // namespace dorvane

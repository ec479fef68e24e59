// The automation object Cdialer ("Dorvane.Cdialer") without COM: what each
// member of ICdialer does to the dial window, the call events and their
// arguments, the single-sink connection point, the walk that fires an event
// on every live object (`FireCallEvent`), and when a server that COM started
// ends. The COM object itself is in win/automation_object.*.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "com_switches.h"

namespace dorvane {

// ---- identity --------------------------------------------------------------

inline constexpr std::string_view kCdialerProgId = "Dorvane.Cdialer";
inline constexpr std::string_view kCdialerDescription = "dialerObjekt";
inline constexpr std::string_view kCdialerClsid = "{1C9B06C3-FE75-11D4-B6E8-0020AFCCCE2B}";
inline constexpr std::string_view kDorvaneLibId = "{1C9B06C1-FE75-11D4-B6E8-0020AFCCCE2B}";
inline constexpr std::string_view kICdialerIid = "{1C9B06C2-FE75-11D4-B6E8-0020AFCCCE2B}";
inline constexpr std::string_view kIDorvaneEventsIid = "{CCE07E4A-163C-4890-88ED-3DC6D6FB293E}";
inline constexpr std::string_view kDorvaneLibVersion = "1.9";
inline constexpr std::string_view kDorvaneLibHelp = "Dorvane (Bibliothek)";

// DISPIDs of ICdialer.
enum class CdialerDispId : std::int32_t {
  dialnumber = 1,
  makecall = 2,
  disconnect = 3,
  answer = 4,
  dialname = 5,
  activate = 6,
  hide = 7,
  dialselected = 8,
};

// ---- the dial window as the members see it ---------------------------------

class AutomationTarget {
 public:
  virtual ~AutomationTarget() = default;

  // A call is current (`CurrentCall` is not 0).
  virtual bool CallIsCurrent() const = 0;
  // A call is current or being placed: what keeps a program that COM
  // started from ending.
  virtual bool CallIsUnderWay() const { return CallIsCurrent(); }
  virtual std::string QueuedDialNumber() const = 0;
  virtual void SetQueuedDialNumber(const std::string& number) = 0;
  // `DialQueuedNumber`: prepares and dials the queued number, adds it to the
  // dial history.
  virtual void DialQueuedNumber() = 0;

  // The drop button `bitbtn1` and its click handler `BitBtn1_Click`.
  virtual bool DropButtonEnabled() const = 0;
  virtual void BitBtn1_Click() = 0;
  // The answer button `bitbtn3` and its click handler `BitBtn3_Click`.
  virtual bool AnswerButtonEnabled() const = 0;
  virtual void BitBtn3_Click() = 0;

  // Showing and hiding the dial window.
  virtual void StopAutoHideTimer() = 0;  // `Timer5`
  virtual bool DialWindowVisible() const = 0;
  virtual void SetDialWindowVisible(bool visible) = 0;
  virtual bool IsApplicationMinimized() const = 0;
  virtual void RestoreApplication() = 0;

  // Copies the foreground window's selection to the clipboard and dials it
  // through the clipboard path. May throw; the member shows the error.
  virtual void DialSelected() = 0;
  virtual void ShowMessage(const std::string& text) = 0;
};

// The members of ICdialer, on the dial window. Without a dial window (none
// yet, or gone while the program ends) every member succeeds and does nothing.
class CdialerMembers {
 public:
  explicit CdialerMembers(AutomationTarget* target) : target_(target) {}

  // get `dialnumber` and get `dialname` return an empty value: nothing here.
  // put `dialnumber`: the value as text, stored as it is.
  void PutDialnumber(const std::string& text);
  // put `dialname`: accepted and ignored.
  void PutDialname() {}
  void makecall();
  void disconnect();
  void answer();
  void activate();
  void hide();
  // Errors are shown in a message box; the member succeeds.
  void dialselected();

 private:
  AutomationTarget* target_;
};

// ---- call events -----------------------------------------------------------

// Where an event argument comes from among the inputs of FireCallEvent.
enum class EventSource { CallId, Text1, Text2, Text3, Text4, Inbound, Units };

struct CallEventEntry {
  std::string_view fire_name;  // the name the line callback passes
  std::string_view event;      // the member of IDorvaneEvents
  std::int32_t dispid;
  std::size_t arg_count;
  std::array<EventSource, 4> args;
};

// Every name that FireCallEvent knows, in the order they are compared
// ("onhold" and "onholdpendtransfer" both fire onHoldPendTransfer).
const std::vector<CallEventEntry>& CallEventTable();
// Exact, case-sensitive look-up; nullptr for any other name.
const CallEventEntry* FindCallEvent(std::string_view fire_name);

// The inputs of FireCallEvent after the name.
struct CallEventInputs {
  std::int32_t call_id = 0;
  std::string text1, text2, text3, text4;  // UTF-8
  bool inbound = false;
  std::int32_t units = 0;
};

// One argument as it travels: a 4-byte integer, an automation string or an
// automation Boolean.
struct EventValue {
  enum class Type { Int32, String, Boolean };
  Type type = Type::Int32;
  std::int32_t number = 0;
  std::string text;
  bool flag = false;

  static EventValue Int(std::int32_t n) { return {Type::Int32, n, {}, false}; }
  static EventValue Text(std::string s) { return {Type::String, 0, std::move(s), false}; }
  static EventValue Bool(bool b) { return {Type::Boolean, 0, {}, b}; }
  friend bool operator==(const EventValue&, const EventValue&) = default;
};

struct CallEvent {
  std::int32_t dispid = 0;
  std::string_view name;
  std::vector<EventValue> args;  // in parameter order
};

// The event that a name fires, with its arguments; nullopt for unknown names.
std::optional<CallEvent> MakeCallEvent(std::string_view fire_name, const CallEventInputs& inputs);

// ---- sinks and the connection point ----------------------------------------

// A connected client sink. Invoke may fail or throw; callers ignore both.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void Invoke(const CallEvent& event) = 0;
};

// The object's one connection point for IDorvaneEvents: one sink at a time,
// under cookie 1.
class SingleSinkPoint {
 public:
  static constexpr std::uint32_t kCookie = 1;

  bool HasSink() const { return sink_ != nullptr; }
  // kCookie, or 0 when a sink is connected already (CONNECT_E_CANNOTCONNECT).
  std::uint32_t Connect(std::shared_ptr<EventSink> sink);
  // False for an unknown cookie (CONNECT_E_NOCONNECTION); true: the sink is
  // released.
  bool Disconnect(std::uint32_t cookie);
  // A counted reference to the connected sink, or empty.
  std::shared_ptr<EventSink> Sink() const { return sink_; }
  void Clear() { sink_.reset(); }

 private:
  std::shared_ptr<EventSink> sink_;
};

// ---- the server: live objects, events, lifetime -----------------------------

// The server's lifetime. Started by the user, it stays. Started by COM, it
// ends when its last object goes; while a call is current it waits for the
// call to go idle, so that the quit never drops the call a client placed.
class ServerLifetime {
 public:
  ServerLifetime(ComStartMode mode, std::function<bool()> call_is_current, std::function<void()> quit);

  void ObjectCreated();
  void ObjectDestroyed();
  // The current call has gone idle.
  void CallWentIdle();

  std::size_t ObjectCount() const { return objects_; }
  bool QuitRequested() const { return quit_requested_; }
  bool WaitingForIdle() const { return waiting_for_idle_; }

 private:
  void QuitWhenDone();

  bool started_by_com_;
  std::function<bool()> call_is_current_;
  std::function<void()> quit_;
  std::size_t objects_ = 0;
  bool waiting_for_idle_ = false;
  bool quit_requested_ = false;
};

// The live automation objects, their sinks and the server's lifetime. One per
// program; the COM class factory enters each object it makes.
class AutomationServer {
 public:
  // `quit` posts the quit message of the main thread; it runs at most once.
  AutomationServer(ComStartMode mode, std::function<void()> quit);
  AutomationServer(const AutomationServer&) = delete;
  AutomationServer& operator=(const AutomationServer&) = delete;

  // The dial window, once it exists; nullptr when it is gone.
  void SetTarget(AutomationTarget* target) { target_ = target; }
  AutomationTarget* Target() const { return target_; }
  CdialerMembers Members() const { return CdialerMembers(target_); }

  // An object enters when it is made and leaves when it is destroyed.
  void Enter(const SingleSinkPoint& object);
  void Leave(const SingleSinkPoint& object);
  std::size_t ObjectCount() const { return objects_.size(); }

  // `FireCallEvent`: fires the named event on every live object with a
  // connected sink. The sinks are taken, counted, before the first is called;
  // a sink that fails or has died does not keep the others from the event,
  // and an object released during the walk is not touched.
  void FireCallEvent(std::string_view name, std::int32_t call_id, const std::string& text1,
                     const std::string& text2, const std::string& text3, const std::string& text4,
                     bool inbound, std::int32_t units);

  // The same with the arguments that the line callback passes, in the
  // event's parameter order but without the always-empty `name`: numbers for
  // the call id and units, texts, and the inbound flag.
  void FireCallEvent(std::string_view name, const std::vector<EventValue>& given);

  // The line callback reports that the current call has gone idle.
  void CallWentIdle() { lifetime_.CallWentIdle(); }
  const ServerLifetime& Lifetime() const { return lifetime_; }

 private:
  void Fire(const CallEvent& event);

  AutomationTarget* target_ = nullptr;
  std::vector<const SingleSinkPoint*> objects_;
  ServerLifetime lifetime_;
};

}  // namespace dorvane

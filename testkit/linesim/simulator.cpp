/*
 * Plays a telephone service in memory for TAPI-style callers. Entry points check handles, change
 * the tables of applications, lines and calls, and return 0, a request id or an error code. What
 * the application is to be told goes through post into events_, which takeEvents hands over in
 * order; deliverable tells whether an event still has a receiver. command is the other way in: its
 * text verbs act as the far end, raise incoming calls and plan failures, using the same setState
 * and callInfoChanged as the entry points.
 */
#include "simulator.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>
#include <utility>

#include "tapi_codes.h"

namespace dorvane::linesim {
namespace {

using namespace tapi;

// TAPI error constants have the top bit set, so as int32_t they are negative and cannot be
// confused with the positive request ids from reply.
constexpr int32_t err(uint32_t code) { return static_cast<int32_t>(code); }

std::string hex8(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(v));
  return buf;
}

// Words separated by blanks; double quotes group blanks into a word and are
// dropped ("name=\"Hans Meier\"" is one word).
std::vector<std::string> splitWords(std::string_view text) {
  std::vector<std::string> words;
  std::string cur;
  bool inWord = false, quoted = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      // A quote starts a word even when nothing follows inside it, so "" gives an empty word. A
      // quote left open carries the last word to the end of the text.
      inWord = true;
    } else if (!quoted && std::isspace(static_cast<unsigned char>(c))) {
      if (inWord) words.push_back(cur);
      cur.clear();
      inWord = false;
    } else {
      cur += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(cur);
  return words;
}

struct Args {
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;
  // Tells an option that was not given apart from one given with an empty value.
  std::optional<std::string> opt(const std::string& key) const {
    auto it = options.find(key);
    if (it == options.end()) return std::nullopt;
    return it->second;
  }
};

Args parseArgs(const std::vector<std::string>& words) {
  Args a;
  // Starts at 1 because word 0 is the verb.
  for (size_t i = 1; i < words.size(); ++i) {
    const auto eq = words[i].find('=');
    // Splits at the first equals sign, so a=b=c gives key a with value b=c, while =5 has no key
    // and stays positional. A repeated key keeps its last value.
    if (eq != std::string::npos && eq > 0) {
      std::string key = words[i].substr(0, eq);
      for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      a.options[key] = words[i].substr(eq + 1);
    } else {
      a.positional.push_back(words[i]);
    }
  }
  return a;
}

std::optional<uint32_t> disconnectMode(std::string_view word) {
  std::string s(word);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (s == "normal") return kDisconnectNormal;
  if (s == "busy") return kDisconnectBusy;
  if (s == "noanswer") return kDisconnectNoAnswer;
  if (s == "reject") return kDisconnectReject;
  if (s == "unreachable") return kDisconnectUnreachable;
  if (s == "congestion") return kDisconnectCongestion;
  // Other modes can be given as a number; zero and negative numbers are refused.
  if (auto n = parseNumber(word); n && *n > 0) return static_cast<uint32_t>(*n);
  return std::nullopt;
}

bool outgoingInProgress(uint32_t state) {
  return state == kStateDialtone || state == kStateDialing || state == kStateProceeding || state == kStateRingback;
}

}  // namespace

// Replaces the configuration alone. Open lines and calls stay, so one may name a device the new
// world lacks; deviceConfig then returns null, which makeCall and command check before they read a
// device's settings.
void Simulator::setWorld(World world) { world_ = std::move(world); }

// The pointer leads into world_.devices and must not be kept across setWorld.
const DeviceConfig* Simulator::deviceConfig(uint32_t device) const {
  return device < world_.devices.size() ? &world_.devices[device] : nullptr;
}

Simulator::Call* Simulator::findCall(uint32_t handle) {
  auto it = calls_.find(handle);
  return it == calls_.end() ? nullptr : &it->second;
}

const Simulator::Call* Simulator::findCall(uint32_t handle) const {
  auto it = calls_.find(handle);
  return it == calls_.end() ? nullptr : &it->second;
}

// Gives the planned code for an entry that is to fail at once, or 0 if there is none. A plan
// marked byReply is left in place for failedByReply, and a plan marked once is used up by this
// call.
int32_t Simulator::injected(std::string_view entry) {
  auto it = failures_.find(canonicalEntry(entry));
  if (it == failures_.end() || it->second.byReply) return 0;
  const int32_t code = it->second.code;
  if (it->second.once) failures_.erase(it);
  return code;
}

void Simulator::setFailure(const PlannedFailure& failure) {
  // There is one plan per entry, so a new one replaces the old, including its once and byReply
  // marks.
  failures_[canonicalEntry(failure.entry)] = Failure{failure.code, failure.once, failure.byReply};
}

// Lets a request look accepted and fail later: the caller gets a normal request id, and the queued
// LINE_REPLY carries the error code. The name is looked up as given, without canonicalEntry, so
// callers must pass it in the form canonicalEntry yields.
std::optional<int32_t> Simulator::failedByReply(std::string_view entry, uint32_t app) {
  auto it = failures_.find(std::string(entry));
  if (it == failures_.end() || !it->second.byReply) return std::nullopt;
  const int32_t code = it->second.code;
  if (it->second.once) failures_.erase(it);
  return static_cast<int32_t>(reply(app, code));
}

// Queues without delivering, so the tables can be several states ahead of what the application has
// been told.
void Simulator::post(uint32_t app, uint32_t device, uint32_t msg, uint32_t p1, uint32_t p2, uint32_t p3) {
  events_.push_back(Event{app, device, msg, p1, p2, p3});
}

bool Simulator::deliverable(const Event& e) const {
  if (!appAlive(e.app)) return false;
  // For these two messages the device field holds a call handle, and the call may have been
  // removed since the event was queued. LINE_CLOSE must pass without such a check, as its line is
  // already gone by then.
  if (e.msg == kLineCallState || e.msg == kLineCallInfo) return calls_.count(e.device) != 0;
  return true;
}

std::vector<Event> Simulator::takeEvents() {
  std::vector<Event> out;
  // Leaves events_ empty, so events posted while the caller works through this batch go into the
  // next one.
  out.swap(events_);
  return out;
}

uint32_t Simulator::reply(uint32_t app, int32_t result) {
  const uint32_t id = nextRequest_++;
  // Ids run up to 0x7FFFFFFF and then start again at 1. A higher id would turn negative in the
  // int32_t result and read as an error, and 0 would read as finished without a reply.
  if (nextRequest_ > 0x7FFFFFFF) nextRequest_ = 1;
  // p1 carries the request id and p2 its result; the device field is 0 because a reply is matched
  // by id.
  post(app, 0, kLineReply, id, static_cast<uint32_t>(result));
  return id;
}

// Records the new state and queues its message together, so the view and the message sequence
// agree. The call's app, handle and privilege must be filled in beforehand.
void Simulator::setState(Call& call, uint32_t state, uint32_t mode) {
  call.view.state = state;
  call.view.stateMode = mode;
  // The privilege goes out with the first message of a call and is 0 afterwards. An offered call
  // thus has it in p3 of OFFERING, while the ACCEPTED that follows has 0.
  const uint32_t privilege = call.announced ? 0 : call.view.privilege;
  call.announced = true;
  post(call.app, call.view.handle, kLineCallState, state, mode, privilege);
}

// The caller changes the view first, so that an application that reacts with callInfo finds the
// new value.
void Simulator::callInfoChanged(Call& call, uint32_t states) {
  post(call.app, call.view.handle, kLineCallInfo, states);
}

// Queues the whole course of the far end at once; no timer is involved. Wait leaves the call at
// RINGBACK until a command or the application moves it on, and Busy leaves it at BUSY.
void Simulator::farEnd(Call& call, FarEnd behaviour) {
  switch (behaviour) {
    case FarEnd::Wait:
      setState(call, kStateRingback);
      break;
    case FarEnd::Answer:
      setState(call, kStateRingback);
      setState(call, kStateConnected, kConnectedModeActive);
      break;
    case FarEnd::Busy:
      setState(call, kStateBusy, kBusyModeStation);
      break;
    case FarEnd::NoAnswer:
      setState(call, kStateRingback);
      remoteHangUp(call, kDisconnectNoAnswer);
      break;
  }
}

// Ends a call from the other side: DISCONNECTED with its mode, then IDLE. The first is skipped if
// the call is already disconnected. The call stays in calls_ until deallocate or the closing of
// its line.
void Simulator::remoteHangUp(Call& call, uint32_t mode) {
  if (call.view.state != kStateDisconnected) setState(call, kStateDisconnected, mode);
  setState(call, kStateIdle);
}

// ---- entry points -------------------------------------------------------

int32_t Simulator::initialize(uint32_t options, uint32_t& app, uint32_t& numDevs, uint32_t& apiVersion) {
  // Options 0 and LINEINITIALIZEEXOPTION_USEHIDDENWINDOW both mean: call the
  // callback function from the message loop of the initialising thread.
  if (options > 1) return err(kErrInvalParam);
  // A configured failure returns before a handle is taken, so the output arguments keep their
  // values.
  if (world_.initialize.failing()) return world_.initialize.code;
  app = nextApp_++;
  apps_[app] = App{app};
  numDevs = static_cast<uint32_t>(world_.devices.size());
  apiVersion = kApiVersion22;
  return 0;
}

int32_t Simulator::shutdown(uint32_t app) {
  if (!appAlive(app)) return err(kErrInvalAppHandle);
  for (auto it = lines_.begin(); it != lines_.end();) {
    if (it->second.app == app) {
      const uint32_t line = it->first;
      // Steps on before close erases this line from lines_, which would leave the iterator
      // dangling.
      ++it;
      close(line);
    } else {
      ++it;
    }
  }
  apps_.erase(app);
  // Replies and call messages still queued for the application are dropped with it.
  std::erase_if(events_, [app](const Event& e) { return e.app == app; });
  return 0;
}

int32_t Simulator::negotiate(uint32_t app, uint32_t device, uint32_t low, uint32_t high, uint32_t& version) {
  if (!appAlive(app)) return err(kErrInvalAppHandle);
  const DeviceConfig* d = deviceConfig(device);
  if (!d) return err(kErrBadDeviceId);
  if (d->negotiate.failing()) return d->negotiate.code;
  // The two ranges must overlap, and the result is the lower of the two upper ends. A caller
  // offering 0x00010004 to 0x00020002 to a device at 0x00020000 gets 0x00020000; one whose low is
  // 0x00020001 is refused.
  if (low > high || high < kApiVersion13 || low > d->version) return err(kErrIncompatibleApiVersion);
  version = high < d->version ? high : d->version;
  return 0;
}

int32_t Simulator::checkDevice(uint32_t app, uint32_t device) const {
  if (!appAlive(app)) return err(kErrInvalAppHandle);
  if (!deviceConfig(device)) return err(kErrBadDeviceId);
  return 0;
}

int32_t Simulator::checkAddress(uint32_t app, uint32_t device, uint32_t address) const {
  if (int32_t r = checkDevice(app, device)) return r;
  // A device has a single address, number 0.
  if (address != 0) return err(kErrInvalAddressId);
  return 0;
}

int32_t Simulator::open(uint32_t app, uint32_t device, uint32_t privileges, uint32_t mediaModes, uint32_t& line) {
  if (int32_t r = checkDevice(app, device)) return r;
  const DeviceConfig* d = deviceConfig(device);
  if (d->open.failing()) return d->open.code;
  if (privileges != kPrivilegeNone && privileges != kPrivilegeMonitor && privileges != kPrivilegeOwner &&
      privileges != (kPrivilegeMonitor | kPrivilegeOwner)) {
    return err(kErrInvalPrivSelect);
  }
  if (privileges & kPrivilegeOwner) {
    // An owner must name at least one media mode, and the device must support all those named:
    // asking for 0x6 where it has 0x4 leaves 0x2 and fails. Without owner privilege the modes are
    // stored unchecked.
    if (mediaModes == 0 || (mediaModes & ~d->mediaModes) != 0) return err(kErrInvalMediaMode);
  }
  line = nextLine_++;
  lines_[line] = Line{line, app, device, privileges, mediaModes};
  return 0;
}

// Removes the line and its calls but posts nothing. Messages already queued for those calls remain
// in events_, where deliverable turns them down. The close command posts LINE_CLOSE itself.
int32_t Simulator::close(uint32_t line) {
  if (!lines_.count(line)) return err(kErrInvalLineHandle);
  std::erase_if(calls_, [line](const auto& kv) { return kv.second.view.line == line; });
  lines_.erase(line);
  return 0;
}

int32_t Simulator::registerRequestRecipient(uint32_t app, uint32_t mode, bool enable) {
  if (!appAlive(app)) return err(kErrInvalAppHandle);
  if (mode != kRequestMakeCall && mode != kRequestMediaCall) return err(kErrInvalRequestMode);
  // Registration for media calls is accepted but not recorded.
  if (mode == kRequestMakeCall) apps_[app].requestRecipient = enable;
  return 0;
}

// The queue is shared by the applications, and a request goes to the first registered one that
// asks, oldest first.
int32_t Simulator::getRequest(uint32_t app, uint32_t mode, MakeCallRequest& out) {
  if (!appAlive(app)) return err(kErrInvalAppHandle);
  if (mode != kRequestMakeCall) return err(kErrInvalRequestMode);
  if (!apps_[app].requestRecipient) return err(kErrNotRegistered);
  if (requests_.empty()) return err(kErrNoRequest);
  out = requests_.front();
  requests_.pop_front();
  return 0;
}

// Places a call and queues its whole course. With a destination and a far end set to Wait, the
// queue gets LINE_REPLY, DIALTONE, DIALING, PROCEEDING and RINGBACK, with a LINE_CALLINFO after
// DIALING if the device reports called ids.
int32_t Simulator::makeCall(uint32_t lineHandle, const std::optional<std::string>& dest, uint32_t& handle) {
  auto it = lines_.find(lineHandle);
  if (it == lines_.end()) return err(kErrInvalLineHandle);
  const Line& line = it->second;
  // Comes before a handle is assigned, so a request that fails by reply creates no call and leaves
  // the handle argument alone.
  if (auto id = failedByReply("linemakecall", line.app)) return *id;
  const DeviceConfig* d = deviceConfig(line.device);
  handle = nextCall_++;
  Call& call = calls_[handle];
  call.app = line.app;
  call.view.handle = handle;
  call.view.line = lineHandle;
  call.view.device = line.device;
  call.view.privilege = kPrivilegeOwner;
  call.view.mediaMode = kMediaInteractiveVoice;
  // Queued ahead of the state messages, so the application learns that its request succeeded
  // before it hears of the call's progress.
  const uint32_t id = reply(line.app);
  setState(call, kStateDialtone, kDialtoneModeNormal);
  // Without a number the call stays at DIALTONE, and a behaviour set for the next call is not used
  // up.
  if (dest && !dest->empty()) {
    if (d && d->reportsCalledId) call.view.calledId = *dest;
    setState(call, kStateDialing);
    if (d && d->reportsCalledId) callInfoChanged(call, kInfoCalledId);
    setState(call, kStateProceeding);
    // A behaviour set for one call takes precedence over the world's default and is cleared here,
    // so the following call gets the default again.
    FarEnd behaviour = nextOutgoing_.value_or(world_.outgoing);
    nextOutgoing_.reset();
    farEnd(call, behaviour);
  }
  return static_cast<int32_t>(id);
}

// On success out points to the call. It is also set for a call that is not owned, so the return
// value decides, not the pointer.
int32_t Simulator::checkOwnedCall(uint32_t handle, Call*& out) {
  out = findCall(handle);
  if (!out) return err(kErrInvalCallHandle);
  if (out->view.privilege != kPrivilegeOwner) return err(kErrNotOwner);
  return 0;
}

int32_t Simulator::accept(uint32_t handle) {
  Call* call = nullptr;
  if (int32_t r = checkOwnedCall(handle, call)) return r;
  if (call->view.state != kStateOffering) return err(kErrInvalCallState);
  // Planned failures are looked up after the handle and state checks, so a refused call does not
  // use up one marked once. answer and drop keep the same order.
  if (auto id = failedByReply("lineaccept", call->app)) return *id;
  const uint32_t id = reply(call->app);
  setState(*call, kStateAccepted);
  return static_cast<int32_t>(id);
}

int32_t Simulator::answer(uint32_t handle) {
  Call* call = nullptr;
  if (int32_t r = checkOwnedCall(handle, call)) return r;
  // Accepting first is optional: an offered call can be answered directly.
  if (call->view.state != kStateOffering && call->view.state != kStateAccepted) return err(kErrInvalCallState);
  if (auto id = failedByReply("lineanswer", call->app)) return *id;
  const uint32_t id = reply(call->app);
  setState(*call, kStateConnected, kConnectedModeActive);
  return static_cast<int32_t>(id);
}

// Hanging up locally goes straight to IDLE without DISCONNECTED, unlike remoteHangUp. The call can
// still be read through callInfo until it is deallocated.
int32_t Simulator::drop(uint32_t handle) {
  Call* call = nullptr;
  if (int32_t r = checkOwnedCall(handle, call)) return r;
  if (call->view.state == kStateIdle) return err(kErrInvalCallState);
  if (auto id = failedByReply("linedrop", call->app)) return *id;
  const uint32_t id = reply(call->app);
  setState(*call, kStateIdle);
  return static_cast<int32_t>(id);
}

int32_t Simulator::setCallPrivilege(uint32_t handle, uint32_t privilege) {
  Call* call = findCall(handle);
  if (!call) return err(kErrInvalCallHandle);
  if (privilege != kPrivilegeOwner && privilege != kPrivilegeMonitor) return err(kErrInvalCallPrivilege);
  // Takes effect at once and without a message. Stepping down to monitor also lets deallocate
  // release a call that is not idle yet.
  call->view.privilege = privilege;
  return 0;
}

int32_t Simulator::callInfo(uint32_t handle, CallView& out) const {
  const Call* call = findCall(handle);
  if (!call) return err(kErrInvalCallHandle);
  // Copies the current view, which may be ahead of the state messages delivered so far.
  out = call->view;
  return 0;
}

int32_t Simulator::deallocate(uint32_t handle) {
  Call* call = findCall(handle);
  if (!call) return err(kErrInvalCallHandle);
  // The only owner may not let go of a call that is still in progress.
  if (call->view.privilege == kPrivilegeOwner && call->view.state != kStateIdle) return err(kErrInvalCallState);
  calls_.erase(handle);
  std::erase_if(events_, [handle](const Event& e) {
    // The message must be tested as well as the number, since other messages keep a line handle or
    // 0 in the device field. Replies to requests made for this call stay queued.
    return e.device == handle && (e.msg == kLineCallState || e.msg == kLineCallInfo);
  });
  return 0;
}

int32_t Simulator::translate(uint32_t app, uint32_t device, std::string_view input, uint32_t options,
                             Translation& out) const {
  if (int32_t r = checkDevice(app, device)) return r;
  return translateAddress(world_, device, input, options, out);
}

int32_t Simulator::configDialog(uint32_t device) const {
  // Shows nothing; only the device number is checked.
  return deviceConfig(device) ? 0 : err(kErrBadDeviceId);
}

int32_t Simulator::locationInfo(std::string& country, std::string& city) const {
  // A configured failure leaves both output strings untouched.
  if (world_.locationResult != 0) return world_.locationResult;
  country = world_.countryCode;
  city = world_.areaCode;
  return 0;
}

// ---- control commands ---------------------------------------------------

Simulator::Call* Simulator::pickCall(std::string_view handleText, std::string& error) {
  // A call named by handle is found in whatever state it is, even idle, unlike in the search
  // below. Text that is no number and an unknown handle give the same error.
  if (!handleText.empty()) {
    auto n = parseNumber(handleText);
    Call* call = n ? findCall(static_cast<uint32_t>(*n)) : nullptr;
    if (!call) error = "error: no call " + std::string(handleText);
    return call;
  }
  // The newest call that is not idle.
  for (auto it = calls_.rbegin(); it != calls_.rend(); ++it) {
    if (it->second.view.state != kStateIdle) return &it->second;
  }
  error = "error: no call in progress";
  return nullptr;
}

// Gives the whole state on one line, for example: ok apps=1 devices=2 line=0x00010001/dev0
// requests=0, followed by the outgoing behaviour the next dialled call will meet.
std::string Simulator::describe() const {
  std::string out = "ok apps=" + std::to_string(apps_.size()) + " devices=" + std::to_string(world_.devices.size());
  for (const auto& [h, line] : lines_) {
    out += " line=" + hex8(h) + "/dev" + std::to_string(line.device);
  }
  for (const auto& [h, call] : calls_) {
    out += " call=" + hex8(h) + "/" + callStateName(call.view.state);
  }
  out += " requests=" + std::to_string(requests_.size());
  out += std::string(" outgoing=") + farEndName(nextOutgoing_.value_or(world_.outgoing));
  return out;
}

// Runs one command and returns its answer as text. The verb and option names ignore case;
// positional words and option values are kept as typed.
std::string Simulator::command(std::string_view text) {
  const auto words = splitWords(text);
  if (words.empty()) return "error: empty command";
  std::string verb = words[0];
  for (char& c : verb) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const Args a = parseArgs(words);
  std::string error;
  const std::string callText = a.opt("call").value_or("");

  if (verb == "status") return describe();

  // The simulator of a process outlives its line applications (a program
  // shuts TAPI down and initialises it again to reset its line): what needs
  // an application says so while there is none.
  static constexpr std::string_view kNeedAnApp[] = {"ring",      "answer", "busy",        "noanswer",
                                                     "hangup",    "callerid", "connected", "redirecting",
                                                     "charge",    "request",  "close"};
  // Tested before the verb's own arguments, so without an application even a malformed ring gets
  // this answer. status, outgoing, fail and clear work regardless.
  if (apps_.empty() && std::find(std::begin(kNeedAnApp), std::end(kNeedAnApp), verb) != std::end(kNeedAnApp)) {
    return kNoLineApplication;
  }

  if (verb == "ring") {
    if (a.positional.empty()) return "error: ring needs the caller's number (- for none)";
    std::optional<uint32_t> dev;
    if (auto d = a.opt("dev")) {
      auto n = parseNumber(*d);
      if (!n || *n < 0) return "error: bad dev";
      dev = static_cast<uint32_t>(*n);
    }
    for (auto& [h, line] : lines_) {
      // The first line that matches and can take calls gets this one; further open lines hear
      // nothing of it.
      if (dev && line.device != *dev) continue;
      uint32_t privilege = 0;
      // Owning the call takes both owner privilege and interactive voice on the line. An owner
      // line opened for other media gets the call as monitor, and a line opened without privileges
      // is passed over.
      if ((line.privileges & kPrivilegeOwner) && (line.mediaModes & kMediaInteractiveVoice)) {
        privilege = kPrivilegeOwner;
      } else if (line.privileges & (kPrivilegeMonitor | kPrivilegeOwner)) {
        privilege = kPrivilegeMonitor;
      }
      if (!privilege) continue;
      const DeviceConfig* d = deviceConfig(line.device);
      const uint32_t handle = nextCall_++;
      Call& call = calls_[handle];
      call.app = line.app;
      call.view.handle = handle;
      call.view.line = h;
      call.view.device = line.device;
      call.view.inbound = true;
      call.view.privilege = privilege;
      call.view.mediaMode = kMediaInteractiveVoice;
      // A dash stands for a caller without a number, and callerId is left unset.
      if (a.positional[0] != "-") call.view.callerId = a.positional[0];
      call.view.callerName = a.opt("name").value_or("");
      if (d && d->reportsCalledId) {
        call.view.calledId = a.opt("called").value_or("");
        call.view.calledName = a.opt("calledname").value_or("");
      }
      call.view.redirectingId = a.opt("redirecting").value_or("");
      // Comes after the view is filled in, because setState takes the application, handle and
      // privilege for the message from the call.
      setState(call, kStateOffering, kOfferingModeActive);
      return "ok call=" + hex8(handle);
    }
    return "error: no open line that takes calls";
  }

  if (verb == "answer" || verb == "busy" || verb == "noanswer") {
    Call* call = pickCall(callText, error);
    if (!call) return error;
    // outgoingInProgress counts DIALTONE, but there no number has been dialled and nobody could
    // answer, so that state is excluded here.
    if (call->view.inbound || !outgoingInProgress(call->view.state) || call->view.state == kStateDialtone) {
      return std::string("error: call is ") + callStateName(call->view.state) + ", not an outgoing call being set up";
    }
    if (verb == "answer") {
      setState(*call, kStateConnected, kConnectedModeActive);
      if (auto c = a.opt("connected")) {
        const DeviceConfig* d = deviceConfig(call->view.device);
        // If the device does not report connected ids, the option is ignored and the answer still
        // succeeds; the connected verb returns an error instead.
        if (d && d->reportsConnectedId) {
          call->view.connectedId = *c;
          callInfoChanged(*call, kInfoConnectedId);
        }
      }
    } else if (verb == "busy") {
      setState(*call, kStateBusy, kBusyModeStation);
    } else {
      remoteHangUp(*call, kDisconnectNoAnswer);
    }
    return "ok call=" + hex8(call->view.handle);
  }

  if (verb == "hangup") {
    Call* call = pickCall(callText, error);
    if (!call) return error;
    uint32_t mode = kDisconnectNormal;
    if (auto m = a.opt("mode")) {
      // The mode is settled before the call is touched, so an unknown word leaves the call as it
      // was.
      auto parsed = disconnectMode(*m);
      if (!parsed) return "error: unknown disconnect mode " + *m;
      mode = *parsed;
    }
    remoteHangUp(*call, mode);
    return "ok call=" + hex8(call->view.handle);
  }

  if (verb == "outgoing") {
    if (a.positional.empty()) return "error: outgoing needs wait, answer, busy or noanswer";
    auto f = parseFarEnd(a.positional[0]);
    if (!f) return "error: outgoing needs wait, answer, busy or noanswer";
    // After "outgoing busy" the next dialled call is busy and the one after meets the default
    // again; "outgoing busy default" changes the default itself. A behaviour already waiting for
    // the next call still comes first.
    if (a.positional.size() > 1 && a.positional[1] == "default") {
      world_.outgoing = *f;
    } else {
      nextOutgoing_ = *f;
    }
    return "ok";
  }

  if (verb == "callerid" || verb == "connected" || verb == "redirecting" || verb == "charge") {
    if (a.positional.empty()) return "error: " + verb + " needs a value";
    Call* call = pickCall(callText, error);
    if (!call) return error;
    const DeviceConfig* d = deviceConfig(call->view.device);
    uint32_t state = 0;
    if (verb == "callerid") {
      call->view.callerId = a.positional[0];
      // The name changes only if one is given; otherwise the earlier one stays beside the new
      // number.
      if (auto n = a.opt("name")) call->view.callerName = *n;
      state = kInfoCallerId;
    } else if (verb == "connected") {
      if (!d || !d->reportsConnectedId) return "error: the device does not report connected ids";
      call->view.connectedId = a.positional[0];
      state = kInfoConnectedId;
    } else if (verb == "redirecting") {
      call->view.redirectingId = a.positional[0];
      state = kInfoRedirectingId;
    } else {
      call->view.chargingInfo = a.positional[0];
      state = kInfoChargingInfo;
    }
    // The flag in state tells the application which part of the call information to read again.
    callInfoChanged(*call, state);
    return "ok call=" + hex8(call->view.handle);
  }

  if (verb == "request") {
    if (a.positional.empty()) return "error: request needs a number";
    for (auto& [h, app] : apps_) {
      // The first registered application is notified. The request is queued before the message, so
      // getRequest finds it when the application reacts.
      if (!app.requestRecipient) continue;
      MakeCallRequest r;
      r.dest = a.positional[0];
      r.calledParty = a.opt("name").value_or("");
      r.appName = a.opt("app").value_or("linectl");
      r.comment = a.opt("comment").value_or("");
      requests_.push_back(std::move(r));
      post(h, 0, kLineRequest, kRequestMakeCall);
      return "ok";
    }
    return "error: no request recipient";
  }

  if (verb == "close") {
    std::optional<uint32_t> dev;
    if (auto d = a.opt("dev")) {
      auto n = parseNumber(*d);
      if (!n || *n < 0) return "error: bad dev";
      dev = static_cast<uint32_t>(*n);
    }
    // Lines are gathered first because close erases from lines_, which would upset a loop running
    // over it. The application is noted too, since the line is gone when the message is posted.
    std::vector<std::pair<uint32_t, uint32_t>> closing;  // line, app
    for (const auto& [h, line] : lines_) {
      if (!dev || line.device == *dev) closing.emplace_back(h, line.app);
    }
    if (closing.empty()) return "error: no open line";
    for (const auto& [h, app] : closing) {
      close(h);
      // The device field carries the closed line's handle, by which the application can tell which
      // line it lost.
      post(app, h, kLineClose);
    }
    return "ok lines=" + std::to_string(closing.size());
  }

  if (verb == "fail") {
    std::string rest, why;
    // Joins the words after the verb again for parseFailure; quotes are gone and runs of blanks
    // have become single ones.
    for (size_t i = 1; i < words.size(); ++i) rest += words[i] + " ";
    auto failure = parseFailure(rest, why);
    if (!failure) return "error: " + why;
    setFailure(*failure);
    return "ok";
  }

  if (verb == "clear") {
    if (a.positional.empty()) {
      failures_.clear();
    } else {
      // Uses the same canonicalEntry form as setFailure, so both spellings lead to one key.
      // Clearing an entry without a plan also answers ok.
      failures_.erase(canonicalEntry(a.positional[0]));
    }
    return "ok";
  }

  return "error: unknown command " + words[0];
}

}  // namespace dorvane::linesim

// The simulated TAPI: applications, open lines and calls, and the messages
// that follow each API call and each control command. Portable; the tapi32.dll
// glue turns pointers and structures into these calls, delivers the queued
// events through the initialising thread's message loop, and writes the log.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config.h"

namespace dorvane::linesim {

// One callback message for one application.
struct Event {
  uint32_t app = 0;
  uint32_t device = 0;  // hDevice: call handle, line handle, or 0
  uint32_t msg = 0;
  uint32_t p1 = 0, p2 = 0, p3 = 0;
};

inline constexpr const char* kNoLineApplication = "error: no line application is initialised";

struct MakeCallRequest {
  std::string dest, appName, calledParty, comment;
};

struct CallView {
  uint32_t handle = 0;
  uint32_t line = 0;
  uint32_t device = 0;
  uint32_t state = 0;
  uint32_t stateMode = 0;
  uint32_t privilege = 0;
  bool inbound = false;
  uint32_t mediaMode = 0;
  std::string callerId, callerName, calledId, calledName, connectedId, redirectingId, chargingInfo;
};

class Simulator {
 public:
  Simulator() = default;

  // The world is replaced whenever no application is initialised, so a test
  // can change the file between TAPI sessions. Injected failures and the far
  // end's next behaviour survive.
  void setWorld(World world);
  const World& world() const { return world_; }
  bool hasApps() const { return !apps_.empty(); }
  bool appAlive(uint32_t app) const { return apps_.count(app) != 0; }
  // Whether a queued event may still reach its application: not after
  // lineShutdown, and call messages not after lineClose or lineDeallocateCall.
  bool deliverable(const Event& e) const;

  // A failure that the control command "fail" made for an entry point
  // (name with or without the ANSI "A"); 0 when there is none. One-shot
  // failures are used up here. Failures by reply are left to the entry point.
  int32_t injected(std::string_view entry);
  // Sets a failure as the command "fail" does (the world's [fail] section and
  // DORVANE_LINESIM_FAIL before the first entry point runs).
  void setFailure(const PlannedFailure& failure);

  int32_t initialize(uint32_t options, uint32_t& app, uint32_t& numDevs, uint32_t& apiVersion);
  int32_t shutdown(uint32_t app);
  int32_t negotiate(uint32_t app, uint32_t device, uint32_t low, uint32_t high, uint32_t& version);
  int32_t checkDevice(uint32_t app, uint32_t device) const;  // for lineGetDevCaps
  int32_t checkAddress(uint32_t app, uint32_t device, uint32_t address) const;
  int32_t open(uint32_t app, uint32_t device, uint32_t privileges, uint32_t mediaModes, uint32_t& line);
  int32_t close(uint32_t line);
  int32_t registerRequestRecipient(uint32_t app, uint32_t mode, bool enable);
  int32_t getRequest(uint32_t app, uint32_t mode, MakeCallRequest& out);
  // Returns the positive request id; `dest` null means "just give dial tone".
  int32_t makeCall(uint32_t line, const std::optional<std::string>& dest, uint32_t& call);
  int32_t accept(uint32_t call);
  int32_t answer(uint32_t call);
  int32_t drop(uint32_t call);
  int32_t setCallPrivilege(uint32_t call, uint32_t privilege);
  int32_t callInfo(uint32_t call, CallView& out) const;
  int32_t deallocate(uint32_t call);
  int32_t translate(uint32_t app, uint32_t device, std::string_view input, uint32_t options, Translation& out) const;
  int32_t configDialog(uint32_t device) const;
  int32_t locationInfo(std::string& country, std::string& city) const;

  // A control command ("ring 0711 called=12", "answer", ...); the reply starts
  // with "ok" or "error:". Commands about lines and calls answer
  // kNoLineApplication while no application is initialised.
  std::string command(std::string_view text);

  // Events in the order they must reach the applications.
  std::vector<Event> takeEvents();
  bool hasEvents() const { return !events_.empty(); }

 private:
  struct App {
    uint32_t handle;
    bool requestRecipient = false;
  };
  struct Line {
    uint32_t handle, app, device, privileges, mediaModes;
  };
  struct Call {
    CallView view;
    uint32_t app = 0;
    bool announced = false;  // the first LINE_CALLSTATE carries the privilege
  };
  struct Failure {
    int32_t code;
    bool once;
    bool byReply;
  };

  const DeviceConfig* deviceConfig(uint32_t device) const;
  Call* findCall(uint32_t handle);
  const Call* findCall(uint32_t handle) const;
  int32_t checkOwnedCall(uint32_t handle, Call*& out);
  void post(uint32_t app, uint32_t device, uint32_t msg, uint32_t p1 = 0, uint32_t p2 = 0, uint32_t p3 = 0);
  void setState(Call& call, uint32_t state, uint32_t mode = 0);
  void callInfoChanged(Call& call, uint32_t states);
  void farEnd(Call& call, FarEnd behaviour);
  void remoteHangUp(Call& call, uint32_t mode);
  uint32_t reply(uint32_t app, int32_t result = 0);
  // An asynchronous entry point with a failure by reply: its request id,
  // whose LINE_REPLY carries the code; nothing else happens.
  std::optional<int32_t> failedByReply(std::string_view entry, uint32_t app);
  Call* pickCall(std::string_view handleText, std::string& error);
  std::string describe() const;

  World world_;
  std::map<uint32_t, App> apps_;
  std::map<uint32_t, Line> lines_;
  std::map<uint32_t, Call> calls_;
  std::deque<MakeCallRequest> requests_;
  std::map<std::string, Failure> failures_;
  std::optional<FarEnd> nextOutgoing_;
  std::vector<Event> events_;
  uint32_t nextApp_ = 0x00A10001;
  uint32_t nextLine_ = 0x00010001;
  uint32_t nextCall_ = 0x00020001;
  uint32_t nextRequest_ = 1;
};

}  // namespace dorvane::linesim

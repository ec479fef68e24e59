// The telephone line as the program sees it: the subset of the Windows
// Telephony API (TAPI 2.x, ANSI entry points) that Dorvane uses, with plain
// C++ types. The Win32 implementation calls tapi32; tests use a fake.
//
// Results are TAPI's: 0 (or a positive request id) for success, a negative
// LINEERR_ code for failure. Handles are TAPI's 32-bit handles; 0 means none.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace dorvane {

using LineAppHandle = std::uint32_t;
using LineDeviceHandle = std::uint32_t;
using CallHandle = std::uint32_t;
// A TAPI result: 32 bits on every platform, negative for LINEERR_ codes.
using LineResult = std::int32_t;

// TAPI constants the program relies on (values from the TAPI 2.x contract).
namespace tapi {
inline constexpr std::uint32_t kApiVersion20 = 0x00020002;
inline constexpr std::uint32_t kLowestVersion = 0;
inline constexpr std::uint32_t kHighestVersion = 0xFFFFFFFF;
inline constexpr std::uint32_t kPrivilegeMonitor = 0x2;
inline constexpr std::uint32_t kPrivilegeOwner = 0x4;
inline constexpr std::uint32_t kMediaInteractiveVoice = 0x4;
inline constexpr std::uint32_t kMediaDataModem = 0x10;
inline constexpr std::uint32_t kBearerVoice = 0x1;
inline constexpr std::uint32_t kAddressModeAddressId = 0x1;
inline constexpr std::uint32_t kCallInfoStateCalledId = 0x00010000;
inline constexpr std::uint32_t kCallInfoStateConnectedId = 0x00020000;
inline constexpr std::uint32_t kRequestModeMakeCall = 0x1;
inline constexpr LineResult kErrInvalMediaMode = static_cast<LineResult>(0x8000002Fu);
inline constexpr LineResult kErrNoRequest = static_cast<LineResult>(0x80000045u);
inline constexpr std::uint32_t kTranslateOptionForceLd = 0x8;
inline constexpr std::uint32_t kTranslateResultLocal = 0x8;

// Line messages.
inline constexpr std::uint32_t kLineCallInfo = 1;
inline constexpr std::uint32_t kLineCallState = 2;
inline constexpr std::uint32_t kLineClose = 3;
inline constexpr std::uint32_t kLineReply = 12;
inline constexpr std::uint32_t kLineRequest = 13;

// Call states (LINECALLSTATE_).
inline constexpr std::uint32_t kCallStateIdle = 0x1;
inline constexpr std::uint32_t kCallStateOffering = 0x2;
inline constexpr std::uint32_t kCallStateAccepted = 0x4;
inline constexpr std::uint32_t kCallStateDialtone = 0x8;
inline constexpr std::uint32_t kCallStateDialing = 0x10;
inline constexpr std::uint32_t kCallStateRingback = 0x20;
inline constexpr std::uint32_t kCallStateBusy = 0x40;
inline constexpr std::uint32_t kCallStateSpecialInfo = 0x80;
inline constexpr std::uint32_t kCallStateConnected = 0x100;
inline constexpr std::uint32_t kCallStateProceeding = 0x200;
inline constexpr std::uint32_t kCallStateOnHold = 0x400;
inline constexpr std::uint32_t kCallStateConferenced = 0x800;
inline constexpr std::uint32_t kCallStateOnHoldPendConf = 0x1000;
inline constexpr std::uint32_t kCallStateOnHoldPendTransfer = 0x2000;
inline constexpr std::uint32_t kCallStateDisconnected = 0x4000;
inline constexpr std::uint32_t kDisconnectModeBusy = 0x20;

// Changed call-information states of LINE_CALLINFO (LINECALLINFOSTATE_).
inline constexpr std::uint32_t kCallInfoStateCallerId = 0x00008000;
inline constexpr std::uint32_t kCallInfoStateRedirectingId = 0x00080000;
inline constexpr std::uint32_t kCallInfoStateChargingInfo = 0x01000000;
}  // namespace tapi

// The party ids of a call's information (LINECALLINFO). An id is present when
// TAPI filled it (offset and size above 0, inside what it filled); the text
// ends at its first zero byte.
struct CallIds {
  std::optional<std::string> caller;
  std::optional<std::string> called;
  std::optional<std::string> connected;
  std::optional<std::string> redirecting;
};

// What goes into LINECALLPARAMS; the implementation builds the 176-byte record
// from it (everything else zero).
struct CallParameters {
  std::uint32_t bearer_mode = tapi::kBearerVoice;
  std::uint32_t media_mode = tapi::kMediaInteractiveVoice;
  std::uint32_t address_mode = tapi::kAddressModeAddressId;
};

using ExtensionIdentifier = std::array<std::uint32_t, 4>;

// One message of the line callback, as TAPI hands it over.
struct LineMessage {
  std::uint32_t device = 0;  // line or call handle
  std::uint32_t message = 0;
  std::uintptr_t instance = 0;
  std::uintptr_t param1 = 0;
  std::uintptr_t param2 = 0;
  std::uintptr_t param3 = 0;
};

class TelephoneLine {
 public:
  virtual ~TelephoneLine() = default;

  // tapiGetLocationInfo: the current location's city (area) code, or nullopt
  // when TAPI cannot tell.
  virtual std::optional<std::string> GetLocationAreaCode() = 0;

  // lineInitializeExA with the callback-function mechanism; api_version is in/out.
  virtual LineResult Initialize(const std::string& app_name, LineAppHandle& app, std::uint32_t& device_count,
                          std::uint32_t& api_version) = 0;

  virtual LineResult NegotiateApiVersion(LineAppHandle app, std::uint32_t device, std::uint32_t low,
                                   std::uint32_t high, std::uint32_t& api_version,
                                   ExtensionIdentifier& extension) = 0;

  // lineGetDevCaps: on success line_name holds the raw bytes of the line-name
  // field (exactly as TAPI filled them; possibly with zero bytes).
  virtual LineResult GetLineName(LineAppHandle app, std::uint32_t device, std::uint32_t api_version,
                           std::string& line_name) = 0;

  // lineGetDevCaps: the raw bytes of the line-name and the provider-info
  // fields, each only as far as TAPI filled them.
  virtual LineResult GetDeviceTexts(LineAppHandle app, std::uint32_t device, std::uint32_t api_version,
                                    std::string& line_name, std::string& provider_info) = 0;

  // lineConfigDialogA: the line's own configuration dialog, owned by the
  // window `owner`; an empty device class means none.
  virtual LineResult ConfigDialog(std::uint32_t device, std::uintptr_t owner, const std::string& device_class) = 0;

  // lineOpen. callback_instance comes back with every message of this line.
  virtual LineResult Open(LineAppHandle app, std::uint32_t device, LineDeviceHandle& line,
                    std::uint32_t api_version, std::uintptr_t callback_instance,
                    std::uint32_t privileges, std::uint32_t media_modes, const CallParameters& params) = 0;

  // lineGetAddressCaps: the address's call-information states (dwCallInfoStates).
  virtual LineResult GetAddressCallInfoStates(LineAppHandle app, std::uint32_t device, std::uint32_t address,
                                        std::uint32_t api_version, std::uint32_t& call_info_states) = 0;

  virtual LineResult RegisterRequestRecipient(LineAppHandle app, std::uintptr_t instance,
                                        std::uint32_t request_mode, bool enable) = 0;

  // lineTranslateAddressA. On success `dialable` holds the dialable string
  // as TAPI filled it (dwDialableStringSize bytes, terminator included), or
  // nullopt when TAPI filled none (offset 0 or outside what it filled);
  // `translate_results` holds dwTranslateResults.
  virtual LineResult TranslateAddress(LineAppHandle app, std::uint32_t device, std::uint32_t api_version,
                                      const std::string& address_in, std::uint32_t card, std::uint32_t options,
                                      std::optional<std::string>& dialable, std::uint32_t& translate_results) = 0;

  virtual LineResult Close(LineDeviceHandle line) = 0;
  virtual LineResult Shutdown(LineAppHandle app) = 0;

  // ---- calls ----------------------------------------------------------------
  // lineMakeCallA: `destination` is the dial string (UTF-8 here, ANSI for
  // TAPI). A result above 0 is the request id of the LINE_REPLY to come.
  virtual LineResult MakeCall(LineDeviceHandle line, CallHandle& call, const std::string& destination,
                              std::uint32_t country_code, const CallParameters& params) = 0;
  // lineAccept / lineAnswer / lineDrop, without user-user information.
  virtual LineResult Accept(CallHandle call) = 0;
  virtual LineResult Answer(CallHandle call) = 0;
  virtual LineResult Drop(CallHandle call) = 0;
  virtual LineResult SetCallPrivilege(CallHandle call, std::uint32_t privilege) = 0;
  // lineGetCallInfoA into a cleared buffer. When it fails, every id is absent.
  virtual LineResult GetCallInfo(CallHandle call, CallIds& ids) = 0;
  virtual LineResult DeallocateCall(CallHandle call) = 0;
  // lineGetRequestA for a make-call request: its destination address.
  virtual LineResult GetRequest(LineAppHandle app, std::uint32_t request_mode, std::string& destination) = 0;
};

}  // namespace dorvane

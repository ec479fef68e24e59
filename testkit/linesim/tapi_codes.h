// TAPI 2.x numbers the line simulator works with, spelled without windows.h so
// the model stays portable. The Win32 glue checks them against tapi.h.
#pragma once

#include <cstdint>

namespace dorvane::linesim::tapi {

// Results.
inline constexpr int32_t kOk = 0;
// Error codes are unsigned because values from 0x80000000 up do not fit a positive int32_t. Code
// that returns one casts it, so kErrStructureTooSmall (0x8000004D) comes back as -2147483571,
// which leaves results above 0 free for the request ids of asynchronous calls.
inline constexpr uint32_t kErrBadDeviceId = 0x80000002;
inline constexpr uint32_t kErrIncompatibleApiVersion = 0x8000000C;
inline constexpr uint32_t kErrIniFileCorrupt = 0x8000000E;
inline constexpr uint32_t kErrInvalAddress = 0x80000010;
inline constexpr uint32_t kErrInvalAddressId = 0x80000011;
inline constexpr uint32_t kErrInvalAppHandle = 0x80000014;
inline constexpr uint32_t kErrInvalCallHandle = 0x80000018;
inline constexpr uint32_t kErrInvalCallPrivilege = 0x8000001A;
inline constexpr uint32_t kErrInvalCallState = 0x8000001C;
inline constexpr uint32_t kErrInvalLineHandle = 0x8000002B;
inline constexpr uint32_t kErrInvalMediaMode = 0x8000002F;
inline constexpr uint32_t kErrInvalParam = 0x80000032;
inline constexpr uint32_t kErrInvalPointer = 0x80000035;
inline constexpr uint32_t kErrInvalPrivSelect = 0x80000036;
inline constexpr uint32_t kErrInvalRequestMode = 0x80000038;
inline constexpr uint32_t kErrNoRequest = 0x80000045;
inline constexpr uint32_t kErrNotOwner = 0x80000046;
inline constexpr uint32_t kErrNotRegistered = 0x80000047;
inline constexpr uint32_t kErrOperationFailed = 0x80000048;
inline constexpr uint32_t kErrStructureTooSmall = 0x8000004D;

// Messages.
inline constexpr uint32_t kLineCallInfo = 1;
// LINE_CALLSTATE and LINE_CALLINFO name a call handle as their device, while LINE_CLOSE names a
// line handle; the glue's lookup of the callback instance depends on this difference.
inline constexpr uint32_t kLineCallState = 2;
inline constexpr uint32_t kLineClose = 3;
// Ends an asynchronous request: the first parameter repeats the positive id that the entry point
// returned, the second carries 0 or an error code.
inline constexpr uint32_t kLineReply = 12;
inline constexpr uint32_t kLineRequest = 13;

// Call states.
inline constexpr uint32_t kStateIdle = 0x1;
// States are single bits, so several can be or'ed into a mask such as dwCallStates, but a call is
// in one state at a time.
inline constexpr uint32_t kStateOffering = 0x2;
inline constexpr uint32_t kStateAccepted = 0x4;
inline constexpr uint32_t kStateDialtone = 0x8;
inline constexpr uint32_t kStateDialing = 0x10;
inline constexpr uint32_t kStateRingback = 0x20;
inline constexpr uint32_t kStateBusy = 0x40;
inline constexpr uint32_t kStateConnected = 0x100;
inline constexpr uint32_t kStateProceeding = 0x200;
inline constexpr uint32_t kStateDisconnected = 0x4000;

// State modes (second parameter of LINE_CALLSTATE).
inline constexpr uint32_t kOfferingModeActive = 0x1;
// The numbers repeat from state to state: 1 is a normal dial tone, a busy station, an active
// connection or a normal disconnect, so a mode has a meaning only together with its state.
inline constexpr uint32_t kDialtoneModeNormal = 0x1;
inline constexpr uint32_t kBusyModeStation = 0x1;
inline constexpr uint32_t kConnectedModeActive = 0x1;
inline constexpr uint32_t kDisconnectNormal = 0x1;
inline constexpr uint32_t kDisconnectReject = 0x4;
inline constexpr uint32_t kDisconnectBusy = 0x20;
inline constexpr uint32_t kDisconnectNoAnswer = 0x40;
inline constexpr uint32_t kDisconnectUnreachable = 0x100;
inline constexpr uint32_t kDisconnectCongestion = 0x200;

// Privileges.
inline constexpr uint32_t kPrivilegeNone = 0x1;
inline constexpr uint32_t kPrivilegeMonitor = 0x2;
inline constexpr uint32_t kPrivilegeOwner = 0x4;

// Call-information states.
inline constexpr uint32_t kInfoCallerId = 0x00008000;
// Bits that may be combined: in LINE_CALLINFO they tell which items changed, in the address
// capabilities which items can be reported at all.
inline constexpr uint32_t kInfoCalledId = 0x00010000;
inline constexpr uint32_t kInfoConnectedId = 0x00020000;
inline constexpr uint32_t kInfoRedirectingId = 0x00080000;
inline constexpr uint32_t kInfoChargingInfo = 0x01000000;

// Party-id flags.
inline constexpr uint32_t kPartyIdName = 0x4;
// Name and address combine, giving 0xC for a party with both; the unknown flag is for a party with
// neither.
inline constexpr uint32_t kPartyIdAddress = 0x8;
inline constexpr uint32_t kPartyIdUnknown = 0x20;

// Call origin.
inline constexpr uint32_t kOriginOutbound = 0x1;
inline constexpr uint32_t kOriginInbound = 0x80;

// Media and bearer modes, address modes.
inline constexpr uint32_t kMediaInteractiveVoice = 0x4;
inline constexpr uint32_t kMediaDataModem = 0x10;
inline constexpr uint32_t kBearerVoice = 0x1;
inline constexpr uint32_t kAddressModeAddressId = 0x1;

// Request modes.
inline constexpr uint32_t kRequestMakeCall = 0x1;
inline constexpr uint32_t kRequestMediaCall = 0x2;

// Address translation.
inline constexpr uint32_t kTranslateOptionForceLd = 0x8;
// Results are numbered apart from the option above: 0x8 passed in asks for long distance, while
// 0x8 in the results says that the number is local.
inline constexpr uint32_t kTranslateCanonical = 0x1;
inline constexpr uint32_t kTranslateInternational = 0x2;
inline constexpr uint32_t kTranslateLongDistance = 0x4;
inline constexpr uint32_t kTranslateLocal = 0x8;
inline constexpr uint32_t kTranslateInTollList = 0x10;
inline constexpr uint32_t kTranslateNotInTollList = 0x20;
inline constexpr uint32_t kTranslateDialBilling = 0x40;
inline constexpr uint32_t kTranslateDialQuiet = 0x80;
inline constexpr uint32_t kTranslateDialDialtone = 0x100;
inline constexpr uint32_t kTranslateDialPrompt = 0x200;
inline constexpr uint32_t kTranslateVoiceDetect = 0x400;
inline constexpr uint32_t kTranslateNoTranslation = 0x800;

// Versions.
inline constexpr uint32_t kApiVersion20 = 0x00020000;
// The high word is the major version and the low word the minor one, so 0x00020002 is 2.2 and a
// plain numeric comparison puts versions in order.
inline constexpr uint32_t kApiVersion22 = 0x00020002;
inline constexpr uint32_t kApiVersion13 = 0x00010003;

// Sizes of the records that are not variable-size structures.
inline constexpr uint32_t kReqMakeCallDest = 80;
// The sizes include the terminating null, so a destination of 80 bytes holds at most 79
// characters.
inline constexpr uint32_t kReqMakeCallAppName = 40;
inline constexpr uint32_t kReqMakeCallCalledParty = 40;
inline constexpr uint32_t kReqMakeCallComment = 80;
// lineInitializeExA refuses a smaller dwTotalSize and reports this number back as both the needed
// and the used size.
inline constexpr uint32_t kLineInitializeExParamsSize = 24;

const char* messageName(uint32_t msg);
const char* callStateName(uint32_t state);

}  // namespace dorvane::linesim::tapi

/*
 * Wraps the ANSI TAPI line functions behind TapiLine, converting text on the way in and out and
 * returning TAPI's own result codes. Zero is success and negative an error; asynchronous requests
 * such as MakeCall, Answer and Drop return a positive request id, and their outcome arrives later
 * as a LINE_REPLY event. Events run from the TAPI callback through one global pointer to Deliver
 * and on to the sink. Initialize yields the application handle that Open needs, and Open yields
 * the line handle for MakeCall. Variable-size records are fetched through QueryVariable and their
 * offsets checked before text is read.
 */
#include "win/tapi_line_win.h"

#include <windows.h>

// TAPI 2.0 structures; mingw's header defaults to 3.1.
#define TAPI_CURRENT_VERSION 0x00020002
#include <tapi.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <vector>

#include "win/wide.h"
#include "win/exception_guard.h"

// The TAPI 2.0 LINECALLPARAMS is 176 bytes: everything before the 3.0 field
// dwAddressType, which mingw's header always declares.
constexpr DWORD kCallParamsSize = 176;
// Stops the build if another header or packing moves the field, since Open and MakeCall report
// this size to TAPI as dwTotalSize.
static_assert(offsetof(LINECALLPARAMS, dwAddressType) == kCallParamsSize, "LINECALLPARAMS layout");

namespace dorvane::win {

namespace {

// The one object that receives TAPI's events, set by the TapiLine constructor. With several
// objects, the one constructed last gets them.
TapiLine* g_line = nullptr;

void CALLBACK LineCallbackProc(DWORD device, DWORD message, DWORD_PTR instance, DWORD_PTR param1,
                               DWORD_PTR param2, DWORD_PTR param3) {
  GuardCallback([&] {
    // The object is found through the global, not through the instance value, which is only passed
    // along in the message. Events that arrive when no TapiLine exists are dropped.
    if (g_line) g_line->Deliver(LineMessage{device, message, instance, param1, param2, param3});
  });
}

// A variable-size TAPI structure: asks again with a bigger buffer as long as
// TAPI needs more room than it was given.
template <typename Struct, typename Call>
LineResult QueryVariable(std::vector<std::byte>& buffer, Call call) {
  // Starts from the buffer's present size, so a buffer the caller keeps between queries stays as
  // large as it once grew. It must already have room for the struct's leading size fields, which
  // are written below.
  std::size_t size = buffer.size();
  // With a 2048-byte buffer and a record needing 3000, the first pass reports 3000 and the second
  // succeeds. The limit ends the loop if the needed size keeps growing between calls.
  for (int attempt = 0; attempt < 4; ++attempt) {
    // May reallocate, so pointers into the buffer from an earlier query are invalid after this.
    buffer.assign(size, std::byte{0});
    auto* record = reinterpret_cast<Struct*>(buffer.data());
    record->dwTotalSize = static_cast<DWORD>(size);
    const LineResult result = call(record);
    // A TAPI error ends the query at once; the buffer then holds no usable record.
    if (result != 0) return result;
    // TAPI can report success for a truncated record, so the sizes have to be compared as well.
    if (record->dwNeededSize <= record->dwTotalSize) return 0;
    size = record->dwNeededSize;
  }
  return static_cast<LineResult>(LINEERR_STRUCTURETOOSMALL);
}

// The bytes of a variable part, or nothing when the offset and size point
// outside what TAPI filled.
std::string VariablePart(const std::vector<std::byte>& buffer, DWORD used, DWORD offset, DWORD size) {
  // The used size comes from the record itself, so it is capped at the real buffer size.
  const std::size_t filled = std::min<std::size_t>(used, buffer.size());
  // The offset is checked first so that the subtraction cannot go below zero. Adding instead could
  // wrap: offset 100 plus size 4294967295 is 99 in 32 bits and would pass. With 300 bytes filled
  // and offset 280, size 20 is accepted and 21 is not.
  if (size == 0 || offset >= filled || size > filled - offset) return {};
  return std::string(reinterpret_cast<const char*>(buffer.data()) + offset, size);
}

}  // namespace

// The sink is stored before the global is set, so an event cannot reach this object without its
// sink.
TapiLine::TapiLine(MessageSink sink) : sink_(std::move(sink)) { g_line = this; }

TapiLine::~TapiLine() {
  // Clears the global only if it still points here, so destroying an older object does not cut off
  // a newer one.
  if (g_line == this) g_line = nullptr;
}

void TapiLine::Deliver(const LineMessage& message) {
  if (sink_) sink_(message);
}

std::optional<std::string> TapiLine::GetLocationAreaCode() {
  char country[9];
  char city[9];
  std::memset(country, ' ', sizeof country);
  std::memset(city, ' ', sizeof city);
  if (tapiGetLocationInfoA(country, city) != 0) return std::nullopt;
  // Guarantees a terminator, so at most eight characters are taken even if the area code fills its
  // field. The country code is fetched only because the call requires a buffer for it.
  city[sizeof city - 1] = '\0';
  return FromAnsi(std::string(city, strnlen(city, sizeof city)));
}

LineResult TapiLine::Initialize(const std::string& app_name, LineAppHandle& app, std::uint32_t& device_count,
                                std::uint32_t& api_version) {
  LINEINITIALIZEEXPARAMS params{};
  params.dwTotalSize = sizeof params;
  HLINEAPP handle = 0;
  DWORD devices = 0;
  // Goes in as the highest version the caller supports and comes back as the one TAPI offers. The
  // caller's three outputs change only on success.
  DWORD version = api_version;
  const std::string name = ToAnsi(app_name);
  const LineResult result = lineInitializeExA(&handle, GetModuleHandleW(nullptr), LineCallbackProc,
                                              name.c_str(), &devices, &version, &params);
  if (result == 0) {
    app = handle;
    device_count = devices;
    api_version = version;
  }
  return result;
}

LineResult TapiLine::NegotiateApiVersion(LineAppHandle app, std::uint32_t device, std::uint32_t low,
                                         std::uint32_t high, std::uint32_t& api_version,
                                         ExtensionIdentifier& extension) {
  DWORD version = 0;
  LINEEXTENSIONID ext{};
  // TAPI picks a version between low and high for this device. The result is what later calls for
  // the device expect as api_version.
  const LineResult result = lineNegotiateAPIVersion(app, device, low, high, &version, &ext);
  if (result == 0) {
    api_version = version;
    extension = {ext.dwExtensionID0, ext.dwExtensionID1, ext.dwExtensionID2, ext.dwExtensionID3};
  }
  return result;
}

LineResult TapiLine::GetDeviceTexts(LineAppHandle app, std::uint32_t device, std::uint32_t api_version,
                                    std::string& line_name, std::string& provider_info) {
  std::vector<std::byte> buffer(2048);
  const LineResult result = QueryVariable<LINEDEVCAPS>(
      buffer, [&](LINEDEVCAPS* caps) { return lineGetDevCapsA(app, device, api_version, 0, caps); });
  if (result != 0) return result;
  // The pointer is taken only after the query, because growing the buffer may have moved it.
  const auto* caps = reinterpret_cast<const LINEDEVCAPS*>(buffer.data());
  // A name outside the filled part is treated as empty and does not fail the call.
  line_name = FromAnsi(VariablePart(buffer, caps->dwUsedSize, caps->dwLineNameOffset, caps->dwLineNameSize));
  provider_info =
      FromAnsi(VariablePart(buffer, caps->dwUsedSize, caps->dwProviderInfoOffset, caps->dwProviderInfoSize));
  return 0;
}

LineResult TapiLine::GetLineName(LineAppHandle app, std::uint32_t device, std::uint32_t api_version,
                                 std::string& line_name) {
  std::string provider;
  return GetDeviceTexts(app, device, api_version, line_name, provider);
}

LineResult TapiLine::ConfigDialog(std::uint32_t device, std::uintptr_t owner, const std::string& device_class) {
  const std::string ansi_class = ToAnsi(device_class);
  // An empty class is passed as null, which asks for the device's general configuration instead of
  // that of one device class. The owner is a window handle carried as an integer.
  return lineConfigDialogA(device, reinterpret_cast<HWND>(owner), device_class.empty() ? nullptr : ansi_class.c_str());
}

LineResult TapiLine::Open(LineAppHandle app, std::uint32_t device, LineDeviceHandle& line,
                          std::uint32_t api_version, std::uintptr_t callback_instance, std::uint32_t privileges,
                          std::uint32_t media_modes, const CallParameters& params) {
  LINECALLPARAMS call_params{};
  // Reports the 2.0 size, not sizeof, so TAPI ignores the newer fields at the end of the struct.
  call_params.dwTotalSize = kCallParamsSize;
  call_params.dwBearerMode = params.bearer_mode;
  call_params.dwMediaMode = params.media_mode;
  call_params.dwAddressMode = params.address_mode;
  HLINE handle = 0;
  // TAPI hands callback_instance back in the instance field of this line's events.
  const LineResult result = lineOpenA(app, device, &handle, api_version, 0, callback_instance, privileges,
                                      media_modes, &call_params);
  // A failed open leaves zero in line, so the caller cannot go on with a stale handle.
  line = result == 0 ? handle : 0;
  return result;
}

LineResult TapiLine::GetAddressCallInfoStates(LineAppHandle app, std::uint32_t device, std::uint32_t address,
                                              std::uint32_t api_version, std::uint32_t& call_info_states) {
  std::vector<std::byte> buffer(2048);
  const LineResult result = QueryVariable<LINEADDRESSCAPS>(buffer, [&](LINEADDRESSCAPS* caps) {
    return lineGetAddressCapsA(app, device, address, api_version, 0, caps);
  });
  if (result != 0) return result;
  const auto* caps = reinterpret_cast<const LINEADDRESSCAPS*>(buffer.data());
  // The field counts only when TAPI filled the fixed part up to it.
  if (caps->dwUsedSize < offsetof(LINEADDRESSCAPS, dwCallInfoStates) + sizeof(DWORD))
    return static_cast<LineResult>(LINEERR_STRUCTURETOOSMALL);
  // Reached only when the field was really filled; on the error paths the caller's value is left
  // as it was.
  call_info_states = caps->dwCallInfoStates;
  return 0;
}

LineResult TapiLine::RegisterRequestRecipient(LineAppHandle app, std::uintptr_t instance,
                                              std::uint32_t request_mode, bool enable) {
  // TAPI takes this instance as a DWORD, so the value must fit in 32 bits to come back unchanged
  // in the request events.
  return lineRegisterRequestRecipient(app, static_cast<DWORD>(instance), request_mode, enable ? 1 : 0);
}

LineResult TapiLine::TranslateAddress(LineAppHandle app, std::uint32_t device, std::uint32_t api_version,
                                      const std::string& address_in, std::uint32_t card, std::uint32_t options,
                                      std::optional<std::string>& dialable, std::uint32_t& translate_results) {
  const std::string address = ToAnsi(address_in);
  // QueryVariable clears the buffer before each call and keeps its size field.
  const LineResult result = QueryVariable<LINETRANSLATEOUTPUT>(translate_buffer_, [&](LINETRANSLATEOUTPUT* out) {
    return lineTranslateAddressA(app, device, api_version, address.c_str(), card, options, out);
  });
  if (result != 0) return result;
  const auto* out = reinterpret_cast<const LINETRANSLATEOUTPUT*>(translate_buffer_.data());
  const std::size_t filled = std::min<std::size_t>(out->dwUsedSize, translate_buffer_.size());
  // Reports no result flags when TAPI did not fill the record as far as this field.
  translate_results =
      filled >= offsetof(LINETRANSLATEOUTPUT, dwTranslateResults) + sizeof(DWORD) ? out->dwTranslateResults : 0;
  dialable.reset();
  const std::size_t offset = out->dwDialableStringOffset;
  const std::size_t size = out->dwDialableStringSize;
  // Checked here instead of with VariablePart, which returns the same empty string for a missing
  // and an empty part. Here a missing string leaves dialable unset, while a valid offset with size
  // zero gives an empty string. Offset zero would be the record's own header, so it counts as
  // missing.
  if (filled >= offsetof(LINETRANSLATEOUTPUT, dwDialableStringSize) + sizeof(DWORD) && offset > 0 &&
      offset <= filled && size <= filled - offset)
    dialable = FromAnsi(std::string(reinterpret_cast<const char*>(translate_buffer_.data()) + offset, size));
  return 0;
}

// ---- calls ------------------------------------------------------------------------

LineResult TapiLine::MakeCall(LineDeviceHandle line, CallHandle& call, const std::string& destination,
                              std::uint32_t country_code, const CallParameters& params) {
  LINECALLPARAMS call_params{};
  call_params.dwTotalSize = kCallParamsSize;
  call_params.dwBearerMode = params.bearer_mode;
  call_params.dwMediaMode = params.media_mode;
  call_params.dwAddressMode = params.address_mode;
  const std::string dial = ToAnsi(destination);
  // TAPI writes the new call's handle when the request completes, so the
  // place it writes to outlives this call.
  const LineResult result = lineMakeCallA(line, &new_call_, dial.c_str(), country_code, &call_params);
  // The handle counts only once the LINE_REPLY for the returned request id reports success; until
  // then it must not be used for other calls.
  call = new_call_;
  return result;
}

// Null and zero mean that no user-to-user data goes with the request; Answer and Drop do the same.
// A positive return only says that the request was started.
LineResult TapiLine::Accept(CallHandle call) { return lineAccept(call, nullptr, 0); }

LineResult TapiLine::Answer(CallHandle call) { return lineAnswer(call, nullptr, 0); }

LineResult TapiLine::Drop(CallHandle call) { return lineDrop(call, nullptr, 0); }

LineResult TapiLine::SetCallPrivilege(CallHandle call, std::uint32_t privilege) {
  return lineSetCallPrivilege(call, privilege);
}

LineResult TapiLine::GetCallInfo(CallHandle call, CallIds& ids) {
  // Cleared first, so a failed query does not leave the ids of an earlier call.
  ids = CallIds{};
  // QueryVariable clears the buffer before each call and keeps its size field.
  const LineResult result = QueryVariable<LINECALLINFO>(
      call_info_buffer_, [&](LINECALLINFO* info) { return lineGetCallInfoA(call, info); });
  if (result != 0) return result;
  const auto* info = reinterpret_cast<const LINECALLINFO*>(call_info_buffer_.data());
  // Unset means that TAPI gave no such number or that its position was invalid. A part that starts
  // with a zero byte is present but gives an empty string. Six bytes holding 12345 and a zero give
  // the five digits.
  const auto id = [&](DWORD offset, DWORD size) -> std::optional<std::string> {
    if (offset == 0 || size == 0) return std::nullopt;
    const std::string bytes = VariablePart(call_info_buffer_, info->dwUsedSize, offset, size);
    if (bytes.empty()) return std::nullopt;
    return FromAnsi(std::string(bytes.c_str()));  // up to the terminating zero
  };
  ids.caller = id(info->dwCallerIDOffset, info->dwCallerIDSize);
  ids.called = id(info->dwCalledIDOffset, info->dwCalledIDSize);
  ids.connected = id(info->dwConnectedIDOffset, info->dwConnectedIDSize);
  ids.redirecting = id(info->dwRedirectingIDOffset, info->dwRedirectingIDSize);
  return 0;
}

// Releases this program's handle and does not hang up. TAPI refuses it while the program is the
// sole owner of a call that is not idle, so the call has to be dropped first.
LineResult TapiLine::DeallocateCall(CallHandle call) { return lineDeallocateCall(call); }

// The buffer and the cast below fit only the make-call request, so request_mode must be that mode.
// Destination is written only on success.
LineResult TapiLine::GetRequest(LineAppHandle app, std::uint32_t request_mode, std::string& destination) {
  // LINEREQMAKECALL: destination, application name, called party, comment.
  std::array<char, sizeof(linereqmakecall_tag) + 1> buffer{};
  const LineResult result = lineGetRequestA(app, request_mode, buffer.data());
  if (result != 0) return result;
  const auto* request = reinterpret_cast<const linereqmakecall_tag*>(buffer.data());
  // The length is bounded by the field, so an address that fills it without a terminator does not
  // run into the next field.
  destination =
      FromAnsi(std::string(request->szDestAddress, strnlen(request->szDestAddress, sizeof request->szDestAddress)));
  return 0;
}

// The line handle is invalid after a successful close.
LineResult TapiLine::Close(LineDeviceHandle line) { return lineClose(line); }

// Ends the use of TAPI under this application handle, so it belongs after the lines are closed;
// the handle is invalid afterwards.
LineResult TapiLine::Shutdown(LineAppHandle app) { return lineShutdown(app); }

}  // namespace dorvane::win

// The telephone line over the system's tapi32 (ANSI entry points, TAPI 2.0
// structures). Line messages arrive through the callback function, which TAPI
// calls from this thread's message loop; they are handed to the sink.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "../telephone_line.h"

namespace dorvane::win {

class TapiLine final : public TelephoneLine {
 public:
  using MessageSink = std::function<void(const LineMessage&)>;

  // `sink` gets every line message; exceptions it throws are caught at the
  // callback boundary.
  explicit TapiLine(MessageSink sink);
  ~TapiLine() override;
  TapiLine(const TapiLine&) = delete;
  TapiLine& operator=(const TapiLine&) = delete;

  std::optional<std::string> GetLocationAreaCode() override;
  LineResult Initialize(const std::string& app_name, LineAppHandle& app, std::uint32_t& device_count,
                        std::uint32_t& api_version) override;
  LineResult NegotiateApiVersion(LineAppHandle app, std::uint32_t device, std::uint32_t low, std::uint32_t high,
                                 std::uint32_t& api_version, ExtensionIdentifier& extension) override;
  LineResult GetLineName(LineAppHandle app, std::uint32_t device, std::uint32_t api_version,
                         std::string& line_name) override;
  LineResult GetDeviceTexts(LineAppHandle app, std::uint32_t device, std::uint32_t api_version,
                            std::string& line_name, std::string& provider_info) override;
  LineResult ConfigDialog(std::uint32_t device, std::uintptr_t owner, const std::string& device_class) override;
  LineResult Open(LineAppHandle app, std::uint32_t device, LineDeviceHandle& line, std::uint32_t api_version,
                  std::uintptr_t callback_instance, std::uint32_t privileges, std::uint32_t media_modes,
                  const CallParameters& params) override;
  LineResult GetAddressCallInfoStates(LineAppHandle app, std::uint32_t device, std::uint32_t address,
                                      std::uint32_t api_version, std::uint32_t& call_info_states) override;
  LineResult RegisterRequestRecipient(LineAppHandle app, std::uintptr_t instance, std::uint32_t request_mode,
                                      bool enable) override;
  LineResult TranslateAddress(LineAppHandle app, std::uint32_t device, std::uint32_t api_version,
                              const std::string& address_in, std::uint32_t card, std::uint32_t options,
                              std::optional<std::string>& dialable, std::uint32_t& translate_results) override;
  LineResult Close(LineDeviceHandle line) override;
  LineResult Shutdown(LineAppHandle app) override;
  LineResult MakeCall(LineDeviceHandle line, CallHandle& call, const std::string& destination,
                      std::uint32_t country_code, const CallParameters& params) override;
  LineResult Accept(CallHandle call) override;
  LineResult Answer(CallHandle call) override;
  LineResult Drop(CallHandle call) override;
  LineResult SetCallPrivilege(CallHandle call, std::uint32_t privilege) override;
  LineResult GetCallInfo(CallHandle call, CallIds& ids) override;
  LineResult DeallocateCall(CallHandle call) override;
  LineResult GetRequest(LineAppHandle app, std::uint32_t request_mode, std::string& destination) override;

  // Dispatches one callback message to the sink (used by the callback).
  void Deliver(const LineMessage& message);

 private:
  MessageSink sink_;
  // The LINETRANSLATEOUTPUT buffer every translation reuses; grows when TAPI
  // needs more room.
  std::vector<std::byte> translate_buffer_ = std::vector<std::byte>(2048);
  // The call information, read afresh (cleared first) for every look-up.
  std::vector<std::byte> call_info_buffer_ = std::vector<std::byte>(2048);
  // Where TAPI writes the handle of the call that lineMakeCall creates.
  unsigned long new_call_ = 0;  // HCALL
};

}  // namespace dorvane::win

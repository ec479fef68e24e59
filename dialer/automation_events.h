// The automation server as the call logic's event port: the line callback's
// FireCallEvent(name, {call handle, numbers..., inbound or units}) reaches
// every live automation object.
#pragma once

#include <type_traits>

#include "automation.h"
#include "call_ports.h"

namespace dorvane {

class AutomationEventPort final : public CallEventPort {
 public:
  explicit AutomationEventPort(AutomationServer& server) : server_(server) {}

  void FireCallEvent(std::string_view name, const std::vector<CallEventArg>& args) override {
    std::vector<EventValue> values;
    values.reserve(args.size());
    for (const CallEventArg& arg : args) {
      values.push_back(std::visit(
          [](const auto& v) -> EventValue {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool>) {
              return EventValue::Bool(v);
            } else if constexpr (std::is_same_v<T, std::string>) {
              return EventValue::Text(v);
            } else {
              // TAPI handles are 32 bits; they travel as 4-byte signed integers.
              return EventValue::Int(static_cast<std::int32_t>(static_cast<std::uint32_t>(v)));
            }
          },
          arg));
    }
    server_.FireCallEvent(name, values);
  }

 private:
  AutomationServer& server_;
};

}  // namespace dorvane

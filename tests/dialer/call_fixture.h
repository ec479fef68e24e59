// A started dial window with an open line and recording hooks, and helpers to
// feed it line messages as TAPI would.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dial_fakes.h"

namespace dorvane::testing {

// The line's handle as the fake opens device 0.
inline constexpr LineDeviceHandle kLine = 0x500;
inline constexpr CallHandle kCallA = 0x700;
inline constexpr CallHandle kCallB = 0x800;

struct CallFixture : DialFixture {
  FakeCallHooks hooks;

  explicit CallFixture(std::string line_name = "Line A") {
    SetUpKnownUser();
    line.devices = {FakeDevice{std::move(line_name)}};
    line.devices[0].call_info_states = tapi::kCallInfoStateCalledId | tapi::kCallInfoStateConnectedId;
    EXPECT_TRUE(form.FormCreate());
    form.AttachCallPorts(hooks.Ports());
    line.calls.clear();
    publisher.published.clear();
  }

  bool Deliver(std::uint32_t message, std::uint32_t device, std::uintptr_t p1 = 0, std::uintptr_t p2 = 0) {
    return form.LineCallback(LineMessage{device, message, form.TapiSession(), p1, p2, 0});
  }
  void State(CallHandle call, std::uint32_t state, std::uintptr_t mode = 0) {
    Deliver(tapi::kLineCallState, call, state, mode);
  }
  void Info(CallHandle call, std::uint32_t states) { Deliver(tapi::kLineCallInfo, call, states); }
  void Reply(std::uint32_t request, LineResult result) {
    Deliver(tapi::kLineReply, 0, request, static_cast<std::uint32_t>(result));
  }

  // drop, answer, dial, clipboard as "1"/"0".
  std::string Buttons() const {
    auto on = [&](CallButton b) {
      auto it = view.enabled.find(b);
      return it != view.enabled.end() && it->second ? '1' : '0';
    };
    return {on(CallButton::bitbtn1), on(CallButton::bitbtn3), on(CallButton::bitbtn2), on(CallButton::bitbtn4)};
  }

  std::vector<std::string> History() const { return ReadDialHistory(store, "ManuellCombo"); }
};

}  // namespace dorvane::testing

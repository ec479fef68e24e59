#include "dialer_client.h"

namespace dorvane::addin2 {

DialerSequence ClearedThen(std::string member) {
  return {DialerStep::Put("dialname", ""), DialerStep::Put("dialnumber", ""), DialerStep::Call(std::move(member))};
}

DialerSequence DialWithConfirm(std::string name, std::string number) {
  return {DialerStep::Put("dialname", std::move(name)), DialerStep::Confirm(),
          DialerStep::Put("dialnumber", std::move(number)), DialerStep::Call("makecall")};
}

void DialerClient::Acquire() {
  // The running object first, else a new one: creation reaches a running
  // Dorvane through its class object or starts it.
  if (!dialer_) dialer_ = binder_.GetActiveOrCreate(kDialerProgId);
}

void DialerClient::RunOnce(const DialerSequence& sequence) {
  for (const DialerStep& step : sequence) {
    switch (step.kind) {
      case DialerStep::Kind::Confirm:
        try {
          dialer_->Put(step.member, late::Value::Of(std::string()));
        } catch (const late::Error&) {
          // Older main programs have no "confirm": that is no failure.
        }
        break;
      case DialerStep::Kind::Put:
        dialer_->Put(step.member, late::Value::Of(step.value));
        break;
      case DialerStep::Kind::Call:
        dialer_->Call(step.member);
        break;
    }
  }
}

void DialerClient::Run(const DialerSequence& first, const DialerSequence& repeat) {
  Acquire();
  try {
    RunOnce(first);
    return;
  } catch (const late::Error&) {
    // The main program may have ended since the object was made: make a new
    // one (starting it again) and repeat the whole sequence once.
    dialer_.reset();
  }
  Acquire();
  RunOnce(repeat);
}

}  // namespace dorvane::addin2

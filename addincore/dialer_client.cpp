#include "dialer_client.h"

namespace dorvane::addincore {

DialerSequence ClearedThen(std::string member) {
  return {DialerStep::Put("dialname", ""), DialerStep::Put("dialnumber", ""), DialerStep::Call(std::move(member))};
}

DialerSequence DialWithConfirm(std::string name, std::string number) {
  return {DialerStep::Put("dialname", std::move(name)), DialerStep::Confirm(),
          DialerStep::Put("dialnumber", std::move(number)), DialerStep::Call("makecall")};
}

DialerSequence DialWithoutConfirm(std::string name, std::string number) {
  return {DialerStep::Put("dialname", std::move(name)), DialerStep::Put("dialnumber", std::move(number)),
          DialerStep::Call("makecall")};
}

late::ObjectPtr DialerClient::AcquireNew() {
  // The running object first, else a new one: creation reaches a running
  // Dorvane through its class object or starts it.
  return binder_.GetActiveOrCreate(prog_id_);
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

void DialerClient::RunCached(const DialerSequence& first, const DialerSequence& repeat) {
  try {
    RunOnce(first);
    return;
  } catch (const late::Error&) {
    // The main program may have ended since the object was made: make a new
    // one (starting it again) and repeat the whole sequence once.
    dialer_.reset();
  }
  dialer_ = AcquireNew();
  RunOnce(repeat);
}

void DialerClient::Run(const DialerSequence& first, const DialerSequence& repeat) {
  if (!dialer_) dialer_ = AcquireNew();
  RunCached(first, repeat);
}

void DialerClient::RunAfresh(const DialerSequence& sequence) {
  dialer_ = AcquireNew();
  RunCached(sequence, sequence);
}

}  // namespace dorvane::addincore

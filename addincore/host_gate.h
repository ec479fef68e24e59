// HostGate: the one switch between an add-in's module and everything outside
// it that a callback may reach and wait on (the host's object model, the main
// program's automation object, the address book and the directory). While a
// callback waits in a nested message loop (a modal dialog, an out-of-process
// call), the host may disconnect the add-in; the callback then resumes in a
// module that no longer serves a host. Closing the gate makes every object
// the module got through it fail from then on, so such a callback runs its
// usual failure path and touches nothing outside again.
#pragma once

#include <memory>

#include "late_bound.h"

namespace dorvane::addincore {

// HRESULT of a call through a closed gate (RPC_E_DISCONNECTED).
inline constexpr std::int32_t kDisconnected = static_cast<std::int32_t>(0x80010108);

class HostGate {
 public:
  HostGate() = default;
  HostGate(const HostGate&) = delete;
  HostGate& operator=(const HostGate&) = delete;

  // The object behind the gate (null stays null); objects it hands out are
  // behind the gate too.
  late::ObjectPtr Wrap(late::ObjectPtr object) const;
  // A binder whose objects are behind the gate.
  std::unique_ptr<late::Binder> WrapBinder(late::Binder& inner) const;

  void Close() { *closed_ = true; }
  bool closed() const { return *closed_; }

 private:
  std::shared_ptr<bool> closed_ = std::make_shared<bool>(false);
};

// The object a gated object stands for (any other object as it is).
late::ObjectPtr Ungated(const late::ObjectPtr& object);

}  // namespace dorvane::addincore

// DialerObj: an add-in's one cached automation object of the main program
// ("Dorvane.cdialer"), and the calling pattern every command uses: acquire,
// run the command's calls, and when one fails drop the object, acquire a new
// one and run the calls once more. Both Office add-ins use it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "late_bound.h"

namespace dorvane::addincore {

// The ProgID as the ribbon add-in spells it; the command-bar add-in spells it
// "dorvane.cdialer". ProgIDs compare without regard to case.
inline constexpr std::string_view kDialerProgId = "Dorvane.cdialer";

// One call of a command's sequence on DialerObj.
struct DialerStep {
  enum class Kind { Put, Call, Confirm };  // Confirm: put "confirm" empty, in a guard of its own
  Kind kind;
  std::string member;
  std::string value;  // for Put

  static DialerStep Put(std::string member, std::string value) { return {Kind::Put, std::move(member), std::move(value)}; }
  static DialerStep Call(std::string member) { return {Kind::Call, std::move(member), {}}; }
  static DialerStep Confirm() { return {Kind::Confirm, "confirm", {}}; }
};
using DialerSequence = std::vector<DialerStep>;

// "dialname" and "dialnumber" put empty, then the member called.
DialerSequence ClearedThen(std::string member);
// A call to a number: "dialname", "confirm", "dialnumber" put, then "makecall".
DialerSequence DialWithConfirm(std::string name, std::string number);
// The same without "confirm": "dialname", "dialnumber", then "makecall".
DialerSequence DialWithoutConfirm(std::string name, std::string number);

class DialerClient {
 public:
  explicit DialerClient(late::Binder& binder, std::string_view prog_id = kDialerProgId)
      : binder_(binder), prog_id_(prog_id) {}

  // Runs the sequence with the one retry. A failed creation of the object,
  // or any failure of the second attempt, is thrown (late::Error) to the
  // command, which decides whether the user learns of it.
  void Run(const DialerSequence& sequence) { Run(sequence, sequence); }
  // The same with a second attempt of its own.
  void Run(const DialerSequence& first, const DialerSequence& repeat);
  // Acquires a new object even when one is cached (it replaces and releases
  // the cached one; a failed acquisition leaves the cached one as it was),
  // then runs the sequence with the one retry.
  void RunAfresh(const DialerSequence& sequence);

  // The cached object (empty until a command needed it).
  const late::ObjectPtr& DialerObj() const { return dialer_; }
  void Release() { dialer_.reset(); }

 private:
  late::ObjectPtr AcquireNew();
  void RunOnce(const DialerSequence& sequence);
  void RunCached(const DialerSequence& first, const DialerSequence& repeat);

  late::Binder& binder_;
  std::string prog_id_;
  late::ObjectPtr dialer_;
};

}  // namespace dorvane::addincore

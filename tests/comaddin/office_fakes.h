// Fakes for the command-bar add-in's native tests: an Office host's
// application with its command bars over the late-bound fake, a connector
// that records advises and can fire events at what is advised, the add-in's
// user interface and a Dorvane.Cdialer stand-in.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "addin_object.h"
#include "event_sinks.h"
#include "late_bound_fake.h"

namespace dorvane::comaddin::testing {

using late::FakeObject;
using late::FakeScript;

// Names for the interfaces in the records.
std::string IidName(const Guid& iid);

// A by-reference Boolean argument whose writes land in *target.
SinkArg BoolRef(bool* target);
// An object argument answering the given interfaces.
SinkArg ObjectArg(late::ObjectPtr object, std::vector<Guid> answers);
SinkArg ValueArg(late::Value value, std::uint16_t vt);

class FakeConnector : public EventConnector {
 public:
  explicit FakeConnector(std::shared_ptr<FakeScript> script) : script_(std::move(script)) {}

  std::unique_ptr<Advice> Advise(const late::ObjectPtr& source, const Guid& iid,
                                 const std::shared_ptr<SinkBase>& sink) override;

  // Advising fails for a source of this kind ("Explorers") and interface
  // name, after `successes` more advises of it have gone through.
  void FailAdvise(const std::string& kind_and_iid, int successes = 0) { fail_advise_[kind_and_iid] = successes; }
  void UnfailAdvise(const std::string& kind_and_iid) { fail_advise_.erase(kind_and_iid); }
  void FailUnadvise(bool fail) { fail_unadvise_ = fail; }

  // The sinks advised on the object now.
  std::vector<std::shared_ptr<SinkBase>> SinksOn(const late::ObjectPtr& source) const;
  std::size_t Live() const { return live_.size(); }

  // "advise Explorers ExplorersEvents" / "unadvise ..." lines, in order.
  std::vector<std::string> log;

 private:
  struct Entry {
    const late::Object* source;
    std::string label;
    std::weak_ptr<SinkBase> sink;
  };
  friend class FakeAdvice;
  std::shared_ptr<FakeScript> script_;
  std::map<std::string, int> fail_advise_;
  bool fail_unadvise_ = false;
  std::map<int, Entry> live_;
  int next_ = 1;
};

// The Office host: application, command bars, controls.
class FakeOffice {
 public:
  // name: "Outlook", "Microsoft Word", "Microsoft Excel", "Microsoft Access".
  FakeOffice(std::shared_ptr<FakeScript> script, std::string name, bool explorer = true);

  std::shared_ptr<FakeObject> AddBar(const std::string& name);
  // A control of the bar: a button (type 1) or another kind.
  std::shared_ptr<FakeObject> AddControl(const std::shared_ptr<FakeObject>& bar, int type = 1);
  std::vector<std::shared_ptr<FakeObject>>& ControlsOf(const std::shared_ptr<FakeObject>& bar);

  std::shared_ptr<FakeScript> script;
  std::string name;
  std::shared_ptr<FakeObject> application;
  std::shared_ptr<FakeObject> explorer;  // Outlook's active explorer, or null
  std::shared_ptr<FakeObject> explorers;
  std::shared_ptr<FakeObject> bars_object;
  std::vector<std::shared_ptr<FakeObject>> bars;
  std::vector<std::shared_ptr<FakeObject>> deleted;  // bars and buttons deleted

 private:
  std::map<const FakeObject*, std::vector<std::shared_ptr<FakeObject>>> controls_;
  std::map<const FakeObject*, std::shared_ptr<FakeObject>> controls_objects_;
  std::shared_ptr<FakeObject> MakeButton(int type);
  std::shared_ptr<FakeObject> MakeBar(const std::string& name);
};

class FakeUi : public AddinUi {
 public:
  void ShowError(const std::string& text) override { errors.push_back(text); }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  std::string InputBox(const std::string& title, const std::string& prompt) override;

  std::vector<std::string> errors;
  std::vector<std::string> messages;
  std::vector<std::string> boxes;  // "title | prompt"
  std::string typed;
  int fail_boxes = 0;  // the next boxes that cannot be shown
  std::function<void()> while_open;  // runs while the box is open
};

// The add-in's timers and posted work: armed timers tick when the test says
// so; posted work runs when the test drains the queue, as the host's message
// loop would.
class FakeClock : public AddinClock {
 public:
  void SetEnabled(AddinTimer timer, bool enabled) override { armed[timer] = enabled; }
  void Post(std::function<void()> work) override { queue.push_back(std::move(work)); }
  void Later(std::function<void()> work) override { later = std::move(work); }
  void Stop() override {
    armed.clear();
    queue.clear();
    later = nullptr;
  }

  bool Armed(AddinTimer timer) const;
  // The timer's tick, when it is armed: true when it ticked.
  bool Tick(AddinProcess& process, AddinTimer timer);
  // Runs the posted work in order, and what that work posts, until none is
  // left: one run of the host's message queue.
  void RunPosted();
  // RunPosted, then the work put off for later, until nothing is left.
  void Drain();

  std::map<AddinTimer, bool> armed;
  std::deque<std::function<void()>> queue;
  std::function<void()> later;
};

// A Dorvane.Cdialer stand-in with the members the main program offers.
std::shared_ptr<FakeObject> MakeDialer(const std::shared_ptr<FakeScript>& script);

}  // namespace dorvane::comaddin::testing

#include "office_fakes.h"

#include <algorithm>

#include "host_gate.h"

namespace dorvane::comaddin::testing {

using late::Args;
using late::Value;

std::string IidName(const Guid& iid) {
  static const std::pair<Guid, const char*> names[] = {
      {iid::kCommandBarButtonEvents, "CommandBarButtonEvents"},
      {iid::kExplorerEvents_10, "ExplorerEvents_10"},
      {iid::kApplicationEvents_11, "ApplicationEvents_11"},
      {iid::kExplorersEvents, "ExplorersEvents"},
      {iid::kWordApplicationEvents2, "WordApplicationEvents2"},
  };
  for (const auto& [id, name] : names)
    if (id == iid) return name;
  return "?";
}

SinkArg BoolRef(bool* target) {
  SinkArg arg;
  arg.vt = vt::kByRef | vt::kBool;
  arg.value = Value::Of(*target);
  arg.write = [target](const Value& v) { *target = v.ToBool(); };
  return arg;
}

SinkArg ObjectArg(late::ObjectPtr object, std::vector<Guid> answers) {
  SinkArg arg;
  arg.vt = vt::kDispatch;
  arg.value = Value::Of(std::move(object));
  arg.supports = [answers = std::move(answers)](const Guid& iid) {
    return std::find(answers.begin(), answers.end(), iid) != answers.end();
  };
  return arg;
}

SinkArg ValueArg(Value value, std::uint16_t vt) {
  SinkArg arg;
  arg.vt = vt;
  arg.value = std::move(value);
  return arg;
}

namespace {
std::string KindOf(const late::ObjectPtr& object) {
  const late::ObjectPtr inner = addincore::Ungated(object);
  auto* fake = dynamic_cast<FakeObject*>(inner.get());
  return fake ? fake->kind() : "?";
}
}  // namespace

class FakeAdvice : public Advice {
 public:
  FakeAdvice(FakeConnector& connector, int cookie) : connector_(connector), cookie_(cookie) {}
  void Unadvise() override {
    auto it = connector_.live_.find(cookie_);
    if (it == connector_.live_.end()) return;
    connector_.log.push_back("unadvise " + it->second.label + (connector_.fail_unadvise_ ? " !! refused" : ""));
    if (connector_.fail_unadvise_) throw late::Error(late::kFailed, "The connection point refused.");
    connector_.live_.erase(it);
  }

 private:
  FakeConnector& connector_;
  int cookie_;
};

std::unique_ptr<Advice> FakeConnector::Advise(const late::ObjectPtr& source, const Guid& iid,
                                              const std::shared_ptr<SinkBase>& sink) {
  const std::string label = KindOf(source) + " " + IidName(iid);
  if (auto it = fail_advise_.find(label); it != fail_advise_.end() && it->second-- <= 0) {
    log.push_back("advise " + label + " !! failed");
    throw late::Error(static_cast<std::int32_t>(0x80040200), "The object has no such connection point.");
  }
  log.push_back("advise " + label);
  const int cookie = next_++;
  live_[cookie] = Entry{addincore::Ungated(source).get(), label, sink};
  return std::make_unique<FakeAdvice>(*this, cookie);
}

std::vector<std::shared_ptr<SinkBase>> FakeConnector::SinksOn(const late::ObjectPtr& source) const {
  std::vector<std::shared_ptr<SinkBase>> out;
  const late::Object* key = addincore::Ungated(source).get();
  for (const auto& [cookie, entry] : live_) {
    if (entry.source == key) {
      if (auto sink = entry.sink.lock()) out.push_back(sink);
    }
  }
  return out;
}

FakeOffice::FakeOffice(std::shared_ptr<FakeScript> s, std::string host_name, bool with_explorer)
    : script(std::move(s)), name(std::move(host_name)) {
  application = FakeObject::Make("Application", script);
  application->Property("Name", Value::Of(name), false);
  bars_object = FakeObject::Make("CommandBars", script);
  bars_object->Getter("Count", [this](const Args&) { return Value::Of(static_cast<long long>(bars.size())); });
  bars_object->Getter("Item", [this](const Args& a) { return Value::Of(late::ObjectPtr(bars.at(a.at(0).ToInteger() - 1))); });
  bars_object->Method("Add", [this](const Args& a) {
    auto bar = MakeBar(a.at(0).ToText());
    bars.push_back(bar);
    return Value::Of(late::ObjectPtr(bar));
  });
  if (name == "Outlook") {
    explorers = FakeObject::Make("Explorers", script);
    explorers->Property("Count", Value::Of(with_explorer ? 1 : 0), false);
    if (with_explorer) {
      explorer = FakeObject::Make("Explorer", script);
      explorer->Property("CommandBars", Value::Of(late::ObjectPtr(bars_object)), false);
    }
    application->Property("Explorers", Value::Of(late::ObjectPtr(explorers)), false);
    application->Method("ActiveExplorer", [this](const Args&) { return Value::Of(late::ObjectPtr(explorer)); });
  } else {
    application->Property("CommandBars", Value::Of(late::ObjectPtr(bars_object)), false);
  }
}

std::shared_ptr<FakeObject> FakeOffice::MakeButton(int type) {
  auto button = FakeObject::Make(type == 1 ? "CommandBarButton" : "CommandBarPopup", script);
  button->Property("Type", Value::Of(type), false)
      .Property("Caption", Value::Of(""))
      .Property("Style", Value::Of(0))
      .Property("Visible", Value::Of(true))
      .Property("TooltipText", Value::Of(""))
      .Property("FaceId", Value::Of(0))
      .Property("Tag", Value::Of(""));
  if (type == 1) button->Property("Picture", Value()).Property("Mask", Value());
  std::weak_ptr<FakeObject> weak = button;
  button->Method("Delete", [this, weak](const Args&) {
    auto self = weak.lock();
    for (auto& [bar, list] : controls_) list.erase(std::remove(list.begin(), list.end(), self), list.end());
    deleted.push_back(self);
    return Value();
  });
  return button;
}

std::shared_ptr<FakeObject> FakeOffice::MakeBar(const std::string& bar_name) {
  auto bar = FakeObject::Make("CommandBar", script);
  bar->Property("Name", Value::Of(bar_name), false)
      .Property("Visible", Value::Of(false))
      .Property("Top", Value::Of(10))
      .Property("Left", Value::Of(20))
      .Property("RowIndex", Value::Of(3));
  auto controls = FakeObject::Make("CommandBarControls", script);
  const FakeObject* key = bar.get();
  controls->Getter("Count", [this, key](const Args&) { return Value::Of(static_cast<long long>(controls_[key].size())); });
  controls->Getter("Item", [this, key](const Args& a) {
    return Value::Of(late::ObjectPtr(controls_[key].at(a.at(0).ToInteger() - 1)));
  });
  controls->Method("Add", [this, key](const Args& a) {
    auto button = MakeButton(static_cast<int>(a.at(0).ToInteger()));
    auto& list = controls_[key];
    if (a.size() > 3 && a[3].kind() == Value::Kind::Integer) {
      list.insert(list.begin() + (a[3].ToInteger() - 1), button);
    } else {
      list.push_back(button);
    }
    return Value::Of(late::ObjectPtr(button));
  });
  bar->Property("Controls", Value::Of(late::ObjectPtr(controls)), false);
  std::weak_ptr<FakeObject> weak = bar;
  bar->Method("Delete", [this, weak](const Args&) {
    auto self = weak.lock();
    bars.erase(std::remove(bars.begin(), bars.end(), self), bars.end());
    deleted.push_back(self);
    return Value();
  });
  controls_objects_[key] = controls;
  return bar;
}

std::shared_ptr<FakeObject> FakeOffice::AddBar(const std::string& bar_name) {
  auto bar = MakeBar(bar_name);
  bars.push_back(bar);
  return bar;
}

std::shared_ptr<FakeObject> FakeOffice::AddControl(const std::shared_ptr<FakeObject>& bar, int type) {
  auto control = MakeButton(type);
  controls_[bar.get()].push_back(control);
  return control;
}

std::vector<std::shared_ptr<FakeObject>>& FakeOffice::ControlsOf(const std::shared_ptr<FakeObject>& bar) {
  return controls_[bar.get()];
}

std::string FakeUi::InputBox(const std::string& title, const std::string& prompt) {
  if (fail_boxes > 0) {
    --fail_boxes;
    throw std::runtime_error("The box cannot be shown.");
  }
  boxes.push_back(title + " | " + prompt);
  if (while_open) while_open();
  return typed;
}

bool FakeClock::Armed(AddinTimer timer) const {
  auto it = armed.find(timer);
  return it != armed.end() && it->second;
}

bool FakeClock::Tick(AddinProcess& process, AddinTimer timer) {
  if (!Armed(timer)) return false;
  if (timer == AddinTimer::Timer2) {
    process.Timer2Timer();
  } else {
    process.Timer3Timer();
  }
  return true;
}

void FakeClock::RunPosted() {
  while (!queue.empty()) {
    std::function<void()> work = std::move(queue.front());
    queue.pop_front();
    work();
  }
}

void FakeClock::Drain() {
  for (;;) {
    RunPosted();
    if (!later) return;
    std::function<void()> work = std::move(later);
    later = nullptr;
    work();
  }
}

std::shared_ptr<FakeObject> MakeDialer(const std::shared_ptr<FakeScript>& script) {
  auto dialer = FakeObject::Make("Cdialer", script);
  dialer->Property("dialname", Value::Of(""))
      .Property("dialnumber", Value::Of(""))
      .Method("makecall", [](const Args&) { return Value(); })
      .Method("disconnect", [](const Args&) { return Value(); })
      .Method("answer", [](const Args&) { return Value(); })
      .Method("activate", [](const Args&) { return Value(); });
  return dialer;
}

}  // namespace dorvane::comaddin::testing

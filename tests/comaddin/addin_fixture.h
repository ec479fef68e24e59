// The fixture of the command-bar add-in's native tests: a fake Office host,
// the late-bound fakes behind the add-in's ports, one AddinProcess and the
// add-in object the host connects, with helpers to click buttons as the host
// does and to read the calls that reached Dorvane.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "addin_object.h"
#include "host_gate.h"
#include "office_fakes.h"

namespace dorvane::comaddin::testing {

using late::FakeBinder;
using late::FakeObject;
using late::FakeScript;
using late::Value;

class AddinTest : public ::testing::Test {
 public:
  explicit AddinTest(std::string host = "Outlook", bool explorer = true)
      : office(script, std::move(host), explorer), binder(script), connector(script) {
    binder.Register("dorvane.cdialer", [this] {
      ++dialers;
      return testing::MakeDialer(script);
    });
    picture = FakeObject::Make("Picture", script);
    mask = FakeObject::Make("Mask", script);
    AddinPorts ports;
    ports.open_settings = [this]() -> std::unique_ptr<SettingsBackend> {
      ++opened;
      return std::make_unique<Shared>(backend);
    };
    ports.binder = &binder;
    ports.connector = &connector;
    ports.ui = &ui;
    ports.implements = [this](const late::ObjectPtr& object, const Guid& iid) {
      return object == office.application && HostAnswers(iid);
    };
    ports.same_object = [](const late::ObjectPtr& a, const late::ObjectPtr& b) {
      return a && b && addincore::Ungated(a) == addincore::Ungated(b);
    };
    ports.ole_initialize = [this] {
      ++ole_init;
      return ole_succeeds;
    };
    ports.ole_uninitialize = [this] { ++ole_uninit; };
    ports.dial_picture = [this] { return Value::Of(late::ObjectPtr(picture)); };
    ports.dial_mask = [this] { return Value::Of(late::ObjectPtr(mask)); };
    ports.get_version = [this] { return version; };
    ports.clock = &clock;
    process = std::make_unique<AddinProcess>(std::move(ports));
    addin = std::make_shared<T>(*process);
  }

  // The application answers its host's interface (or none for another host).
  bool HostAnswers(const Guid& iid) const {
    if (office.name == "Microsoft Word") return iid == iid::kWordApplication;
    if (office.name == "Microsoft Excel") return iid == iid::kExcelApplication;
    if (office.name == "Outlook") return iid == iid::kOutlookApplication;
    return false;
  }

  // Every settings object opened works on the one memory key.
  class Shared : public SettingsBackend {
   public:
    explicit Shared(MemorySettingsBackend& inner) : inner_(inner) {}
    std::optional<std::string> Read(std::string_view s, std::string_view i) const override { return inner_.Read(s, i); }
    bool Write(std::string_view s, std::string_view i, std::string_view v) override { return inner_.Write(s, i, v); }
    bool EraseSection(std::string_view s) override { return inner_.EraseSection(s); }

   private:
    MemorySettingsBackend& inner_;
  };

  void Connect() { addin->OnConnection(office.application); }

  // The bar's buttons as "caption/style/visible/tooltip".
  std::vector<std::string> Buttons(const std::shared_ptr<FakeObject>& bar) {
    std::vector<std::string> out;
    for (const auto& b : office.ControlsOf(bar)) {
      if (b->Stored("Type").ToInteger() != 1) {
        out.push_back("<other>");
        continue;
      }
      out.push_back(b->Stored("Caption").ToText() + "/" + b->Stored("Style").ToText() + "/" +
                    (b->Stored("Visible").ToBool() ? "shown" : "hidden") + "/" + b->Stored("TooltipText").ToText());
    }
    return out;
  }

  std::shared_ptr<FakeObject> OurBar() {
    std::shared_ptr<FakeObject> found;
    for (const auto& bar : office.bars)
      if (bar->Stored("Name").ToText() == "Dorvane Addin") found = bar;
    return found;
  }

  // Clicks a button as the host does: every sink advised on it.
  int Click(const late::ObjectPtr& button) {
    int delivered = 0;
    for (const auto& sink : connector.SinksOn(button)) {
      bool cancel = false;
      DispCall call{1, kDispatchMethod, {testing::BoolRef(&cancel), testing::ObjectArg(button, {iid::kCommandBarButton})}, {}};
      EXPECT_EQ(sink->Invoke(call).hresult, hr::kOk);
      ++delivered;
    }
    return delivered;
  }

  std::vector<std::string> DialerCalls() {
    std::vector<std::string> out;
    for (const auto& line : script->calls)
      if (line.rfind("Cdialer.", 0) == 0 || line.find("dorvane.cdialer") != std::string::npos) out.push_back(line);
    return out;
  }

  std::shared_ptr<FakeScript> script = std::make_shared<FakeScript>();
  FakeOffice office;
  FakeBinder binder;
  FakeConnector connector;
  FakeUi ui;
  FakeClock clock;
  MemorySettingsBackend backend;
  std::shared_ptr<FakeObject> picture, mask;
  std::unique_ptr<AddinProcess> process;
  std::shared_ptr<T> addin;
  int dialers = 0, opened = 0, ole_init = 0, ole_uninit = 0;
  bool ole_succeeds = true;
  std::string version = "1.9.0.8";
};

}  // namespace dorvane::comaddin::testing

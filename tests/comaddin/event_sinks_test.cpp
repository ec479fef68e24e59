// The event sinks: Invoke's checks and argument map, DoInvoke's dispatch by
// DISPID, the click sink, and Connect/Disconnect over a recording connector.
#include "event_sinks.h"

#include <gtest/gtest.h>

#include "office_fakes.h"

namespace dorvane::comaddin {
namespace {

using late::Value;
using testing::BoolRef;
using testing::ObjectArg;
using testing::ValueArg;

// One case of a host sink's Invoke: what the host sends and what it gets back.
struct InvokeCase {
  const char* what;
  const char* sink;  // "explorer", "application", "explorers", "word"
  std::int32_t dispid;
  std::uint16_t flags;
  // Builds the arguments (DISPPARAMS order) with the Cancel flag the host reads.
  std::function<std::vector<SinkArg>(bool* cancel)> args;
  std::vector<std::int32_t> named;
  std::int32_t hresult;
  const char* ran;  // the handler that ran with what it got, "" for none
  bool cancel_after = false;
};

void PrintTo(const InvokeCase& c, std::ostream* os) { *os << c.what; }

class SinkInvokeTest : public ::testing::TestWithParam<InvokeCase> {};

std::shared_ptr<late::FakeObject> Thing(const char* kind) { return late::FakeObject::Make(kind); }

const InvokeCase kInvokeCases[] = {
    {"an event without parameters", "word", 3, kDispatchMethod, [](bool*) { return std::vector<SinkArg>{}; }, {},
     hr::kOk, "DocumentChange"},
    {"an object of the right interface", "explorers", 0xF001, kDispatchMethod,
     [](bool*) { return std::vector<SinkArg>{ObjectArg(Thing("Explorer"), {iid::kExplorer})}; }, {}, hr::kOk,
     "NewExplorer Explorer"},
    {"an object without the interface", "explorers", 0xF001, kDispatchMethod,
     [](bool*) { return std::vector<SinkArg>{ObjectArg(Thing("Inspector"), {iid::kIDispatch})}; }, {},
     hr::kNoInterface, ""},
    {"a number for an object", "explorers", 0xF001, kDispatchMethod,
     [](bool*) { return std::vector<SinkArg>{ValueArg(Value::Of(5), vt::kI4)}; }, {}, hr::kTypeMismatch, ""},
    {"positional arguments, Cancel set by the handler", "explorer", 0xF003, kDispatchMethod,
     [](bool* cancel) {
       return std::vector<SinkArg>{BoolRef(cancel), ObjectArg(Thing("Folder"), {iid::kMAPIFolder})};
     },
     {}, hr::kOk, "BeforeFolderSwitch Folder False", true},
    {"named arguments in another order", "explorer", 0xF003, kDispatchMethod,
     [](bool* cancel) {
       return std::vector<SinkArg>{ObjectArg(Thing("Folder"), {iid::kMAPIFolder}), BoolRef(cancel)};
     },
     {0, 1}, hr::kOk, "BeforeFolderSwitch Folder False", true},
    {"Cancel by value", "explorer", 0xFA11, kDispatchMethod,
     [](bool*) { return std::vector<SinkArg>{ValueArg(Value::Of(false), vt::kBool)}; }, {}, hr::kTypeMismatch, ""},
    {"Cancel as a reference to a number", "explorer", 0xFA11, kDispatchMethod,
     [](bool* cancel) {
       SinkArg arg = BoolRef(cancel);
       arg.vt = vt::kByRef | vt::kI4;
       return std::vector<SinkArg>{arg};
     },
     {}, hr::kTypeMismatch, ""},
    {"too few arguments", "explorer", 0xF003, kDispatchMethod,
     [](bool* cancel) { return std::vector<SinkArg>{BoolRef(cancel)}; }, {}, hr::kBadParamCount, ""},
    {"an argument too many", "word", 3, kDispatchMethod,
     [](bool*) { return std::vector<SinkArg>{ValueArg(Value::Of(1), vt::kI4)}; }, {}, hr::kBadParamCount, ""},
    {"a named id beyond the count", "explorer", 0xF003, kDispatchMethod,
     [](bool* cancel) {
       return std::vector<SinkArg>{BoolRef(cancel), ObjectArg(Thing("Folder"), {iid::kMAPIFolder})};
     },
     {2}, hr::kParamNotFound, ""},
    {"a parameter named twice", "explorer", 0xF003, kDispatchMethod,
     [](bool* cancel) {
       return std::vector<SinkArg>{BoolRef(cancel), ObjectArg(Thing("Folder"), {iid::kMAPIFolder})};
     },
     {1, 1}, hr::kParamNotFound, ""},
    {"a named id a positional argument fills", "explorer", 0xF003, kDispatchMethod,
     [](bool* cancel) {
       return std::vector<SinkArg>{BoolRef(cancel), ObjectArg(Thing("Folder"), {iid::kMAPIFolder})};
     },
     {0}, hr::kParamNotFound, ""},
    {"Word's window and document named in another order", "word", 10, kDispatchMethod,
     [](bool*) {
       return std::vector<SinkArg>{ObjectArg(Thing("Window"), {iid::kWordWindow}),
                                   ObjectArg(Thing("Document"), {iid::kWordDocument})};
     },
     {1, 0}, hr::kOk, "WindowActivate Document Window"},
    {"Word's window and document both named as the first", "word", 10, kDispatchMethod,
     [](bool*) {
       return std::vector<SinkArg>{ObjectArg(Thing("Window"), {iid::kWordWindow, iid::kWordDocument}),
                                   ObjectArg(Thing("Document"), {iid::kWordDocument, iid::kWordWindow})};
     },
     {0, 0}, hr::kParamNotFound, ""},
    {"a property get", "explorer", 0xF008, 2, [](bool*) { return std::vector<SinkArg>{}; }, {},
     hr::kMemberNotFound, ""},
    {"a property put", "word", 3, 4, [](bool*) { return std::vector<SinkArg>{}; }, {}, hr::kMemberNotFound, ""},
    {"Word's DISPID 5", "word", 5, kDispatchMethod, [](bool*) { return std::vector<SinkArg>{}; }, {},
     hr::kMemberNotFound, ""},
    {"Word's DISPID 15", "word", 15, kDispatchMethod, [](bool*) { return std::vector<SinkArg>{}; }, {},
     hr::kMemberNotFound, ""},
    {"a failing handler", "application", 0xF007, kDispatchMethod, [](bool*) { return std::vector<SinkArg>{}; }, {},
     hr::kUnexpected, "Quit"},
    {"an event with no handler", "explorer", 0xF004, kDispatchMethod, [](bool*) { return std::vector<SinkArg>{}; },
     {}, hr::kOk, ""},
    {"a text parameter", "application", 0xFAB5, kDispatchMethod,
     [](bool*) { return std::vector<SinkArg>{ValueArg(Value::Of("E1,E2"), vt::kBstr)}; }, {}, hr::kOk,
     "NewMailEx E1,E2"},
    {"a text for a number", "application", 0xFBA6, kDispatchMethod,
     [](bool*) { return std::vector<SinkArg>{ValueArg(Value::Of("menu"), vt::kBstr)}; }, {}, hr::kTypeMismatch,
     ""},
};

TEST_P(SinkInvokeTest, ChecksArgumentsBeforeTheHandlerRuns) {
  const InvokeCase& c = GetParam();
  TOutlookExplorerEvents_10 explorer("OutlookExplorerEvents_101");
  TOutlookApplicationEvents_11 application("OutlookApplicationEvents_111");
  TOutlookExplorersEvents explorers("OutlookExplorersEvents1");
  TWordApplicationEvents2 word("WordApplicationEvents21");
  std::string ran;
  // Every handler records its call; BeforeFolderSwitch cancels, Quit fails.
  explorers.Bind("NewExplorer", [&](EventArgs& a) { ran = "NewExplorer " + a[0].ToObject().get()->Get("x").ToText(); });
  explorer.Bind("BeforeFolderSwitch", [&](EventArgs& a) {
    ran = std::string("BeforeFolderSwitch Folder ") + (a[1].ToBool() ? "True" : "False");
    a.Set(1, Value::Of(true));
  });
  explorer.Bind("BeforeMaximize", [&](EventArgs&) { ran = "BeforeMaximize"; });
  explorer.Bind("Close", [&](EventArgs&) { ran = "Close"; });
  application.Bind("Quit", [&](EventArgs&) {
    ran = "Quit";
    throw std::runtime_error("the handler failed");
  });
  application.Bind("NewMailEx", [&](EventArgs& a) { ran = "NewMailEx " + a[0].ToText(); });
  application.Bind("ContextMenuClose", [&](EventArgs&) { ran = "ContextMenuClose"; });
  word.Bind("DocumentChange", [&](EventArgs&) { ran = "DocumentChange"; });
  word.Bind("WindowActivate", [&](EventArgs& a) {
    ran = "WindowActivate " + a[0].ToObject()->Get("x").ToText() + " " + a[1].ToObject()->Get("x").ToText();
  });

  THostEventsSink* sink = std::string(c.sink) == "explorer"      ? static_cast<THostEventsSink*>(&explorer)
                          : std::string(c.sink) == "application" ? static_cast<THostEventsSink*>(&application)
                          : std::string(c.sink) == "explorers"   ? static_cast<THostEventsSink*>(&explorers)
                                                                 : static_cast<THostEventsSink*>(&word);
  bool cancel = false;
  DispCall call;
  call.dispid = c.dispid;
  call.flags = c.flags;
  call.args = c.args(&cancel);
  call.named = c.named;
  // The explorer objects answer "x" with their kind, so the record shows what arrived.
  for (SinkArg& arg : call.args) {
    if (arg.value.IsObject()) {
      auto fake = std::dynamic_pointer_cast<late::FakeObject>(arg.value.ToObject());
      fake->Property("x", Value::Of(fake->kind()));
    }
  }
  const SinkResult result = sink->Invoke(call);
  EXPECT_EQ(result.hresult, c.hresult) << c.what;
  EXPECT_EQ(ran, c.ran) << c.what;
  EXPECT_EQ(cancel, c.cancel_after) << c.what;
  if (c.flags != kDispatchMethod) {
    EXPECT_NE(result.error.find("only supports sinking of method calls!"), std::string::npos) << result.error;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SinkInvokeTest, ::testing::ValuesIn(kInvokeCases));

TEST(EventSinkTables, EveryEventOfTheInterfacesIsThere) {
  EXPECT_EQ(ExplorerEvents10Table().size(), 15u);
  EXPECT_EQ(ApplicationEvents11Table().size(), 19u);
  EXPECT_EQ(ExplorersEventsTable().size(), 1u);
  EXPECT_EQ(WordApplicationEvents2Table().size(), 13u);
  TWordApplicationEvents2 word("WordApplicationEvents21");
  EXPECT_THROW(word.Bind("Activate", [](EventArgs&) {}), std::invalid_argument);
}

TEST(TEventSinkTest, ClickCallsTheHandlerWithTheButtonAndLetsCancelDefaultThrough) {
  std::vector<std::string> clicks;
  TEventSink sink([&](const late::ObjectPtr& ctrl, bool& cancel) {
    clicks.push_back(std::dynamic_pointer_cast<late::FakeObject>(ctrl)->kind());
    cancel = true;
  });
  auto button = late::FakeObject::Make("CommandBarButton");
  bool cancel = false;

  DispCall click{1, kDispatchMethod, {BoolRef(&cancel), ObjectArg(button, {iid::kCommandBarButton})}, {}};
  EXPECT_EQ(sink.Invoke(click).hresult, hr::kOk);
  EXPECT_EQ(clicks, std::vector<std::string>{"CommandBarButton"});
  EXPECT_TRUE(cancel);

  // Wrong count, wrong type, another interface: refused, nothing runs.
  cancel = false;
  DispCall one{1, kDispatchMethod, {BoolRef(&cancel)}, {}};
  EXPECT_EQ(sink.Invoke(one).hresult, hr::kBadParamCount);
  DispCall by_value{1, kDispatchMethod, {ValueArg(Value::Of(false), vt::kBool), ObjectArg(button, {iid::kCommandBarButton})}, {}};
  EXPECT_EQ(sink.Invoke(by_value).hresult, hr::kTypeMismatch);
  DispCall not_button{1, kDispatchMethod, {BoolRef(&cancel), ObjectArg(button, {iid::kCommandBar})}, {}};
  EXPECT_EQ(sink.Invoke(not_button).hresult, hr::kNoInterface);
  // Other calls are no clicks: ignored, and the host hears success.
  DispCall other{2, kDispatchMethod, {}, {}};
  EXPECT_EQ(sink.Invoke(other).hresult, hr::kOk);
  DispCall get{1, 2, {BoolRef(&cancel), ObjectArg(button, {iid::kCommandBarButton})}, {}};
  EXPECT_EQ(sink.Invoke(get).hresult, hr::kOk);
  EXPECT_EQ(clicks.size(), 1u);
  EXPECT_FALSE(cancel);
}

class SinkConnectTest : public ::testing::Test {
 protected:
  std::shared_ptr<late::FakeScript> script = std::make_shared<late::FakeScript>();
  testing::FakeConnector connector{script};
  std::shared_ptr<TOutlookExplorersEvents> sink = std::make_shared<TOutlookExplorersEvents>("OutlookExplorersEvents1");
};

TEST_F(SinkConnectTest, ASecondSourceEndsTheFirstConnection) {
  auto first = late::FakeObject::Make("Explorers", script);
  auto second = late::FakeObject::Make("Explorers2", script);
  sink->Connect(connector, first, sink);
  sink->Connect(connector, second, sink);
  EXPECT_EQ(connector.log, (std::vector<std::string>{"advise Explorers ExplorersEvents",
                                                     "unadvise Explorers ExplorersEvents",
                                                     "advise Explorers2 ExplorersEvents"}));
  EXPECT_TRUE(connector.SinksOn(first).empty());
  EXPECT_EQ(connector.SinksOn(second).size(), 1u);
}

TEST_F(SinkConnectTest, DisconnectTwiceOrRefusedLeavesItUnconnected) {
  auto source = late::FakeObject::Make("Explorers", script);
  sink->Disconnect();  // never connected
  sink->Connect(connector, source, sink);
  sink->Disconnect();
  sink->Disconnect();
  EXPECT_EQ(connector.log.size(), 2u);
  EXPECT_FALSE(sink->connected());

  sink->Connect(connector, source, sink);
  connector.FailUnadvise(true);
  EXPECT_NO_THROW(sink->Disconnect());
  EXPECT_FALSE(sink->connected());
  sink->Disconnect();
  EXPECT_EQ(connector.log.back(), "unadvise Explorers ExplorersEvents !! refused");
}

TEST_F(SinkConnectTest, FailuresNameTheSink) {
  try {
    sink->Connect(connector, nullptr, sink);
    FAIL() << "an empty source was taken";
  } catch (const late::Error& e) {
    EXPECT_EQ(e.text().rfind("Unable to connect OutlookExplorersEvents1.\r", 0), 0u) << e.text();
  }
  connector.FailAdvise("Explorers ExplorersEvents");
  try {
    sink->Connect(connector, late::FakeObject::Make("Explorers", script), sink);
    FAIL() << "a refused advise went unnoticed";
  } catch (const late::Error& e) {
    EXPECT_EQ(e.text(), "Unable to connect OutlookExplorersEvents1.\rThe object has no such connection point.");
  }
  EXPECT_FALSE(sink->connected());
}

}  // namespace
}  // namespace dorvane::comaddin

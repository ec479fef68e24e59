// Opening the TAPI line: initialisation, finding the chosen device by name,
// opening, capabilities, reset and the ignoring of an old session's messages.
#include <gtest/gtest.h>

#include "dial_fakes.h"

namespace dorvane {
namespace {

using testing::DialFixture;
using testing::FakeDevice;

// TAPI reports errors as negative 32-bit values; the codes are written in unsigned hex, the form
// the error labels show, and then cast.
constexpr LineResult kBadDeviceId = static_cast<LineResult>(0x80000031u);
constexpr LineResult kOperationFailed = static_cast<LineResult>(0x80000048u);
constexpr LineResult kIncompatibleVersion = static_cast<LineResult>(0x8000000Cu);

class TapiSessionTest : public ::testing::Test, public DialFixture {
 protected:
  void SetUp() override { SetUpKnownUser(); }
  // The ASSERT leaves only Start(), so after a failed FormCreate the calling test still runs on.
  void Start() { ASSERT_TRUE(form.FormCreate()); }
};

// One start of the program: the devices present, what the store held, and what must be selected,
// opened, written and reported. A device's position in the vector is its TAPI device index.
struct SelectionCase {
  const char* name;
  std::vector<FakeDevice> devices;
  // Without a value the key is not written at all, which differs from a stored empty string.
  std::optional<int> stored_id;
  std::optional<std::string> stored_name;
  // Expected:
  int device_id;
  std::string line_name;
  bool opened;
  std::optional<std::string> written_id;    // "Dial" "linedeviceID" afterwards
  std::optional<std::string> written_name;  // "Dial" "linename" afterwards
  std::vector<std::string> messages;
};

// The stored index is negotiated first and its name compared with the stored one. Only on a
// mismatch are the devices searched by name, from index 0 upwards, and the index found is stored.
// With devices B, C, A and the stored pair 0 and "Line A", the search ends at 2 and "2" is
// written.
TEST_F(TapiSessionTest, TheChosenLineIsFoundByName) {
  const std::string not_found =
      "\rCheck settings in control panel - phone and modem options. ";
  // When the name is missing, device 0 serves for this run but the store keeps its old index and
  // name, so the chosen line is found again once it is back. Names are stripped of blanks and zero
  // bytes at the ends but compared with case: "Line A " matches, "line a" does not. The explicit
  // length of 10 in the last case keeps the zero bytes in the string.
  const SelectionCase cases[] = {
      {"first run takes device 0 and stores its name", {{"Line A"}, {"Line B"}}, std::nullopt,
       std::nullopt, 0, "Line A", true, std::nullopt, "Line A", {}},
      {"first run takes the stored index", {{"Line A"}, {"Line B"}}, 1, std::nullopt, 1, "Line B", true, "1",
       "Line B", {}},
      {"an empty stored name counts as none", {{"Line A"}}, std::nullopt, std::string(), 0, "Line A", true,
       std::nullopt, "Line A", {}},
      {"stored name at the stored index", {{"Line A"}, {"Line B"}}, 1, "Line B", 1, "Line B", true, "1",
       "Line B", {}},
      {"stored name moved to another index", {{"Line B"}, {"Line C"}, {"Line A"}}, 0, "Line A", 2, "Line A",
       true, "2", "Line A", {}},
      {"two devices of that name: the lower index wins", {{"X"}, {"Line A"}, {"Line A"}}, 0, "Line A", 1,
       "Line A", true, "1", "Line A", {}},
      {"the search skips devices that do not negotiate",
       {{"Line B"}, {"Line A", kIncompatibleVersion}, {"Line A"}}, 0, "Line A", 2, "Line A", true, "2",
       "Line A", {}},
      {"names compare exactly", {{"line a"}, {"Line A "}}, 0, "Line A", 1, "Line A", true, "1", "Line A", {}},
      {"name not found: device 0 for now, store unchanged", {{"Line B"}, {"Line C"}}, 1, "Line A", 0,
       "Line B", true, "1", "Line A",
       {"TAPI-Device Line A not found" + not_found, "Dorvane uses temporary Line B"}},
      {"name not found and device 0 silent", {{"Line B", kIncompatibleVersion}, {"Line C"}}, 1, "Line A", 0,
       "", false, "1", "Line A", {"TAPI-Device Line A not found" + not_found}},
      {"a stored index beyond the devices opens nothing", {{"Line A"}}, 3, "Line A", 3, "Line A", false, "3",
       "Line A", {}},
      {"a negative index negotiates device 0, later steps use it as stored", {{"Line A"}}, -1, "Line A", 0,
       "Line A", true, "0", "Line A", {}},
      {"zero bytes and blanks leave the name", {{std::string("\0 Line A\t\0", 10)}}, 0, std::nullopt, 0,
       "Line A", true, "0", "Line A", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // FormCreate writes to the store, so each case gets a fixture of its own; the one inherited by
    // the test is not used here.
    DialFixture f;
    f.SetUpKnownUser();
    f.line.devices = c.devices;
    if (c.stored_id) f.store.WriteInteger("Dial", "linedeviceID", *c.stored_id);
    if (c.stored_name) f.store.WriteText("Dial", "linename", *c.stored_name);
    ASSERT_TRUE(f.form.FormCreate());
    EXPECT_EQ(f.form.DeviceId, c.device_id);
    EXPECT_EQ(f.form.LineName, c.line_name);
    EXPECT_EQ(f.form.LineHandle != 0, c.opened);
    // Read from the backend, so the check covers what was stored and not just the form's fields.
    EXPECT_EQ(f.backend.Read("Dial", "linedeviceID"), c.written_id);
    EXPECT_EQ(f.backend.Read("Dial", "linename"), c.written_name);
    EXPECT_EQ(f.view.messages, c.messages);
    // Label1 carries the line name only once the line is open; before that it holds progress or
    // error text.
    if (c.opened) {
      EXPECT_EQ(f.view.label1, c.line_name);
    }
  }
}

TEST_F(TapiSessionTest, AnOpenLineFollowsTheDocumentedSequence) {
  line.devices = {{"Line A", 0, 0, 0, 0, 0, tapi::kCallInfoStateCalledId | tapi::kCallInfoStateConnectedId}};
  store.WriteText("Dial", "linename", "Line A");
  Start();
  // The full list is compared, so an extra, missing or reordered call fails. Version 131072 is
  // 0x00020000, TAPI 2.0 with the major number in the high word. Request registration comes last,
  // when there is an open line to serve requests.
  EXPECT_EQ(line.calls, (std::vector<std::string>{
                            "tapiGetLocationInfo", "lineInitializeEx", "lineNegotiateAPIVersion 0",
                            "lineGetDevCaps 0", "lineOpen 0 media 4 version 131072", "lineGetAddressCaps 0",
                            "lineRegisterRequestRecipient 1 1"}));
  EXPECT_EQ(view.label1_history,
            (std::vector<std::string>{"TAPI Init .", "TAPI Init .. ", "Starting Line A", "Line A"}));
  EXPECT_EQ(line.app_name, "Dorvane 2.0.0.4");
  EXPECT_EQ(line.open_privileges, 6u);
  EXPECT_EQ(form.LocationAreaCode, "0711");
  // Both flags come from the call info states in the address capabilities, which the fake device
  // above sets together.
  EXPECT_TRUE(form.CanReportCalledId);
  EXPECT_TRUE(form.CanReportConnectedId);
  EXPECT_EQ(form.CallParams.bearer_mode, 1u);
  EXPECT_EQ(form.CallParams.media_mode, 4u);
  EXPECT_EQ(form.CallParams.address_mode, 1u);
}

// A missing area code does not stop the start. One of ten digits keeps its first eight,
// "0123456789" becoming "01234567".
TEST_F(TapiSessionTest, TheAreaCodeIsEmptyWhenTapiCannotTellAndCutToEight) {
  line.devices = {{"Line A"}};
  line.area_code.reset();
  Start();
  EXPECT_EQ(form.LocationAreaCode, "");

  DialFixture f;
  f.SetUpKnownUser();
  f.line.devices = {{"Line A"}};
  f.line.area_code = "0123456789";
  ASSERT_TRUE(f.form.FormCreate());
  EXPECT_EQ(f.form.LocationAreaCode, "01234567");
}

// Without an application handle nothing further may be called: LineApp stays 0, no shutdown
// follows, and the code appears in the label without a message box.
TEST_F(TapiSessionTest, AFailedInitialisationShowsItsCode) {
  line.initialize_result = kOperationFailed;
  Start();
  EXPECT_EQ(form.LineApp, 0u);
  EXPECT_EQ(view.label1, "Error lineInitializeEx 0x80000048");
  EXPECT_TRUE(view.messages.empty());
  EXPECT_EQ(line.calls, (std::vector<std::string>{"tapiGetLocationInfo", "lineInitializeEx"}));
}

// The fake has no devices unless a test adds some. Initialisation has already succeeded at this
// point, so it must be undone with lineShutdown and LineApp set back to 0.
TEST_F(TapiSessionTest, NoDevicesShutsTapiDownWithOneMessage) {
  Start();
  EXPECT_EQ(form.LineApp, 0u);
  EXPECT_EQ(view.label1, "No TAPI Devices");
  EXPECT_EQ(view.messages, std::vector<std::string>{"No TAPI Devices found"});
  EXPECT_EQ(line.calls.back(), "lineShutdown 256");
}

// A failure at the stored index ends the start before the search by name, so there is no message
// and the label keeps its first progress text. TAPI stays initialised, which leaves LineApp set
// while LineHandle is 0.
TEST_F(TapiSessionTest, AFailedFirstNegotiationEndsSilentlyWithTapiUp) {
  line.devices = {{"Line A", kIncompatibleVersion}};
  store.WriteText("Dial", "linename", "Line A");
  Start();
  EXPECT_NE(form.LineApp, 0u);
  EXPECT_EQ(form.LineHandle, 0u);
  EXPECT_EQ(view.label1, "TAPI Init .");
  EXPECT_TRUE(view.messages.empty());
}

// voice and data are the results the fake gives for the two media modes, 0 meaning success; media
// is the mode tried last.
struct OpenCase {
  const char* name;
  LineResult voice, data;
  bool opened;
  std::uint32_t media;
  std::string label1;
  std::vector<std::string> messages;
};

// The data modem mode is tried only when voice fails with the invalid media mode error. Any other
// voice error ends the attempt at once and shows its code, so media stays 4. Once the second
// attempt fails, for whatever reason, the label and message are the fixed ones without a code.
TEST_F(TapiSessionTest, OpeningFallsBackToDataModemAndReportsFailures) {
  const LineResult inval = tapi::kErrInvalMediaMode;
  const OpenCase cases[] = {
      {"voice opens", 0, 0, true, 4, "Line A", {}},
      {"data modem after invalid media mode", inval, 0, true, 0x10, "Line A", {}},
      {"both fail", inval, inval, false, 0x10, "Error bei LineOpen", {"Error ID:0 Line A"}},
      {"data modem fails otherwise", inval, kOperationFailed, false, 0x10, "Error bei LineOpen",
       {"Error ID:0 Line A"}},
      {"another failure shows its code", kOperationFailed, 0, false, 4, "Error lineOpen 0x80000048", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DialFixture f;
    f.SetUpKnownUser();
    f.line.devices = {{"Line A", 0, 0, c.voice, c.data}};
    ASSERT_TRUE(f.form.FormCreate());
    EXPECT_EQ(f.form.LineHandle != 0, c.opened);
    EXPECT_EQ(f.line.open_media, c.media);
    EXPECT_EQ(f.view.label1, c.label1);
    EXPECT_EQ(f.view.messages, c.messages);
    // rfind with position 0 is a prefix test. The line is registered for requests only if it was
    // opened.
    const bool registered = f.line.calls.back().rfind("lineRegisterRequestRecipient", 0) == 0;
    EXPECT_EQ(registered, c.opened);
  }
}

// Failed address capabilities are not fatal: the line stays open and registration still follows.
// The device offers the called ID, but since the query failed the flag must stay false.
TEST_F(TapiSessionTest, FailedAddressCapsLeaveTheFlagsAndSayItInPanel1) {
  line.devices = {{"Line A", 0, 0, 0, 0, kOperationFailed, tapi::kCallInfoStateCalledId}};
  Start();
  EXPECT_NE(form.LineHandle, 0u);
  EXPECT_EQ(view.panel1, "Error LineGetAddressCaps");
  EXPECT_FALSE(form.CanReportCalledId);
  EXPECT_EQ(line.calls.back(), "lineRegisterRequestRecipient 1 1");
}

TEST_F(TapiSessionTest, ResetClosesReopensAndForgetsTheCall) {
  line.devices = {{"Line A"}};
  store.WriteInteger("Program", "wait", 200);
  Start();
  view.events.clear();
  // Each field of the call gets a value other than its cleared one, so that a field the reset
  // forgets is noticed.
  form.CurrentCall = 0x77;
  form.CallIsInbound = true;
  form.CurrentNumber = "0711";
  form.CalledNumber = "22";
  form.StatusText = "@connected";
  form.LastUrlNumber = "0711";
  form.QueuedDialNumber = "123";
  view.panel1 = "Verbunden...0711 ";
  view.edit1 = "0711 99";
  publisher.published.clear();
  line.calls.clear();
  // Kept from before the reset to prove that the number changes.
  const auto old_session = form.TapiSession();

  form.ResetTapi();
  // The line is closed before TAPI is shut down, and only then does the start sequence run again.
  EXPECT_EQ(line.calls[0], "lineClose 1280");
  EXPECT_EQ(line.calls[1], "lineShutdown 256");
  EXPECT_EQ(line.calls[3], "lineInitializeEx");
  // The restart adds four labels, from "TAPI Init ." to "Line A", so the fifth from the end is the
  // one set just before it.
  EXPECT_EQ(view.label1_history[view.label1_history.size() - 5], "TAPI-Reset...");
  EXPECT_EQ(view.label1, "Line A");
  // The configured wait of 200 lies between two rounds of message processing, which let the window
  // handle pending messages before and after the pause.
  EXPECT_EQ(view.events, (std::vector<std::string>{"process", "sleep 200", "process"}));
  EXPECT_EQ(form.CurrentCall, 0u);
  EXPECT_FALSE(form.CallIsInbound);
  EXPECT_EQ(form.CurrentNumber, "");
  EXPECT_EQ(form.CalledNumber, "");
  EXPECT_EQ(form.StatusText, "");
  EXPECT_EQ(form.LastUrlNumber, "");
  EXPECT_EQ(form.QueuedDialNumber, "");
  EXPECT_EQ(view.panel1, "");
  // Clearing the numbers is also published, so that listeners do not keep showing the old call.
  EXPECT_EQ(publisher.published, (std::vector<std::string>{"CURRENTNUMBER=", "CALLEDNUMBER="}));
  EXPECT_TRUE(view.enabled[CallButton::bitbtn2]);
  EXPECT_TRUE(view.enabled[CallButton::bitbtn4]);
  EXPECT_FALSE(view.enabled[CallButton::bitbtn1]);
  EXPECT_FALSE(view.enabled[CallButton::bitbtn3]);
  EXPECT_NE(form.TapiSession(), old_session);
  // The new session number is passed to lineOpen as the callback instance; messages of the
  // reopened line carry it back, and LineCallback tells old from new by it.
  EXPECT_EQ(line.open_instance, form.TapiSession());
}

// The settings are in seconds and the timers in milliseconds: 10 becomes 10000 and 3 becomes 3000.
// Timer9 is not running after a plain start, so it is the reset that starts it. With these
// settings bitbtn2 ends disabled, while a reset without them leaves it enabled.
TEST_F(TapiSessionTest, ResetRestartsTheFileTimersAsConfigured) {
  line.devices = {{"Line A"}};
  store.WriteSwitch("CallerFile", "MakeCallerFile", true);
  store.WriteInteger("CallerFile", "ClearCallerFileAfterSeconds", 10);
  store.WriteInteger("CallFile", "LookForCallFile", 3);
  Start();
  EXPECT_FALSE(timers.IsRunning(TimerId::Timer9));
  form.ResetTapi();
  EXPECT_EQ(timers.running[TimerId::Timer9], 10000);
  EXPECT_EQ(timers.running[TimerId::Timer10], 3000);
  EXPECT_TRUE(view.enabled[CallButton::bitbtn4]);
  EXPECT_FALSE(view.enabled[CallButton::bitbtn2]);
}

// The handler must stop its own timer, or each further tick would close and reopen the line.
TEST_F(TapiSessionTest, Timer1ResetsTapiOnce) {
  line.devices = {{"Line A"}};
  Start();
  form.StartTimer(TimerId::Timer1);
  line.calls.clear();
  form.Timer1Timer();
  EXPECT_FALSE(timers.IsRunning(TimerId::Timer1));
  EXPECT_EQ(line.calls[0], "lineClose 1280");
}

// A message can still be delivered after its session was shut down. Its session number no longer
// matches then, and LineCallback returns false. After FormDestroy even the number the form still
// reports is refused.
TEST_F(TapiSessionTest, MessagesOfAShutDownSessionAreIgnored) {
  line.devices = {{"Line A"}};
  Start();
  const LineMessage current{0x500, 2, form.TapiSession(), 1, 0, 0};
  EXPECT_TRUE(form.LineCallback(current));
  const auto old_session = form.TapiSession();
  form.ResetTapi();
  EXPECT_FALSE(form.LineCallback(LineMessage{0x500, 2, old_session, 1, 0, 0}));
  EXPECT_TRUE(form.LineCallback(LineMessage{0x501, 2, form.TapiSession(), 1, 0, 0}));

  form.FormDestroy();
  EXPECT_FALSE(form.LineCallback(LineMessage{0x501, 2, form.TapiSession(), 1, 0, 0}));
}

}  // namespace
}  // namespace dorvane

// The dial window behind the DDE server's commands and behind incoming-call
// processing: what a poked text does to the line, and an incoming call through
// the wired modules from the line callback to the file, the DDE and the page.
#include <gtest/gtest.h>

#include "call_fixture.h"
#include "dial_window_call_host.h"
#include "incoming_call_fakes.h"
#include "incoming_call_wiring.h"

namespace dorvane {
namespace {

using testing::CallFixture;
using testing::kCallA;

// One row: the window state before the poke, then what must be found after it. The defaults
// describe an idle window whose drop button is visible but disabled, and a line that accepts the
// dial.
struct PokeCase {
  const char* name;
  std::string text;
  bool call_current = false;
  bool drop_setting = true;     // "Program" "drop": the button's visibility
  bool drop_enabled = false;
  bool answer_enabled = false;
  LineResult make_call = 1;
  std::vector<std::string> line_calls;  // what reaches the line (privileges left out)
  std::string panel;
  bool reset_due = false;
};

TEST(DdeTargetTest, PokedTextsDialDropOrAnswerAsTheButtonsAllow) {
  const std::string a = std::to_string(kCallA);
  // The literal has its top bit set, hence the unsigned suffix and the cast. It makes lineMakeCall
  // fail in the "refused" row, which must leave the error text in panel1 and Timer1 running.
  constexpr LineResult kFail = static_cast<LineResult>(0x80000048u);
  const PokeCase cases[] = {
      {"a name and a number", "Meier,0711 123", false, true, false, false, 1, {"lineMakeCall 1280 0711123 0"}},
      {"a URL scheme", "tel:0711-9", false, true, false, false, 1, {"lineMakeCall 1280 07119 0"}},
      {"comma last", "Meier,", false, true, false, false, 1, {}},
      {"no number", "abc", false, true, false, false, 1, {}},
      {"refused", "0711", false, true, false, false, kFail, {"lineMakeCall 1280 0711 0"}, "Error lineMakeCall", true},
      {"a number during a call", "0711", true, true, true, true, 1, {}},
      {"hangup in lower case", "hangup", true, true, true, false, 1, {"lineDrop " + a}},
      {"hangup with a blank", " HANGUP", true, true, true, false, 1, {}},
      {"hangup, drop button hidden", "HANGUP", true, false, true, false, 1, {}},
      {"hangup, drop button off", "HANGUP", true, true, false, false, 1, {}},
      {"answer", "Answer", true, true, true, true, 1, {"lineAnswer " + a}},
      {"answer, button off", "ANSWER", true, true, true, false, 1, {}},
      {"hangup without a call", "HANGUP", false, true, false, false, 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh fixture for each row, so that timers, button states and recorded calls of one row
    // cannot satisfy or spoil the next.
    CallFixture f;
    DialWindowCallHost host(f.form);
    DdeCommandHandler handler(host);
    f.form.drop = c.drop_setting;
    if (c.call_current) f.form.CurrentCall = kCallA;
    f.view.enabled[CallButton::bitbtn1] = c.drop_enabled;
    f.view.enabled[CallButton::bitbtn3] = c.answer_enabled;
    // Switched on beforehand so that the check below can notice a dial that turns it off, as the
    // dial hotkey does.
    f.view.enabled[CallButton::bitbtn2] = true;
    // A marker that tells three outcomes apart: a command leaves it, a text without a number
    // empties it, and a dial replaces it.
    f.form.WorkingNumber = "left over";
    f.line.make_call_result = c.make_call;

    // For "Meier,0711 123" the part after the comma is taken and its blank removed, so the line
    // gets 0711123. No extra leading 0 is added, although the clipboard hotkey sends 00711123 for
    // the same digits.
    handler.NUMBERPokeData(c.text);

    std::vector<std::string> calls;
    for (const auto& call : f.line.calls) {
      // rfind with start position 0 can match at the beginning alone, so this is a prefix test.
      // Privilege requests accompany drop and answer and would only clutter the expected lists.
      if (call.rfind("lineSetCallPrivilege", 0) != 0) calls.push_back(call);
    }
    EXPECT_EQ(calls, c.line_calls);
    EXPECT_EQ(f.view.panel1, c.panel);
    EXPECT_EQ(f.timers.IsRunning(TimerId::Timer1), c.reset_due);
    // A dial over DDE changes no button and writes no history entry.
    EXPECT_TRUE(f.view.enabled[CallButton::bitbtn2]);
    EXPECT_TRUE(f.History().empty());
    // A dial attempt starts from an empty WorkingNumber; a command keeps it.
    const bool command = c.call_current || c.text == "HANGUP";
    // The refused dial counts as dialled too, because its request reached the line: WorkingNumber
    // must equal CurrentNumber even then. "Meier," and "abc" never get that far and leave an empty
    // string.
    const bool dialled = !command && !c.line_calls.empty();
    EXPECT_EQ(f.form.WorkingNumber, command ? "left over" : dialled ? f.form.CurrentNumber : "");
  }
}

TEST(DdeTargetTest, AnExecuteCommandActsOnItsFirstLineOnly) {
  CallFixture f;
  DialWindowCallHost host(f.form);
  DdeCommandHandler handler(host);
  f.form.CurrentCall = kCallA;
  f.view.enabled[CallButton::bitbtn3] = true;
  handler.TAPI_DDEExecuteMacro(SplitDdeCommandLines("ANSWER\r\n0711\r\n"));
  EXPECT_EQ(f.line.CallsOf("lineAnswer").size(), 1u);
  EXPECT_TRUE(f.line.CallsOf("lineMakeCall").empty());

  // A number poked during a call is not dialled, so the current call has to go before the second
  // command can show a dial.
  f.form.CurrentCall = 0;
  // A bare line feed separates commands just as CR LF does. The first line, "0711 5", becomes
  // 07115, which is both dialled and published.
  handler.TAPI_DDEExecuteMacro(SplitDdeCommandLines("0711 5\nHANGUP"));
  EXPECT_EQ(f.line.CallsOf("lineMakeCall"), std::vector<std::string>{"lineMakeCall 1280 07115 0"});
  EXPECT_EQ(f.publisher.published.back(), "CURRENTNUMBER=07115");
}

// The real modules behind the line callback, over fakes of the world.
struct WiredCall : CallFixture {
  testing::FakeFiles files;
  testing::FakeDdeClient client;
  testing::FakeLauncher launcher;
  testing::FakeBrowsers browsers;
  DialWindowCallHost host{form};
  CallerFile caller_file{form, store, files, host, host};
  IncomingDde dde{form, client, host, host, form.IncomingDdeSent};
  CallerUrl url{form, launcher, browsers, host};
  IncomingCallModule module{form, host, caller_file, dde, url};

  WiredCall() {
    form.MakeCallerFile = true;
    form.DDE_AKT = true;
    form.INC_DDE_Service = "Peer";
    form.INC_DDE_Topic = "Calls";
    form.INC_DDE_Item = "Caller";
    form.INC_DDE_String = "call %callerid on %linename";
    // One module serves all three ports, so a single line event drives the file, the DDE and the
    // page. The page stays for each test to configure; file and DDE are switched on above.
    CallPorts ports;
    ports.caller_file = &module;
    ports.incoming = &module;
    ports.web_page = &module;
    form.AttachCallPorts(ports);
  }
};

TEST(WiredIncomingCallTest, AnOfferedCallReachesTheFileThePeerAndThePage) {
  WiredCall f;
  f.store.WriteText("CallerFile", "CallerIDPrefix", "Tel:");
  f.form.IE = true;
  f.form.IE_URL = "http://x/?n=%callerid";
  f.form.ClearCallerFileAfterSeconds = 10;
  // Cleaning removes the plus sign and the blanks: "+49 711 555" turns into 49711555 everywhere it
  // is passed on.
  f.line.call_ids[kCallA].caller = "+49 711 555";
  f.line.call_ids[kCallA].redirecting = "0711 99";
  f.State(kCallA, tapi::kCallStateOffering);

  EXPECT_EQ(f.form.CurrentNumber, "49711555");
  EXPECT_EQ(f.form.CalledNumber, "071199");
  EXPECT_EQ(f.form.StatusText, "<@offering>");
  EXPECT_EQ(f.files.files[f.form.CallerFileName], "Tel:49711555\r\n");
  EXPECT_EQ(f.client.log, (std::vector<std::string>{"open Peer|Calls|Peer Calls", "poke Caller|call 49711555 on Line A",
                                                    "close"}));
  EXPECT_TRUE(f.form.IncomingDdeSent);
  EXPECT_EQ(f.browsers.log, (std::vector<std::string>{"create 1", "1 visible", "1 navigate http://x/?n=49711555"}));
  EXPECT_EQ(f.Buttons(), "1100");

  // The end of the call: the end-of-call text, the numbers emptied, the clear due.
  f.form.INC_DDE_MacroEndCall = true;
  // At the end of the call %callerid is already empty while %callednr still yields 071199, which
  // is why the expected text has two blanks in a row.
  f.form.INC_DDE_MacroEndCallString = "end %callerid %callednr";
  f.form.CallerFileClearingOn = true;
  f.client.log.clear();
  f.State(kCallA, tapi::kCallStateIdle);
  // The ended call's redirecting number, without publishing it again.
  EXPECT_EQ(f.client.log,
            (std::vector<std::string>{"open Peer|Calls|Peer Calls", "poke Caller|end  071199", "close"}));
  EXPECT_EQ(f.form.CalledNumber, "");
  EXPECT_FALSE(f.form.IncomingDdeSent);
  EXPECT_EQ(f.publisher.published.back(), "CURRENTNUMBER=");
  ASSERT_TRUE(f.timers.IsRunning(TimerId::Timer9));
  // The test calls the handler itself in place of the timer's tick. Clearing keeps the stored
  // prefix, so the file ends as "Tel:" and a line break, and the timer does not run again.
  f.form.Timer9Timer();
  EXPECT_FALSE(f.timers.IsRunning(TimerId::Timer9));
  EXPECT_EQ(f.files.files[f.form.CallerFileName], "Tel:\r\n");
}

TEST(WiredIncomingCallTest, ARedirectingIdReportedLaterStillReachesTheEndOfCallText) {
  WiredCall f;
  f.line.call_ids[kCallA].caller = "0711 555";
  f.State(kCallA, tapi::kCallStateOffering);
  ASSERT_TRUE(f.form.IncomingDdeSent);
  EXPECT_EQ(f.form.CalledNumber, "");

  f.line.call_ids[kCallA].redirecting = "0711 99";
  // The information event makes the ids be read again; changing the fake's entry alone would not
  // reach CalledNumber.
  f.Info(kCallA, tapi::kCallInfoStateRedirectingId);
  EXPECT_EQ(f.form.CalledNumber, "071199");

  f.form.INC_DDE_MacroEndCall = true;
  f.form.INC_DDE_MacroEndCallString = "end %callednr";
  f.client.log.clear();
  f.State(kCallA, tapi::kCallStateIdle);
  EXPECT_EQ(f.client.log, (std::vector<std::string>{"open Peer|Calls|Peer Calls", "poke Caller|end 071199", "close"}));
}

TEST(WiredIncomingCallTest, ANewCallWhoseCallInfoFailsCarriesNoRedirectingNumberOfTheLastCall) {
  WiredCall f;
  f.form.DDE_AKT_ohneID = true;
  f.form.DDE_String_ohneID = "unknown";
  f.form.INC_DDE_String = "call %callerid for %callednr";
  f.form.INC_DDE_MacroEndCall = true;
  f.form.INC_DDE_MacroEndCallString = "end %callednr";
  f.line.call_ids[kCallA].caller = "0711 555";
  f.line.call_ids[kCallA].redirecting = "0711 99";
  f.State(kCallA, tapi::kCallStateOffering);
  f.State(kCallA, tapi::kCallStateIdle);
  ASSERT_EQ(f.client.log.back(), "close");

  // The next call's information cannot be read: every id is absent, the
  // redirecting number too, in the incoming-call text and at its end.
  f.client.log.clear();
  // kCallB has no entry in call_ids, which is how its information fails to be read. The text set
  // for calls without an id, "unknown", replaces %callerid, and %callednr must be empty rather
  // than the 071199 of the call before.
  f.State(testing::kCallB, tapi::kCallStateOffering);
  EXPECT_EQ(f.form.CalledNumber, "");
  f.State(testing::kCallB, tapi::kCallStateIdle);
  EXPECT_EQ(f.client.log, (std::vector<std::string>{"open Peer|Calls|Peer Calls", "poke Caller|call unknown for ",
                                                    "close", "open Peer|Calls|Peer Calls", "poke Caller|end ",
                                                    "close"}));
}

TEST(WiredIncomingCallTest, ALateCallerIdIsClassedAsReportedAndAFailedPeerShowsInLabel1) {
  WiredCall f;
  f.form.DDE_Interne = false;  // external callers only
  f.form.CallerFile_internal = false;
  // An entry with empty ids: the call is known but reports no caller yet, so nothing goes to the
  // peer until the later event.
  f.line.call_ids[kCallA] = {};
  f.State(kCallA, tapi::kCallStateOffering);
  EXPECT_TRUE(f.client.log.empty());

  // "+49..." is external as reported, though its cleaned form is not.
  f.client.connects = false;
  f.line.call_ids[kCallA].caller = "+4971";
  f.Info(kCallA, tapi::kCallInfoStateCallerId);
  EXPECT_EQ(f.files.files[f.form.CallerFileName], "4971\r\n");
  // The failed connection leaves just the attempt to open, with no poke and no close. The caller
  // file is written all the same.
  EXPECT_EQ(f.client.log, std::vector<std::string>{"open Peer|Calls|Peer Calls"});
  EXPECT_EQ(f.view.label1, std::string(kErrorDdeConnect));
  EXPECT_TRUE(f.timers.IsRunning(TimerId::Timer3));
  // Timer3 ends the error display by putting the line's name back into label1.
  f.form.Timer3Timer();
  EXPECT_EQ(f.view.label1, "Line A");
}

}  // namespace
}  // namespace dorvane

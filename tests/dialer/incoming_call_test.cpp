/*
 * Checks the path of an incoming call from the id the line reports to the caller file, the DDE
 * client and the started program. The first tests call the functions for external numbers, masks
 * and command lines directly; the later ones use two stacked fixtures, where DdeFixture wires an
 * IncomingDde to recording fakes and ProcessFixture adds the file and URL side. Tests change the
 * shared settings s, trigger an entry point and compare what the fakes recorded. The client log
 * grows over a whole test, so the loops clear it before each row.
 */
#include "incoming_call.h"

#include <gtest/gtest.h>

#include "incoming_call_fakes.h"

namespace dorvane {
namespace {

using namespace dorvane::testing;
using Log = std::vector<std::string>;

TEST(IncomingCallTest, ExternalCallers) {
  // With a code in akz, a number is external only if the code is followed by "0": for "0",
  // "0071112345" passes and "0123" does not. With an empty code a leading "0" is enough, so "0711"
  // is external. A leading "+" also makes it external, but not one further in, as in "49+711".
  struct Case {
    const char* reported;
    const char* akz;
    bool external;
  } cases[] = {
      {"0071112345", "0", true},  {"0123", "0", false},      {"4711", "0", false},
      {"+49711123", "0", true},   {" +49 711 123", "0", true}, {"0", "0", false},
      {"0711", "", true},         {"4711", "", false},       {"9007", "9", true},
      {"90", "9", true},          {"", "0", false},
      // Formatted ids: the code and the "0" after it are found in the
      // cleaned number, the "+" in the trimmed id.
      {"0 0711 12345", "0", true}, {"(0)0711 12345", "0", true}, {" 0071112345", "0", true},
      {"0-123", "0", false},      {"(9) 0711", "9", true},     {" 0 123", "", true},
      {"49+711", "0", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsExternalNumber(c.reported, c.akz), c.external) << c.reported << " akz=" << c.akz;
  }
}

TEST(IncomingCallTest, Mask) {
  // Each x, small or capital, takes the next character of the number, and other mask characters
  // are copied. Output stops at the first x with nothing left, so "0711" in "(xxx) xxx-xxxx" gives
  // "(071) 1"; surplus digits are dropped, as "12345678" in "+49 xxxx" shows. A mask without x
  // replaces the number altogether, while an empty or blank number comes back unchanged.
  struct Case {
    const char* number;
    const char* mask;
    const char* expected;
  } cases[] = {
      {"0711123456", "(xxx) xxx-xxxx", "(071) 112-3456"},
      {"0711", "(xxx) xxx-xxxx", "(071) 1"},
      {"12345678", "+49 xxxx", "+49 1234"},
      {"0711", "Anruf", "Anruf"},
      {"0711", "XX-XX", "07-11"},
      {"unbekannt", "xxx", "unb"},
      {"", "(xxx)", ""},
      {"  ", "(xxx)", "  "},
  };
  for (const auto& c : cases) EXPECT_EQ(ApplyDdeMask(c.number, c.mask), c.expected) << c.number << " " << c.mask;
}

TEST(IncomingCallTest, ProgramCommandLine) {
  DialWindowSettings s;
  s.INC_DDE_Service = "MSACCESS";
  s.INC_DDE_Topic = "crm";
  EXPECT_EQ(DdeProgramCommandLine(s), "MSACCESS crm");
  // A configured program path replaces service and topic entirely and is put in quotes, which
  // keeps the space in "Program Files" from splitting it.
  s.INC_DDE_ServiceApp = "C:\\Program Files\\crm\\crm.exe";
  EXPECT_EQ(DdeProgramCommandLine(s), "\"C:\\Program Files\\crm\\crm.exe\"");
}

// Starts from settings that poke "Nr=" plus the caller to item "caller"; INC_DDE_Poke is left at
// its default, and the expected logs show that this default pokes. The members before dde must
// stay declared before it, because its initializer uses them. It works on the fixture's own sent
// flag, so tests can read the result in either place.
struct DdeFixture : ::testing::Test {
  DdeFixture() {
    s.DDE_AKT = true;
    s.INC_DDE_Service = "CRM";
    s.INC_DDE_Topic = "calls";
    s.INC_DDE_Item = "caller";
    s.INC_DDE_String = "Nr=%callerid";
    s.INC_DDE_AKZ = "0";
  }
  // The log line a connection is expected to leave. Its last part is the command line, here
  // service and topic because no program path is set.
  std::string Open() const { return "open CRM|calls|CRM calls"; }
  DialWindowSettings s;
  FakeDdeClient client;
  FakeCallStatus status;
  FakeCallHost host;
  bool sent = false;
  IncomingDde dde{s, client, status, host, sent};
};

TEST_F(DdeFixture, InternalExternalChoice) {
  // The code is "0", so "0071112345" counts as external while "4711" and "0123" count as internal.
  // A row sends only if the switch for its class is on.
  struct Case {
    bool interne;
    bool externe;
    const char* number;
    bool sent;
  } cases[] = {
      {true, true, "0071112345", true}, {true, true, "4711", true},
      {true, false, "0071112345", false}, {true, false, "4711", true}, {true, false, "0123", true},
      {false, true, "0071112345", true}, {false, true, "4711", false},
      {false, false, "0071112345", false},
  };
  for (const auto& c : cases) {
    s.DDE_Interne = c.interne;
    s.DDE_Externe = c.externe;
    client.log.clear();
    dde.ChooseIncomingDde(c.number);
    EXPECT_EQ(!client.log.empty(), c.sent) << c.interne << c.externe << " " << c.number;
  }
  // The error list is not cleared between rows, so a single entry proves two things: the last row,
  // with both switches off, reports the error, and the rows that merely filter a caller out report
  // nothing.
  EXPECT_EQ(status.label1_errors, Log{std::string(kErrorDdeInternExtern)});
}

TEST_F(DdeFixture, PlusCallerIsExternalByTheReportedId) {
  s.DDE_Interne = false;
  // The cleaned number has lost its "+" and would pass for internal. The second argument, the id
  // as reported, decides the class, while the cleaned number is what gets sent.
  dde.ChooseIncomingDde("49711123", "+49711123");
  EXPECT_EQ(client.log, (Log{Open(), "poke caller|Nr=49711123", "close"}));
}

TEST_F(DdeFixture, AFormattedExternalIdIsSentToExternalOnlyWithoutTheCode) {
  s.DDE_Interne = false;
  // Removes the code "0" from an external number before sending, so 0071112345 goes out as
  // 071112345. The spaces and brackets of the reported ids matter only for the classing.
  s.INC_DDE_AKZ_Inc = true;
  dde.ChooseIncomingDde("0071112345", "0 0711 12345");
  dde.ChooseIncomingDde("0071112345", "(0)0711 12345");
  EXPECT_EQ(client.log, (Log{Open(), "poke caller|Nr=071112345", "close", Open(), "poke caller|Nr=071112345",
                             "close"}));
}

TEST_F(DdeFixture, OutgoingPlan) {
  // Poke and execute are tried independently over one connection. In the last row the poke fails
  // and is reported, yet the execute still runs, and its success alone sets the flag. With both
  // switched off, the conversation is opened and closed, but nothing counts as sent.
  struct Case {
    bool poke;
    bool execute;
    bool connects;
    bool pokes;
    bool executes;
    Log log;
    Log errors;
    bool sent;
  } cases[] = {
      {true, false, true, true, true, {"poke caller|Nr=4711"}, {}, true},
      {false, true, true, true, true, {"execute Nr=4711"}, {}, true},
      {true, true, true, true, true, {"poke caller|Nr=4711", "execute Nr=4711"}, {}, true},
      {false, false, true, true, true, {}, {}, false},
      {true, false, true, false, true, {"poke caller|Nr=4711"}, {std::string(kErrorDdePoke)}, false},
      {false, true, true, true, false, {"execute Nr=4711"}, {std::string(kErrorDdeExecute)}, false},
      {true, true, true, false, true, {"poke caller|Nr=4711", "execute Nr=4711"}, {std::string(kErrorDdePoke)}, true},
  };
  for (const auto& c : cases) {
    s.INC_DDE_Poke = c.poke;
    s.INC_DDE_ExecMacro = c.execute;
    client.connects = c.connects;
    client.pokes = c.pokes;
    client.executes = c.executes;
    client.log.clear();
    status.label1_errors.clear();
    // Reset by hand for each row, so that a true left by the previous row cannot pass for a
    // success of this one.
    dde.IncomingDdeSent = false;
    dde.SendIncomingDde("4711");
    Log expected{Open()};
    expected.insert(expected.end(), c.log.begin(), c.log.end());
    expected.push_back("close");
    EXPECT_EQ(client.log, expected);
    EXPECT_EQ(status.label1_errors, c.errors);
    EXPECT_EQ(dde.IncomingDdeSent, c.sent);
  }
}

TEST_F(DdeFixture, ConnectFailureClearsTheFlagAndSendsNothing) {
  dde.IncomingDdeSent = true;
  client.connects = false;
  dde.SendIncomingDde("4711");
  // Only the open is logged: after a refused connection there is no poke and also no close.
  EXPECT_EQ(client.log, Log{Open()});
  EXPECT_EQ(status.label1_errors, Log{std::string(kErrorDdeConnect)});
  EXPECT_FALSE(dde.IncomingDdeSent);
}

TEST_F(DdeFixture, MsAccessGetsAFirstConnection) {
  s.INC_DDE_Service = "msaccess";
  s.INC_DDE_ServiceApp = "C:\\Office\\msaccess.exe";
  dde.SendIncomingDde("4711");
  // The service name matches in lower case too. The connection is opened twice with the same
  // quoted command line, with no close between, and only then is the text poked.
  const std::string open = "open msaccess|calls|\"C:\\Office\\msaccess.exe\"";
  EXPECT_EQ(client.log, (Log{open, open, "poke caller|Nr=4711", "close"}));
}

TEST_F(DdeFixture, CodeRemovalAndMask) {
  s.INC_DDE_AKZ_Inc = true;
  dde.SendIncomingDde("0071112345");
  // "0123" is not external, since its "0" is followed by 1, so it keeps its first digit even with
  // code removal on. The same holds for 0711123456 below, whose ten digits then fill the mask
  // exactly.
  dde.SendIncomingDde("0123");
  s.DDE_mask = "(xxx) xxx-xxxx";
  dde.SendIncomingDde("0711123456");
  EXPECT_EQ(client.log, (Log{Open(), "poke caller|Nr=071112345", "close", Open(), "poke caller|Nr=0123", "close",
                             Open(), "poke caller|Nr=(071) 112-3456", "close"}));
}

TEST_F(DdeFixture, CalledNumberIsFilledFromTheRedirectingIdAndPublished) {
  s.INC_DDE_String = "%callerid>%callednr";
  // Cleaning leaves the digits only: " +49 (711) 4711 " becomes 497114711, both in the text and in
  // the published number.
  host.redirecting_id = " +49 (711) 4711 ";
  dde.SendIncomingDde("0815");
  EXPECT_EQ(client.log[1], "poke caller|0815>497114711");
  EXPECT_EQ(host.published_called, Log{"497114711"});
}

TEST_F(DdeFixture, EndOfCallPlan) {
  // At the end of a call %callerid expands to nothing, so "bye %callerid" becomes "bye " with its
  // space. An empty text is still poked but not executed, and in that case no connection is
  // opened. With both switched on, the successful poke is the only thing sent.
  struct Case {
    bool end_call;
    bool poke;
    bool execute;
    const char* text;
    Log log;
  } cases[] = {
      {false, true, false, "bye", {}},
      {true, true, false, "bye %callerid", {"open CRM|calls|CRM calls", "poke caller|bye ", "close"}},
      {true, true, false, "", {"open CRM|calls|CRM calls", "poke caller|", "close"}},
      {true, false, true, "bye", {"open CRM|calls|CRM calls", "execute bye", "close"}},
      {true, false, true, "", {}},
      {true, false, false, "bye", {}},
      {true, true, true, "bye", {"open CRM|calls|CRM calls", "poke caller|bye", "close"}},
  };
  for (const auto& c : cases) {
    s.INC_DDE_MacroEndCall = c.end_call;
    s.INC_DDE_Poke = c.poke;
    s.INC_DDE_ExecMacro = c.execute;
    s.INC_DDE_MacroEndCallString = c.text;
    client.log.clear();
    dde.IncomingDdeSent = true;
    dde.SendEndCallDde();
    // Cleared in every row, including the one where the end-of-call message is switched off.
    EXPECT_FALSE(dde.IncomingDdeSent);
    EXPECT_EQ(client.log, c.log) << c.text;
  }
}

TEST_F(DdeFixture, EndOfCallTextDoesNotRepublishTheCalledNumber) {
  s.INC_DDE_MacroEndCall = true;
  s.INC_DDE_MacroEndCallString = "end %callednr";
  host.redirecting_id = "4711";
  client.connects = false;  // failures are not reported
  dde.SendEndCallDde();
  // Unlike SendIncomingDde, this path goes on to poke after a failed open, so the expanded text
  // can be read from the log although nothing connected.
  EXPECT_EQ(client.log[1], "poke caller|end 4711");
  EXPECT_TRUE(host.published_called.empty());
  EXPECT_TRUE(status.label1_errors.empty());
}

struct ProcessFixture : DdeFixture {
  ProcessFixture() {
    s.MakeCallerFile = true;
    s.IE = true;
    s.IE_URL = "http://x/?nr=%callerid&l=%linename";
    s.IE_APPL = "c:\\crm\\lookup.exe";
  }
  void Run(const std::string& caller_id) {
    host.caller_id = caller_id;
    // The host fake keeps the number published by the previous run; without this a second Run
    // would start with the last caller still set.
    host.numbers.CurrentNumber.clear();
    ProcessIncomingCall(s, host, caller_file, dde, url);
  }
  MemorySettingsBackend backend;
  SettingsStore store{backend};
  FakeFiles files;
  FakeClearTimer timer;
  FakeLauncher launcher;
  FakeBrowsers browsers;
  // Built last because it takes the settings, store, files and timer declared above it; the same
  // order rule applies to url.
  CallerFile caller_file{s, store, files, timer, status};
  CallerUrl url{s, launcher, browsers, status};
};

TEST_F(ProcessFixture, CallerNumberReachesFileDdeAndProgram) {
  timer.running = true;
  Run("+49 (711) 123");
  EXPECT_TRUE(host.offering_status);
  EXPECT_EQ(host.published_current, Log{"49711123"});
  EXPECT_FALSE(timer.running);
  EXPECT_EQ(files.files[s.CallerFileName], "49711123\r\n");
  EXPECT_EQ(client.log, (Log{Open(), "poke caller|Nr=49711123", "close"}));
  // The configured path is split into the program file and its folder, and the expanded URL is
  // passed as the parameter.
  EXPECT_EQ(launcher.runs, Log{"lookup.exe|http://x/?nr=49711123&l=ISDN 1|c:\\crm\\"});
}

TEST_F(ProcessFixture, NoNumber) {
  // Sends a DDE text for callers without an id, even though the internal and external switches are
  // both off here. The replacement text takes the place of %callerid in "Nr=%callerid" and is not
  // expanded again, so the poke contains the literal "%callerid".
  s.DDE_AKT_ohneID = true;
  s.DDE_String_ohneID = "%callerid";
  s.DDE_Interne = s.DDE_Externe = false;
  // "0" keeps the program from starting for a caller without a number; any other text used here,
  // such as "unbekannt", is put into the URL in place of the number.
  s.IE_OhneNr = "0";
  files.files[s.CallerFileName] = "old\r\n";
  timer.running = true;  // a clear still due from the last call
  Run("");
  EXPECT_EQ(files.files[s.CallerFileName], "old\r\n");
  EXPECT_FALSE(timer.running);
  EXPECT_EQ(client.log, (Log{Open(), "poke caller|Nr=%callerid", "close"}));
  EXPECT_TRUE(launcher.runs.empty());
  s.IE_OhneNr = "unbekannt";
  Run("");
  EXPECT_EQ(launcher.runs, Log{"lookup.exe|http://x/?nr=unbekannt&l=ISDN 1|c:\\crm\\"});
  // An id without a dial character is no number either: the file keeps its line.
  Run("Anonym");
  EXPECT_EQ(files.files[s.CallerFileName], "old\r\n");
}

// The written line is cleaned, but the class comes from the raw id: "+497" is stored as 497 and
// still needs the external switch.
TEST_F(ProcessFixture, TheFileClassesTheCallerByTheIdAsTheLineReportedIt) {
  struct Case {
    bool internal, external;
    const char* id;
    std::optional<std::string> line;  // nullopt: the file keeps its old line
  };
  const Case cases[] = {
      {false, true, "+497", "497\r\n"},  // external by its "+", short as it is
      {true, false, "471", "471\r\n"},
      {false, true, "471", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    s.CallerFile_internal = c.internal;
    s.CallerFile_external = c.external;
    files.files[s.CallerFileName] = "old\r\n";
    Run(c.id);
    EXPECT_EQ(files.files[s.CallerFileName], c.line.value_or("old\r\n"));
  }
}

TEST_F(ProcessFixture, FileErrorDoesNotStopTheRest) {
  files.locked.insert(s.CallerFileName);
  Run("4711");
  EXPECT_EQ(status.panel1, Log{std::string(kErrorCallerFileIncoming)});
  // Three entries are open, poke and close: the DDE message went through completely although the
  // file could not be written.
  EXPECT_EQ(client.log.size(), 3u);
  EXPECT_EQ(launcher.runs.size(), 1u);
}

}  // namespace
}  // namespace dorvane

#include "incoming_call_wiring.h"

namespace dorvane {
namespace {

TEST_F(ProcessFixture, ModuleServesTheCallLogicsHooks) {
  // One object serves three ports, so the calls below share the same host, settings and sent flag.
  // The end-of-call message clears the flag that the incoming call set.
  IncomingCallModule module(s, host, caller_file, dde, url);
  CallerFilePort& file_port = module;
  IncomingCallPort& incoming = module;
  CallerWebPagePort& web = module;
  host.caller_id = "0071112345";
  incoming.ProcessIncomingCall();
  EXPECT_EQ(files.files[s.CallerFileName], "071112345\r\n");
  EXPECT_TRUE(sent);
  // The placeholder gives the full number, while the file line above has lost the leading code
  // "0".
  EXPECT_EQ(web.ExpandCallPlaceholders("%callerid@%linename"), "0071112345@ISDN 1");
  s.INC_DDE_MacroEndCall = true;
  s.INC_DDE_MacroEndCallString = "end";
  incoming.SendEndCallDde();
  EXPECT_FALSE(sent);
  EXPECT_EQ(client.log.back(), "close");
  EXPECT_EQ(client.log[client.log.size() - 2], "poke caller|end");
  EXPECT_TRUE(file_port.WriteCallerFile("4711"));
  EXPECT_EQ(files.files[s.CallerFileName], "4711\r\n");
}

}  // namespace
}  // namespace dorvane

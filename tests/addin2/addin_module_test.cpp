// The ribbon add-in's module over the scripted late-bound fake and memory
// settings: creation, start-up complete, the dialer client's retry and the
// call-control commands.
#include "addin_module.h"

#include <gtest/gtest.h>

#include "late_bound_fake.h"

namespace dorvane::addin2 {
namespace {

using late::FakeBinder;
using late::FakeObject;
using late::FakeScript;

// Stands in for the add-in's user interface: nothing is shown or timed, the calls are just kept in
// order for the tests to compare.
class RecordingUi : public AddinUi {
 public:
  void SetTimer1(bool enabled) override { timer.push_back(enabled); }
  void ShowInfo(const std::string& text) override { infos.push_back(text); }
  std::vector<bool> timer;  // each start (true) and stop (false) of Timer1
  std::vector<std::string> infos;
};

// A Dorvane.Cdialer stand-in with the members the main program offers; the
// hidden buttons' members and "confirm" are missing, as they are there.
std::shared_ptr<FakeObject> MakeDialer(const std::shared_ptr<FakeScript>& script) {
  // Logs to the script that is passed in, so creation and calls come out in one sequence. A member
  // not listed here fails as an unknown name, which the test for the hidden buttons relies on.
  auto dialer = FakeObject::Make("Cdialer", script);
  dialer->Property("dialname", late::Value::Of(""))
      .Property("dialnumber", late::Value::Of(""))
      .Method("makecall", [](const late::Args&) { return late::Value(); })
      .Method("disconnect", [](const late::Args&) { return late::Value(); })
      .Method("answer", [](const late::Args&) { return late::Value(); })
      .Method("activate", [](const late::Args&) { return late::Value(); })
      .Method("dialselected", [](const late::Args&) { return late::Value(); });
  return dialer;
}

// Module() builds the module on first use, so a test sets settings, access and probe_fails before
// it. After module.reset() the next Module() builds a new one over the same settings, script and
// counters; that is how a test applies changed settings.
class ModuleTest : public ::testing::Test {
 protected:
  // settings is built on backend and binder on script, so those two must stay declared before
  // them: members are initialized in order of declaration, not in the order written here.
  ModuleTest() : settings(backend), binder(script) {
    binder.Register("Dorvane.Cdialer", [this] {
      ++created;
      return MakeDialer(script);
    });
  }

  TAddInModule& Module() {
    if (!module) {
      ModulePorts ports;
      ports.settings = &settings;
      ports.binder = &binder;
      ports.ui = &ui;
      ports.access_installed = [this] {
        if (probe_fails) throw std::runtime_error("registry");
        return access;
      };
      ports.get_version = [] { return std::string("2.2.0.2"); };
      ports.current_year = [] { return 2026; };
      ports.now_text = [] { return std::string("17.12.2026 13:00:00"); };
      ports.file_name = "Dorvaneaddin2.dll";
      module = std::make_unique<TAddInModule>(ports);
      module->adxCOMAddInModuleCreate();
    }
    return *module;
  }

  // Hands out the log and empties it, so each check sees only the calls since the previous one.
  std::vector<std::string> Calls() {
    auto calls = script->calls;
    script->calls.clear();
    return calls;
  }

  MemorySettingsBackend backend;
  SettingsStore settings;
  std::shared_ptr<FakeScript> script = std::make_shared<FakeScript>();
  FakeBinder binder;
  RecordingUi ui;
  bool access = false;
  bool probe_fails = false;
  int created = 0;
  // Declared last so that it is destroyed first: it was given pointers to settings, binder and ui.
  std::unique_ptr<TAddInModule> module;
};

TEST_F(ModuleTest, CreationReadsLanguageDialSettingsAndDefaults) {
  EXPECT_EQ(Module().language(), 0);
  EXPECT_EQ(Module().outside_line_code(), "0");
  EXPECT_TRUE(Module().strip_switch());
  // The settings are read at creation, so the written values show only in a new module.
  module.reset();
  // The section is written as "Program" here and as "program" elsewhere; the tests expect both to
  // reach the same language value.
  settings.WriteInteger("Program", "language", 2);
  settings.WriteText("Dial", "akz", "9");
  settings.WriteText("Dial", "akz_m", "0");
  EXPECT_EQ(Module().language(), 2);
  EXPECT_EQ(Module().outside_line_code(), "9");
  EXPECT_FALSE(Module().strip_switch());
}

// Access is served only if the probe says it is installed and the switch is "1". A missing switch,
// "0" or a probe that throws leaves it out, without an exception reaching the caller; Excel, Word
// and Outlook do not depend on any of this.
TEST_F(ModuleTest, ServedHostsFollowTheAccessProbeAndSwitch) {
  struct Case {
    bool installed;
    bool probe_fails;
    const char* access_switch;  // nullptr: missing
    bool served;
  } cases[] = {
      {true, false, "1", true},   {true, false, nullptr, false}, {true, false, "0", false},
      {false, false, "1", false}, {true, true, "1", false},
  };
  for (const auto& c : cases) {
    // Assigns into the existing object, which settings was built on, so the old entries go while
    // the connection stays.
    backend = MemorySettingsBackend();
    if (c.access_switch) settings.WriteText("addins", "Microsoft Access", c.access_switch);
    access = c.installed;
    probe_fails = c.probe_fails;
    module.reset();
    EXPECT_EQ(Module().Serves(Host::Access), c.served) << c.installed << c.probe_fails;
    for (Host h : {Host::Excel, Host::Word, Host::Outlook}) EXPECT_TRUE(Module().Serves(h));
  }
}

// Languages 0 and -1 give German texts, 1, 2 and 5 English ones. The one mixed row is -1, whose
// submenu dial label is English. The dial label also follows the host: the contact for Outlook,
// the cell for Excel and Access, a plain "Dial" for Word.
TEST_F(ModuleTest, StartupCompleteSetsCaptionsPerLanguageAndHost) {
  struct Case {
    int language;
    Host host;
    const char* dial_label;
    const char* dial_tip;
    const char* menu_dial_label;
    const char* drop_label;
    const char* manual_tip;
    const char* group;
  } cases[] = {
      {0, Host::Outlook, "Kontakt anrufen", "Ausgewähltes Element anrufen", "Kontakt anrufen", "Trennen",
       "Manuelle Wahl", "Dorvane Steuerung"},
      {-1, Host::Word, "Anrufen", "Markierte Nummer anrufen", "Dial highlighted no.", "Trennen", "Manuelle Wahl",
       "Dorvane Steuerung"},
      {1, Host::Excel, "Dial cell", "Dial no. in selected cell", "Dial highlighted no.", "Drop", "Manual dial",
       "Dorvane Controls"},
      {2, Host::Access, "Dial cell", "Dial no. in selected cell", "Dial highlighted no.", "Drop", "Manual dial",
       "Dorvane Controls"},
      {5, Host::Outlook, "Dial Contact", "Dial selected entry", "Dial Contact", "Drop", "Manual dial",
       "Dorvane Controls"},
      {1, Host::Word, "Dial", "Dial highlighted no.", "Dial highlighted no.", "Drop", "Manual dial",
       "Dorvane Controls"},
  };
  for (const auto& c : cases) {
    settings.WriteInteger("program", "language", c.language);
    module.reset();
    Module().adxCOMAddInModuleAddInStartupComplete(c.host, nullptr);
    SCOPED_TRACE(std::to_string(c.language) + " " + std::string(HostName(c.host)));
    EXPECT_EQ(Module().Text("dvDial").label, c.dial_label);
    EXPECT_EQ(Module().Text("dvDial").screentip, c.dial_tip);
    EXPECT_EQ(Module().Text("dvMenuDial_3").label, c.menu_dial_label);
    EXPECT_EQ(Module().Text("dvDrop").label, c.drop_label);
    EXPECT_EQ(Module().Text("dvMenuDrop_1").label, c.drop_label);
    EXPECT_EQ(Module().Text("dvManualDial").screentip, c.manual_tip);
    EXPECT_EQ(Module().Text("dvGroup").label, c.group);
    EXPECT_EQ(Module().Text("dvInfo").label, "Info");
    EXPECT_EQ(Module().Text("dvManualEdit").label, "");
  }
}

// Each row lists English before German. The captions of dvDial and dvMenuDial are not here because
// they change with the host; the test before this one covers them.
TEST_F(ModuleTest, EveryCaptionAndScreenTipInBothLanguages) {
  struct Row {
    const char* id;
    const char* en_label;
    const char* en_tip;
    const char* de_label;
    const char* de_tip;
  } rows[] = {
      {"dvMenuDrop_2", "Drop", "Drop call", "Trennen", "Gespräch trennen"},
      {"dvMenuAnswer_2", "Answer", "Answer call", "Annehmen", "Anruf annehmen"},
      {"dvMenuChoose_2", "Dial contact", "Select no. to dial", "Kontakt anrufen", "Nummer zum Anrufen auswählen"},
      {"dvMenuDialHighlighted_2", "Dial highlighted no.", "Highlight no. to dial", "Markierte Nummer anrufen",
       "Nummer zum Anrufen markieren"},
      {"dvDrop", "Drop", "Drop call", "Trennen", "Gespräch trennen"},
      {"dvAnswer", "Answer", "Answer call", "Annehmen", "Anruf annehmen"},
      {"dvReferBack", "Refer back", "Refer back", "Rückfrage", "Rückfrage einleiten"},
      {"dvTransfer", "Complete Transfer", "Complete Transfer", "Übergeben", "Wartendes Gespräch übergeben"},
      {"dvSwap", "Swap", "Swap between hold and active call", "Wechseln",
       "Zwischen wartendem und aktivem Gespräch wechseln"},
      {"dvConference", "Conference", "Initiate conference with hold and active call", "Konferenz",
       "Konferenz mit wartendem und aktiven Gespräch einleiten"},
      {"dvHold", "Hold", "Hold current call", "Halten", "Gespräch in Halten legen"},
      {"dvRedial", "Redial", "Redial last dialed number", "Wahlwiederholung",
       "Die zuletzt gewählte Nummer erneut wählen"},
      {"dvForward", "FWD", "Control forwardings", "RUL", "Rufumleitungen steuern"},
      {"dvActivate", "Dorvane", "Activate Dorvane", "Dorvane", "Dorvane aktivieren"},
      {"dvDialHighlighted", "Dial highlighted no.", "Highlight no. to dial", "Markierte Nummer anrufen",
       "Nummer zum Anrufen markieren"},
      {"dvManualDial", "Dial no.:", "Manual dial", "Wähle Nr.:", "Manuelle Wahl"},
      {"dvManualEdit", "", "Enter no. to dial manually", "", "Nummer eingeben"},
  };
  for (int language : {0, 1}) {
    settings.WriteInteger("program", "language", language);
    module.reset();
    Module().adxCOMAddInModuleAddInStartupComplete(Host::Excel, nullptr);
    for (const auto& r : rows) {
      EXPECT_EQ(Module().Text(r.id).label, language ? r.en_label : r.de_label) << r.id;
      EXPECT_EQ(Module().Text(r.id).screentip, language ? r.en_tip : r.de_tip) << r.id;
    }
  }
}

// "0" hides a command; "1" or a missing entry shows it. The ribbon button and its submenu twin
// must follow the same switch, and the two switches must not affect each other.
TEST_F(ModuleTest, DropAndAnswerSwitchesHideRibbonAndMenuItems) {
  struct Case {
    const char* drop;
    const char* answer;
    bool drop_visible;
    bool answer_visible;
  } cases[] = {{nullptr, nullptr, true, true}, {"0", "1", false, true}, {"1", "0", true, false}, {"0", "0", false, false}};
  for (const auto& c : cases) {
    // Without the fresh backend a null in a row would leave the value of an earlier row in place
    // instead of a missing entry.
    backend = MemorySettingsBackend();
    if (c.drop) settings.WriteText("Program", "drop", c.drop);
    if (c.answer) settings.WriteText("Program", "answer", c.answer);
    module.reset();
    Module().adxCOMAddInModuleAddInStartupComplete(Host::Outlook, nullptr);
    EXPECT_EQ(Module().Text("dvDrop").visible, c.drop_visible);
    EXPECT_EQ(Module().Text("dvMenuDrop_7").visible, c.drop_visible);
    EXPECT_EQ(Module().Text("dvAnswer").visible, c.answer_visible);
    EXPECT_EQ(Module().Text("dvMenuAnswer_7").visible, c.answer_visible);
  }
  // Controls 3 to 9 and the number buttons never show, whatever the settings.
  for (const char* id : {"dvReferBack", "dvTransfer", "dvSwap", "dvConference", "dvHold", "dvRedial", "dvForward",
                         "dvMenuNumber1_1", "dvMenuNumber11_4"}) {
    EXPECT_FALSE(Module().Text(id).visible) << id;
  }
  // The module is still the one from the last row, with both switches at "0", so this shows that
  // they leave the other controls alone.
  EXPECT_TRUE(Module().Text("dvDial").visible);
  EXPECT_TRUE(Module().Text("dvMenuChoose_1").visible);
}

TEST_F(ModuleTest, StartupCompleteKeepsTheHostApplication) {
  auto app = FakeObject::Make("Application", script);
  Module().adxCOMAddInModuleAddInStartupComplete(Host::Word, app);
  EXPECT_EQ(Ungated(Module().host_application()), app);  // behind the module's gate
  Module().Finalize();
  EXPECT_EQ(Module().host_application(), nullptr);
}

// sample encrypts a word and the module's crypt3 has to turn it back with the key it took itself.
// The round trip thus checks that key twice: first the built-in one, then the one written to the
// settings, which needs a new module.
TEST_F(ModuleTest, Crypt3AndTheDefaultKeyComeFromTheSettings) {
  // Built-in values when the section is missing.
  TZarbEncryption sample([] { return 0x5A; });
  sample.SetKey(ToUtf16(kCrypt3BuiltInKey));
  sample.SetInput(u"geheim");
  sample.Execute();
  Module().crypt3().SetInput(sample.Output());
  ASSERT_TRUE(Module().crypt3().Execute());
  EXPECT_EQ(Module().crypt3().Output(), u"geheim");
  EXPECT_EQ(Module().crypt3().DefaultKey(), kDefaultCipherKey);

  settings.WriteText("LDAP", "crypt3_key", "otherotherkey");
  settings.WriteText("LDAP", "cipher_key", "Elm Ash");
  module.reset();
  EXPECT_EQ(Module().crypt3().Key(), u"otherotherkey");
  EXPECT_EQ(Module().crypt3().DefaultKey(), u"Elm Ash");
  sample.SetKey(u"otherotherkey");
  sample.Execute();
  Module().crypt3().SetInput(sample.Output());
  ASSERT_TRUE(Module().crypt3().Execute());
  EXPECT_EQ(Module().crypt3().Output(), u"geheim");
}

// The expected log fixes the order: get the object, empty name and number, then call the member.
// So nothing left over from an earlier dial is in place when the command runs.
TEST_F(ModuleTest, CommandsClearTheQueueThenCallTheMainProgram) {
  struct Case {
    const char* control;
    const char* member;
  } cases[] = {{"dvDrop", "disconnect"}, {"dvMenuDrop_4", "disconnect"}, {"dvAnswer", "answer"},
               {"dvMenuAnswer_1", "answer"}, {"dvActivate", "activate"}};
  for (const auto& c : cases) {
    Module().OnAction(c.control);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"GetActiveOrCreate(\"Dorvane.cdialer\") -> <object>",
                                                 "Cdialer.dialname = \"\"", "Cdialer.dialnumber = \"\"",
                                                 std::string("Cdialer.") + c.member + "() -> Empty"}))
        << c.control;
    // Dropping the object makes the next row log its creation again; otherwise that first line
    // would be missing.
    Module().dialer().Release();
  }
  // The object is kept across commands.
  Module().OnAction("dvDrop");
  Module().OnAction("dvAnswer");
  // One creation and three calls for the first command, three for the second: 1 + 3 + 3 = 7.
  EXPECT_EQ(Calls().size(), 7u);
  EXPECT_EQ(created, static_cast<int>(std::size(cases)) + 1);
}

TEST_F(ModuleTest, GuardedCommandsSwallowEveryFailure) {
  // Creation fails: no retry, nothing shown, nothing thrown.
  script->Fail("Create.Dorvane.cdialer", "Server execution failed");
  EXPECT_NO_THROW(Module().OnAction("dvDrop"));
  EXPECT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Module().dialer().DialerObj(), nullptr);
  script->Unfail("Create.Dorvane.cdialer");

  // Creation fails on the retry.
  script->Fail("Cdialer.disconnect", "gone");
  // This run leaves an object behind, so the next command fails at disconnect first and at
  // creation only on its retry.
  Module().OnAction("dvDrop");
  Calls();
  script->Fail("Create.Dorvane.cdialer", "Server execution failed");
  EXPECT_NO_THROW(Module().OnAction("dvDrop"));
  auto calls = Calls();
  // Two emptied properties, the failed disconnect and the failed creation of the retry.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls.back(), "GetActiveOrCreate(\"Dorvane.cdialer\") !! Server execution failed");
  EXPECT_TRUE(ui.infos.empty());
}

// MakeDialer lacks these members, so each command fails, is repeated once and then gives up in
// silence.
TEST_F(ModuleTest, HiddenButtonsFailTwiceAndChangeNothing) {
  struct Case {
    const char* control;
    const char* member;
  } cases[] = {{"dvReferBack", "callback"}, {"dvTransfer", "connect"}, {"dvSwap", "swap"}, {"dvConference", "conf"},
               {"dvHold", "hold"},          {"dvRedial", "redial"},     {"dvForward", "forwarding"}};
  for (const auto& c : cases) {
    EXPECT_NO_THROW(Module().OnAction(c.control));
    auto calls = Calls();
    const std::string failed = std::string("Cdialer.") + c.member + "() !! ";
    int failures = 0;
    for (const auto& line : calls) failures += line.rfind(failed, 0) == 0;
    EXPECT_EQ(failures, 2) << c.control;
    EXPECT_EQ(calls.back().rfind(failed, 0), 0u) << c.control;
  }
  // Redial puts "confirm" first, in its own guard, on both attempts.
  Module().OnAction("dvRedial");
  auto calls = Calls();
  int confirms = 0;
  for (const auto& line : calls) confirms += line.rfind("Cdialer.confirm = \"\" !!", 0) == 0;
  // One for each attempt: a failing confirm is swallowed by its own guard and does not end the
  // attempt.
  EXPECT_EQ(confirms, 2);
}

TEST_F(ModuleTest, ManualDialSendsTheTrimmedNumberWithTheNameOfTheLanguage) {
  // The blanks and the tab around the number go, the space inside stays. The failing confirm is
  // logged and the dial goes on regardless.
  Module().OnChange("dvManualEdit", "  \t0123 4567  ");
  Module().OnAction("dvManualDial");
  EXPECT_EQ(Calls(), (std::vector<std::string>{
                         "GetActiveOrCreate(\"Dorvane.cdialer\") -> <object>",
                         "Cdialer.dialname = \"Manuelle Wahl\"",
                         "Cdialer.confirm = \"\" !! Unknown name: confirm",
                         "Cdialer.dialnumber = \"0123 4567\"",
                         "Cdialer.makecall() -> Empty",
                     }));
  settings.WriteInteger("program", "language", 1);
  module.reset();
  Module().OnChange("dvManualEdit", "555");
  Module().OnAction("dvManualDial");
  // Entry 0 is the creation, as the new module has no object yet.
  EXPECT_EQ(Calls()[1], "Cdialer.dialname = \"Manual dial\"");

  // Only blanks: nothing happens at all.
  Module().OnChange("dvManualEdit", "   ");
  Module().OnAction("dvManualDial");
  EXPECT_TRUE(Calls().empty());
}

// Unlike the guarded commands, these pass the error of the last attempt on to the caller. The
// retry is still made, as the two makecall lines show.
TEST_F(ModuleTest, ManualDialAndTheTimerLetTheLastFailureLeave) {
  Module().OnChange("dvManualEdit", "0123");
  script->Fail("Create.Dorvane.cdialer", "Server execution failed");
  EXPECT_THROW(Module().OnAction("dvManualDial"), late::Error);
  EXPECT_THROW(Module().Timer1Timer(), late::Error);
  script->Unfail("Create.Dorvane.cdialer");

  script->Fail("Cdialer.makecall", "No line");
  try {
    Module().OnAction("dvManualDial");
    FAIL() << "the second failure must leave the command";
  } catch (const late::Error& e) {
    EXPECT_EQ(e.text(), "No line");
  }
  int makecalls = 0;
  for (const auto& line : Calls()) makecalls += line.rfind("Cdialer.makecall()", 0) == 0;
  EXPECT_EQ(makecalls, 2);

  script->Fail("Cdialer.dialselected", "No line");
  EXPECT_THROW(Module().Timer1Timer(), late::Error);
}

TEST_F(ModuleTest, DialHighlightedOnlyEnablesTheTimerWhoseTickDialsTheSelection) {
  // Two quick presses (ribbon and submenu): one start, one tick, one dial.
  Module().OnAction("dvDialHighlighted");
  Module().OnAction("dvMenuDialHighlighted_5");
  // The second press finds the timer running and does not start it again.
  EXPECT_EQ(ui.timer, std::vector<bool>{true});
  EXPECT_TRUE(Module().Timer1Enabled());
  EXPECT_TRUE(Calls().empty());
  Module().OnTimer1Tick();
  Module().OnTimer1Tick();  // a tick that was already queued
  // The first tick stops the timer; the second finds it stopped and dials nothing.
  EXPECT_EQ(ui.timer, (std::vector<bool>{true, false}));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"GetActiveOrCreate(\"Dorvane.cdialer\") -> <object>",
                                               "Cdialer.dialname = \"\"", "Cdialer.dialnumber = \"\"",
                                               "Cdialer.dialselected() -> Empty"}));

  // A failing tick leaves the timer stopped, so nothing repeats.
  Module().OnAction("dvDialHighlighted");
  script->Fail("Cdialer.dialselected", "No line");
  EXPECT_THROW(Module().OnTimer1Tick(), late::Error);
  EXPECT_FALSE(Module().Timer1Enabled());

  // Unloading stops a running timer.
  Module().OnAction("dvDialHighlighted");
  // Empties the record so that the only entry left is the stop that Finalize sends.
  ui.timer.clear();
  Module().Finalize();
  EXPECT_EQ(ui.timer, std::vector<bool>{false});
}

// The host disconnects the add-in while Timer1's tick waits for the main
// program's object to be made: the tick and every later call reach nothing.
TEST_F(ModuleTest, AfterTheHostDisconnectedNothingReachesTheMainProgramOrTheUser) {
  // A number has to be in place, as a manual dial without one does nothing and could not throw
  // further down.
  Module().OnChange("dvManualEdit", "0711 4711");
  Module().OnAction("dvDialHighlighted");
  // Replaces the factory from the fixture. The cut-off happens while the object is being made, so
  // the tick gets a valid object but must not use it.
  binder.Register("Dorvane.Cdialer", [this] {
    ++created;
    Module().CutOff();  // in the message loop of the activation
    return MakeDialer(script);
  });
  try {
    Module().OnTimer1Tick();
    // Unlike FAIL(), ADD_FAILURE() does not leave the test, so the checks after the block still
    // run.
    ADD_FAILURE() << "the tick went on";
  } catch (const late::Error& e) {
    EXPECT_EQ(e.hresult(), kDisconnected);
  }
  EXPECT_EQ(created, 1);  // no second attempt
  EXPECT_EQ(Calls(), std::vector<std::string>{"GetActiveOrCreate(\"Dorvane.cdialer\") -> <object>"});
  EXPECT_EQ(ui.timer, (std::vector<bool>{true, false}));
  EXPECT_TRUE(Module().cut_off());

  // Commands that still come in start, show and call nothing.
  ui.timer.clear();
  Module().OnAction("dvDialHighlighted");
  EXPECT_FALSE(Module().Timer1Enabled());
  Module().OnTimer1Tick();
  Module().OnAction("dvInfo");
  // The guarded command swallows its error, while the manual dial on the next line lets it out.
  EXPECT_NO_THROW(Module().OnAction("dvDrop"));
  EXPECT_THROW(Module().OnAction("dvManualDial"), late::Error);
  EXPECT_TRUE(ui.timer.empty());
  EXPECT_TRUE(ui.infos.empty());
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(created, 1);
  Module().Finalize();
  // The timer is no longer running, so Finalize has nothing to stop.
  EXPECT_TRUE(ui.timer.empty());
}

TEST_F(ModuleTest, InfoShowsNameFileVersionAndYear) {
  Module().OnAction("dvInfo");
  ASSERT_EQ(ui.infos.size(), 1u);
  EXPECT_EQ(ui.infos[0], "Dorvane CTI Addin (Dorvaneaddin2.dll) V.2.2.0.2\rCopyright (C) 2026 Dorvane");
  EXPECT_TRUE(Calls().empty());
}

// Before the host hands over its Application object there is nothing to read:
// the dial commands call nothing, and an unknown control id is ignored.
TEST_F(ModuleTest, WithoutTheHostApplicationDialCommandsCallNothing) {
  // No start-up event has been sent, so the module has no host application yet. The first three
  // are known dial controls, the last is unknown to the module.
  for (const char* id : {"dvDial", "dvMenuDial_1", "dvMenuNumber3_2", "dvUnknown"}) {
    EXPECT_NO_THROW(Module().OnAction(id));
  }
  EXPECT_TRUE(Calls().empty());
  EXPECT_TRUE(ui.timer.empty());
}

}  // namespace
}  // namespace dorvane::addin2

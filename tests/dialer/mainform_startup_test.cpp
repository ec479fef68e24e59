// The dial window's start-up, positioning, show/hide, close and shutdown.
#include <gtest/gtest.h>

#include "dial_fakes.h"

namespace dorvane {
namespace {

using testing::DialFixture;
using testing::FakeDevice;

// The fixture is its own DialFixture, so a test can use form, view, line and store directly. SetUp
// gives a device only to this one; a test that builds a further DialFixture for a second,
// independent start has to fill line.devices itself.
class MainformStartupTest : public ::testing::Test, public DialFixture {
 protected:
  void SetUp() override { line.devices = {FakeDevice{"Line A"}}; }
};

// ---- language ---------------------------------------------------------------

struct LanguageCase {
  const char* name;
  // No value means that the key is never written, which is a different case from a key holding
  // text that is no language.
  std::optional<std::string> stored;
  int choice;  // what the chooser returns (-1: cancel)
  bool asked;
  int expected;
  // The text found under the key after the start, so a cancelled chooser must leave "0" behind and
  // not an absent key.
  std::optional<std::string> written;
};

// Only "0" and "1" count as a choice already made. "-1", "2" and "abc" are treated like an absent
// key: the chooser opens, its answer is applied and stored, and cancelling falls back to 0.
TEST_F(MainformStartupTest, LanguageIsAskedOnlyWhenNoRealChoiceIsStored) {
  const LanguageCase cases[] = {
      {"absent, cancelled", std::nullopt, -1, true, 0, "0"},
      {"absent, English", std::nullopt, 1, true, 1, "1"},
      {"German stored", "0", 1, false, 0, "0"},
      {"English stored", "1", 0, false, 1, "1"},
      {"minus one stored", "-1", 1, true, 1, "1"},
      {"two stored", "2", -1, true, 0, "0"},
      {"junk stored", "abc", 1, true, 1, "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DialFixture f;
    f.line.devices = {testing::FakeDevice{"Line A"}};
    // Written as raw text through the backend, because a case such as "abc" could not be stored as
    // an integer.
    if (c.stored) f.backend.Write("Program", "language", *c.stored);
    f.language.choice = c.choice;
    ASSERT_TRUE(f.form.FormCreate());
    EXPECT_EQ(f.language.asked, c.asked ? 1 : 0);
    EXPECT_EQ(f.form.ProgramLanguage, c.expected);
    EXPECT_EQ(f.language.applied, c.expected);
    // The spelling differs from the one used for writing on purpose: section and key are found
    // without regard to case.
    EXPECT_EQ(f.backend.Read("program", "LANGUAGE"), c.written);
  }
}

// ---- first install ----------------------------------------------------------

struct FirstInstallCase {
  const char* name;
  bool file_there;
  std::optional<std::string> line_name;
  bool yes;
  bool start_ok;
  bool asked;
  // True when FormCreate has to return false because the setup program takes over.
  bool ends;
};

// Two conditions lead to the question: the setup program exists and no line name is stored.
// Start-up ends only if the answer is yes and the program really starts; after a no or a failed
// start it carries on as usual.
TEST_F(MainformStartupTest, TheDriverSetupIsOfferedWhileNoLineIsChosen) {
  const FirstInstallCase cases[] = {
      {"offered, yes, started", true, std::nullopt, true, true, true, true},
      {"offered, yes, start fails", true, std::nullopt, true, false, true, false},
      {"offered, no", true, std::nullopt, false, true, true, false},
      {"line chosen", true, std::string("Line A"), true, true, false, false},
      {"no setup program", false, std::nullopt, true, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DialFixture f;
    f.SetUpKnownUser();
    f.line.devices = {testing::FakeDevice{"Line A"}};
    const std::string setup = "C:\\Programs\\Dorvane\\FirstInstall.exe";
    if (c.file_there) f.env.files.insert(setup);
    if (c.line_name) f.backend.Write("Dial", "linename", *c.line_name);
    f.view.answer_yes = c.yes;
    f.env.start_succeeds = c.start_ok;

    EXPECT_EQ(f.form.FormCreate(), !c.ends);
    EXPECT_EQ(f.view.questions.size(), c.asked ? 1u : 0u);
    if (c.asked) {
      // The view receives the message id in angle brackets in place of a translated text, so these
      // checks do not depend on a language's wording.
      EXPECT_EQ(f.view.questions[0], "<@fi>");
    }
    if (c.asked && c.yes) {
      ASSERT_EQ(f.env.started.size(), 1u);
      // The entry joins the program's path and its folder with a bar.
      EXPECT_EQ(f.env.started[0], setup + "|C:\\Programs\\Dorvane");
    }
    // An ended start must leave nothing running: no line call, no timer and no "DDE" section,
    // since termination has already been requested.
    if (c.ends) {
      EXPECT_EQ(f.view.events, std::vector<std::string>{"terminate"});
      EXPECT_TRUE(f.line.calls.empty());
      EXPECT_TRUE(f.timers.running.empty());
      EXPECT_FALSE(f.backend.HasSection("DDE"));
    } else {
      EXPECT_FALSE(f.line.calls.empty());
      // Timer2 is what later positions the window, so its running shows that the start got through
      // to the end.
      EXPECT_TRUE(f.timers.IsRunning(TimerId::Timer2));
    }
  }
}

// ---- the rest of start-up ---------------------------------------------------

TEST_F(MainformStartupTest, AnEmptyOwnNumberPromptsAndOpensTheSettingsDialogEveryStart) {
  // A stored language keeps the chooser out of this test. SetUpKnownUser is left out, so the own
  // number stays empty.
  store.WriteInteger("Program", "language", 0);
  ASSERT_TRUE(form.FormCreate());
  EXPECT_EQ(view.messages, std::vector<std::string>{"<@first_start>"});
  EXPECT_EQ(dialog.first_start, 1);
  // Start-up goes on while the dialog is open.
  EXPECT_TRUE(timers.IsRunning(TimerId::Timer2));
  // Only the add-ins are registered during FormCreate; protocols and hotkeys follow when Timer2
  // fires.
  EXPECT_EQ(registrations.done, std::vector<std::string>{"addins"});

  DialFixture again;
  again.line.devices = line.devices;
  again.store.WriteInteger("Program", "language", 0);
  ASSERT_TRUE(again.form.FormCreate());
  EXPECT_EQ(again.dialog.first_start, 1);
}

TEST_F(MainformStartupTest, AStoredOwnNumberStartsQuietly) {
  SetUpKnownUser();
  ASSERT_TRUE(form.FormCreate());
  EXPECT_TRUE(view.messages.empty());
  EXPECT_EQ(dialog.first_start, 0);
  EXPECT_EQ(view.label1, "Line A");
}

TEST_F(MainformStartupTest, StartUpReadsSettingsIntoFieldsAndPreparesTheWindow) {
  SetUpKnownUser();
  store.WriteText("Nummern", "AKZ", "0");
  store.WriteText("Nummern", "Vorwahl", "0711");
  // With "drop" off, bitbtn1 is hidden while bitbtn3 stays visible.
  store.WriteSwitch("Program", "drop", false);
  store.WriteSwitch("Fenster", "Hint", false);
  store.WriteSwitch("Program", "use_vista_style", true);
  store.WriteText("Program", "Skin", "C:\\skins\\blue.skn");
  env.files.insert("C:\\skins\\blue.skn");
  store.WriteInteger("CallerFile", "ClearCallerFileAfterSeconds", 30);
  store.WriteInteger("CallFile", "LookForCallFile", 2);
  // Number 2 is left out: the gap must not end the list or put an empty entry into the box.
  store.WriteText("ManuellCombo", "1", "0711 1");
  store.WriteText("ManuellCombo", "3", "0711 3");
  env.files.insert("C:\\Programs\\Dorvane\\lcr.tab");
  env.contents["C:\\Programs\\Dorvane\\lcr.tab"] = {"0049;01019", "0043;01013"};

  ASSERT_TRUE(form.FormCreate());
  EXPECT_EQ(form.VersionText, "2.0.0.4");
  // The prefix is joined from AKZ, Vorwahl and the known user's number: "0" + "0711" + "12345"
  // gives "0071112345".
  EXPECT_EQ(form.OwnPrefix, "0071112345");
  EXPECT_EQ(form.LcrTable, (std::vector<std::string>{"0049;01019", "0043;01013"}));
  EXPECT_EQ(view.edit1_items, (std::vector<std::string>{"0711 1", "0711 3"}));
  EXPECT_FALSE(view.visible[CallButton::bitbtn1]);
  EXPECT_TRUE(view.visible[CallButton::bitbtn3]);
  EXPECT_FALSE(view.hints);
  EXPECT_EQ(skin.vista, true);
  EXPECT_EQ(skin.loaded, std::vector<std::string>{"C:\\skins\\blue.skn"});
  EXPECT_EQ(form.TimerInterval(TimerId::Timer9), 30000);
  EXPECT_EQ(form.TimerInterval(TimerId::Timer10), 2000);
  EXPECT_TRUE(form.CallerFileClearingOn);
  EXPECT_TRUE(form.CallFilePollingOn);
  EXPECT_TRUE(timers.IsRunning(TimerId::Timer10));
  // Both intervals are set, but only the call-file polling starts with the program; the clearing
  // timer is merely prepared.
  EXPECT_FALSE(timers.IsRunning(TimerId::Timer9));
  // The window waits outside the visible area until Timer2 gives it its place.
  EXPECT_EQ(view.bounds.left, -500);
  EXPECT_EQ(view.bounds.top, -500);
  // Both published numbers start out empty, so a reader finds the items before the first call.
  EXPECT_EQ(publisher.published, (std::vector<std::string>{"CURRENTNUMBER=", "CALLEDNUMBER="}));
}

// Seconds are multiplied by 1000 and held at the largest int. 2147483 becomes 2147483000, which
// still fits; 2147484 would become 2147484000, above 2147483647, and is therefore cut to
// 0x7FFFFFFF. Zero, negative and unreadable values give 0, which means off.
TEST(MainformTimerSettingsTest, SecondsBecomeIntervalsATimerCanTakeAndNegativeIsOff) {
  struct Case {
    const char* stored;
    int interval;  // ms
  };
  // A leading blank and one sign are accepted, as in " +5"; two signs make the text unreadable.
  const Case cases[] = {
      {"10", 10000},           {"0", 0},
      {"2147483", 2147483000}, {"2147484", 0x7FFFFFFF},
      {"2147483647", 0x7FFFFFFF}, {"-1", 0},
      {"-2147483648", 0},      {" +5", 5000},
      {"+-5", 0},              {"x", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    DialFixture f;
    f.SetUpKnownUser();
    f.line.devices = {FakeDevice{"Line A"}};
    // The same text goes into both settings, so the two timers are held to the same conversion. It
    // is stored as text to let unreadable values through.
    f.store.WriteText("CallerFile", "ClearCallerFileAfterSeconds", c.stored);
    f.store.WriteText("CallFile", "LookForCallFile", c.stored);
    ASSERT_TRUE(f.form.FormCreate());
    EXPECT_EQ(f.form.TimerInterval(TimerId::Timer9), c.interval);
    EXPECT_EQ(f.form.TimerInterval(TimerId::Timer10), c.interval);
    EXPECT_EQ(f.form.CallerFileClearingOn, c.interval > 0);
    EXPECT_EQ(f.form.CallFilePollingOn, c.interval > 0);
    EXPECT_EQ(f.timers.IsRunning(TimerId::Timer10), c.interval > 0);
  }
}

TEST_F(MainformStartupTest, AMissingSkinFileAndUnreadableLcrTableAreSkipped) {
  SetUpKnownUser();
  store.WriteText("Program", "Skin", "C:\\gone.skn");
  // The table has to exist and hold a line, otherwise the failing read would never be tried and an
  // empty LcrTable would prove nothing.
  env.files.insert("C:\\Programs\\Dorvane\\lcr.tab");
  env.contents["C:\\Programs\\Dorvane\\lcr.tab"] = {"first"};
  env.read_fails = true;
  ASSERT_TRUE(form.FormCreate());
  EXPECT_TRUE(skin.loaded.empty());
  EXPECT_TRUE(form.LcrTable.empty());  // a read error midway keeps no half table
  // No "LookForCallFile" is stored here, so this also pins polling as off by default.
  EXPECT_FALSE(form.CallFilePollingOn);
  EXPECT_FALSE(timers.IsRunning(TimerId::Timer10));
}

TEST_F(MainformStartupTest, TheStartUpDelayWaitsBeforeTheLineOpens) {
  SetUpKnownUser();
  store.WriteInteger("Program", "wait", 300);
  ASSERT_TRUE(form.FormCreate());
  // Pending messages are processed once before the pause begins. With a delay of 0 or less,
  // neither step may happen.
  EXPECT_EQ(view.events, (std::vector<std::string>{"process", "sleep 300"}));

  for (const char* wait : {"0", "-5"}) {
    DialFixture f;
    f.SetUpKnownUser();
    f.line.devices = line.devices;
    f.backend.Write("Program", "wait", wait);
    ASSERT_TRUE(f.form.FormCreate());
    EXPECT_TRUE(f.view.events.empty()) << wait;
  }
}

TEST_F(MainformStartupTest, OnWow64TheVersionSaysSo) {
  SetUpKnownUser();
  env.wow64 = true;
  ASSERT_TRUE(form.FormCreate());
  EXPECT_EQ(form.VersionText, "2.0.0.4 (64)");
  // The suffix also reaches the name under which the program registers with the line, not just the
  // version text.
  EXPECT_EQ(line.app_name, "Dorvane 2.0.0.4 (64)");
}

// ---- positioning and auto-hide ----------------------------------------------

TEST_F(MainformStartupTest, TheDefaultPositionFollowsTheVirtualScreensOriginAndSize) {
  SetUpKnownUser();
  // The virtual screen may start at negative coordinates. Left is -1920 + 3200 - 300 = 980 and top
  // is -200 + 1280 - 220 = 860; leaving out the origin would put the window too far right and
  // down.
  env.screen = WindowBounds{-1920, -200, 3200, 1280};
  ASSERT_TRUE(form.FormCreate());
  form.Timer2Timer();
  EXPECT_EQ(view.bounds, (WindowBounds{-1920 + 3200 - 300, -200 + 1280 - 220, 297, 197}));
  // Timer2 works once: it stops itself, starts the tray's timer1 and completes the registrations.
  EXPECT_FALSE(timers.IsRunning(TimerId::Timer2));
  EXPECT_TRUE(tray_view.timer1);
  EXPECT_EQ(registrations.done, (std::vector<std::string>{"addins", "protocols", "hotkeys"}));
}

TEST_F(MainformStartupTest, AStoredPositionIsRestoredAsStoredEvenFarOffScreen) {
  SetUpKnownUser();
  // Neither coordinate is pulled back into the visible area; the stored values are used unchanged.
  store.WriteInteger("Window", "top", 5000);
  store.WriteInteger("Window", "left", -7000);
  store.WriteInteger("Window", "width", 320);
  store.WriteInteger("Window", "height", 240);
  ASSERT_TRUE(form.FormCreate());
  form.Timer2Timer();
  EXPECT_EQ(view.bounds, (WindowBounds{-7000, 5000, 320, 240}));
}

TEST_F(MainformStartupTest, AfterPositioningTheWindowAutoHidesUnlessAlwaysShown) {
  SetUpKnownUser();
  ASSERT_TRUE(form.FormCreate());
  form.Timer2Timer();
  EXPECT_FALSE(view.shown);
  ASSERT_TRUE(timers.IsRunning(TimerId::Timer5));
  EXPECT_EQ(timers.running[TimerId::Timer5], 5000);

  // Shown again by hand, because positioning has already hidden it and the hiding done by Timer5
  // could not be seen otherwise.
  view.shown = true;
  form.Timer5Timer();
  EXPECT_FALSE(view.shown);
  EXPECT_FALSE(timers.IsRunning(TimerId::Timer5));
  // The first auto-hide waits 5000 ms; once it has fired, later starts of Timer5 use 2000 ms.
  EXPECT_EQ(form.TimerInterval(TimerId::Timer5), 2000);

  DialFixture f;
  f.SetUpKnownUser();
  f.line.devices = line.devices;
  f.store.WriteSwitch("Fenster", "showdialer", true);
  ASSERT_TRUE(f.form.FormCreate());
  f.form.Timer2Timer();
  EXPECT_TRUE(f.view.shown);
  EXPECT_FALSE(f.timers.IsRunning(TimerId::Timer5));
}

// Shown during the start (an Activate, a call) while still off-screen: the
// positioning hides it for a moment only, brings it back in its place and
// does not auto-hide it.
TEST_F(MainformStartupTest, AWindowShownDuringTheStartComesBackInItsPlace) {
  SetUpKnownUser();
  store.WriteInteger("Window", "top", 40);
  store.WriteInteger("Window", "left", 60);
  ASSERT_TRUE(form.FormCreate());
  // Set directly after FormCreate, so the window counts as shown while it still stands at -500,
  // -500.
  view.shown = true;
  form.Timer2Timer();
  EXPECT_TRUE(view.shown);
  EXPECT_EQ(view.bounds.top, 40);
  EXPECT_EQ(view.bounds.left, 60);
  EXPECT_FALSE(timers.IsRunning(TimerId::Timer5));
  EXPECT_EQ(registrations.done, (std::vector<std::string>{"addins", "protocols", "hotkeys"}));
}

TEST_F(MainformStartupTest, Timer3PutsTheLineNameBack) {
  SetUpKnownUser();
  ASSERT_TRUE(form.FormCreate());
  // Started through the form, so that the check below proves that the handler stops its own timer.
  form.StartTimer(TimerId::Timer3);
  view.SetLabel1("Error DDE-Connect");
  form.Timer3Timer();
  EXPECT_EQ(view.label1, "Line A");
  EXPECT_FALSE(timers.IsRunning(TimerId::Timer3));
}

// ---- system commands --------------------------------------------------------

struct SysCommandCase {
  unsigned command;
  bool close_hides;
  // False leaves the command to the window's default handling.
  bool handled;
  bool visible_after;
};

// Windows uses the low four bits of a system command internally, so they are masked off before
// comparing: 0xF063 & 0xFFF0 is 0xF060, a close. Close is handled only while close_hides is on;
// otherwise the window stays visible and the default handling gets the command.
TEST_F(MainformStartupTest, SystemCommandsAreComparedWithoutTheirLowFourBits) {
  const SysCommandCase cases[] = {
      {0xF020, true, true, false},  {0xF022, true, true, false},   // minimise
      {0xF120, true, true, true},   {0xF12F, false, true, true},   // restore
      {0xF060, true, true, false},  {0xF063, true, true, false},   // close hides
      {0xF060, false, false, true}, {0xF010, true, false, true},   // default handling
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    DialFixture f;
    f.SetUpKnownUser();
    f.line.devices = line.devices;
    f.store.WriteSwitch("Fenster", "close_hides", c.close_hides);
    ASSERT_TRUE(f.form.FormCreate());
    const bool restore = (c.command & 0xFFF0) == 0xF120;
    // A restore starts from a hidden window and the other commands from a visible one, so that
    // each expected change can be seen.
    f.view.shown = !restore;
    // Restore has to stop the auto-hide timer, or the window would vanish again shortly after the
    // user brought it back.
    f.form.StartTimer(TimerId::Timer5);
    EXPECT_EQ(f.form.WMSysCommand(c.command), c.handled);
    EXPECT_EQ(f.view.shown, c.visible_after);
    if (restore) {
      EXPECT_FALSE(f.timers.IsRunning(TimerId::Timer5));
    }
  }
}

// Both halves are integer divisions: width 298 with a toolbar of 141 gives 149 - 70 - 5 = 74. The
// number box is the window width less 40. A width of 0 gives negative results, which are passed on
// without clamping.
TEST_F(MainformStartupTest, FormResizeCentresTheToolbarAndWidensTheNumberBox) {
  const std::tuple<int, int, int, int> cases[] = {
      // window width, toolbar width, toolbar left, edit width
      {297, 140, 148 - 70 - 5, 257},
      {298, 141, 149 - 70 - 5, 258},
      {0, 140, -75, -40},
  };
  for (const auto& [width, bar, left, edit] : cases) {
    view.bounds.width = width;
    view.toolbar_width = bar;
    form.FormResize();
    EXPECT_EQ(view.toolbar_left, left) << width;
    EXPECT_EQ(view.edit1_width, edit) << width;
  }
}

TEST_F(MainformStartupTest, InfoShowsVersionAndOwnNumber) {
  SetUpKnownUser();
  store.WriteText("Nummern", "Vorwahl", "0711");
  store.WriteText("Nummern", "DUWA", "22");
  ASSERT_TRUE(form.FormCreate());
  form.Info1Click();
  // The own number is Vorwahl, number and DUWA joined: "0711" + "12345" + "22". A carriage return
  // separates the two parts of the message.
  EXPECT_EQ(view.messages.back(), "Dorvane 2.0.0.4\rphone: 07111234522");

  DialFixture f;
  f.store.WriteInteger("Program", "language", 0);
  f.line.devices = line.devices;
  ASSERT_TRUE(f.form.FormCreate());
  f.form.Info1Click();
  // The prompt for the missing number comes first in messages, so only the last entry is compared.
  EXPECT_EQ(f.view.messages.back(), "Dorvane 2.0.0.4\rphone: ");
}

TEST_F(MainformStartupTest, TheSettingsDialogResetsTapiWhenTheDeviceChanged) {
  SetUpKnownUser();
  line.devices = {testing::FakeDevice{"Line A"}, testing::FakeDevice{"Line B"}};
  ASSERT_TRUE(form.FormCreate());
  form.Optionen1Click();
  EXPECT_EQ(dialog.modal, 1);
  EXPECT_TRUE(view.messages.empty());

  // Runs while the dialog is open and stands for the user picking the second device.
  dialog.on_modal = [&] {
    form.DeviceId = 1;
    form.LineName = "Line B";
  };
  // Cleared so that the first call recorded is the first step of the reset, which must be closing
  // the old line.
  line.calls.clear();
  form.Optionen1Click();
  EXPECT_EQ(view.messages, std::vector<std::string>{"<@new_driver>"});
  EXPECT_EQ(line.calls.front(), "lineClose 1280");
  EXPECT_EQ(view.label1, "Line B");

  // While the flag is set, a further click opens no second dialog, so the count stays at 2.
  form.SettingsDialogOpen = true;
  form.Optionen1Click();
  EXPECT_EQ(dialog.modal, 2);
}

TEST_F(MainformStartupTest, LoadingASkinStoresItsPath) {
  SetUpKnownUser();
  ASSERT_TRUE(form.FormCreate());
  skin.choice = "C:\\skins\\red.ini";
  form.LadeSkin1Click();
  // Without a stored skin the dialog opens in the program's folder with no file name proposed.
  EXPECT_EQ(skin.dialog_folder, "C:\\Programs\\Dorvane");
  EXPECT_EQ(skin.dialog_name, "");
  EXPECT_EQ(skin.loaded.back(), "C:\\skins\\red.ini");
  EXPECT_EQ(backend.Read("Program", "Skin"), "C:\\skins\\red.ini");

  // Now the stored skin exists on disk, so its folder and name are proposed.
  env.files.insert("C:\\skins\\red.ini");
  // An empty choice is a cancelled dialog: nothing more is loaded.
  skin.choice.reset();
  form.LadeSkin1Click();
  EXPECT_EQ(skin.dialog_folder, "C:\\skins");
  EXPECT_EQ(skin.dialog_name, "red.ini");
  EXPECT_EQ(skin.loaded.size(), 1u);
}

// ---- closing ----------------------------------------------------------------

TEST_F(MainformStartupTest, ClosingStoresThePositionAndTheFirstRunFileValues) {
  SetUpKnownUser();
  ASSERT_TRUE(form.FormCreate());
  form.Timer2Timer();
  // A position set after Timer2 has run counts as the user's own and is therefore stored.
  view.bounds = WindowBounds{100, 200, 300, 210};
  form.FormClose();
  EXPECT_EQ(backend.Read("Window", "top"), "200");
  EXPECT_EQ(backend.Read("Window", "left"), "100");
  EXPECT_EQ(backend.Read("Window", "width"), "300");
  EXPECT_EQ(backend.Read("Window", "height"), "210");
  // Settings that were never set are written with their default values at close, which makes them
  // appear in the stored settings.
  EXPECT_EQ(backend.Read("CallerFile", "CallerFileName"), "c:\\call\\caller.txt");
  EXPECT_EQ(backend.Read("CallFile", "CallFile_AddAKZ"), "1");
  EXPECT_EQ(tray_view.closes, 1);
  EXPECT_EQ(view.events, std::vector<std::string>{});
  // The tray closes after the dial window and must not overwrite the position just stored.
  tray.FormClose();
  EXPECT_EQ(backend.Read("Window", "top"), "200");
}

TEST_F(MainformStartupTest, ClosingBeforePositioningWritesNoPositionButTheTraySizes) {
  SetUpKnownUser();
  ASSERT_TRUE(form.FormCreate());
  form.FormClose();
  // Before positioning, the window still has its temporary place off-screen. Storing that would
  // bring it back there at the next start, so only the default size 297 by 197 gets written, by
  // the tray.
  EXPECT_FALSE(backend.Read("Window", "top"));
  tray.FormClose();
  EXPECT_FALSE(backend.Read("Window", "top"));
  EXPECT_FALSE(backend.Read("Window", "left"));
  EXPECT_EQ(backend.Read("Window", "width"), "297");
  EXPECT_EQ(backend.Read("Window", "height"), "197");
}

TEST_F(MainformStartupTest, DestroyClosesTheLineAndDeletesTheCallerFileWhenAsked) {
  SetUpKnownUser();
  store.WriteSwitch("CallerFile", "MakeCallerFile", true);
  store.WriteText("CallerFile", "CallerFileName", "C:\\call\\c.txt");
  env.files.insert("C:\\call\\c.txt");
  ASSERT_TRUE(form.FormCreate());
  line.calls.clear();
  form.FormDestroy();
  // The order matters: the open line is closed before the line interface is shut down.
  EXPECT_EQ(line.calls, (std::vector<std::string>{"lineClose 1280", "lineShutdown 256"}));
  // "DeleteCallerFile" is not stored here, so deleting is the default once "MakeCallerFile" is on.
  EXPECT_EQ(env.deleted, std::vector<std::string>{"C:\\call\\c.txt"});

  DialFixture f;
  f.SetUpKnownUser();
  f.line.devices = line.devices;
  f.env.files.insert("c:\\call\\caller.txt");
  ASSERT_TRUE(f.form.FormCreate());
  f.form.FormDestroy();
  // The file exists, but "MakeCallerFile" is off by default, so it is kept.
  EXPECT_TRUE(f.env.deleted.empty());

  // "DeleteCallerFile" off keeps it; a file that is not there is left alone.
  for (const bool there : {true, false}) {
    DialFixture g;
    g.SetUpKnownUser();
    g.line.devices = line.devices;
    g.store.WriteSwitch("CallerFile", "MakeCallerFile", true);
    // Each pass removes one condition only: first the file exists and deleting is off, then
    // deleting is on and the file is absent.
    g.store.WriteSwitch("CallerFile", "DeleteCallerFile", !there);
    if (there) g.env.files.insert("c:\\call\\caller.txt");
    ASSERT_TRUE(g.form.FormCreate());
    g.form.FormDestroy();
    EXPECT_TRUE(g.env.deleted.empty()) << there;
  }
}

}  // namespace
}  // namespace dorvane

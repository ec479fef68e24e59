/*
 * Brings the dial window up, keeps it in place and runs its connection to TAPI from start to
 * shutdown. FormCreate holds the window off-screen while it loads language, settings and numbers,
 * then calls InitTapi and leaves the rest to Timer2Timer, which gives the window its real place.
 * InitTapi finds the user's line by name, opens it and leaves the handles in LineApp and
 * LineHandle; ResetTapi closes both, forgets the call and runs InitTapi again. A handle of 0 means
 * nothing is open, which is what ResetTapi and FormDestroy test before closing. FormClose saves
 * the window's place, and FormDestroy releases the session.
 */
#include "mainform.h"

#include <cstdio>

#include "text.h"
#include "tray_form.h"

namespace dorvane {

namespace {

// The slot of a timer in timers_. That array is sized by RequestRetry, so RequestRetry has to stay
// the highest id, or a later one would index past the end.
constexpr int Index(TimerId id) { return static_cast<int>(id); }

}  // namespace

// Dropping the zero bytes turns a name delivered as two-byte characters into plain text: the bytes
// L, 0, 1, 0 become "L1". InitTapi compares names for equality, so a stored name matches only if
// it was cleaned the same way.
std::string CleanLineName(std::string_view raw) {
  std::string name;
  name.reserve(raw.size());
  for (char c : raw) {
    if (c != '\0') name.push_back(c);
  }
  return std::string(Trim(name));
}

std::string TapiCodeText(LineResult code) {
  char buffer[16];
  // The cast to unsigned comes first so that a negative result prints as its eight hex digits.
  // With "0x" and the terminator that takes 11 of the 16 bytes.
  std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<unsigned>(static_cast<std::uint32_t>(code)));
  return buffer;
}

std::vector<std::string> ReadDialHistory(const SettingsStore& store, std::string_view section) {
  std::vector<std::string> items;
  for (std::size_t k = 1; k <= kMruEntries; ++k) {
    std::string value = store.ReadText(section, std::to_string(k), "");
    if (!value.empty()) items.push_back(std::move(value));
  }
  return items;
}

WindowBounds DefaultDialWindowBounds(const WindowBounds& screen) {
  // Counted from the screen's own left and top, because a virtual screen can start at negative
  // coordinates. A screen at 0,0 of 1920 by 1080 gives left 1620 and top 860; with the default
  // size, 3 pixels stay free at the right and 23 at the bottom.
  return WindowBounds{screen.left + screen.width - 300, screen.top + screen.height - 220, kDefaultWidth,
                kDefaultHeight};
}

TMainform::TMainform(SettingsStore& settings, const MainformPorts& ports)
    : SettingsFile(settings), ports_(ports) {
  // Timer9 and Timer10 get no interval here and stay at 0 until FormCreate sets them from the
  // settings.
  timers_[Index(TimerId::Timer1)].interval = 2000;
  timers_[Index(TimerId::Timer2)].interval = 500;
  timers_[Index(TimerId::Timer3)].interval = 5000;
  timers_[Index(TimerId::Timer4)].interval = 60000;
  timers_[Index(TimerId::Timer5)].interval = 5000;
  timers_[Index(TimerId::Timer6)].interval = 500;
  timers_[Index(TimerId::RequestRetry)].interval = 500;
}

// ---- timers -------------------------------------------------------------------

void TMainform::StartTimer(TimerId id) {
  auto& timer = timers_[Index(id)];
  timer.enabled = true;
  ports_.timers.Start(id, timer.interval);
}

void TMainform::StopTimer(TimerId id) {
  timers_[Index(id)].enabled = false;
  ports_.timers.Stop(id);
}

// A stopped timer only remembers the new interval for its next StartTimer; a running one is
// started again at once with it.
void TMainform::SetTimerInterval(TimerId id, int interval_ms) {
  auto& timer = timers_[Index(id)];
  timer.interval = interval_ms;
  if (timer.enabled) ports_.timers.Start(id, interval_ms);
}

int TMainform::TimerInterval(TimerId id) const { return timers_[Index(id)].interval; }
bool TMainform::TimerEnabled(TimerId id) const { return timers_[Index(id)].enabled; }

// ---- small helpers ------------------------------------------------------------

std::string TMainform::ProgramFile(std::string_view name) const {
  // An empty folder gives the bare file name. Otherwise a separator is added only where none ends
  // the folder, so "C:\Dorvane" and "C:\Dorvane\" both lead to "C:\Dorvane\lcr.tab".
  std::string folder = ports_.environment.ProgramFolder();
  if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder.push_back('\\');
  return folder + std::string(name);
}

void TMainform::SetCurrentNumber(const std::string& number) {
  // The number is cut before it is published, so the member and what other programs see are the
  // same text.
  CurrentNumber = Cut(number, kNumberMax);
  ports_.publisher.PublishCurrentNumber(CurrentNumber);
}

void TMainform::SetCalledNumber(const std::string& number) {
  CalledNumber = Cut(number, kNumberMax);
  ports_.publisher.PublishCalledNumber(CalledNumber);
}

void TMainform::SetIdleButtons() {
  auto& view = ports_.view;
  view.SetButtonEnabled(CallButton::bitbtn1, false);
  view.SetButtonEnabled(CallButton::bitbtn3, false);
  view.SetButtonEnabled(CallButton::bitbtn4, true);
  // The dial button follows the number field: with nothing typed it stays off.
  view.SetButtonEnabled(CallButton::bitbtn2, !view.Edit1Text().empty());
}

// ---- start-up -----------------------------------------------------------------

bool TMainform::FormCreate() {
  auto& view = ports_.view;
  auto& env = ports_.environment;

  VersionText = std::string(kProgramVersion);
  // Only the position changes, the size is kept. The off-screen top is also the mark by which
  // FormClose knows that the window has not been placed yet.
  WindowBounds bounds = view.GetBounds();
  bounds.left = kOffScreen;
  bounds.top = kOffScreen;
  view.SetBounds(bounds);

  // Language: asked once; a cancelled choice is German.
  ProgramLanguage = EstablishProgramLanguage(SettingsFile, ports_.language);
  ports_.language.ApplyLanguage(ProgramLanguage);

  const std::string skin = SettingsFile.ReadText("Program", "Skin", "");
  if (!skin.empty() && env.FileExists(skin)) ports_.skin.LoadSkinFile(skin);
  ports_.skin.SetUseVistaStyle(SettingsFile.ReadSwitch("Program", "use_vista_style", false));
  view.SetShowHints(SettingsFile.ReadSwitch("Fenster", "Hint", true));

  DeviceId = SettingsFile.ReadInteger("DIAL", "linedeviceID", 0);
  LineName = SettingsFile.ReadText("Dial", "linename", kNoLineName);

  // The driver setup program, offered while no line has been chosen.
  const std::string first_install = ProgramFile("FirstInstall.exe");
  // The conditions run in this order: the user is asked only if no line is stored and the setup
  // program exists, and the start-up ends only if that program really started. A refusal or a
  // failed start carries on as usual.
  if (LineName == kNoLineName && env.FileExists(first_install) &&
      view.AskYesNo(ports_.language.Word("@fi")) &&
      env.StartProgram(first_install, env.ProgramFolder())) {
    view.Terminate();
    return false;
  }

  if (env.IsWow64Process()) VersionText += " (64)";

  // Replaces the whole inherited settings part in one assignment. The button visibility, the timer
  // intervals, OwnPrefix and the check of Anlage below read these values, so they must come after
  // it.
  static_cast<DialWindowSettings&>(*this) = LoadDialWindowSettings(SettingsFile);
  view.SetButtonVisible(CallButton::bitbtn1, drop);
  view.SetButtonVisible(CallButton::bitbtn3, answer);
  SetTimerInterval(TimerId::Timer9, TimerIntervalOfSeconds(ClearCallerFileAfterSeconds));
  SetTimerInterval(TimerId::Timer10, TimerIntervalOfSeconds(LookForCallFile));
  // An interval of 0 switches the polling off. The flag is kept because ResetTapi stops Timer10
  // and needs to know whether to start it again.
  CallFilePollingOn = TimerInterval(TimerId::Timer10) != 0;

  SetCurrentNumber("");
  SetCalledNumber("");
  CallIsInbound = false;

  const std::string lcr = ProgramFile("lcr.tab");
  // A read error leaves the table empty, never half read.
  if (env.FileExists(lcr) && !env.ReadLines(lcr, LcrTable)) LcrTable.clear();

  OwnPrefix = BuildOwnPrefix(*this);

  // The text is taken before the list is filled and put back afterwards, so that replacing the
  // items cannot lose what is already in the field. It is limited to 40 characters.
  const std::string typed = Cut(view.Edit1Text(), kMruTextMax);
  view.SetEdit1Items(ReadDialHistory(SettingsFile, "ManuellCombo"));
  view.SetEdit1Text(typed);

  const int wait = SettingsFile.ReadInteger("Program", "wait", 0);
  if (wait > 0) {
    view.ProcessMessages();
    view.Sleep(wait);
  }

  // Needs DeviceId, LineName and VersionText from above. A failure shows in the window but does
  // not stop the start-up, so the options can still be reached to choose another line.
  InitTapi();

  if (Anlage.empty()) {
    view.ShowMessage(ports_.language.Word("@first_start"));
    ports_.settings_dialog.ShowForFirstStart();
  }

  StartTimer(TimerId::Timer2);
  if (CallFilePollingOn) StartTimer(TimerId::Timer10);
  CallerFileClearingOn = TimerInterval(TimerId::Timer9) > 0;

  ports_.registrations.RegisterAddins();
  return true;
}

void TMainform::Timer2Timer() {
  auto& view = ports_.view;
  // Stopped first, so this second half of the start-up runs once per start of the timer.
  StopTimer(TimerId::Timer2);
  // Shown already, the window was asked for during the start (an automation
  // Activate, a call): still off-screen, nobody has seen it yet, so it comes
  // back in its place below instead of being hidden for good.
  const bool asked_for = view.IsVisible();
  view.SetVisible(false);

  const WindowBounds defaults = DefaultDialWindowBounds(ports_.environment.VirtualScreen());
  WindowBounds bounds;
  // Each of the four values falls back on its own, so a stored position without a stored size
  // still gets the default width and height.
  bounds.top = SettingsFile.ReadInteger("Window", "top", defaults.top);
  bounds.left = SettingsFile.ReadInteger("Window", "left", defaults.left);
  bounds.width = SettingsFile.ReadInteger("Window", "width", defaults.width);
  bounds.height = SettingsFile.ReadInteger("Window", "height", defaults.height);
  view.SetBounds(bounds);

  if (tray_) tray_->StartTimer1();

  if (showdialer || asked_for) {
    view.SetVisible(true);
  } else {
    // The window is hidden already; Timer5Timer hides it again should something have shown it in
    // the meantime.
    StartTimer(TimerId::Timer5);
  }

  ports_.registrations.RegisterProtocols();
  ports_.registrations.RegisterHotkeys();
}

void TMainform::Timer1Timer() {
  StopTimer(TimerId::Timer1);
  // A call that started since then shows that the line works: the reset
  // would only cut it.
  if (CallIsUnderWay()) return;
  ResetTapi();
}

void TMainform::Timer3Timer() {
  StopTimer(TimerId::Timer3);
  ports_.view.SetLabel1(LineName);
}

void TMainform::Timer5Timer() {
  StopTimer(TimerId::Timer5);
  // The first wait is 5000 ms, later ones 2000 ms. The timer is stopped at this point, so the new
  // interval is only recorded and nothing restarts.
  SetTimerInterval(TimerId::Timer5, 2000);
  if (ports_.view.IsVisible()) ports_.view.SetVisible(false);
}

// ---- window -------------------------------------------------------------------

bool TMainform::WMSysCommand(unsigned command) {
  // Windows uses the low four bits of the command itself, so they are masked off before comparing:
  // 0xF063 still counts as 0xF060, the close command.
  switch (command & 0xFFF0u) {
    case kScMinimize:
      if (tray_) tray_->Verbergen1Click();
      return true;
    case kScRestore:
      if (tray_) tray_->Anzeigen1Click();
      return true;
    case kScClose:
      // Without close_hides the command goes back to the default handling, which closes the window
      // for real.
      if (!close_hides) return false;
      if (tray_) tray_->Verbergen1Click();
      return true;
    default:
      return false;
  }
}

void TMainform::FormResize() {
  auto& view = ports_.view;
  const int width = view.GetBounds().width;
  // Centres the toolbar, shifted 5 pixels to the left. A window 297 wide with a toolbar of 200
  // gives 148 - 100 - 5 = 43.
  view.SetToolBarLeft(width / 2 - view.ToolBarWidth() / 2 - 5);
  view.SetEdit1Width(width - 40);
}

void TMainform::Verbergen2Click() {
  if (ports_.view.IsVisible()) ports_.view.SetVisible(false);
}

void TMainform::Beenden1Click() { ports_.view.Close(); }

void TMainform::Optionen1Click() {
  if (SettingsDialogOpen) return;
  // The dialog can change DeviceId while it is open, so the old value is kept to compare. The open
  // session still belongs to the old line, and only a reset moves it to the new one.
  const int previous = DeviceId;
  ports_.settings_dialog.ShowModal();
  if (DeviceId != previous) {
    ports_.view.ShowMessage(ports_.language.Word("@new_driver"));
    ResetTapi();
  }
}

void TMainform::Info1Click() {
  ports_.view.ShowMessage("Dorvane " + VersionText + "\r" + "phone: " + Vorwahl + Anlage + DUWA);
}

void TMainform::LadeSkin1Click() {
  auto& env = ports_.environment;
  const std::string stored = SettingsFile.ReadText("Program", "Skin", "");
  std::string folder = env.ProgramFolder();
  std::string name;
  if (!stored.empty() && env.FileExists(stored)) {
    // Splits the stored path to preset the file dialog: "C:\skins\blue.skn" gives the folder
    // "C:\skins" and the name "blue.skn". If the stored file is gone, the dialog starts in the
    // program folder with no name.
    const auto slash = stored.find_last_of("\\/");
    folder = slash == std::string::npos ? std::string() : stored.substr(0, slash);
    name = slash == std::string::npos ? stored : stored.substr(slash + 1);
  }
  const auto chosen = ports_.skin.ChooseSkinFile(folder, name);
  if (!chosen) return;
  ports_.skin.LoadSkinFile(*chosen);
  SettingsFile.WriteText("Program", "Skin", *chosen);
}

void TMainform::FormClose() {
  const WindowBounds bounds = ports_.view.GetBounds();
  // Still off-screen means that Timer2Timer has not run. Saving then would overwrite the user's
  // stored place with the hidden one.
  if (bounds.top != kOffScreen) {
    SettingsFile.WriteInteger("Window", "top", bounds.top);
    SettingsFile.WriteInteger("Window", "left", bounds.left);
    SettingsFile.WriteInteger("Window", "width", bounds.width);
    SettingsFile.WriteInteger("Window", "height", bounds.height);
  }
  WriteFirstRunFileSettings(SettingsFile, *this, TimerInterval(TimerId::Timer9),
                            TimerInterval(TimerId::Timer10));
  if (tray_) tray_->Close();
}

void TMainform::FormDestroy() {
  auto& line = ports_.line;
  // The line is closed before the application handle it was opened under, and both are zeroed so
  // that neither is released twice.
  if (LineHandle != 0) line.Close(LineHandle);
  if (LineApp != 0) line.Shutdown(LineApp);
  LineHandle = 0;
  LineApp = 0;
  if (MakeCallerFile && DeleteCallerFile && ports_.environment.FileExists(CallerFileName))
    ports_.environment.RemoveFile(CallerFileName);
}

// ---- TAPI line session --------------------------------------------------------

LineResult TMainform::Negotiate(std::uint32_t device) {
  // Also fills ApiVersion, which DeviceLineName and the opening of the line pass on. A device must
  // therefore be negotiated before it is queried, and the last one negotiated should be the one
  // that is opened.
  return ports_.line.NegotiateApiVersion(LineApp, device, tapi::kLowestVersion, tapi::kHighestVersion,
                                         ApiVersion, ExtensionId);
}

std::optional<std::string> TMainform::DeviceLineName(std::uint32_t device) {
  std::string raw;
  if (ports_.line.GetLineName(LineApp, device, ApiVersion, raw) < 0) return std::nullopt;
  return CleanLineName(raw);
}

void TMainform::ShowTapiError(std::string_view what, LineResult code) {
  ports_.view.SetLabel1("Error " + std::string(what) + " " + TapiCodeText(code));
}

void TMainform::InitTapi() {
  auto& view = ports_.view;
  auto& line = ports_.line;
  view.SetLabel1("TAPI Init .");

  // A temporary line stood in for the user's: look for theirs again.
  if (chosen_line_) {
    DeviceId = chosen_line_->first;
    LineName = chosen_line_->second;
    chosen_line_.reset();
  }

  CallParams = CallParameters{};

  const auto area_code = line.GetLocationAreaCode();
  LocationAreaCode = area_code ? Cut(*area_code, kAreaCodeMax) : std::string();

  std::uint32_t version = tapi::kApiVersion20;
  const LineResult init = line.Initialize(Cut("Dorvane " + VersionText, kAppNameMax), LineApp, DeviceCount, version);
  if (init < 0) {
    // Zeroed so that a later ResetTapi or FormDestroy does not shut down a session that never
    // began.
    LineApp = 0;
    ShowTapiError("lineInitializeEx", init);
    return;
  }
  // Each successful initialisation gets its own tag, which is handed to TAPI when the line is
  // opened; by it, late messages of an earlier session can be told apart.
  ++tapi_session_;
  if (DeviceCount == 0) {
    line.Shutdown(LineApp);
    LineApp = 0;
    view.SetLabel1("No TAPI Devices");
    view.ShowMessage("No TAPI Devices found");
    return;
  }

  const LineResult first = Negotiate(static_cast<std::uint32_t>(DeviceId < 0 ? 0 : DeviceId));
  if (first < 0) return;

  view.SetLabel1("TAPI Init .. ");

  // A name query that fails tells nothing: it is never taken for the name of
  // another line, and never stored.
  const auto stored_device = static_cast<std::uint32_t>(DeviceId);
  // With no line chosen yet, the name of the current device is adopted and stored, so that later
  // starts can find the line by name.
  if ((LineName == kNoLineName || LineName.empty()) && first == 0) {
    if (auto name = DeviceLineName(stored_device)) {
      LineName = std::move(*name);
      if (!LineName.empty()) SettingsFile.WriteText("Dial", "linename", LineName);
    }
  }
  // A failed query leaves nullopt, which equals no name and so starts the search below, even when
  // LineName is empty.
  std::optional<std::string> found = std::string();
  if (first == 0) found = DeviceLineName(stored_device);

  view.SetLabel1("Starting " + LineName);

  // Device ids can shift when drivers come or go, so the name decides. If the line stored as id 2
  // now answers as id 0, DeviceId becomes 0 and is stored; among equal names the lowest id wins.
  if (found != LineName) {
    bool matched = false;
    for (std::uint32_t device = 0; device < DeviceCount; ++device) {
      if (Negotiate(device) != 0) continue;
      if (DeviceLineName(device) == LineName) {
        DeviceId = static_cast<int>(device);
        SettingsFile.WriteInteger("Dial", "linedeviceID", DeviceId);
        matched = true;
        break;
      }
    }
    if (!matched) {
      view.SetLabel1(LineName + " not available");
      view.ShowMessage("TAPI-Device " + LineName + " not found\r" +
                       "Check settings in control panel - phone and modem options. ");
      // The user's line is saved before the two members are overwritten. The temporary line is not
      // written to the settings, so the next start looks for the user's line too.
      chosen_line_.emplace(DeviceId, LineName);
      DeviceId = 0;
      LineName.clear();
      if (Negotiate(0) == 0) {
        LineName = DeviceLineName(0).value_or("");
        // A line whose name TAPI does not tell is named by its id.
        view.ShowMessage("Dorvane uses temporary " + (LineName.empty() ? "ID" + std::to_string(DeviceId) : LineName));
      }
    }
  }

  const auto device = static_cast<std::uint32_t>(DeviceId);
  const std::uint32_t privileges = tapi::kPrivilegeMonitor | tapi::kPrivilegeOwner;
  LineResult opened = line.Open(LineApp, device, LineHandle, ApiVersion, tapi_session_, privileges,
                          tapi::kMediaInteractiveVoice, CallParams);
  // A line that does not accept interactive voice is tried once more as a data modem; any other
  // error is reported without a second attempt.
  if (opened == tapi::kErrInvalMediaMode) {
    opened = line.Open(LineApp, device, LineHandle, ApiVersion, tapi_session_, privileges,
                       tapi::kMediaDataModem, CallParams);
    if (opened < 0) {
      LineHandle = 0;
      view.SetLabel1("Error bei LineOpen");
      view.ShowMessage("Error ID:" + std::to_string(DeviceId) + " " + LineName);
      return;
    }
  } else if (opened < 0) {
    LineHandle = 0;
    ShowTapiError("lineOpen", opened);
    return;
  }
  if (LineHandle == 0) return;

  view.SetLabel1(LineName);

  std::uint32_t states = 0;
  if (line.GetAddressCallInfoStates(LineApp, device, 0, ApiVersion, states) < 0) {
    view.SetPanel1("Error LineGetAddressCaps");
  } else {
    CanReportCalledId = (states & tapi::kCallInfoStateCalledId) != 0;
    CanReportConnectedId = (states & tapi::kCallInfoStateConnectedId) != 0;
  }

  // Reached only with an open line, so make-call requests of other programs are not accepted while
  // there is nothing to dial on.
  line.RegisterRequestRecipient(LineApp, tapi_session_, tapi::kRequestModeMakeCall, true);
}

void TMainform::ChooseLine(int device, std::string name) {
  DeviceId = device;
  LineName = std::move(name);
  // Without this, the next InitTapi would put the earlier line back over the one just chosen.
  chosen_line_.reset();
}

void TMainform::ResetTapi() {
  auto& view = ports_.view;
  // The timers stop before the handles go, because ProcessMessages and the wait below could
  // otherwise let a tick arrive while no session exists.
  StopTimer(TimerId::Timer9);
  StopTimer(TimerId::Timer10);

  StopTimer(TimerId::RequestRetry);
  request_failures_ = 0;

  if (LineHandle != 0) ports_.line.Close(LineHandle);
  if (LineApp != 0) ports_.line.Shutdown(LineApp);
  LineHandle = 0;
  LineApp = 0;

  view.SetLabel1("TAPI-Reset...");
  view.SetButtonEnabled(CallButton::bitbtn1, false);
  view.SetButtonEnabled(CallButton::bitbtn2, false);
  view.SetButtonEnabled(CallButton::bitbtn4, true);
  view.SetButtonEnabled(CallButton::bitbtn3, false);

  ForgetCall();

  const int wait = SettingsFile.ReadInteger("Program", "wait", 0);
  if (wait > 0) {
    view.ProcessMessages();
    view.Sleep(wait);
  }
  view.ProcessMessages();

  InitTapi();

  // Switched off during the reset so that nothing is dialled meanwhile; it comes back only if a
  // number is in the field.
  view.SetButtonEnabled(CallButton::bitbtn2, !view.Edit1Text().empty());
  view.SetButtonEnabled(CallButton::bitbtn4, true);

  // The flags recorded at start-up decide which timers return, also when InitTapi failed.
  if (MakeCallerFile && CallerFileClearingOn) StartTimer(TimerId::Timer9);
  if (CallFilePollingOn) StartTimer(TimerId::Timer10);
}

void TMainform::ForgetCall() {
  // Clearing this together with placing_request_ and placed_awaiting_state_ makes CallIsUnderWay
  // false again; one left set would block Timer1Timer's reset.
  CurrentCall = 0;
  current_call_state_ = 0;
  pending_make_call_ = 0;
  placing_request_ = 0;
  placed_awaiting_state_ = false;
  answer_request_ = {};
  drop_request_ = {};
  IncomingDdeSent = false;
  SetCurrentNumber("");
  SetCalledNumber("");
  CallIsInbound = false;
  // A number still waiting to be dialled is dropped as well, so it does not go out after the
  // reset.
  QueuedDialNumber.clear();
  StatusText.clear();
  LastUrlNumber.clear();
  ports_.view.SetPanel1("");
}

}  // namespace dorvane

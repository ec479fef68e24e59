// Fakes of the dial window's ports for the native tests: each records what
// the model asked of it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "dial_window_ports.h"
#include "mainform.h"
#include "settings_store.h"
#include "telephone_line.h"
#include "tray_form.h"

namespace dorvane::testing {

// Setters store their value in a public field and getters answer from the same fields, so a test
// can both set the window's state and read what the model did to it.
class FakeView : public DialWindowView {
 public:
  // The histories keep texts that a later call overwrites, so a message shown only briefly can
  // still be checked.
  std::vector<std::string> label1_history, panel1_history;
  std::string label1, panel1;
  // A button has an entry only after the model has set it. A missing entry therefore means "never
  // touched", which differs from a stored false.
  std::map<CallButton, bool> enabled, visible;
  std::map<CallButton, std::string> button_hints;
  std::string edit1;
  std::vector<std::string> edit1_items;
  bool shown = false;
  WindowBounds bounds{0, 0, 297, 197};
  int toolbar_width = 140;
  // -1 marks a value the model has not set yet.
  int toolbar_left = -1;
  int edit1_width = -1;
  bool hints = false;
  bool minimized = false;
  int restores = 0;
  std::vector<std::string> messages;
  std::vector<std::string> questions;
  bool answer_yes = false;
  std::vector<std::string> events;  // "process", "sleep 300", "close", "terminate"

  void SetLabel1(const std::string& text) override {
    label1 = text;
    label1_history.push_back(text);
  }
  void SetPanel1(const std::string& text) override {
    panel1 = text;
    panel1_history.push_back(text);
  }
  void SetButtonEnabled(CallButton b, bool on) override { enabled[b] = on; }
  void SetButtonVisible(CallButton b, bool on) override { visible[b] = on; }
  // Uses find because operator[] would insert an entry and is not allowed in a const method. A
  // button that was never set counts as disabled.
  bool IsButtonEnabled(CallButton b) const override {
    auto it = enabled.find(b);
    return it != enabled.end() && it->second;
  }
  void SetButtonHint(CallButton b, const std::string& text) override { button_hints[b] = text; }
  // What happens during a message pump (WaitPumping, ProcessMessages).
  std::function<void()> on_process;
  std::string Edit1Text() const override { return edit1; }
  void SetEdit1Text(const std::string& text) override { edit1 = text; }
  void SetEdit1Items(const std::vector<std::string>& items) override { edit1_items = items; }
  bool IsVisible() const override { return shown; }
  void SetVisible(bool on) override { shown = on; }
  WindowBounds GetBounds() const override { return bounds; }
  void SetBounds(const WindowBounds& b) override { bounds = b; }
  int ToolBarWidth() const override { return toolbar_width; }
  void SetToolBarLeft(int left) override { toolbar_left = left; }
  void SetEdit1Width(int width) override { edit1_width = width; }
  void SetShowHints(bool on) override { hints = on; }
  bool IsApplicationMinimized() const override { return minimized; }
  // Counts the call even when the window was not minimized, so a needless restore shows up in the
  // number.
  void RestoreApplication() override {
    minimized = false;
    ++restores;
  }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  // What happens while a question stands (its box pumps messages).
  std::function<void()> on_ask;
  bool AskYesNo(const std::string& text) override {
    questions.push_back(text);
    // The hook runs before answer_yes is read, so it can still change the answer to the question
    // being asked.
    if (on_ask) on_ask();
    return answer_yes;
  }
  void ProcessMessages() override {
    events.push_back("process");
    // The hook stays installed and runs on every pump. One that leads to another ProcessMessages
    // call runs nested unless it resets on_process or guards itself.
    if (on_process) on_process();
  }
  // Takes no real time and does not move the clock of FakeTimers; only readings of TickCount do
  // that.
  void Sleep(int ms) override { events.push_back("sleep " + std::to_string(ms)); }
  void Close() override { events.push_back("close"); }
  void Terminate() override { events.push_back("terminate"); }
};

// No timer fires by itself: a test calls the handler when it wants a tick. Starting a running
// timer replaces its interval, and stopping one that is not running does nothing.
class FakeTimers : public TimerPort {
 public:
  std::map<TimerId, int> running;  // id -> interval
  // The start value lies 256 below the wrap. With a step of 10 the 27th reading returns 4, and
  // only unsigned subtraction gives the right elapsed time: 4 - 0xFFFFFF00 = 260.
  std::uint32_t ticks = 0xFFFFFF00u;  // close to the wrap-around
  std::uint32_t tick_step = 10;       // each reading advances the clock
  void Start(TimerId id, int interval_ms) override { running[id] = interval_ms; }
  void Stop(TimerId id) override { running.erase(id); }
  // Returns the value before the step, so the first reading equals ticks. Because each reading
  // advances the clock, a loop that waits for a time span ends without real waiting; with
  // tick_step 0 it would not.
  std::uint32_t TickCount() override {
    const std::uint32_t now = ticks;
    ticks += tick_step;
    return now;
  }
  bool IsRunning(TimerId id) const { return running.count(id) != 0; }
};

class FakeEnvironment : public Environment {
 public:
  WindowBounds screen{0, 0, 1280, 1024};
  std::string folder = "C:\\Programs\\Dorvane";
  // FileExists looks only here and the read methods look only in contents, so a file that should
  // both exist and be readable needs an entry in each.
  std::set<std::string> files;
  std::map<std::string, std::vector<std::string>> contents;
  bool read_fails = false;
  bool start_succeeds = true;
  bool wow64 = false;
  std::vector<std::string> started;  // "path|folder"
  std::vector<std::string> deleted;

  WindowBounds VirtualScreen() const override { return screen; }
  std::string ProgramFolder() const override { return folder; }
  bool FileExists(const std::string& path) const override { return files.count(path) != 0; }
  bool ReadLines(const std::string& path, std::vector<std::string>& lines) const override {
    auto it = contents.find(path);
    if (it == contents.end()) return false;
    // Appends to what the caller already has in lines. With read_fails set the lines are still
    // added before false is returned, like a read that breaks off late.
    for (const auto& line : it->second) lines.push_back(line);
    return !read_fails;
  }
  bool RemoveFile(const std::string& path) override {
    // A refused deletion is not recorded. Past this point the path is recorded even if files does
    // not hold it, and the result is then false.
    if (delete_fails) return false;
    deleted.push_back(path);
    return files.erase(path) != 0;
  }
  bool StartProgram(const std::string& path, const std::string& working_folder) override {
    // Recorded before the result is known, so a failed start appears in the list too.
    started.push_back(path + "|" + working_folder);
    return start_succeeds;
  }
  bool IsWow64Process() const override { return wow64; }
  std::set<std::string> locked;  // files another program holds open
  bool delete_fails = false;
  bool ReadFirstLineExclusive(const std::string& path, std::string& line) override {
    // Unlike ReadLines, a failure here leaves the caller's text untouched. An empty file is no
    // failure: it gives an empty line and true.
    if (locked.count(path) || read_fails) return false;
    auto it = contents.find(path);
    if (it == contents.end()) return false;
    line = it->second.empty() ? std::string() : it->second.front();
    return true;
  }
};

// One line device of the fake TAPI.
struct FakeDevice {
  std::string name;             // raw bytes of the line-name field
  // For the result fields 0 is success and a negative value is the error to return. TAPI error
  // codes have the top bit set and so read as negative numbers.
  LineResult negotiate = 0;           // result of lineNegotiateAPIVersion
  LineResult dev_caps = 0;            // result of lineGetDevCaps
  LineResult open_voice = 0;          // lineOpen with interactive voice
  LineResult open_data = 0;           // lineOpen with data modem
  LineResult address_caps = 0;        // lineGetAddressCaps
  std::uint32_t call_info_states = 0;
  std::string provider;         // raw bytes of the provider-info field
  // A failure of the next negotiation or lineGetDevCaps only (0: none).
  LineResult negotiate_once = 0;
  LineResult dev_caps_once = 0;
};

// What the fake TAPI answers to one lineTranslateAddress.
struct FakeTranslation {
  LineResult result = 0;
  std::optional<std::string> dialable;  // nullopt: no dialable string filled
  std::uint32_t translate_results = 0;
};

// Methods that stand for a TAPI function log their call first, so failed calls appear in calls as
// well. Output parameters are written only on success, and numbers in the log are decimal, handles
// included.
class FakeLine : public TelephoneLine {
 public:
  std::vector<FakeDevice> devices;
  // Answers of lineTranslateAddress by (input, options); any other input
  // fails with LINEERR_INVALADDRESS.
  std::map<std::pair<std::string, std::uint32_t>, FakeTranslation> translations;
  std::optional<std::string> area_code = std::string("0711");
  LineResult initialize_result = 0;
  std::vector<std::string> calls;  // every entry point, in order
  // These three hold the arguments of the latest Open, even if that call failed; a second attempt
  // with another media mode overwrites the first.
  std::uintptr_t open_instance = 0;
  std::uint32_t open_media = 0;
  std::uint32_t open_privileges = 0;
  std::string app_name;
  // Counts up with each successful Initialize, so a second start gets 0x101 and the log shows
  // which handle was shut down: "lineShutdown 256" or "lineShutdown 257". Applications, lines and
  // calls start at different numbers, which makes a mixed-up handle visible.
  LineAppHandle next_app = 0x100;

  std::optional<std::string> GetLocationAreaCode() override {
    calls.push_back("tapiGetLocationInfo");
    return area_code;
  }
  LineResult Initialize(const std::string& name, LineAppHandle& app, std::uint32_t& count,
                  std::uint32_t& version) override {
    calls.push_back("lineInitializeEx");
    app_name = name;
    // Returns before a handle is used up, so a failed start does not shift the numbers of later
    // ones.
    if (initialize_result < 0) return initialize_result;
    app = next_app++;
    count = static_cast<std::uint32_t>(devices.size());
    version = tapi::kApiVersion20;
    return 0;
  }
  LineResult NegotiateApiVersion(LineAppHandle, std::uint32_t device, std::uint32_t, std::uint32_t,
                           std::uint32_t& version, ExtensionIdentifier&) override {
    calls.push_back("lineNegotiateAPIVersion " + std::to_string(device));
    if (device >= devices.size()) return static_cast<LineResult>(0x80000031u);  // bad device id
    // exchange reads the one-time failure and sets it to 0 in the same step. The first attempt
    // gets this error, and the next one falls through to the lasting result in negotiate.
    if (const LineResult once = std::exchange(devices[device].negotiate_once, 0); once < 0) return once;
    if (devices[device].negotiate < 0) return devices[device].negotiate;
    // The version differs per device so that the log shows whether a device was opened with its
    // own: device 0 gives 131072 and device 1 gives 131073.
    version = 0x00020000 + device;
    return 0;
  }
  LineResult GetLineName(LineAppHandle, std::uint32_t device, std::uint32_t, std::string& name) override {
    calls.push_back("lineGetDevCaps " + std::to_string(device));
    if (device >= devices.size()) return static_cast<LineResult>(0x80000031u);
    if (const LineResult once = std::exchange(devices[device].dev_caps_once, 0); once < 0) return once;
    if (devices[device].dev_caps < 0) return devices[device].dev_caps;
    name = devices[device].name;
    return 0;
  }
  LineResult GetDeviceTexts(LineAppHandle app, std::uint32_t device, std::uint32_t version, std::string& name,
                            std::string& provider) override {
    // Goes through GetLineName, so it logs the same "lineGetDevCaps" entry and also uses up
    // dev_caps_once. On failure the provider text stays as it was.
    const LineResult result = GetLineName(app, device, version, name);
    if (result == 0) provider = devices[device].provider;
    return result;
  }
  LineResult config_dialog_result = 0;
  LineResult ConfigDialog(std::uint32_t device, std::uintptr_t owner, const std::string& device_class) override {
    calls.push_back("lineConfigDialog " + std::to_string(device) + " owner " + std::to_string(owner) + " class \"" +
                    device_class + "\"");
    return config_dialog_result;
  }
  LineResult Open(LineAppHandle, std::uint32_t device, LineDeviceHandle& line, std::uint32_t version,
            std::uintptr_t instance, std::uint32_t privileges, std::uint32_t media,
            const CallParameters&) override {
    calls.push_back("lineOpen " + std::to_string(device) + " media " + std::to_string(media) + " version " +
                    std::to_string(version));
    // Stored ahead of the checks so that a test can see what was asked for when the open is
    // refused.
    open_instance = instance;
    open_media = media;
    open_privileges = privileges;
    if (device >= devices.size()) return static_cast<LineResult>(0x80000031u);
    // Only the lasting failure counts here. A device that failed once through negotiate_once can
    // still be opened.
    if (devices[device].negotiate < 0) return devices[device].negotiate;  // no version agreed
    // The comparison is for exactly the data modem mode; a combination of modes takes the
    // open_voice result.
    const LineResult result = media == tapi::kMediaDataModem ? devices[device].open_data : devices[device].open_voice;
    if (result < 0) return result;
    // The handle tells the device: device 2 gets 0x502, which the log writes as "lineClose 1282".
    line = 0x500 + device;
    return 0;
  }
  LineResult GetAddressCallInfoStates(LineAppHandle, std::uint32_t device, std::uint32_t, std::uint32_t,
                                std::uint32_t& states) override {
    calls.push_back("lineGetAddressCaps " + std::to_string(device));
    if (devices[device].address_caps < 0) return devices[device].address_caps;
    // The caller's states are written only after the error check, so a failed query leaves the
    // previous value in place.
    states = devices[device].call_info_states;
    return 0;
  }
  LineResult RegisterRequestRecipient(LineAppHandle, std::uintptr_t, std::uint32_t mode, bool enable) override {
    calls.push_back("lineRegisterRequestRecipient " + std::to_string(mode) + " " + (enable ? "1" : "0"));
    return 0;
  }
  LineResult TranslateAddress(LineAppHandle, std::uint32_t device, std::uint32_t, const std::string& input,
                              std::uint32_t, std::uint32_t options, std::optional<std::string>& dialable,
                              std::uint32_t& translate_results) override {
    calls.push_back("lineTranslateAddress " + std::to_string(device) + " " + std::to_string(options) + " " + input);
    // Input and options must both match exactly. The same number asked with other options is a
    // separate entry and fails if the test has not added it.
    const auto found = translations.find({input, options});
    if (found == translations.end()) return static_cast<LineResult>(0x80000010u);  // LINEERR_INVALADDRESS
    if (found->second.result < 0) return found->second.result;
    // May be nullopt although the call succeeds, so a caller has to check the string as well as
    // the result.
    dialable = found->second.dialable;
    translate_results = found->second.translate_results;
    return 0;
  }
  // ---- calls ----
  LineResult make_call_result = 1;  // request id, or a LINEERR_ code
  CallHandle next_call = 0x700;
  // GetCallInfo fails with an invalid handle for a call not listed here, so a test must add the
  // handle before the model asks for it.
  std::map<CallHandle, CallIds> call_ids;  // what lineGetCallInfo reports
  LineResult call_info_result = 0;
  // A positive result is a request id, meaning that TAPI has accepted the request and reports its
  // outcome later in a reply message. The fake sends no such message; the test has to deliver it.
  LineResult answer_result = 1, drop_result = 1, accept_result = 1;
  std::vector<std::string> requests;  // pending make-call requests
  std::vector<LineResult> get_request_errors;  // lineGetRequest fails with these first, one per call
  LineResult MakeCall(LineDeviceHandle line, CallHandle& call, const std::string& dest, std::uint32_t country,
                      const CallParameters&) override {
    calls.push_back("lineMakeCall " + std::to_string(line) + " " + dest + " " + std::to_string(country));
    // A refused call takes no handle and leaves the caller's variable alone, so the next
    // successful call still gets the next number in line.
    if (make_call_result < 0) return make_call_result;
    call = next_call++;
    return make_call_result;
  }
  LineResult Accept(CallHandle call) override {
    calls.push_back("lineAccept " + std::to_string(call));
    return accept_result;
  }
  LineResult Answer(CallHandle call) override {
    calls.push_back("lineAnswer " + std::to_string(call));
    return answer_result;
  }
  LineResult Drop(CallHandle call) override {
    calls.push_back("lineDrop " + std::to_string(call));
    return drop_result;
  }
  LineResult SetCallPrivilege(CallHandle call, std::uint32_t privilege) override {
    calls.push_back("lineSetCallPrivilege " + std::to_string(call) + " " + std::to_string(privilege));
    return 0;
  }
  LineResult GetCallInfo(CallHandle call, CallIds& ids) override {
    calls.push_back("lineGetCallInfo " + std::to_string(call));
    // This general failure goes first and hides whatever call_ids holds for the handle.
    if (call_info_result < 0) return call_info_result;
    auto it = call_ids.find(call);
    if (it == call_ids.end()) return static_cast<LineResult>(0x80000018u);  // invalid call handle
    ids = it->second;
    return 0;
  }
  LineResult DeallocateCall(CallHandle call) override {
    calls.push_back("lineDeallocateCall " + std::to_string(call));
    return 0;
  }
  LineResult GetRequest(LineAppHandle, std::uint32_t mode, std::string& destination) override {
    calls.push_back("lineGetRequest " + std::to_string(mode));
    // Errors are served before requests and take none away. With one error and the request "0711"
    // queued, the first call returns the error, the second gives "0711" and the third returns
    // kErrNoRequest.
    if (!get_request_errors.empty()) {
      const LineResult error = get_request_errors.front();
      get_request_errors.erase(get_request_errors.begin());
      return error;
    }
    if (requests.empty()) return tapi::kErrNoRequest;
    destination = requests.front();
    requests.erase(requests.begin());
    return 0;
  }
  // The calls whose text begins with `prefix`.
  std::vector<std::string> CallsOf(std::string_view prefix) const {
    std::vector<std::string> out;
    for (const auto& c : calls) {
      // rfind with position 0 can match only at the start, so a prefix found later in an entry
      // does not count.
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    }
    return out;
  }

  LineResult Close(LineDeviceHandle line) override {
    calls.push_back("lineClose " + std::to_string(line));
    return 0;
  }
  LineResult Shutdown(LineAppHandle app) override {
    calls.push_back("lineShutdown " + std::to_string(app));
    return 0;
  }
};

class FakeSkin : public SkinPort {
 public:
  std::vector<std::string> loaded;
  // Empty until the model sets the style, so a test can tell "not set" from "set to false".
  std::optional<bool> vista;
  std::optional<std::string> choice;
  std::string dialog_folder, dialog_name;
  void LoadSkinFile(const std::string& path) override { loaded.push_back(path); }
  void SetUseVistaStyle(bool on) override { vista = on; }
  std::optional<std::string> ChooseSkinFile(const std::string& folder, const std::string& name) override {
    dialog_folder = folder;
    dialog_name = name;
    // The default nullopt stands for a dialog left without a choice; folder and name are recorded
    // either way.
    return choice;
  }
};

class FakeLanguage : public LanguagePort {
 public:
  int asked = 0;
  int choice = -1;  // what the chooser returns; -1 means cancel
  std::optional<int> applied;
  int ChooseLanguage(int current) override {
    ++asked;
    // Cancel hands back the current language: with current 1 and choice -1 the result is 1, which
    // the caller cannot tell from choosing 1 again. asked shows that the question was put.
    return choice < 0 ? current : choice;
  }
  void ApplyLanguage(int language) override { applied = language; }
  // Returns the id in angle brackets, so an expected text names the word that was looked up and
  // does not depend on a translation.
  std::string Word(std::string_view id) const override { return "<" + std::string(id) + ">"; }
};

class FakePublisher : public NumberPublisher {
 public:
  // Both kinds of number share one list, which keeps their order relative to each other.
  std::vector<std::string> published;
  void PublishCurrentNumber(const std::string& n) override { published.push_back("CURRENTNUMBER=" + n); }
  void PublishCalledNumber(const std::string& n) override { published.push_back("CALLEDNUMBER=" + n); }
};

class FakeSettingsDialog : public SettingsDialogHost {
 public:
  int first_start = 0;
  int modal = 0;
  std::function<void()> on_modal;
  void ShowForFirstStart() override { ++first_start; }
  void ShowModal() override {
    ++modal;
    // Runs while the dialog counts as open, so a test can change settings here as a user would
    // before ShowModal returns.
    if (on_modal) on_modal();
  }
};

class FakeRegistrations : public StartupRegistrations {
 public:
  // One shared list, so the order of the registrations can be checked as well as their number.
  std::vector<std::string> done;
  void RegisterAddins() override { done.push_back("addins"); }
  void RegisterProtocols() override { done.push_back("protocols"); }
  void RegisterHotkeys() override { done.push_back("hotkeys"); }
};

class FakeTrayView : public TrayFormView {
 public:
  int left = 0, top = 0;
  bool shown = true;
  bool timer1 = false;
  int closes = 0;
  void SetPosition(int l, int t) override {
    left = l;
    top = t;
  }
  void SetVisible(bool on) override { shown = on; }
  // The interval is not kept; only whether the timer runs can be checked.
  void StartTimer1(int) override { timer1 = true; }
  void StopTimer1() override { timer1 = false; }
  void Close() override { ++closes; }
};

// A dial window and a tray form over fakes, as the program body wires them.
struct DialFixture {
  // Members are built in this order and destroyed in reverse. The store needs the backend, and
  // tray and form need the store and the fakes, so those two must stay last.
  MemorySettingsBackend backend;
  SettingsStore store{backend};
  FakeView view;
  FakeTimers timers;
  FakeEnvironment env;
  FakeLine line;
  FakeSkin skin;
  FakeLanguage language;
  FakePublisher publisher;
  FakeSettingsDialog dialog;
  FakeRegistrations registrations;
  FakeTrayView tray_view;
  TForm2 tray{store, tray_view};
  TMainform form{store, MainformPorts{view, timers, env, line, skin, language, publisher, dialog, registrations}};

  DialFixture() {
    // Tray and form refer to each other, so they can be linked only once both exist. Both links
    // are in place before FormCreate runs. No start-up method of form is called here; a test does
    // that after preparing the fakes.
    tray.AttachDialWindow(form);
    form.AttachTrayForm(tray);
    tray.FormCreate();
  }
  // A user who has chosen everything: the settings prompts stay away.
  void SetUpKnownUser() {
    // Must be called before the code under test reads these values, since it only writes them to
    // the store.
    store.WriteInteger("Program", "language", 1);
    store.WriteText("Nummern", "Anlage", "12345");
  }
};

// ---- the hooks of the call logic ----------------------------------------------

// Records every hook call as one line of text, in order, in a shared log.
class FakeCallHooks : public CallEventPort,
                      public CallerFilePort,
                      public IncomingCallPort,
                      public CallerWebPagePort,
                      public ClipboardPort {
 public:
  // All the roles write to this one list, so a test can compare the order of steps across
  // different ports.
  std::vector<std::string> log;
  bool caller_file_ok = true;
  std::optional<std::string> clipboard;
  // Runs inside the named hook ("onidle", "ProcessIncomingCall", ...): lets a
  // test deliver a line message while the hook "pumps".
  std::map<std::string, std::function<void()>> during;

  // Strings are quoted so that types stay apart in the log: the number 5 gives 5 and the text "5"
  // gives '5'. The last line relies on bool being the only kind left, as std::get throws for
  // another.
  static std::string Arg(const CallEventArg& a) {
    if (const auto* n = std::get_if<std::int64_t>(&a)) return std::to_string(*n);
    if (const auto* t = std::get_if<std::string>(&a)) return "'" + *t + "'";
    return std::get<bool>(a) ? "true" : "false";
  }
  void Run(const std::string& name) {
    auto it = during.find(name);
    if (it == during.end()) return;
    // The action is moved out and its entry erased before it runs. It therefore runs once, a
    // nested call of the same hook does not start it again, and it may install a new action under
    // its own name.
    auto action = std::move(it->second);
    during.erase(it);
    action();
  }
  void FireCallEvent(std::string_view name, const std::vector<CallEventArg>& args) override {
    std::string line(name);
    for (const auto& a : args) line += " " + Arg(a);
    // Logged before the action runs, so entries made by messages delivered inside the hook follow
    // the hook's own entry.
    log.push_back(line);
    Run(std::string(name));
  }
  bool WriteCallerFile(const std::string& number) override {
    // The attempt is logged even when caller_file_ok makes it fail.
    log.push_back("WriteCallerFile " + number);
    return caller_file_ok;
  }
  void WriteCalledNumber(const std::string& dial_string) override { log.push_back("WriteCalledNumber " + dial_string); }
  void Timer9Timer() override { log.push_back("Timer9Timer"); }
  void ProcessIncomingCall() override {
    log.push_back("ProcessIncomingCall");
    Run("ProcessIncomingCall");
  }
  void ChooseIncomingDde(const std::string& number, const std::string& reported) override {
    // The reported number appears only if it differs: "0711" for both gives "ChooseIncomingDde
    // 0711", while an empty reported text gives "ChooseIncomingDde 0711 as ''".
    log.push_back("ChooseIncomingDde " + number + (reported == number ? "" : " as '" + reported + "'"));
    Run("ChooseIncomingDde");
  }
  void SendEndCallDde() override {
    log.push_back("SendEndCallDde");
    Run("SendEndCallDde");
  }
  // The prefix shows in a later OpenCallerUrl entry that the text went through the expansion
  // first. The expansion itself is not logged.
  std::string ExpandCallPlaceholders(const std::string& text) override { return "expanded:" + text; }
  void OpenCallerUrl(const std::string& url) override {
    log.push_back("OpenCallerUrl " + url);
    Run("OpenCallerUrl");
  }
  std::optional<std::string> Text() override { return clipboard; }

  // The same object fills all five roles, each pointer converting to its own base class. The
  // pointers do not own it, so this fake must outlive whatever uses the ports.
  CallPorts Ports() { return CallPorts{this, this, this, this, this}; }
  // The entries that begin with `prefix`.
  std::vector<std::string> Of(std::string_view prefix) const {
    std::vector<std::string> out;
    for (const auto& l : log) {
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    }
    return out;
  }
};

}  // namespace dorvane::testing

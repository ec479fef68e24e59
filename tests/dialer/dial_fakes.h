// Fakes of the dial window's ports for the native tests: each records what
// the model asked of it.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dial_window_ports.h"
#include "mainform.h"
#include "settings_store.h"
#include "telephone_line.h"
#include "tray_form.h"

namespace dorvane::testing {

class FakeView : public DialWindowView {
 public:
  std::vector<std::string> label1_history;
  std::string label1, panel1;
  std::map<CallButton, bool> enabled, visible;
  std::string edit1;
  std::vector<std::string> edit1_items;
  bool shown = false;
  WindowBounds bounds{0, 0, 297, 197};
  int toolbar_width = 140;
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
  void SetPanel1(const std::string& text) override { panel1 = text; }
  void SetButtonEnabled(CallButton b, bool on) override { enabled[b] = on; }
  void SetButtonVisible(CallButton b, bool on) override { visible[b] = on; }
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
  void RestoreApplication() override {
    minimized = false;
    ++restores;
  }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  bool AskYesNo(const std::string& text) override {
    questions.push_back(text);
    return answer_yes;
  }
  void ProcessMessages() override { events.push_back("process"); }
  void Sleep(int ms) override { events.push_back("sleep " + std::to_string(ms)); }
  void Close() override { events.push_back("close"); }
  void Terminate() override { events.push_back("terminate"); }
};

class FakeTimers : public TimerPort {
 public:
  std::map<TimerId, int> running;  // id -> interval
  void Start(TimerId id, int interval_ms) override { running[id] = interval_ms; }
  void Stop(TimerId id) override { running.erase(id); }
  bool IsRunning(TimerId id) const { return running.count(id) != 0; }
};

class FakeEnvironment : public Environment {
 public:
  WindowBounds screen{0, 0, 1280, 1024};
  std::string folder = "C:\\Programs\\Dorvane";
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
    for (const auto& line : it->second) lines.push_back(line);
    return !read_fails;
  }
  bool RemoveFile(const std::string& path) override {
    deleted.push_back(path);
    return files.erase(path) != 0;
  }
  bool StartProgram(const std::string& path, const std::string& working_folder) override {
    started.push_back(path + "|" + working_folder);
    return start_succeeds;
  }
  bool IsWow64Process() const override { return wow64; }
};

// One line device of the fake TAPI.
struct FakeDevice {
  std::string name;             // raw bytes of the line-name field
  LineResult negotiate = 0;           // result of lineNegotiateAPIVersion
  LineResult dev_caps = 0;            // result of lineGetDevCaps
  LineResult open_voice = 0;          // lineOpen with interactive voice
  LineResult open_data = 0;           // lineOpen with data modem
  LineResult address_caps = 0;        // lineGetAddressCaps
  std::uint32_t call_info_states = 0;
};

class FakeLine : public TelephoneLine {
 public:
  std::vector<FakeDevice> devices;
  std::optional<std::string> area_code = std::string("0711");
  LineResult initialize_result = 0;
  std::vector<std::string> calls;  // every entry point, in order
  std::uintptr_t open_instance = 0;
  std::uint32_t open_media = 0;
  std::uint32_t open_privileges = 0;
  std::string app_name;
  LineAppHandle next_app = 0x100;

  std::optional<std::string> GetLocationAreaCode() override {
    calls.push_back("tapiGetLocationInfo");
    return area_code;
  }
  LineResult Initialize(const std::string& name, LineAppHandle& app, std::uint32_t& count,
                  std::uint32_t& version) override {
    calls.push_back("lineInitializeEx");
    app_name = name;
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
    if (devices[device].negotiate < 0) return devices[device].negotiate;
    version = 0x00020000 + device;
    return 0;
  }
  LineResult GetLineName(LineAppHandle, std::uint32_t device, std::uint32_t, std::string& name) override {
    calls.push_back("lineGetDevCaps " + std::to_string(device));
    if (device >= devices.size()) return static_cast<LineResult>(0x80000031u);
    if (devices[device].dev_caps < 0) return devices[device].dev_caps;
    name = devices[device].name;
    return 0;
  }
  LineResult Open(LineAppHandle, std::uint32_t device, LineDeviceHandle& line, std::uint32_t version,
            std::uintptr_t instance, std::uint32_t privileges, std::uint32_t media,
            const CallParameters&) override {
    calls.push_back("lineOpen " + std::to_string(device) + " media " + std::to_string(media) + " version " +
                    std::to_string(version));
    open_instance = instance;
    open_media = media;
    open_privileges = privileges;
    if (device >= devices.size()) return static_cast<LineResult>(0x80000031u);
    if (devices[device].negotiate < 0) return devices[device].negotiate;  // no version agreed
    const LineResult result = media == tapi::kMediaDataModem ? devices[device].open_data : devices[device].open_voice;
    if (result < 0) return result;
    line = 0x500 + device;
    return 0;
  }
  LineResult GetAddressCallInfoStates(LineAppHandle, std::uint32_t device, std::uint32_t, std::uint32_t,
                                std::uint32_t& states) override {
    calls.push_back("lineGetAddressCaps " + std::to_string(device));
    if (devices[device].address_caps < 0) return devices[device].address_caps;
    states = devices[device].call_info_states;
    return 0;
  }
  LineResult RegisterRequestRecipient(LineAppHandle, std::uintptr_t, std::uint32_t mode, bool enable) override {
    calls.push_back("lineRegisterRequestRecipient " + std::to_string(mode) + " " + (enable ? "1" : "0"));
    return 0;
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
  std::optional<bool> vista;
  std::optional<std::string> choice;
  std::string dialog_folder, dialog_name;
  void LoadSkinFile(const std::string& path) override { loaded.push_back(path); }
  void SetUseVistaStyle(bool on) override { vista = on; }
  std::optional<std::string> ChooseSkinFile(const std::string& folder, const std::string& name) override {
    dialog_folder = folder;
    dialog_name = name;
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
    return choice < 0 ? current : choice;
  }
  void ApplyLanguage(int language) override { applied = language; }
  std::string Word(std::string_view id) const override { return "<" + std::string(id) + ">"; }
};

class FakePublisher : public NumberPublisher {
 public:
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
    if (on_modal) on_modal();
  }
};

class FakeRegistrations : public StartupRegistrations {
 public:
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
  void StartTimer1(int) override { timer1 = true; }
  void StopTimer1() override { timer1 = false; }
  void Close() override { ++closes; }
};

// A dial window and a tray form over fakes, as the program body wires them.
struct DialFixture {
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
    tray.AttachDialWindow(form);
    form.AttachTrayForm(tray);
    tray.FormCreate();
  }
  // A user who has chosen everything: the settings prompts stay away.
  void SetUpKnownUser() {
    store.WriteInteger("Program", "language", 1);
    store.WriteText("Nummern", "Anlage", "12345");
  }
};

}  // namespace dorvane::testing

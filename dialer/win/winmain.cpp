// The program body of Dorvane.exe: one copy per user and title, then the tray
// form, then the dial window, then the message loop.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <utility>

#include "automation_events.h"
#include "automation_target.h"
#include "dial_window_call_host.h"
#include "dial_window_ports.h"
#include "hotkeys.h"
#include "incoming_call_wiring.h"
#include "language.h"
#include "mainform.h"
#include "tray_form.h"
#include "win/browser_win.h"
#include "win/caller_file_win.h"
#include "win/com_server.h"
#include "win/dde_client.h"
#include "win/dde_server.h"
#include "win/dial_window_controls.h"
#include "win/exception_guard.h"
#include "win/hotkeys_win.h"
#include "win/launcher_win.h"
#include "win/main_window.h"
#include "win/platform_win.h"
#include "win/protocol_registrations_win.h"
#include "win/registry_settings.h"
#include "win/settings_dialog_win.h"
#include "win/single_instance.h"
#include "win/tapi_line_win.h"
#include "win/tray_window.h"
#include "win/wide.h"

namespace {

using namespace dorvane;
using namespace dorvane::win;

// "Sprache wechseln...": the message box and the normal end of the program.
class LanguageSwitch final : public LanguageSwitchPort {
 public:
  LanguageSwitch(MainWindow& window, LanguagePort& languages) : window_(window), languages_(languages) {}
  int ChooseLanguage(int program_language) override { return languages_.ChooseLanguage(program_language); }
  void ShowMessage(const std::string& text) override { window_.ShowMessage(text); }
  void Terminate() override { PostMessageW(window_.Handle(), WM_CLOSE, 0, 0); }

 private:
  MainWindow& window_;
  LanguagePort& languages_;
};

// Runs its work when it goes out of scope.
template <typename Work>
class AtExit {
 public:
  explicit AtExit(Work work) : work_(std::move(work)) {}
  AtExit(const AtExit&) = delete;
  AtExit& operator=(const AtExit&) = delete;
  ~AtExit() { work_(); }

 private:
  Work work_;
};

// "REGSERVER" and "UNREGSERVER": only the registration, before any window.
// They register no class object, so they also work while Dorvane runs.
int RegisterOrUnregister(ComStartMode mode) {
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 2;
  const HRESULT hr = mode == ComStartMode::RegServer ? RegisterComServer() : UnregisterComServer();
  CoUninitialize();
  return SUCCEEDED(hr) ? 0 : 1;
}

// The main thread's single-threaded apartment for the program's run.
struct ComApartment {
  HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ComApartment() = default;
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  ~ComApartment() {
    if (SUCCEEDED(result)) CoUninitialize();
  }
};

int Run(HINSTANCE instance) {
  const ComStartMode mode = ComStartModeFromCommandLine();
  if (mode == ComStartMode::RegServer || mode == ComStartMode::UnregServer) return RegisterOrUnregister(mode);

  // Nothing is registered with COM or DDE before this check.
  XJustOne just_one(Narrow(kApplicationTitle));
  if (!just_one.Loaded()) return 0;
  ComApartment apartment;
  if (FAILED(apartment.result)) return 1;

  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);

  RegistrySettingsBackend backend(HKEY_CURRENT_USER, L"Software\\CTI\\Dorvane");
  SettingsStore settings(backend);
  // The start reads most settings at once: their section keys stay open
  // until the message loop runs.
  backend.HoldSectionKeys(true);

  TrayWindow tray_window;
  if (!tray_window.Create(instance)) return 1;
  TForm2 tray(settings, tray_window);
  tray_window.Attach(tray);
  const AtExit tray_window_goes([&] { tray_window.Destroy(); });
  tray.FormCreate();

  MainWindow dial_window;
  if (!dial_window.Create(instance, tray_window.Handle())) return 1;
  just_one.RecordWindow(dial_window.Handle());

  // Started by COM, the program ends with the last automation object (once
  // no call is current).
  ComServer com(mode, [] { PostQuitMessage(0); });
  TMainform* model = nullptr;
  TapiLine line([&model, &com](const LineMessage& message) {
    if (model) model->LineCallback(message);
    if (model && !model->CallIsUnderWay()) com.Server().CallWentIdle();
  });
  WinEnvironment environment;
  WinSkins skins(dial_window.Handle());
  WinLanguages languages(dial_window.Handle(), tray_window.Handle(), tray_window.PopupMenu(),
                         [&tray_window](const std::wstring& tip) { tray_window.SetTip(tip); });
  // The DDE server publishes the numbers from the start; it is registered
  // once the dial window has been created.
  DdeServer publisher;
  SettingsDialogWin settings_dialog(instance, dial_window);
  WinStartupRegistrations registrations(settings, environment, languages);

  TMainform form(settings, MainformPorts{dial_window, dial_window, environment, line, skins, languages, publisher,
                                         settings_dialog, registrations});
  model = &form;
  settings_dialog.Attach(form);
  registrations.AttachDialWindow(form);
  WinClipboard clipboard;
  CallPorts call_ports;
  call_ports.clipboard = &clipboard;
  // The call events go to every live automation object.
  AutomationEventPort automation_events(com.Server());
  call_ports.events = &automation_events;
  // Incoming calls: the caller-ID file, the outgoing DDE and the caller web page.
  DialWindowCallHost call_host(form);
  CallerFileSystemWin caller_files;
  CallerFile caller_file(form, settings, caller_files, call_host, call_host);
  DdeClient dde_client;
  IncomingDde incoming_dde(form, dde_client, call_host, call_host, form.IncomingDdeSent);
  ShellLauncher launcher;
  AutomationBrowserFactory browsers;
  CallerUrl caller_url(form, launcher, browsers, call_host);
  IncomingCallModule incoming(form, call_host, caller_file, incoming_dde, caller_url);
  call_ports.caller_file = &incoming;
  call_ports.incoming = &incoming;
  call_ports.web_page = &incoming;
  form.AttachCallPorts(call_ports);
  form.AttachTrayForm(tray);
  tray.AttachDialWindow(form);
  // The global hotkeys and the selection hand-over, on the dial window.
  WinHotkeys hotkey_port(dial_window.Handle());
  WinSelection selection(dial_window.Handle());
  DialWindowHotkeys hotkeys(form, tray, hotkey_port, selection);
  registrations.AttachHotkeys(hotkeys);
  dial_window.OnHotKey = [&hotkeys](int id) { hotkeys.WMHotKey(id); };
  dial_window.OnTimer6 = [&hotkeys] { hotkeys.Timer6Timer(); };
  dial_window.Attach(form, tray);
  // From here on the dial window's destroy handler needs its model: however
  // Run ends, the window goes before the model and what the model uses.
  const AtExit dial_window_goes([&] {
    dial_window.Destroy();
    model = nullptr;
  });
  LanguageSwitch language_switch(dial_window, languages);
  dial_window.OnChangeLanguage = [&] {
    Sprachewechseln1Click(form.ProgramLanguage, settings, language_switch, languages.DialWords());
  };

  // An exception inside FormCreate only resets the cursor and the program
  // goes on; only FormCreate's own "stop" ends it here.
  bool stop = false;
  GuardCallback([&] { stop = !form.FormCreate(); });
  if (stop || dial_window.Terminated()) return 0;
  DdeCommandHandler dde_commands(call_host);
  publisher.Start(DdeServer::ServiceNameOfThisProgram(), dde_commands);

  // Automation clients get in only now that the dial window stands.
  DialWindowAutomationTarget automation_target(form);
  automation_target.AttachHotkeys(hotkeys);
  com.Server().SetTarget(&automation_target);
  com.RegisterClassObjects();

  tray_window.ShowAtStart();
  backend.HoldSectionKeys(false);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (!settings_dialog.PreTranslate(msg) && !IsDialogMessageW(dial_window.Handle(), &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    // A call can also end without a line message (a TAPI reset).
    if (!form.CallIsUnderWay()) com.Server().CallWentIdle();
  }
  publisher.Stop();
  com.RevokeClassObjects();
  com.Server().SetTarget(nullptr);
  dial_window.Destroy();
  model = nullptr;
  tray_window.Destroy();
  return static_cast<int>(msg.wParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  int code = 0;
  dorvane::win::GuardCallback([&] { code = Run(instance); });
  return code;
}

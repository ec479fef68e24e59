// The program body of Dorvane.exe: one copy per user and title, then the tray
// form, then the dial window, then the message loop.
#include <windows.h>
#include <commctrl.h>

#include "dial_window_ports.h"
#include "language.h"
#include "mainform.h"
#include "tray_form.h"
#include "win/dial_window_controls.h"
#include "win/exception_guard.h"
#include "win/main_window.h"
#include "win/platform_win.h"
#include "win/registry_settings.h"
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

int Run(HINSTANCE instance) {
  // Nothing is registered with COM or DDE before this check.
  XJustOne just_one(Narrow(kApplicationTitle));
  if (!just_one.Loaded()) return 0;

  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);

  RegistrySettingsBackend backend(HKEY_CURRENT_USER, L"Software\\CTI\\Dorvane");
  SettingsStore settings(backend);

  TrayWindow tray_window;
  if (!tray_window.Create(instance)) return 1;
  TForm2 tray(settings, tray_window);
  tray_window.Attach(tray);
  tray.FormCreate();

  MainWindow dial_window;
  if (!dial_window.Create(instance, tray_window.Handle())) return 1;
  just_one.RecordWindow(dial_window.Handle());

  TMainform* model = nullptr;
  TapiLine line([&model](const LineMessage& message) {
    if (model) model->LineCallback(message);
  });
  WinEnvironment environment;
  WinSkins skins(dial_window.Handle());
  WinLanguages languages(dial_window.Handle(), tray_window.Handle(), tray_window.PopupMenu(),
                         [&tray_window](const std::wstring& tip) { tray_window.SetTip(tip); });
  NoNumberPublisher publisher;
  NoSettingsDialog settings_dialog;
  NoStartupRegistrations registrations;

  TMainform form(settings, MainformPorts{dial_window, dial_window, environment, line, skins, languages, publisher,
                                         settings_dialog, registrations});
  model = &form;
  WinClipboard clipboard;
  CallPorts call_ports;
  call_ports.clipboard = &clipboard;
  form.AttachCallPorts(call_ports);
  form.AttachTrayForm(tray);
  tray.AttachDialWindow(form);
  dial_window.Attach(form, tray);
  LanguageSwitch language_switch(dial_window, languages);
  dial_window.OnChangeLanguage = [&] {
    Sprachewechseln1Click(form.ProgramLanguage, settings, language_switch, languages.DialWords());
  };

  bool started = false;
  GuardCallback([&] { started = form.FormCreate(); });
  if (!started || dial_window.Terminated()) {
    model = nullptr;
    return 0;
  }

  tray_window.ShowAtStart();
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (IsDialogMessageW(dial_window.Handle(), &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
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

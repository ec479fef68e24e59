// TAddInModule: the add-in's state inside one host process and its handlers.
// The COM glue (win/) creates it when the host connects the add-in, runs the
// creation and start-up-complete steps, answers the ribbon's callbacks from
// it and hands it the timer's tick. Portable: settings, the main program's
// automation object and the host's objects come in through ports.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "connection_settings.h"
#include "dial_selection.h"
#include "dialer_client.h"
#include "dialogs.h"
#include "host_gate.h"
#include "late_bound.h"
#include "ribbon_controls.h"
#include "settings_store.h"
#include "text.h"
#include "zarb_encryption.h"

namespace dorvane::addin2 {

// The add-in core's dialer client and host gate, as the module's commands use them.
using addincore::ClearedThen;
using addincore::DialerClient;
using addincore::DialerSequence;
using addincore::DialerStep;
using addincore::DialWithConfirm;
using addincore::HostGate;
using addincore::kDisconnected;
using addincore::Ungated;

// What the module shows or starts; the glue carries it out.
class AddinUi {
 public:
  virtual ~AddinUi() = default;
  // Starts or stops Timer1's one-second clock.
  virtual void SetTimer1(bool enabled) = 0;
  // The Info dialog TForm2, modal, with the text.
  virtual void ShowInfo(const std::string& text) = 0;
};

struct ModulePorts {
  SettingsStore* settings = nullptr;  // RegSettings: the user's "software\cti\Dorvane"
  late::Binder* binder = nullptr;
  AddinUi* ui = nullptr;
  // The Access probe: "Access.Application\CLSID" has a non-empty default
  // value. A failure counts as not installed.
  std::function<bool()> access_installed;
  std::function<std::string()> get_version;  // GetVersion: the add-in file's version, or empty
  std::function<int()> current_year;
  std::function<std::string()> now_text;  // the log's date and time
  std::string file_name;                  // "Dorvaneaddin2.dll" or "dorvaneaddin264.dll"
  SelectionUi* selection_ui = nullptr;    // the Dial command's dialogs
  FoldersKeyOpener open_folders_key;      // the extra contact folders key
};

// The built-in keys of the cipher, read from the settings section "LDAP" with
// these values as defaults: "cipher_key" is the key a cipher uses while none
// is set, "crypt3_key" the key of the module's crypt3.
inline constexpr std::string_view kCipherKeySection = "LDAP";
inline constexpr std::string_view kCipherDefaultKeyName = "cipher_key";
inline constexpr std::string_view kCrypt3KeyName = "crypt3_key";
inline constexpr std::string_view kCrypt3BuiltInKey = "maplemaplestonestone";

class TAddInModule {
 public:
  explicit TAddInModule(ModulePorts ports);
  ~TAddInModule();

  // Creation: log, settings, language, outside-line code and strip switch,
  // the Access probe and the served hosts.
  void adxCOMAddInModuleCreate();
  // Start-up complete: drop and answer visibility, captions and screen tips
  // for the language and host, the host's Application object.
  void adxCOMAddInModuleAddInStartupComplete(Host host, late::ObjectPtr application);
  // The add-in is unloaded: texts cleared, objects released.
  void Finalize();
  // The host disconnected the add-in while one of its callbacks still runs:
  // from now on that callback reaches neither the host, nor the main program,
  // nor the user (every outside call fails, no dialog shows, the timer does
  // not start). Finalize follows once the callback has returned.
  void CutOff();
  bool cut_off() const { return gate_.closed(); }

  const std::vector<Host>& SupportedApps() const { return supported_; }
  bool Serves(Host host) const;

  // Ribbon callbacks by control id. OnAction and Timer1Timer throw what the
  // manual dial and the timer let leave (late::Error); the others never do.
  const ControlText& Text(std::string_view control_id) const { return texts_.Of(control_id); }
  void OnAction(std::string_view control_id);
  void OnChange(std::string_view control_id, std::string text);
  const std::string& ManualDialText() const { return manual_dial_text_; }

  // Handlers, named as the module's form names them.
  void adxRibbonTab1Controls0Controls0Click();  // Dial: the number of what the user selected
  void adxRibbonTab1Controls0Controls1Click() { Guarded(ClearedThen("disconnect")); }
  void adxRibbonTab1Controls0Controls2Click() { Guarded(ClearedThen("answer")); }
  void adxRibbonTab1Controls0Controls3Click() { Guarded(ClearedThen("callback")); }
  void adxRibbonTab1Controls0Controls4Click() { Guarded(ClearedThen("connect")); }
  void adxRibbonTab1Controls0Controls5Click() { Guarded(ClearedThen("swap")); }
  void adxRibbonTab1Controls0Controls6Click() { Guarded(ClearedThen("conf")); }
  void adxRibbonTab1Controls0Controls7Click() { Guarded(ClearedThen("hold")); }
  void adxRibbonTab1Controls0Controls8Click();
  void adxRibbonTab1Controls0Controls9Click() { Guarded(ClearedThen("forwarding")); }
  void adxRibbonTab1Controls0Controls10Click() { Guarded(ClearedThen("activate")); }
  void adxRibbonTab1Controls0Controls11Click();  // Info
  void adxRibbonTab1Controls0Controls12Controls0Click();  // manual dial; throws
  void adxRibbonTab1Controls0Controls13Click() { EnableTimer1(); }
  void adxRibbonContextMenu1Controls1Controls4Click() { EnableTimer1(); }
  // Dial1 ... Dial11 of the submenu: the clicked button's number; throws.
  void adxRibbonContextMenu1Controls1Controls3Controls0Click(std::string_view control_id);
  // The submenu adapts itself to the host and the selection. The glue calls
  // it whenever the host asks the submenu or one of its items for a property.
  void adxRibbonContextMenu1Controls1Controls0PropertyChanging();
  void adxRibbonTab1Controls0Controls5Controls1Change(std::string text) { manual_dial_text_ = std::move(text); }
  // Timer1: enabling it while it runs does not restart it; its tick first
  // disables it (one tick per press), then runs Timer1Timer, which throws.
  bool Timer1Enabled() const { return timer1_enabled_; }
  void OnTimer1Tick();
  void Timer1Timer();

  // Module-level state shared with the dialogs and the commands.
  int language() const { return language_; }
  const std::string& outside_line_code() const { return outside_line_code_; }
  bool strip_switch() const { return strip_switch_; }
  std::optional<Host> host() const { return host_; }
  const late::ObjectPtr& host_application() const { return host_application_; }
  DialerClient& dialer() { return dialer_; }
  AddinLog& addin_log() { return log_; }
  TZarbEncryption& crypt3() { return crypt3_; }
  SettingsStore& settings() { return *ports_.settings; }
  const ModulePorts& ports() const { return ports_; }
  ControlTexts& texts() { return texts_; }
  SelectionDialer& selection();
  // The dial name of a number that comes with no name of its own.
  std::string ManualDialName() const { return std::string(addincore::ManualDialName(IsEnglish(language_))); }
  std::string GetVersion() const { return ports_.get_version ? ports_.get_version() : std::string(); }
  std::string ChosenNumber;
  std::string ChosenName;
  bool ChooserOpen = false;

 private:
  void Guarded(const DialerSequence& sequence);
  void EnableTimer1();

  HostGate gate_;
  std::unique_ptr<late::Binder> binder_;  // the ports' binder behind the gate
  ModulePorts ports_;
  DialerClient dialer_;
  AddinLog log_;
  ControlTexts texts_;
  TZarbEncryption crypt3_;
  std::vector<Host> supported_ = {Host::Excel, Host::Word, Host::Outlook, Host::Access};
  int language_ = 0;
  std::string outside_line_code_ = "0";
  bool strip_switch_ = true;
  std::optional<Host> host_;
  late::ObjectPtr host_application_;
  std::string manual_dial_text_;
  bool timer1_enabled_ = false;
  std::unique_ptr<SelectionDialer> selection_;  // CdoSession and the number-choice dialog
};

}  // namespace dorvane::addin2

#include "addin_module.h"

#include <algorithm>

#include "context_submenu.h"
#include "text.h"

namespace dorvane::addin2 {

TAddInModule::TAddInModule(ModulePorts ports)
    : binder_(gate_.WrapBinder(*ports.binder)),
      ports_(std::move(ports)),
      dialer_(*binder_),
      log_(ports_.now_text ? ports_.now_text : [] { return std::string(); }) {
  ports_.binder = binder_.get();
  crypt3_.Action = TActionType::atDecryption;
}

TAddInModule::~TAddInModule() = default;

SelectionDialer& TAddInModule::selection() {
  if (!selection_) selection_ = std::make_unique<SelectionDialer>(*this);
  return *selection_;
}

void TAddInModule::adxRibbonTab1Controls0Controls0Click() { selection().Press(); }

void TAddInModule::adxRibbonContextMenu1Controls1Controls0PropertyChanging() { AdaptSubmenu(*this); }

void TAddInModule::adxRibbonContextMenu1Controls1Controls3Controls0Click(std::string_view control_id) {
  DialNumberButton(*this, control_id);
}

void TAddInModule::adxCOMAddInModuleCreate() {
  log_.Clear();
  const SettingsStore& s = *ports_.settings;
  const addincore::ConnectionSettings read = addincore::ReadConnectionSettings(s);
  language_ = read.language;
  outside_line_code_ = read.outside_line_code;
  strip_switch_ = read.strip_switch;
  // The cipher's keys live in the settings, the built-in values as defaults.
  crypt3_.SetDefaultKey(ToUtf16(s.ReadText(kCipherKeySection, kCipherDefaultKeyName, "Red Oak")));
  crypt3_.SetKey(ToUtf16(s.ReadText(kCipherKeySection, kCrypt3KeyName, kCrypt3BuiltInKey)));

  bool access = false;
  try {
    access = ports_.access_installed && ports_.access_installed();
  } catch (...) {
    access = false;  // any failure of the probe: not installed
  }
  supported_ = {Host::Excel, Host::Word, Host::Outlook};
  if (access && s.ReadSwitch("addins", "Microsoft Access", false)) supported_.push_back(Host::Access);
}

bool TAddInModule::Serves(Host host) const {
  return std::find(supported_.begin(), supported_.end(), host) != supported_.end();
}

void TAddInModule::adxCOMAddInModuleAddInStartupComplete(Host host, late::ObjectPtr application) {
  host_ = host;
  const SettingsStore& s = *ports_.settings;
  const bool drop = s.ReadSwitch("Program", "drop", true);
  texts_.SetVisible(ids::kMenuDrop, drop);
  texts_.SetVisible(ids::kDrop, drop);
  const bool answer = s.ReadSwitch("Program", "answer", true);
  texts_.SetVisible(ids::kMenuAnswer, answer);
  texts_.SetVisible(ids::kAnswer, answer);
  texts_.Localize(language_, host);
  host_application_ = gate_.Wrap(std::move(application));
}

void TAddInModule::Finalize() {
  if (timer1_enabled_) ports_.ui->SetTimer1(false);
  timer1_enabled_ = false;
  ChosenNumber.clear();
  ChosenName.clear();
  manual_dial_text_.clear();
  dialer_.Release();
  selection_.reset();
  host_application_.reset();
}

void TAddInModule::CutOff() {
  gate_.Close();
  if (timer1_enabled_) ports_.ui->SetTimer1(false);
  timer1_enabled_ = false;
}

void TAddInModule::Guarded(const DialerSequence& sequence) {
  try {
    dialer_.Run(sequence);
  } catch (const std::exception&) {
    // These commands fail quietly; the next command tries again.
  }
}

void TAddInModule::adxRibbonTab1Controls0Controls8Click() {
  DialerSequence redial = ClearedThen("redial");
  redial.insert(redial.begin(), DialerStep::Confirm());
  Guarded(redial);
}

void TAddInModule::adxRibbonTab1Controls0Controls11Click() {
  if (cut_off()) return;
  const int year = ports_.current_year ? ports_.current_year() : 0;
  ports_.ui->ShowInfo(InfoText(ports_.file_name, GetVersion(), year));
}

void TAddInModule::adxRibbonTab1Controls0Controls12Controls0Click() {
  const std::string number(Trim(manual_dial_text_));
  if (number.empty()) return;
  dialer_.Run(DialWithConfirm(ManualDialName(), number));
}

void TAddInModule::EnableTimer1() {
  if (timer1_enabled_ || cut_off()) return;
  timer1_enabled_ = true;
  ports_.ui->SetTimer1(true);
}

void TAddInModule::OnTimer1Tick() {
  if (!timer1_enabled_) return;  // a tick already queued when the timer stopped
  timer1_enabled_ = false;
  ports_.ui->SetTimer1(false);
  Timer1Timer();
}

void TAddInModule::Timer1Timer() { dialer_.Run(ClearedThen("dialselected")); }

void TAddInModule::OnAction(std::string_view control_id) {
  const std::string_view id = BaseId(control_id);
  using Handler = void (TAddInModule::*)();
  static const std::pair<std::string_view, Handler> table[] = {
      {ids::kDial, &TAddInModule::adxRibbonTab1Controls0Controls0Click},
      {ids::kMenuDial, &TAddInModule::adxRibbonTab1Controls0Controls0Click},
      {ids::kDrop, &TAddInModule::adxRibbonTab1Controls0Controls1Click},
      {ids::kMenuDrop, &TAddInModule::adxRibbonTab1Controls0Controls1Click},
      {ids::kAnswer, &TAddInModule::adxRibbonTab1Controls0Controls2Click},
      {ids::kMenuAnswer, &TAddInModule::adxRibbonTab1Controls0Controls2Click},
      {ids::kReferBack, &TAddInModule::adxRibbonTab1Controls0Controls3Click},
      {ids::kTransfer, &TAddInModule::adxRibbonTab1Controls0Controls4Click},
      {ids::kSwap, &TAddInModule::adxRibbonTab1Controls0Controls5Click},
      {ids::kConference, &TAddInModule::adxRibbonTab1Controls0Controls6Click},
      {ids::kHold, &TAddInModule::adxRibbonTab1Controls0Controls7Click},
      {ids::kRedial, &TAddInModule::adxRibbonTab1Controls0Controls8Click},
      {ids::kForward, &TAddInModule::adxRibbonTab1Controls0Controls9Click},
      {ids::kActivate, &TAddInModule::adxRibbonTab1Controls0Controls10Click},
      {ids::kInfo, &TAddInModule::adxRibbonTab1Controls0Controls11Click},
      {ids::kManualDial, &TAddInModule::adxRibbonTab1Controls0Controls12Controls0Click},
      {ids::kDialHighlighted, &TAddInModule::adxRibbonTab1Controls0Controls13Click},
      {ids::kMenuDialHighlighted, &TAddInModule::adxRibbonContextMenu1Controls1Controls4Click},
  };
  for (const auto& [name, handler] : table) {
    if (name == id) {
      (this->*handler)();
      return;
    }
  }
  if (id.substr(0, ids::kMenuNumber.size()) == ids::kMenuNumber) adxRibbonContextMenu1Controls1Controls3Controls0Click(control_id);
}

void TAddInModule::OnChange(std::string_view control_id, std::string text) {
  if (BaseId(control_id) == ids::kManualEdit) adxRibbonTab1Controls0Controls5Controls1Change(std::move(text));
}

}  // namespace dorvane::addin2

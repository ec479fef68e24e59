/*
 * Connects the add-in to Word, Excel or Outlook, builds its six-button bar, carries out the clicks
 * and takes everything down again. OnConnection identifies the host, reads the settings, opens a
 * gated connection and attaches the host event sinks. A click then runs from its sink through a
 * weak reference to the object T, and from there to the connection's dialer client. The objects T
 * share one AddinProcess, so tear-down lets go of an object's own buttons first and of the shared
 * state afterwards. Guards around single steps let an optional part fail without stopping the
 * rest.
 */
#include "addin_object.h"

#include "text.h"

namespace dorvane::comaddin {

namespace {

using late::Args;
using late::ObjectPtr;
using late::Value;

// An optional argument left out, as late-bound clients pass it.
Value Missing() { return Value::ErrorValue(hr::kParamNotFound); }

// Only the name is lowered, so the part must be given in lower case: "outlook" is found in
// "Microsoft Outlook", "Outlook" would not be.
bool Contains(std::string_view name, std::string_view part) { return AsciiLower(name).find(part) != std::string::npos; }

// The handler is a member pointer, so one constant table serves every T; the object is supplied at
// the click.
struct ButtonLook {
  const char* caption_de;
  const char* caption_en;
  int style;  // 3 icon and caption, 2 caption only
  bool visible;
  const char* tip_de;
  const char* tip_en;
  void (T::*handler)(const ObjectPtr&, bool&);
};

// Row k - 1 describes control k of the bar, so k = 4 gives "Manuell". The loops in CreateCmdBarOL
// run to 6 and FButtons has six slots; a change in the number of rows must change those too.
const ButtonLook kButtons[6] = {
    {"Wählen", "Dial", 3, true, "Wählen", "Dial", &T::CommandBarButtonClick},
    {"Trennen", "Disconnect", 2, true, "Trennen", "Disconnect", &T::CommandBarButtonClick2},
    {"Annehmen", "Answer", 2, true, "Annehmen", "Answer", &T::CommandBarButtonClick3},
    {"Manuell", "Manual", 2, true, "Manuelle Wahl", "Manual dial", &T::CommandBarButtonClick4},
    {"Dorvane", "Dorvane", 2, true, "Dorvane aktivieren", "Activate Dorvane", &T::CommandBarButtonClick5},
    {"Adressbuch", "Adressbook", 2, false, "Exchange Adressbuch", "Exchange Adressbook", &T::CommandBarButtonClick6},
};

constexpr int kControlButton = 1;  // msoControlButton
constexpr int kBarTop = 1;         // msoBarTop

}  // namespace

// Members are initialised in the order they are declared: the gate must exist before it wraps the
// binder, and the wrapped binder before the dialer takes it.
HostConnection::HostConnection(late::Binder& binder)
    : gated_binder(gate.WrapBinder(binder)), dialer(*gated_binder, kDialerProgId) {}

// The sinks are made once and reused: connecting and disconnecting only attaches them to a host
// object or detaches them. Their handlers hold a bare this pointer, so no event may arrive after
// the process object is gone.
AddinProcess::AddinProcess(AddinPorts p)
    : ports(std::move(p)),
      OutlookExplorerEvents_101(std::make_shared<TOutlookExplorerEvents_10>("OutlookExplorerEvents_101")),
      OutlookApplicationEvents_111(std::make_shared<TOutlookApplicationEvents_11>("OutlookApplicationEvents_111")),
      OutlookExplorersEvents1(std::make_shared<TOutlookExplorersEvents>("OutlookExplorersEvents1")),
      WordApplicationEvents21(std::make_shared<TWordApplicationEvents2>("WordApplicationEvents21")) {
  // The events the add-in listens to; every other event arrives and does nothing.
  OutlookExplorersEvents1->Bind("NewExplorer", [this](EventArgs& args) {
    OutlookExplorersEvents1NewExplorer(args[0].IsObject() ? args[0].ToObject() : nullptr);
  });
  OutlookExplorerEvents_101->Bind("Close", [this](EventArgs&) { OutlookExplorerEvents_101Close(); });
  OutlookApplicationEvents_111->Bind("ItemContextMenuDisplay", [this](EventArgs& args) {
    OutlookApplicationEvents_111ItemContextMenuDisplay(args[0].IsObject() ? args[0].ToObject() : nullptr,
                                                       args[1].IsObject() ? args[1].ToObject() : nullptr);
  });
  OutlookApplicationEvents_111->Bind("ContextMenuClose",
                                     [this](EventArgs&) { OutlookApplicationEvents_111ContextMenuClose(); });
  WordApplicationEvents21->Bind("DocumentChange", [this](EventArgs&) { WordApplicationEvents21DocumentChange(); });
  WordApplicationEvents21->Bind("Quit", [this](EventArgs&) { WordApplicationEvents21Quit(); });
}

AddinProcess::~AddinProcess() = default;

// OnConnection and CreateCmdBarOL both call this. The later call gets the same form, or tries
// again if making it threw before.
TForm1& AddinProcess::EnsureForm1() {
  if (!Form1) Form1 = std::make_unique<TForm1>(ChosenNumber);
  return *Form1;
}

T::~T() {
  // An owner unadvises its sinks before it lets them go.
  ButtonsDown(false);
}

// An unsupported host ends the call before any settings, OLE count or connection are made. After
// that one guard spans the whole set-up: a failure keeps what was built and skips what follows,
// which is why the tear-down tests each piece before using it.
void T::OnConnection(const ObjectPtr& Application) {
  AddinProcess& p = process_;
  AddinPorts& ports = p.ports;
  // Loaded again in the same process: new windows get their bars again.
  p.ShuttingDown = false;

  // The host, by the interface its application object answers.
  std::optional<TOfficeHostApp> host;
  // The interface decides whether the host is supported; the later choice of bar and sinks goes by
  // the application's name. A test that throws counts as an unsupported host.
  try {
    if (Application && ports.implements) {
      if (ports.implements(Application, iid::kWordApplication)) {
        host = TOfficeHostApp::ohaWord;
      } else if (ports.implements(Application, iid::kExcelApplication)) {
        host = TOfficeHostApp::ohaExcel;
      } else if (ports.implements(Application, iid::kOutlookApplication)) {
        host = TOfficeHostApp::ohaOutlook;
      }
    }
  } catch (...) {
    host.reset();
  }
  if (!host) {
    try {
      ports.ui->ShowError(std::string(kUnsupportedHost));
    } catch (...) {
    }
    return;  // the host still learns of a successful connection
  }
  FHostApp = host;

  try {
    // The settings object stays open; the three values come through a second one.
    p.settings.reset();
    // The store is built on the backend, so the old store goes before its backend is replaced.
    p.settings_backend = ports.open_settings();
    p.settings = std::make_unique<SettingsStore>(*p.settings_backend);
    {
      std::unique_ptr<SettingsBackend> reads_backend = ports.open_settings();
      const SettingsStore reads(*reads_backend);
      p.values = addincore::ReadConnectionSettings(reads);
    }

    // Only successes are counted, because ReleaseShared makes one OleUninitialize call for each.
    if (ports.ole_initialize && ports.ole_initialize()) ++p.ole_initialized;

    try {
      p.EnsureForm1();
    } catch (...) {
    }

    p.connection = std::make_shared<HostConnection>(*ports.binder);
    // The wrapped object is the one kept, so that closing the gate at the disconnect also cuts off
    // calls made through it.
    FApplication = p.connection->gate.Wrap(Application);
    p.host_application = FApplication;

    const std::string name = FApplication->Get("Name").ToText();
    if (Contains(name, "outlook")) {
      // A weak reference, so the shared state does not keep the connected object alive.
      p.connected_window = weak_from_this();
      CreateCmdBarOL();
      p.TrackedBar = FCommandBar;
      p.explorers = FApplication->Get("Explorers").ToObject();
      ConnectSink(*p.OutlookExplorersEvents1, p.OutlookExplorersEvents1, p.explorers, "error outlook eventsink");
      ConnectSink(*p.OutlookApplicationEvents_111, p.OutlookApplicationEvents_111, FApplication,
                  "error outlook context eventsink");
      try {
        const Value active = FApplication->Call("ActiveExplorer");
        EXP = active.IsObject() ? active.ToObject() : nullptr;
        // Without a message ConnectSink throws the error on to this guard, so a failure here shows
        // no box.
        ConnectSink(*p.OutlookExplorerEvents_101, p.OutlookExplorerEvents_101, EXP, nullptr);
      } catch (...) {
        // Outlook started without a window: its first explorer gets the bar later.
      }
    }
    if (Contains(name, "word")) {
      // Word only gets its sink here; its bar follows a document change.
      ConnectSink(*p.WordApplicationEvents21, p.WordApplicationEvents21, FApplication, "error word eventsink");
    }
    if (Contains(name, "excel")) CreateCmdBarOL();
  } catch (...) {
    // Any other failure ends the connection's set-up where it happened.
  }
}

// Disconnecting first keeps a repeated connection from leaving the sink attached twice. Only
// late::Error is handled: with a message it is shown and the set-up goes on, without one it goes
// to the caller, as any other exception does.
void T::ConnectSink(THostEventsSink& sink, const std::shared_ptr<SinkBase>& self, const ObjectPtr& source,
                    const char* message) {
  try {
    sink.Disconnect();
    sink.Connect(*process_.ports.connector, source, self);
  } catch (const late::Error&) {
    if (!message) throw;
    try {
      process_.ports.ui->ShowMessage(message);
    } catch (...) {
    }
  }
}

void T::OnBeginShutdown() {
  AddinProcess& p = process_;
  p.ShuttingDown = true;
  try {
    // The state must be read here, while the bar still exists; it is deleted below.
    if (p.host_application && Contains(p.host_application->Get("Name").ToText(), "excel"))
      SaveBarState(p, FCommandBar);
  } catch (...) {
  }
  ButtonsDown(true);
  if (FCommandBar) {
    try {
      FCommandBar->Call("Delete");
    } catch (...) {
    }
    FCommandBar.reset();
  }
  ReleaseShared();
}

// With a RemoveMode other than 0 the release steps run twice. The second pass finds no session and
// an OLE count of 0, so neither Logoff nor OleUninitialize is repeated.
void T::OnDisconnection(int RemoveMode) {
  AddinProcess& p = process_;
  p.ShuttingDown = true;
  // 0 is the host's own shutdown, which ran OnBeginShutdown already.
  if (RemoveMode != 0) OnBeginShutdown();
  ButtonsDown(false);
  FCommandBar.reset();
  FApplication.reset();
  p.host_application.reset();
  ReleaseShared();
  if (p.connection) {
    // A click still waiting in a modal window reaches nothing outside any more.
    p.connection->gate.Close();
    // Click handlers hold their own shared pointer to the connection, so this reset does not
    // destroy it under a running click.
    p.connection.reset();
  }
}

void T::ButtonsDown(bool delete_buttons) {
  for (BarButton& b : FButtons) {
    // The sink is unadvised before the button is deleted, so the deletion cannot bring a click to
    // a sink on its way out. Each host call has its own guard, so one dead button does not keep
    // the others connected.
    if (b.cookie) {
      try {
        b.cookie->Unadvise();
      } catch (...) {
      }
      b.cookie.reset();
    }
    if (delete_buttons && b.button) {
      try {
        // False is Office's Temporary argument: the button is removed for good, not just for this
        // session.
        b.button->Call("Delete", {Value::Of(false)});
      } catch (...) {
      }
    }
    b.sink.reset();
    b.button.reset();
  }
}

// The explorers, the dialer and the session are let go before the OLE loop, so that their release
// still happens under the add-in's own OLE initialisation.
void T::ReleaseShared() {
  AddinProcess& p = process_;
  p.WindowsDown();
  for (THostEventsSink* sink : {static_cast<THostEventsSink*>(p.OutlookApplicationEvents_111.get()),
                                static_cast<THostEventsSink*>(p.OutlookExplorersEvents1.get()),
                                static_cast<THostEventsSink*>(p.OutlookExplorerEvents_101.get()),
                                static_cast<THostEventsSink*>(p.WordApplicationEvents21.get())}) {
    sink->Disconnect();
  }
  EXP.reset();
  p.explorers.reset();
  p.TrackedBar.reset();
  if (p.connection) p.connection->dialer.Release();
  if (p.CdoSession) {
    try {
      p.CdoSession->Call("Logoff");
    } catch (...) {
    }
    p.CdoSession.reset();
  }
  while (p.ole_initialized > 0) {
    // Counted down before the call, so a call that throws is not tried again and the loop ends.
    --p.ole_initialized;
    try {
      if (p.ports.ole_uninitialize) p.ports.ole_uninitialize();
    } catch (...) {
    }
  }
}

// The name must be exactly "Outlook" here, while the other host tests also accept it inside a
// longer name. The active explorer is remembered on first use, so later calls stay with the same
// window even when another becomes active.
ObjectPtr T::WindowCommandBars() {
  if (FApplication->Get("Name").ToText() != "Outlook") return FApplication->Get("CommandBars").ToObject();
  if (!explorer) explorer = FApplication->Call("ActiveExplorer").ToObject();
  return explorer->Get("CommandBars").ToObject();
}

int T::ConnectedClicks() const {
  int n = 0;
  // The comparison adds 1 or 0, so a fully built bar gives 6.
  for (const BarButton& b : FButtons) n += b.cookie != nullptr;
  return n;
}

// Works in three passes: all six controls, then all click sinks, then the stored state. A failure
// among the controls therefore leaves the new sinks unconnected and the stored position unapplied.
void T::CreateCmdBarOL() {
  AddinProcess& p = process_;
  try {
    const ObjectPtr bars = WindowCommandBars();
    const long long count = bars->Get("Count").ToInteger();
    // Office collections count from 1, so the index runs up to and including the count.
    for (long long i = 1; i <= count; ++i) {
      const ObjectPtr bar = bars->Get("Item", {Value::Of(i)}).ToObject();
      if (bar->Get("Name").ToText() == kBarName) FCommandBar = bar;  // the last of that name
    }
    // FCommandBar is not cleared before the search, so a bar from an earlier build of this object
    // is used again when no bar of that name is found.
    if (!FCommandBar) {
      // The last two arguments are MenuBar, false so that the host's menu bar is not replaced, and
      // Temporary, true so that the bar goes when the host closes.
      FCommandBar = bars->Call("Add", {Value::Of(std::string(kBarName)), Value::Of(kBarTop), Value::Of(false),
                                       Value::Of(true)})
                        .ToObject();
    }
    if (p.host_application && Contains(p.host_application->Get("Name").ToText(), "word")) p.TrackedBar = FCommandBar;

    const bool english = p.english();
    for (int k = 1; k <= 6; ++k) {
      const ButtonLook& look = kButtons[k - 1];
      BarButton& slot = FButtons[static_cast<std::size_t>(k - 1)];
      const ObjectPtr controls = FCommandBar->Get("Controls").ToObject();
      const long long n = controls->Get("Count").ToInteger();
      ObjectPtr button;
      // The count is read again in each pass because Add changes it. On an empty bar it is 0 for k
      // = 1, 1 for k = 2 and so on, so all six are added; a bar that already has six buttons gets
      // none.
      if (n < k) {
        button = controls->Call("Add", {Value::Of(kControlButton), Missing(), Missing(), Missing(), Value::Of(true)})
                     .ToObject();
      } else {
        button = controls->Get("Item", {Value::Of(k)}).ToObject();
        // Another kind of control keeps its place behind a new button.
        if (button->Get("Type").ToInteger() != kControlButton) {
          // The fourth argument is Before. If a popup is the last control at place 3, the new
          // button takes 3 and the popup moves to 4; the next passes meet it again at 4, 5 and 6,
          // and it ends at 7.
          button = controls->Call("Add", {Value::Of(kControlButton), Missing(), Missing(), Value::Of(k), Value::Of(true)})
                       .ToObject();
        }
      }
      // Stored before the properties are set, so that ButtonsDown can still delete the button if
      // one of them fails.
      slot.button = button;
      button->Put("Caption", Value::Of(english ? look.caption_en : look.caption_de));
      button->Put("Style", Value::Of(look.style));
      // Only the first button has style 3, icon and caption, so only it gets a picture and a mask.
      if (k == 1) {
        try {
          p.EnsureForm1();
        } catch (...) {
        }
        try {
          button->Put("Picture", p.ports.dial_picture());
          button->Put("Mask", p.ports.dial_mask());
        } catch (...) {
          // The bar works without its icon.
        }
      }
      button->Put("Visible", Value::Of(look.visible));
      button->Put("TooltipText", Value::Of(english ? look.tip_en : look.tip_de));
    }

    // The object owns the sink through its slot; a shared pointer in the sink would close a circle
    // and neither would ever be freed.
    const std::weak_ptr<T> self = weak_from_this();
    for (int k = 1; k <= 6; ++k) {
      BarButton& slot = FButtons[static_cast<std::size_t>(k - 1)];
      if (slot.cookie) {  // built before: the old sink goes first
        try {
          slot.cookie->Unadvise();
        } catch (...) {
        }
        slot.cookie.reset();
      }
      const auto handler = kButtons[k - 1].handler;
      // The click keeps this object alive until it returns.
      slot.sink = std::make_shared<TEventSink>([self, handler](const ObjectPtr& ctrl, bool& cancel) {
        if (const std::shared_ptr<T> object = self.lock()) ((*object).*handler)(ctrl, cancel);
      });
      slot.cookie = p.ports.connector->Advise(slot.button, iid::kCommandBarButtonEvents, slot.sink);
    }

    // The stored state of the host's bar.
    const std::string host = p.host_application->Get("Name").ToText();
    // Stays empty for a name that matches none of the three hosts, and then no stored state is
    // applied.
    std::optional<bool> shown_by_default;
    if (Contains(host, "word")) shown_by_default = false;
    if (Contains(host, "excel")) shown_by_default = false;
    if (Contains(host, "outlook")) shown_by_default = true;
    if (shown_by_default && p.settings) {
      const SettingsStore& s = *p.settings;
      FCommandBar->Put("Visible", Value::Of(s.ReadSwitch(kBarSection, host, *shown_by_default)));
      for (const char* member : {"Top", "Left", "RowIndex"}) {
        // The bar's present value is the default, so a setting never stored leaves the bar where
        // it is. The key for "Outlook" and "RowIndex" is "Outlook_rowindex"; SaveBarState must
        // build its keys the same way.
        const int current = static_cast<int>(FCommandBar->Get(member).ToInteger());
        const std::string ident = host + "_" + AsciiLower(member);
        FCommandBar->Put(member, Value::Of(s.ReadInteger(kBarSection, ident, current)));
      }
    }
  } catch (...) {
    // What was built stays; the add-in goes on without the rest.
  }
}

// Errors from the host's objects are not caught here; OnBeginShutdown guards its call.
void SaveBarState(AddinProcess& process, const ObjectPtr& bar) {
  if (!bar || !process.settings || !process.host_application) return;
  SettingsStore& s = *process.settings;
  const std::string host = process.host_application->Get("Name").ToText();
  if (!s.WriteSwitch(kBarSection, host, bar->Get("Visible").ToBool())) return;
  for (const char* member : {"Top", "Left", "RowIndex"}) {
    const int value = static_cast<int>(bar->Get(member).ToInteger());
    if (!s.WriteInteger(kBarSection, host + "_" + AsciiLower(member), value)) return;
  }
}

// ---- the bar's commands ----

std::string ManualDialTitle(bool english, const std::string& version) {
  // Version "1.2.3" gives the name followed by " (V.1.2.3)".
  return std::string(addincore::ManualDialName(english)) + " (V." + version + ")";
}

std::string ManualDialPrompt(bool english) { return english ? "Enter number" : "Bitte Nr. eingeben"; }

void AddinProcess::Command(const std::string& member) {
  // If the host disconnects during the call, the shared pointer in the process is reset, but this
  // copy keeps the dialer alive until Run returns.
  const std::shared_ptr<HostConnection> kept = connection;  // kept for the call
  if (!kept) return;
  try {
    kept->dialer.Run(addincore::ClearedThen(member));
  } catch (...) {
    // Both attempts failed: the command ends without a word.
  }
}

void T::CommandBarButtonClick2(const ObjectPtr&, bool&) { process_.Command("disconnect"); }
void T::CommandBarButtonClick3(const ObjectPtr&, bool&) { process_.Command("answer"); }
void T::CommandBarButtonClick5(const ObjectPtr&, bool&) { process_.Command("activate"); }
void T::CommandBarButtonClick6(const ObjectPtr&, bool&) { process_.Command("msxbook"); }

// The connection is taken before the box opens, because the host can disconnect while the user
// types.
void T::CommandBarButtonClick4(const ObjectPtr&, bool&) {
  const std::shared_ptr<HostConnection> connection = process_.connection;  // kept while the box is open
  if (!connection) return;
  const bool english = process_.english();
  const std::string prompt = ManualDialPrompt(english);
  AddinUi& ui = *process_.ports.ui;
  std::string typed;
  // If the version or the box fails, the box is tried once more with "?.?.?" as the version; a
  // second failure ends the command. With no get_version port the version is empty and the title
  // ends in " (V.)".
  try {
    const std::string version = process_.ports.get_version ? process_.ports.get_version() : std::string();
    typed = ui.InputBox(ManualDialTitle(english, version), prompt);
  } catch (...) {
    try {
      typed = ui.InputBox(ManualDialTitle(english, "?.?.?"), prompt);
    } catch (...) {
      return;
    }
  }
  // Nothing typed, or the host let the add-in go while the box was open.
  if (typed.empty() || connection->gate.closed()) return;
  try {
    connection->dialer.RunAfresh(
        addincore::DialWithoutConfirm(std::string(addincore::ManualDialName(english)), typed));
  } catch (...) {
  }
}

}  // namespace dorvane::comaddin

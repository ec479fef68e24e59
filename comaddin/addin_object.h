// The command-bar add-in's object T and the state its host process shares:
// what OnConnection sets up (host check, settings, the chooser, the command
// bar, the host event sinks), what OnBeginShutdown and OnDisconnection take
// down, the command bar of a window and the bar's stored state, and the
// call-control commands of the bar. The COM glue (win/) creates T for the
// host and carries out what it shows; everything outside comes in through
// ports. Portable.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "com_ids.h"
#include "connection_settings.h"
#include "dialer_client.h"
#include "event_sinks.h"
#include "host_gate.h"
#include "late_bound.h"
#include "number_chooser.h"
#include "outlook_lookup.h"
#include "settings_store.h"

namespace dorvane::comaddin {

enum class TOfficeHostApp { ohaExcel = 0, ohaWord = 1, ohaOutlook = 2 };

// The bar, its section in the settings and the main program's ProgID as
// this add-in spells it.
inline constexpr std::string_view kBarName = "Dorvane Addin";
inline constexpr std::string_view kBarSection = "Addins";
inline constexpr std::string_view kDialerProgId = "dorvane.cdialer";
inline constexpr std::string_view kUnsupportedHost = "This Com-AddIn supports only Word, Excel und Outlook.";

// What the add-in shows; the glue carries it out.
class AddinUi {
 public:
  virtual ~AddinUi() = default;
  // The class library's error box: caption "Fehler", error icon, OK.
  virtual void ShowError(const std::string& text) = 0;
  // A plain message box with an OK button.
  virtual void ShowMessage(const std::string& text) = 0;
  // The input box with an empty default text: the typed text, empty when
  // cancelled. Throws when it cannot be shown.
  virtual std::string InputBox(const std::string& title, const std::string& prompt) = 0;
};

// The chooser form's two timers, one-shot, 10 ms: each tick calls the
// process's Timer2Timer or Timer3Timer.
enum class AddinTimer { Timer2, Timer3 };

// The add-in's clock and deferred work on the host's thread; the Windows glue
// keeps both on a message-only window of the add-in.
class AddinClock {
 public:
  virtual ~AddinClock() = default;
  // Arms or disarms the timer; arming an armed timer leaves it as it is, so
  // several events within its interval lead to one tick.
  virtual void SetEnabled(AddinTimer timer, bool enabled) = 0;
  // Runs the work once the current call from the host has returned and the
  // messages queued before it are handled (a posted message).
  virtual void Post(std::function<void()> work) = 0;
  // Runs the work a moment later, once the host has handled what it is busy
  // with (a one-shot timer); a second call replaces work not run yet.
  virtual void Later(std::function<void()> work) = 0;
  // Disarms both timers and drops the work not run yet (the add-in is let go).
  virtual void Stop() = 0;
};

struct AddinPorts {
  // The user's "Software\CTI\Dorvane", opened (and created when missing).
  std::function<std::unique_ptr<SettingsBackend>()> open_settings;
  late::Binder* binder = nullptr;
  EventConnector* connector = nullptr;
  AddinUi* ui = nullptr;
  // Whether the object answers QueryInterface for the interface.
  std::function<bool(const late::ObjectPtr&, const Guid&)> implements;
  // Whether two objects are the same host object (one IUnknown).
  std::function<bool(const late::ObjectPtr&, const late::ObjectPtr&)> same_object;
  // OleInitialize for the host's thread: true when it succeeded (S_OK or
  // S_FALSE), and its counterpart.
  std::function<bool()> ole_initialize;
  std::function<void()> ole_uninitialize;
  // The dial icon's picture and mask, as the objects they are.
  std::function<late::Value()> dial_picture;
  std::function<late::Value()> dial_mask;
  // GetVersion: the add-in file's version, or empty.
  std::function<std::string()> get_version;
  // Timer2, Timer3 and the work the add-in posts to itself.
  AddinClock* clock = nullptr;
  // Shows the number chooser modally; its Dial button sets ChosenNumber.
  std::function<void(TForm1&)> show_chooser;
  // The clipboard's text in the Unicode format; nullopt when it holds none.
  std::function<std::optional<std::string>()> clipboard_text;
  // The extra contact folders key "software\cti\mavrel" of the user.
  addincore::FoldersKeyOpener open_folders_key;
};

// One connection to a host: the gate every host and main-program object of
// the connection goes through, and the dialer client behind it. A click that
// waits in a modal window keeps its connection; when the host disconnects
// meanwhile the gate is closed, so the click reaches nothing outside again.
struct HostConnection {
  explicit HostConnection(late::Binder& binder);
  addincore::HostGate gate;
  std::unique_ptr<late::Binder> gated_binder;
  addincore::DialerClient dialer;
};

class T;

// One command-bar button of a bar: the control, its click sink and the
// sink's connection.
struct BarButton {
  late::ObjectPtr button;
  std::shared_ptr<TEventSink> sink;
  std::unique_ptr<Advice> cookie;
};

// The state the add-in's objects share in one host process.
class AddinProcess {
 public:
  explicit AddinProcess(AddinPorts ports);
  ~AddinProcess();
  AddinProcess(const AddinProcess&) = delete;
  AddinProcess& operator=(const AddinProcess&) = delete;

  AddinPorts ports;
  std::unique_ptr<SettingsBackend> settings_backend;  // kept open for the process
  std::unique_ptr<SettingsStore> settings;
  addincore::ConnectionSettings values;  // language, akz, akz_m
  late::ObjectPtr host_application;
  late::ObjectPtr explorers;
  late::ObjectPtr TrackedBar;
  std::unique_ptr<TForm1> Form1;
  bool ShuttingDown = false;
  late::ObjectPtr CdoSession;
  std::string ChosenNumber;
  std::string ChosenName;
  std::shared_ptr<HostConnection> connection;
  int ole_initialized = 0;  // successful OleInitialize calls not yet balanced

  // The host event sinks, one per event interface the add-in listens to.
  std::shared_ptr<TOutlookExplorerEvents_10> OutlookExplorerEvents_101;
  std::shared_ptr<TOutlookApplicationEvents_11> OutlookApplicationEvents_111;
  std::shared_ptr<TOutlookExplorersEvents> OutlookExplorersEvents1;
  std::shared_ptr<TWordApplicationEvents2> WordApplicationEvents21;

  int language() const { return values.language; }
  bool english() const { return addincore::IsEnglish(values.language); }
  // Form1, created on first need.
  TForm1& EnsureForm1();
  void CommandBarButtonClick7(const late::ObjectPtr& Ctrl, bool& CancelDefault);
  // The context menu's Disconnect entry.
  void CommandBarButtonClick8(const late::ObjectPtr& Ctrl, bool& CancelDefault);

  // The host events the add-in listens to.
  void OutlookApplicationEvents_111ItemContextMenuDisplay(const late::ObjectPtr& CommandBar,
                                                          const late::ObjectPtr& Selection);
  void OutlookApplicationEvents_111ContextMenuClose();
  void OutlookExplorersEvents1NewExplorer(const late::ObjectPtr& Explorer);
  void OutlookExplorerEvents_101Close();
  void WordApplicationEvents21DocumentChange();
  void WordApplicationEvents21Quit();
  // The ticks of the two timers: a bar for each Outlook explorer announced
  // since the last tick, Word's bar after a document change.
  void Timer2Timer();
  void Timer3Timer();

  // The context menu's two entries: dial and disconnect (the chooser form's
  // FCookie7/FEventSink7/Fbutton7 and FCookie8/FEventSink8/Fbutton8), and
  // the control added last.
  BarButton Fbutton7;
  BarButton Fbutton8;
  late::ObjectPtr Control;

  // The add-in objects made for new Outlook explorers (they stay for the
  // process) and for Word's current document window; the object the host
  // connected, which serves the explorer active at the connection; the
  // explorers announced since the last tick (null: the event named none).
  std::vector<std::shared_ptr<T>> outlook_windows;
  std::shared_ptr<T> word_window;
  std::weak_ptr<T> connected_window;
  std::vector<late::ObjectPtr> announced_explorers;

  // Disconnect, answer, activate, ...: "dialname" and "dialnumber" emptied,
  // then the member, with the one retry; a failure ends silently.
  void Command(const std::string& member);
  // What both tear-downs let go of: the context menu's entries, the window
  // objects' click sinks (their bars and buttons stay) and the timers.
  void WindowsDown();

 private:
  // The close steps of the context menu: both entries' sinks disconnected,
  // the entries deleted; each block by itself.
  void RemoveContextEntries();
  // The close steps as ContextMenuClose defers them: a moment after the
  // close, and not while an entry's click runs.
  void FinishContextMenuClose(unsigned menu);
  void ConnectEntry(BarButton& entry, void (AddinProcess::*handler)(const late::ObjectPtr&, bool&));
  // The bar of an announced explorer, unless a window object serves it.
  void BuildExplorerBar(const late::ObjectPtr& explorer);
  // The window object made for the explorer, or null.
  std::shared_ptr<T> WindowOf(const late::ObjectPtr& explorer);
  // Builds the fresh object's bar in the place of the previous object of
  // the same window (or none) and answers the object that serves it now.
  std::shared_ptr<T> Replace(const std::shared_ptr<T>& previous, std::shared_ptr<T> fresh);

  unsigned context_menu_ = 0;      // counts the item context menus shown
  int entry_clicks_running_ = 0;   // clicks on the entries not returned yet
  bool close_waiting_ = false;     // the menu closed while an entry's click ran
};

class T : public std::enable_shared_from_this<T> {
 public:
  explicit T(AddinProcess& process) : process_(process) {}
  ~T();
  T(const T&) = delete;
  T& operator=(const T&) = delete;

  // IDTExtensibility2; none fails towards the host.
  void OnConnection(const late::ObjectPtr& Application);
  void OnDisconnection(int RemoveMode);
  void OnAddInsUpdate() {}
  void OnStartupComplete() {}
  void OnBeginShutdown();

  // Finds or adds the bar "Dorvane Addin" of this object's window, its six
  // buttons with their click sinks, and restores the stored state. Never
  // throws: a failure ends the building where it happens.
  void CreateCmdBarOL();

  // The bar's click handlers.
  void CommandBarButtonClick(const late::ObjectPtr& Ctrl, bool& CancelDefault);   // Dial
  void CommandBarButtonClick2(const late::ObjectPtr& Ctrl, bool& CancelDefault);  // Disconnect
  void CommandBarButtonClick3(const late::ObjectPtr& Ctrl, bool& CancelDefault);  // Answer
  void CommandBarButtonClick4(const late::ObjectPtr& Ctrl, bool& CancelDefault);  // Manual dial
  void CommandBarButtonClick5(const late::ObjectPtr& Ctrl, bool& CancelDefault);  // Activate
  void CommandBarButtonClick6(const late::ObjectPtr& Ctrl, bool& CancelDefault);  // address book

  std::optional<TOfficeHostApp> HostApp() const { return FHostApp; }
  // How many of the bar's buttons have their click sink connected.
  int ConnectedClicks() const;
  late::ObjectPtr FApplication;
  // Outlook: the explorer whose bar this object serves; when not set, the
  // build takes the active explorer.
  late::ObjectPtr explorer;
  late::ObjectPtr FCommandBar;
  std::array<BarButton, 6> FButtons;  // FButton ... FButton6 with FEventSink and FCookie
  late::ObjectPtr EXP;

  // Unadvises every click sink (and deletes its button when asked), each
  // in its own guard, and lets go of both.
  void ButtonsDown(bool delete_buttons);

 private:
  using Handler = void (T::*)(const late::ObjectPtr&, bool&);
  void ConnectSink(THostEventsSink& sink, const std::shared_ptr<SinkBase>& self, const late::ObjectPtr& source,
                   const char* message);
  // The release steps both tear-downs share.
  void ReleaseShared();
  // The command bars of this object's window: its Outlook explorer's, else
  // the application's own.
  late::ObjectPtr WindowCommandBars();

  AddinProcess& process_;
  std::optional<TOfficeHostApp> FHostApp;
};

// Writes the bar's visibility, top, left and row index under the host's
// name in section "Addins"; the first failure ends it. An empty bar writes
// nothing.
void SaveBarState(AddinProcess& process, const late::ObjectPtr& bar);

// The manual dial's box: title and prompt for the language and version.
std::string ManualDialTitle(bool english, const std::string& version);
std::string ManualDialPrompt(bool english);

}  // namespace dorvane::comaddin

// The host: loads the add-ins registered for it as Office does, asks them for
// their ribbons, calls their callbacks, keeps what their getters answered and
// carries out the control tool's commands. One thread; every call into an
// add-in runs guarded, so a failing or crashing add-in never ends the host.
//
// The ribbon is one kind of user interface the host offers; a host without
// ribbon (command bars) would add its own surface beside it.
#pragma once

#include <windows.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "com_util.h"
#include "command_bars.h"
#include "dispatchkit.h"
#include "host_log.h"
#include "object_model.h"
#include "ribbon.h"
#include "win/office_interfaces.h"
#include "word_documents.h"

namespace dorvane::officehost {

struct AddIn {
  std::string progid;
  std::string description;
  ComPtr<office::IDTExtensibility2> extensibility;
  ComPtr<IDispatch> callbacks;  // where ribbon callbacks are found by name
  ComPtr<office::IRibbonUI> ribbon_ui;
  bool connected = false;
  bool disabled = false;
  std::map<std::string, CustomUi> ui;  // ribbon id -> accepted customisation
  // control id -> property -> value, as last got
  std::map<std::string, std::map<std::string, std::string>> state;
  std::set<std::string> stale;  // control ids whose getters are asked again; "" for all
};

struct OpenMenu {
  size_t addin = 0;
  std::string menu;  // the host's context menu id (idMso)
};

class Host {
 public:
  Host(HostKind kind, int version, ObjectModel& model, HostLog& log);
  ~Host();

  void load_addins();
  void shutdown();

  // One control command; the reply starts with "ok" or "error: ".
  std::string command(const std::string& text);

  void paint(HDC dc, const RECT& area);
  void set_window(HWND window) { window_ = window; }
  bool ended() const { return ended_; }

 private:
  // Runs one call into an add-in, guarded; logs a failure or crash.
  bool guarded(AddIn& a, const std::string& what, const std::function<HRESULT()>& call);
  void fail_addin(AddIn& a, const std::string& why);
  // Creates the add-in and calls its OnConnection and GetCustomUI; false
  // when it was disabled.
  bool connect(AddIn& a, const ComPtr<IDispatch>& app, int mode);
  // Drops every reference the host holds on the add-in.
  void release(AddIn& a);
  AddIn* addin_by_progid(const std::string& progid);
  std::string unload(const std::string& progid);
  std::string load(const std::string& progid);
  void load_ribbons(AddIn& a);
  bool invoke_callback(AddIn& a, const std::string& name, const std::vector<VARIANT*>& args, const std::string& shown,
                       VARIANT* result);
  void refresh(AddIn& a, const std::vector<RibbonControl>& controls, bool always);
  void refresh_current();
  std::string current_ribbon() const;
  ComPtr<IDispatch> ribbon_context(bool menu);
  std::string describe_control(const RibbonControl& c) const;
  ComPtr<office::IRibbonControl> control_object(const RibbonControl& c, bool menu);
  bool find(const std::string& id, size_t& addin, const RibbonControl*& control, bool& in_menu);
  std::string property(size_t addin, const std::string& id, const char* name) const;
  bool shown(size_t addin, const RibbonControl& c) const;
  void redraw();

  std::string press(const std::string& id);
  // Which add-ins are connected now; after a callback (a ribbon press, a
  // command-bar click), each of them that was unloaded while it ran is
  // logged as "callback over, library free|busy".
  std::vector<bool> connected_addins() const;
  void log_unloaded_during_callback(const std::vector<bool>& connected_before);
  std::string change(const std::string& id, const std::string& text);
  std::string open_menu(const std::string& menu);
  std::string describe_state(const std::string& id);
  std::string world_command(const std::string& verb, const std::string& rest);

  // The first-generation surface: event sources and command bars.
  void make_first_generation();
  void end_first_generation();
  std::string library_gone(const AddIn& a);
  std::string bars_command(const std::string& verb, const std::string& rest);
  std::string default_bar_window() const;
  bool shows_bars() const;
  const nlohmann::json* kept_bars(const std::string& path) const;

  // Outlook's explorers, their events and its context menus
  // (outlook_events.cpp); the raw event of the control tool (raise_command.cpp).
 public:
  void paint_explorer(HDC dc, HWND window);
  // The open context menu, in the window of explorer `number` when it belongs there.
  void paint_context_menu(HDC dc, int number, int left, int top);

 private:
  void make_explorer(const std::string& path, bool shown = true);
  dispatchkit::Object* source_named(const std::string& name) const;
  dispatchkit::Object* explorer_source(const std::string& path) const;
  void raise_on(dispatchkit::Object* source, const IID& iid, DISPID id, const std::string& event,
                const std::vector<VARIANT>& args = {});
  void switch_explorer(const std::string& to);
  std::string explorer_command(const std::string& rest);
  std::string explorer_change(const std::string& verb, const std::string& rest);
  std::string context_menu_command(const std::string& verb, const std::string& rest);
  void close_context_menu(const std::string& clicked);
  void raise_startup_events();
  void raise_exit_events();
  std::string raise_command(const std::string& rest);

  std::map<std::string, Ref<dispatchkit::Object>> explorer_sources_;  // by the explorer's path
  std::map<std::string, HWND> explorer_windows_;  // explorers after the first have windows of their own
  struct ContextMenu {
    long kind = 0;  // OlContextMenu
    std::string explorer;  // where it opened
    std::shared_ptr<CommandBarState> bar;
  };
  std::optional<ContextMenu> context_menu_;

  HostKind kind_;
  int version_;
  ObjectModel& model_;
  HostLog& log_;
  std::vector<AddIn> addins_;
  std::optional<OpenMenu> menu_;
  HWND window_ = nullptr;
  bool ended_ = false;
  bool refreshing_ = false;
  std::shared_ptr<dispatchkit::Hooks> source_hooks_, bar_hooks_;
  std::vector<Ref<dispatchkit::Object>> sources_;  // the host's event sources
  std::unique_ptr<CommandBarSurface> bars_;
  std::unique_ptr<WordDocuments> word_;  // Word's document windows
};

}  // namespace dorvane::officehost

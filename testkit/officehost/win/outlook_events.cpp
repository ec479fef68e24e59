// Outlook's windows and events as a first-generation add-in meets them:
// several explorers, each an event source with its own command bars (the
// first in the host's main window, the others in windows of their own);
// NewExplorer, Activate, Deactivate, SelectionChange, BeforeFolderSwitch,
// FolderSwitch and Close as the control tool opens, switches and closes
// explorers; Startup, NewMail and Quit; and, as Outlook 2007, the context
// menus an add-in extends at ItemContextMenuDisplay or
// FolderContextMenuDisplay, closed with ContextMenuClose.
#include <algorithm>

#include "com_util.h"
#include "host.h"
#include "office_ids.h"
#include "om_dispatch.h"
#include "text.h"

namespace dorvane::officehost {

using nlohmann::json;

namespace {

const wchar_t* const kExplorerClass = L"DorvaneOfficeExplorer";
const char* const kMenuWindow = "context menu";
const char* const kMenuBar = "Context Menu";

LRESULT CALLBACK explorer_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* host = reinterpret_cast<Host*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    try {
      if (host) host->paint_explorer(dc, hwnd);
    } catch (const std::exception&) {  // nothing crosses the window procedure
    }
    EndPaint(hwnd, &ps);
    return 0;
  }
  if (msg == WM_CLOSE) return 0;  // the control tool closes explorers
  return DefWindowProcW(hwnd, msg, wp, lp);
}

std::string window_name(int number) { return "explorer " + std::to_string(number); }

std::string without_accelerator(const std::string& caption) {
  std::string out;
  for (char c : caption) {
    if (c != '&') out += c;
  }
  return out;
}

}  // namespace

dispatchkit::Object* Host::source_named(const std::string& name) const {
  for (const auto& s : sources_) {
    if (s->name() == name) return s.Get();
  }
  return nullptr;
}

dispatchkit::Object* Host::explorer_source(const std::string& path) const {
  auto it = explorer_sources_.find(path);
  return it == explorer_sources_.end() ? nullptr : it->second.Get();
}

void Host::raise_on(dispatchkit::Object* source, const IID& iid, DISPID id, const std::string& event,
                    const std::vector<VARIANT>& args) {
  if (source) source->Raise(iid, id, event, args);
}

// An open explorer: its event source (the model's Explorer object from now
// on), its command bars, and from the second one on a window of its own,
// shown at once or when the explorer is first activated.
void Host::make_explorer(const std::string& path, bool shown) {
  const int number = model_.explorer_number(path);
  auto object = make_object(model_, {"Explorer", path}, source_hooks_);
  object->Source(ids::kOutlookExplorerEvents10, "ExplorerEvents_10");
  ComPtr<IDispatch> d;
  object.As(&d);
  keep_identity(model_, {"Explorer", path}, d);
  sources_.push_back(object);
  explorer_sources_[path] = object;
  if (!bars_) return;
  BarWindow& w = bars_->add_window(window_name(number), path, {"Menu Bar", "Standard", "Advanced"}, kept_bars(path));
  ComPtr<IDispatch> bars;
  w.object.As(&bars);
  keep_identity(model_, {"CommandBars", path}, bars);
  if (number < 2 || !window_) return;
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpfnWndProc = explorer_proc;
    wc.lpszClassName = kExplorerClass;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    return RegisterClassExW(&wc) != 0;
  }();
  if (!registered) return;
  // Below the main window, one under the other.
  const int offset = 160 * (number - 2);
  HWND hwnd = CreateWindowExW(0, kExplorerClass, win::Widen("Outlook - " + window_name(number)).c_str(),
                              WS_OVERLAPPEDWINDOW, 20, 590 + offset, 960, 150, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  if (!hwnd) return;
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  explorer_windows_[path] = hwnd;
  if (!shown) return;
  ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  UpdateWindow(hwnd);
}

void Host::paint_explorer(HDC dc, HWND window) {
  SetBkMode(dc, TRANSPARENT);
  SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  for (const auto& [path, hwnd] : explorer_windows_) {
    if (hwnd != window) continue;
    std::string title = "Outlook " + std::to_string(version_) + ".0  -  " + window_name(model_.explorer_number(path));
    if (auto folder = model_.explorer_folder(path)) {
      const json* name = nullptr;
      try {
        const json::json_pointer p(folder->path + "/Name");
        if (model_.world().contains(p)) name = &model_.world().at(p);
      } catch (const std::exception&) {
      }
      if (name && name->is_string()) title += "  -  " + name->get<std::string>();
    }
    const std::wstring w = win::Widen(title);
    TextOutW(dc, 6, 6, w.c_str(), static_cast<int>(w.size()));
    if (bars_) bars_->paint(dc, window_name(model_.explorer_number(path)), 6, 28);
    paint_context_menu(dc, model_.explorer_number(path), 6, 60);
  }
}

void Host::paint_context_menu(HDC dc, int number, int left, int top) {
  if (!context_menu_ || model_.explorer_number(context_menu_->explorer) != number) return;
  std::vector<std::string> entries;
  for (const auto& c : context_menu_->bar->controls) {
    if (c->visible) entries.push_back(without_accelerator(c->caption));
  }
  RECT box{left, top, left + 200, top + 8 + 20 * static_cast<int>(entries.size())};
  FillRect(dc, &box, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  FrameRect(dc, &box, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  int y = top + 5;
  for (const auto& e : entries) {
    const std::wstring w = win::Widen(e);
    TextOutW(dc, left + 10, y, w.c_str(), static_cast<int>(w.size()));
    y += 20;
  }
}

// The active explorer changes: Deactivate on the one that was in front,
// then Activate on the new one.
void Host::switch_explorer(const std::string& to) {
  const auto before = model_.active_explorer();
  if (before && *before == to) return;
  if (context_menu_) close_context_menu("");  // a click into another window closes the menu
  if (before) raise_on(explorer_source(*before), ids::kOutlookExplorerEvents10, ids::kExplorerDeactivate, "Deactivate");
  model_.activate_explorer(to);
  log_.write("world active explorer = " + window_name(model_.explorer_number(to)));
  if (auto it = explorer_windows_.find(to); it != explorer_windows_.end() && !IsWindowVisible(it->second)) {
    ShowWindow(it->second, SW_SHOWNOACTIVATE);  // an added explorer shows now
  }
  raise_on(explorer_source(to), ids::kOutlookExplorerEvents10, ids::kExplorerActivate, "Activate");
  redraw();
}

// explorer open [<folder>] | explorer add [<folder>] | explorer close <n> |
// explorer activate <n>; "newmail": a new mail arrives. "add" makes the
// explorer as Explorers.Add does: announced, not shown or activated until
// "explorer activate".
std::string Host::explorer_command(const std::string& rest) {
  if (kind_ != HostKind::Outlook) return "error: only Outlook has explorers";
  if (rest == "newmail") {
    log_.write("world a new mail arrives");
    raise_on(source_named("Application"), ids::kOutlookApplicationEvents11, ids::kNewMail, "NewMail");
    return "ok";
  }
  const size_t space = rest.find(' ');
  const std::string verb = rest.substr(0, space);
  const std::string arg = space == std::string::npos ? "" : std::string(Trim(rest.substr(space + 1)));
  if (verb == "open" || verb == "add") {
    std::string folder = arg;
    if (folder.empty()) {
      if (const auto active = model_.active_explorer()) {
        const json::json_pointer p(*active + "/folder");
        if (model_.world().contains(p) && model_.world().at(p).is_string()) folder = model_.world().at(p).get<std::string>();
      }
    } else if (!model_.folder(folder)) {
      return "error: no folder \"" + folder + "\"";
    }
    const std::string path = model_.open_explorer(folder);
    const int number = model_.explorer_number(path);
    log_.write("world " + window_name(number) + (verb == "add" ? " added" : " opened") + " on \"" + folder + "\"");
    make_explorer(path, verb == "open");
    // The new explorer is handed to NewExplorer before it is the active one.
    ComPtr<IDispatch> explorer = make_dispatch(model_, {"Explorer", path});
    raise_on(source_named("Explorers"), ids::kOutlookExplorersEvents, ids::kNewExplorer, "NewExplorer",
             {dispatch_arg(explorer.Get())});
    if (verb == "open" && model_.explorer_open(path)) switch_explorer(path);
    redraw();
    return "ok\n" + window_name(number);
  }
  const auto number = ParseInteger(arg);
  const auto& windows = model_.explorer_windows();
  if ((verb != "close" && verb != "activate") || !number) {
    return "error: explorer open|add [<folder>] | explorer close <n> | explorer activate <n>";
  }
  if (*number < 1 || *number > static_cast<long long>(windows.size()) ||
      !model_.explorer_open(windows[static_cast<size_t>(*number - 1)])) {
    return "error: no explorer " + arg + " is open";
  }
  const std::string path = windows[static_cast<size_t>(*number - 1)];
  if (verb == "activate") {
    switch_explorer(path);
    return "ok";
  }
  // Close: the explorer's bars are still there while its sinks hear of it.
  const auto before = model_.active_explorer();
  if (context_menu_ && context_menu_->explorer == path) close_context_menu("");
  raise_on(explorer_source(path), ids::kOutlookExplorerEvents10, ids::kExplorerClose, "Close");
  model_.close_explorer(path);
  log_.write("world " + window_name(static_cast<int>(*number)) + " closed");
  if (bars_) bars_->remove_window(window_name(static_cast<int>(*number)));
  if (auto it = explorer_windows_.find(path); it != explorer_windows_.end()) {
    DestroyWindow(it->second);
    explorer_windows_.erase(it);
  }
  const auto after = model_.active_explorer();
  if (after && (!before || *before != *after)) {
    raise_on(explorer_source(*after), ids::kOutlookExplorerEvents10, ids::kExplorerActivate, "Activate");
  }
  redraw();
  return "ok";
}

// select <JSON> and folder <name> in the active explorer, with its events:
// SelectionChange; BeforeFolderSwitch (the sinks may cancel), then
// FolderSwitch.
std::string Host::explorer_change(const std::string& verb, const std::string& rest) {
  const auto explorer = model_.active_explorer();
  if (!explorer) return "error: no explorer is open";
  dispatchkit::Object* source = explorer_source(*explorer);
  if (verb == "select") {
    json items;
    try {
      items = json::parse(rest);
    } catch (const std::exception&) {
      return "error: select <JSON array of item ids>";
    }
    if (!items.is_array()) return "error: select <JSON array of item ids>";
    model_.set(*explorer + "/selection", items);
    log_.write("world " + *explorer + "/selection = " + items.dump());
    raise_on(source, ids::kOutlookExplorerEvents10, ids::kExplorerSelectionChange, "SelectionChange");
  } else {
    const auto folder = model_.folder(rest);
    if (!folder) return "error: no folder \"" + rest + "\"";
    ComPtr<IDispatch> new_folder = make_dispatch(model_, *folder);
    VARIANT_BOOL cancel = VARIANT_FALSE;
    VARIANT cancel_arg;
    VariantInit(&cancel_arg);
    cancel_arg.vt = VT_BYREF | VT_BOOL;
    cancel_arg.pboolVal = &cancel;
    raise_on(source, ids::kOutlookExplorerEvents10, ids::kExplorerBeforeFolderSwitch, "BeforeFolderSwitch",
             {dispatch_arg(new_folder.Get()), cancel_arg});
    if (cancel != VARIANT_FALSE) {
      log_.write("world folder switch to \"" + rest + "\" cancelled");
      return "error: the folder switch was cancelled";
    }
    model_.set(*explorer + "/folder", rest);
    log_.write("world " + *explorer + "/folder = \"" + rest + "\"");
    raise_on(source, ids::kOutlookExplorerEvents10, ids::kExplorerFolderSwitch, "FolderSwitch");
  }
  menu_.reset();
  refresh_current();
  return "ok";
}

// itemmenu | foldermenu: a right click on the active explorer's selection or
// folder. menu click <caption> | menu dismiss: the menu closes.
std::string Host::context_menu_command(const std::string& verb, const std::string& rest) {
  if (kind_ != HostKind::Outlook || !bars_) return "error: only Outlook has these context menus";
  if (verb == "menu") {
    if (!context_menu_) return "error: no context menu is open";
    if (rest == "dismiss") {
      close_context_menu("");
      return "ok";
    }
    if (rest.rfind("click ", 0) != 0) return "error: menu click <caption> | menu dismiss";
    const std::string caption(Trim(rest.substr(6)));
    const auto& controls = context_menu_->bar->controls;
    for (size_t i = 0; i < controls.size(); ++i) {
      const auto& c = *controls[i];
      if (c.caption != caption && without_accelerator(c.caption) != caption) continue;
      if (!c.visible) return "error: the entry \"" + caption + "\" is not visible";
      if (!c.enabled || c.type != 1) return "error: the entry \"" + caption + "\" cannot be clicked";
      close_context_menu(std::to_string(i + 1));
      return "ok";
    }
    return "error: the context menu has no entry \"" + caption + "\"";
  }
  const auto explorer = model_.active_explorer();
  if (!explorer) return "error: no explorer is open";
  if (context_menu_) close_context_menu("");  // a right click elsewhere closes the open menu
  const bool item = verb == "itemmenu";
  ContextMenu menu;
  menu.explorer = *explorer;
  menu.kind = item ? ids::kOlItemContextMenu : ids::kOlFolderContextMenu;
  menu.bar = bars_->add_popup(kMenuWindow, kMenuBar,
                              item ? std::vector<std::string>{"&Open", "&Print"}
                                   : std::vector<std::string>{"&Open", "Open in New &Window"});
  context_menu_ = menu;
  log_.write(std::string("user: right click on the ") + (item ? "selection" : "folder") + " of " +
             window_name(model_.explorer_number(*explorer)));
  // Outlook 2003 has no events for its context menus.
  if (version_ == 12) {
    ComPtr<IDispatch> bar;
    menu.bar->object.As(&bar);
    ComPtr<IDispatch> what;
    if (item) {
      what = make_dispatch(model_, {"Selection", *explorer + "/selection"});
    } else if (const auto folder = model_.explorer_folder(*explorer)) {
      what = make_dispatch(model_, *folder);
    }
    raise_on(source_named("Application"), ids::kOutlookApplicationEvents11,
             item ? ids::kItemContextMenuDisplay : ids::kFolderContextMenuDisplay,
             item ? "ItemContextMenuDisplay" : "FolderContextMenuDisplay",
             {dispatch_arg(bar.Get()), dispatch_arg(what.Get())});
  }
  if (!context_menu_) return "error: the context menu closed while it opened";
  std::string reply = "ok";
  for (const auto& c : context_menu_->bar->controls) {
    reply += "\n" + c->caption + "\t" + (c->visible ? "visible" : "hidden");
  }
  redraw();
  return reply;
}

// The menu closes, by a click on entry `clicked` (its index) or dismissed:
// ContextMenuClose and the entry's Click in the order the world gives
// ("contextMenuOrder": "close-click", the default, "click-close" or
// "close-pump-click", which runs the host's message queue in between), then
// the menu goes with its controls.
void Host::close_context_menu(const std::string& clicked) {
  if (!context_menu_) return;
  const ContextMenu menu = *context_menu_;
  context_menu_.reset();
  std::string order = "close-click";
  const json::json_pointer p("/outlook/contextMenuOrder");
  if (model_.world().contains(p) && model_.world().at(p).is_string()) order = model_.world().at(p).get<std::string>();
  auto click = [&] {
    if (!clicked.empty()) bars_->click(kMenuWindow, kMenuBar, clicked);
  };
  auto close = [&] {
    VARIANT kind;
    VariantInit(&kind);
    kind.vt = VT_I4;
    kind.lVal = menu.kind;
    if (version_ == 12) {
      raise_on(source_named("Application"), ids::kOutlookApplicationEvents11, ids::kContextMenuClose,
               "ContextMenuClose", {kind});
    }
  };
  log_.write(std::string("context menu closing (") + (clicked.empty() ? "dismissed" : "entry " + clicked) +
             ", " + order + ")");
  if (order == "click-close") {
    click();
    close();
  } else {
    close();
    if (order == "close-pump-click") {
      int dispatched = 0;
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
          PostQuitMessage(static_cast<int>(msg.wParam));
          break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        ++dispatched;
      }
      log_.write("host message queue run: " + std::to_string(dispatched) + " messages");
    }
    click();
  }
  bars_->remove_window(kMenuWindow);
}

void Host::raise_startup_events() {
  if (kind_ != HostKind::Outlook) return;
  raise_on(source_named("Application"), ids::kOutlookApplicationEvents11, ids::kStartup, "Startup");
}

// Outlook's end before the add-ins hear of it: an open context menu closes,
// each open explorer closes (its bars stay readable until the add-ins are
// disconnected), then Quit.
void Host::raise_exit_events() {
  if (kind_ != HostKind::Outlook) return;
  close_context_menu("");
  for (const auto& path : model_.open_explorers()) {
    raise_on(explorer_source(path), ids::kOutlookExplorerEvents10, ids::kExplorerClose, "Close");
    model_.close_explorer(path);
    log_.write("world " + window_name(model_.explorer_number(path)) + " closed");
  }
  raise_on(source_named("Application"), ids::kOutlookApplicationEvents11, ids::kQuit, "Quit");
}

}  // namespace dorvane::officehost

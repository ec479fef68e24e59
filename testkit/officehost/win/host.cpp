/*
 * Plays the Office application towards COM add-ins: it finds them in the registry, connects them,
 * takes in their ribbon XML and carries out text commands as a user would. load_addins builds
 * event sources and command bars first, then connects each add-in and finishes the startup rounds.
 * After that command() hands each line to a handler, which may call the add-in through guarded or
 * invoke_callback. Answers of ribbon getters are kept per add-in in its state map, and
 * refresh_current renews them and asks for a repaint. shutdown runs once, and it disconnects every
 * add-in before it releases the first.
 */
#include "host.h"

#include <algorithm>
#include <functional>

#include "crash_guard.h"
#include "office_ids.h"
#include "om_dispatch.h"
#include "ribbon_objects.h"
#include "ribbon_xml.h"
#include "text.h"

namespace dorvane::officehost {

using nlohmann::json;

namespace {

// Owns one registry handle for a scope. out() gives away the raw slot without closing what it
// holds, so one Key serves one open; load_addins therefore declares a new one in each turn of its
// loop.
class Key {
 public:
  ~Key() {
    if (h_) RegCloseKey(h_);
  }
  HKEY* out() { return &h_; }
  HKEY get() const { return h_; }

 private:
  HKEY h_ = nullptr;
};

std::optional<DWORD> read_dword(HKEY key, const wchar_t* name) {
  DWORD value = 0, size = sizeof value, type = 0;
  // The buffer holds exactly four bytes, so longer data makes the query fail. That case, a missing
  // value and a value of another type all come back as nullopt.
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
      type != REG_DWORD) {
    return std::nullopt;
  }
  return value;
}

std::string read_text(HKEY key, const wchar_t* name) {
  wchar_t buf[512] = {};
  // One wchar_t less than the zeroed buffer is offered, because registry strings may be stored
  // without a terminator. With 512 elements that leaves 511 characters; longer data makes the
  // query fail and gives an empty string. REG_EXPAND_SZ text is returned with its variables
  // unexpanded.
  DWORD size = sizeof buf - sizeof(wchar_t), type = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ)) {
    return {};
  }
  return win::Narrow(buf);
}

// Calls `visit` for every control of a tree, depth first.
void walk(const std::vector<RibbonControl>& controls, const std::function<void(const RibbonControl&)>& visit) {
  for (const auto& c : controls) {
    // The parent is visited before its children, which also sets the line order of open_menu's
    // reply.
    visit(c);
    walk(c.children, visit);
  }
}

// The empty array Office passes as the `custom` argument.
class Custom {
 public:
  Custom() : a_(SafeArrayCreateVector(VT_VARIANT, 0, 0)) {}
  ~Custom() {
    if (a_) SafeArrayDestroy(a_);
  }
  // The extensibility calls take a pointer to the array pointer. Should an add-in put another
  // array in its place, the destructor destroys that one.
  SAFEARRAY** get() { return &a_; }

 private:
  SAFEARRAY* a_;
};

// Turns a getter's result into "true" or "false", whatever type it came in: a VT_I4 of 1 gives
// "true". A value that cannot be converted gives an empty string, which shown and press do not
// take for "false", so the control stays visible and enabled.
std::string lower_bool(const VARIANT& v) {
  VARIANT b;
  VariantInit(&b);
  if (FAILED(VariantChangeType(&b, const_cast<VARIANT*>(&v), 0, VT_BOOL))) return {};
  return b.boolVal ? "true" : "false";
}

std::string as_text(const VARIANT& v) {
  VARIANT t;
  VariantInit(&t);
  if (FAILED(VariantChangeType(&t, const_cast<VARIANT*>(&v), 0, VT_BSTR))) return {};
  // The length comes from the BSTR itself and not from a terminator. The converted string belongs
  // to this function, hence the VariantClear below; lower_bool needs none because a VT_BOOL owns
  // nothing.
  std::string s = t.bstrVal ? win::Narrow(std::wstring_view(t.bstrVal, SysStringLen(t.bstrVal))) : std::string();
  VariantClear(&t);
  return s;
}

// Ribbon XML may write a boolean as a word or as a digit, so both spellings of true count. The
// comparison is case-sensitive.
bool is_true(const std::string& v) { return v == "true" || v == "1"; }

// The path of the DLL that serves the ProgID's class; empty when unknown.
std::wstring library_path(const std::string& progid) {
  CLSID clsid;
  if (FAILED(CLSIDFromProgID(win::Widen(progid).c_str(), &clsid))) return {};
  // A GUID in braces takes 38 characters and a terminator, so 64 leaves room.
  wchar_t guid[64] = {};
  StringFromGUID2(clsid, guid, 64);
  Key key;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, (std::wstring(L"CLSID\\") + guid + L"\\InprocServer32").c_str(), 0, KEY_READ,
                    key.out()) != ERROR_SUCCESS) {
    return {};
  }
  // A null name reads the key's default value, which is where InprocServer32 keeps the DLL path.
  return win::Widen(read_text(key.get(), nullptr));
}

// Whether the add-in's DLL could be unloaded now, as its DllCanUnloadNow
// says: "free" once no object of it lives, else "busy".
std::string library_state(const std::string& progid) {
  const std::wstring path = library_path(progid);
  if (path.empty()) return "unknown";
  // GetModuleHandleW takes no reference on the module, so asking about the library does not keep
  // it loaded. For the same reason the handle is used at once and not stored.
  HMODULE library = GetModuleHandleW(path.c_str());
  if (!library) return "not loaded";
  using CanUnload = HRESULT(STDAPICALLTYPE*)();
  const auto can_unload = reinterpret_cast<CanUnload>(reinterpret_cast<void*>(GetProcAddress(library, "DllCanUnloadNow")));
  // A DLL that does not export DllCanUnloadNow counts as busy, which fits COM, as it does not
  // unload such a library by itself.
  return can_unload && can_unload() == S_OK ? "free" : "busy";
}

}  // namespace

// The model and the log are held by reference and must outlive the host, because the destructor
// still uses both through shutdown.
Host::Host(HostKind kind, int version, ObjectModel& model, HostLog& log)
    : kind_(kind), version_(version), model_(model), log_(log) {}

// After a "quit" command this does nothing more, since shutdown returns at once on its second
// call.
Host::~Host() { shutdown(); }

// Runs one call into an add-in and logs how it ended. False stands for a fault as well as for a
// failing HRESULT, and the log line tells them apart. Success codes other than S_OK, such as
// S_FALSE, count as ok. What follows from a failure is left to the caller: connect disables the
// add-in, while shutdown goes on.
bool Host::guarded(AddIn& a, const std::string& what, const std::function<HRESULT()>& call) {
  HRESULT hr = S_OK;
  std::string crash;
  if (!run_guarded([&] { hr = call(); }, crash)) {
    log_.write("addin " + a.progid + ": " + what + " crashed: " + crash);
    return false;
  }
  if (FAILED(hr)) {
    log_.write("addin " + a.progid + ": " + what + " failed: " + hresult_text(hr));
    return false;
  }
  log_.write("addin " + a.progid + ": " + what + " ok");
  return true;
}

// Takes an add-in out of use after a failed connection or startup step. Its entry stays in
// addins_, because menus and ribbon callbacks refer to add-ins by index and load may bring it
// back.
void Host::fail_addin(AddIn& a, const std::string& why) {
  // As Office does: the add-in is unloaded and not loaded at the next start.
  log_.write("addin " + a.progid + ": disabled (" + why + ")");
  // From here on invoke_callback refuses the add-in, and with its ui cleared find no longer meets
  // its controls.
  a.disabled = true;
  a.connected = false;
  a.ribbon_ui.Reset();
  a.callbacks.Reset();
  a.extensibility.Reset();
  a.ui.clear();
  const std::wstring path = win::Widen(addins_key(kind_) + "\\" + a.progid);
  Key key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_SET_VALUE, key.out()) == ERROR_SUCCESS) {
    // load_addins connects add-ins with LoadBehavior 3 only, so the 2 written here keeps this one
    // out of the next start. If the key cannot be opened for writing, nothing is stored and the
    // add-in is disabled for this run alone.
    const DWORD unloaded = 2;
    RegSetValueExW(key.get(), L"LoadBehavior", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&unloaded), sizeof unloaded);
  }
}

// Takes an add-in from its ProgID to a connected state: create, query interfaces, publish its
// COMAddIn node, OnConnection, then the ribbons. A failure up to OnConnection goes through
// fail_addin and returns false; trouble with a ribbon is logged and leaves the connection
// standing.
bool Host::connect(AddIn& a, const ComPtr<IDispatch>& app, int mode) {
  CLSID clsid;
  if (FAILED(CLSIDFromProgID(win::Widen(a.progid).c_str(), &clsid))) {
    fail_addin(a, "its ProgID is not registered");
    return false;
  }
  ComPtr<IUnknown> object;
  if (!guarded(a, "create", [&] {
        return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                reinterpret_cast<void**>(object.GetAddressOf()));
      })) {
    fail_addin(a, "it could not be created");
    return false;
  }
  // Both interfaces are required. Ribbon callbacks are looked up by name on the first, while
  // connecting and disconnecting go through the second.
  if (FAILED(object.As(&a.callbacks)) ||
      FAILED(object->QueryInterface(office::kIID_IDTExtensibility2,
                                    reinterpret_cast<void**>(a.extensibility.GetAddressOf())))) {
    fail_addin(a, "it does not implement IDTExtensibility2");
    return false;
  }
  const std::string node = "/comAddIns/" + a.progid;
  // The node has to exist before OnConnection, which receives an object that refers to it. Its
  // Connect property is therefore already true during that call, while a.connected turns true only
  // after the call succeeded.
  model_.set(node, json{{"ProgId", a.progid}, {"Description", a.description}, {"Connect", true}, {"Object", nullptr}});
  ComPtr<IDispatch> self = make_dispatch(model_, {"COMAddIn", node});
  Custom custom;
  const std::string how = mode == office::kConnectStartup ? "ext_cm_Startup" : "ext_cm_AfterStartup";
  if (!guarded(a, "OnConnection(Application, " + how + ", COMAddIn, custom)",
               [&] { return a.extensibility->OnConnection(app.Get(), mode, self.Get(), custom.get()); })) {
    fail_addin(a, "OnConnection failed");
    return false;
  }
  // Set before the ribbons are asked for, so that GetCustomUI and onLoad run in an add-in that
  // counts as connected.
  a.connected = true;
  load_ribbons(a);
  return true;
}

// Drops the host's references to an add-in. The extensibility pointer goes last and under the
// guard, since giving up the last reference runs the add-in's own cleanup code, which may fault.
// For an add-in already let go the pointer is null and nothing is logged.
void Host::release(AddIn& a) {
  a.ribbon_ui.Reset();
  a.callbacks.Reset();
  std::string crash;
  if (a.extensibility) {
    run_guarded([&] { a.extensibility.Reset(); }, crash);
    log_.write("addin " + a.progid + ": released" + (crash.empty() ? "" : " (crashed: " + crash + ")"));
  }
}

// ProgIDs are compared without regard to case, as COM does. Disabled and disconnected add-ins are
// found too, so callers check the state themselves. The pointer leads into addins_ and holds until
// that vector grows.
AddIn* Host::addin_by_progid(const std::string& progid) {
  for (auto& a : addins_) {
    if (EqualsIgnoreCase(a.progid, progid)) return &a;
  }
  return nullptr;
}

// The user switches the add-in off (COM Add-ins dialog): OnDisconnection
// (ext_dm_UserClosed), then the host lets go of it. The command may come in
// while one of the add-in's callbacks runs (through the message loop of its
// dialog); the reply tells whether its DLL is free right after the release.
std::string Host::unload(const std::string& progid) {
  AddIn* a = addin_by_progid(progid);
  if (!a || !a->connected) return "error: no add-in " + progid + " is connected";
  // An open menu of this add-in refers to controls in its ui, which is cleared below. Menus of
  // other add-ins stay open.
  if (menu_ && &addins_[menu_->addin] == a) menu_.reset();
  Custom custom;
  // The result is ignored on purpose: a failing or crashing OnDisconnection is logged, and the
  // add-in is let go all the same.
  guarded(*a, "OnDisconnection(ext_dm_UserClosed, custom)",
          [&] { return a->extensibility->OnDisconnection(office::kDisconnectUserClosed, custom.get()); });
  a->connected = false;
  a->ui.clear();
  a->state.clear();
  a->stale.clear();
  model_.set("/comAddIns/" + a->progid + "/Connect", false);
  release(*a);
  // Asked before unused libraries are freed. Afterwards the DLL may be gone, and the reply would
  // be "not loaded" instead of telling whether its objects had all been released.
  const std::string library = library_state(a->progid);
  log_.write("addin " + a->progid + ": library " + library);
  // As Office does after switching an add-in off: unused libraries go.
  CoFreeUnusedLibrariesEx(0, 0);
  log_.write("addin " + a->progid + ": " + library_gone(*a));
  redraw();
  return "ok\n" + library;
}

// The user switches the add-in on again while the host runs.
std::string Host::load(const std::string& progid) {
  AddIn* a = addin_by_progid(progid);
  if (!a) return "error: the host knows no add-in " + progid;
  if (a->connected) return "error: " + progid + " is connected";
  // Must come before connect, because invoke_callback refuses a disabled add-in and the ribbon's
  // onLoad would then be skipped. If connecting fails, fail_addin sets the flag again.
  a->disabled = false;
  if (!connect(*a, make_dispatch(model_, model_.application()), office::kConnectAfterStartup)) {
    return "error: " + progid + " could not be connected (see the log)";
  }
  refresh_current();
  return "ok";
}

// Works in phases: collect the add-ins, build sources and bars, connect, run the two startup
// rounds, raise the startup events and fill the ribbon. Later phases rely on the earlier ones, so
// the order matters.
void Host::load_addins() {
  log_.write("host " + host_name(kind_) + " " + std::to_string(version_) + " starting");
  Key root;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, win::Widen(addins_key(kind_)).c_str(), 0, KEY_READ, root.out()) ==
      ERROR_SUCCESS) {
    for (DWORD i = 0;; ++i) {
      wchar_t name[256];
      // Registry key names have at most 255 characters, so 256 with the terminator is enough.
      // RegEnumKeyExW overwrites len with the length it found, hence the fresh value in each turn.
      DWORD len = 256;
      if (RegEnumKeyExW(root.get(), i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      Key key;
      if (RegOpenKeyExW(root.get(), name, 0, KEY_READ, key.out()) != ERROR_SUCCESS) continue;
      AddIn a;
      a.progid = win::Narrow(name);
      a.description = read_text(key.get(), L"Description");
      const auto behavior = read_dword(key.get(), L"LoadBehavior");
      // An empty optional compares unequal to 3, so a missing value is skipped like any other
      // number. The log then says "LoadBehavior missing", or "LoadBehavior 2" for an add-in that
      // fail_addin switched off earlier.
      if (behavior != 3u) {
        log_.write("addin " + a.progid + ": not loaded at start (LoadBehavior " +
                   (behavior ? std::to_string(*behavior) : std::string("missing")) + ")");
        continue;
      }
      // All entries are in place before the first add-in is connected. Growing the vector later
      // would move them while connect holds a reference and the ribbon callbacks count on their
      // index.
      addins_.push_back(std::move(a));
    }
  }
  // Comes before connect because add-ins commonly advise on events and build their bars within
  // OnConnection.
  make_first_generation();
  ComPtr<IDispatch> app = make_dispatch(model_, model_.application());
  for (auto& a : addins_) connect(a, app, office::kConnectStartup);
  // Each step reaches all connected add-ins before the next step begins. One that fails in the
  // first round is disabled and no longer connected, so the second passes it by.
  for (const char* step : {"OnAddInsUpdate(custom)", "OnStartupComplete(custom)"}) {
    for (auto& a : addins_) {
      if (!a.connected) continue;
      Custom custom;
      // The third character tells the two steps apart: it is "A" in OnAddInsUpdate and "S" in
      // OnStartupComplete.
      const bool update = step[2] == 'A';
      if (!guarded(a, step, [&] {
            return update ? a.extensibility->OnAddInsUpdate(custom.get())
                          : a.extensibility->OnStartupComplete(custom.get());
          })) {
        // Keeps the text before the bracket: in "OnStartupComplete(custom)" the bracket is at
        // position 17, so the reason reads "OnStartupComplete failed".
        fail_addin(a, std::string(step, std::string(step).find('(')) + " failed");
      }
    }
  }
  if (word_) word_->started();
  raise_startup_events();
  log_.write("host started");
  refresh_current();
}

void Host::shutdown() {
  if (ended_) return;
  // Set before any add-in is called. A command that arrives while an add-in pumps messages during
  // the shutdown is then refused, refresh_current does nothing, and a nested shutdown returns.
  ended_ = true;
  menu_.reset();
  if (word_) word_->quit();
  raise_exit_events();
  for (auto& a : addins_) {
    if (!a.connected) continue;
    Custom custom;
    // A failure is logged but does not disable the add-in, so it still gets its OnDisconnection in
    // the next loop.
    guarded(a, "OnBeginShutdown(custom)", [&] { return a.extensibility->OnBeginShutdown(custom.get()); });
  }
  for (auto& a : addins_) {
    if (!a.connected) continue;
    Custom custom;
    guarded(a, "OnDisconnection(ext_dm_HostShutdown, custom)",
            [&] { return a.extensibility->OnDisconnection(office::kDisconnectHostShutdown, custom.get()); });
    a.connected = false;
  }
  // A loop of its own, so that every add-in has been through its disconnection before the first is
  // released. Add-ins disabled earlier hold no pointers any more and pass through without a log
  // line.
  for (auto& a : addins_) release(a);
  end_first_generation();
  log_.write("host ended");
}

// Asks one add-in for its XML for each ribbon of this application. Each ribbon stands alone: if
// one fails, is empty or is refused, the next is still asked for.
void Host::load_ribbons(AddIn& a) {
  if (version_ < 12) return;  // Office 2003 knows no ribbon and asks for none
  ComPtr<office::IRibbonExtensibility> ribbon;
  if (FAILED(a.callbacks->QueryInterface(office::kIID_IRibbonExtensibility,
                                         reinterpret_cast<void**>(ribbon.GetAddressOf())))) {
    log_.write("addin " + a.progid + ": no ribbon extensibility");
    return;
  }
  for (const auto& kind : ribbons_of(kind_)) {
    // Outlook 2007 has a ribbon in its inspectors only; its explorer keeps
    // command bars.
    if (version_ < 14 && kind.window == "explorer") continue;
    Bstr id(kind.id), xml;
    if (!guarded(a, "GetCustomUI(\"" + kind.id + "\")", [&] { return ribbon->GetCustomUI(id.get(), xml.out()); })) {
      continue;
    }
    const std::string text = xml.utf8();
    if (text.empty()) {
      log_.write("ribbon " + kind.id + ": " + a.progid + " adds nothing");
      continue;
    }
    std::string error;
    auto root = parse_ribbon_xml(text, error);
    RibbonCheck check;
    if (root) check = check_custom_ui(*root, version_);
    // Two stages can refuse the XML. Without a root the parser's message is logged; with a root
    // but no checked ui, the reason from check_custom_ui is.
    if (!root || !check.ui) {
      log_.write("ribbon " + kind.id + ": refused from " + a.progid + ": " + (root ? check.error : error));
      continue;
    }
    log_.write("ribbon " + kind.id + ": accepted from " + a.progid + " (" + std::to_string(check.ui->tabs.size()) +
               " tabs, " + std::to_string(check.ui->context_menus.size()) + " context menus)");
    // Copied out first, because the next line moves the whole ui away.
    const std::string on_load = check.ui->on_load;
    a.ui[kind.id] = std::move(*check.ui);
    // An add-in gets one IRibbonUI, handed over by the first accepted ribbon that names an onLoad.
    // Later ribbons find ribbon_ui set, and their onLoad is not called.
    if (!on_load.empty() && !a.ribbon_ui) {
      const size_t index = static_cast<size_t>(&a - addins_.data());
      a.ribbon_ui = make_ribbon_ui([this, index](const std::string& control) {
        if (index >= addins_.size()) return;
        // An empty name stands for the whole ribbon; refresh looks for it next to the control's
        // own id. If there is no window yet, the mark waits for the next refresh_current.
        addins_[index].stale.insert(control);
        log_.write("ribbon invalidated: " + (control.empty() ? std::string("all") : control));
        if (window_) PostMessageW(window_, WM_APP, 0, 0);  // refreshed once the callback is over
      });
      VARIANT arg;
      VariantInit(&arg);
      arg.vt = VT_DISPATCH;
      // The variant borrows the pointer that a.ribbon_ui owns, so it is not cleared after the
      // call.
      arg.pdispVal = a.ribbon_ui.Get();
      invoke_callback(a, on_load, {&arg}, "<IRibbonUI>", nullptr);
    }
  }
}

// Calls a ribbon callback late bound: the name is resolved to a DISPID, then invoked, both under
// the guard. True means the call succeeded; a name not found, a fault and a failing result each
// give false and a log line of their own. A null result means the caller expects no value.
bool Host::invoke_callback(AddIn& a, const std::string& name, const std::vector<VARIANT*>& args,
                           const std::string& shown, VARIANT* result) {
  const std::string call = "callback " + a.progid + " " + name + "(" + shown + ")";
  if (!a.callbacks || a.disabled) return false;
  std::wstring wide = win::Widen(name);
  LPOLESTR names[] = {wide.data()};
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = S_OK;
  std::string crash;
  if (!run_guarded([&] { hr = a.callbacks->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id); }, crash) ||
      FAILED(hr)) {
    log_.write(call + " -> " + (crash.empty() ? "not found: " + hresult_text(hr) : "crashed: " + crash));
    return false;
  }
  // IDispatch takes arguments last first: for {control, pressed} the array holds pressed at 0 and
  // control at 1. The copies are shallow, so ownership stays with the caller and nothing is
  // cleared here.
  std::vector<VARIANT> reversed;
  for (auto it = args.rbegin(); it != args.rend(); ++it) reversed.push_back(**it);
  DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  Variant local;
  VARIANT* out = result ? result : &local.v;
  EXCEPINFO info{};
  UINT bad_arg = 0;
  if (!run_guarded([&] { hr = a.callbacks->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, out,
                                                  &info, &bad_arg); },
                   crash)) {
    log_.write(call + " -> crashed: " + crash);
    return false;
  }
  if (FAILED(hr)) {
    // The three strings belong to the caller of Invoke and are freed here once the description is
    // copied. SysFreeString accepts null, so absent ones need no check.
    std::string text = info.bstrDescription ? win::Narrow(info.bstrDescription) : std::string();
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrHelpFile);
    // With DISP_E_EXCEPTION the actual error is in scode. If the add-in left that at zero, the
    // general code is logged instead.
    log_.write(call + " -> error " + hresult_text(hr == DISP_E_EXCEPTION && info.scode ? info.scode : hr) +
               (text.empty() ? "" : ": " + text));
    return false;
  }
  log_.write(call + " -> " + (result ? from_variant(*out).describe() : std::string("done")));
  return true;
}

// Names the ribbon of the window in front. Outside Outlook that is the first one listed; in
// Outlook the first is the explorer's, and an active inspector picks its ribbon by the class of
// its item.
std::string Host::current_ribbon() const {
  const auto ribbons = ribbons_of(kind_);
  if (kind_ != HostKind::Outlook) return ribbons.front().id;
  const json& w = model_.world();
  const json* active = nullptr;
  // The contains checks come first because operator[] on a const json needs the key to exist.
  if (w.contains("outlook") && w["outlook"].contains("activeWindow")) active = &w["outlook"]["activeWindow"];
  if (!active || !active->is_string() || active->get<std::string>() != "inspector") return ribbons.front().id;
  long long item_class = 0;
  // at() throws if a step of the path is missing. The class then stays 0, as it does for an item
  // without a Class.
  try {
    const std::string id = w.at("outlook").at("inspector").at("item").get<std::string>();
    item_class = w.at("outlook").at("items").at(id).value("Class", 0LL);
  } catch (const std::exception&) {
  }
  // Classes 54 to 57 share the ribbon listed for 53, so an item of class 55 is looked up as 53.
  if (item_class >= 54 && item_class <= 57) item_class = 53;
  for (const auto& r : ribbons) {
    if (r.item_class == item_class) return r.id;
  }
  return "Microsoft.Outlook.Mail.Read";
}

// Picks the object a callback sees as its control's context. In Outlook an inspector in front wins
// even for a menu; otherwise a menu gets the explorer's selection and a ribbon control the
// explorer itself. Without an active explorer it is null. Elsewhere it is the Application.
ComPtr<IDispatch> Host::ribbon_context(bool menu) {
  if (kind_ == HostKind::Outlook) {
    const bool inspector = current_ribbon() != ribbons_of(kind_).front().id;
    if (inspector) return make_dispatch(model_, {"Inspector", "/outlook/inspector"});
    const auto explorer = model_.active_explorer();
    if (!explorer) return nullptr;
    if (menu) return make_dispatch(model_, {"Selection", *explorer + "/selection"});
    return make_dispatch(model_, {"Explorer", *explorer});
  }
  return make_dispatch(model_, model_.application());
}

// Builds a new object for each callback, so that its context fits the window active at that
// moment. A control without a tag gets an empty one.
ComPtr<office::IRibbonControl> Host::control_object(const RibbonControl& c, bool menu) {
  return make_ribbon_control(c.id, c.attribute("tag").value_or(""), ribbon_context(menu));
}

std::string Host::describe_control(const RibbonControl& c) const {
  std::string s = "control \"" + c.id + "\"";
  if (auto tag = c.attribute("tag")) s += " tag \"" + *tag + "\"";
  return s;
}

// Fills the stored properties of a control tree. With `always` set, as for context menus, every
// getter is called; otherwise a getter is called only if its property has no stored value or the
// control was invalidated. A label fetched once is thus kept until its id, or the empty name for
// all, is in a.stale.
void Host::refresh(AddIn& a, const std::vector<RibbonControl>& controls, bool always) {
  const bool menu = always;
  walk(controls, [&](const RibbonControl& c) {
    // State is stored by id, so a control without one has no entry; shown reads its attribute
    // instead.
    if (c.id.empty() || a.disabled) return;
    auto& state = a.state[c.id];
    const bool stale = a.stale.contains("") || a.stale.contains(c.id);
    for (const auto& source : property_sources(c)) {
      if (source.getter.empty()) {
        state[source.property] = source.value;
        continue;
      }
      if (!always && !stale && state.contains(source.property)) continue;
      auto control = control_object(c, menu);
      VARIANT arg;
      VariantInit(&arg);
      arg.vt = VT_DISPATCH;
      arg.pdispVal = control.Get();
      Variant result;
      // On failure the old value stays. If there was none the property remains missing, and the
      // next refresh asks again.
      if (!invoke_callback(a, source.getter, {&arg}, describe_control(c), &result.v)) continue;
      const bool flag = source.property == "visible" || source.property == "enabled";
      state[source.property] = flag ? lower_bool(result.v) : as_text(result.v);
    }
  });
}

void Host::refresh_current() {
  if (refreshing_ || ended_) return;  // a getter that pumps messages must not start another round
  refreshing_ = true;
  const std::string ribbon = current_ribbon();
  for (auto& a : addins_) {
    // Only the tabs of the ribbon in front are asked. Context menus wait for open_menu.
    auto it = a.ui.find(ribbon);
    if (it != a.ui.end()) refresh(a, it->second.tabs, false);
    a.stale.clear();
  }
  refreshing_ = false;
  redraw();
}

// Only marks the windows as needing paint. The drawing follows with a later WM_PAINT, so this may
// be called from within a callback.
void Host::redraw() {
  if (window_) InvalidateRect(window_, nullptr, TRUE);
  for (const auto& [path, window] : explorer_windows_) InvalidateRect(window, nullptr, TRUE);
}

// Looks up with find and not with operator[], because an empty entry added by reading would pass
// for an answer in refresh, and the getter would not be called. Unknown controls and properties
// give an empty string.
std::string Host::property(size_t addin, const std::string& id, const char* name) const {
  const auto& state = addins_[addin].state;
  auto c = state.find(id);
  if (c == state.end()) return {};
  auto p = c->second.find(name);
  return p == c->second.end() ? std::string() : p->second;
}

bool Host::shown(size_t addin, const RibbonControl& c) const {
  if (c.id.empty()) return !c.attribute("visible") || is_true(*c.attribute("visible"));
  // Any value but "false" shows the control, including the empty one left when a getVisible
  // failed.
  return property(addin, c.id, "visible") != "false";
}

// Searches the open context menu first and then the tabs, so an id present in both means the
// menu's control. Among the tabs the first add-in in load order wins. The outputs count only when
// true is returned, and `control` points into that add-in's ui, so it ends when the ui is cleared.
bool Host::find(const std::string& id, size_t& addin, const RibbonControl*& control, bool& in_menu) {
  if (menu_) {
    const auto& a = addins_[menu_->addin];
    auto it = a.ui.find(current_ribbon());
    if (it != a.ui.end()) {
      for (const auto& m : it->second.context_menus) {
        if (m.id != menu_->menu) continue;
        if ((control = find_control(m.children, id)) != nullptr) {
          addin = menu_->addin;
          in_menu = true;
          return true;
        }
      }
    }
  }
  for (size_t i = 0; i < addins_.size(); ++i) {
    auto it = addins_[i].ui.find(current_ribbon());
    if (it == addins_[i].ui.end()) continue;
    if ((control = find_control(it->second.tabs, id)) != nullptr) {
      addin = i;
      in_menu = false;
      return true;
    }
  }
  return false;
}

// Acts as a click: refuses a control that is missing, hidden, disabled or without onAction, then
// calls the callback and refreshes. The refresh follows a failed callback too, since the add-in
// may have changed something before it failed.
std::string Host::press(const std::string& id) {
  size_t index = 0;
  const RibbonControl* c = nullptr;
  bool in_menu = false;
  if (!find(id, index, c, in_menu)) return "error: no control \"" + id + "\" is on the ribbon or the open menu";
  if (!shown(index, *c)) return "error: control \"" + id + "\" is not visible";
  if (property(index, id, "enabled") == "false") return "error: control \"" + id + "\" is disabled";
  const auto action = c->attribute("onAction");
  if (!action) return "error: control \"" + id + "\" has no onAction";
  AddIn& a = addins_[index];
  auto control = control_object(*c, in_menu);
  VARIANT arg;
  VariantInit(&arg);
  arg.vt = VT_DISPATCH;
  arg.pdispVal = control.Get();
  std::vector<VARIANT*> args = {&arg};
  std::string shown_args = describe_control(*c);
  VARIANT pressed;
  VariantInit(&pressed);
  if (c->element == "toggleButton" || c->element == "checkBox") {
    // The new state is stored before the callback and passed as its second argument. A box never
    // pressed has an empty value, which counts as not pressed, so the first click sends True.
    const bool now = property(index, id, "pressed") != "true";
    a.state[id]["pressed"] = now ? "true" : "false";
    pressed.vt = VT_BOOL;
    pressed.boolVal = now ? VARIANT_TRUE : VARIANT_FALSE;
    args.push_back(&pressed);
    shown_args += now ? ", True" : ", False";
  }
  // Done only after the control object was built, as that needed to know whether the click came
  // from the menu.
  if (in_menu) menu_.reset();  // a click closes the context menu
  // The callback may open a dialog whose message loop lets an "unload" in. The snapshot shows
  // afterwards which add-ins went away meanwhile.
  const std::vector<bool> connected = connected_addins();
  const bool ok = invoke_callback(a, *action, args, shown_args, nullptr);
  log_unloaded_during_callback(connected);
  refresh_current();
  return ok ? "ok" : "error: the callback " + *action + " failed (see the log)";
}

std::vector<bool> Host::connected_addins() const {
  std::vector<bool> out;
  for (const AddIn& a : addins_) out.push_back(a.connected);
  return out;
}

void Host::log_unloaded_during_callback(const std::vector<bool>& connected_before) {
  for (size_t i = 0; i < connected_before.size() && i < addins_.size(); ++i) {
    const AddIn& a = addins_[i];
    // Picks add-ins that were connected before the callback and have been released since. unload
    // reported the library while the callback was still running; this line adds the state once it
    // has returned, when objects the callback held may be gone.
    if (connected_before[i] && !a.connected && !a.extensibility) {
      log_.write("addin " + a.progid + ": callback over, library " + library_state(a.progid));
    }
  }
}

std::string Host::change(const std::string& id, const std::string& text) {
  size_t index = 0;
  const RibbonControl* c = nullptr;
  bool in_menu = false;
  if (!find(id, index, c, in_menu)) return "error: no control \"" + id + "\" is on the ribbon";
  if (c->element != "editBox" && c->element != "comboBox") return "error: control \"" + id + "\" takes no text";
  if (!shown(index, *c)) return "error: control \"" + id + "\" is not visible";
  // Stored before the callback, so that the new text is in place while the add-in handles it.
  // Without an onChange this is all that happens, and the reply is "ok".
  addins_[index].state[id]["text"] = text;
  const auto on_change = c->attribute("onChange");
  if (!on_change) return "ok";
  auto control = control_object(*c, false);
  VARIANT arg, value;
  VariantInit(&arg);
  arg.vt = VT_DISPATCH;
  arg.pdispVal = control.Get();
  Bstr b(text);
  VariantInit(&value);
  value.vt = VT_BSTR;
  // The variant borrows the string from `b`, which has to live until the call is over.
  value.bstrVal = b.get();
  const bool ok = invoke_callback(addins_[index], *on_change, {&arg, &value},
                                  describe_control(*c) + ", " + Value::of(text).describe(), nullptr);
  refresh_current();
  return ok ? "ok" : "error: the callback " + *on_change + " failed (see the log)";
}

std::string Host::open_menu(const std::string& menu) {
  // The previous menu closes first, so a menu that no add-in extends leaves none open.
  menu_.reset();
  const std::string ribbon = current_ribbon();
  for (size_t i = 0; i < addins_.size(); ++i) {
    auto it = addins_[i].ui.find(ribbon);
    if (it == addins_[i].ui.end()) continue;
    for (const auto& m : it->second.context_menus) {
      if (m.id != menu) continue;
      log_.write("context menu " + menu + " opened");
      refresh(addins_[i], m.children, true);  // Office asks a context menu's getters each time it opens
      // Kept as an add-in index and a menu id, not as a pointer into the ui; find looks the menu
      // up again each time. It is set after the getters have run.
      menu_ = OpenMenu{i, menu};
      std::string reply = "ok";
      walk(m.children, [&](const RibbonControl& c) {
        if (c.id.empty()) return;
        // One line for each control with an id, its fields divided by tabs, as in "btnSave",
        // "Save", "visible". Hidden controls are listed too.
        reply += "\n" + c.id + "\t" + property(i, c.id, "label") + "\t" + (shown(i, c) ? "visible" : "hidden");
      });
      redraw();
      return reply;
    }
  }
  redraw();
  return "error: no add-in extends the context menu " + menu + " of " + ribbon;
}

std::string Host::describe_state(const std::string& id) {
  size_t index = 0;
  const RibbonControl* c = nullptr;
  bool in_menu = false;
  if (!find(id, index, c, in_menu)) return "error: no control \"" + id + "\" is on the ribbon or the open menu";
  std::string reply = "ok";
  // Reports stored values only and calls no getter. A property the control does not have appears
  // with nothing after the equals sign.
  for (const char* p : {"label", "screentip", "supertip", "visible", "enabled", "text"}) {
    reply += std::string("\n") + p + "=" + property(index, id, p);
  }
  return reply;
}

// Changes the world as a command asks. Most verbs only choose a pointer and a value for the common
// end, which writes, logs, closes the menu and refreshes; Outlook's "select" and "folder" go to
// explorer_change instead.
std::string Host::world_command(const std::string& verb, const std::string& rest) {
  std::string pointer;
  json value;
  auto parse = [&](const std::string& text) -> bool {
    try {
      value = json::parse(text);
      return true;
    } catch (const std::exception&) {
      return false;
    }
  };
  if (verb == "set") {
    // Split at the first blank: "/word/selection 5" gives the pointer "/word/selection" and the
    // JSON value 5. Later blanks belong to the value, and a text needs its JSON quotes.
    const size_t space = rest.find(' ');
    pointer = rest.substr(0, space);
    if (space == std::string::npos || !parse(rest.substr(space + 1))) return "error: set <JSON pointer> <JSON value>";
  } else if (verb == "select") {
    if (!parse(rest)) return "error: select <JSON value>";
    switch (kind_) {
      case HostKind::Outlook: return explorer_change(verb, rest);  // with the explorer's events
      case HostKind::Word: pointer = "/word/selection"; break;
      case HostKind::Excel: pointer = "/excel/selection"; break;
      case HostKind::Access: pointer = "/access/activeControl"; break;
    }
  } else if (verb == "folder") {
    return explorer_change(verb, rest);
  } else if (verb == "window") {
    pointer = "/outlook/activeWindow";
    // A JSON null is not a string, so current_ribbon falls back to the first ribbon.
    if (rest == "none") value = nullptr;
    else if (rest == "explorer" || rest == "inspector") value = rest;
    else return "error: window explorer|inspector|none";
  } else if (verb == "inspect") {
    // The item is written first and the common end then brings the inspector to the front. If the
    // item cannot be set, the active window stays as it was.
    if (auto e = model_.set("/outlook/inspector/item", rest); !e.empty()) return "error: " + e;
    pointer = "/outlook/activeWindow";
    value = "inspector";
  }
  if (auto e = model_.set(pointer, value); !e.empty()) return "error: " + e;
  log_.write("world " + pointer + " = " + value.dump());
  // The change may have brought another ribbon to the front, and the open menu was filled for the
  // old selection.
  menu_.reset();
  refresh_current();
  return "ok";
}

// Splits a line into verb and rest and runs the matching handler. Verbs that need an argument are
// tested together with a non-empty rest, so a bare "press" ends as an unknown command.
std::string Host::command(const std::string& text) {
  const std::string line(Trim(text));
  const size_t space = line.find(' ');
  const std::string verb = line.substr(0, space);
  const std::string rest = space == std::string::npos ? "" : std::string(Trim(line.substr(space + 1)));
  if (ended_) return "error: the host is ending";
  if (verb == "press" && !rest.empty()) return press(rest);
  if (verb == "change" && !rest.empty()) {
    // The id ends at the first blank and the rest is the text, blanks included. An id alone sets
    // an empty text.
    const size_t sp = rest.find(' ');
    return change(rest.substr(0, sp), sp == std::string::npos ? "" : rest.substr(sp + 1));
  }
  if (verb == "context" && !rest.empty()) return open_menu(rest);
  if (verb == "close") {
    menu_.reset();
    redraw();
    return "ok";
  }
  if (verb == "get" && !rest.empty()) return describe_state(rest);
  if (verb == "refresh") {
    refresh_current();
    return "ok";
  }
  if (verb == "ribbon") return "ok\n" + current_ribbon();
  if (verb == "fail" && !rest.empty()) {
    const size_t sp = rest.find(' ');
    model_.set_failure(rest.substr(0, sp), sp == std::string::npos ? "" : rest.substr(sp + 1));
    log_.write("fail " + rest);
    return "ok";
  }
  if (verb == "unfail" && !rest.empty()) {
    model_.clear_failure(rest);
    log_.write("unfail " + rest);
    return "ok";
  }
  if (verb == "set" || verb == "select" || verb == "folder" || verb == "window" || verb == "inspect") {
    return world_command(verb, rest);
  }
  if (verb == "bars" || verb == "click" || verb == "bar" || verb == "connections") return bars_command(verb, rest);
  if (verb == "document" && word_) return word_->command(rest);
  if (verb == "explorer" || verb == "newmail") return explorer_command(verb == "newmail" ? verb : rest);
  if (verb == "itemmenu" || verb == "foldermenu" || verb == "menu") return context_menu_command(verb, rest);
  if (verb == "raise") return raise_command(rest);
  if (verb == "unload" && !rest.empty()) return unload(rest);
  if (verb == "load" && !rest.empty()) return load(rest);
  if (verb == "library" && !rest.empty()) return "ok\n" + library_state(rest);
  if (verb == "quit") {
    shutdown();
    // Posted and not sent, so that this call can return its reply before the window closes.
    if (window_) PostMessageW(window_, WM_CLOSE, 0, 0);
    return "ok";
  }
  return "error: unknown command \"" + line + "\"";
}

}  // namespace dorvane::officehost

namespace dorvane::officehost {

namespace {

// Words of a command; "double quoted" words may hold blanks.
std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size()) break;
    if (text[i] == '"') {
      // A missing closing quote takes everything up to the end of the text. The input "My Bar" 2,
      // with the quotes, gives the words My Bar and 2; a pair of quotes with nothing between gives
      // an empty word.
      const size_t end = text.find('"', i + 1);
      out.push_back(text.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1));
      i = end == std::string::npos ? text.size() : end + 1;
    } else {
      const size_t end = text.find(' ', i);
      out.push_back(text.substr(i, end == std::string::npos ? std::string::npos : end - i));
      i = end == std::string::npos ? text.size() : end;
    }
  }
  return out;
}

// Puts the words from `from` up to but not including `to` back together with single blanks. This
// lets a bar name of several words be typed without quotes.
std::string joined(const std::vector<std::string>& w, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to && i < w.size(); ++i) out += (out.empty() ? "" : " ") + w[i];
  return out;
}

}  // namespace

void Host::make_first_generation() {
  auto guard = [](const std::function<void()>& call, std::string& crash) { return run_guarded(call, crash); };
  auto events = [this](const dispatchkit::CallRecord& r) {
    // Calls that manage a connection are logged as "connect", the rest as "event".
    const bool connection = r.member == "Advise" || r.member == "Unadvise" || r.member == "FindConnectionPoint" ||
                            r.member == "Release";
    log_.write((connection ? "connect " : "event ") + r.Line());
  };
  // The model's objects log their own calls; their hooks answer only the
  // connection failures.
  source_hooks_ = std::make_shared<dispatchkit::Hooks>();
  source_hooks_->events = events;
  source_hooks_->guard = guard;
  // No value means the call goes on as usual. An error comes back only for these two members, and
  // only if a "fail" command set one.
  source_hooks_->fail = [this](const std::string& kind, const std::string& member) -> std::optional<dispatchkit::Error> {
    if (member != "Advise" && member != "FindConnectionPoint") return std::nullopt;
    if (auto f = model_.failure(kind, member)) return dispatchkit::Error(f->first, f->second);
    return std::nullopt;
  };
  bar_hooks_ = std::make_shared<dispatchkit::Hooks>();
  bar_hooks_->events = events;
  bar_hooks_->guard = guard;
  bar_hooks_->log = [this](const dispatchkit::CallRecord& r) { log_.write("cb " + r.Line()); };
  bar_hooks_->unknown = [this](const std::string& kind, const std::string& name) {
    log_.write("cb name " + kind + "." + name + " -> error " + hresult_text(DISP_E_UNKNOWNNAME) + ": Unknown name.");
  };
  // Unlike the hook for the sources, this one lets a "fail" command reach any member of the bar
  // objects.
  bar_hooks_->fail = [this](const std::string& kind, const std::string& member) -> std::optional<dispatchkit::Error> {
    if (auto f = model_.failure(kind, member)) return dispatchkit::Error(f->first, f->second);
    return std::nullopt;
  };

  // The Application keeps one identity; Outlook's and Word's are event
  // sources, as are Outlook's Explorers and each explorer.
  auto source = [this](const ObjectRef& ref, const std::vector<std::pair<IID, const char*>>& interfaces) {
    auto object = make_object(model_, ref, source_hooks_);
    for (const auto& [iid, name] : interfaces) object->Source(iid, name);
    ComPtr<IDispatch> d;
    object.As(&d);
    keep_identity(model_, ref, d);
    // The list keeps the sources alive, feeds the "connections" command and lets
    // end_first_generation drop their sinks.
    sources_.push_back(object);
  };
  switch (kind_) {
    case HostKind::Outlook:
      source(model_.application(), {{ids::kOutlookApplicationEvents11, "ApplicationEvents_11"}});
      source({"Explorers", "/outlook"}, {{ids::kOutlookExplorersEvents, "ExplorersEvents"}});
      break;
    case HostKind::Word:
      source(model_.application(), {{ids::kWordApplicationEvents2, "ApplicationEvents2"}});
      // sources_.back() is the Application added just above, so nothing may be added between the
      // two lines.
      word_ = std::make_unique<WordDocuments>(model_, log_, sources_.back());
      break;
    default:
      source(model_.application(), {});
      break;
  }

  // Command bars: each Outlook explorer has its own, Word and Excel one set.
  bars_ = std::make_unique<CommandBarSurface>(bar_hooks_, [this](const std::string& line) { log_.write(line); },
                                              [this] { redraw(); });
  auto add = [&](const std::string& name, const std::string& path, const std::vector<std::string>& builtin) {
    // Needs bars_, created above. Access gets the surface but no window in it.
    BarWindow& w = bars_->add_window(name, path, builtin, kept_bars(path));
    ComPtr<IDispatch> d;
    w.object.As(&d);
    keep_identity(model_, {"CommandBars", path}, d);
  };
  if (kind_ == HostKind::Outlook) {
    for (const auto& path : model_.open_explorers()) make_explorer(path);  // each its own source and bars
  } else if (kind_ == HostKind::Word) {
    add("application", "/word", {"Menu Bar", "Standard", "Formatting"});
  } else if (kind_ == HostKind::Excel) {
    add("application", "/excel", {"Worksheet Menu Bar", "Standard", "Formatting"});
  }
}

// The bars a window kept from an earlier run, as the world seeds them.
const json* Host::kept_bars(const std::string& path) const {
  try {
    // Building the pointer throws if the path is malformed, and that counts as no kept bars. The
    // result leads into the model's world and holds only until that part changes.
    const json::json_pointer p(path + "/commandBars");
    return model_.world().contains(p) ? &model_.world().at(p) : nullptr;
  } catch (const std::exception&) {
    return nullptr;
  }
}

// At the end, after the add-ins are released: unused libraries go, then the
// temporary bars, releasing the sinks still advised on them, as a real host
// destroys its bars last.
void Host::end_first_generation() {
  CoFreeUnusedLibrariesEx(0, 0);
  for (const auto& a : addins_) log_.write("addin " + a.progid + ": " + library_gone(a));
  // There are no bars if load_addins never ran. The lists below are then empty as well, so a host
  // that was never started can be ended too.
  if (bars_) {
    bars_->drop_temporary();
    bars_->drop_all();
  }
  word_.reset();
  // The sinks are dropped explicitly before the list goes, because an object held elsewhere would
  // otherwise keep its sinks. word_ goes first, having been given one of these sources.
  for (auto& s : sources_) s->DropConnections();
  sources_.clear();
  explorer_sources_.clear();
  for (const auto& [path, window] : explorer_windows_) DestroyWindow(window);
  explorer_windows_.clear();
  drop_identities(model_);
}

// Whether the add-in's DLL is still mapped into the host.
std::string Host::library_gone(const AddIn& a) {
  const std::wstring path = library_path(a.progid);
  if (path.empty()) return "DLL unknown";
  // Tells whether the module is mapped at this moment, so callers first have COM free unused
  // libraries.
  return GetModuleHandleW(path.c_str()) ? "DLL still loaded" : "DLL unloaded";
}

// "application" is the name under which make_first_generation adds the bars of Word and Excel.
std::string Host::default_bar_window() const { return kind_ == HostKind::Outlook ? "explorer 1" : "application"; }

std::string Host::bars_command(const std::string& verb, const std::string& rest) {
  if (!bars_) return "error: the host has no command bars";
  if (verb == "connections") {
    std::string reply = "ok";
    for (const auto& s : sources_) {
      for (const auto& c : s->Connections()) {
        reply += "\n" + s->name() + "\t" + c.interfaceName + "\tcookie " + std::to_string(c.cookie);
      }
    }
    for (const auto& line : bars_->connections()) reply += "\n" + line;
    return reply;
  }
  if (verb == "bars") return bars_->describe(rest);
  std::vector<std::string> w = words(rest);
  std::string window = default_bar_window();
  // Cuts off a trailing window choice. "Menu Bar 2 in explorer 2" has six words; the last three
  // choose "explorer 2", and "Menu Bar 2" remains. Without it the default window is used.
  if (w.size() >= 3 && w[w.size() - 3] == "in" && w[w.size() - 2] == "explorer") {
    window = "explorer " + w.back();
    w.resize(w.size() - 3);
  }
  if (verb == "click") {
    if (w.size() < 2) return "error: click <bar name> <index or caption> [in explorer <n>]";
    const std::vector<bool> connected = connected_addins();
    // The last word is the button and everything before it the bar name: "Menu Bar 2" clicks
    // button 2 of "Menu Bar". A caption with blanks needs quotes.
    std::string reply = bars_->click(window, joined(w, 0, w.size() - 1), w.back());
    log_unloaded_during_callback(connected);
    return reply;
  }
  // bar <name> move <top> <left> <row> | hide | show
  for (size_t i = w.size(); i-- > 1;) {
    // Searched from the end, so a bar name may itself contain one of these words: "My show bar
    // hide" hides "My show bar". The search stops before word 0, because a name has to come first.
    if (w[i] == "move" || w[i] == "hide" || w[i] == "show") {
      return bars_->bar_command(window, joined(w, 0, i), w[i], std::vector<std::string>(w.begin() + static_cast<std::ptrdiff_t>(i) + 1, w.end()));
    }
  }
  return "error: bar <name> move <top> <left> <row> | hide | show [in explorer <n>]";
}

// Office 2003 shows command bars in every window; Outlook 2007 in its
// explorers; Word and Excel 2007 in their "Add-Ins" tab.
bool Host::shows_bars() const {
  if (!bars_) return false;
  if (version_ < 12) return true;
  // From version 12 on this holds only for Outlook below 14, and only while the explorer's ribbon
  // is current; with an inspector in front it is false.
  return kind_ == HostKind::Outlook && version_ < 14 && current_ribbon() == ribbons_of(kind_).front().id;
}

}  // namespace dorvane::officehost

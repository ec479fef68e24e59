#include "word_documents.h"

#include "com_util.h"
#include "office_ids.h"
#include "om_dispatch.h"
#include "text.h"
#include "word_model.h"

namespace dorvane::officehost {

namespace {

// DISPIDs of Word's ApplicationEvents2.
constexpr DISPID kQuit = 2;
constexpr DISPID kDocumentChange = 3;
constexpr DISPID kDocumentOpen = 4;
constexpr DISPID kDocumentBeforeClose = 6;
constexpr DISPID kNewDocument = 9;
constexpr DISPID kWindowActivate = 10;

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

WordDocuments::WordDocuments(ObjectModel& model, HostLog& log, dispatchkit::Ref<dispatchkit::Object> application)
    : model_(model), log_(log), application_(std::move(application)) {
  owner_ = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
  model_.copy_to_clipboard = [this](const std::string& text) { return copy(text); };
}

WordDocuments::~WordDocuments() {
  model_.copy_to_clipboard = nullptr;
  end_hold();
  if (owner_) DestroyWindow(owner_);
}

void WordDocuments::raise(DISPID id, const char* event, const std::vector<VARIANT>& args) {
  application_->Raise(ids::kWordApplicationEvents2, id, event, args);
}

void WordDocuments::shown() {
  const std::string name = word::active(model_);
  if (!name.empty()) {
    ComPtr<IDispatch> doc = make_dispatch(model_, word::document(name));
    ComPtr<IDispatch> window = make_dispatch(model_, word::window(name));
    raise(kWindowActivate, "WindowActivate", {dispatch_arg(doc.Get()), dispatch_arg(window.Get())});
  }
  raise(kDocumentChange, "DocumentChange", {});
}

void WordDocuments::started() {
  const std::string name = word::active(model_);
  if (name.empty()) return;
  log_.write("word: document " + quoted(name) + " shown");
  raise(kDocumentChange, "DocumentChange", {});
}

void WordDocuments::quit() {
  log_.write("word: quitting");
  raise(kQuit, "Quit", {});
}

std::string WordDocuments::command(const std::string& rest) {
  const std::string line(Trim(rest));
  const size_t space = line.find(' ');
  const std::string verb = line.substr(0, space);
  const std::string name = space == std::string::npos ? "" : std::string(Trim(line.substr(space + 1)));
  if (verb == "new" || verb == "open") {
    if (verb == "open" && name.empty()) return "error: document open <name>";
    const std::string added = name.empty() ? word::new_name(model_) : name;
    if (auto e = word::add(model_, added); !e.empty()) return "error: " + e;
    log_.write("word: document " + quoted(added) + (verb == "new" ? " created" : " opened"));
    ComPtr<IDispatch> doc = make_dispatch(model_, word::document(added));
    if (verb == "new") {
      raise(kNewDocument, "NewDocument", {dispatch_arg(doc.Get())});
    } else {
      raise(kDocumentOpen, "DocumentOpen", {dispatch_arg(doc.Get())});
    }
    shown();
    return "ok";
  }
  if (verb == "switch" && !name.empty()) {
    if (!word::is_open(model_, name)) return "error: no document " + quoted(name) + " is open";
    if (word::active(model_) == name) return "ok";  // already in front: Word raises nothing
    word::activate(model_, name);
    log_.write("word: switched to " + quoted(name));
    shown();
    return "ok";
  }
  if (verb == "close" && !name.empty()) return close(name);
  return "error: document new [<name>] | open <name> | switch <name> | close <name>";
}

std::string WordDocuments::close(const std::string& name) {
  if (!word::is_open(model_, name)) return "error: no document " + quoted(name) + " is open";
  ComPtr<IDispatch> doc = make_dispatch(model_, word::document(name));
  VARIANT_BOOL cancel = VARIANT_FALSE;
  VARIANT cancel_arg;
  VariantInit(&cancel_arg);
  cancel_arg.vt = VT_BYREF | VT_BOOL;
  cancel_arg.pboolVal = &cancel;
  raise(kDocumentBeforeClose, "DocumentBeforeClose", {dispatch_arg(doc.Get()), cancel_arg});
  if (cancel != VARIANT_FALSE) {
    log_.write("word: closing " + quoted(name) + " cancelled by an add-in");
    return "ok\ncancelled";
  }
  const bool was_active = word::active(model_) == name;
  // A handler may have closed it meanwhile (a command sent while it ran).
  if (auto e = word::remove(model_, name); !e.empty()) return "error: " + e;
  log_.write("word: document " + quoted(name) + " closed");
  if (was_active) {
    shown();
  } else {
    raise(kDocumentChange, "DocumentChange", {});
  }
  return "ok";
}

std::string WordDocuments::copy(const std::string& text) {
  end_hold();  // the other holder lets go before Word writes again
  if (!OpenClipboard(owner_)) return "The clipboard could not be opened.";
  const std::wstring wide = win::Widen(text);
  const size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  bool placed = false;
  if (memory) {
    if (void* p = GlobalLock(memory)) {
      memcpy(p, wide.c_str(), bytes);
      GlobalUnlock(memory);
      placed = EmptyClipboard() && SetClipboardData(CF_UNICODETEXT, memory);
    }
    if (!placed) GlobalFree(memory);
  }
  CloseClipboard();
  if (!placed) return "The clipboard could not be written.";
  log_.write("word: clipboard " + quoted(text));

  // Another program opens the clipboard right after and keeps it for a while.
  const auto& world = model_.world();
  const nlohmann::json::json_pointer busy_at("/word/clipboardBusy");
  const long long busy = world.contains(busy_at) && world.at(busy_at).is_number_integer()
                             ? world.at(busy_at).get<long long>()
                             : 0;
  if (busy <= 0) return {};
  hold_over_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE opened = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!hold_over_ || !opened) {
    if (opened) CloseHandle(opened);
    return {};
  }
  const DWORD ms = static_cast<DWORD>(busy);
  HANDLE over = hold_over_;
  HostLog& log = log_;
  holder_ = std::thread([over, opened, ms, &log] {
    // A window of its own: under Wine two openers without a window both
    // succeed, so the holder must name one as a program does.
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    const bool held = window && OpenClipboard(window);
    SetEvent(opened);
    if (held) {
      WaitForSingleObject(over, ms);  // the end of the while, or the host's end
      CloseClipboard();
    }
    if (window) DestroyWindow(window);
    log.write(held ? "word: the other program released the clipboard" : "word: the other program could not open the clipboard");
  });
  WaitForSingleObject(opened, 10000);
  CloseHandle(opened);
  log_.write("word: the clipboard is held by another program for " + std::to_string(ms) + " ms");
  return {};
}

void WordDocuments::end_hold() {
  if (!holder_.joinable()) return;
  SetEvent(hold_over_);
  holder_.join();
  CloseHandle(hold_over_);
  hold_over_ = nullptr;
}

}  // namespace dorvane::officehost

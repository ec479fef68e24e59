#include "dde_server.h"

#include "exception_guard.h"
#include "win/program_path.h"
#include "win/wide.h"

namespace dorvane::win {

namespace {

constexpr UINT kRunPending = WM_APP + 0x61;
constexpr wchar_t kSinkClass[] = L"DorvaneDdeServerSink";
DdeServer* g_server = nullptr;  // DDEML callbacks carry no user data

}  // namespace

DdeServer::~DdeServer() { Stop(); }

std::string DdeServer::ServiceNameOfThisProgram() {
  return DdeServiceName(Narrow(ThisProgramPath()));
}

bool DdeServer::Start(const std::string& service, DdeServerHandler& handler) {
  if (running_ || (g_server != nullptr && g_server != this)) return false;
  HINSTANCE module = GetModuleHandleW(nullptr);
  WNDCLASSW wc{};
  wc.lpfnWndProc = SinkProc;
  wc.hInstance = module;
  wc.lpszClassName = kSinkClass;
  RegisterClassW(&wc);  // already registered by an earlier server: fine
  sink_ = CreateWindowExW(0, kSinkClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, nullptr);
  if (sink_ == nullptr) return false;
  SetWindowLongPtrW(sink_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));

  g_server = this;
  handler_ = &handler;
  if (!instance_.Initialize(Callback, APPCLASS_STANDARD | CBF_FAIL_SELFCONNECTIONS | CBF_SKIP_REGISTRATIONS |
                                          CBF_SKIP_UNREGISTRATIONS)) {
    Stop();
    return false;
  }
  const DWORD id = instance_.id();
  service_ = DdeString(id, service);
  topic_ = DdeString(id, kDdeTopic);
  item_number_ = DdeString(id, kDdeItemNumber);
  item_current_ = DdeString(id, kDdeItemCurrentNumber);
  item_called_ = DdeString(id, kDdeItemCalledNumber);
  if (DdeNameService(id, service_.get(), nullptr, DNS_REGISTER) == nullptr) {
    Stop();
    return false;
  }
  running_ = true;
  return true;
}

void DdeServer::Stop() {
  if (running_) DdeNameService(instance_.id(), service_.get(), nullptr, DNS_UNREGISTER);
  running_ = false;
  service_.Reset();
  topic_.Reset();
  item_number_.Reset();
  item_current_.Reset();
  item_called_.Reset();
  instance_.Reset();
  if (sink_ != nullptr) DestroyWindow(sink_);
  sink_ = nullptr;
  pending_.clear();
  handler_ = nullptr;
  if (g_server == this) g_server = nullptr;
}

void DdeServer::PublishCurrentNumber(const std::string& number) {
  current_number_ = number;
  if (running_) DdePostAdvise(instance_.id(), topic_.get(), item_current_.get());
}

void DdeServer::PublishCalledNumber(const std::string& number) {
  called_number_ = number;
  if (running_) DdePostAdvise(instance_.id(), topic_.get(), item_called_.get());
}

const std::string* DdeServer::ItemText(HSZ item) const {
  if (item_current_.Matches(item)) return &current_number_;
  if (item_called_.Matches(item)) return &called_number_;
  if (item_number_.Matches(item)) return &number_;
  return nullptr;
}

HDDEDATA CALLBACK DdeServer::Callback(UINT type, UINT format, HCONV, HSZ hsz1, HSZ hsz2, HDDEDATA data, ULONG_PTR,
                                      ULONG_PTR) {
  HDDEDATA result = nullptr;
  if (type == XTYP_POKE || type == XTYP_EXECUTE) result = reinterpret_cast<HDDEDATA>(DDE_FNOTPROCESSED);
  GuardCallback([&] {
    if (g_server != nullptr) result = g_server->Handle(type, format, hsz1, hsz2, data);
  });
  return result;
}

HDDEDATA DdeServer::Handle(UINT type, UINT format, HSZ hsz1, HSZ hsz2, HDDEDATA data) {
  const auto not_processed = reinterpret_cast<HDDEDATA>(DDE_FNOTPROCESSED);
  switch (type) {
    case XTYP_CONNECT:  // hsz1 topic, hsz2 service
      return reinterpret_cast<HDDEDATA>(
          static_cast<ULONG_PTR>(topic_.Matches(hsz1) && (hsz2 == nullptr || service_.Matches(hsz2))));
    case XTYP_POKE: {  // hsz1 topic, hsz2 item
      std::string text;
      if (!topic_.Matches(hsz1) || !item_number_.Matches(hsz2) || !ReadDdeText(data, format, text) ||
          format == 0) {
        return not_processed;
      }
      number_ = text;
      Queue(false, std::move(text));
      return reinterpret_cast<HDDEDATA>(DDE_FACK);
    }
    case XTYP_EXECUTE: {  // hsz1 topic; the command comes without a format
      std::string text;
      if (!topic_.Matches(hsz1) || !ReadDdeText(data, CF_TEXT, text)) return not_processed;
      Queue(true, std::move(text));
      return reinterpret_cast<HDDEDATA>(DDE_FACK);
    }
    case XTYP_ADVSTART:
      return reinterpret_cast<HDDEDATA>(
          static_cast<ULONG_PTR>(topic_.Matches(hsz1) && format == CF_TEXT && ItemText(hsz2) != nullptr));
    case XTYP_REQUEST:
    case XTYP_ADVREQ: {
      const std::string* text = topic_.Matches(hsz1) && format == CF_TEXT ? ItemText(hsz2) : nullptr;
      if (text == nullptr) return nullptr;
      return MakeDdeText(instance_.id(), hsz2, *text);
    }
    default:
      return nullptr;
  }
}

void DdeServer::Queue(bool execute, std::string text) {
  pending_.push_back({execute, std::move(text)});
  PostMessageW(sink_, kRunPending, 0, 0);
}

void DdeServer::RunPending() {
  if (pending_.empty() || handler_ == nullptr) return;
  Pending next = std::move(pending_.front());
  pending_.pop_front();
  if (next.execute) {
    handler_->TAPI_DDEExecuteMacro(SplitDdeCommandLines(next.text));
  } else {
    handler_->NUMBERPokeData(next.text);
  }
}

LRESULT CALLBACK DdeServer::SinkProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kRunPending) {
    GuardCallback([&] {
      if (auto* server = reinterpret_cast<DdeServer*>(GetWindowLongPtrW(window, GWLP_USERDATA))) server->RunPending();
    });
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace dorvane::win

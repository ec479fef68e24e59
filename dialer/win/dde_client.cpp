#include "dde_client.h"

#include <algorithm>
#include <vector>

#include "win/message_pump.h"
#include "win/wide.h"

namespace dorvane::win {

namespace {

// The live clients: the DDEML callback gets no context of its own.
std::vector<DdeClient*> g_clients;
// The pending zero-delay timer that ends completed conversations, if any.
UINT_PTR g_drain_timer = 0;
// The periodic timer that looks for links waiting too long, while any wait.
UINT_PTR g_sweep_timer = 0;
constexpr UINT kSweepStepMs = 1000;

}  // namespace

DdeClient::DdeClient(DWORD abandon_execute_ms) : abandon_execute_ms_(abandon_execute_ms) { g_clients.push_back(this); }

// Unregistered first, so that completions reported while DDEML ends the
// conversations below find nothing of this client.
DdeClient::~DdeClient() { std::erase(g_clients, this); }

HDDEDATA CALLBACK DdeClient::Callback(UINT type, UINT, HCONV conv, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) {
  if (type == XTYP_XACT_COMPLETE) {
    for (DdeClient* client : g_clients) client->ExecuteCompleted(conv);
  }
  return nullptr;
}

// Called from inside DDEML, possibly while it waits for another transaction:
// only counts, and leaves the disconnect to the timer.
void DdeClient::ExecuteCompleted(HCONV conv) {
  if (conv == conv_) {
    if (executes_pending_ > 0) --executes_pending_;
    return;
  }
  for (Draining& link : draining_) {
    if (link.conv != conv || link.executes_pending == 0) continue;
    if (--link.executes_pending == 0 && g_drain_timer == 0) g_drain_timer = SetTimer(nullptr, 0, 0, DrainTimer);
  }
}

void CALLBACK DdeClient::DrainTimer(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  if (timer == g_drain_timer) g_drain_timer = 0;
  for (std::size_t i = 0; i < g_clients.size(); ++i) g_clients[i]->EndCompletedDrains();
}

void CALLBACK DdeClient::SweepTimer(HWND, UINT, UINT_PTR, DWORD) {
  bool waiting = false;
  for (std::size_t i = 0; i < g_clients.size(); ++i) {
    g_clients[i]->EndCompletedDrains();
    waiting = waiting || !g_clients[i]->draining_.empty();
  }
  if (!waiting && g_sweep_timer != 0) {
    KillTimer(nullptr, g_sweep_timer);
    g_sweep_timer = 0;
  }
}

void DdeClient::EndCompletedDrains() {
  // Taken out of the list before any DDEML call: ending a conversation pumps
  // DDE messages, and completions of the others may arrive meanwhile.
  std::vector<Draining> done;
  const DWORD now = GetTickCount();
  for (auto it = draining_.begin(); it != draining_.end();) {
    if (it->executes_pending == 0 || now - it->closed_at >= abandon_execute_ms_) {
      done.push_back(std::move(*it));
      it = draining_.erase(it);
    } else {
      ++it;
    }
  }
  for (Draining& link : done) {
    // A receiver that never answered: its execute is given up, so that
    // DdeUninitialize does not wait for it.
    if (link.executes_pending > 0) DdeAbandonTransaction(link.instance->id(), link.conv, 0);
  }
  done.clear();  // DdeUninitialize disconnects.
}

bool DdeClient::EnsureInstance() {
  if (!instance_) instance_ = std::make_unique<DdeInstance>();
  return instance_->id() != 0 || instance_->Initialize(Callback, APPCMD_CLIENTONLY | CBF_SKIP_ALLNOTIFICATIONS);
}

HCONV DdeClient::Connect(const std::string& service, const std::string& topic) {
  DdeString service_name(instance_->id(), service);
  DdeString topic_name(instance_->id(), topic);
  return DdeConnect(instance_->id(), service_name.get(), topic_name.get(), nullptr);
}

bool DdeClient::StartProgram(const std::string& command_line) {
  std::wstring command = Widen(command_line);
  command.push_back(L'\0');
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWMINNOACTIVE;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

bool DdeClient::Open(const std::string& service, const std::string& topic, const std::string& command_line) {
  Close();
  if (!EnsureInstance()) return false;
  conv_ = Connect(service, topic);
  if (conv_ != nullptr) return true;
  if (command_line.empty() || !StartProgram(command_line)) return false;
  // The program needs a moment to register its service; keep the message
  // loop going meanwhile.
  const DWORD start = GetTickCount();
  while (conv_ == nullptr && GetTickCount() - start < kStartRetryMs) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, kRetryStepMs, QS_ALLINPUT);
    // The program is ending: no more waiting for the receiver.
    if (!PumpWaitingMessages()) break;
    conv_ = Connect(service, topic);
  }
  return conv_ != nullptr;
}

bool DdeClient::Poke(const std::string& item, const std::string& text) {
  if (conv_ == nullptr) return false;
  DdeString item_name(instance_->id(), item);
  std::string ansi = ToAnsi(text);
  DWORD result = 0;
  // The acknowledgement's flags tell a refusal: Wine's DDEML returns a
  // handle for a refused poke too.
  return DdeClientTransaction(reinterpret_cast<LPBYTE>(ansi.data()), static_cast<DWORD>(ansi.size() + 1), conv_,
                              item_name.get(), CF_TEXT, XTYP_POKE, kTransactionTimeoutMs, &result) != nullptr &&
         (result & DDE_FACK) != 0;
}

bool DdeClient::Execute(const std::string& text) {
  if (conv_ == nullptr) return false;
  std::string ansi = ToAnsi(text);
  // DDEML copies the command before it returns.
  DWORD transaction = 0;
  if (DdeClientTransaction(reinterpret_cast<LPBYTE>(ansi.data()), static_cast<DWORD>(ansi.size() + 1), conv_, nullptr,
                           0, XTYP_EXECUTE, TIMEOUT_ASYNC, &transaction) == nullptr) {
    return false;
  }
  ++executes_pending_;
  return true;
}

void DdeClient::Close() {
  if (conv_ == nullptr) return;
  if (executes_pending_ == 0) {
    DdeDisconnect(conv_);
  } else {
    // DdeDisconnect would wait for the receiver to finish the execute.
    draining_.push_back(Draining{std::move(instance_), conv_, executes_pending_, GetTickCount()});
    if (g_sweep_timer == 0) g_sweep_timer = SetTimer(nullptr, 0, kSweepStepMs, SweepTimer);
  }
  conv_ = nullptr;
  executes_pending_ = 0;
}

}  // namespace dorvane::win

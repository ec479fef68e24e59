#include "dde_client.h"

#include <vector>

#include "win/wide.h"

namespace dorvane::win {

DdeClient::~DdeClient() { Close(); }

HDDEDATA CALLBACK DdeClient::Callback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) {
  return nullptr;
}

bool DdeClient::EnsureInstance() {
  return instance_.id() != 0 || instance_.Initialize(Callback, APPCMD_CLIENTONLY | CBF_SKIP_ALLNOTIFICATIONS);
}

HCONV DdeClient::Connect(const std::string& service, const std::string& topic) {
  DdeString service_name(instance_.id(), service);
  DdeString topic_name(instance_.id(), topic);
  return DdeConnect(instance_.id(), service_name.get(), topic_name.get(), nullptr);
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
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    conv_ = Connect(service, topic);
  }
  return conv_ != nullptr;
}

bool DdeClient::Poke(const std::string& item, const std::string& text) {
  if (conv_ == nullptr) return false;
  DdeString item_name(instance_.id(), item);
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
  DWORD result = 0;
  return DdeClientTransaction(reinterpret_cast<LPBYTE>(ansi.data()), static_cast<DWORD>(ansi.size() + 1), conv_,
                              nullptr, 0, XTYP_EXECUTE, kTransactionTimeoutMs, &result) != nullptr &&
         (result & DDE_FACK) != 0;
}

void DdeClient::Close() {
  if (conv_ != nullptr) DdeDisconnect(conv_);
  conv_ = nullptr;
}

}  // namespace dorvane::win

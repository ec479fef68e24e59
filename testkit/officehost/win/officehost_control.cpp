#include "officehost_control.h"

#include <windows.h>

#include <vector>

#include "../../handshake/announcement.h"
#include "control_protocol.h"
#include "win/wide.h"

namespace dorvane::officehost {

namespace {

struct Pending {
  bool arrived = false;
  std::string text;
};

LRESULT CALLBACK reply_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COPYDATA) {
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
    auto* pending = reinterpret_cast<Pending*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (cds && pending && cds->dwData == kReplyTag) {
      pending->text.assign(static_cast<const char*>(cds->lpData), cds->cbData);
      pending->arrived = true;
      return 1;
    }
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

HWND find_host(const std::string& world, std::string& why) {
  if (!world.empty()) {
    // One lookup by title: walking the windows one by one stops early when
    // the window it stands on goes away meanwhile.
    const std::wstring wanted = win::Widen(std::string(kTitlePrefix) + world);
    if (HWND host = FindWindowExW(HWND_MESSAGE, nullptr, kControlClass, wanted.c_str())) return host;
    why = "no host runs with the world " + world;
    return nullptr;
  }
  std::vector<HWND> hosts;
  HWND after = nullptr;
  while ((after = FindWindowExW(HWND_MESSAGE, after, kControlClass, nullptr)) != nullptr) hosts.push_back(after);
  if (hosts.size() == 1) return hosts[0];
  why = hosts.empty() ? "no host is running" : "several hosts are running; name the world file";
  return nullptr;
}

}  // namespace

ControlReply send_control(const std::string& command, const std::string& world, unsigned wait_ms) {
  std::string why;
  HWND host = find_host(world, why);
  if (!host) return ControlReply{false, false, why};
  return send_control(host, command, wait_ms);
}

HWND wait_for_host(const std::string& announce_file, HANDLE process, DWORD process_id, unsigned timeout_ms) {
  const std::wstring path = win::Widen(announce_file);
  const ULONGLONG end = GetTickCount64() + timeout_ms;
  for (;;) {
    if (HWND host = handshake::announcedWindow(path, process_id, kControlClass)) return host;
    if (GetTickCount64() >= end || WaitForSingleObject(process, 0) != WAIT_TIMEOUT) return nullptr;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    MsgWaitForMultipleObjects(1, &process, FALSE, 20, QS_ALLINPUT);
  }
}

ControlReply send_control(HWND host, const std::string& command, unsigned wait_ms) {
  ControlReply reply;
  if (!IsWindow(host)) {
    reply.text = "the host has gone";
    return reply;
  }
  static const ATOM atom = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = reply_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"DorvaneOfficeHostReply";
    return RegisterClassExW(&wc);
  }();
  (void)atom;
  Pending pending;
  HWND window = CreateWindowExW(0, L"DorvaneOfficeHostReply", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  if (!window) {
    reply.text = "no reply window";
    return reply;
  }
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&pending));
  COPYDATASTRUCT cds{kCommandTag, static_cast<DWORD>(command.size()), const_cast<char*>(command.data())};
  DWORD_PTR taken = 0;
  const LRESULT sent = SendMessageTimeoutW(host, WM_COPYDATA, reinterpret_cast<WPARAM>(window),
                                           reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, 60000, &taken);
  if (!sent || taken == 0) {
    DestroyWindow(window);
    reply.text = "the host did not take the command";
    return reply;
  }
  reply.reached = true;
  const ULONGLONG end = GetTickCount64() + wait_ms;
  while (wait_ms && !pending.arrived && GetTickCount64() < end) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (!pending.arrived) MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  DestroyWindow(window);
  if (!wait_ms) {
    reply.ok = true;
    reply.text = "ok (not waited for)";
  } else if (!pending.arrived) {
    reply.text = "error: no reply yet (a callback may be showing a dialog)";
  } else {
    reply.text = pending.text;
    reply.ok = pending.text.rfind("ok", 0) == 0;
  }
  return reply;
}

}  // namespace dorvane::officehost

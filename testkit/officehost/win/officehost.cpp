// officehost.exe: plays an Office host for COM add-ins.
//   officehost /host Outlook|Word|Excel|Access [/version 16] /world <file.json> [/log <file>]
// The log defaults to the environment variable DORVANE_OFFICEHOST_LOG.
// Exit code 0 after a normal end, 2 for a bad command line or world file.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <memory>
#include <string>
#include <vector>

#include "control_protocol.h"
#include "host.h"
#include "host_log.h"
#include "text.h"

using namespace dorvane;
using namespace dorvane::officehost;

namespace {

Host* g_host = nullptr;

std::optional<std::string> read_file(const std::string& path) {
  HANDLE h = CreateFileW(win::Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string data;
  char buf[8192];
  DWORD got = 0;
  while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) data.append(buf, got);
  CloseHandle(h);
  return data;
}

void send_reply(HWND to, const std::string& text) {
  if (!to || !IsWindow(to)) return;
  COPYDATASTRUCT cds{kReplyTag, static_cast<DWORD>(text.size()), const_cast<char*>(text.data())};
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(to, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, 5000, &ignored);
}

LRESULT CALLBACK control_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COPYDATA) {
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
    if (!cds || cds->dwData != kCommandTag || !g_host) return 0;
    const std::string command(static_cast<const char*>(cds->lpData), cds->cbData);
    const HWND reply_to = reinterpret_cast<HWND>(wp);
    ReplyMessage(1);  // the sender goes on; a callback may now open a dialog
    send_reply(reply_to, g_host->command(command));
    return 1;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT CALLBACK host_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT area;
      GetClientRect(hwnd, &area);
      if (g_host) g_host->paint(dc, area);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_APP:  // an add-in invalidated its ribbon
      if (g_host) g_host->command("refresh");
      return 0;
    case WM_CLOSE:
      if (g_host) g_host->shutdown();
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

int fail(HostLog& log, const std::string& why) {
  log.write("error: " + why);
  return 2;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::string host_arg, world_path, log_path, version_arg = "16";
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = AsciiLower(win::Narrow(argv[i]));
    const std::string value = win::Narrow(argv[i + 1]);
    if (key == "/host") host_arg = value;
    else if (key == "/world") world_path = value;
    else if (key == "/log") log_path = value;
    else if (key == "/version") version_arg = value;
  }
  LocalFree(argv);
  if (log_path.empty()) {
    wchar_t buf[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"DORVANE_OFFICEHOST_LOG", buf, MAX_PATH)) log_path = win::Narrow(buf);
  }
  HostLog log(log_path);
  const auto kind = parse_host(host_arg);
  const auto version = ParseInteger(version_arg);
  if (!kind || !version || *version < 11) return fail(log, "usage: officehost /host Outlook|Word|Excel|Access [/version 16] /world <file> [/log <file>]");
  nlohmann::json world = nlohmann::json::object();
  if (!world_path.empty()) {
    const auto text = read_file(world_path);
    if (!text) return fail(log, "cannot read the world file " + world_path);
    try {
      world = nlohmann::json::parse(*text);
    } catch (const std::exception& e) {
      return fail(log, std::string("the world file is not valid JSON: ") + e.what());
    }
  }

  if (FAILED(OleInitialize(nullptr))) return fail(log, "OleInitialize failed");
  ObjectModel model(*kind, std::to_string(*version) + ".0", std::move(world));
  model.log = [&log](const std::string& line) { log.write(line); };
  auto host = std::make_unique<Host>(*kind, static_cast<int>(*version), model, log);
  g_host = host.get();

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.hInstance = instance;
  wc.lpfnWndProc = control_proc;
  wc.lpszClassName = kControlClass;
  RegisterClassExW(&wc);
  wc.lpfnWndProc = host_proc;
  wc.lpszClassName = kHostWindowClass;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  RegisterClassExW(&wc);
  const std::wstring title = win::Widen(application_name(*kind) + " - officehost");
  HWND window = CreateWindowExW(0, kHostWindowClass, title.c_str(), WS_OVERLAPPEDWINDOW, 20, 20, 960, 560, nullptr,
                                nullptr, instance, nullptr);
  host->set_window(window);
  ShowWindow(window, show == SW_HIDE ? SW_SHOWNORMAL : show);
  UpdateWindow(window);

  host->load_addins();
  // The control window comes last: a tool that finds it finds a started host.
  HWND control = CreateWindowExW(0, kControlClass, win::Widen(std::string(kTitlePrefix) + world_path).c_str(), 0, 0, 0,
                                 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  DestroyWindow(control);
  host->shutdown();
  g_host = nullptr;
  host.reset();
  OleUninitialize();
  return 0;
}

// dorvane_comhost: the automation server of Dorvane.exe without the rest of
// it. Its dial window is a fake that writes every member's effect to
// comhost.log beside the program, one line each:
//   queue <number>   dial <number>   drop   answer   stop Timer5   show
//   hide   restore   dialselected   quit
// A dialled number makes a call that rings back and connects at once
// (events onRingback, onConnected with call id 4660); the drop ends it
// (onIdle). "/REGSERVER" and "/UNREGSERVER" register this program as
// "Dorvane.Cdialer"; "-Embedding" is how COM starts it.
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <string>

#include "automation.h"
#include "win/com_server.h"
#include "win/wide.h"

namespace {

using namespace dorvane;

constexpr UINT kFireCall = WM_APP + 1;
constexpr std::int32_t kCallId = 0x1234;

std::wstring LogPath() {
  std::wstring path = win::ProgramLongPath();
  path.resize(path.find_last_of(L'\\') + 1);
  return path + L"comhost.log";
}

void Log(const std::string& line) {
  if (FILE* out = _wfopen(LogPath().c_str(), L"ab")) {
    std::fputs((line + "\n").c_str(), out);
    std::fclose(out);
  }
}

class FakeDialWindow final : public AutomationTarget {
 public:
  explicit FakeDialWindow(HWND window) : window_(window) {}
  AutomationServer* server = nullptr;
  bool call = false;
  std::string number;
  bool visible = true;

  bool CallIsCurrent() const override { return call; }
  std::string QueuedDialNumber() const override { return number; }
  void SetQueuedDialNumber(const std::string& n) override {
    number = n;
    Log("queue " + n);
  }
  void DialQueuedNumber() override {
    Log("dial " + number);
    call = true;
    // The line reports the call's states later, from the message loop.
    PostMessageW(window_, kFireCall, 0, 0);
  }
  bool DropButtonEnabled() const override { return call; }
  void BitBtn1_Click() override {
    Log("drop");
    call = false;
    number.clear();
    server->FireCallEvent("onidle", kCallId, "", "", "", "", false, 0);
    server->CallWentIdle();
  }
  bool AnswerButtonEnabled() const override { return false; }
  void BitBtn3_Click() override { Log("answer"); }
  void StopAutoHideTimer() override { Log("stop Timer5"); }
  bool DialWindowVisible() const override { return visible; }
  void SetDialWindowVisible(bool on) override {
    visible = on;
    Log(on ? "show" : "hide");
  }
  bool IsApplicationMinimized() const override { return false; }
  void RestoreApplication() override { Log("restore"); }
  void DialSelected() override { Log("dialselected"); }
  void ShowMessage(const std::string& text) override { Log("message " + text); }

  void FireCall() {
    if (!call) return;
    server->FireCallEvent("onringback", kCallId, "", number, "", "", false, 0);
    if (call) server->FireCallEvent("onconnected", kCallId, "", "", number, "", false, 0);
  }

 private:
  HWND window_;
};

FakeDialWindow* g_window = nullptr;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kFireCall && g_window) {
    try {
      g_window->FireCall();
    } catch (...) {
    }
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  const ComStartMode mode = win::ComStartModeFromCommandLine();
  if (mode == ComStartMode::RegServer || mode == ComStartMode::UnregServer) {
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 2;
    const HRESULT hr = mode == ComStartMode::RegServer ? win::RegisterComServer() : win::UnregisterComServer();
    CoUninitialize();
    return SUCCEEDED(hr) ? 0 : 1;
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 2;
  Log(mode == ComStartMode::Automation ? "start automation" : "start");

  WNDCLASSW wc{};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.lpszClassName = L"DorvaneComHost";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, wc.lpszClassName, L"DorvaneComHost", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                instance, nullptr);
  int code = 0;
  {
    FakeDialWindow dial_window(window);
    g_window = &dial_window;
    win::ComServer server(mode, [] {
      Log("quit");
      PostQuitMessage(0);
    });
    dial_window.server = &server.Server();
    server.Server().SetTarget(&dial_window);
    const HRESULT hr = server.RegisterClassObjects();
    if (FAILED(hr)) {
      Log("register failed");
      code = 3;
    } else {
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
    server.RevokeClassObjects();
    g_window = nullptr;
  }
  DestroyWindow(window);
  CoUninitialize();
  return code;
}

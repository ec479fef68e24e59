// dvphoneadapter.exe: Windows starts it with the clicked link as its only
// argument. A second copy ends at once; the first waits one tick of its
// message loop, hands the link to Dorvane through automation and ends. No
// window shows, no taskbar button appears, and no failure is reported.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "link_command.h"
#include "win/single_instance.h"
#include "win/program_path.h"
#include "win/wide.h"

namespace {

using namespace dorvane;
using namespace dorvane::adapter;

constexpr UINT kTimer1Interval = 100;

// A late-bound automation object; released when it goes.
class LateBound {
 public:
  explicit LateBound(IDispatch* object) : object_(object) {}
  ~LateBound() {
    if (object_) object_->Release();
  }
  LateBound(const LateBound&) = delete;
  LateBound& operator=(const LateBound&) = delete;

  static LateBound Create(std::wstring_view prog_id) {
    CLSID clsid{};
    if (FAILED(CLSIDFromProgID(std::wstring(prog_id).c_str(), &clsid))) return LateBound(nullptr);
    IDispatch* object = nullptr;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, reinterpret_cast<void**>(&object)))) {
      return LateBound(nullptr);
    }
    return LateBound(object);
  }
  LateBound(LateBound&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }

  explicit operator bool() const { return object_ != nullptr; }

  HRESULT Call(const wchar_t* name) { return Invoke(name, DISPATCH_METHOD, nullptr); }
  HRESULT Put(const wchar_t* name, const std::string& text) {
    VARIANT value;
    VariantInit(&value);
    V_VT(&value) = VT_BSTR;
    V_BSTR(&value) = SysAllocString(win::Widen(text).c_str());
    const HRESULT hr = Invoke(name, DISPATCH_PROPERTYPUT, &value);
    VariantClear(&value);
    return hr;
  }

 private:
  HRESULT Invoke(const wchar_t* name, WORD flags, VARIANT* value) {
    if (!object_) return E_POINTER;
    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    HRESULT hr = object_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return hr;
    DISPID put_id = DISPID_PROPERTYPUT;
    DISPPARAMS params{};
    if (value) {
      params.rgvarg = value;
      params.cArgs = 1;
      params.rgdispidNamedArgs = &put_id;
      params.cNamedArgs = 1;
    }
    VARIANT result;
    VariantInit(&result);
    hr = object_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, &result, nullptr, nullptr);
    VariantClear(&result);
    return hr;
  }

  IDispatch* object_;
};

// The one command of this run. Every failure is swallowed.
void HandleLink(const std::string& argument) {
  const LinkCommand command = ParseLink(argument);
  if (command.action == LinkAction::None) return;
  LateBound dialer = LateBound::Create(win::Widen(kDialerProgId));
  if (!dialer) return;
  switch (command.action) {
    case LinkAction::Disconnect: dialer.Call(L"disconnect"); break;
    case LinkAction::Answer: dialer.Call(L"answer"); break;
    case LinkAction::Activate: dialer.Call(L"activate"); break;
    case LinkAction::Hide: dialer.Call(L"hide"); break;
    case LinkAction::Dial:
      dialer.Put(L"dialname", std::string(kDialName));
      dialer.Put(L"dialnumber", command.number);
      dialer.Call(L"makecall");
      break;
    case LinkAction::None: break;
  }
}

std::string FirstArgument() {
  int count = 0;
  LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!args) return {};
  std::string first = count > 1 ? win::Narrow(args[1]) : std::string();
  LocalFree(args);
  return first;
}

// The title that names the single-instance mutex: the program file's name
// up to its first dot, every letter after the first in lower case.
std::string ApplicationTitle() {
  std::wstring name = win::ThisProgramPath();
  name = name.substr(name.find_last_of(L"\\/") + 1);
  name = name.substr(0, name.find(L'.'));
  for (std::size_t i = 1; i < name.size(); ++i) name[i] = static_cast<wchar_t>(towlower(name[i]));
  return win::Narrow(name);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  win::XJustOne just_one(ApplicationTitle());
  just_one.SwitchToPrevious = false;
  if (!just_one.Loaded()) return 0;

  const HRESULT ole = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const std::string argument = FirstArgument();

  // The link is handled on the first tick of the message loop, 100 ms after
  // it starts. The timer belongs to the thread: a window (even one off every
  // screen) would cost the display's set-up for nothing anyone sees.
  const UINT_PTR tick = SetTimer(nullptr, 0, kTimer1Interval, nullptr);
  MSG msg;
  while (tick && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_TIMER && msg.hwnd == nullptr && msg.wParam == tick) {
      KillTimer(nullptr, tick);
      try {
        HandleLink(argument);
      } catch (...) {
      }
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (SUCCEEDED(ole)) CoUninitialize();
  return 0;
}

// iestandin: a recording stand-in for the browser's automation object.
//
//   iestandin.exe /register [LOGFILE]   registers it as "InternetExplorer.Application"
//                                       (a local server started with LOGFILE)
//   iestandin.exe /unregister
//   iestandin.exe [LOGFILE] -Embedding  run by COM
//
// Each object owns a top-level window of class "IEFrame" titled
// "iestandin <n>" and answers late-bound calls by name: the property
// `Visible`, the method `Navigate`(url), the property `HWND` and the method
// `Quit`. It appends one line per event to LOGFILE (default iestandin.log
// beside the program):
//   CREATE <n> (numbered from 1 in the log) / <n> VISIBLE <0|1> / <n> NAVIGATE <url> / <n> RELEASED / <n> CLOSED
// Closing an object's window (WM_CLOSE, as a user would) makes its later
// calls fail. The server ends when no object and no window is left.
#include <windows.h>
#include <oaidl.h>
#include <objbase.h>
#include <oleauto.h>

#include <string>

#include "win/wide.h"

using dorvane::win::Narrow;

namespace {

// {6F1C7C3A-5B2E-4E0B-9A63-2D7E1B8C4A51}
constexpr CLSID kStandInClsid = {0x6f1c7c3a, 0x5b2e, 0x4e0b, {0x9a, 0x63, 0x2d, 0x7e, 0x1b, 0x8c, 0x4a, 0x51}};
constexpr wchar_t kClsidText[] = L"{6F1C7C3A-5B2E-4E0B-9A63-2D7E1B8C4A51}";
constexpr wchar_t kProgId[] = L"InternetExplorer.Application";
constexpr wchar_t kWindowClass[] = L"IEFrame";

enum : DISPID { kVisible = 1, kNavigate, kHwnd, kQuit };

std::wstring g_log;
LONG g_objects = 0;
LONG g_windows = 0;

void Log(const std::string& line) {
  HANDLE file = CreateFileW(g_log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const std::string text = line + "\r\n";
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

// Objects are numbered across server processes by the log's CREATE lines.
LONG NextId() {
  HANDLE file = CreateFileW(g_log.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  std::string text;
  if (file != INVALID_HANDLE_VALUE) {
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0) text.append(buffer, read);
    CloseHandle(file);
  }
  LONG created = 0;
  for (std::size_t at = text.find("CREATE "); at != std::string::npos; at = text.find("CREATE ", at + 1)) ++created;
  return created + 1;
}

void QuitWhenIdle() {
  if (g_objects == 0 && g_windows == 0) PostQuitMessage(0);
}

LRESULT CALLBACK FrameProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_DESTROY) {
    Log(std::to_string(GetWindowLongPtrW(window, GWLP_USERDATA)) + " CLOSED");
    --g_windows;
    QuitWhenIdle();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

class Browser final : public IDispatch {
 public:
  virtual ~Browser() = default;
  Browser() : id_(NextId()) {
    ++g_objects;
    const std::wstring title = L"iestandin " + std::to_wstring(id_);
    window_ = CreateWindowExW(0, kWindowClass, title.c_str(), WS_OVERLAPPEDWINDOW, 10, 10, 300, 200, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(window_, GWLP_USERDATA, id_);
    ++g_windows;
    Log("CREATE " + std::to_string(id_));
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&refs_);
    if (left == 0) {
      Log(std::to_string(id_) + " RELEASED");
      --g_objects;
      delete this;
      QuitWhenIdle();
    }
    return left;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) {
      const std::wstring name = names[i];
      DISPID found = DISPID_UNKNOWN;
      if (name == L"Visible") found = kVisible;
      if (name == L"Navigate") found = kNavigate;
      if (name == L"HWND") found = kHwnd;
      if (name == L"Quit") found = kQuit;
      ids[i] = found;
      if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO*, UINT*) override {
    try {
      return InvokeMember(id, flags, params, result);
    } catch (...) {
      return E_FAIL;
    }
  }

 private:
  HRESULT InvokeMember(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result) {
    if (!IsWindow(window_)) return RPC_E_DISCONNECTED;  // the user closed this browser
    VARIANT arg;
    VariantInit(&arg);
    switch (id) {
      case kVisible:
        if (flags & DISPATCH_PROPERTYPUT) {
          if (params->cArgs != 1 || FAILED(VariantChangeType(&arg, &params->rgvarg[0], 0, VT_BOOL))) {
            return DISP_E_TYPEMISMATCH;
          }
          ShowWindow(window_, arg.boolVal ? SW_SHOWNOACTIVATE : SW_HIDE);
          Log(std::to_string(id_) + " VISIBLE " + (arg.boolVal ? "1" : "0"));
          return S_OK;
        }
        if (result) {
          result->vt = VT_BOOL;
          result->boolVal = IsWindowVisible(window_) ? VARIANT_TRUE : VARIANT_FALSE;
        }
        return S_OK;
      case kNavigate: {
        if (params->cArgs < 1) return DISP_E_BADPARAMCOUNT;
        // The first argument is the last in the array.
        if (FAILED(VariantChangeType(&arg, &params->rgvarg[params->cArgs - 1], 0, VT_BSTR))) {
          return DISP_E_TYPEMISMATCH;
        }
        Log(std::to_string(id_) + " NAVIGATE " + Narrow(arg.bstrVal ? arg.bstrVal : L""));
        SetWindowTextW(window_, (L"iestandin " + std::to_wstring(id_) + L" " + (arg.bstrVal ? arg.bstrVal : L"")).c_str());
        VariantClear(&arg);
        return S_OK;
      }
      case kHwnd:
        if (result) {
#ifdef _WIN64
          result->vt = VT_I8;
          result->llVal = reinterpret_cast<LONG_PTR>(window_);
#else
          result->vt = VT_I4;
          result->lVal = static_cast<LONG>(reinterpret_cast<LONG_PTR>(window_));
#endif
        }
        return S_OK;
      case kQuit:
        DestroyWindow(window_);
        return S_OK;
      default:
        return DISP_E_MEMBERNOTFOUND;
    }
  }

  LONG refs_ = 1;
  LONG id_;
  HWND window_ = nullptr;
};

class Factory : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *out = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    auto* browser = new Browser();
    const HRESULT hr = browser->QueryInterface(iid, out);
    browser->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

bool SetKey(const std::wstring& path, const std::wstring& value) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const LONG rc = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

int Register(const std::wstring& exe, const std::wstring& log) {
  const std::wstring clsid_key = std::wstring(L"CLSID\\") + kClsidText;
  std::wstring command = L"\"" + exe + L"\"";
  if (!log.empty()) command += L" \"" + log + L"\"";
  const bool ok = SetKey(std::wstring(kProgId) + L"\\CLSID", kClsidText) &&
                  SetKey(clsid_key, L"Recording browser stand-in") &&
                  SetKey(clsid_key + L"\\LocalServer32", command) && SetKey(clsid_key + L"\\ProgID", kProgId);
  return ok ? 0 : 1;
}

int Unregister() {
  RegDeleteTreeW(HKEY_CLASSES_ROOT, (std::wstring(L"CLSID\\") + kClsidText).c_str());
  RegDeleteTreeW(HKEY_CLASSES_ROOT, kProgId);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  wchar_t exe[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring folder(exe);
  folder.resize(folder.find_last_of(L'\\') + 1);
  g_log = folder + L"iestandin.log";

  std::wstring first = argc > 1 ? argv[1] : L"";
  if (first == L"/register") return Register(exe, argc > 2 ? argv[2] : L"");
  if (first == L"/unregister") return Unregister();
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    if (arg != L"-Embedding" && arg != L"/Embedding") g_log = arg;
  }

  WNDCLASSW wc{};
  wc.lpfnWndProc = FrameProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kWindowClass;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  RegisterClassW(&wc);

  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 2;
  static Factory factory;
  DWORD cookie = 0;
  if (FAILED(CoRegisterClassObject(kStandInClsid, &factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie))) {
    CoUninitialize();
    return 3;
  }
  // A server nobody asks for ends after a while.
  const UINT_PTR idle = SetTimer(nullptr, 0, 60000, nullptr);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_TIMER && msg.hwnd == nullptr && msg.wParam == idle) {
      if (g_objects == 0 && g_windows == 0) break;
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  CoRevokeClassObject(cookie);
  CoUninitialize();
  return 0;
}

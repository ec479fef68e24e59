// The floor for the start-up benchmark: the least a resident telephony program
// must do before it is ready — COM with a registered class object, one window,
// one tray icon, DDE, and an open line — and nothing else.
#define TAPI_CURRENT_VERSION 0x00020002
#include <windows.h>
#include <ddeml.h>
#include <shellapi.h>
#include <tapi.h>

namespace {

// {6E1F3A52-2C1B-4F7A-9A55-3D2F0B7C1E01}: a class of the floor's own.
const CLSID kFloorClass = {0x6e1f3a52, 0x2c1b, 0x4f7a, {0x9a, 0x55, 0x3d, 0x2f, 0x0b, 0x7c, 0x1e, 0x01}};

class Factory : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *out = this;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID, void** out) override {
    *out = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

void CALLBACK LineCallback(DWORD, DWORD, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR) {}

HDDEDATA CALLBACK DdeCallback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) { return nullptr; }

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  static Factory factory;
  DWORD cookie = 0;
  CoRegisterClassObject(kFloorClass, &factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie);

  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = instance;
  wc.lpszClassName = L"DorvaneBenchFloor";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"Floor", WS_OVERLAPPEDWINDOW, -500, -500, 297,
                                197, nullptr, nullptr, instance, nullptr);

  NOTIFYICONDATAW icon{};
  icon.cbSize = sizeof(icon);
  icon.hWnd = window;
  icon.uID = 1;
  icon.uFlags = NIF_ICON | NIF_TIP;
  icon.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
  lstrcpyW(icon.szTip, L"Floor");
  Shell_NotifyIconW(NIM_ADD, &icon);

  DWORD dde = 0;
  DdeInitializeW(&dde, DdeCallback, APPCLASS_STANDARD, 0);
  HSZ service = DdeCreateStringHandleW(dde, L"floor", CP_WINUNICODE);
  DdeNameService(dde, service, nullptr, DNS_REGISTER);

  HLINEAPP app = 0;
  DWORD devices = 0;
  DWORD version = 0x00020002;
  LINEINITIALIZEEXPARAMS params{};
  params.dwTotalSize = sizeof(params);
  HLINE line = 0;
  if (lineInitializeExA(&app, instance, LineCallback, "Floor", &devices, &version, &params) == 0 && devices > 0) {
    DWORD api = 0;
    LINEEXTENSIONID ext{};
    lineNegotiateAPIVersion(app, 0, 0, 0xFFFFFFFF, &api, &ext);
    LINECALLPARAMS call{};
    call.dwTotalSize = sizeof(call);
    call.dwBearerMode = LINEBEARERMODE_VOICE;
    call.dwMediaMode = LINEMEDIAMODE_INTERACTIVEVOICE;
    call.dwAddressMode = LINEADDRESSMODE_ADDRESSID;
    lineOpenA(app, 0, &line, api, 0, 0, LINECALLPRIVILEGE_OWNER | LINECALLPRIVILEGE_MONITOR,
              LINEMEDIAMODE_INTERACTIVEVOICE, &call);
    lineRegisterRequestRecipient(app, 0, LINEREQUESTMODE_MAKECALL, 1);
  }

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (line) lineClose(line);
  if (app) lineShutdown(app);
  Shell_NotifyIconW(NIM_DELETE, &icon);
  DdeUninitialize(dde);
  CoRevokeClassObject(cookie);
  CoUninitialize();
  return 0;
}

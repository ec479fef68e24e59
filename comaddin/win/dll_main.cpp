// The in-process server's entry points, its registration (the class, its
// ProgID and type library, and the current user's add-in keys of Excel,
// Word and Outlook), and the add-in state of the host process.
#include <windows.h>
#include <objbase.h>
#include <olectl.h>

#include "addin_glue.h"
#include "office_addin_key.h"
#include "win/clipboard.h"
#include "win/folders_key.h"
#include "win/inproc_server.h"
#include "win/late_bound_com.h"
#include "win/registry_settings.h"
#include "win/wide.h"

namespace dorvane::comaddin::win {

HINSTANCE g_instance = nullptr;

namespace {

namespace core = dorvane::addincore::win;

const char* const kHosts[] = {"Excel", "Word", "Outlook"};

core::ServerIdentity Identity() {
  static const std::wstring prog_id = dorvane::win::Widen(kProgId);
  return core::ServerIdentity{ToGuid(kClsid), ToGuid(kLibid), 1, 0, prog_id.c_str(), L""};
}

core::ClassFactory g_factory(&NewAddinObject);

}  // namespace

GUID ToGuid(const Guid& id) {
  GUID out{id.data1, id.data2, id.data3, {}};
  for (int i = 0; i < 8; ++i) out.Data4[i] = id.data4[i];
  return out;
}

AddinProcess& Process() {
  static dorvane::win::ComBinder binder;
  static ComConnector connector;
  static WinUi ui;
  static WindowClock clock([](AddinTimer timer) {
    AddinProcess& process = Process();
    if (timer == AddinTimer::Timer2) {
      process.Timer2Timer();
    } else {
      process.Timer3Timer();
    }
  });
  static AddinProcess process([] {
    AddinPorts ports;
    ports.open_settings = []() -> std::unique_ptr<SettingsBackend> {
      return std::make_unique<dorvane::win::RegistrySettingsBackend>(HKEY_CURRENT_USER, L"Software\\CTI\\Dorvane");
    };
    ports.binder = &binder;
    ports.connector = &connector;
    ports.ui = &ui;
    ports.implements = Implements;
    ports.same_object = SameObject;
    ports.ole_initialize = [] { return SUCCEEDED(OleInitialize(nullptr)); };
    ports.ole_uninitialize = [] { OleUninitialize(); };
    ports.dial_picture = DialPicture;
    ports.dial_mask = DialMask;
    ports.get_version = [] { return core::FileVersionOf(g_instance); };
    ports.clock = &clock;
    ports.show_chooser = [](TForm1& form) { ShowChooser(Process(), form); };
    ports.clipboard_text = dorvane::win::ReadClipboardTextRetrying;
    ports.open_folders_key = core::OpenFoldersKey;
    return ports;
  }());
  return process;
}

}  // namespace dorvane::comaddin::win

using namespace dorvane::comaddin::win;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_instance = instance;
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  return dorvane::addincore::win::GetClassObject(g_factory, ToGuid(dorvane::comaddin::kClsid), clsid, iid, out);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return dorvane::addincore::win::CanUnloadNow(); }

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
  try {
    const HRESULT hr = dorvane::addincore::win::RegisterServer(g_instance, Identity());
    if (FAILED(hr)) return hr;
    // A host whose key cannot be written is left out; the others follow.
    for (const char* host : kHosts) {
      dorvane::addincore::win::WriteAddinKey(host, dorvane::comaddin::kProgId, dorvane::CommandBarAddinRecord());
    }
    return hr;
  } catch (...) {
    return SELFREG_E_CLASS;
  }
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
  try {
    const HRESULT hr = dorvane::addincore::win::UnregisterServer(Identity());
    for (const char* host : kHosts) dorvane::addincore::win::DeleteAddinKey(host, dorvane::comaddin::kProgId);
    return hr;
  } catch (...) {
    return SELFREG_E_CLASS;
  }
}

// The in-process server's entry points over the add-in core's class object
// (multiple instances, apartment-threaded) and object count.
#include <windows.h>
#include <objbase.h>
#include <olectl.h>

#include "addin_dll.h"
#include "addin_ui_win.h"

namespace dorvane::addin2::win {

// Set on process attach, before any exported function can run; RegisterAddin hands it to
// RegisterServer.
HINSTANCE g_instance = nullptr;

namespace {
addincore::win::ClassFactory g_factory(NewAddinObject);
}  // namespace

}  // namespace dorvane::addin2::win

using namespace dorvane::addin2::win;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_instance = instance;
    DisableThreadLibraryCalls(instance);
  } else if (reason == DLL_PROCESS_DETACH) {
    // Windows does not remove a DLL's window classes when it unloads, so a class left registered
    // would still point at a window procedure that is gone.
    UnregisterUiClasses();
  }
  return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  return dorvane::addincore::win::GetClassObject(g_factory, kClsid, clsid, iid, out);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return dorvane::addincore::win::CanUnloadNow(); }

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
  // No C++ exception may cross into the COM caller, so each one becomes SELFREG_E_CLASS, the code
  // RegisterAddin also returns when a host's key cannot be written.
  try {
    return RegisterAddin();
  } catch (...) {
    return SELFREG_E_CLASS;
  }
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
  try {
    return UnregisterAddin();
  } catch (...) {
    return SELFREG_E_CLASS;
  }
}

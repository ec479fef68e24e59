// Self-registration: the class with its in-process server, threading model,
// ProgID and type library under the classes root, and the current user's
// Office add-in key for each host the add-in supports. Every key is deleted
// before it is written anew.
#include <windows.h>
#include <olectl.h>

#include "addin_dll.h"
#include "office_addin_key.h"

namespace dorvane::addin2::win {

namespace {

const char* const kHosts[] = {"Outlook", "Word", "Excel", "Access"};

}  // namespace

HRESULT RegisterAddin() {
  const HRESULT hr = addincore::win::RegisterServer(g_instance, kIdentity);
  if (hr != S_OK) return hr;
  // The main program's record, named as the add-in names itself.
  OfficeAddinKeyRecord record = RibbonAddinRecord();
  record.friendly_name = kAddInName;
  record.description = kAddInName;
  for (const char* host : kHosts) {
    if (!addincore::win::WriteAddinKey(host, kRibbonAddinProgId, record)) return SELFREG_E_CLASS;
  }
  return S_OK;
}

HRESULT UnregisterAddin() {
  for (const char* host : kHosts) addincore::win::DeleteAddinKey(host, kRibbonAddinProgId);
  return addincore::win::UnregisterServer(kIdentity);
}

}  // namespace dorvane::addin2::win

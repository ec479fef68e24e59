// Self-registration: the class with its in-process server, threading model,
// ProgID and type library under the classes root, and the current user's
// Office add-in key for each host the add-in supports. Every key is deleted
// before it is written anew.
#include <windows.h>
#include <oleauto.h>
#include <olectl.h>

#include <string>

#include "addin_dll.h"
#include "office_addin_key.h"
#include "win/wide.h"

namespace dorvane::addin2::win {

namespace {

using dorvane::win::Widen;

const char* const kHosts[] = {"Outlook", "Word", "Excel", "Access"};

std::wstring GuidText(REFGUID guid) {
  wchar_t text[64] = {};
  StringFromGUID2(guid, text, 64);
  return text;
}

bool SetString(HKEY key, const wchar_t* name, const std::wstring& value) {
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool SetNumber(HKEY key, const wchar_t* name, DWORD value) {
  return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) ==
         ERROR_SUCCESS;
}

// Creates root\path and sets its default value when `value` is given.
bool WriteKey(HKEY root, const std::wstring& path, const wchar_t* value,
              const std::pair<const wchar_t*, std::wstring>* named = nullptr) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  bool ok = !value || SetString(key, nullptr, value);
  if (named) ok = ok && SetString(key, named->first, named->second);
  RegCloseKey(key);
  return ok;
}

void DeleteTree(HKEY root, const std::wstring& path) { RegDeleteTreeW(root, path.c_str()); }

std::wstring AddinKeyPath(const char* host) {
  // Without the leading backslash the registry functions expect.
  return Widen(OfficeAddinKeyPath(host, kRibbonAddinProgId).substr(1));
}

bool WriteAddinKey(const char* host) {
  const std::wstring path = AddinKeyPath(host);
  DeleteTree(HKEY_CURRENT_USER, path);
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return false;
  }
  // The main program's record, named as the add-in names itself.
  OfficeAddinKeyRecord record = RibbonAddinRecord();
  record.friendly_name = kAddInName;
  record.description = kAddInName;
  bool ok = true;
  for (const auto& v : record.Values()) {
    const std::wstring name = Widen(v.name);
    ok = ok && (v.is_number ? SetNumber(key, name.c_str(), v.number) : SetString(key, name.c_str(), Widen(v.text)));
  }
  RegCloseKey(key);
  return ok;
}

}  // namespace

HRESULT RegisterAddin() {
  std::wstring module = ThisModulePath();
  if (module.empty()) return SELFREG_E_CLASS;
  const std::wstring clsid = L"CLSID\\" + GuidText(kClsid);
  const std::wstring libid = GuidText(kLibid);
  const std::wstring description = L"dorvaneaddin2_ Object";

  DeleteTree(HKEY_CLASSES_ROOT, clsid);
  DeleteTree(HKEY_CLASSES_ROOT, kProgId);
  const std::pair<const wchar_t*, std::wstring> threading{L"ThreadingModel", L"Apartment"};
  bool ok = WriteKey(HKEY_CLASSES_ROOT, clsid, description.c_str()) &&
            WriteKey(HKEY_CLASSES_ROOT, clsid + L"\\InprocServer32", module.c_str(), &threading) &&
            WriteKey(HKEY_CLASSES_ROOT, clsid + L"\\ProgID", kProgId) &&
            WriteKey(HKEY_CLASSES_ROOT, clsid + L"\\TypeLib", libid.c_str()) &&
            WriteKey(HKEY_CLASSES_ROOT, clsid + L"\\Version", L"1.0") &&
            WriteKey(HKEY_CLASSES_ROOT, kProgId, description.c_str()) &&
            WriteKey(HKEY_CLASSES_ROOT, std::wstring(kProgId) + L"\\CLSID", GuidText(kClsid).c_str());
  if (!ok) return SELFREG_E_CLASS;

  ITypeLib* library = nullptr;
  HRESULT hr = LoadTypeLibEx(module.c_str(), REGKIND_NONE, &library);
  if (SUCCEEDED(hr)) {
    hr = RegisterTypeLib(library, module.data(), nullptr);
    library->Release();
  }
  if (FAILED(hr)) return SELFREG_E_TYPELIB;

  for (const char* host : kHosts) {
    if (!WriteAddinKey(host)) return SELFREG_E_CLASS;
  }
  return S_OK;
}

HRESULT UnregisterAddin() {
  for (const char* host : kHosts) DeleteTree(HKEY_CURRENT_USER, AddinKeyPath(host));
#ifdef _WIN64
  UnRegisterTypeLib(kLibid, 1, 0, LOCALE_NEUTRAL, SYS_WIN64);
#else
  UnRegisterTypeLib(kLibid, 1, 0, LOCALE_NEUTRAL, SYS_WIN32);
#endif
  DeleteTree(HKEY_CLASSES_ROOT, L"CLSID\\" + GuidText(kClsid));
  DeleteTree(HKEY_CLASSES_ROOT, kProgId);
  return S_OK;
}

}  // namespace dorvane::addin2::win

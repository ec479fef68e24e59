#include "win/inproc_server.h"

#include <objbase.h>
#include <oleauto.h>
#include <olectl.h>

#include <atomic>
#include <new>
#include <utility>

#include "file_version.h"
#include "win/program_path.h"
#include "win/wide.h"

namespace dorvane::addincore::win {

namespace {

using dorvane::win::Widen;

std::atomic<long> g_live{0};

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

std::wstring AddinKeyPath(std::string_view host, std::string_view prog_id) {
  // Without the leading backslash the registry functions expect.
  return Widen(OfficeAddinKeyPath(host, prog_id).substr(1));
}

}  // namespace

void ObjectCreated() { ++g_live; }
void ObjectDestroyed() { --g_live; }
long LiveObjects() { return g_live; }
HRESULT CanUnloadNow() { return g_live == 0 ? S_OK : S_FALSE; }

STDMETHODIMP ClassFactory::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
    *out = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP ClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  IUnknown* object = nullptr;
  try {
    object = make_();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
  if (!object) return E_OUTOFMEMORY;
  const HRESULT hr = object->QueryInterface(iid, out);
  object->Release();
  return hr;
}

STDMETHODIMP ClassFactory::LockServer(BOOL lock) {
  if (lock) {
    ObjectCreated();
  } else {
    ObjectDestroyed();
  }
  return S_OK;
}

HRESULT GetClassObject(ClassFactory& factory, REFCLSID own, REFCLSID requested, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!IsEqualCLSID(requested, own)) return CLASS_E_CLASSNOTAVAILABLE;
  return factory.QueryInterface(iid, out);
}

HRESULT RegisterServer(HMODULE module, const ServerIdentity& identity) {
  std::wstring path = dorvane::win::ModulePath(module);
  if (path.empty()) return SELFREG_E_CLASS;
  const std::wstring clsid = L"CLSID\\" + GuidText(identity.clsid);
  const std::wstring libid = GuidText(identity.libid);
  const std::wstring version = std::to_wstring(identity.lib_major) + L"." + std::to_wstring(identity.lib_minor);
  const wchar_t* description = identity.description ? identity.description : L"";

  DeleteTree(HKEY_CLASSES_ROOT, clsid);
  DeleteTree(HKEY_CLASSES_ROOT, identity.prog_id);
  const std::pair<const wchar_t*, std::wstring> threading{L"ThreadingModel", L"Apartment"};
  const bool ok = WriteKey(HKEY_CLASSES_ROOT, clsid, description) &&
                  WriteKey(HKEY_CLASSES_ROOT, clsid + L"\\InprocServer32", path.c_str(), &threading) &&
                  WriteKey(HKEY_CLASSES_ROOT, clsid + L"\\ProgID", identity.prog_id) &&
                  WriteKey(HKEY_CLASSES_ROOT, clsid + L"\\TypeLib", libid.c_str()) &&
                  WriteKey(HKEY_CLASSES_ROOT, clsid + L"\\Version", version.c_str()) &&
                  WriteKey(HKEY_CLASSES_ROOT, identity.prog_id, description) &&
                  WriteKey(HKEY_CLASSES_ROOT, std::wstring(identity.prog_id) + L"\\CLSID",
                           GuidText(identity.clsid).c_str());
  if (!ok) return SELFREG_E_CLASS;

  ITypeLib* library = nullptr;
  HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &library);
  if (SUCCEEDED(hr)) {
    hr = RegisterTypeLib(library, path.data(), nullptr);
    library->Release();
  }
  return FAILED(hr) ? SELFREG_E_TYPELIB : S_OK;
}

HRESULT UnregisterServer(const ServerIdentity& identity) {
#ifdef _WIN64
  UnRegisterTypeLib(identity.libid, identity.lib_major, identity.lib_minor, LOCALE_NEUTRAL, SYS_WIN64);
#else
  UnRegisterTypeLib(identity.libid, identity.lib_major, identity.lib_minor, LOCALE_NEUTRAL, SYS_WIN32);
#endif
  DeleteTree(HKEY_CLASSES_ROOT, L"CLSID\\" + GuidText(identity.clsid));
  DeleteTree(HKEY_CLASSES_ROOT, identity.prog_id);
  return S_OK;
}

bool WriteAddinKey(std::string_view host, std::string_view prog_id, const OfficeAddinKeyRecord& record) {
  const std::wstring path = AddinKeyPath(host, prog_id);
  DeleteTree(HKEY_CURRENT_USER, path);
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return false;
  }
  bool ok = true;
  for (const auto& v : record.Values()) {
    const std::wstring name = Widen(v.name);
    ok = ok && (v.is_number ? SetNumber(key, name.c_str(), v.number) : SetString(key, name.c_str(), Widen(v.text)));
  }
  RegCloseKey(key);
  return ok;
}

void DeleteAddinKey(std::string_view host, std::string_view prog_id) {
  DeleteTree(HKEY_CURRENT_USER, AddinKeyPath(host, prog_id));
}

std::string FileVersionOf(HMODULE module) {
  const std::wstring path = dorvane::win::ModulePath(module);
  if (path.empty()) return {};
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return {};
  std::string data(size, '\0');
  if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data())) return {};
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &length) || !info ||
      length < sizeof(VS_FIXEDFILEINFO)) {
    return {};
  }
  return FormatFileVersion(info->dwFileVersionMS, info->dwFileVersionLS);
}

}  // namespace dorvane::addincore::win

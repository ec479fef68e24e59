#include "win/com_server.h"

#include <oleauto.h>
#include <shellapi.h>

#include "registry_plan.h"
#include "win/automation_object.h"
#include "win/registry_win.h"
#include "win/program_path.h"
#include "win/wide.h"

namespace dorvane::win {

std::vector<std::string> CommandLineArguments() {
  std::vector<std::string> out;
  int count = 0;
  LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!args) return out;
  for (int i = 1; i < count; ++i) out.push_back(Narrow(args[i]));
  LocalFree(args);
  return out;
}

ComStartMode ComStartModeFromCommandLine() { return ParseComStartMode(CommandLineArguments()); }

std::wstring ProgramLongPath() {
  const std::wstring path = ThisProgramPath();
  const DWORD need = GetLongPathNameW(path.c_str(), nullptr, 0);
  if (need == 0) return path;
  std::wstring long_path(need, L'\0');
  const DWORD got = GetLongPathNameW(path.c_str(), long_path.data(), need);
  if (got == 0 || got >= need) return path;
  long_path.resize(got);
  return long_path;
}

namespace {

std::vector<std::string> TypeLibPlatforms() {
#ifdef _WIN64
  return {"win32", "win64"};
#else
  return {"win32"};
#endif
}

}  // namespace

HRESULT RegisterComServer() {
  const std::wstring path = ProgramLongPath();
  if (path.empty()) return HRESULT_FROM_WIN32(GetLastError());
  Win32Registry classes(HKEY_CLASSES_ROOT);
  try {
    RegisterComServerKeys(classes, Narrow(path));
  } catch (const RegistryFailure&) {
    return E_ACCESSDENIED;
  }
  ITypeLib* library = nullptr;
  HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &library);
  if (FAILED(hr)) return hr;
  hr = RegisterTypeLib(library, const_cast<LPOLESTR>(path.c_str()), nullptr);
  library->Release();
  if (FAILED(hr)) return hr;
  try {
    RegisterTypeLibLocaleZero(classes, Narrow(path), TypeLibPlatforms());
  } catch (const RegistryFailure&) {
    return E_ACCESSDENIED;
  }
  return S_OK;
}

HRESULT UnregisterComServer() {
  Win32Registry classes(HKEY_CLASSES_ROOT);
  try {
    UnregisterComServerKeys(classes);
  } catch (const RegistryFailure&) {
    return E_ACCESSDENIED;
  }
  SYSKIND kind = SYS_WIN32;
#ifdef _WIN64
  kind = SYS_WIN64;
#endif
  const HRESULT hr = UnRegisterTypeLib(kLibidDorvane, 1, 9, 0x409, kind);
  // What the system's unregistration leaves of our library's key goes too.
  classes.DeleteTree(TypeLibVersionKey());
  if (hr == TYPE_E_REGISTRYACCESS || hr == TYPE_E_CANTLOADLIBRARY) return S_OK;  // was not registered
  return SUCCEEDED(hr) ? S_OK : hr;
}

ComServer::ComServer(ComStartMode mode, std::function<void()> quit)
    : server_(std::make_shared<AutomationServer>(mode, std::move(quit))) {}

ComServer::~ComServer() {
  RevokeClassObjects();
  // Objects that clients still hold outlive this; they find no dial window.
  server_->SetTarget(nullptr);
}

HRESULT ComServer::RegisterClassObjects() {
  if (cookie_ != 0) return S_OK;
  CdialerFactory* factory = nullptr;
  try {
    factory = new CdialerFactory(server_);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  const HRESULT hr = CoRegisterClassObject(kClsidCdialer, static_cast<IClassFactory*>(factory), CLSCTX_LOCAL_SERVER,
                                           REGCLS_MULTIPLEUSE, &cookie_);
  factory->Release();
  if (FAILED(hr)) cookie_ = 0;
  return hr;
}

void ComServer::RevokeClassObjects() {
  if (cookie_ == 0) return;
  CoRevokeClassObject(cookie_);
  cookie_ = 0;
}

}  // namespace dorvane::win

// dvstandins.dll: the CDO, ADSI and ADO stand-ins as one in-process COM
// server. "regsvr32 dvstandins.dll" registers its classes under the ProgIDs
// of the real components in HKLM\Software\Classes of the test prefix,
// replacing the ProgIDs Wine registers for its own ADO and ADSI; the 64-bit
// regsvr32 registers the 64-bit build the same way.
#include <windows.h>

#include <cstdio>

#include "context.h"
#include "win/wide.h"

namespace dorvane::standins {

namespace {

// {5F902958-8388-4461-9C98-28390BF8CD95} and its neighbours: this DLL's classes.
constexpr CLSID kCdoSession = {0x5f902958, 0x8388, 0x4461, {0x9c, 0x98, 0x28, 0x39, 0x0b, 0xf8, 0xcd, 0x95}};
constexpr CLSID kSystemInfo = {0x3e77bf58, 0x551c, 0x4265, {0x85, 0xcf, 0x8c, 0xd2, 0x96, 0xfa, 0x0f, 0x55}};
constexpr CLSID kLdap = {0x4146800e, 0xf5b7, 0x41bb, {0x9a, 0x4e, 0xc5, 0xe3, 0x36, 0xf8, 0xbe, 0x62}};
constexpr CLSID kConnection = {0xc4031003, 0x8fbf, 0x4c58, {0xa9, 0xdc, 0x62, 0xcd, 0xb6, 0x1f, 0xe3, 0xd9}};
constexpr CLSID kCommand = {0xda549025, 0x8fe9, 0x4cd1, {0x83, 0xc7, 0xbc, 0x9d, 0x01, 0xf3, 0x1a, 0xb4}};
constexpr CLSID kRecordset = {0x8cc0b51d, 0x4c19, 0x4973, {0xbd, 0x09, 0x85, 0x8d, 0x9c, 0xe7, 0x7d, 0x60}};
// {2D6A1C47-93B5-4F0E-8C21-6A7E0B94D3F8}: the security wrapper, installed apart.
constexpr CLSID kSafeMailItem = {0x2d6a1c47, 0x93b5, 0x4f0e, {0x8c, 0x21, 0x6a, 0x7e, 0x0b, 0x94, 0xd3, 0xf8}};

const std::vector<dispatchkit::ClassEntry>& Classes() {
  static const std::vector<dispatchkit::ClassEntry> classes = {
      {kCdoSession, L"MAPI.Session", L"Dorvane test stand-in: CDO session", MakeCdoSession},
      {kSystemInfo, L"ADSystemInfo", L"Dorvane test stand-in: AD system info", MakeSystemInfo},
      {kLdap, L"LDAP", L"Dorvane test stand-in: LDAP namespace", MakeLdapNamespace},
      {kConnection, L"ADODB.Connection", L"Dorvane test stand-in: ADO connection", MakeAdoConnection},
      {kCommand, L"ADODB.Command", L"Dorvane test stand-in: ADO command", MakeAdoCommand},
      {kRecordset, L"ADODB.Recordset", L"Dorvane test stand-in: ADO recordset", MakeAdoRecordset},
  };
  return classes;
}

// The security wrapper is a product of its own: a test installs it or not
// ("regsvr32 /n /i:qzredemption dvstandins.dll", "/u" to remove it).
const dispatchkit::ClassEntry& Wrapper() {
  static const dispatchkit::ClassEntry wrapper = {kSafeMailItem, L"qzredemption.SafeMailItem",
                                                  L"Dorvane test stand-in: Outlook security wrapper", MakeSafeMailItem};
  return wrapper;
}

std::wstring Beside(const wchar_t* name) {
  std::wstring path = dispatchkit::ThisModulePath();
  path.resize(path.find_last_of(L'\\') + 1);
  return path + name;
}

std::wstring PathFrom(const wchar_t* variable, const wchar_t* fallback) {
  wchar_t buffer[1024];
  DWORD n = GetEnvironmentVariableW(variable, buffer, 1024);
  if (n > 0 && n < 1024) return buffer;
  return Beside(fallback);
}

}  // namespace

void Log(const std::string& line) {
  std::wstring path = PathFrom(L"DORVANE_STANDINS_LOG", L"standins.log");
  if (FILE* out = _wfopen(path.c_str(), L"ab")) {
    std::fputs((line + "\r\n").c_str(), out);
    std::fclose(out);
  }
}

std::shared_ptr<Context> LoadContext() {
  auto context = std::make_shared<Context>();
  std::wstring path = PathFrom(L"DORVANE_STANDINS_WORLD", L"standins.json");
  if (FILE* in = _wfopen(path.c_str(), L"rb")) {
    std::string text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) text.append(buffer, n);
    std::fclose(in);
    try {
      context->world = World::Parse(text);
    } catch (const std::exception& e) {
      Log(std::string("world file: ") + e.what());
      throw dispatchkit::Error(E_FAIL, e.what());
    }
  }
  context->hooks = std::make_shared<dispatchkit::Hooks>();
  context->hooks->log = [](const dispatchkit::CallRecord& record) { Log(record.Line()); };
  std::weak_ptr<Context> weak = context;
  context->hooks->fail = [weak](const std::string& kind, const std::string& member) -> std::optional<dispatchkit::Error> {
    auto shared = weak.lock();
    if (!shared) return std::nullopt;
    if (auto failure = shared->world.FailureFor(kind, member))
      return dispatchkit::Error(static_cast<HRESULT>(failure->hresult), failure->text);
    return std::nullopt;
  };
  return context;
}

void CheckFailure(const Context& context, const std::string& kind, const std::string& member) {
  if (auto failure = context.world.FailureFor(kind, member))
    throw dispatchkit::Error(static_cast<HRESULT>(failure->hresult), failure->text);
}

void Throw(long hresult, const std::string& text) { throw dispatchkit::Error(static_cast<HRESULT>(hresult), text); }

}  // namespace dorvane::standins

using namespace dorvane::standins;

extern "C" {

HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  try {
    if (clsid == kLdap) return MakeLdapClassObject()->QueryInterface(iid, out);
    if (clsid == kSafeMailItem) return dispatchkit::GetClassObject({Wrapper()}, clsid, iid, out);
    return dispatchkit::GetClassObject(Classes(), clsid, iid, out);
  } catch (...) {
    return E_UNEXPECTED;
  }
}

HRESULT STDAPICALLTYPE DllCanUnloadNow() { return S_FALSE; }

HRESULT STDAPICALLTYPE DllRegisterServer() {
  const std::wstring path = dispatchkit::ThisModulePath();
  for (const auto& entry : Classes()) {
    HRESULT hr = dispatchkit::RegisterServerClass(entry, dispatchkit::ServerKind::InProc, path);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT STDAPICALLTYPE DllUnregisterServer() {
  HRESULT result = dispatchkit::UnregisterServerClass(Wrapper());
  for (const auto& entry : Classes()) {
    HRESULT hr = dispatchkit::UnregisterServerClass(entry);
    if (FAILED(hr)) result = hr;
  }
  return result;
}

// "qzredemption": installs (or removes) the security wrapper alone.
HRESULT STDAPICALLTYPE DllInstall(BOOL install, LPCWSTR command) {
  if (!command || _wcsicmp(command, L"qzredemption") != 0) return E_INVALIDARG;
  return install ? dispatchkit::RegisterServerClass(Wrapper(), dispatchkit::ServerKind::InProc, dispatchkit::ThisModulePath())
                 : dispatchkit::UnregisterServerClass(Wrapper());
}

}  // extern "C"

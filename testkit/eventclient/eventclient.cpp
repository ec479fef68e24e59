// dorvane_eventclient <log file>: creates a "Dorvane.Cdialer" object,
// connects an event sink to its IDorvaneEvents connection point and then
// pumps messages until it is killed (or its object's server goes away).
// Every line it writes to the log file is complete when written:
//   ready                 the sink is connected
//   failed <step> <hr>    a step failed; the program ends with exit code 1
//   <dispid>(<args>)      one received event, arguments in parameter order
//                         as i:<n>, s:<text> (UTF-8) or b:<-1|0>
#include <windows.h>
#include <objbase.h>
#include <ocidl.h>
#include <oleauto.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

namespace {

// {CCE07E4A-163C-4890-88ED-3DC6D6FB293E}
constexpr GUID kIidIDorvaneEvents = {0xCCE07E4A, 0x163C, 0x4890, {0x88, 0xED, 0x3D, 0xC6, 0xD6, 0xFB, 0x29, 0x3E}};

std::wstring g_log;

void Log(const std::string& line) {
  if (FILE* out = _wfopen(g_log.c_str(), L"ab")) {
    std::fputs((line + "\n").c_str(), out);
    std::fclose(out);
  }
}

std::string Utf8(const wchar_t* text, UINT length) {
  if (length == 0) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), n, nullptr, nullptr);
  return out;
}

std::string Hex(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof(text), "%08lX", static_cast<unsigned long>(hr));
  return text;
}

// Lives as long as the process; COM's references are counted but never free it.
class Sink final : public IDispatch {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == kIidIDorvaneEvents) {
      *object = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(InterlockedDecrement(&refs_)); }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    std::string line = std::to_string(id) + "(";
    const UINT count = params ? params->cArgs : 0;
    for (UINT i = count; i-- > 0;) {
      const VARIANT& v = params->rgvarg[i];
      switch (V_VT(&v)) {
        case VT_I4: line += "i:" + std::to_string(V_I4(&v)); break;
        case VT_BSTR: line += "s:" + Utf8(V_BSTR(&v), SysStringLen(V_BSTR(&v))); break;
        case VT_BOOL: line += "b:" + std::to_string(V_BOOL(&v)); break;
        default: line += "vt:" + std::to_string(V_VT(&v)); break;
      }
      if (i > 0) line += ",";
    }
    Log(line + ")");
    return S_OK;
  }

 private:
  LONG refs_ = 1;
};

int Fail(const char* step, HRESULT hr) {
  Log(std::string("failed ") + step + " " + Hex(hr));
  return 1;
}

int Run() {
  CLSID clsid{};
  HRESULT hr = CLSIDFromProgID(L"Dorvane.Cdialer", &clsid);
  if (FAILED(hr)) return Fail("progid", hr);
  IDispatch* object = nullptr;
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, reinterpret_cast<void**>(&object));
  if (FAILED(hr)) return Fail("create", hr);
  IConnectionPointContainer* container = nullptr;
  hr = object->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
  if (FAILED(hr)) return Fail("container", hr);
  IConnectionPoint* point = nullptr;
  hr = container->FindConnectionPoint(kIidIDorvaneEvents, &point);
  container->Release();
  if (FAILED(hr)) return Fail("point", hr);
  static Sink sink;
  DWORD cookie = 0;
  hr = point->Advise(&sink, &cookie);
  if (FAILED(hr)) return Fail("advise", hr);
  Log("ready");

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  point->Unadvise(cookie);
  point->Release();
  object->Release();
  return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc < 2) return 2;
  g_log = argv[1];
  LocalFree(argv);
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  const int code = Run();
  CoUninitialize();
  return code;
}

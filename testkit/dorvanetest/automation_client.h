// Late-bound clients of Dorvane's automation object "Dorvane.Cdialer" for the
// Windows tests: a client that creates the object out of process and calls
// its members by name, and an event sink that records every IDorvaneEvents
// event with its arguments.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <ocidl.h>
#include <oleauto.h>

#include <string>
#include <vector>

namespace dorvanetest {

// {CCE07E4A-163C-4890-88ED-3DC6D6FB293E}
inline constexpr GUID kIidIDorvaneEvents = {0xCCE07E4A, 0x163C, 0x4890,
                                            {0x88, 0xED, 0x3D, 0xC6, 0xD6, 0xFB, 0x29, 0x3E}};

// One event as a line: "<dispid>(<args>)", the arguments joined by ",", the
// way dorvane_eventclient logs them.
std::string EventLine(DISPID id, const std::vector<std::string>& args);

// A late-bound client of one Cdialer object, created from its ProgID in a
// local server. `hr` tells whether the object was created.
class AutomationClient {
 public:
  AutomationClient();
  ~AutomationClient() { Release(); }
  AutomationClient(const AutomationClient&) = delete;
  AutomationClient& operator=(const AutomationClient&) = delete;

  // Lets go of the connection point and the object.
  void Release();

  HRESULT Id(const wchar_t* name, DISPID& id);
  HRESULT Call(const wchar_t* name);
  HRESULT Put(const wchar_t* name, VARIANT value);
  HRESULT PutText(const wchar_t* name, const wchar_t* text);
  // `out` is initialised first; the caller clears it.
  HRESULT Get(const wchar_t* name, VARIANT& out);
  // The object's IDorvaneEvents connection point; the caller releases it.
  HRESULT Point(IConnectionPoint** point);
  // Finds the connection point, keeps it in `point` and connects `sink`.
  HRESULT Advise(IDispatch* sink, DWORD* cookie = nullptr);

  HRESULT hr = E_FAIL;
  IDispatch* object = nullptr;
  IConnectionPoint* point = nullptr;
};

// An event sink in this process: records every event with its arguments in
// parameter order as "i:<n>", "s:<text>", "b:<-1|0>" ("vt:<type>" for any
// other type). It lives on the test's stack; its reference count only counts.
class Sink final : public IDispatch {
 public:
  struct Event {
    DISPID id;
    std::vector<std::string> args;
  };
  std::vector<Event> events;
  ULONG refs = 1;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                   UINT*) override;

  // An event `id` with exactly these arguments was received.
  bool Has(DISPID id, const std::vector<std::string>& args) const;
  // The first event `id`, or null.
  const Event* Find(DISPID id) const;
  // All events for a failure message: "<id>(<arg>,<arg>,) ...".
  std::string Describe() const;
  // All events as EventLine lines.
  std::vector<std::string> Lines() const;
};

}  // namespace dorvanetest

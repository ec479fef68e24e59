#include "automation_client.h"

#include <utility>

#include "uidriver.h"

namespace dorvanetest {

std::string EventLine(DISPID id, const std::vector<std::string>& args) {
  std::string line = std::to_string(id) + "(";
  for (std::size_t i = 0; i < args.size(); ++i) line += (i ? "," : "") + args[i];
  return line + ")";
}

AutomationClient::AutomationClient() {
  CLSID clsid{};
  hr = CLSIDFromProgID(L"Dorvane.Cdialer", &clsid);
  if (SUCCEEDED(hr)) {
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, reinterpret_cast<void**>(&object));
  }
}

void AutomationClient::Release() {
  if (point) point->Release();
  point = nullptr;
  if (object) object->Release();
  object = nullptr;
}

HRESULT AutomationClient::Id(const wchar_t* name, DISPID& id) {
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  return object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
}

HRESULT AutomationClient::Call(const wchar_t* name) {
  DISPID id = 0;
  HRESULT result = Id(name, id);
  if (FAILED(result)) return result;
  DISPPARAMS none{};
  return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr);
}

HRESULT AutomationClient::Put(const wchar_t* name, VARIANT value) {
  DISPID id = 0;
  HRESULT result = Id(name, id);
  if (FAILED(result)) return result;
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params{&value, &put, 1, 1};
  return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
}

HRESULT AutomationClient::PutText(const wchar_t* name, const wchar_t* text) {
  VARIANT value;
  V_VT(&value) = VT_BSTR;
  V_BSTR(&value) = SysAllocString(text);
  const HRESULT result = Put(name, value);
  VariantClear(&value);
  return result;
}

HRESULT AutomationClient::Get(const wchar_t* name, VARIANT& out) {
  DISPID id = 0;
  HRESULT result = Id(name, id);
  if (FAILED(result)) return result;
  DISPPARAMS none{};
  VariantInit(&out);
  return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &out, nullptr, nullptr);
}

HRESULT AutomationClient::Point(IConnectionPoint** found) {
  IConnectionPointContainer* container = nullptr;
  HRESULT result = object->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
  if (FAILED(result)) return result;
  result = container->FindConnectionPoint(kIidIDorvaneEvents, found);
  container->Release();
  return result;
}

HRESULT AutomationClient::Advise(IDispatch* sink, DWORD* cookie) {
  if (point) point->Release();
  point = nullptr;
  const HRESULT result = Point(&point);
  if (FAILED(result)) return result;
  DWORD ignored = 0;
  return point->Advise(sink, cookie ? cookie : &ignored);
}

HRESULT STDMETHODCALLTYPE Sink::QueryInterface(REFIID riid, void** object) {
  if (riid == IID_IUnknown || riid == IID_IDispatch || riid == kIidIDorvaneEvents) {
    *object = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE Sink::GetTypeInfoCount(UINT* count) {
  *count = 0;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE Sink::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                       UINT*) {
  try {
    Event event{id, {}};
    for (UINT i = params->cArgs; i-- > 0;) {
      const VARIANT& v = params->rgvarg[i];
      switch (V_VT(&v)) {
        case VT_I4: event.args.push_back("i:" + std::to_string(V_I4(&v))); break;
        case VT_BSTR: event.args.push_back("s:" + uidriver::narrow(V_BSTR(&v) ? V_BSTR(&v) : L"")); break;
        case VT_BOOL: event.args.push_back("b:" + std::to_string(V_BOOL(&v))); break;
        default: event.args.push_back("vt:" + std::to_string(V_VT(&v))); break;
      }
    }
    events.push_back(std::move(event));
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;  // nothing escapes a COM method
  }
}

bool Sink::Has(DISPID id, const std::vector<std::string>& args) const {
  for (const Event& e : events) {
    if (e.id == id && e.args == args) return true;
  }
  return false;
}

const Sink::Event* Sink::Find(DISPID id) const {
  for (const Event& e : events) {
    if (e.id == id) return &e;
  }
  return nullptr;
}

std::string Sink::Describe() const {
  std::string out;
  for (const Event& e : events) {
    out += std::to_string(e.id) + "(";
    for (const std::string& a : e.args) out += a + ",";
    out += ") ";
  }
  return out;
}

std::vector<std::string> Sink::Lines() const {
  std::vector<std::string> out;
  for (const Event& e : events) out.push_back(EventLine(e.id, e.args));
  return out;
}

}  // namespace dorvanetest

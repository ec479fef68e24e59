#include "event_log.h"

#include <cstdio>
#include <string>
#include <vector>

#include "dispatchkit.h"
#include "win/late_bound_com.h"
#include "win/wide.h"

namespace testaddin {

namespace {

constexpr GUID office_iid(unsigned long first) {
  return {first, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
}

std::wstring environment(const wchar_t* name) {
  wchar_t buf[1024] = {};
  const DWORD n = GetEnvironmentVariableW(name, buf, 1024);
  return n > 0 && n < 1024 ? std::wstring(buf) : std::wstring();
}

// An object argument: the host interface it answers for, and its name.
std::string describe_object(IDispatch* d) {
  if (!d) return "Nothing";
  struct Kind {
    const char* name;
    IID iid;
    const char* member;
  };
  const Kind kinds[] = {{"_Document", office_iid(0x0002096B), "Name"},
                        {"Window", office_iid(0x00020962), "Caption"},
                        {"Selection", office_iid(0x00020975), "Text"}};
  for (const auto& k : kinds) {
    dispatchkit::Ref<IUnknown> probe;
    if (FAILED(d->QueryInterface(k.iid, reinterpret_cast<void**>(probe.GetAddressOf())))) continue;
    std::string name;
    try {
      name = dorvane::win::WrapDispatch(d)->Get(k.member).ToText();
    } catch (const dorvane::late::Error& e) {
      name = "error " + e.text();
    }
    return std::string("<") + k.name + " \"" + name + "\">";
  }
  return "<object>";
}

}  // namespace

HRESULT RecordEvent(const char* interface_name, DISPID id, DISPPARAMS* params) {
  // Positional arguments come last first.
  std::vector<VARIANT*> args;
  for (UINT i = params->cArgs; i > params->cNamedArgs; --i) args.push_back(&params->rgvarg[i - 1]);
  const std::wstring cancel_for = environment(L"DORVANE_TESTADDIN_CANCEL_DOC");
  std::string document;
  std::string line = std::string(interface_name) + " " + std::to_string(id) + " (";
  for (size_t i = 0; i < args.size(); ++i) {
    VARIANT& v = *args[i];
    if (i) line += ", ";
    if (v.vt == VT_DISPATCH) {
      const std::string shown = describe_object(v.pdispVal);
      if (i == 0 && shown.rfind("<_Document \"", 0) == 0) document = shown.substr(12, shown.size() - 14);
      line += shown;
    } else if (v.vt == (VT_BYREF | VT_BOOL) && v.pboolVal) {
      line += dispatchkit::Describe(v);
      if (!cancel_for.empty() && document == dorvane::win::Narrow(cancel_for)) {
        *v.pboolVal = VARIANT_TRUE;
        line += " -> True";
      }
    } else {
      line += dispatchkit::Describe(v);
    }
  }
  RecordNote(line + ")");
  return S_OK;
}

void RecordNote(const std::string& line) {
  const std::wstring path = environment(L"DORVANE_TESTADDIN_EVENTS");
  if (path.empty()) return;
  if (FILE* out = _wfopen(path.c_str(), L"ab")) {
    std::fputs((line + "\r\n").c_str(), out);
    std::fclose(out);
  }
}

}  // namespace testaddin

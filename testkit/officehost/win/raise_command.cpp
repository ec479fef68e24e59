// raise <source> <dispid> [flags] <JSON arguments>: a raw event on one of the
// host's event sources, for robustness tests of sinks (wrong argument counts
// and types, named arguments, other Invoke flags). Each sink's result is
// logged and listed in the reply.
//
// <source>: Application, Explorers, Explorer (the active explorer) or
// Explorer:<n> (explorer window n). The arguments: a JSON array in the
// event's order, or {"rgvarg": [...], "named": [dispid, ...]} as DISPPARAMS
// holds them (last argument first, the named ones first of all). Each
// argument: a string, integer, number, true/false, null, or
// {"byref": <value>}, {"object": "Application|Explorer|Selection|Folder|Nothing"},
// {"missing": true}.
#include <algorithm>
#include <cstdlib>
#include <deque>

#include "host.h"
#include "om_dispatch.h"
#include "text.h"

namespace dorvane::officehost {

using nlohmann::json;

namespace {

// The arguments' variants and what by-reference ones point at; clears both.
class RawArguments {
 public:
  ~RawArguments() {
    for (auto& v : values_) VariantClear(&v);
    for (auto& t : targets_) VariantClear(&t);
  }
  std::vector<VARIANT>& values() { return values_; }
  std::deque<VARIANT>& targets() { return targets_; }

 private:
  std::vector<VARIANT> values_;
  std::deque<VARIANT> targets_;  // stable addresses for VT_BYREF
};

// A decimal or 0x-hexadecimal number ("0xF003", "61443").
std::optional<long long> number(const std::string& text) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str() + 2, &end, 16);
    if (!end || *end || text.size() > 10) return std::nullopt;
    return static_cast<long long>(v);
  }
  return ParseInteger(text);
}

VARIANT scalar(const json& j) {
  VARIANT v;
  VariantInit(&v);
  if (j.is_null()) {
    v.vt = VT_NULL;
  } else if (j.is_boolean()) {
    v.vt = VT_BOOL;
    v.boolVal = j.get<bool>() ? VARIANT_TRUE : VARIANT_FALSE;
  } else if (j.is_number_integer()) {
    v.vt = VT_I4;
    v.lVal = static_cast<LONG>(j.get<long long>());
  } else if (j.is_number()) {
    v.vt = VT_R8;
    v.dblVal = j.get<double>();
  } else if (j.is_string()) {
    v.vt = VT_BSTR;
    v.bstrVal = Bstr(j.get<std::string>()).release();
  } else {
    throw std::invalid_argument("an argument must be a string, number, true, false, null or an object form");
  }
  return v;
}

}  // namespace

std::string Host::raise_command(const std::string& rest) {
  const std::string usage = "error: raise <source> <dispid> [flags] <JSON arguments>";
  const size_t json_at = rest.find_first_of("[{");
  if (json_at == std::string::npos) return usage;
  std::vector<std::string> words;
  const std::string head(rest.substr(0, json_at));
  for (size_t i = 0; i < head.size();) {
    const size_t end = std::min(head.find(' ', i), head.size());
    if (end > i) words.push_back(head.substr(i, end - i));
    i = end + 1;
  }
  if (words.size() < 2 || words.size() > 3) return usage;
  const auto dispid = number(words[1]);
  const auto flags = words.size() == 3 ? number(words[2]) : std::optional<long long>(DISPATCH_METHOD);
  if (!dispid || !flags) return usage;

  // The source.
  dispatchkit::Object* source = nullptr;
  std::string explorer_path;
  const std::string& name = words[0];
  if (EqualsIgnoreCase(name, "Explorer")) {
    if (auto active = model_.active_explorer()) explorer_path = *active;
  } else if (name.size() > 9 && EqualsIgnoreCase(name.substr(0, 9), "Explorer:")) {
    const auto n = ParseInteger(name.substr(9));
    const auto& windows = model_.explorer_windows();
    if (n && *n >= 1 && *n <= static_cast<long long>(windows.size())) explorer_path = windows[static_cast<size_t>(*n - 1)];
  } else {
    for (const auto& s : sources_) {
      if (EqualsIgnoreCase(s->name(), name)) source = s.Get();
    }
  }
  if (!explorer_path.empty()) source = explorer_source(explorer_path);
  if (!source) return "error: no event source \"" + name + "\"";
  const auto interfaces = source->EventInterfaces();
  if (interfaces.empty()) return "error: " + name + " raises no events";

  // The arguments.
  RawArguments raw;
  std::vector<DISPID> named;
  try {
    const json given = json::parse(rest.substr(json_at));
    json list;
    bool reversed = true;  // an array is in the event's order
    if (given.is_array()) {
      list = given;
    } else if (given.is_object()) {
      list = given.value("rgvarg", json::array());
      for (const auto& id : given.value("named", json::array())) named.push_back(static_cast<DISPID>(id.get<long long>()));
      reversed = false;
    }
    if (!list.is_array()) return usage;
    for (const auto& a : list) {
      VARIANT v;
      VariantInit(&v);
      if (!a.is_object()) {
        v = scalar(a);
      } else if (a.contains("byref")) {
        raw.targets().push_back(scalar(a["byref"]));
        VARIANT& target = raw.targets().back();
        if (target.vt == VT_NULL) {  // a reference to a variant holding Null
          v.vt = VT_BYREF | VT_VARIANT;
          v.pvarVal = &target;
        } else {
          v.vt = static_cast<VARTYPE>(VT_BYREF | target.vt);
          v.byref = &target.lVal;  // every member of the value union starts there
        }
      } else if (a.contains("missing")) {
        v.vt = VT_ERROR;
        v.scode = DISP_E_PARAMNOTFOUND;
      } else if (a.contains("object")) {
        const std::string kind = a["object"].get<std::string>();
        ComPtr<IDispatch> d;
        const auto explorer = explorer_path.empty() ? model_.active_explorer() : std::optional<std::string>(explorer_path);
        if (EqualsIgnoreCase(kind, "Application")) {
          d = make_dispatch(model_, model_.application());
        } else if (EqualsIgnoreCase(kind, "Explorer") && explorer) {
          d = make_dispatch(model_, {"Explorer", *explorer});
        } else if (EqualsIgnoreCase(kind, "Selection") && explorer) {
          d = make_dispatch(model_, {"Selection", *explorer + "/selection"});
        } else if (EqualsIgnoreCase(kind, "Folder") && explorer && model_.explorer_folder(*explorer)) {
          d = make_dispatch(model_, *model_.explorer_folder(*explorer));
        } else if (!EqualsIgnoreCase(kind, "Nothing")) {
          return "error: no object \"" + kind + "\" to pass";
        }
        v.vt = VT_DISPATCH;
        v.pdispVal = d.Detach();
      } else {
        return usage;
      }
      raw.values().push_back(v);
    }
    if (reversed) std::reverse(raw.values().begin(), raw.values().end());
  } catch (const std::exception& e) {
    return std::string("error: the arguments are no valid JSON: ") + e.what();
  }

  std::string shown;
  for (const auto& id : named) shown += (shown.empty() ? "" : ", ") + std::to_string(id);
  log_.write("raise " + source->name() + " " + words[1] + " flags " + std::to_string(*flags) + " on " +
             interfaces.front().second + " with " + std::to_string(raw.values().size()) + " arguments" +
             (named.empty() ? "" : ", named " + shown));
  const auto outcomes = source->RaiseRaw(interfaces.front().first, static_cast<DISPID>(*dispid), words[1],
                                         static_cast<WORD>(*flags), raw.values(), named);
  std::string reply = "ok";
  for (const auto& o : outcomes) {
    reply += "\ncookie " + std::to_string(o.cookie) + "\t" + (o.crashed ? "crashed: " + o.crash : hresult_text(o.hr));
  }
  for (const auto& t : raw.targets()) {
    log_.write("raise by reference afterwards: " + dispatchkit::Describe(t));
  }
  return reply;
}

}  // namespace dorvane::officehost

#include "object_model.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "text.h"
#include "word_model.h"

namespace dorvane::officehost {

using nlohmann::json;

namespace {

std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

std::string hex(int32_t hr) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
  return buf;
}

// The item classes of Outlook that the stand-in names.
std::string item_kind(long long item_class) {
  switch (item_class) {
    case 26: return "AppointmentItem";
    case 40: return "ContactItem";
    case 42: return "JournalItem";
    case 43: return "MailItem";
    case 48: return "TaskItem";
    case 53: case 54: case 55: case 56: case 57: return "MeetingItem";
    default: return "Item";
  }
}

std::optional<long long> as_integer(const Value& v) {
  switch (v.kind) {
    case Value::Kind::Int: return v.integer;
    case Value::Kind::Double: return static_cast<long long>(v.real);
    case Value::Kind::Bool: return v.flag ? -1 : 0;
    case Value::Kind::Text: return ParseInteger(v.text);
    default: return std::nullopt;
  }
}

constexpr int32_t kBadIndex = static_cast<int32_t>(0x8002000B);      // DISP_E_BADINDEX
constexpr int32_t kNotFound = static_cast<int32_t>(0x8004010F);      // MAPI_E_NOT_FOUND
constexpr int32_t kAccessNoControl = static_cast<int32_t>(0x800A09AA);  // Access run-time error 2474
const char* const kObjectNotFound = "The attempted operation failed.  An object could not be found.";

json to_json(const Value& v) {
  switch (v.kind) {
    case Value::Kind::Bool: return v.flag;
    case Value::Kind::Int: return v.integer;
    case Value::Kind::Double: return v.real;
    case Value::Kind::Text: return v.text;
    default: return nullptr;
  }
}

}  // namespace

Value Value::from_json(const json& j) {
  if (j.is_null()) return null();
  if (j.is_boolean()) return of(j.get<bool>());
  if (j.is_number_integer()) return of(j.get<long long>());
  if (j.is_number()) return real_of(j.get<double>());
  if (j.is_string()) return of(j.get<std::string>());
  if (j.is_array()) {
    Value v = make(Kind::Table);
    const bool rows = !j.empty() && j[0].is_array();
    if (rows) {
      for (const auto& row : j) {
        std::vector<Value> cells;
        for (const auto& c : row) cells.push_back(from_json(c));
        v.table.push_back(std::move(cells));
      }
    } else {
      std::vector<Value> cells;
      for (const auto& c : j) cells.push_back(from_json(c));
      v.table.push_back(std::move(cells));
    }
    return v;
  }
  return empty();
}

std::string Value::describe() const {
  switch (kind) {
    case Kind::Empty: return "Empty";
    case Kind::Nothing: return "Nothing";
    case Kind::Null: return "Null";
    case Kind::Bool: return flag ? "True" : "False";
    case Kind::Int: return std::to_string(integer);
    case Kind::Double: {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%g", real);
      return buf;
    }
    case Kind::Text: return quoted(text);
    case Kind::Object: return "<" + object.kind + ">";
    case Kind::Table: {
      std::string out = "[";
      for (size_t r = 0; r < table.size(); ++r) {
        out += r ? ", [" : "[";
        for (size_t c = 0; c < table[r].size(); ++c) out += (c ? ", " : "") + table[r][c].describe();
        out += "]";
      }
      return out + "]";
    }
  }
  return {};
}

std::optional<std::string> Value::as_text() const {
  switch (kind) {
    case Kind::Empty: return std::string();
    case Kind::Bool: return std::string(flag ? "True" : "False");
    case Kind::Int: return std::to_string(integer);
    case Kind::Double: return describe();
    case Kind::Text: return text;
    default: return std::nullopt;
  }
}

std::string pointer_token(const std::string& key) {
  std::string out;
  for (char c : key) {
    if (c == '~') out += "~0";
    else if (c == '/') out += "~1";
    else out += c;
  }
  return out;
}

std::optional<ItemFilter> parse_item_filter(std::string_view filter) {
  std::string_view rest = Trim(filter);
  if (rest.size() < 2 || rest.front() != '[') return std::nullopt;
  const size_t close = rest.find(']');
  if (close == std::string_view::npos || close == 1) return std::nullopt;
  ItemFilter f;
  f.property = std::string(rest.substr(1, close - 1));
  rest = Trim(rest.substr(close + 1));
  if (rest.empty() || rest.front() != '=') return std::nullopt;
  rest = Trim(rest.substr(1));
  if (rest.empty() || (rest.front() != '"' && rest.front() != '\'')) return std::nullopt;
  const char q = rest.front();
  size_t i = 1;
  for (;; ++i) {
    if (i >= rest.size()) return std::nullopt;  // unterminated
    if (rest[i] != q) {
      f.value += rest[i];
      continue;
    }
    if (i + 1 < rest.size() && rest[i + 1] == q) {  // a doubled quote stands for one
      f.value += q;
      ++i;
      continue;
    }
    break;
  }
  if (!Trim(rest.substr(i + 1)).empty()) return std::nullopt;
  return f;
}

ObjectModel::ObjectModel(HostKind host, std::string version, json world)
    : host_(host), version_(std::move(version)), world_(std::move(world)) {
  if (!world_.is_object()) world_ = json::object();
  // "fail": {"Kind.Member": "text"} or {"Kind.Member": {"text": ..., "hresult": "0x8004..."}}
  // (the form the CDO, ADSI and ADO stand-ins read from a shared world file).
  if (auto it = world_.find("fail"); it != world_.end() && it->is_object()) {
    for (const auto& [key, value] : it->items()) {
      if (!value.is_object()) {
        set_failure(key, value.is_string() ? value.get<std::string>() : value.dump());
        continue;
      }
      const json text = value.value("text", json(""));
      const json code = value.value("hresult", json(nullptr));
      int32_t hr = kFailed;
      if (code.is_number_integer()) hr = static_cast<int32_t>(code.get<long long>());
      if (code.is_string()) hr = static_cast<int32_t>(std::strtoul(code.get<std::string>().c_str(), nullptr, 0));
      set_failure(key, text.is_string() ? text.get<std::string>() : text.dump(), hr);
    }
  }
  if (host_ == HostKind::Word) word::start(*this);
  if (host_ == HostKind::Outlook) {
    if (node("/outlook/explorer") && node("/outlook/explorer")->is_object()) explorer_windows_.push_back("/outlook/explorer");
    if (const json* more = node("/outlook/explorers"); more && more->is_array()) {
      for (size_t i = 0; i < more->size(); ++i) explorer_windows_.push_back("/outlook/explorers/" + std::to_string(i));
    }
    if (!explorer_windows_.empty()) active_explorer_ = explorer_windows_.front();
  }
}

bool ObjectModel::explorer_open(const std::string& path) const {
  if (std::find(explorer_windows_.begin(), explorer_windows_.end(), path) == explorer_windows_.end()) return false;
  if (std::find(closed_explorers_.begin(), closed_explorers_.end(), path) != closed_explorers_.end()) return false;
  const json* n = node(path);
  return n && n->is_object();
}

std::vector<std::string> ObjectModel::open_explorers() const {
  std::vector<std::string> out;
  for (const auto& path : explorer_windows_) {
    if (explorer_open(path)) out.push_back(path);
  }
  return out;
}

std::optional<std::string> ObjectModel::active_explorer() const {
  if (explorer_open(active_explorer_)) return active_explorer_;
  return std::nullopt;
}

std::string ObjectModel::open_explorer(const std::string& folder) {
  const json* more = node("/outlook/explorers");
  const size_t index = more && more->is_array() ? more->size() : 0;
  if (index == 0) world_["outlook"]["explorers"] = json::array();
  const std::string path = "/outlook/explorers/" + std::to_string(index);
  world_[json::json_pointer(path)] = json{{"folder", folder}, {"selection", json::array()}};
  explorer_windows_.push_back(path);
  return path;
}

void ObjectModel::close_explorer(const std::string& path) {
  if (explorer_open(path)) closed_explorers_.push_back(path);
  if (active_explorer_ != path) return;
  // The next open explorer comes to the front, if there is one.
  const auto open = open_explorers();
  active_explorer_ = open.empty() ? std::string() : open.front();
}

void ObjectModel::activate_explorer(const std::string& path) {
  if (explorer_open(path)) active_explorer_ = path;
}

int ObjectModel::explorer_number(const std::string& path) const {
  auto it = std::find(explorer_windows_.begin(), explorer_windows_.end(), path);
  return it == explorer_windows_.end() ? 0 : static_cast<int>(it - explorer_windows_.begin()) + 1;
}

std::optional<ObjectRef> ObjectModel::explorer_folder(const std::string& path) const {
  const json* f = node(path + "/folder");
  return f && f->is_string() ? outlook_folder(f->get<std::string>()) : std::nullopt;
}

void ObjectModel::set_failure(const std::string& key, const std::string& text, int32_t hresult) {
  failures_[AsciiLower(key)] = {text.empty() ? "The operation failed." : text, hresult};
}

void ObjectModel::clear_failure(const std::string& key) { failures_.erase(AsciiLower(key)); }

std::optional<std::pair<int32_t, std::string>> ObjectModel::failure(const std::string& kind,
                                                                      std::string_view member) const {
  auto f = failure_for(ObjectRef{kind, ""}, member);
  if (!f) return std::nullopt;
  return std::make_pair(f->hresult, f->text);
}

std::string ObjectModel::set(const std::string& pointer, const json& value) {
  try {
    world_[json::json_pointer(pointer)] = value;
    return {};
  } catch (const std::exception& e) {
    return e.what();
  }
}

const json* ObjectModel::node(const std::string& pointer) const {
  try {
    const json::json_pointer p(pointer);
    if (!world_.contains(p)) return nullptr;
    return &world_.at(p);
  } catch (const std::exception&) {
    return nullptr;
  }
}

std::optional<std::string> ObjectModel::find_key(const json& object, std::string_view member) const {
  if (!object.is_object()) return std::nullopt;
  for (const auto& [key, v] : object.items()) {
    if (EqualsIgnoreCase(key, member)) return key;
  }
  return std::nullopt;
}

std::optional<ObjectModel::Failure> ObjectModel::failure_for(const ObjectRef& object, std::string_view member) const {
  for (const std::string& key : {AsciiLower(object.kind + "." + std::string(member)), AsciiLower(member)}) {
    if (auto it = failures_.find(key); it != failures_.end()) return it->second;
  }
  return std::nullopt;
}

std::optional<ObjectRef> ObjectModel::outlook_item(const std::string& id) const {
  const std::string path = "/outlook/items/" + pointer_token(id);
  const json* n = node(path);
  if (!n || !n->is_object()) return std::nullopt;
  long long item_class = 0;
  if (auto key = find_key(*n, "Class"); key && (*n)[*key].is_number_integer()) item_class = (*n)[*key].get<long long>();
  return ObjectRef{item_kind(item_class), path};
}

std::optional<ObjectRef> ObjectModel::outlook_folder(const std::string& name) const {
  const std::string path = "/outlook/folders/" + pointer_token(name);
  const json* n = node(path);
  if (!n || !n->is_object()) return std::nullopt;
  return ObjectRef{"Folder", path};
}

// The members a kind has beyond the keys of its world node.
std::vector<std::string> ObjectModel::special_members(const ObjectRef& o) const {
  if (o.kind == "Application") {
    switch (host_) {
      case HostKind::Outlook:
        return {"Name",    "Version", "ActiveWindow", "ActiveExplorer", "ActiveInspector", "GetNamespace",
                "Session", "Explorers"};
      case HostKind::Word:
        return {"Name", "Version", "Selection", "CommandBars", "Documents", "ActiveDocument", "ActiveWindow"};
      case HostKind::Excel: return {"Name", "Version", "Selection", "CommandBars"};
      case HostKind::Access: return {"Name", "Version", "CurrentDb", "Screen"};
    }
  }
  if (o.kind == "Explorer") return {"Class", "CurrentFolder", "Selection", "CommandBars"};
  if (o.kind == "Explorers") return {"Class", "Count", "Item"};
  if (o.kind == "Inspector") return {"Class", "CurrentItem"};
  if (o.kind == "Selection" && host_ == HostKind::Outlook) return {"Class", "Count", "Item"};
  if (o.kind == "Selection") return {"Text", "Copy"};
  if (o.kind == "Documents") return {"Count", "Item"};
  if (o.kind == "Document") return {"Name", "ActiveWindow"};
  if (o.kind == "Window") return {"Caption", "Document"};
  if (o.kind == "Folder") return {"Class", "Items"};
  if (o.kind == "Items") return {"Class", "Count", "Item", "Find"};
  if (o.kind == "NameSpace") return {"Class", "GetDefaultFolder", "GetFolderFromID"};
  if (o.kind == "Range") return {"Value", "Text", "Count"};
  if (o.kind == "Database") return {"Name"};
  if (o.kind == "Screen") return {"ActiveControl"};
  return {};
}

std::optional<std::string> ObjectModel::default_member(const ObjectRef& object) const {
  if (object.kind == "Selection" && host_ == HostKind::Word) return "Text";
  if (object.kind == "Range" || object.kind == "Control") return "Value";
  if (object.kind == "Explorers" || object.kind == "Documents") return "Item";
  return std::nullopt;
}

std::vector<std::string> ObjectModel::member_names(const ObjectRef& object) const {
  std::vector<std::string> names = special_members(object);
  const json* n = object.path.empty() ? nullptr : node(object.path);
  if (n && n->is_object()) {
    for (const auto& [key, v] : n->items()) {
      const bool listed = std::any_of(names.begin(), names.end(), [&](const std::string& m) { return EqualsIgnoreCase(m, key); });
      if (!listed && has_member(object, key)) names.push_back(key);
    }
  }
  return names;
}

bool ObjectModel::has_member(const ObjectRef& object, std::string_view member) const {
  for (const auto& m : special_members(object)) {
    if (EqualsIgnoreCase(m, member)) return true;
  }
  if (object.path.empty()) return false;
  const json* n = node(object.path);
  // Kinds whose members are all answered above; the others (items, folders,
  // Access controls, nested objects) also offer the keys of their world node.
  static const char* const fixed[] = {"Application", "Explorer", "Explorers", "Inspector", "Selection",
                                      "Items",       "NameSpace", "Range",    "Database",  "Screen"};
  for (const char* k : fixed) {
    if (object.kind == k) return false;
  }
  if (object.kind == "Documents" || object.kind == "Window") return false;  // Word's, backed by documents
  return n && find_key(*n, member).has_value();
}

CallResult ObjectModel::call(const ObjectRef& object, std::string_view member, CallKind kind,
                             const std::vector<Value>& args) {
  CallResult r;
  if (auto failure = failure_for(object, member)) {
    r = CallResult::fail(failure->hresult, failure->text);
  } else if (!has_member(object, member)) {
    r = CallResult::fail(kUnknownName, "Unknown name.");
  } else {
    r = answer(object, member, kind, args);
  }
  if (log) {
    std::string line = "om ";
    line += kind == CallKind::Get ? "get " : kind == CallKind::Put ? "put " : "call ";
    line += object.kind + "." + std::string(member) + "(";
    for (size_t i = 0; i < args.size(); ++i) line += (i ? ", " : "") + args[i].describe();
    line += ") -> ";
    line += r.ok ? r.value.describe() : "error " + hex(r.hresult) + ": " + r.error;
    log(line);
  }
  return r;
}

CallResult ObjectModel::answer(const ObjectRef& o, std::string_view member, CallKind kind,
                               const std::vector<Value>& args) {
  const std::string m = AsciiLower(member);
  if (o.kind == "Application" && m == "name") return CallResult::of(Value::of(application_name(host_)));
  if (o.kind == "Application" && m == "version") return CallResult::of(Value::of(version_));

  if (host_ == HostKind::Outlook) {
    bool handled = false;
    CallResult r = answer_outlook(o, m, kind, args, handled);
    if (handled) return r;
  }
  // The command bars of a window are the host's own objects; the model names
  // the collection by the window's place in the world.
  if (o.kind == "Application" && m == "commandbars") {
    return CallResult::of(Value::of(ObjectRef{"CommandBars", host_ == HostKind::Word ? "/word" : "/excel"}));
  }
  if (host_ == HostKind::Word) {
    bool handled = false;
    CallResult r = answer_word(o, m, args, handled);
    if (handled) return r;
  }
  if (host_ == HostKind::Excel) {
    if (o.kind == "Application" && m == "selection") return CallResult::of(Value::of(ObjectRef{"Range", "/excel"}));
    if (o.kind == "Range") {
      const json* sel = node("/excel/selection");
      Value cells = sel ? Value::from_json(*sel) : Value::empty();
      if (cells.kind == Value::Kind::Null) cells = Value::empty();  // an empty cell holds Empty
      size_t count = 1;
      if (cells.kind == Value::Kind::Table) {
        count = 0;
        for (const auto& row : cells.table) count += row.size();
        if (count == 1) cells = cells.table[0][0];
      }
      if (m == "count") return CallResult::of(Value::of(static_cast<long long>(count)));
      if (m == "text") {  // several cells show no single text
        if (count != 1) return CallResult::of(Value::null());
        return CallResult::of(Value::of(cells.as_text().value_or("")));
      }
      return CallResult::of(cells);  // Value and the default member: several cells give their table
    }
  }
  if (host_ == HostKind::Access) {
    if (o.kind == "Application" && m == "currentdb") {
      const json* db = node("/access/currentDb");
      if (!db || db->is_null()) return CallResult::of(Value::nothing());
      return CallResult::of(Value::of(ObjectRef{"Database", "/access/currentDb"}));
    }
    if (o.kind == "Database") {
      const json* db = node("/access/currentDb");
      return CallResult::of(Value::of(db && db->is_string() ? db->get<std::string>() : std::string()));
    }
    if (o.kind == "Application" && m == "screen") return CallResult::of(Value::of(ObjectRef{"Screen", "/access"}));
    if (o.kind == "Screen") {
      const json* c = node("/access/activeControl");
      if (!c || !c->is_object()) {
        return CallResult::fail(kAccessNoControl,
                                "The expression you entered requires the control to be in the active window.");
      }
      return CallResult::of(Value::of(ObjectRef{"Control", "/access/activeControl"}));
    }
  }
  return answer_node(o, member, kind, args);
}

CallResult ObjectModel::answer_outlook(const ObjectRef& o, const std::string& m, CallKind,
                                       const std::vector<Value>& args, bool& handled) {
  handled = true;
  auto window = [&](const char* which) -> Value {
    if (which == std::string("explorer")) {
      const auto active = active_explorer();
      return active ? Value::of(ObjectRef{"Explorer", *active}) : Value::nothing();
    }
    const json* w = node(std::string("/outlook/") + which);
    if (!w || !w->is_object()) return Value::nothing();
    return Value::of(ObjectRef{"Inspector", std::string("/outlook/") + which});
  };
  auto item_at = [&](const json* ids, const std::vector<Value>& a) -> CallResult {
    if (a.size() != 1) return CallResult::fail(kBadParamCount, "Invalid number of parameters.");
    const auto index = as_integer(a[0]);
    if (!index) return CallResult::fail(kTypeMismatch, "Type mismatch.");
    if (!ids || !ids->is_array() || *index < 1 || *index > static_cast<long long>(ids->size())) {
      return CallResult::fail(kBadIndex, "Array index out of bounds.");
    }
    const json& id = (*ids)[static_cast<size_t>(*index - 1)];
    auto item = outlook_item(id.is_string() ? id.get<std::string>() : id.dump());
    if (!item) return CallResult::fail(kNotFound, kObjectNotFound);
    return CallResult::of(Value::of(*item));
  };
  auto count_of = [&](const json* ids) {
    return CallResult::of(Value::of(static_cast<long long>(ids && ids->is_array() ? ids->size() : 0)));
  };

  if (o.kind == "Application") {
    if (m == "activeexplorer") return CallResult::of(window("explorer"));
    if (m == "activeinspector") return CallResult::of(window("inspector"));
    if (m == "activewindow") {
      const json* a = node("/outlook/activeWindow");
      if (!a || !a->is_string()) return CallResult::of(Value::nothing());
      return CallResult::of(window(EqualsIgnoreCase(a->get<std::string>(), "inspector") ? "inspector" : "explorer"));
    }
    if (m == "session") return CallResult::of(Value::of(ObjectRef{"NameSpace", "/outlook"}));
    if (m == "explorers") return CallResult::of(Value::of(ObjectRef{"Explorers", "/outlook"}));
    if (m == "getnamespace") {
      if (args.size() != 1) return CallResult::fail(kBadParamCount, "Invalid number of parameters.");
      if (!args[0].as_text() || !EqualsIgnoreCase(*args[0].as_text(), "MAPI")) {
        return CallResult::fail(kInvalidArg, "The parameter is incorrect.");
      }
      return CallResult::of(Value::of(ObjectRef{"NameSpace", "/outlook"}));
    }
  }
  if (o.kind == "Explorers") {
    // The open explorers, in the order they opened.
    const auto paths = open_explorers();
    const long long open = static_cast<long long>(paths.size());
    if (m == "class") return CallResult::of(Value::of(60));
    if (m == "count") return CallResult::of(Value::of(open));
    if (m == "item") {
      if (args.size() != 1) return CallResult::fail(kBadParamCount, "Invalid number of parameters.");
      const auto index = as_integer(args[0]);
      if (!index) return CallResult::fail(kTypeMismatch, "Type mismatch.");
      if (*index < 1 || *index > open) return CallResult::fail(kBadIndex, "Array index out of bounds.");
      return CallResult::of(Value::of(ObjectRef{"Explorer", paths[static_cast<size_t>(*index - 1)]}));
    }
  }
  if (o.kind == "Explorer") {
    if (m == "class") return CallResult::of(Value::of(34));
    if (m == "commandbars") return CallResult::of(Value::of(ObjectRef{"CommandBars", o.path}));
    if (m == "selection") return CallResult::of(Value::of(ObjectRef{"Selection", o.path + "/selection"}));
    if (m == "currentfolder") {
      auto folder = explorer_folder(o.path);
      if (!folder) return CallResult::fail(kNotFound, kObjectNotFound);
      return CallResult::of(Value::of(*folder));
    }
  }
  if (o.kind == "Inspector") {
    if (m == "class") return CallResult::of(Value::of(35));
    if (m == "currentitem") {
      const json* id = node(o.path + "/item");
      auto item = id && id->is_string() ? outlook_item(id->get<std::string>()) : std::nullopt;
      if (!item) return CallResult::fail(kNotFound, kObjectNotFound);
      return CallResult::of(Value::of(*item));
    }
  }
  if (o.kind == "Selection") {
    if (m == "class") return CallResult::of(Value::of(74));
    if (m == "count") return count_of(node(o.path));
    if (m == "item") return item_at(node(o.path), args);
  }
  if (o.kind == "Folder") {
    if (m == "class") return CallResult::of(Value::of(2));
    if (m == "items") return CallResult::of(Value::of(ObjectRef{"Items", o.path + "/items"}));
  }
  if (o.kind == "Items") {
    const json* ids = node(o.path);
    if (m == "class") return CallResult::of(Value::of(16));
    if (m == "count") return count_of(ids);
    if (m == "item") return item_at(ids, args);
    if (m == "find") {
      if (args.size() != 1) return CallResult::fail(kBadParamCount, "Invalid number of parameters.");
      const std::string text = args[0].as_text().value_or("");
      const auto filter = parse_item_filter(text);
      if (!filter) return CallResult::fail(kFailed, "Cannot parse condition. Error at \"" + text + "\".");
      if (!ids || !ids->is_array()) return CallResult::of(Value::nothing());
      for (const auto& id : *ids) {
        auto item = outlook_item(id.is_string() ? id.get<std::string>() : id.dump());
        if (!item) continue;
        const json& n = *node(item->path);
        auto key = find_key(n, filter->property);
        if (key && n[*key].is_string() && EqualsIgnoreCase(n[*key].get<std::string>(), filter->value)) {
          return CallResult::of(Value::of(*item));
        }
      }
      return CallResult::of(Value::nothing());
    }
  }
  if (o.kind == "NameSpace") {
    if (m == "class") return CallResult::of(Value::of(1));
    if (m == "getdefaultfolder") {
      if (args.size() != 1) return CallResult::fail(kBadParamCount, "Invalid number of parameters.");
      const auto which = as_integer(args[0]);
      if (!which) return CallResult::fail(kTypeMismatch, "Type mismatch.");
      const json* name = node("/outlook/defaultFolders/" + std::to_string(*which));
      auto folder = name && name->is_string() ? outlook_folder(name->get<std::string>()) : std::nullopt;
      if (!folder) return CallResult::fail(kNotFound, kObjectNotFound);
      return CallResult::of(Value::of(*folder));
    }
    if (m == "getfolderfromid") {
      if (args.empty() || args.size() > 2) return CallResult::fail(kBadParamCount, "Invalid number of parameters.");
      const std::string entry = args[0].as_text().value_or("");
      const std::string store = args.size() > 1 ? args[1].as_text().value_or("") : "";
      const json* folders = node("/outlook/folders");
      if (folders && folders->is_object() && !entry.empty()) {
        for (const auto& [name, f] : folders->items()) {
          auto ek = find_key(f, "EntryID");
          auto sk = find_key(f, "StoreID");
          if (!ek || f[*ek] != entry) continue;
          if (!store.empty() && (!sk || f[*sk] != store)) continue;
          return CallResult::of(Value::of(*outlook_folder(name)));
        }
      }
      return CallResult::fail(kNotFound, kObjectNotFound);
    }
  }
  handled = false;
  return {};
}

// A member backed by a key of the object's world node: read, written or, when
// called as a method without arguments, read as well. Nested objects become
// objects of their own, named by their key.
CallResult ObjectModel::answer_node(const ObjectRef& o, std::string_view member, CallKind kind,
                                    const std::vector<Value>& args) {
  const json* n = node(o.path);
  auto key = n ? find_key(*n, member) : std::nullopt;
  if (!key) return CallResult::fail(kUnknownName, "Unknown name.");
  const std::string path = o.path + "/" + pointer_token(*key);
  if (kind == CallKind::Put) {
    if (args.size() != 1) return CallResult::fail(kBadParamCount, "Invalid number of parameters.");
    world_[json::json_pointer(path)] = to_json(args[0]);
    return CallResult::of(Value::empty());
  }
  if (!args.empty()) return CallResult::fail(kBadParamCount, "Invalid number of parameters.");
  const json& v = (*n)[*key];
  if (v.is_object()) return CallResult::of(Value::of(ObjectRef{*key, path}));
  return CallResult::of(Value::from_json(v));
}

}  // namespace dorvane::officehost

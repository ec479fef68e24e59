#include "word_model.h"

#include <algorithm>

#include "text.h"

namespace dorvane::officehost {

using nlohmann::json;

namespace {

const char* const kDocuments = "/word/documents";
const char* const kActive = "/word/activeDocument";

// Word's run-time errors as an automation client sees them (0x800A0000 + number).
constexpr int32_t kNoDocument = static_cast<int32_t>(0x800A1098);    // 4248
constexpr int32_t kNoSelection = static_cast<int32_t>(0x800A11FD);   // 4605
constexpr int32_t kNoSuchMember = static_cast<int32_t>(0x800A1735);  // 5941

CallResult no_document() {
  return CallResult::fail(kNoDocument, "This command is not available because no document is open.");
}

const json* at(const ObjectModel& model, const char* pointer) {
  const json::json_pointer p(pointer);
  return model.world().contains(p) ? &model.world().at(p) : nullptr;
}

// The document a Document or Window object stands for: the last key of its path.
std::string name_of(const ObjectRef& o) {
  std::string token = o.path.substr(o.path.rfind('/') + 1), name;
  for (size_t i = 0; i < token.size(); ++i) {
    if (token[i] == '~' && i + 1 < token.size()) {
      name += token[++i] == '1' ? '/' : '~';
    } else {
      name += token[i];
    }
  }
  return name;
}

}  // namespace

namespace word {

void start(ObjectModel& model) {
  if (at(model, kDocuments)) return;
  model.set(kDocuments, json{{"Document1", json::object()}});
  model.set(kActive, "Document1");
}

std::vector<std::string> documents(const ObjectModel& model) {
  std::vector<std::string> names;
  if (const json* d = at(model, kDocuments); d && d->is_object()) {
    for (const auto& [name, node] : d->items()) names.push_back(name);
  }
  return names;
}

bool is_open(const ObjectModel& model, const std::string& name) {
  const auto names = documents(model);
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::string active(const ObjectModel& model) {
  const json* a = at(model, kActive);
  if (a && a->is_string() && is_open(model, a->get<std::string>())) return a->get<std::string>();
  const auto names = documents(model);
  return names.empty() ? std::string() : names.front();
}

ObjectRef document(const std::string& name) { return {"Document", std::string(kDocuments) + "/" + pointer_token(name)}; }
ObjectRef window(const std::string& name) { return {"Window", std::string(kDocuments) + "/" + pointer_token(name)}; }

std::string new_name(const ObjectModel& model) {
  for (int n = 1;; ++n) {
    const std::string name = "Document" + std::to_string(n);
    if (!is_open(model, name)) return name;
  }
}

std::string add(ObjectModel& model, const std::string& name) {
  if (name.empty()) return "a document needs a name";
  if (is_open(model, name)) return "the document \"" + name + "\" is open";
  if (const json* d = at(model, kDocuments); !d || !d->is_object()) model.set(kDocuments, json::object());
  if (auto e = model.set(document(name).path, json::object()); !e.empty()) return e;
  return model.set(kActive, name);
}

std::string activate(ObjectModel& model, const std::string& name) {
  if (!is_open(model, name)) return "no document \"" + name + "\" is open";
  return model.set(kActive, name);
}

std::string remove(ObjectModel& model, const std::string& name) {
  if (!is_open(model, name)) return "no document \"" + name + "\" is open";
  const bool was_active = active(model) == name;
  json rest = *at(model, kDocuments);
  rest.erase(name);
  model.set(kDocuments, rest);
  if (was_active) model.set(kActive, rest.empty() ? json(nullptr) : json(rest.begin().key()));
  return {};
}

}  // namespace word

// Word: the documents and their windows, the selection of the active window
// and its Copy.
CallResult ObjectModel::answer_word(const ObjectRef& o, const std::string& m, const std::vector<Value>& args,
                                    bool& handled) {
  handled = true;
  const std::string current = word::active(*this);
  if (o.kind == "Application") {
    if (m == "documents") return CallResult::of(Value::of(ObjectRef{"Documents", kDocuments}));
    if (m == "activedocument" || m == "activewindow" || m == "selection") {
      if (current.empty()) return no_document();
      if (m == "activedocument") return CallResult::of(Value::of(word::document(current)));
      if (m == "activewindow") return CallResult::of(Value::of(word::window(current)));
      return CallResult::of(Value::of(ObjectRef{"Selection", "/word"}));
    }
  }
  if (o.kind == "Documents") {
    const auto names = word::documents(*this);
    if (m == "count") return CallResult::of(Value::of(static_cast<long long>(names.size())));
    if (m == "item") {
      if (args.size() != 1) return CallResult::fail(kBadParamCount, "Invalid number of parameters.");
      const auto missing = CallResult::fail(kNoSuchMember, "The requested member of the collection does not exist.");
      if (args[0].kind == Value::Kind::Text) {
        for (const auto& n : names) {
          if (EqualsIgnoreCase(n, args[0].text)) return CallResult::of(Value::of(word::document(n)));
        }
        return missing;
      }
      const auto index = args[0].kind == Value::Kind::Int ? std::optional<long long>(args[0].integer) : std::nullopt;
      if (!index) return CallResult::fail(kTypeMismatch, "Type mismatch.");
      if (*index < 1 || *index > static_cast<long long>(names.size())) return missing;
      return CallResult::of(Value::of(word::document(names[static_cast<size_t>(*index - 1)])));
    }
  }
  if (o.kind == "Document" || o.kind == "Window") {
    const std::string name = name_of(o);
    if (!word::is_open(*this, name)) return CallResult::fail(kFailed, "The object has been deleted.");
    if (m == "name") return CallResult::of(Value::of(name));
    if (m == "activewindow" || m == "document") {
      return CallResult::of(Value::of(m == "document" ? word::document(name) : word::window(name)));
    }
    if (m == "caption") return CallResult::of(Value::of(name + " - " + application_name(host_)));
  }
  if (o.kind == "Selection") {
    if (current.empty()) return no_document();
    const json* t = node("/word/selection");
    const std::string text = t && t->is_string() ? t->get<std::string>() : std::string();
    if (m != "copy") return CallResult::of(Value::of(text));  // Text, also the default member
    // An insertion point copies nothing: Word refuses.
    if (text.empty()) {
      return CallResult::fail(kNoSelection, "This method or property is not available because no text is selected.");
    }
    if (!copy_to_clipboard) return CallResult::fail(kFailed, "The clipboard is not available.");
    if (auto e = copy_to_clipboard(text); !e.empty()) return CallResult::fail(kFailed, e);
    return CallResult::of(Value::empty());
  }
  handled = false;
  return {};
}

}  // namespace dorvane::officehost

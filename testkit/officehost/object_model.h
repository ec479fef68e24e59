// The Office object models of the host stand-in, answered from a world file
// (JSON). Portable: the Windows glue wraps every object reference into a
// dispatch object and routes its calls here.
//
// An object is a kind ("Application", "Explorer", "Folder", "MailItem", ...)
// and the place in the world that backs it (a JSON pointer). Members are found
// without regard to case. Every call is logged through the hook; any member
// can be made to fail ("Kind.Member" or a bare "Member" for every kind).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "host_kind.h"

namespace dorvane::officehost {

struct ObjectRef {
  std::string kind;  // "Application", "Explorer", "MailItem", ...
  std::string path;  // JSON pointer of the backing world node ("" for none)
  bool operator==(const ObjectRef&) const = default;
};

struct Value {
  enum class Kind { Empty, Nothing, Null, Bool, Int, Double, Text, Object, Table };
  Kind kind = Kind::Empty;
  bool flag = false;
  long long integer = 0;
  double real = 0;
  std::string text;
  ObjectRef object;
  std::vector<std::vector<Value>> table;  // rows of cells (Excel ranges)

  static Value empty() { return {}; }
  static Value nothing() { return make(Kind::Nothing); }
  static Value null() { return make(Kind::Null); }
  static Value of(bool b) { Value v = make(Kind::Bool); v.flag = b; return v; }
  static Value of(long long i) { Value v = make(Kind::Int); v.integer = i; return v; }
  static Value of(int i) { return of(static_cast<long long>(i)); }
  static Value real_of(double d) { Value v = make(Kind::Double); v.real = d; return v; }
  static Value of(std::string s) { Value v = make(Kind::Text); v.text = std::move(s); return v; }
  static Value of(const char* s) { return of(std::string(s)); }
  static Value of(ObjectRef o) { Value v = make(Kind::Object); v.object = std::move(o); return v; }
  static Value from_json(const nlohmann::json& j);

  // How the log and the control tool show a value: "text" quoted, numbers,
  // True/False, <Kind>, Nothing, Null, Empty, [[a, b], [c, d]].
  std::string describe() const;
  // The value as a late-bound client converts it to text; nullopt when it has
  // none (objects, tables).
  std::optional<std::string> as_text() const;

 private:
  static Value make(Kind k) { Value v; v.kind = k; return v; }
};

enum class CallKind { Get, Put, Method };

// HRESULTs the model answers with (the values late-bound clients see).
inline constexpr int32_t kUnknownName = static_cast<int32_t>(0x80020006);    // DISP_E_UNKNOWNNAME
inline constexpr int32_t kBadParamCount = static_cast<int32_t>(0x8002000E);  // DISP_E_BADPARAMCOUNT
inline constexpr int32_t kTypeMismatch = static_cast<int32_t>(0x80020005);   // DISP_E_TYPEMISMATCH
inline constexpr int32_t kFailed = static_cast<int32_t>(0x80004005);         // E_FAIL
inline constexpr int32_t kInvalidArg = static_cast<int32_t>(0x80070057);     // E_INVALIDARG

struct CallResult {
  bool ok = true;
  Value value;
  int32_t hresult = 0;  // when !ok: the error's code
  std::string error;    // when !ok: its text as the host reports it
  static CallResult fail(int32_t hr, std::string text) { return {false, {}, hr, std::move(text)}; }
  static CallResult of(Value v) { return {true, std::move(v), 0, {}}; }
};

class ObjectModel {
 public:
  ObjectModel(HostKind host, std::string version, nlohmann::json world);

  ObjectRef application() const { return {"Application", ""}; }
  HostKind host() const { return host_; }

  // Whether `member` exists on `object` (what GetIDsOfNames answers).
  bool has_member(const ObjectRef& object, std::string_view member) const;
  // Every member of `object` (for a dispatch object's table), and the one
  // that stands for the object used as a value, if any.
  std::vector<std::string> member_names(const ObjectRef& object) const;
  std::optional<std::string> default_member(const ObjectRef& object) const;
  // One call from an add-in: logged, then answered (or failed as injected).
  CallResult call(const ObjectRef& object, std::string_view member, CallKind kind, const std::vector<Value>& args);

  // Failure injection: `key` is "Kind.Member" or "Member"; compared without
  // regard to case. An empty text stands for "The operation failed."
  void set_failure(const std::string& key, const std::string& text, int32_t hresult = kFailed);
  void clear_failure(const std::string& key);
  // The failure injected for `member` of objects of `kind`: code and text.
  std::optional<std::pair<int32_t, std::string>> failure(const std::string& kind, std::string_view member) const;

  // Changes the world: replaces the node at a JSON pointer (made when missing).
  // Returns an error text, empty on success.
  std::string set(const std::string& pointer, const nlohmann::json& value);
  const nlohmann::json& world() const { return world_; }

  // Outlook's explorer windows, numbered from 1 in the order they opened (a
  // closed one keeps its number). Each is the place of its world node: the
  // single "explorer" of a world file first, then those of "explorers".
  // An explorer is open while its node is an object and it was not closed.
  const std::vector<std::string>& explorer_windows() const { return explorer_windows_; }
  bool explorer_open(const std::string& path) const;
  std::vector<std::string> open_explorers() const;
  // The active explorer (ActiveExplorer), if one is open.
  std::optional<std::string> active_explorer() const;
  // A new explorer window showing `folder`; it is not yet the active one.
  std::string open_explorer(const std::string& folder);
  void close_explorer(const std::string& path);
  void activate_explorer(const std::string& path);
  // The window number of an explorer (1, 2, ...); 0 when unknown.
  int explorer_number(const std::string& path) const;
  // The folder an explorer shows, when the world has it.
  std::optional<ObjectRef> explorer_folder(const std::string& path) const;
  std::optional<ObjectRef> folder(const std::string& name) const { return outlook_folder(name); }

  std::function<void(const std::string&)> log;
  // Word's Selection.Copy puts the text on the clipboard through this;
  // it answers an error text, empty on success.
  std::function<std::string(const std::string& text)> copy_to_clipboard;

 private:
  CallResult answer(const ObjectRef& object, std::string_view member, CallKind kind, const std::vector<Value>& args);
  CallResult answer_outlook(const ObjectRef& object, const std::string& m, CallKind kind, const std::vector<Value>& args,
                            bool& handled);
  CallResult answer_word(const ObjectRef& object, const std::string& m, const std::vector<Value>& args, bool& handled);
  CallResult answer_node(const ObjectRef& object, std::string_view member, CallKind kind, const std::vector<Value>& args);
  const nlohmann::json* node(const std::string& pointer) const;
  std::optional<std::string> find_key(const nlohmann::json& object, std::string_view member) const;
  std::optional<ObjectRef> outlook_item(const std::string& id) const;
  std::optional<ObjectRef> outlook_folder(const std::string& name) const;
  struct Failure {
    std::string text;
    int32_t hresult = kFailed;
  };
  std::optional<Failure> failure_for(const ObjectRef& object, std::string_view member) const;
  std::vector<std::string> special_members(const ObjectRef& object) const;

  HostKind host_;
  std::string version_;
  nlohmann::json world_;
  std::map<std::string, Failure> failures_;  // by lower-case key
  std::vector<std::string> explorer_windows_;
  std::vector<std::string> closed_explorers_;
  std::string active_explorer_;
};

// Outlook's Items.Find filter for one property: "[Name] = "value"" (or with
// single quotes), a quote inside the value written twice.
struct ItemFilter {
  std::string property;
  std::string value;
};
std::optional<ItemFilter> parse_item_filter(std::string_view filter);

// One key of a JSON pointer, with "~" and "/" escaped.
std::string pointer_token(const std::string& key);

}  // namespace dorvane::officehost

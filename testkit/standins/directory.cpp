#include "directory.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

#include "text.h"

namespace dorvane::standins {

namespace {

using nlohmann::json;

std::string Text(const json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return {};
  return value.dump();
}

std::string Lookup(const json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? std::string() : Text(*it);
}

AttributeValue AttributeOf(const json& value) {
  AttributeValue out;
  if (value.is_array()) {
    out.multi = true;
    for (const json& item : value) out.values.push_back(Text(item));
  } else {
    out.values.push_back(Text(value));
  }
  return out;
}

std::map<unsigned long, std::string> FieldsOf(const json& object) {
  std::map<unsigned long, std::string> out;
  auto it = object.find("fields");
  if (it == object.end()) return out;
  for (const auto& [key, value] : it->items()) {
    auto tag = ParsePropertyTag(key);
    if (!tag) throw std::runtime_error("not a property tag: " + key);
    out[*tag] = Text(value);
  }
  return out;
}

// "*" matches any run of characters; comparison without regard to case.
bool Wildcard(std::string_view pattern, std::string_view text) {
  if (pattern.empty()) return text.empty();
  if (pattern[0] == '*') {
    for (size_t i = 0; i <= text.size(); ++i)
      if (Wildcard(pattern.substr(1), text.substr(i))) return true;
    return false;
  }
  return !text.empty() && AsciiLower(pattern[0]) == AsciiLower(text[0]) && Wildcard(pattern.substr(1), text.substr(1));
}

}  // namespace

const AttributeValue* DirectoryEntry::Find(std::string_view name) const {
  auto it = attributes.find(AsciiLower(name));
  return it == attributes.end() ? nullptr : &it->second;
}

World World::Parse(std::string_view text) {
  json root;
  try {
    root = json::parse(text);
  } catch (const json::exception& e) {
    throw std::runtime_error(std::string("world file: ") + e.what());
  }
  World world;
  try {
    const json cdo = root.value("cdo", json::object());
    for (const json& m : cdo.value("messages", json::array())) {
      world.messages.push_back({Lookup(m, "entryId"), Lookup(m, "subject"), FieldsOf(m)});
    }
    for (const json& a : cdo.value("addressEntries", json::array())) {
      world.addressEntries.push_back(
          {Lookup(a, "entryId"), Lookup(a, "name"), Lookup(a, "address"), Lookup(a, "type"), FieldsOf(a)});
    }
    const json directory = root.value("directory", json::object());
    world.domain = Lookup(directory, "domain");
    world.defaultNamingContext = Lookup(directory, "defaultNamingContext");
    world.user = Lookup(directory, "user");
    world.password = Lookup(directory, "password");
    for (const json& e : directory.value("entries", json::array())) {
      DirectoryEntry entry;
      entry.dn = Lookup(e, "dn");
      const json attributes = e.value("attributes", json::object());
      for (const auto& [name, value] : attributes.items()) entry.attributes[AsciiLower(name)] = AttributeOf(value);
      world.entries.push_back(std::move(entry));
    }
    const json fail = root.value("fail", json::object());
    for (const auto& [key, value] : fail.items()) {
      Failure failure;
      if (value.is_object()) {
        failure.text = Lookup(value, "text");
        std::string code = Lookup(value, "hresult");
        if (!code.empty()) failure.hresult = static_cast<long>(std::strtoul(code.c_str(), nullptr, 0));
      } else {
        failure.text = Text(value);
      }
      world.failures[AsciiLower(key)] = failure;
    }
  } catch (const json::exception& e) {
    throw std::runtime_error(std::string("world file: ") + e.what());
  }
  return world;
}

const Message* World::FindMessage(std::string_view id) const {
  for (const Message& m : messages)
    if (EqualsIgnoreCase(m.id, id)) return &m;
  return nullptr;
}

const AddressEntry* World::FindAddressEntry(std::string_view id) const {
  for (const AddressEntry& a : addressEntries)
    if (EqualsIgnoreCase(a.id, id)) return &a;
  return nullptr;
}

std::optional<DirectoryEntry> World::FindEntry(std::string_view dn) const {
  const std::string wanted = NormalizeDn(dn);
  for (const DirectoryEntry& e : entries)
    if (NormalizeDn(e.dn) == wanted) return e;
  if (!defaultNamingContext.empty() && NormalizeDn(defaultNamingContext) == wanted) {
    DirectoryEntry context;
    context.dn = defaultNamingContext;
    context.attributes["distinguishedname"] = {{defaultNamingContext}, false};
    return context;
  }
  return std::nullopt;
}

DirectoryEntry World::RootDse() const {
  DirectoryEntry root;
  root.dn = "rootDSE";
  if (!defaultNamingContext.empty()) {
    root.attributes["defaultnamingcontext"] = {{defaultNamingContext}, false};
    root.attributes["rootdomainnamingcontext"] = {{defaultNamingContext}, false};
    root.attributes["configurationnamingcontext"] = {{"CN=Configuration," + defaultNamingContext}, false};
  }
  if (!domain.empty()) root.attributes["dnshostname"] = {{"dc1." + domain}, false};
  return root;
}

std::optional<Failure> World::FailureFor(std::string_view kind, std::string_view member) const {
  for (const std::string& key : {AsciiLower(std::string(kind) + "." + std::string(member)), AsciiLower(member)}) {
    if (auto it = failures.find(key); it != failures.end()) return it->second;
  }
  return std::nullopt;
}

std::optional<unsigned long> ParsePropertyTag(std::string_view text) {
  std::string t(Trim(text));
  int base = 10;
  if (t.size() > 2 && (t[0] == '&' || t[0] == '0') && (t[1] == 'H' || t[1] == 'h' || t[1] == 'x' || t[1] == 'X')) {
    t = t.substr(2);
    base = 16;
  } else if (t.size() == 8 && t.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
    base = 16;  // the world file's form
  }
  if (t.empty() || (base == 16 && (t[0] == '-' || t[0] == '+'))) return std::nullopt;
  char* end = nullptr;
  long long number = std::strtoll(t.c_str(), &end, base);
  // A decimal tag above 0x7FFFFFFF arrives as a negative 32-bit number.
  if (end != t.c_str() + t.size() || number < -2147483648LL || number > 0xFFFFFFFFLL) return std::nullopt;
  return static_cast<unsigned long>(number & 0xFFFFFFFFLL);
}

std::string NormalizeDn(std::string_view dn) {
  std::string out;
  std::string lower = AsciiLower(Trim(dn));
  for (size_t i = 0; i < lower.size(); ++i) {
    char c = lower[i];
    if (c == ',' || c == '=') {
      while (!out.empty() && out.back() == ' ') out.pop_back();
      out += c;
      while (i + 1 < lower.size() && lower[i + 1] == ' ') ++i;
    } else {
      out += c;
    }
  }
  return out;
}

bool AdsPath::IsRootDse() const { return EqualsIgnoreCase(dn, "rootDSE"); }

std::optional<AdsPath> ParseAdsPath(std::string_view path) {
  constexpr std::string_view kScheme = "LDAP://";
  std::string_view t = Trim(path);
  if (t.size() <= kScheme.size() || !EqualsIgnoreCase(t.substr(0, kScheme.size()), kScheme)) return std::nullopt;
  t.remove_prefix(kScheme.size());
  AdsPath out;
  size_t slash = t.find('/');
  if (slash != std::string_view::npos && t.substr(0, slash).find('=') == std::string_view::npos) {
    out.server = std::string(t.substr(0, slash));
    t.remove_prefix(slash + 1);
  }
  out.dn = std::string(t);
  if (out.dn.empty()) return std::nullopt;
  return out;
}

std::map<std::string, std::string> ParseConnectionString(std::string_view text) {
  std::map<std::string, std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    // The keyword ends at the first single "="; "==" is an "=" of the keyword.
    // A keyword that reaches ";" or the end has no value.
    std::string keyword;
    size_t eq = i;
    for (; eq < text.size() && text[eq] != ';'; ++eq) {
      if (text[eq] != '=') {
        keyword += text[eq];
      } else if (eq + 1 < text.size() && text[eq + 1] == '=') {
        keyword += '=';
        ++eq;
      } else {
        break;
      }
    }
    std::string name = AsciiLower(Trim(keyword));
    if (eq >= text.size() || text[eq] == ';') {
      if (!name.empty()) out[name] = "";
      if (eq >= text.size()) break;
      i = eq + 1;
      continue;
    }
    size_t j = eq + 1;
    while (j < text.size() && text[j] == ' ') ++j;
    std::string value;
    if (j < text.size() && (text[j] == '"' || text[j] == '\'')) {
      // A quoted value; the quote doubled inside it is one quote.
      const char quote = text[j];
      size_t close = j + 1;
      for (; close < text.size(); ++close) {
        if (text[close] != quote) {
          value += text[close];
        } else if (close + 1 < text.size() && text[close + 1] == quote) {
          value += quote;
          ++close;
        } else {
          break;
        }
      }
      j = text.find(';', close);
    } else {
      size_t semi = text.find(';', j);
      value = std::string(Trim(text.substr(j, semi == std::string_view::npos ? std::string_view::npos : semi - j)));
      j = semi;
    }
    if (!name.empty()) out[name] = value;
    if (j == std::string_view::npos) break;
    i = j + 1;
  }
  return out;
}

// --- the SQL dialect -----------------------------------------------------

struct Query::Condition {
  enum class Kind { Compare, And, Or, Not } kind = Kind::Compare;
  std::string attribute, op, value;
  bool quoted = false;
  std::shared_ptr<Condition> left, right;

  bool Matches(const DirectoryEntry& entry) const {
    switch (kind) {
      case Kind::And:
        return left->Matches(entry) && right->Matches(entry);
      case Kind::Or:
        return left->Matches(entry) || right->Matches(entry);
      case Kind::Not:
        return !left->Matches(entry);
      case Kind::Compare:
        break;
    }
    const AttributeValue* values = entry.Find(attribute);
    if (!values) return false;
    for (const std::string& v : values->values) {
      if (Compare(v)) return true;
    }
    return false;
  }

  bool Compare(const std::string& v) const {
    if (op == "=") return Wildcard(value, v);
    if (op == "<>" || op == "!=") return !Wildcard(value, v);
    int order;
    char* end = nullptr;
    double a = std::strtod(v.c_str(), &end);
    bool numeric = !quoted && end && *end == '\0' && !v.empty();
    if (numeric) {
      double b = std::strtod(value.c_str(), nullptr);
      order = a < b ? -1 : a > b ? 1 : 0;
    } else {
      std::string l = AsciiLower(v), r = AsciiLower(value);
      order = l < r ? -1 : l > r ? 1 : 0;
    }
    if (op == "<") return order < 0;
    if (op == ">") return order > 0;
    if (op == "<=") return order <= 0;
    return order >= 0;  // ">="
  }
};

namespace {

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  [[noreturn]] void Fail(const std::string& why) const {
    throw std::invalid_argument(why + " at position " + std::to_string(pos_ + 1));
  }

  void Blanks() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }
  bool Keyword(std::string_view word) {
    Blanks();
    if (text_.size() - pos_ < word.size() || !EqualsIgnoreCase(text_.substr(pos_, word.size()), word)) return false;
    size_t after = pos_ + word.size();
    if (after < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[after])) || text_[after] == '_'))
      return false;
    pos_ = after;
    return true;
  }
  bool Symbol(std::string_view symbol) {
    Blanks();
    if (text_.substr(pos_, symbol.size()) != symbol) return false;
    pos_ += symbol.size();
    return true;
  }
  std::string Name() {
    Blanks();
    size_t start = pos_;
    while (pos_ < text_.size() &&
           (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '-' || text_[pos_] == '_' ||
            text_[pos_] == ';'))
      ++pos_;
    if (pos_ == start) Fail("attribute name expected");
    return std::string(text_.substr(start, pos_ - start));
  }
  // 'text' with '' for a quote inside.
  std::string Quoted() {
    Blanks();
    if (pos_ >= text_.size() || text_[pos_] != '\'') Fail("quoted text expected");
    std::string out;
    for (++pos_; pos_ < text_.size(); ++pos_) {
      if (text_[pos_] == '\'') {
        if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
          out += '\'';
          ++pos_;
          continue;
        }
        ++pos_;
        return out;
      }
      out += text_[pos_];
    }
    Fail("unterminated quoted text");
  }

  Query Parse() {
    Query query;
    if (!Keyword("SELECT")) Fail("SELECT expected");
    do {
      query.columns.push_back(Name());
    } while (Symbol(","));
    if (!Keyword("FROM")) Fail("FROM expected");
    std::string base = Quoted();
    auto path = ParseAdsPath(base);
    if (!path) Fail("not an LDAP path: " + base);
    query.base = *path;
    if (Keyword("WHERE")) query.where = Or();
    if (Keyword("ORDER")) {
      if (!Keyword("BY")) Fail("BY expected");
      do {
        Query::SortKey key{Name()};
        for (const Query::SortKey& earlier : query.order) {
          if (EqualsIgnoreCase(earlier.attribute, key.attribute)) Fail("sort attribute given twice: " + key.attribute);
        }
        if (Keyword("DESC")) {
          key.descending = true;
        } else {
          Keyword("ASC");
        }
        query.order.push_back(std::move(key));
      } while (Symbol(","));
    }
    Blanks();
    if (pos_ != text_.size()) Fail("unexpected text");
    return query;
  }

 private:
  using Node = std::shared_ptr<Query::Condition>;
  Node Join(Query::Condition::Kind kind, Node left, Node right) {
    auto node = std::make_shared<Query::Condition>();
    node->kind = kind;
    node->left = std::move(left);
    node->right = std::move(right);
    return node;
  }
  Node Or() {
    Node left = And();
    while (Keyword("OR")) left = Join(Query::Condition::Kind::Or, left, And());
    return left;
  }
  Node And() {
    Node left = Factor();
    while (Keyword("AND")) left = Join(Query::Condition::Kind::And, left, Factor());
    return left;
  }
  Node Factor() {
    if (Keyword("NOT")) return Join(Query::Condition::Kind::Not, Factor(), nullptr);
    if (Symbol("(")) {
      Node inner = Or();
      if (!Symbol(")")) Fail(") expected");
      return inner;
    }
    auto node = std::make_shared<Query::Condition>();
    node->attribute = Name();
    for (const char* op : {"<>", "!=", "<=", ">=", "=", "<", ">"}) {
      if (Symbol(op)) {
        node->op = op;
        break;
      }
    }
    if (node->op.empty()) Fail("comparison expected");
    Blanks();
    if (pos_ < text_.size() && text_[pos_] == '\'') {
      node->value = Quoted();
      node->quoted = true;
    } else {
      size_t start = pos_;
      while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '-' ||
                                     text_[pos_] == '.' || text_[pos_] == '*'))
        ++pos_;
      if (pos_ == start) Fail("value expected");
      node->value = std::string(text_.substr(start, pos_ - start));
    }
    return node;
  }

  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

Query ParseQuery(std::string_view text) { return Parser(text).Parse(); }

std::vector<const DirectoryEntry*> Query::Run(const std::vector<DirectoryEntry>& entries) const {
  std::vector<const DirectoryEntry*> rows;
  const std::string baseDn = NormalizeDn(base.dn);
  for (const DirectoryEntry& entry : entries) {
    std::string dn = NormalizeDn(entry.dn);
    bool below = dn == baseDn ||
                 (dn.size() > baseDn.size() && dn.compare(dn.size() - baseDn.size(), baseDn.size(), baseDn) == 0 &&
                  dn[dn.size() - baseDn.size() - 1] == ',');
    if (below && (!where || where->Matches(entry))) rows.push_back(&entry);
  }
  if (order.empty()) return rows;
  // One sort value per entry and key: the least value, lower-cased; none
  // when the entry lacks the attribute.
  std::map<const DirectoryEntry*, std::vector<std::optional<std::string>>> keys;
  for (const DirectoryEntry* entry : rows) {
    auto& values = keys[entry];
    for (const SortKey& key : order) {
      std::optional<std::string> least;
      if (const AttributeValue* value = entry->Find(key.attribute)) {
        for (const std::string& v : value->values) {
          std::string lower = AsciiLower(v);
          if (!least || lower < *least) least = std::move(lower);
        }
      }
      values.push_back(std::move(least));
    }
  }
  std::stable_sort(rows.begin(), rows.end(), [&](const DirectoryEntry* a, const DirectoryEntry* b) {
    const auto& ka = keys.at(a);
    const auto& kb = keys.at(b);
    for (std::size_t i = 0; i < order.size(); ++i) {
      if (ka[i] == kb[i]) continue;
      // No value counts as greater than every value.
      const bool a_first = ka[i] && (!kb[i] || *ka[i] < *kb[i]);
      return order[i].descending ? !a_first : a_first;
    }
    return false;
  });
  return rows;
}

}  // namespace dorvane::standins

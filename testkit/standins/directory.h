// The portable model behind the CDO, ADSI and ADO stand-ins: the world file's
// address book and directory, ADsPaths, the ADO connection string and the
// directory provider's SQL dialect. Test only; never shipped.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace dorvane::standins {

// A value of a directory attribute or a MAPI field: one text, or several.
struct AttributeValue {
  std::vector<std::string> values;
  bool multi = false;  // given as a list in the world file
};

struct DirectoryEntry {
  std::string dn;  // "CN=Anna Berg,CN=Users,DC=example,DC=com"
  std::map<std::string, AttributeValue> attributes;  // lower-case name
  const AttributeValue* Find(std::string_view name) const;
};

struct AddressEntry {
  std::string id, name, address, type;
  std::map<unsigned long, std::string> fields;  // by property tag
};

struct Message {
  std::string id, subject;
  std::map<unsigned long, std::string> fields;
};

// An injected failure: text and HRESULT.
struct Failure {
  std::string text;
  long hresult = static_cast<long>(0x80004005);
};

class World {
 public:
  // Parses the world file's text; throws std::runtime_error with the reason.
  static World Parse(std::string_view json);

  // Address book (section "cdo").
  const Message* FindMessage(std::string_view id) const;
  const AddressEntry* FindAddressEntry(std::string_view id) const;

  // Directory (section "directory").
  std::string domain;             // DNS name of the domain
  std::string defaultNamingContext;
  std::string user, password;     // required credentials; empty: any
  std::vector<DirectoryEntry> entries;
  // The entry with this DN (compared as directories compare DNs); the naming
  // context itself exists even when the file does not list it.
  std::optional<DirectoryEntry> FindEntry(std::string_view dn) const;
  // The rootDSE: defaultNamingContext, rootDomainNamingContext, dnsHostName, ...
  DirectoryEntry RootDse() const;

  // Failures by "Kind.Member" or a bare "Member"; binding a name fails with
  // "Bind" (every name) or "Bind.<display name>"
  // (section "fail"); compared without regard to case.
  std::optional<Failure> FailureFor(std::string_view kind, std::string_view member) const;

  std::vector<Message> messages;
  std::vector<AddressEntry> addressEntries;
  std::map<std::string, Failure> failures;  // lower-case key
};

// "&H0C190102", "0x0C190102", eight hex digits ("0C190102", the world
// file's form) or a decimal number; nullopt for anything else.
std::optional<unsigned long> ParsePropertyTag(std::string_view text);

// DNs compared as the directory does: without regard to case or blanks around
// "," and "=".
std::string NormalizeDn(std::string_view dn);

// An ADsPath: "LDAP://rootDSE", "LDAP://server/DC=x,DC=y", "LDAP://DC=x".
struct AdsPath {
  std::string server;  // empty when none
  std::string dn;      // "rootDSE" for the rootDSE
  bool IsRootDse() const;
};
std::optional<AdsPath> ParseAdsPath(std::string_view path);

// "Provider=ADsDSOObject;User ID=x;Password=y": names without regard to case
// (lower-case keys), "==" in a name standing for one "="; values trimmed; a
// value may be quoted with " or ', the quote doubled inside it standing for
// one quote.
std::map<std::string, std::string> ParseConnectionString(std::string_view text);

// The directory provider's SQL dialect:
//   SELECT a, b FROM 'LDAP://...' [WHERE condition] [ORDER BY a [ASC|DESC], ...]
// Conditions: attribute = 'text' (a quote inside doubled; * as a wildcard),
// <>, <, >, <=, >=, numbers, AND, OR, NOT and parentheses.
struct Query {
  std::vector<std::string> columns;  // as written
  AdsPath base;
  // ORDER BY: the keys from the first to the last; an attribute at most once.
  struct SortKey {
    std::string attribute;
    bool descending = false;
  };
  std::vector<SortKey> order;
  // The rows: each matching entry below the base (subtree), in world order,
  // or sorted as the directory's server-side sort does: by the keys in turn,
  // values compared without regard to case; a multi-valued attribute by its
  // least value; an entry without the attribute after every value (so first
  // when descending); ties keep world order.
  std::vector<const DirectoryEntry*> Run(const std::vector<DirectoryEntry>& entries) const;

  struct Condition;
  std::shared_ptr<Condition> where;  // null: every entry
};
// Throws std::invalid_argument with the reason when the text is no such query.
Query ParseQuery(std::string_view text);

}  // namespace dorvane::standins

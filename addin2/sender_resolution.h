// The sender look-up without Office: directory values as
// text, the directory's connection string and query, and the telephone
// fields of an Outlook contact with their labels.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "late_bound.h"
#include "outlook_lookup.h"
#include "settings_store.h"
#include "text.h"  // ToUtf8 of the cipher's text
#include "zarb_encryption.h"

namespace dorvane::addin2 {

// A directory value as text: numbers in decimal, texts as they are, Boolean
// "True"/"False", an array's elements from its lower bound up to index 0
// joined with ", " (the first value of a zero-based multi-value attribute).
std::string oleGetStr(const late::Value& value);

// An address as a literal value of an LDAP filter: "\", "*", "(", ")" and NUL
// written as "\5c", "\2a", "\28", "\29", "\00".
std::string EscapeLdapFilterValue(std::string_view value);
// The provider's query for the telephone attributes of the entry whose mail
// is `address` below `search_base`. The address is escaped for the filter;
// the single quotes of both are doubled, so each stays one literal value.
std::string DirectoryQuery(std::string_view search_base, std::string_view address);
// A value as an OLE DB connection string holds it: as it is, unless it holds
// ";", a quote or blanks at either end, or begins with "="; then in double quotes with its double
// quotes doubled, or in single quotes when it holds double quotes only.
std::string ConnectionStringValue(std::string_view value);
// The directory connection string from the settings section "LDAP": the
// password is deciphered with `crypt3` and used without its marker when it
// carries one, else used as stored. Passwords travel encrypted. The user and
// the password are written as ConnectionStringValue writes them.
std::string DirectoryConnectionString(const SettingsStore& settings, TZarbEncryption& crypt3);

// The directory attributes of the query, in its order, and their labels.
struct DirectoryAttribute {
  std::string_view name;
  std::string_view label_en;
  std::string_view label_de;
};
const std::array<DirectoryAttribute, 7>& DirectoryAttributes();

// The telephone fields of address-book entries and contacts, the Find
// filter and the contact search are the add-in core's.
using addincore::AddressBookField;
using addincore::AddressBookFields;
using addincore::ContactField;
using addincore::ContactFields;
using addincore::ContactLabels;
using addincore::kSenderEntryIdTag;
using addincore::LabelOf;
using addincore::OutlookFilter;
using addincore::ReadContactFields;

}  // namespace dorvane::addin2

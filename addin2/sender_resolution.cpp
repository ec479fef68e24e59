// The sender look-up of the Dial command: the address book through CDO, the
// directory through ADO's directory provider, the Outlook contact folders.
#include "sender_resolution.h"

#include "addin_module.h"
#include "dial_selection.h"
#include "text.h"

namespace dorvane::addin2 {

namespace {

using late::Value;

// The extra contact folders key: section and idents.
constexpr std::string_view kFoldersSection = "Outlook";
// Passes over extra folders stop at this index whatever "folder_count" says:
// a huge count must not keep Outlook busy for hours.
constexpr int kMaxExtraFolder = 999;

}  // namespace

std::string oleGetStr(const Value& value) {
  using Kind = Value::Kind;
  std::string out;
  try {
    switch (value.kind()) {
      case Kind::Empty:
      case Kind::Null:
        return {};
      case Kind::Object:
        // An object stands for its default value.
        if (!value.IsObject()) return {};
        return value.ToObject()->Get("Value").ToText();
      case Kind::Array: {
        // From the lower bound up to index 0: the first value of the
        // zero-based arrays of multi-value attributes.
        long index = value.lower_bound();
        for (const Value& item : value.items()) {
          if (index > 0) break;
          if (index > value.lower_bound()) out += ", ";
          out += oleGetStr(item);
          ++index;
        }
        return out;
      }
      default:
        return value.ToText();
    }
  } catch (const std::exception&) {
    return out;  // what was built until the failure
  }
}

std::string EscapeLdapFilterValue(std::string_view value) {
  std::string out;
  for (char c : value) {
    switch (c) {
      case '\\': out += "\\5c"; break;
      case '*': out += "\\2a"; break;
      case '(': out += "\\28"; break;
      case ')': out += "\\29"; break;
      case '\0': out += "\\00"; break;
      default: out += c;
    }
  }
  return out;
}

namespace {
std::string DoubleQuotes(std::string_view text, char quote) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == quote) out += quote;
  }
  return out;
}
}  // namespace

std::string DirectoryQuery(std::string_view search_base, std::string_view address) {
 return "SELECT otherhomephone,homephone,othermobile,mobile,pager,othertelephone,telephonenumber FROM '" + std::string(search_base) + "' WHERE mail='" +
         DoubleQuotes(EscapeLdapFilterValue(address), '\'') + "'";
}

std::string OutlookFilter(std::string_view property, std::string_view address) {
  std::string filter = "[";
  filter.append(property).append("] = \"").append(DoubleQuotes(address, '"')).append("\"");
  return filter;
}

std::string ConnectionStringValue(std::string_view value) {
  const bool semicolon = value.find(';') != std::string_view::npos;
  const bool single = value.find('\'') != std::string_view::npos;
  const bool dbl = value.find('"') != std::string_view::npos;
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  const bool padded = !value.empty() && (blank(value.front()) || blank(value.back()));
  if (!semicolon && !single && !dbl && !padded) return std::string(value);
  const char quote = dbl && !single ? '\'' : '"';
  std::string out(1, quote);
  out.append(quote == '"' ? DoubleQuotes(value, '"') : std::string(value));
  out.push_back(quote);
  return out;
}

std::string DirectoryConnectionString(const SettingsStore& settings, TZarbEncryption& crypt3) {
  // Passwords go to the directory encrypted (secure authentication; as the
  // logged-on user when no user is stored).
  std::string text = "Provider=ADsDSOObject;Encrypt Password=True;Mode=Read;Bind Flags=0;ADSI Flag=-2147483648";
  const std::string user = settings.ReadText("LDAP", "user", "");
  if (!user.empty()) text += ";User ID=" + ConnectionStringValue(user);
  const std::string stored = settings.ReadText("LDAP", "password", "");
  if (!stored.empty()) {
    std::string password = stored;
    const std::string marker = settings.ReadText("LDAP", kPasswordMarkerName, kBuiltInPasswordMarker);
    crypt3.Action = TActionType::atDecryption;
    crypt3.SetInput(ToUtf16(stored));
    if (crypt3.Execute()) {
      const std::string plain = ToUtf8(crypt3.Output());
      if (!marker.empty() && plain.compare(0, marker.size(), marker) == 0) password = plain.substr(marker.size());
    }
    text += ";Password=" + ConnectionStringValue(password);
  }
  return text;
}

const std::array<DirectoryAttribute, 7>& DirectoryAttributes() {
  static const std::array<DirectoryAttribute, 7> table = {{
      {"telephonenumber", "Office: ", "Geschäft: "},
      {"othertelephone", "Office 2: ", "Geschäft 2: "},
      {"mobile", "Mobile: ", "Mobil: "},
      {"othermobile", "Mobile 2: ", "Mobil 2: "},
      {"homephone", "Private: ", "Privat: "},
      {"otherhomephone", "Private 2: ", "Privat 2: "},
      {"pager", "Pager: ", "Pager: "},
  }};
  return table;
}

const std::array<AddressBookField, 7>& AddressBookFields() {
  static const std::array<AddressBookField, 7> table = {{
      {0x3A08001E, "Office: ", "Geschäft: "},
      {0x3A1B001E, "Office 2: ", "Geschäft 2: "},
      {0x3A2E001E, "Assistant: ", "Sekretariat: "},
      {0x3A09001E, "Private: ", "Privat: "},
      {0x3A2F001E, "Private 2: ", "Privat 2: "},
      {0x3A1C001E, "Mobile: ", "Mobil: "},
      {0x3A21001E, "Pager: ", "Pager: "},
  }};
  return table;
}

const std::array<ContactField, 12>& ContactFields() {
  static const std::array<ContactField, 12> table = {{
      {"BusinessTelephonenumber", "Office: ", "Geschäft: ", "Geschäft: "},
      {"Business2TelephoneNumber", "Office 2: ", "Geschäft 2: ", "Geschäft 2: "},
      {"MobileTelephoneNumber", "Mobile: ", "Mobil: ", "Mobil: "},
      {"HomeTelephoneNumber", "Private: ", "Privat: ", "Privat: "},
      {"Home2TelephoneNumber", "Private 2: ", "Privat 2: ", "Privat 2: "},
      {"OtherTelephoneNumber", "Alternative: ", "Alternativ: ", "Alternativ: "},
      {"PrimaryTelephoneNumber", "Main no.: ", "Hauptnr.: ", "Haupt Nr.: "},
      {"CarTelephoneNumber", "Car: ", "Auto.: ", "Auto: "},
      {"ISDNnumber", "ISDN: ", "ISDN.: ", "ISDN: "},
      {"AssistantTelephoneNumber", "Assistant: ", "Sekretariat: ", "Sekretariat: "},
      {"CompanyMainTelephoneNumber", "Company: ", "Firma: ", "Firma: "},
      {"PagerNumber", "Pager: ", "Pager: ", "Pager: "},
  }};
  return table;
}

std::string_view LabelOf(const ContactField& field, bool english, ContactLabels labels) {
  if (english) return field.label_en;
  return labels == ContactLabels::Resolved ? field.label_de_resolved : field.label_de_selected;
}

std::vector<std::string> ReadContactFields(late::Object& contact, bool english, ContactLabels labels) {
  std::vector<std::string> lines;
  for (const ContactField& field : ContactFields()) {
    const std::string value = contact.Get(field.property).ToText();
    if (!value.empty()) lines.push_back(std::string(LabelOf(field, english, labels)) + value);
  }
  return lines;
}

// ---- the look-up steps of the Dial command ----

late::ObjectPtr SelectionDialer::AddressBookEntry(const late::ObjectPtr& item) {
  try {
    if (!CdoSession) {
      // Joins the running Outlook profile. The session is kept only once it
      // is logged on, so a failed logon is tried again by the next press.
      late::ObjectPtr session = module_.ports().binder->Create("MAPI.Session");
      session->Call("Logon", {Value::Of(""), Value::Of(""), Value::Of(true), Value::Of(false)});
      CdoSession = session;
    }
    const late::ObjectPtr message = CdoSession->Call("GetMessage", {item->Get("EntryID")}).ToObject();
    const Value sender_id = message->Get("Fields", {Value::Of(kSenderEntryIdTag)}).ToObject()->Get("Value");
    return CdoSession->Call("GetAddressEntry", {sender_id}).ToObject();
  } catch (const std::exception& e) {
    Log(": " + std::string(e.what()));
    return nullptr;
  }
}

std::string SelectionDialer::SenderAddress(const late::ObjectPtr& item) {
  std::string address;
  if (item->Get("SenderEmailType").ToText() == "EX") {
    Log(": Sender is internal Exchange");
    const late::ObjectPtr user = item->Get("Sender").ToObject()->Call("GetExchangeUser").ToObject();
    address = user->Get("PrimarySmtpAddress").ToText();
  } else {
    Log(": Sender is not internal Exchange");
    address = item->Get("SenderEmailAddress").ToText();
  }
  Log(": Sender address - " + address);
  return std::string(Trim(address));
}

void SelectionDialer::ReadAddressEntry(OutlookPress& press, const late::ObjectPtr& entry) {
  for (const AddressBookField& field : AddressBookFields()) {
    std::string value;
    try {
      value = entry->Get("Fields", {Value::Of(field.tag)}).ToObject()->Get("Value").ToText();
    } catch (const std::exception&) {
      continue;  // a field the entry lacks
    }
    if (!value.empty()) AddEntry(press, std::string(English() ? field.label_en : field.label_de) + value);
  }
}

std::string SelectionDialer::SearchBase() {
  late::Binder& binder = *module_.ports().binder;
  try {
    binder.Create("ADSystemInfo")->Get("DomainDNSName");
    const std::string context =
        binder.BindDisplayName("LDAP://rootDSE")->Call("Get", {Value::Of("defaultNamingContext")}).ToText();
    binder.BindDisplayName("LDAP://" + context);
    return "LDAP://" + context;
  } catch (const std::exception&) {
    const std::string base = module_.settings().ReadText("LDAP", "Suchbasis", kPlaceholderSearchBase);
    Log(": error ldap " + base);
    return base;
  }
}

void SelectionDialer::DirectoryStep(OutlookPress& press) {
  late::Binder& binder = *module_.ports().binder;
  try {
    const late::ObjectPtr connection = binder.Create("ADODB.Connection");
    connection->Put("ConnectionString", Value::Of(DirectoryConnectionString(module_.settings(), module_.crypt3())));
    Form();
    ClearList();
    form1_->panel2 = module_.ChosenName + " (LDAP)";
    const std::string base = SearchBase();
    try {
      connection->Call("Open");
      const late::ObjectPtr query = binder.Create("ADODB.Recordset");
      query->Put("MaxRecords", Value::Of(1000));
      constexpr int kStatic = 3;    // adOpenStatic
      constexpr int kReadOnly = 1;  // adLockReadOnly
      query->Call("Open", {Value::Of(DirectoryQuery(base, press.sender_address)), Value::Of(connection),
                           Value::Of(kStatic), Value::Of(kReadOnly)});
      if (query->Get("RecordCount").ToInteger() > 0) {
        const late::ObjectPtr fields = query->Get("Fields").ToObject();
        const long long columns = fields->Get("Count").ToInteger();
        for (long long i = 0; i < columns; ++i) {
          const late::ObjectPtr field = fields->Get("Item", {Value::Of(i)}).ToObject();
          const std::string name = field->Get("Name").ToText();
          for (const DirectoryAttribute& attribute : DirectoryAttributes()) {
            if (!EqualsIgnoreCase(name, attribute.name)) continue;
            const std::string text = oleGetStr(field->Get("Value"));
            if (!text.empty()) AddEntry(press, std::string(English() ? attribute.label_en : attribute.label_de) + text);
          }
        }
      }
      query->Call("Close");
      connection->Call("Close");
      if (!form1_->memo1.empty()) {
        Log(": entries found in ldap " + module_.ChosenName);
        ShowDialog(press, module_.ChosenName + " (LDAP)");
      }
    } catch (const std::exception& e) {
      Log(": " + std::string(e.what()));
    }
  } catch (const std::exception& e) {
    Log(": " + std::string(e.what()));
  }
}

late::ObjectPtr SelectionDialer::FindInFolder(const late::ObjectPtr& folder, const std::string& address) {
  const late::ObjectPtr items = folder->Get("Items").ToObject();
  for (std::string_view property : {"Email1Address", "Email2Address", "Email3Address"}) {
    try {
      const Value found = items->Call("Find", {Value::Of(OutlookFilter(property, address))});
      const late::ObjectPtr contact = found.ToObject();
      contact->Get("fileas").ToText();
      return contact;
    } catch (const std::exception&) {
      // no match, or no readable name: the next address property
    }
  }
  return nullptr;
}

late::ObjectPtr SelectionDialer::FindContact(const std::string& address) {
  Log(": nothing found in ldap - searching in Mavrel OL Folders");
  const late::ObjectPtr ns = module_.host_application()->Call("GetNameSpace", {Value::Of("MAPI")}).ToObject();
  const late::ObjectPtr contacts = ns->Call("GetDefaultFolder", {Value::Of(outlook::kDefaultContactsFolder)}).ToObject();
  if (!module_.ports().open_folders_key) throw late::Error(late::kFailed, "The contact folders key is not available.");
  std::shared_ptr<SettingsBackend> backend = module_.ports().open_folders_key();
  const SettingsStore key(*backend);
  const int last = std::min(key.ReadInteger(kFoldersSection, "folder_count", 0), kMaxExtraFolder);
  late::ObjectPtr match;
  for (int i = -1; i <= last && !match; ++i) {
    try {
      late::ObjectPtr folder = contacts;
      if (i >= 0) {
        const std::string n = std::to_string(i);
        folder = ns->Call("GetFolderFromID", {Value::Of(key.ReadText(kFoldersSection, "entryID" + n, "")),
                                              Value::Of(key.ReadText(kFoldersSection, "storeID" + n, ""))})
                     .ToObject();
      }
      if (!address.empty()) match = FindInFolder(folder, address);
    } catch (const std::exception&) {
      // this folder is not available: the next one
    }
  }
  return match;
}

}  // namespace dorvane::addin2

// The sender look-up of the Dial command: the address book through CDO, the
// directory through ADO's directory provider, the Outlook contact folders.
#include "sender_resolution.h"

#include "addin_module.h"
#include "dial_selection.h"
#include "text.h"

namespace dorvane::addin2 {

namespace {

using late::Value;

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

std::string DirectoryQuery(std::string_view search_base, std::string_view address) {
  // Both literals are outside text (a setting and a sender): their quotes
  // are doubled so that neither can end its literal early.
  return "SELECT otherhomephone,homephone,othermobile,mobile,pager,othertelephone,telephonenumber FROM '" +
         DoubleQuotes(search_base, '\'') + "' WHERE mail='" + DoubleQuotes(EscapeLdapFilterValue(address), '\'') +
         "'";
}

std::string ConnectionStringValue(std::string_view value) {
  const bool semicolon = value.find(';') != std::string_view::npos;
  const bool single = value.find('\'') != std::string_view::npos;
  const bool dbl = value.find('"') != std::string_view::npos;
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  const bool padded = !value.empty() && (blank(value.front()) || blank(value.back()));
  // A bare value that begins with "=" would read as a doubled "=" of the
  // keyword before it ("User ID==admin").
  const bool equals_first = !value.empty() && value.front() == '=';
  if (!semicolon && !single && !dbl && !padded && !equals_first) return std::string(value);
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

// ---- the look-up steps of the Dial command ----

late::ObjectPtr SelectionDialer::AddressBookEntry(const late::ObjectPtr& item) {
  try {
    addincore::LoggedOnCdoSession(*module_.ports().binder, CdoSession);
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
  for (const addincore::LabelledValue& field : addincore::ReadAddressEntryFields(*entry, AddressBookFields(), English())) {
    AddEntry(press, field.Line());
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
      // The numbers are read: a query or connection that fails to close is
      // logged and drops nothing.
      for (const late::ObjectPtr& finished : {query, connection}) {
        try {
          finished->Call("Close");
        } catch (const std::exception& e) {
          Log(": " + std::string(e.what()));
        }
      }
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

late::ObjectPtr SelectionDialer::FindContact(const std::string& address) {
  Log(": nothing found in ldap - searching in Mavrel OL Folders");
  return addincore::FindContact(*module_.host_application(), module_.ports().open_folders_key, address);
}

}  // namespace dorvane::addin2

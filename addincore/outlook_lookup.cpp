#include "outlook_lookup.h"

#include <algorithm>

#include "text.h"

namespace dorvane::addincore {

namespace {

using late::Value;

constexpr std::string_view kFoldersSection = "Outlook";

}  // namespace

std::string OutlookFilter(std::string_view property, std::string_view address) {
  std::string filter = "[";
  filter.append(property).append("] = \"").append(DoubleQuotes(address, '"')).append("\"");
  return filter;
}

late::ObjectPtr FindInFolder(late::Object& folder, const std::string& address) {
  const late::ObjectPtr items = folder.Get("Items").ToObject();
  for (std::string_view property : {"Email1Address", "Email2Address", "Email3Address"}) {
    try {
      const late::ObjectPtr contact = items->Call("Find", {Value::Of(OutlookFilter(property, address))}).ToObject();
      contact->Get("fileas").ToText();
      return contact;
    } catch (const std::exception&) {
      // no match, or no readable name: the next address property
    }
  }
  return nullptr;
}

late::ObjectPtr FindContact(late::Object& application, const FoldersKeyOpener& open_key, const std::string& address) {
  const late::ObjectPtr ns = application.Call("GetNameSpace", {Value::Of("MAPI")}).ToObject();
  const late::ObjectPtr contacts = ns->Call("GetDefaultFolder", {Value::Of(kDefaultContactsFolder)}).ToObject();
  if (!open_key) throw late::Error(late::kFailed, "The contact folders key is not available.");
  const std::shared_ptr<SettingsBackend> backend = open_key();
  const SettingsStore key(*backend);
  // Bounded, so the index cannot run past the integer's range either.
  const int last = std::min(key.ReadInteger(kFoldersSection, "folder_count", 0), kMaxExtraFolder);
  late::ObjectPtr match;
  for (int i = -1; i <= last && !match; ++i) {
    try {
      late::ObjectPtr folder = contacts;
      if (i >= 0) {
        const std::string n = std::to_string(i);
        const std::string store_id = key.ReadText(kFoldersSection, "storeID" + n, "");
        const std::string entry_id = key.ReadText(kFoldersSection, "entryID" + n, "");
        folder = ns->Call("GetFolderFromID", {Value::Of(entry_id), Value::Of(store_id)}).ToObject();
      }
      if (!address.empty()) match = FindInFolder(*folder, address);
    } catch (const std::exception&) {
      // this folder is not available: the next one
    }
  }
  return match;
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

std::string AddressEntryField(late::Object& entry, long long tag) {
  const Value field = entry.Get("Fields", {Value::Of(tag)});
  return field.IsObject() ? field.ToObject()->Get("Value").ToText() : field.ToText();
}

std::vector<LabelledValue> ReadAddressEntryFields(late::Object& entry, std::span<const AddressBookField> fields,
                                                  bool english) {
  std::vector<LabelledValue> out;
  for (const AddressBookField& field : fields) {
    std::string value;
    try {
      value = AddressEntryField(entry, field.tag);
    } catch (const std::exception&) {
      continue;  // a field the entry lacks
    }
    if (!value.empty()) out.push_back({std::string(english ? field.label_en : field.label_de), value});
  }
  return out;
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

std::vector<LabelledValue> ReadContactFields(late::Object& contact, std::span<const ContactField> fields,
                                             bool english, ContactLabels labels) {
  std::vector<LabelledValue> out;
  for (const ContactField& field : fields) {
    std::string value = contact.Get(field.property).ToText();
    if (!value.empty()) out.push_back({std::string(LabelOf(field, english, labels)), std::move(value)});
  }
  return out;
}

const late::ObjectPtr& LoggedOnCdoSession(late::Binder& binder, late::ObjectPtr& session) {
  if (!session) {
    late::ObjectPtr made = binder.Create("MAPI.Session");
    made->Call("Logon", {Value::Of(""), Value::Of(""), Value::Of(true), Value::Of(false)});
    session = std::move(made);
  }
  return session;
}

std::string NoNumberInAddressBookText(bool english, std::string_view name, std::string_view address) {
  return (english ? "No number found in addressbook for " : "Keine Nummer in Mail Adressbuch gefunden für ") +
         std::string(name) + "\r" + std::string(address);
}

std::string NoNumberFoundText(bool english, std::string_view name, std::string_view address) {
  return (english ? "No number found in Addressbook/Outlook for "
                  : "Keine Nummer in Mail Adressbuch/Outlook gefunden für ") +
         std::string(name) + "\r" + std::string(address);
}

std::string NotResolvedText(bool english, std::string_view name, std::string_view address) {
  return std::string(name) + (english ? " could not be resolved." : " konnte nicht aufgelöst werden.") + "\r" +
         std::string(address);
}

std::string NoNumberInContactText(bool english, std::string_view name) {
  return (english ? "No no. found in Contact for " : "Keine Nummer in Kontakt gefunden für ") + std::string(name);
}

}  // namespace dorvane::addincore

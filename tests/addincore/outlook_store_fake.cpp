#include "outlook_store_fake.h"

#include "text.h"

namespace dorvane::addincore::testing {

namespace {

Value Nothing() { return Value::Of(late::ObjectPtr()); }

const std::int32_t kNotFound = static_cast<std::int32_t>(0x8004010F);  // MAPI_E_NOT_FOUND

std::shared_ptr<FakeObject> FieldsOwner(const std::string& kind, const std::shared_ptr<FakeScript>& script,
                                        std::map<long long, std::string> fields) {
  auto owner = FakeObject::Make(kind, script);
  owner->Getter("Fields", [script, fields](const late::Args& a) -> Value {
    auto it = fields.find(a.at(0).ToInteger());
    if (it == fields.end()) throw late::Error(kNotFound, "[Collaboration Data Objects - [MAPI_E_NOT_FOUND(8004010F)]]");
    auto field = FakeObject::Make("Field", script);
    field->Property("Value", Value::Of(it->second), false);
    return Value::Of(field);
  });
  return owner;
}

}  // namespace

OutlookStore::OutlookStore(std::shared_ptr<FakeScript> s) : script(std::move(s)) {
  ns = FakeObject::Make("NameSpace", script);
  default_contacts = Folder(2, {});
  ns->Method("GetDefaultFolder", [this](const late::Args& a) -> Value {
      if (a.at(0).ToInteger() != 10) throw late::Error(late::kFailed, "no such folder");
      return Value::Of(default_contacts);
    }).Method("GetFolderFromID", [this](const late::Args& a) -> Value {
      auto it = folders_by_id.find(a.at(0).ToText() + "|" + a.at(1).ToText());
      if (it == folders_by_id.end()) throw late::Error(late::kFailed, "The folder could not be found.");
      return Value::Of(it->second);
    });
}

void OutlookStore::AttachTo(FakeObject& application) {
  application.Method("GetNameSpace", [this](const late::Args& a) -> Value {
    if (a.at(0).ToText() != "MAPI") throw late::Error(late::kFailed, "no such namespace");
    return Value::Of(ns);
  });
}

void OutlookStore::RegisterCdo(FakeBinder& binder) {
  binder.Register("MAPI.Session", [this] {
    ++sessions_created;
    auto session = FakeObject::Make("Session", script);
    session
        ->Method("Logon", [this](const late::Args&) -> Value {
          if (logons_failing > 0) {
            --logons_failing;
            throw late::Error(static_cast<std::int32_t>(0x80040111), "The profile could not be opened.");
          }
          return Value();
        })
        .Method("Logoff", [](const late::Args&) { return Value(); })
        .Method("GetMessage", [this](const late::Args& a) -> Value {
          auto it = messages.find(a.at(0).ToText());
          if (it == messages.end()) throw late::Error(kNotFound, "[Collaboration Data Objects - [MAPI_E_NOT_FOUND(8004010F)]]");
          return Value::Of(it->second);
        })
        .Method("GetAddressEntry", [this](const late::Args& a) -> Value {
          auto it = address_entries.find(a.at(0).ToText());
          if (it == address_entries.end()) throw late::Error(kNotFound, "[Collaboration Data Objects - [MAPI_E_NOT_FOUND(8004010F)]]");
          return Value::Of(it->second);
        });
    return session;
  });
}

std::shared_ptr<FakeObject> OutlookStore::Item(const std::string& kind, const Props& props) {
  auto item = FakeObject::Make(kind, script);
  for (const auto& [name, value] : props) item->Property(name, value, false);
  return item;
}

std::shared_ptr<FakeObject> OutlookStore::Contact(const Props& props) {
  auto contact = Item("ContactItem", props);
  for (const ContactField& field : ContactFields()) {
    if (contact->Stored(std::string(field.property)).IsEmpty()) contact->Property(std::string(field.property), Value::Of(""), false);
  }
  return contact;
}

std::shared_ptr<FakeObject> OutlookStore::Folder(long long default_item_type,
                                                 std::vector<std::shared_ptr<FakeObject>> contents) {
  auto folder = FakeObject::Make("Folder", script);
  auto items = FakeObject::Make("Items", script);
  items->Method("Find", [contents](const late::Args& a) -> Value {
    const std::string filter = a.at(0).ToText();
    for (const auto& item : contents) {
      for (const char* property : {"Email1Address", "Email2Address", "Email3Address"}) {
        if (filter == OutlookFilter(property, item->Stored(property).ToText())) return Value::Of(item);
      }
    }
    return Nothing();
  });
  folder->Property("DefaultItemType", Value::Of(default_item_type), false).Property("Items", Value::Of(items), false);
  return folder;
}

void OutlookStore::AddressBook(const std::string& message_id, const std::string& address,
                               std::map<long long, std::string> fields) {
  const std::string entry_id = "AB-" + message_id;
  messages[message_id] =
      FieldsOwner("Message", script, {{kSenderEntryIdTag, entry_id}, {kSenderEmailAddressTag, address}});
  address_entries[entry_id] = FieldsOwner("AddressEntry", script, std::move(fields));
}

FoldersKeyOpener OutlookStore::Opener() {
  return [this]() -> std::shared_ptr<SettingsBackend> {
    if (folders_key_fails) throw late::Error(late::kFailed, "Access is denied.");
    return folders_key;
  };
}

std::vector<std::string> CallsOf(const FakeScript& script, const std::string& kind_and_member) {
  std::vector<std::string> out;
  for (const std::string& call : script.calls) {
    if (EqualsIgnoreCase(std::string_view(call).substr(0, kind_and_member.size()), kind_and_member)) out.push_back(call);
  }
  return out;
}

}  // namespace dorvane::addincore::testing

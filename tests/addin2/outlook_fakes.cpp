#include "outlook_fakes.h"

#include "text.h"

namespace dorvane::addin2::testing {

namespace {

std::string Doubled(const std::string& text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '"') out += '"';
  }
  return out;
}

Value Nothing() { return Value::Of(late::ObjectPtr()); }

std::shared_ptr<FakeObject> FieldsOwner(const std::string& kind, const std::shared_ptr<FakeScript>& script,
                                        std::map<long long, std::string> fields) {
  auto owner = FakeObject::Make(kind, script);
  owner->Getter("Fields", [script, fields](const late::Args& a) -> Value {
    auto it = fields.find(a.at(0).ToInteger());
    if (it == fields.end()) throw late::Error(static_cast<std::int32_t>(0x8004010F), "[Collaboration Data Objects - [MAPI_E_NOT_FOUND(8004010F)]]");
    auto field = FakeObject::Make("Field", script);
    field->Property("Value", Value::Of(it->second), false);
    return Value::Of(field);
  });
  return owner;
}

}  // namespace

OfficeFixture::OfficeFixture() {
  app = FakeObject::Make("Application", script);
  explorer = FakeObject::Make("Explorer", script);
  inspector = FakeObject::Make("Inspector", script);
  ns = FakeObject::Make("NameSpace", script);
  default_contacts = Folder(2, {});

  explorer->Property("Class", Value::Of(34), false)
      .Getter("CurrentFolder", [this](const late::Args&) { return explorer_folder ? Value::Of(explorer_folder) : Nothing(); })
      .Getter("Selection", [this](const late::Args&) {
        auto sel = FakeObject::Make("Selection", script);
        auto items = selection;
        sel->Property("Count", Value::Of(static_cast<long long>(items.size())), false)
            .Getter("Item", [items](const late::Args& a) -> Value {
              const auto n = a.at(0).ToInteger();
              if (n < 1 || n > static_cast<long long>(items.size())) throw late::Error(static_cast<std::int32_t>(0x8002000B), "Array index out of bounds.");
              return Value::Of(items[n - 1]);
            });
        return Value::Of(sel);
      });
  inspector->Property("Class", Value::Of(35), false).Getter("CurrentItem", [this](const late::Args&) {
    return inspector_item ? Value::Of(inspector_item) : Nothing();
  });
  app->Property("Name", Value::Of("Outlook"), false)
      .Getter("ActiveWindow", [this](const late::Args&) {
        if (active_window == "explorer") return Value::Of(explorer);
        if (active_window == "inspector") return Value::Of(inspector);
        return Nothing();
      })
      .Getter("ActiveExplorer", [this](const late::Args&) { return has_explorer ? Value::Of(explorer) : Nothing(); })
      .Getter("ActiveInspector", [this](const late::Args&) { return Value::Of(inspector); })
      .Method("GetNameSpace", [this](const late::Args&) { return Value::Of(ns); });
  ns->Method("GetDefaultFolder", [this](const late::Args& a) -> Value {
      if (a.at(0).ToInteger() != 10) throw late::Error(late::kFailed, "no such folder");
      return Value::Of(default_contacts);
    }).Method("GetFolderFromID", [this](const late::Args& a) -> Value {
      auto it = folders_by_id.find(a.at(0).ToText() + "|" + a.at(1).ToText());
      if (it == folders_by_id.end()) throw late::Error(late::kFailed, "The folder could not be found.");
      return Value::Of(it->second);
    });

  binder.Register("Dorvane.Cdialer", [this] {
    ++dialers_created;
    auto dialer = FakeObject::Make("Cdialer", script);
    dialer->Property("dialname", Value::Of("")).Property("dialnumber", Value::Of("")).Method("makecall", [](const late::Args&) {
      return Value();
    });
    return dialer;
  });
  binder.Register("MAPI.Session", [this] {
    ++sessions_created;
    auto session = FakeObject::Make("Session", script);
    session->Method("Logon", [](const late::Args&) { return Value(); })
        .Method("GetMessage", [this](const late::Args& a) -> Value {
          auto it = messages.find(a.at(0).ToText());
          if (it == messages.end()) throw late::Error(static_cast<std::int32_t>(0x8004010F), "[Collaboration Data Objects - [MAPI_E_NOT_FOUND(8004010F)]]");
          return Value::Of(it->second);
        })
        .Method("GetAddressEntry", [this](const late::Args& a) -> Value {
          auto it = address_entries.find(a.at(0).ToText());
          if (it == address_entries.end()) throw late::Error(static_cast<std::int32_t>(0x8004010F), "[Collaboration Data Objects - [MAPI_E_NOT_FOUND(8004010F)]]");
          return Value::Of(it->second);
        });
    return session;
  });
  binder.Register("ADSystemInfo", [this] {
    auto info = FakeObject::Make("ADSystemInfo", script);
    info->Property("DomainDNSName", Value::Of("example.com"), false);
    return info;
  });
  auto root = FakeObject::Make("RootDSE", script);
  root->Method("Get", [this](const late::Args& a) -> Value {
    if (!EqualsIgnoreCase(a.at(0).ToText(), "defaultNamingContext")) throw late::Error(late::kFailed, "no attribute");
    return Value::Of(naming_context);
  });
  binder.SetDisplayName("LDAP://rootDSE", root);
  binder.SetDisplayName("LDAP://DC=example,DC=com", FakeObject::Make("Domain", script));
  binder.Register("ADODB.Connection", [this] {
    auto connection = FakeObject::Make("Connection", script);
    auto self = connection.get();
    connection->Property("ConnectionString", Value::Of(""))
        .Method("Open", [this, self](const late::Args&) {
          connection_strings.push_back(self->Stored("ConnectionString").ToText());
          return Value();
        })
        .Method("Close", [](const late::Args&) { return Value(); });
    return connection;
  });
  binder.Register("ADODB.Recordset", [this] {
    auto rows = std::make_shared<std::vector<std::pair<std::string, Value>>>();
    auto found = std::make_shared<bool>(false);
    auto set = FakeObject::Make("Recordset", script);
    set->Property("MaxRecords", Value::Of(0))
        .Method("Open", [this, rows, found](const late::Args& a) {
          queries.push_back(a.at(0).ToText());
          auto it = directory.find(a.at(0).ToText());
          *found = it != directory.end();
          if (*found) *rows = it->second;
          return Value();
        })
        .Getter("RecordCount", [found](const late::Args&) { return Value::Of(*found ? 1 : 0); })
        .Getter("Fields", [this, rows](const late::Args&) {
          auto fields = FakeObject::Make("Fields", script);
          fields->Property("Count", Value::Of(static_cast<long long>(rows->size())), false)
              .Getter("Item", [this, rows](const late::Args& a) {
                const auto& [name, value] = rows->at(static_cast<std::size_t>(a.at(0).ToInteger()));
                auto field = FakeObject::Make("Field", script);
                field->Property("Name", Value::Of(name), false).Property("Value", value, false);
                return Value::Of(field);
              });
          return Value::Of(fields);
        })
        .Method("Close", [](const late::Args&) { return Value(); });
    return set;
  });
}

std::shared_ptr<FakeObject> OfficeFixture::Item(const std::string& kind, const Props& props) {
  auto item = FakeObject::Make(kind, script);
  for (const auto& [name, value] : props) item->Property(name, value, false);
  return item;
}

const std::vector<std::string>& OfficeFixture::TelephoneFields() {
  static const std::vector<std::string> names = {
      "BusinessTelephoneNumber", "Business2TelephoneNumber", "MobileTelephoneNumber", "HomeTelephoneNumber",
      "Home2TelephoneNumber", "OtherTelephoneNumber", "PrimaryTelephoneNumber", "CarTelephoneNumber",
      "ISDNNumber", "AssistantTelephoneNumber", "CompanyMainTelephoneNumber", "PagerNumber"};
  return names;
}

std::shared_ptr<FakeObject> OfficeFixture::Contact(const Props& props) {
  auto contact = Item("ContactItem", props);
  for (const std::string& name : TelephoneFields()) {
    if (contact->Stored(name).IsEmpty()) contact->Property(name, Value::Of(""), false);
  }
  return contact;
}

Value OfficeFixture::ExchangeSender(const std::shared_ptr<FakeScript>& script, const std::string& smtp) {
  auto user = FakeObject::Make("ExchangeUser", script);
  user->Property("PrimarySmtpAddress", Value::Of(smtp), false);
  auto entry = FakeObject::Make("AddressEntry", script);
  entry->Method("GetExchangeUser", [user](const late::Args&) { return Value::Of(user); });
  return Value::Of(entry);
}

std::shared_ptr<FakeObject> OfficeFixture::Folder(long long default_item_type,
                                                  std::vector<std::shared_ptr<FakeObject>> contents) {
  auto folder = FakeObject::Make("Folder", script);
  auto items = FakeObject::Make("Items", script);
  items->Method("Find", [contents](const late::Args& a) -> Value {
    const std::string filter = a.at(0).ToText();
    for (const auto& item : contents) {
      for (const char* property : {"Email1Address", "Email2Address", "Email3Address"}) {
        const Value address = item->Stored(property);
        if (address.IsEmpty()) continue;
        if (filter == "[" + std::string(property) + "] = \"" + Doubled(address.ToText()) + "\"") return Value::Of(item);
      }
    }
    return Nothing();
  });
  folder->Property("DefaultItemType", Value::Of(default_item_type), false).Property("Items", Value::Of(items), false);
  return folder;
}

void OfficeFixture::SelectInExplorer(std::vector<std::shared_ptr<FakeObject>> items,
                                     std::shared_ptr<FakeObject> folder) {
  selection = std::move(items);
  explorer_folder = std::move(folder);
  active_window = "explorer";
}

void OfficeFixture::OpenInInspector(std::shared_ptr<FakeObject> item) {
  inspector_item = std::move(item);
  active_window = "inspector";
}

void OfficeFixture::AddressBook(const std::string& message_id, std::map<long long, std::string> fields) {
  const std::string entry_id = "AB-" + message_id;
  messages[message_id] = FieldsOwner("Message", script, {{0x0C190102, entry_id}});
  address_entries[entry_id] = FieldsOwner("AddressEntry", script, std::move(fields));
}

TAddInModule& OfficeFixture::Module(Host host) {
  if (!module) {
    ModulePorts ports;
    ports.settings = &settings;
    ports.binder = &binder;
    ports.ui = &ui;
    ports.selection_ui = &ui;
    ports.now_text = [] { return std::string("17.12.2026 13:00:00"); };
    ports.open_folders_key = [this]() -> std::shared_ptr<SettingsBackend> {
      if (folders_key_fails) throw late::Error(late::kFailed, "Access is denied.");
      return folders_key;
    };
    module = std::make_unique<TAddInModule>(ports);
    module->adxCOMAddInModuleCreate();
    app->Property("Name", Value::Of(std::string(HostName(host))), false);
    module->adxCOMAddInModuleAddInStartupComplete(host, app);
  }
  return *module;
}

std::vector<std::string> OfficeFixture::DialerCalls() const {
  std::vector<std::string> out;
  for (const std::string& call : script->calls) {
    if (call.rfind("Cdialer.", 0) == 0) out.push_back(call);
  }
  return out;
}

std::vector<std::string> OfficeFixture::LogTexts() const {
  std::vector<std::string> out;
  for (const std::string& line : module->addin_log().Lines()) out.push_back(line.substr(19));
  return out;
}

}  // namespace dorvane::addin2::testing

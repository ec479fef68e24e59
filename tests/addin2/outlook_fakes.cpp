#include "outlook_fakes.h"

#include "text.h"

namespace dorvane::addin2::testing {

namespace {

Value Nothing() { return Value::Of(late::ObjectPtr()); }

}  // namespace

OfficeFixture::OfficeFixture() {
  app = FakeObject::Make("Application", script);
  explorer = FakeObject::Make("Explorer", script);
  inspector = FakeObject::Make("Inspector", script);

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
      .Getter("ActiveInspector", [this](const late::Args&) { return Value::Of(inspector); });
  store.AttachTo(*app);

  binder.Register("Dorvane.Cdialer", [this] {
    ++dialers_created;
    auto dialer = FakeObject::Make("Cdialer", script);
    dialer->Property("dialname", Value::Of("")).Property("dialnumber", Value::Of("")).Method("makecall", [](const late::Args&) {
      return Value();
    });
    return dialer;
  });
  store.RegisterCdo(binder);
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

const std::vector<std::string>& OfficeFixture::TelephoneFields() {
  static const std::vector<std::string> names = {
      "BusinessTelephoneNumber", "Business2TelephoneNumber", "MobileTelephoneNumber", "HomeTelephoneNumber",
      "Home2TelephoneNumber", "OtherTelephoneNumber", "PrimaryTelephoneNumber", "CarTelephoneNumber",
      "ISDNNumber", "AssistantTelephoneNumber", "CompanyMainTelephoneNumber", "PagerNumber"};
  return names;
}

Value OfficeFixture::ExchangeSender(const std::shared_ptr<FakeScript>& script, const std::string& smtp) {
  auto user = FakeObject::Make("ExchangeUser", script);
  user->Property("PrimarySmtpAddress", Value::Of(smtp), false);
  auto entry = FakeObject::Make("AddressEntry", script);
  entry->Method("GetExchangeUser", [user](const late::Args&) { return Value::Of(user); });
  return Value::Of(entry);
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

TAddInModule& OfficeFixture::Module(Host host) {
  if (!module) {
    ModulePorts ports;
    ports.settings = &settings;
    ports.binder = &binder;
    ports.ui = &ui;
    ports.selection_ui = &ui;
    ports.now_text = [] { return std::string("17.12.2026 13:00:00"); };
    ports.open_folders_key = store.Opener();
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

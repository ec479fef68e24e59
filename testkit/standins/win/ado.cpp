// ADO stand-in for the directory provider "ADsDSOObject": Connection (Open
// with a connection string, Execute), Command (ActiveConnection, CommandText,
// Properties, Execute) and Recordset (Open, EOF/BOF, Move*, RecordCount,
// Fields). Queries use the provider's SQL dialect over the world's directory
// entries. The connection string and every query are logged exactly as
// received ("ADO connection string: ...", "ADO query: ...").
#include <map>

#include "context.h"
#include "text.h"

namespace dorvane::standins {

namespace {

// ADO's own error codes (0x800A0000 + the ADO error number).
constexpr long kProviderNotFound = static_cast<long>(0x800A0E7A);  // 3706
constexpr long kObjectOpen = static_cast<long>(0x800A0E79);        // 3705
constexpr long kObjectClosed = static_cast<long>(0x800A0E78);      // 3704
constexpr long kNoConnection = static_cast<long>(0x800A0E7D);      // 3709
constexpr long kNoCurrentRecord = static_cast<long>(0x800A0BCD);   // 3021
constexpr long kItemNotFound = static_cast<long>(0x800A0CC1);      // 3265
constexpr long kCommandErrors = static_cast<long>(0x80040E14);     // DB_E_ERRORSINCOMMAND
constexpr long kNoSuchObject = static_cast<long>(0x80072030);
constexpr long kLogonFailure = static_cast<long>(0x8007052E);      // ERROR_LOGON_FAILURE

struct Connection {
  std::shared_ptr<Context> context;
  std::string connectionString;
  std::string provider = "MSDASQL";
  bool open = false;
};

// Connections by their dispatch pointer, so that a Recordset or a Command
// given a Connection object finds its state (one thread, as COM's apartment).
std::map<IDispatch*, std::weak_ptr<Connection>>& Connections() {
  static std::map<IDispatch*, std::weak_ptr<Connection>> connections;
  return connections;
}

void Open(Connection& connection, const std::string& user, const std::string& password) {
  if (connection.open) Throw(kObjectOpen, "Operation is not allowed when the object is open.");
  Log("ADO connection string: " + connection.connectionString);
  auto parts = ParseConnectionString(connection.connectionString);
  if (auto it = parts.find("provider"); it != parts.end()) connection.provider = it->second;
  if (!EqualsIgnoreCase(connection.provider, "ADsDSOObject"))
    Throw(kProviderNotFound, "Provider cannot be found. It may not be properly installed.");
  std::string givenUser = !user.empty() ? user : parts["user id"];
  std::string givenPassword = !password.empty() ? password : parts["password"];
  const World& world = connection.context->world;
  if (!world.user.empty() && (!EqualsIgnoreCase(givenUser, world.user) || givenPassword != world.password))
    Throw(kLogonFailure, "The user name or password is incorrect.");
  connection.open = true;
}

// The result of one query: column names and each row's values.
struct Rows {
  std::vector<std::string> columns;
  std::vector<std::vector<Variant>> values;
};

Rows Execute(const Connection& connection, const std::string& text, long maxRecords) {
  Log("ADO query: " + text);
  if (!connection.open)
    Throw(kNoConnection,
          "The connection cannot be used to perform this operation. It is either closed or invalid in this context.");
  Query query;
  try {
    query = ParseQuery(text);
  } catch (const std::invalid_argument& e) {
    Log(std::string("ADO query refused: ") + e.what());
    Throw(kCommandErrors, "One or more errors occurred during processing of command.");
  }
  const World& world = connection.context->world;
  if (!world.FindEntry(query.base.dn)) Throw(kNoSuchObject, "There is no such object on the server.");
  Rows rows;
  rows.columns = query.columns;
  for (const DirectoryEntry* entry : query.Run(world.entries)) {
    if (maxRecords > 0 && static_cast<long>(rows.values.size()) >= maxRecords) break;
    std::vector<Variant> row;
    for (const std::string& column : query.columns) {
      const AttributeValue* value = EqualsIgnoreCase(column, "ADsPath") ? nullptr : entry->Find(column);
      if (EqualsIgnoreCase(column, "ADsPath")) {
        row.push_back(Variant("LDAP://" + entry->dn));
      } else if (!value) {
        row.push_back(Variant::Null());
      } else if (value->multi) {
        std::vector<Variant> items;
        for (const std::string& v : value->values) items.push_back(Variant(v));
        row.push_back(Variant::Array(items));
      } else {
        row.push_back(Variant(value->values.empty() ? std::string() : value->values[0]));
      }
    }
    rows.values.push_back(std::move(row));
  }
  Log("ADO rows: " + std::to_string(rows.values.size()));
  return rows;
}

struct Recordset {
  std::shared_ptr<Context> context;
  bool open = false;
  Rows rows;
  long position = 0;
  long maxRecords = 0;
  long cursorType = 0;  // adOpenForwardOnly
  std::string source;
  Variant activeConnection;

  void RequireOpen() const {
    if (!open) Throw(kObjectClosed, "Operation is not allowed when the object is closed.");
  }
  bool Eof() const { return position >= static_cast<long>(rows.values.size()); }
  long Count() const { return static_cast<long>(rows.values.size()); }
};

std::shared_ptr<Connection> ConnectionOf(const std::shared_ptr<Context>& context, const Variant& given) {
  if (given.type() == VT_BSTR) {
    // A connection string: the recordset opens a connection of its own.
    auto connection = std::make_shared<Connection>();
    connection->context = context;
    connection->connectionString = given.Text();
    Open(*connection, {}, {});
    return connection;
  }
  auto dispatch = given.Dispatch();
  if (dispatch) {
    auto it = Connections().find(dispatch.Get());
    if (it != Connections().end()) {
      if (auto connection = it->second.lock()) return connection;
    }
  }
  Throw(kNoConnection,
        "The connection cannot be used to perform this operation. It is either closed or invalid in this context.");
}

Ref<Object> MakeField(const std::shared_ptr<Context>& context, const std::shared_ptr<Recordset>& set, size_t column) {
  auto field = Object::Create("Field", context->hooks);
  field->Value("Name", Variant(set->rows.columns[column]), false)
      .Get("Value",
           [set, column](const Args&) -> Variant {
             if (!set->open || set->Eof() || set->position < 0)
               Throw(kNoCurrentRecord,
                     "Either BOF or EOF is True, or the current record has been deleted. Requested operation requires "
                     "a current record.");
             return set->rows.values[static_cast<size_t>(set->position)][column];
           })
      .Value("Type", Variant(12L), false)  // adVariant
      .Default("Value");
  return field;
}

Variant FieldItem(const std::shared_ptr<Context>& context, const std::shared_ptr<Recordset>& set, const Variant& key) {
  set->RequireOpen();
  const auto& columns = set->rows.columns;
  if (key.type() == VT_BSTR) {
    std::string name = key.Text();
    for (size_t i = 0; i < columns.size(); ++i)
      if (EqualsIgnoreCase(columns[i], name)) return Variant(MakeField(context, set, i));
  } else {
    long index = key.Int();
    if (index >= 0 && index < static_cast<long>(columns.size()))
      return Variant(MakeField(context, set, static_cast<size_t>(index)));
  }
  Throw(kItemNotFound, "Item cannot be found in the collection corresponding to the requested name or ordinal.");
}

Ref<Object> MakeFields(const std::shared_ptr<Context>& context, const std::shared_ptr<Recordset>& set) {
  auto fields = Object::Create("Fields", context->hooks);
  fields->Get("Count", [set](const Args&) { return Variant(static_cast<long>(set->rows.columns.size())); })
      .Get("Item", [context, set](const Args& a) { return FieldItem(context, set, a[0]); })
      .Default("Item")
      .Enumerate([context, set] {
        std::vector<Variant> items;
        for (size_t i = 0; i < set->rows.columns.size(); ++i) items.push_back(Variant(MakeField(context, set, i)));
        return items;
      });
  return fields;
}

Ref<Object> MakeRecordset(const std::shared_ptr<Context>& context, std::shared_ptr<Recordset> set) {
  auto object = Object::Create("Recordset", context->hooks);
  object->Get("Fields",
              [context, set](const Args& a) -> Variant {
                if (a.Has(0)) return FieldItem(context, set, a[0]);
                return Variant(MakeFields(context, set));
              })
      .Default("Fields")
      .Call("Open",
            [context, set](const Args& a) -> Variant {
              if (set->open) Throw(kObjectOpen, "Operation is not allowed when the object is open.");
              if (a.Has(0)) set->source = a.Text(0);
              if (a.Has(1)) set->activeConnection = a[1];
              if (a.Has(2)) set->cursorType = a.Int(2);
              auto connection = ConnectionOf(context, set->activeConnection);
              set->rows = Execute(*connection, set->source, set->maxRecords);
              set->open = true;
              set->position = 0;
              return {};
            })
      .Call("Close",
            [set](const Args&) -> Variant {
              set->RequireOpen();
              set->open = false;
              set->rows = {};
              return {};
            })
      .Get("State", [set](const Args&) { return Variant(set->open ? 1L : 0L); })
      .Get("EOF",
           [set](const Args&) {
             set->RequireOpen();
             return Variant(set->Eof());
           })
      .Get("BOF",
           [set](const Args&) {
             set->RequireOpen();
             return Variant(set->position < 0 || set->Count() == 0);
           })
      .Get("RecordCount",
           [set](const Args&) {
             set->RequireOpen();
             // A forward-only cursor cannot tell its count.
             return Variant(set->cursorType == 0 ? -1L : set->Count());
           })
      .Call("MoveNext",
            [set](const Args&) -> Variant {
              set->RequireOpen();
              if (set->Eof())
                Throw(kNoCurrentRecord,
                      "Either BOF or EOF is True, or the current record has been deleted. Requested operation "
                      "requires a current record.");
              ++set->position;
              return {};
            })
      .Call("MoveFirst",
            [set](const Args&) -> Variant {
              set->RequireOpen();
              set->position = 0;
              return {};
            })
      .Call("MoveLast",
            [set](const Args&) -> Variant {
              set->RequireOpen();
              set->position = set->Count() - 1;
              return {};
            })
      .Get("Source", [set](const Args&) { return Variant(set->source); })
      .Put("Source", [set](const Args&, const Variant& v) { set->source = v.Text(); })
      .Get("ActiveConnection", [set](const Args&) { return set->activeConnection; })
      .Put("ActiveConnection", [set](const Args&, const Variant& v) { set->activeConnection = v; })
      .Get("MaxRecords", [set](const Args&) { return Variant(set->maxRecords); })
      .Put("MaxRecords", [set](const Args&, const Variant& v) { set->maxRecords = v.Int(); })
      .Get("CursorType", [set](const Args&) { return Variant(set->cursorType); })
      .Put("CursorType", [set](const Args&, const Variant& v) { set->cursorType = v.Int(); })
      .Value("LockType", Variant(1L))  // adLockReadOnly
      .Value("CursorLocation", Variant(2L));  // adUseServer
  return object;
}

}  // namespace

Ref<IUnknown> MakeAdoConnection() {
  auto context = LoadContext();
  auto connection = std::make_shared<Connection>();
  connection->context = context;
  auto object = Object::Create("Connection", context->hooks);
  object->Get("ConnectionString", [connection](const Args&) { return Variant(connection->connectionString); })
      .Put("ConnectionString", [connection](const Args&, const Variant& v) { connection->connectionString = v.Text(); })
      .Get("Provider", [connection](const Args&) { return Variant(connection->provider); })
      .Put("Provider", [connection](const Args&, const Variant& v) { connection->provider = v.Text(); })
      .Get("State", [connection](const Args&) { return Variant(connection->open ? 1L : 0L); })
      .Value("Mode", Variant(0L))
      .Value("CommandTimeout", Variant(30L))
      .Value("ConnectionTimeout", Variant(15L))
      .Value("CursorLocation", Variant(2L))
      .Call("Open",
            [connection](const Args& a) -> Variant {
              if (a.Has(0)) connection->connectionString = a.Text(0);
              Open(*connection, a.Has(1) ? a.Text(1) : std::string(), a.Has(2) ? a.Text(2) : std::string());
              return {};
            })
      .Call("Close",
            [connection](const Args&) -> Variant {
              if (!connection->open) Throw(kObjectClosed, "Operation is not allowed when the object is closed.");
              connection->open = false;
              return {};
            })
      .Call("Execute", [context, connection](const Args& a) -> Variant {
        auto set = std::make_shared<Recordset>();
        set->context = context;
        set->source = a.Text(0);
        set->rows = Execute(*connection, set->source, 0);
        set->open = true;
        return Variant(MakeRecordset(context, set));
      });
  Connections()[object.Get()] = connection;
  return Ref<IUnknown>(static_cast<IDispatch*>(object.Get()));
}

Ref<IUnknown> MakeAdoCommand() {
  auto context = LoadContext();
  auto connection = std::make_shared<Variant>();
  auto text = std::make_shared<std::string>();
  auto properties = std::make_shared<std::map<std::string, Variant>>();  // lower-case name
  auto object = Object::Create("Command", context->hooks);
  object->Get("ActiveConnection", [connection](const Args&) { return *connection; })
      .Put("ActiveConnection", [connection](const Args&, const Variant& v) { *connection = v; })
      .Get("CommandText", [text](const Args&) { return Variant(*text); })
      .Put("CommandText", [text](const Args&, const Variant& v) { *text = v.Text(); })
      .Value("CommandType", Variant(1L))  // adCmdText
      .Value("CommandTimeout", Variant(30L))
      .Get("Properties",
           [context, properties](const Args& a) -> Variant {
             // The provider's search settings ("Page Size", "Searchscope", ...): any name is kept.
             auto property = [context, properties](const std::string& name) {
               auto p = Object::Create("Property", context->hooks);
               std::string key = AsciiLower(name);
               p->Value("Name", Variant(name), false)
                   .Get("Value", [properties, key](const Args&) { return (*properties)[key]; })
                   .Put("Value", [properties, key](const Args&, const Variant& v) { (*properties)[key] = v; })
                   .Default("Value");
               return Variant(p);
             };
             if (a.Has(0)) return property(a.Text(0));
             auto collection = Object::Create("Properties", context->hooks);
             collection->Get("Item", [property](const Args& b) { return property(b.Text(0)); }).Default("Item");
             return Variant(collection);
           })
      // "command.Properties("Page Size") = 100" reaches a script host as a put with an index.
      .Put("Properties", [properties](const Args& a, const Variant& v) { (*properties)[AsciiLower(a.Text(0))] = v; })
      .Call("Execute", [context, connection, text](const Args&) -> Variant {
        auto set = std::make_shared<Recordset>();
        set->context = context;
        set->source = *text;
        set->activeConnection = *connection;
        set->rows = Execute(*ConnectionOf(context, *connection), *text, 0);
        set->open = true;
        return Variant(MakeRecordset(context, set));
      });
  return Ref<IUnknown>(static_cast<IDispatch*>(object.Get()));
}

Ref<IUnknown> MakeAdoRecordset() {
  auto context = LoadContext();
  auto set = std::make_shared<Recordset>();
  set->context = context;
  return Ref<IUnknown>(static_cast<IDispatch*>(MakeRecordset(context, set).Get()));
}

}  // namespace dorvane::standins

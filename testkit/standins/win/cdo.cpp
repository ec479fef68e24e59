// CDO 1.21 stand-in: "MAPI.Session" with Logon/Logoff, messages by entry id
// (GetMessage), address entries by entry id (GetAddressEntry), and their
// Fields by MAPI property tag. Errors read as CDO's own
// ("[Collaboration Data Objects - [MAPI_E_NOT_FOUND(8004010F)]]").
#include <cstdio>

#include "context.h"

namespace dorvane::standins {

namespace {

constexpr long kNotFound = static_cast<long>(0x8004010F);        // MAPI_E_NOT_FOUND
constexpr long kNotInitialized = static_cast<long>(0x80040605);  // MAPI_E_NOT_INITIALIZED
constexpr long kInvalidParameter = static_cast<long>(0x80070057);
constexpr unsigned long kSenderEntryId = 0x0C190102;

[[noreturn]] void CdoError(long hresult, const char* name) {
  char text[120];
  std::snprintf(text, sizeof text, "[Collaboration Data Objects - [%s(%08lX)]]", name,
                static_cast<unsigned long>(hresult));
  Throw(hresult, text);
}

unsigned long TagOf(const Variant& value) {
  if (value.type() == VT_BSTR) {
    auto tag = ParsePropertyTag(value.Text());
    if (!tag) CdoError(kInvalidParameter, "E_INVALIDARG");
    return *tag;
  }
  return static_cast<unsigned long>(value.Int());
}

Ref<Object> MakeField(const std::shared_ptr<Context>& context, unsigned long tag, const std::string& value) {
  auto field = Object::Create("Field", context->hooks);
  field->Value("ID", Variant(static_cast<long>(tag)), false).Value("Value", Variant(value), false).Default("Value");
  return field;
}

Variant FieldByTag(const std::shared_ptr<Context>& context, const std::map<unsigned long, std::string>& fields,
                   const Variant& tagValue) {
  unsigned long tag = TagOf(tagValue);
  auto it = fields.find(tag);
  if (it == fields.end()) CdoError(kNotFound, "MAPI_E_NOT_FOUND");
  return Variant(MakeField(context, tag, it->second));
}

Ref<Object> MakeFields(const std::shared_ptr<Context>& context, const std::map<unsigned long, std::string>& fields) {
  auto collection = Object::Create("Fields", context->hooks);
  collection->Value("Count", Variant(static_cast<long>(fields.size())), false)
      .Get("Item", [context, fields](const Args& a) { return FieldByTag(context, fields, a[0]); })
      .Default("Item")
      .Enumerate([context, fields] {
        std::vector<Variant> items;
        for (const auto& [tag, value] : fields) items.push_back(Variant(MakeField(context, tag, value)));
        return items;
      });
  return collection;
}

// "Fields" of a message or an address entry: the collection, or with a tag
// the field itself, as "Fields(tag)" reads in a script.
void AddFields(Object& object, const std::shared_ptr<Context>& context, const std::map<unsigned long, std::string>& fields) {
  object.Get("Fields", [context, fields](const Args& a) -> Variant {
    if (a.Has(0)) return FieldByTag(context, fields, a[0]);
    return Variant(MakeFields(context, fields));
  });
}

Ref<Object> MakeAddressEntry(const std::shared_ptr<Context>& context, const AddressEntry& entry) {
  auto object = Object::Create("AddressEntry", context->hooks);
  object->Value("ID", Variant(entry.id), false)
      .Value("Name", Variant(entry.name), false)
      .Value("Address", Variant(entry.address), false)
      .Value("Type", Variant(entry.type), false);
  AddFields(*object.Get(), context, entry.fields);
  return object;
}

Ref<Object> MakeMessage(const std::shared_ptr<Context>& context, const Message& message) {
  auto object = Object::Create("Message", context->hooks);
  object->Value("ID", Variant(message.id), false).Value("Subject", Variant(message.subject), false);
  object->Get("Sender", [context, message](const Args&) -> Variant {
    auto it = message.fields.find(kSenderEntryId);
    const AddressEntry* entry = it == message.fields.end() ? nullptr : context->world.FindAddressEntry(it->second);
    if (!entry) CdoError(kNotFound, "MAPI_E_NOT_FOUND");
    return Variant(MakeAddressEntry(context, *entry));
  });
  AddFields(*object.Get(), context, message.fields);
  return object;
}

}  // namespace

Ref<IUnknown> MakeCdoSession() {
  auto context = LoadContext();
  auto loggedOn = std::make_shared<bool>(false);
  auto session = Object::Create("Session", context->hooks);
  auto requireLogon = [loggedOn] {
    if (!*loggedOn) CdoError(kNotInitialized, "MAPI_E_NOT_INITIALIZED");
  };
  session->Value("Name", Variant("Outlook"), false)
      .Value("Version", Variant("1.21"), false)
      .Call("Logon",
            [loggedOn](const Args&) -> Variant {
              *loggedOn = true;
              return {};
            })
      .Call("Logoff",
            [loggedOn, requireLogon](const Args&) -> Variant {
              requireLogon();  // a session that never logged on has nothing to end
              *loggedOn = false;
              return {};
            })
      .Call("GetMessage",
            [context, requireLogon](const Args& a) -> Variant {
              requireLogon();
              const Message* message = context->world.FindMessage(a.Text(0));
              if (!message) CdoError(kNotFound, "MAPI_E_NOT_FOUND");
              return Variant(MakeMessage(context, *message));
            })
      .Call("GetAddressEntry", [context, requireLogon](const Args& a) -> Variant {
        requireLogon();
        const AddressEntry* entry = context->world.FindAddressEntry(a.Text(0));
        if (!entry) CdoError(kNotFound, "MAPI_E_NOT_FOUND");
        return Variant(MakeAddressEntry(context, *entry));
      });
  return Ref<IUnknown>(static_cast<IDispatch*>(session.Get()));
}

}  // namespace dorvane::standins

// The Outlook security wrapper "qzredemption.SafeMailItem": a script or an
// add-in hands it an Outlook item (`Item`, by put or putref), the wrapper
// reads the item's EntryID through the item's own IDispatch and answers the
// sender from the address book behind it, without Outlook's guard asking the
// user: `SenderName`, `Subject` and `Sender`, an address entry with `Address`
// and `Fields(tag)` (the property's value; Empty when the entry lacks it).
// Here the message is the CDO world's message of that entry id.
#include <dispex.h>

#include "context.h"
#include "late_bound.h"
#include "win/late_bound_com.h"

namespace dorvane::standins {

namespace {

constexpr unsigned long kSenderEntryId = 0x0C190102;  // PR_SENDER_ENTRYID
constexpr unsigned long kSenderName = 0x0C1A001E;     // PR_SENDER_NAME
constexpr long kNotFound = static_cast<long>(0x8004010F);  // MAPI_E_NOT_FOUND
// IDispatchEx, which mingw's uuid library lacks.
constexpr IID kIDispatchEx = {0xA6EF9860, 0xC720, 0x11D0, {0x93, 0x37, 0x00, 0xA0, 0xC9, 0x0D, 0xCA, 0xA9}};

// The item's EntryID through its dispatch interface. Wine's VBScript objects
// answer GetIDsOfNames with E_NOTIMPL and their names only through
// IDispatchEx, which a script engine's object also offers: that is asked then.
std::string EntryIdOf(IDispatch* item) {
  try {
    return win::WrapDispatch(item)->Get("EntryID").ToText();
  } catch (const late::Error& e) {
    Ref<IDispatchEx> script;
    if (e.hresult() != E_NOTIMPL || FAILED(item->QueryInterface(kIDispatchEx, reinterpret_cast<void**>(script.GetAddressOf())))) {
      Throw(e.hresult(), e.text());
    }
  }
  Ref<IDispatchEx> script;
  item->QueryInterface(kIDispatchEx, reinterpret_cast<void**>(script.GetAddressOf()));
  BSTR name = SysAllocString(L"EntryID");
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = script->GetDispID(name, fdexNameCaseInsensitive, &id);
  SysFreeString(name);
  if (FAILED(hr)) Throw(hr, "The item has no EntryID.");
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  Variant value;
  EXCEPINFO excep{};
  hr = script->InvokeEx(id, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, value.receive(), &excep, nullptr);
  SysFreeString(excep.bstrSource);
  SysFreeString(excep.bstrDescription);
  SysFreeString(excep.bstrHelpFile);
  if (FAILED(hr)) Throw(hr, "The item's EntryID cannot be read.");
  return value.Text();
}

Ref<Object> MakeSafeAddressEntry(const std::shared_ptr<Context>& context, const AddressEntry& entry) {
  auto object = Object::Create("AddressEntry", context->hooks);
  object->Value("Name", Variant(entry.name), false)
      .Value("Address", Variant(entry.address), false)
      .Value("Type", Variant(entry.type), false)
      .Get("Fields", [fields = entry.fields](const Args& a) -> Variant {
        const Variant& tag = a[0];
        const auto number = tag.type() == VT_BSTR ? ParsePropertyTag(tag.Text()) : std::optional<unsigned long>(tag.Int());
        if (!number) Throw(E_INVALIDARG, "The property tag is not valid.");
        auto it = fields.find(*number);
        return it == fields.end() ? Variant() : Variant(it->second);
      });
  return object;
}

}  // namespace

Ref<IUnknown> MakeSafeMailItem() {
  auto context = LoadContext();
  struct State {
    Variant item;
    std::string entryId;
  };
  auto state = std::make_shared<State>();
  auto message = [context, state]() -> const Message& {
    if (state->item.IsEmpty()) Throw(E_FAIL, "The Item property has not been set.");
    const Message* m = context->world.FindMessage(state->entryId);
    if (!m) Throw(kNotFound, "MAPI_E_NOT_FOUND: no message has the entry id " + state->entryId + ".");
    return *m;
  };
  auto sender = [context](const Message& m) -> const AddressEntry* {
    auto it = m.fields.find(kSenderEntryId);
    return it == m.fields.end() ? nullptr : context->world.FindAddressEntry(it->second);
  };
  // Put and putref alike: the item's EntryID, read as any client reads it.
  auto take = [state](const Args&, const Variant& value) {
    auto item = value.Dispatch();
    if (!item) Throw(DISP_E_TYPEMISMATCH, "Type mismatch: the Item must be an Outlook item.");
    state->entryId = EntryIdOf(item.Get());
    state->item = value;
  };
  auto safe = Object::Create("SafeMailItem", context->hooks);
  safe->Put("Item", take)
      .Get("Item", [state](const Args&) { return state->item; })
      .Get("Subject", [message](const Args&) { return Variant(message().subject); })
      .Get("SenderName",
           [message, sender](const Args&) {
             const Message& m = message();
             if (auto it = m.fields.find(kSenderName); it != m.fields.end()) return Variant(it->second);
             const AddressEntry* entry = sender(m);
             return Variant(entry ? entry->name : std::string());
           })
      .Get("Sender", [context, message, sender](const Args&) -> Variant {
        const AddressEntry* entry = sender(message());
        if (!entry) Throw(kNotFound, "MAPI_E_NOT_FOUND: the message names no sender in the address book.");
        return Variant(MakeSafeAddressEntry(context, *entry));
      });
  return Ref<IUnknown>(static_cast<IDispatch*>(safe.Get()));
}

}  // namespace dorvane::standins

// ADSI stand-in: "ADSystemInfo", the "LDAP:" namespace and the directory
// objects it binds ("LDAP://rootDSE", "LDAP://DC=example,DC=com", ...) with
// Get, GetEx and each attribute as a property. The namespace's class object
// parses display names, so that GetObject("LDAP://...") and
// MkParseDisplayName reach it through the ProgID "LDAP".
#include "context.h"
#include "text.h"

namespace dorvane::standins {

namespace {

constexpr long kPropertyNotFound = static_cast<long>(0x8000500D);  // E_ADS_PROPERTY_NOT_FOUND
constexpr long kBadPathname = static_cast<long>(0x80005000);       // E_ADS_BAD_PATHNAME
constexpr long kNoSuchObject = static_cast<long>(0x80072030);      // LDAP no such object
constexpr long kServerDown = static_cast<long>(0x8007203A);        // the server is not operational
constexpr long kNoSuchDomain = static_cast<long>(0x8007054B);      // ERROR_NO_SUCH_DOMAIN

Variant ValueOf(const AttributeValue& value, bool asArray) {
  if (!asArray && !value.multi) return Variant(value.values.empty() ? std::string() : value.values[0]);
  std::vector<Variant> items;
  for (const std::string& v : value.values) items.push_back(Variant(v));
  return Variant::Array(items);
}

Ref<Object> MakeDirectoryObject(const std::shared_ptr<Context>& context, const DirectoryEntry& entry,
                                const std::string& path) {
  const bool root = entry.dn == "rootDSE";
  auto object = Object::Create(root ? "RootDSE" : "DirectoryObject", context->hooks);
  auto find = [entry](const Args& a) -> const AttributeValue& {
    const AttributeValue* value = entry.Find(a.Text(0));
    if (!value) Throw(kPropertyNotFound, "The directory property cannot be found in the cache.");
    return *value;
  };
  std::string name = root ? std::string("rootDSE") : entry.dn.substr(0, entry.dn.find(','));
  std::string parent = root || entry.dn.find(',') == std::string::npos
                           ? std::string("LDAP:")
                           : "LDAP://" + entry.dn.substr(entry.dn.find(',') + 1);
  object->Call("Get", [find](const Args& a) { return ValueOf(find(a), false); })
      .Call("GetEx", [find](const Args& a) { return ValueOf(find(a), true); })
      .Value("Name", Variant(name), false)
      .Value("ADsPath", Variant(path), false)
      .Value("Parent", Variant(parent), false)
      .Call("GetInfo", [](const Args&) { return Variant(); });
  for (const auto& [attribute, value] : entry.attributes) {
    if (attribute == "name" || attribute == "adspath" || attribute == "parent") continue;
    object->Get(attribute, [value = value](const Args&) { return ValueOf(value, false); });
  }
  return object;
}

Ref<Object> MakeNamespace(const std::shared_ptr<Context>& context) {
  auto object = Object::Create("LdapNamespace", context->hooks);
  object->Value("Name", Variant("LDAP:"), false)
      .Value("ADsPath", Variant("LDAP:"), false)
      .Call("OpenDSObject", [context](const Args& a) { return Variant(BindLdap(context, a.Text(0))); });
  return object;
}

// IClassFactory for the namespace object and IParseDisplayName for names.
class LdapClassObject final : public dispatchkit::ClassFactory, public IParseDisplayName {
 public:
  LdapClassObject() : ClassFactory(MakeLdapNamespace, "LDAP") {}
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override { return ClassFactory::QueryInterface(iid, out); }
  STDMETHODIMP_(ULONG) AddRef() override { return ClassFactory::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return ClassFactory::Release(); }

  // The whole name is ours ("LDAP://..."): the object is bound at once and
  // handed out in a pointer moniker.
  STDMETHODIMP ParseDisplayName(IBindCtx*, LPOLESTR name, ULONG* eaten, IMoniker** out) override {
    if (!name || !eaten || !out) return E_POINTER;
    *out = nullptr;
    *eaten = 0;
    try {
      std::string text = dispatchkit::Narrow(name);
      Ref<IDispatch> object = BindLdap(LoadContext(), text);
      HRESULT hr = CreatePointerMoniker(object.Get(), out);
      if (SUCCEEDED(hr)) *eaten = static_cast<ULONG>(wcslen(name));
      return hr;
    } catch (const dispatchkit::Error& error) {
      return dispatchkit::ReportError(error, "LDAP", nullptr);
    } catch (...) {
      return E_UNEXPECTED;
    }
  }

 protected:
  void* Interface(REFIID iid) override {
    return iid == IID_IParseDisplayName ? static_cast<IParseDisplayName*>(this) : ClassFactory::Interface(iid);
  }
};

}  // namespace

Ref<IDispatch> BindLdap(const std::shared_ptr<Context>& context, const std::string& path) {
  try {
    if (auto failure = context->world.FailureFor("Bind", path)) Throw(failure->hresult, failure->text);
    if (auto failure = context->world.FailureFor("", "Bind")) Throw(failure->hresult, failure->text);
    Ref<IDispatch> object;
    if (EqualsIgnoreCase(path, "LDAP:")) {
      object = MakeNamespace(context);
    } else {
      auto parsed = ParseAdsPath(path);
      if (!parsed) Throw(kBadPathname, "An invalid directory pathname was passed.");
      if (context->world.defaultNamingContext.empty()) Throw(kServerDown, "The server is not operational.");
      if (parsed->IsRootDse()) {
        object = MakeDirectoryObject(context, context->world.RootDse(), path);
      } else {
        auto entry = context->world.FindEntry(parsed->dn);
        if (!entry) Throw(kNoSuchObject, "There is no such object on the server.");
        object = MakeDirectoryObject(context, *entry, path);
      }
    }
    Log("Bind " + path + " -> <object>");
    return object;
  } catch (const dispatchkit::Error& error) {
    Log("Bind " + path + " !! " + error.text);
    throw;
  }
}

Ref<IUnknown> MakeLdapNamespace() {
  return Ref<IUnknown>(static_cast<IDispatch*>(MakeNamespace(LoadContext()).Get()));
}

Ref<IUnknown> MakeLdapClassObject() {
  Ref<IUnknown> object;
  object.Attach(static_cast<IClassFactory*>(new LdapClassObject));
  return object;
}

Ref<IUnknown> MakeSystemInfo() {
  auto context = LoadContext();
  auto info = Object::Create("ADSystemInfo", context->hooks);
  auto domain = [context](const Args&) -> std::string {
    if (context->world.domain.empty())
      Throw(kNoSuchDomain, "The specified domain either does not exist or could not be contacted.");
    return context->world.domain;
  };
  info->Get("DomainDNSName", [domain](const Args& a) { return Variant(domain(a)); })
      .Get("ForestDNSName", [domain](const Args& a) { return Variant(domain(a)); })
      .Get("DomainShortName", [domain](const Args& a) {
        std::string name = domain(a);
        name = name.substr(0, name.find('.'));
        for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        return Variant(name);
      });
  return Ref<IUnknown>(static_cast<IDispatch*>(info.Get()));
}

}  // namespace dorvane::standins

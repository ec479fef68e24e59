#include "om_dispatch.h"

#include <atomic>
#include <map>
#include <tuple>

#include "dispatchkit.h"
#include "office_ids.h"
#include "win/office_interfaces.h"

namespace dorvane::officehost {

namespace {

dispatchkit::Variant to_dispatch_value(ObjectModel& model, const Value& value) {
  Variant v;
  const HRESULT hr = to_variant(model, value, &v.v);
  if (FAILED(hr)) throw dispatchkit::Error(hr, "The value cannot be passed.");
  return dispatchkit::Variant::Copy(v.v);
}

std::vector<Value> arguments(const dispatchkit::Args& args) {
  std::vector<Value> out;
  for (size_t i = 0; i < args.size(); ++i) {
    out.push_back(args.Has(i) ? from_variant(args[i].get()) : Value::empty());
  }
  return out;
}

dispatchkit::Variant answer(ObjectModel& model, const ObjectRef& object, const std::string& member, CallKind kind,
                            const std::vector<Value>& args) {
  CallResult r = model.call(object, member, kind, args);
  if (!r.ok) throw dispatchkit::Error(r.hresult, r.error);
  return to_dispatch_value(model, r.value);
}

// Objects the host gives an identity of their own (the Application, event
// sources, command bars): the same object each time the model names them.
std::map<std::tuple<const ObjectModel*, std::string, std::string>, ComPtr<IDispatch>>& identities() {
  static std::map<std::tuple<const ObjectModel*, std::string, std::string>, ComPtr<IDispatch>> kept;
  return kept;
}

}  // namespace

void keep_identity(ObjectModel& model, const ObjectRef& object, ComPtr<IDispatch> dispatch) {
  identities()[{&model, object.kind, object.path}] = std::move(dispatch);
}

void drop_identities(ObjectModel& model) {
  auto& kept = identities();
  std::vector<ComPtr<IDispatch>> dropped;  // released after the map is consistent again
  for (auto it = kept.begin(); it != kept.end();) {
    if (std::get<0>(it->first) == &model) {
      dropped.push_back(std::move(it->second));
      it = kept.erase(it);
    } else {
      ++it;
    }
  }
}

Ref<dispatchkit::Object> make_object(ObjectModel& model, const ObjectRef& object,
                                     std::shared_ptr<dispatchkit::Hooks> hooks) {
  // The model logs every call and answers the injected failures; the hooks
  // log the names it does not know and, for event sources, the connections.
  if (!hooks) hooks = std::make_shared<dispatchkit::Hooks>();
  ObjectModel* m = &model;
  hooks->unknown = [m](const std::string& kind, const std::string& name) {
    if (m->log) m->log("om name " + kind + "." + name + " -> error " + hresult_text(DISP_E_UNKNOWNNAME) + ": Unknown name.");
  };
  auto d = dispatchkit::Object::Create(object.kind, hooks);
  for (const auto& name : model.member_names(object)) {
    d->Get(name, [m, object, name](const dispatchkit::Args& a) {
        return answer(*m, object, name, CallKind::Get, arguments(a));
      })
        .Call(name, [m, object, name](const dispatchkit::Args& a) {
          return answer(*m, object, name, CallKind::Method, arguments(a));
        })
        .Put(name, [m, object, name](const dispatchkit::Args& a, const dispatchkit::Variant& value) {
          std::vector<Value> args = arguments(a);
          args.push_back(from_variant(value.get()));
          answer(*m, object, name, CallKind::Put, args);
        });
  }
  if (auto def = model.default_member(object)) d->Default(*def);
  // An explorer and an inspector also answer for Outlook's interface of
  // their kind, the Application for its host's own; only the IDispatch part
  // is there to call.
  if (object.kind == "Explorer") d->Answer(office::kIID_OutlookExplorer);
  if (object.kind == "Inspector") d->Answer(office::kIID_OutlookInspector);
  if (model.host() == HostKind::Outlook && object.kind == "Selection") d->Answer(ids::kOutlookSelection);
  if (object.kind == "Folder") d->Answer(ids::kOutlookMAPIFolder);
  if (object.kind == "Application") {
    if (auto iid = ids::application_iid(model.host())) d->Answer(*iid);
  }
  if (model.host() == HostKind::Word) {
    if (object.kind == "Document") d->Answer(ids::kWordDocument);
    if (object.kind == "Window") d->Answer(ids::kWordWindow);
    if (object.kind == "Selection") d->Answer(ids::kWordSelection);
  }
  return d;
}

ComPtr<IDispatch> make_dispatch(ObjectModel& model, const ObjectRef& object) {
  auto& kept = identities();
  if (auto it = kept.find({&model, object.kind, object.path}); it != kept.end()) return it->second;
  ComPtr<IDispatch> out;
  make_object(model, object, nullptr).As(&out);
  return out;
}

HRESULT to_variant(ObjectModel& model, const Value& value, VARIANT* out) {
  VariantInit(out);
  switch (value.kind) {
    case Value::Kind::Empty: return S_OK;
    case Value::Kind::Null: out->vt = VT_NULL; return S_OK;
    case Value::Kind::Nothing: out->vt = VT_DISPATCH; out->pdispVal = nullptr; return S_OK;
    case Value::Kind::Bool: out->vt = VT_BOOL; out->boolVal = value.flag ? VARIANT_TRUE : VARIANT_FALSE; return S_OK;
    case Value::Kind::Int:
      if (value.integer >= INT32_MIN && value.integer <= INT32_MAX) {
        out->vt = VT_I4;
        out->lVal = static_cast<LONG>(value.integer);
      } else {
        out->vt = VT_R8;
        out->dblVal = static_cast<double>(value.integer);
      }
      return S_OK;
    case Value::Kind::Double: out->vt = VT_R8; out->dblVal = value.real; return S_OK;
    case Value::Kind::Text: out->vt = VT_BSTR; out->bstrVal = Bstr(value.text).release(); return S_OK;
    case Value::Kind::Object: {
      ComPtr<IDispatch> d = make_dispatch(model, value.object);
      out->vt = VT_DISPATCH;
      out->pdispVal = d.Detach();
      return S_OK;
    }
    case Value::Kind::Table: {
      // As Excel: a two-dimensional array of variants, both bounds from 1.
      size_t columns = 0;
      for (const auto& row : value.table) columns = std::max(columns, row.size());
      SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(value.table.size()), 1}, {static_cast<ULONG>(columns), 1}};
      SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 2, bounds);
      if (!array) return E_OUTOFMEMORY;
      for (size_t r = 0; r < value.table.size(); ++r) {
        for (size_t c = 0; c < value.table[r].size(); ++c) {
          VARIANT cell;
          to_variant(model, value.table[r][c], &cell);
          LONG index[2] = {static_cast<LONG>(r + 1), static_cast<LONG>(c + 1)};
          SafeArrayPutElement(array, index, &cell);
          VariantClear(&cell);
        }
      }
      out->vt = VT_ARRAY | VT_VARIANT;
      out->parray = array;
      return S_OK;
    }
  }
  return E_INVALIDARG;
}

Value from_variant(const VARIANT& in) {
  VARIANT v;
  VariantInit(&v);
  if (FAILED(VariantCopyInd(&v, const_cast<VARIANT*>(&in)))) return Value::empty();
  Value out;
  switch (v.vt) {
    case VT_EMPTY: out = Value::empty(); break;
    case VT_NULL: out = Value::null(); break;
    case VT_BOOL: out = Value::of(v.boolVal != VARIANT_FALSE); break;
    case VT_BSTR: out = Value::of(v.bstrVal ? win::Narrow(std::wstring_view(v.bstrVal, SysStringLen(v.bstrVal))) : std::string()); break;
    case VT_R4: case VT_R8: case VT_DATE: case VT_CY: {
      VARIANT d;
      VariantInit(&d);
      VariantChangeType(&d, &v, 0, VT_R8);
      out = Value::real_of(d.dblVal);
      break;
    }
    case VT_DISPATCH: case VT_UNKNOWN:
      out = (v.vt == VT_DISPATCH ? v.pdispVal != nullptr : v.punkVal != nullptr) ? Value::of(ObjectRef{"object", ""})
                                                                                 : Value::nothing();
      break;
    default: {
      VARIANT i;
      VariantInit(&i);
      if (SUCCEEDED(VariantChangeType(&i, &v, 0, VT_I8))) {
        out = Value::of(static_cast<long long>(i.llVal));
      } else {
        char text[32];
        wsprintfA(text, "<variant type %u>", static_cast<unsigned>(v.vt));
        out = Value::of(text);
      }
    }
  }
  VariantClear(&v);
  return out;
}

}  // namespace dorvane::officehost

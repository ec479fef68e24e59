// The dispatch objects an add-in gets for the object model: every call goes
// to the portable ObjectModel, which logs and answers it.
#pragma once

#include <memory>

#include "com_util.h"
#include "dispatchkit.h"
#include "object_model.h"

namespace dorvane::officehost {

using dispatchkit::Ref;

// The object the model names by `object`: the one kept for it, else a new one.
ComPtr<IDispatch> make_dispatch(ObjectModel& model, const ObjectRef& object);
// A new automation object over the model (the host makes its event sources
// from it); `hooks` may carry the connection log and the guard.
Ref<dispatchkit::Object> make_object(ObjectModel& model, const ObjectRef& object,
                                     std::shared_ptr<dispatchkit::Hooks> hooks);
// From now on the model's `object` is always `dispatch`, until dropped.
void keep_identity(ObjectModel& model, const ObjectRef& object, ComPtr<IDispatch> dispatch);
void drop_identities(ObjectModel& model);

// Conversions between the model's values and variants.
HRESULT to_variant(ObjectModel& model, const Value& value, VARIANT* out);
Value from_variant(const VARIANT& v);

}  // namespace dorvane::officehost

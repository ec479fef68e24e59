// The dispatch objects an add-in gets for the object model: every call goes
// to the portable ObjectModel, which logs and answers it.
#pragma once

#include "com_util.h"
#include "object_model.h"

namespace dorvane::officehost {

ComPtr<IDispatch> make_dispatch(ObjectModel& model, const ObjectRef& object);

// Conversions between the model's values and variants.
HRESULT to_variant(ObjectModel& model, const Value& value, VARIANT* out);
Value from_variant(const VARIANT& v);

}  // namespace dorvane::officehost

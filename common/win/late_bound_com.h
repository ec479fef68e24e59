// The COM half of the late-bound object layer: late::Object over IDispatch
// (GetIDsOfNames, then Invoke with the flags late-bound clients send) and
// late::Binder over ProgIDs, the running object table and monikers.
// The calling thread must have initialised COM.
#pragma once

#include <oaidl.h>

#include "late_bound.h"

namespace dorvane::win {

// Wraps a dispatch interface (AddRefs it); null gives null.
late::ObjectPtr WrapDispatch(IDispatch* object);
// The dispatch interface behind an object of this layer, not AddRef'd; null
// for objects of another kind (fakes).
IDispatch* DispatchOf(const late::ObjectPtr& object);

// Conversions at the boundary. FromVariant dereferences VT_BYREF and reads
// arrays of any element type; ToVariant fills an initialised VARIANT the
// caller clears, and throws late::Error for objects that are no COM objects.
// A value either cannot read or write (a reference or array element that
// cannot be copied, a number or date with no form, an unsigned number beyond
// the signed range, no memory) throws late::Error with the failure's HRESULT.
late::Value FromVariant(const VARIANT& value);
void ToVariant(const late::Value& value, VARIANT* out);

// The error of a failed COM call: the text from IErrorInfo when the thread
// has one, else the system's text for the code, else the code in hex.
late::Error ComError(HRESULT hr);

class ComBinder : public late::Binder {
 public:
  late::ObjectPtr Create(std::string_view progId) override;
  late::ObjectPtr GetActiveOrCreate(std::string_view progId) override;
  late::ObjectPtr BindDisplayName(std::string_view displayName) override;
};

}  // namespace dorvane::win

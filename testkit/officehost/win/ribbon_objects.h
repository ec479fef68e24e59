// The objects the host hands to ribbon callbacks: IRibbonControl (the control
// a callback is about) and IRibbonUI (given to onLoad, for invalidation).
// Both answer early-bound callers through their vtables and late-bound ones
// through IDispatch with the documented dispatch ids.
#pragma once

#include <functional>
#include <string>

#include "com_util.h"
#include "win/office_interfaces.h"

namespace dorvane::officehost {

ComPtr<office::IRibbonControl> make_ribbon_control(const std::string& id, const std::string& tag,
                                                   ComPtr<IDispatch> context);

// `invalidate` gets the control id, or "" for the whole customisation.
ComPtr<office::IRibbonUI> make_ribbon_ui(std::function<void(const std::string&)> invalidate);

}  // namespace dorvane::officehost

// The context submenu "Dorvane" adapts itself each time the host asks it for
// a property: in Word and Excel its first item shows the number about to be
// dialled; in an Outlook contacts folder it offers the first selected
// contact's numbers as buttons Dial1 ... Dial11, each carrying its number
// (screen tip) and the contact's name (super tip).
#pragma once

#include <string_view>

namespace dorvane::addin2 {

class TAddInModule;

// adxRibbonContextMenu1Controls1Controls0PropertyChanging.
void AdaptSubmenu(TAddInModule& module);
// A number button's click: dials its number under its name; a failure of the
// second attempt is thrown.
void DialNumberButton(TAddInModule& module, std::string_view control_id);

}  // namespace dorvane::addin2

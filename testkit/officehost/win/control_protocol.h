// How officectl and the tests reach a running host: every host has a
// message-only window of class kControlClass titled "officehost:" + the path
// of its world file as given on its command line. It takes WM_COPYDATA with
// dwData kCommandTag and the command text (UTF-8, no terminator), releases the
// sender at once (a callback may open a dialog), runs the command and sends
// the reply text to the window named in wParam as WM_COPYDATA with dwData
// kReplyTag. A reply starts with "ok" or "error: ".
#pragma once

#include <cstdint>

namespace dorvane::officehost {

inline constexpr const wchar_t* kControlClass = L"DorvaneOfficeHostControl";
inline constexpr const wchar_t* kHostWindowClass = L"DorvaneOfficeHost";
inline constexpr uintptr_t kCommandTag = 0x4F485354;  // "OHST"
inline constexpr uintptr_t kReplyTag = 0x4F485352;    // "OHSR"
inline constexpr const char* kTitlePrefix = "officehost:";

}  // namespace dorvane::officehost

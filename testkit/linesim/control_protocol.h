// How linectl and the test client reach a running simulator: every process
// that called the stand-in TAPI has one message-only window of class
// kControlClass, titled controlWindowTitle(config path), from its first TAPI
// call until it ends (across lineShutdown and lineInitializeEx). It takes
// WM_COPYDATA with dwData kCommandTag and the command text (UTF-8, no
// terminator); when wParam names a window, the reply text comes back to it as
// WM_COPYDATA with dwData kReplyTag. The message's result is 1 for "ok...",
// 2 for "error: ...".
//
// When DORVANE_LINESIM_ANNOUNCE names a file, the simulator announces the
// window there as soon as it exists (testkit/handshake/announcement.h): a
// test waits for that instead of looking for a window.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dorvane::linesim {

inline constexpr const wchar_t* kControlClass = L"DorvaneLineSimControl";
// The windows that deliver each application's callback messages.
inline constexpr const wchar_t* kEventClass = L"DorvaneLineSimEvents";
inline constexpr uintptr_t kCommandTag = 0x4C53494D;  // "LSIM"
inline constexpr uintptr_t kReplyTag = 0x4C534952;    // "LSIR"

inline constexpr const char* kConfigVariable = "DORVANE_LINESIM_CONFIG";
inline constexpr const char* kLogVariable = "DORVANE_LINESIM_LOG";
// Failures set before the first entry point runs: "fail" arguments separated
// by ";" ("lineGetDevCaps 0x80000048; lineAnswer 0x80000048 once reply").
inline constexpr const char* kFailVariable = "DORVANE_LINESIM_FAIL";
inline constexpr const char* kAnnounceVariable = "DORVANE_LINESIM_ANNOUNCE";

// "linesim:" followed by the configuration path in its Windows form.
std::string controlWindowTitle(std::string_view configPath);

}  // namespace dorvane::linesim

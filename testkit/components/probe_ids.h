// What components_probe.exe shows, shared with tests/windows/components.
#pragma once

namespace components_probe {

// ontop mode
inline constexpr const char* kOnTopClass = "DorvaneOnTopProbe";
inline constexpr int kCommandLowerAndBox = 100;  // lowers the window, then a modal box
inline constexpr int kCommandLower = 101;        // lowers the window only
// After a lowering command the window's handlers leave the stay-on-top
// component alone until this command (or the end of the box).
inline constexpr int kCommandRelease = 102;

// panel mode
inline constexpr const char* kPanelClass = "DorvanePanelProbe";
inline constexpr const char* kPanelTitlePrefix = "Panel probe: ";  // + the skin's name
inline constexpr int kLabelId = 300;
inline constexpr int kStatusId = 301;
inline constexpr int kPanelId = 302;
// The call buttons in their order on the panel: dial, drop, answer, clipboard.
inline constexpr int kButtonIds[4] = {201, 202, 203, 204};
inline constexpr int kPanelLeft = 64, kPanelTop = 104, kPanelWidth = 140, kPanelHeight = 34;
inline constexpr int kWindowLeft = 100, kWindowTop = 100;

}  // namespace components_probe

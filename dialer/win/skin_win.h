// Painting the dial window with the current skin (dialer/skin.h). One skin
// for the whole program, used on the UI thread only.
//
// A window that wears the skin:
//   - calls ApplySkin(window) once it and its controls exist (and it is
//     repainted whenever the skin or the style changes later);
//   - lets HandleSkinMessage answer WM_CTLCOLOR* and WM_ERASEBKGND first;
//   - draws owner-drawn button faces with DrawSkinButtonFace (the align
//     panel does that for its buttons).
// With "use_vista_style" on, nothing is painted by the skin: windows, frames,
// menus, status bars and buttons keep the plain Windows look.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "skin.h"

namespace dorvane::win {

// The program's skin; the built-in skin until a file loads.
SkinHolder& ProgramSkin();

// `LoadSkinFile`: loads a ".ini" or ".skn" skin (by extension) and repaints
// every window that wears the skin. False (and the current skin stays) when
// the file could not be loaded.
bool LoadSkinFile(const std::string& path);

// "use_vista_style": on -> plain Windows look; off (the default) -> skinned.
void SetUseVistaStyle(bool on);
bool UseVistaStyle();
inline bool SkinPaintingOn() { return !UseVistaStyle(); }

// Paints the window and its controls with the current skin (menu bar and
// status bars included) and remembers it for later skin changes.
void ApplySkin(HWND window);

// WM_CTLCOLORDLG/STATIC/BTN -> window colours, WM_CTLCOLOREDIT/LISTBOX ->
// edit colours, WM_ERASEBKGND -> window colour. nullopt: not handled (also
// whenever skin painting is off); pass the message on.
std::optional<LRESULT> HandleSkinMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

COLORREF ToColorRef(const SkinColor& color);

// Colours of the panels (the align panel's background); system colours when
// skin painting is off.
COLORREF PanelBackColor();

// The face of an owner-drawn push button: skin colours with a flat raised or
// pressed edge; the system's button face when skin painting is off.
void DrawSkinButtonFace(HDC dc, const RECT& rect, bool hot, bool pressed);
COLORREF ButtonTextColor(bool disabled);

// The skin's font for owner-drawn captions (nullptr: use the control's font).
HFONT SkinFont();

}  // namespace dorvane::win

/*
 * Holds one program-wide state: the current skin, the plain-style switch, cached GDI objects and
 * the windows that wear the skin. ApplySkin registers a window and paints it; a later skin or
 * style change runs RepaintAll over that list. Brushes and font are built on demand: LoadSkinFile
 * only clears the made flag, and the next Brush or SkinFont call rebuilds them. The message and
 * drawing helpers read the same state and leave the look to Windows when skin painting is off.
 * There is no locking, so calls must stay on one thread.
 */
#include "win/skin_win.h"

#include <commctrl.h>
#include <uxtheme.h>

#include <algorithm>
#include <vector>

#include "win/wide.h"

namespace dorvane::win {
namespace {

// One GDI object, deleted when replaced or at the end of the program.
class GdiObject {
 public:
  GdiObject() = default;
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;
  ~GdiObject() { Reset(nullptr); }
  // Takes ownership of the new object and deletes the previous one, so a handle obtained earlier
  // from Get must not be used after a Reset. Null just empties the holder.
  void Reset(HGDIOBJ object) {
    if (object_ != nullptr) DeleteObject(object_);
    object_ = object;
  }
  HGDIOBJ Get() const { return object_; }

 private:
  HGDIOBJ object_ = nullptr;
};

struct SkinState {
  SkinHolder holder;
  bool vista_style = false;
  GdiObject window_brush, edit_brush, menu_brush, font;
  bool made = false;  // the GDI objects match the current skin
  std::vector<HWND> windows;  // windows that wear the skin
};

// Built on the first call and destroyed at program exit, which is when the cached GDI objects are
// released.
SkinState& State() {
  static SkinState state;
  return state;
}

void MakeObjects() {
  SkinState& state = State();
  if (state.made) return;
  const Skin& skin = state.holder.Current();
  state.window_brush.Reset(CreateSolidBrush(ToColorRef(skin.window)));
  state.edit_brush.Reset(CreateSolidBrush(ToColorRef(skin.edit)));
  state.menu_brush.Reset(CreateSolidBrush(ToColorRef(skin.menu)));
  HFONT font = nullptr;
  if (!skin.font_name.empty()) {
    HDC screen = GetDC(nullptr);
    // A negative height asks for character height without internal leading. 9 points at 96 dpi
    // gives -(9 * 96 / 72) = -12.
    const int height = -MulDiv(skin.font_size, GetDeviceCaps(screen, LOGPIXELSY), 72);
    ReleaseDC(nullptr, screen);
    font = CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                       Widen(skin.font_name).c_str());
  }
  // A skin without a font name stores null here, and SkinFont then returns null.
  state.font.Reset(font);
  state.made = true;
}

// Takes the holder, not a handle, because MakeObjects may replace the handle inside it; the handle
// must be read after that call.
HBRUSH Brush(GdiObject& object) {
  MakeObjects();
  return static_cast<HBRUSH>(object.Get());
}

BOOL CALLBACK PaintStatusBar(HWND child, LPARAM) {
  wchar_t name[64] = {};
  GetClassNameW(child, name, 64);
  if (lstrcmpiW(name, STATUSCLASSNAMEW) == 0) {
    if (SkinPaintingOn()) {
      // A themed status bar ignores its background colour.
      SetWindowTheme(child, L" ", L" ");
      SendMessageW(child, SB_SETBKCOLOR, 0, static_cast<LPARAM>(ToColorRef(ProgramSkin().Current().status)));
    } else {
      // Null names give the control its normal theme back, undoing the blank theme set while the
      // skin was on.
      SetWindowTheme(child, nullptr, nullptr);
      SendMessageW(child, SB_SETBKCOLOR, 0, static_cast<LPARAM>(CLR_DEFAULT));
    }
  }
  // TRUE keeps the enumeration going, so further status bars are found as well.
  return TRUE;
}

void Paint(HWND window) {
  if (HMENU menu = GetMenu(window)) {
    MENUINFO info = {};
    info.cbSize = sizeof info;
    info.fMask = MIM_BACKGROUND | MIM_APPLYTOSUBMENUS;
    // The menu keeps using this brush handle, so after a skin change it has to be given the
    // rebuilt brush. A null brush returns the menu to its default background.
    info.hbrBack = SkinPaintingOn() ? Brush(State().menu_brush) : nullptr;
    SetMenuInfo(menu, &info);
    DrawMenuBar(window);
  }
  EnumChildWindows(window, PaintStatusBar, 0);
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

void RepaintAll() {
  auto& windows = State().windows;
  windows.erase(std::remove_if(windows.begin(), windows.end(), [](HWND w) { return !IsWindow(w); }),
                windows.end());
  // Painting sends messages synchronously, and a handler that calls ApplySkin could grow the list,
  // so the loop runs over a copy.
  const std::vector<HWND> snapshot = windows;
  for (HWND window : snapshot) Paint(window);
}

}  // namespace

SkinHolder& ProgramSkin() { return State().holder; }

bool LoadSkinFile(const std::string& path) {
  if (!State().holder.LoadSkinFile(path)) return false;
  // Must come before the repaint, or the windows would be painted with the old skin's brushes. A
  // failed load returns earlier and leaves the cached objects valid.
  State().made = false;
  RepaintAll();
  return true;
}

void SetUseVistaStyle(bool on) {
  if (State().vista_style == on) return;
  State().vista_style = on;
  RepaintAll();
}

bool UseVistaStyle() { return State().vista_style; }

void ApplySkin(HWND window) {
  auto& windows = State().windows;
  // A window is listed once however often this is called, but each call repaints it.
  if (std::find(windows.begin(), windows.end(), window) == windows.end()) windows.push_back(window);
  Paint(window);
}

COLORREF ToColorRef(const SkinColor& color) { return RGB(color.r, color.g, color.b); }

std::optional<LRESULT> HandleSkinMessage(HWND window, UINT message, WPARAM wparam, LPARAM) {
  if (!SkinPaintingOn()) return std::nullopt;
  const Skin& skin = ProgramSkin().Current();
  const auto colour_control = [](WPARAM dc_param, const SkinColor& text, const SkinColor& back,
                                 GdiObject& brush) {
    HDC dc = reinterpret_cast<HDC>(dc_param);
    SetTextColor(dc, ToColorRef(text));
    SetBkColor(dc, ToColorRef(back));
    // The brush stays owned by the program state; the window that receives it must not delete it.
    return reinterpret_cast<LRESULT>(Brush(brush));
  };
  switch (message) {
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      return colour_control(wparam, skin.window_text, skin.window, State().window_brush);
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
      return colour_control(wparam, skin.edit_text, skin.edit, State().edit_brush);
    case WM_ERASEBKGND: {
      RECT rect;
      GetClientRect(window, &rect);
      FillRect(reinterpret_cast<HDC>(wparam), &rect, Brush(State().window_brush));
      // Nonzero tells Windows that the background is already erased.
      return 1;
    }
    default:
      return std::nullopt;
  }
}

COLORREF PanelBackColor() {
  return SkinPaintingOn() ? ToColorRef(ProgramSkin().Current().panel) : GetSysColor(COLOR_BTNFACE);
}

void DrawSkinButtonFace(HDC dc, const RECT& rect, bool hot, bool pressed) {
  RECT face = rect;
  if (!SkinPaintingOn()) {
    DrawFrameControl(dc, &face, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0) | (hot ? DFCS_HOT : 0));
    return;
  }
  const Skin& skin = ProgramSkin().Current();
  // Pressed wins over hot when both are set.
  const SkinColor& colour = pressed ? skin.button_pressed : hot ? skin.button_hot : skin.button;
  // Button colours are not among the cached brushes, so this one lives only for the fill.
  HBRUSH brush = CreateSolidBrush(ToColorRef(colour));
  FillRect(dc, &face, brush);
  DeleteObject(brush);
  DrawEdge(dc, &face, pressed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
}

COLORREF ButtonTextColor(bool disabled) {
  // Disabled captions use the system grey whether the skin is on or off.
  if (disabled) return GetSysColor(COLOR_GRAYTEXT);
  return SkinPaintingOn() ? ToColorRef(ProgramSkin().Current().button_text) : GetSysColor(COLOR_BTNTEXT);
}

// The returned font belongs to the program state and is deleted at the next rebuild after a skin
// load, so callers should fetch it for each drawing and not keep it.
HFONT SkinFont() {
  if (!SkinPaintingOn()) return nullptr;
  MakeObjects();
  return static_cast<HFONT>(State().font.Get());
}

}  // namespace dorvane::win

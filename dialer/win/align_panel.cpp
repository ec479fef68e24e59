/*
 * A child window that lays its own children out in rows and paints its buttons itself. The
 * AlignPanel object is created with its window at WM_NCCREATE, found through GWLP_USERDATA and
 * deleted at WM_NCDESTROY. AlignControls does the placing and runs after a size, spacing or
 * auto-size change, a new button, or a button being shown or hidden. Each button is subclassed to
 * follow the mouse and visibility, while drawing arrives at the panel as WM_DRAWITEM. The panel
 * owns the image lists it is given.
 */
#include "win/align_panel.h"

#include "win/exception_guard.h"
#include "win/skin_win.h"
#include "win/wide.h"

namespace dorvane::win {
namespace {

// Posted by a button that was shown or hidden: realign once it has settled.
constexpr UINT kRealignMessage = WM_APP + 0x41;
constexpr UINT_PTR kButtonSubclassId = 0x4450;  // "DP"
// Drawing assumes this size, whatever picture_size a list was loaded with, so other sizes would
// sit off centre.
constexpr int kPictureSize = 32;

}  // namespace

// Cuts a bitmap strip into pictures, with pure magenta becoming transparent: a strip 128 pixels
// wide at size 32 gives four. The caller owns the returned list until it hands it to a panel;
// nullptr means loading failed.
HIMAGELIST LoadPictureList(HINSTANCE instance, int bitmap_id, int picture_size) {
  HBITMAP bitmap = static_cast<HBITMAP>(
      LoadImageW(instance, MAKEINTRESOURCEW(bitmap_id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  if (bitmap == nullptr) return nullptr;
  HIMAGELIST list = ImageList_Create(picture_size, picture_size, ILC_COLOR24 | ILC_MASK, 4, 0);
  if (list != nullptr && ImageList_AddMasked(list, bitmap, RGB(255, 0, 255)) < 0) {
    ImageList_Destroy(list);
    list = nullptr;
  }
  // The image list keeps its own copy of the pixels, so the bitmap goes whether or not adding
  // worked.
  DeleteObject(bitmap);
  return list;
}

AlignPanel* AlignPanel::Create(HWND parent, int id, int x, int y, int width, int height) {
  // Registration runs once per process, and a class that already exists counts as success.
  static const bool registered = [] {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kClassName;
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  if (!registered) return nullptr;
  HWND window = CreateWindowExW(WS_EX_CONTROLPARENT, kClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                                x, y, width, height, parent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
                                nullptr);
  return window != nullptr ? From(window) : nullptr;
}

// The class name is checked first because windows of other classes may keep something else in
// GWLP_USERDATA. The comparison ignores case, as window class names do.
AlignPanel* AlignPanel::From(HWND window) {
  if (window == nullptr) return nullptr;
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  if (lstrcmpiW(name, kClassName) != 0) return nullptr;
  return reinterpret_cast<AlignPanel*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// Each slot is destroyed separately, so one list must not be set in two slots.
AlignPanel::~AlignPanel() {
  for (HIMAGELIST list : {images_, hot_images_, disabled_images_}) {
    if (list != nullptr) ImageList_Destroy(list);
  }
}

void AlignPanel::SetSpacevert(int value) {
  spacing_.Spacevert = value;
  AlignControls();
}
void AlignPanel::SetSpacehor(int value) {
  spacing_.Spacehor = value;
  AlignControls();
}
void AlignPanel::SetSpaceleft(int value) {
  spacing_.Spaceleft = value;
  AlignControls();
}
void AlignPanel::SetSpacetop(int value) {
  spacing_.Spacetop = value;
  AlignControls();
}

// Takes ownership of the new list and frees the old one. Setting the same handle again must return
// early, or the list still in use would be destroyed.
void AlignPanel::Replace(HIMAGELIST& slot, HIMAGELIST list) {
  if (slot == list) return;
  if (slot != nullptr) ImageList_Destroy(slot);
  slot = list;
}

void AlignPanel::SetImages(HIMAGELIST list) {
  Replace(images_, list);
  RepaintButtons();
}
// No repaint here or for the disabled list; the new pictures appear when a button is next drawn.
void AlignPanel::SetHotImages(HIMAGELIST list) { Replace(hot_images_, list); }
void AlignPanel::SetDisabledImages(HIMAGELIST list) { Replace(disabled_images_, list); }

void AlignPanel::SetAutoSize(bool on) {
  auto_size_ = on;
  AlignControls();
}

HWND AlignPanel::AddButton(int id, int image_index, const std::string& caption, int width, int height,
                           bool enabled) {
  HWND button = CreateWindowExW(0, WC_BUTTONW, Widen(caption).c_str(),
                                WS_CHILD | WS_VISIBLE | BS_OWNERDRAW | (enabled ? 0 : WS_DISABLED), 0, 0, width,
                                height, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                GetModuleHandleW(nullptr), nullptr);
  if (button == nullptr) return nullptr;
  auto state = std::make_unique<ButtonState>();
  state->button = button;
  state->image_index = image_index;
  // The subclass keeps a raw pointer to the state. The state is held by unique_ptr, so its address
  // stays the same when buttons_ grows.
  SetWindowSubclass(button, ButtonProc, kButtonSubclassId, reinterpret_cast<DWORD_PTR>(state.get()));
  buttons_.push_back(std::move(state));
  // The button was created at 0,0; this gives it its real place.
  AlignControls();
  return button;
}

void AlignPanel::SetImageIndex(HWND button, int image_index) {
  if (ButtonState* state = StateOf(button)) {
    state->image_index = image_index;
    InvalidateRect(button, nullptr, TRUE);
  }
}

AlignPanel::ButtonState* AlignPanel::StateOf(HWND button) {
  for (auto& state : buttons_) {
    if (state->button == button) return state.get();
  }
  return nullptr;
}

void AlignPanel::RepaintButtons() {
  for (auto& state : buttons_) InvalidateRect(state->button, nullptr, TRUE);
}

void AlignPanel::AlignControls() {
  // Resizing the panel below sends WM_SIZE straight back into this method, and the flag stops that
  // recursion.
  if (aligning_) return;
  aligning_ = true;
  std::vector<HWND> children;
  std::vector<RowItem> items;
  // The walk follows the z-order, which therefore sets the order in the rows. The moves below use
  // SWP_NOZORDER and so leave it unchanged.
  for (HWND child = GetWindow(window_, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    RECT rect;
    GetWindowRect(child, &rect);
    children.push_back(child);
    // Reads the child's own style bit; IsWindowVisible would report false for every child while a
    // parent is hidden.
    items.push_back(RowItem{rect.right - rect.left, rect.bottom - rect.top,
                            (GetWindowLongPtrW(child, GWL_STYLE) & WS_VISIBLE) != 0});
  }
  RECT client;
  GetClientRect(window_, &client);
  const RowLayout layout = LayoutRows(items, client.right - client.left, spacing_);
  // children, items and layout.places share one index, so a child must be added to both vectors in
  // the same pass.
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (!layout.places[i].placed) continue;
    SetWindowPos(children[i], nullptr, layout.places[i].left, layout.places[i].top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (auto_size_ && layout.client_height != client.bottom - client.top) {
    RECT outer;
    GetWindowRect(window_, &outer);
    // SetWindowPos takes the outer height, so the border is added back: outer 54 and client 50
    // give 4, and a layout of 80 becomes 84.
    const int frame = (outer.bottom - outer.top) - (client.bottom - client.top);
    SetWindowPos(window_, nullptr, 0, 0, outer.right - outer.left, layout.client_height + frame,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  aligning_ = false;
}

void AlignPanel::DrawButton(const DRAWITEMSTRUCT& item) {
  ButtonState* state = StateOf(item.hwndItem);
  const bool disabled = (item.itemState & ODS_DISABLED) != 0;
  const bool pressed = (item.itemState & ODS_SELECTED) != 0;
  const bool hot = state != nullptr && state->hot && !disabled;
  HDC dc = item.hDC;
  const RECT& rect = item.rcItem;
  DrawSkinButtonFace(dc, rect, hot, pressed);

  // The picture: disabled list for a disabled button, hot list under the
  // mouse or pressed, the normal list otherwise (each when it is set).
  HIMAGELIST list = images_;
  // A disabled button without a disabled list falls back to the normal one.
  if (disabled && disabled_images_ != nullptr) {
    list = disabled_images_;
  } else if ((hot || pressed) && hot_images_ != nullptr) {
    list = hot_images_;
  }
  // A pressed button moves its picture and caption one pixel right and down.
  const int shift = pressed ? 1 : 0;
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;

  wchar_t caption[128] = {};
  const int length = GetWindowTextW(item.hwndItem, caption, 128);
  HFONT font = SkinFont();
  if (font == nullptr) font = reinterpret_cast<HFONT>(SendMessageW(item.hwndItem, WM_GETFONT, 0, 0));
  HGDIOBJ old_font = font != nullptr ? SelectObject(dc, font) : nullptr;
  TEXTMETRICW metrics = {};
  GetTextMetricsW(dc, &metrics);
  // Room for the picture, one text line and 4 pixels of margin: with a text height of 16 the
  // button must be at least 52 high. A lower button shows its caption only when there is no image
  // list.
  const bool caption_under = length > 0 && height >= kPictureSize + metrics.tmHeight + 4;

  if (list != nullptr && state != nullptr && state->image_index >= 0) {
    // In a button 80 wide the picture starts at (80 - 32) / 2 = 24, or 25 when pressed.
    const int x = rect.left + (width - kPictureSize) / 2 + shift;
    const int y = caption_under ? rect.top + 2 + shift : rect.top + (height - kPictureSize) / 2 + shift;
    ImageList_Draw(list, state->image_index, dc, x, y, ILD_TRANSPARENT);
  }
  if (caption_under || list == nullptr) {
    RECT text = rect;
    if (caption_under) text.top += kPictureSize + 2;
    OffsetRect(&text, shift, shift);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ButtonTextColor(disabled));
    DrawTextW(dc, caption, length, &text, DT_CENTER | DT_SINGLELINE | (caption_under ? DT_TOP : DT_VCENTER));
  }
  // The DC is borrowed from the system, so its earlier font goes back before returning.
  if (old_font != nullptr) SelectObject(dc, old_font);
}

// Watches messages without consuming them: each one goes on to DefSubclassProc, which keeps the
// standard button behaviour.
LRESULT CALLBACK AlignPanel::ButtonProc(HWND button, UINT message, WPARAM wparam, LPARAM lparam,
                                        UINT_PTR subclass_id, DWORD_PTR ref_data) {
  GuardCallback([&] {
    auto* state = reinterpret_cast<ButtonState*>(ref_data);
    switch (message) {
      case WM_MOUSEMOVE:
        // A TME_LEAVE request is used up by one WM_MOUSELEAVE, so it is made on the first move and
        // again only after the mouse has left.
        if (!state->hot) {
          state->hot = true;
          TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE, button, 0};
          TrackMouseEvent(&track);
          InvalidateRect(button, nullptr, FALSE);
        }
        break;
      case WM_MOUSELEAVE:
        state->hot = false;
        InvalidateRect(button, nullptr, FALSE);
        break;
      case WM_ENABLE:
        InvalidateRect(button, nullptr, FALSE);
        break;
      case WM_WINDOWPOSCHANGED: {
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(lparam);
        // AlignControls moves buttons with neither flag set, so its own moves do not post another
        // realign.
        if ((pos->flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW)) != 0) {
          PostMessageW(GetParent(button), kRealignMessage, 0, 0);
        }
        break;
      }
      case WM_NCDESTROY:
        // A subclass has to be removed before its window is gone. The state stays in buttons_
        // until the panel is deleted, which comes later because children are destroyed before
        // their parent's WM_NCDESTROY.
        RemoveWindowSubclass(button, ButtonProc, subclass_id);
        break;
      default:
        break;
    }
  });
  return DefSubclassProc(button, message, wparam, lparam);
}

LRESULT CALLBACK AlignPanel::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return GuardMessageOrDefault(window, message, wparam, lparam, [&]() -> LRESULT {
    if (message == WM_NCCREATE) {
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new AlignPanel(window)));
    }
    auto* panel = reinterpret_cast<AlignPanel*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages that arrive before WM_NCCREATE find no object yet and get default handling.
    if (panel == nullptr) return DefWindowProcW(window, message, wparam, lparam);
    if (message == WM_NCDESTROY) {
      // Cleared before the delete, so later messages and From see no panel instead of a dangling
      // pointer.
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      delete panel;
      return DefWindowProcW(window, message, wparam, lparam);
    }
    return panel->Handle(message, wparam, lparam);
  });
}

LRESULT AlignPanel::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_SIZE:
      // A new width can change where the rows break.
      AlignControls();
      return 0;
    case kRealignMessage:
      AlignControls();
      return 0;
    case WM_ERASEBKGND: {
      RECT rect;
      GetClientRect(window_, &rect);
      HBRUSH brush = CreateSolidBrush(PanelBackColor());
      FillRect(reinterpret_cast<HDC>(wparam), &rect, brush);
      DeleteObject(brush);
      // Nonzero tells Windows the background is done, so it does not erase again.
      return 1;
    }
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
      // Owner-drawn children that AddButton did not create get default handling.
      if (item->CtlType == ODT_BUTTON && StateOf(item->hwndItem) != nullptr) {
        DrawButton(*item);
        return TRUE;
      }
      break;
    }
    case WM_COMMAND:
    case WM_NOTIFY:
      // The buttons belong to the window the panel sits on.
      return SendMessageW(GetParent(window_), message, wparam, lparam);
    default:
      break;
  }
  return DefWindowProcW(window_, message, wparam, lparam);
}

}  // namespace dorvane::win

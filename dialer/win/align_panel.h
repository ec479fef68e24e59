// The align panel (`TAlignPanel`): a child window that lays its visible
// controls out in rows (dialer/row_layout.h), makes itself as high as its
// rows, and holds the three picture lists from which the push buttons on it
// draw their pictures: `Images` (normal), `HotImages` (under the mouse or
// pressed) and `DisabledImages` (disabled). It passes its buttons'
// WM_COMMAND and WM_NOTIFY on to its own parent, so the window it sits on
// handles the clicks as if the buttons were its own.
//
// It realigns when it is resized, when a spacing changes, when a button is
// added, and when one of its controls is shown or hidden.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "row_layout.h"

namespace dorvane::win {

// A picture list from a bitmap strip of 32 x 32 pictures with magenta as the
// transparent colour; nullptr when the bitmap cannot be loaded.
HIMAGELIST LoadPictureList(HINSTANCE instance, int bitmap_id, int picture_size = 32);

class AlignPanel {
 public:
  static constexpr const wchar_t* kClassName = L"DorvaneAlignPanel";

  // Registers the window class (once) and makes a panel; nullptr on failure.
  static AlignPanel* Create(HWND parent, int id, int x, int y, int width, int height);
  // The panel behind a panel window; nullptr for any other window.
  static AlignPanel* From(HWND window);

  HWND Handle() const { return window_; }

  // Spacings: store, then realign (also when unchanged).
  void SetSpacevert(int value);
  void SetSpacehor(int value);
  void SetSpaceleft(int value);
  void SetSpacetop(int value);
  const RowSpacing& Spacing() const { return spacing_; }

  // The panel owns the lists it is given and destroys them with itself or
  // when another list replaces them. Setting `Images` repaints the buttons.
  void SetImages(HIMAGELIST list);
  void SetHotImages(HIMAGELIST list);
  void SetDisabledImages(HIMAGELIST list);
  HIMAGELIST Images() const { return images_; }
  HIMAGELIST HotImages() const { return hot_images_; }
  HIMAGELIST DisabledImages() const { return disabled_images_; }

  // Auto-size (on by default): the panel's height follows its rows.
  void SetAutoSize(bool on);

  // Adds an owner-drawn push button that shows picture `image_index` and
  // carries `caption` (drawn under the picture when the button is high
  // enough, else only its text). Returns the button, nullptr on failure.
  HWND AddButton(int id, int image_index, const std::string& caption, int width, int height,
                 bool enabled = true);
  void SetImageIndex(HWND button, int image_index);

  // Lays the controls out now.
  void AlignControls();

 private:
  struct ButtonState {
    HWND button = nullptr;
    int image_index = -1;
    bool hot = false;
  };

  explicit AlignPanel(HWND window) : window_(window) {}
  ~AlignPanel();
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK ButtonProc(HWND button, UINT message, WPARAM wparam, LPARAM lparam,
                                     UINT_PTR subclass_id, DWORD_PTR ref_data);
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
  void DrawButton(const DRAWITEMSTRUCT& item);
  ButtonState* StateOf(HWND button);
  void RepaintButtons();
  static void Replace(HIMAGELIST& slot, HIMAGELIST list);

  HWND window_;
  RowSpacing spacing_;
  bool auto_size_ = true;
  bool aligning_ = false;
  HIMAGELIST images_ = nullptr;
  HIMAGELIST hot_images_ = nullptr;
  HIMAGELIST disabled_images_ = nullptr;
  std::vector<std::unique_ptr<ButtonState>> buttons_;
};

}  // namespace dorvane::win

// Stay-on-top (`TOnTop`): keeps the program's stay-on-top windows top-most.
// Something may lower them (a modal box that normalises top-most windows,
// another program); the owner window's own handlers call TopMostOnPaint from
// its paint and show handling and TopMostOnDeactivate from its deactivation
// and hide handling, and the stay-on-top windows get their place back.
// It takes over none of the owner's handlers.
#pragma once

#include <windows.h>

namespace dorvane::win {

class TOnTop {
 public:
  // `owner` is a stay-on-top window (WS_EX_TOPMOST); it is kept top-most
  // while this object lives.
  explicit TOnTop(HWND owner);
  ~TOnTop();
  TOnTop(const TOnTop&) = delete;
  TOnTop& operator=(const TOnTop&) = delete;

  void TopMostOnPaint();
  void TopMostOnDeactivate();

  HWND Owner() const { return owner_; }

 private:
  HWND owner_;
};

// Gives every live stay-on-top window of this program that lost its top-most
// state that state back, without activating it or changing its visibility.
void RestoreTopMosts();

}  // namespace dorvane::win

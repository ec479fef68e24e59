/*
 * Handlers of the tray menu and icon, which act on the attached dial window and return quietly
 * while none is attached. Showing and hiding go through Anzeigen1Click and Verbergen1Click, which
 * the double click and the position reset reuse. FormClose saves the dial window's bounds to the
 * settings.
 */
#include "tray_form.h"

#include "mainform.h"

namespace dorvane {

void TForm2::FormCreate() { view_.SetPosition(kOffScreen, kOffScreen); }

void TForm2::Timer1Timer() {
  view_.StopTimer1();
  view_.SetVisible(false);
}

void TForm2::Anzeigen1Click() {
  if (!dial_) return;
  // Stopped before the window is shown, even if it is already visible.
  dial_->StopTimer(TimerId::Timer5);
  auto& view = dial_->view();
  view.SetVisible(true);
  if (view.IsApplicationMinimized()) view.RestoreApplication();
}

void TForm2::Verbergen1Click() {
  if (!dial_) return;
  auto& view = dial_->view();
  if (view.IsVisible()) view.SetVisible(false);
}

void TForm2::Einstellungen1Click() {
  if (dial_) dial_->Optionen1Click();
}

void TForm2::TAPIReset2Click() {
  if (dial_) dial_->ResetTapi();
}

void TForm2::Positionzurcksetzen1Click() {
  if (!dial_) return;
  dial_->view().SetBounds(WindowBounds{kResetLeft, kResetTop, kDefaultWidth, kDefaultHeight});
  settings_.EraseSection("window");
  Anzeigen1Click();
}

void TForm2::Beenden2Click() {
  if (dial_) dial_->Beenden1Click();
}

void TForm2::TrayIcon1DblClick() {
  if (!dial_) return;
  if (dial_->view().IsVisible()) {
    Verbergen1Click();
  } else {
    Anzeigen1Click();
  }
}

void TForm2::FormClose() {
  if (!dial_) return;
  try {
    const WindowBounds bounds = dial_->view().GetBounds();
    // A coordinate at or below kOffScreen is not saved, so a parked window keeps its earlier
    // stored position.
    if (bounds.top > kOffScreen) settings_.WriteInteger("Window", "top", bounds.top);
    if (bounds.left > kOffScreen) settings_.WriteInteger("Window", "left", bounds.left);
    settings_.WriteInteger("Window", "width", bounds.width);
    settings_.WriteInteger("Window", "height", bounds.height);
  } catch (...) {
    // The previous values stay.
  }
}

}  // namespace dorvane

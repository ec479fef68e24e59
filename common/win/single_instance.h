// The single-instance check (`TXJustOne`): a named mutex per application
// title. The first copy claims the mutex and records its own window; a later
// copy finds that very window (by handle, process and class, never by title
// alone), brings it forward and ends.
//
// Call Loaded() first thing in WinMain, before anything is registered with
// COM or DDE; when it returns false, return 0 from WinMain at once.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

namespace dorvane::win {

class XJustOne {
 public:
  explicit XJustOne(std::string title);
  ~XJustOne();
  XJustOne(const XJustOne&) = delete;
  XJustOne& operator=(const XJustOne&) = delete;

  // Bring the running copy's window forward when another copy runs.
  bool SwitchToPrevious = true;
  // Fired (with this component) when another copy runs, before anything else.
  std::function<void(XJustOne&)> AlreadyExist;

  // The check. True: this is the only copy; the mutex is held until this
  // object goes. False: another copy runs, or the mutex could not be made;
  // AlreadyExist has fired and, with SwitchToPrevious, the other copy's
  // recorded window has been brought forward. The caller then ends with
  // exit code 0 without showing anything.
  bool Loaded();

  // The first copy names the window that a later copy brings forward, once
  // that window exists. False when this copy does not own the mutex or the
  // record could not be made.
  bool RecordWindow(HWND window);

  bool OwnsMutex() const { return owns_mutex_; }
  const std::string& Title() const { return title_; }

 private:
  std::string title_;
  HANDLE mutex_handle_ = nullptr;
  HANDLE record_handle_ = nullptr;
  bool owns_mutex_ = false;
};

// Brings forward the window that the running copy of `title` recorded: restored
// when minimised, otherwise raised, then made the foreground window. Returns
// that window, or nullptr when no valid record exists (no copy recorded one,
// the window is gone, or it no longer belongs to the recording process or
// carries another class).
HWND SwitchToRecordedWindow(std::string_view title);

// The recorded window of the running copy of `title` after those checks,
// without touching it; nullptr when there is none.
HWND FindRecordedWindow(std::string_view title);

}  // namespace dorvane::win

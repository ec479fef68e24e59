// What the add-in DLL's Windows parts share: the module handle, the process's
// add-in state, the COM sinks and connections, and the user interface.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "addin_object.h"
#include "com_ids.h"
#include "win/inproc_server.h"

namespace dorvane::comaddin::win {

extern HINSTANCE g_instance;

GUID ToGuid(const Guid& id);

// The add-in state of this host process, made on first use.
AddinProcess& Process();

// A new add-in object T with its COM identity (reference count 1).
IUnknown* NewAddinObject();

// Advises COM sinks of our own on the host's connection points.
class ComConnector final : public EventConnector {
 public:
  std::unique_ptr<Advice> Advise(const late::ObjectPtr& source, const Guid& iid,
                                 const std::shared_ptr<SinkBase>& sink) override;
};

// Whether the object (behind the gate or not) answers the interface.
bool Implements(const late::ObjectPtr& object, const Guid& iid);
// Whether both are the same host object (one IUnknown).
bool SameObject(const late::ObjectPtr& a, const late::ObjectPtr& b);

// The message boxes and the input box of the add-in.
class WinUi final : public AddinUi {
 public:
  void ShowError(const std::string& text) override;
  void ShowMessage(const std::string& text) override;
  std::string InputBox(const std::string& title, const std::string& prompt) override;
};

// The number chooser, modal over the host's window; the form's handlers run
// on its state.
void ShowChooser(AddinProcess& process, TForm1& form);

// The chooser form's timers and the add-in's posted work, on a message-only
// window of the add-in made on first need. The window keeps the DLL loaded
// while it lives; Stop destroys it, so nothing queued reaches an unloaded
// add-in.
class WindowClock final : public AddinClock {
 public:
  explicit WindowClock(std::function<void(AddinTimer)> tick) : tick_(std::move(tick)) {}
  WindowClock(const WindowClock&) = delete;
  WindowClock& operator=(const WindowClock&) = delete;

  void SetEnabled(AddinTimer timer, bool enabled) override;
  void Post(std::function<void()> work) override;
  void Later(std::function<void()> work) override;
  void Stop() override;

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  HWND Window();

  std::function<void(AddinTimer)> tick_;
  HWND window_ = nullptr;
  std::unique_ptr<addincore::win::LiveObject> live_;
  bool armed_[2] = {false, false};
  std::deque<std::function<void()>> queue_;
  std::function<void()> later_;
};

// The dial icon's picture and mask as picture objects.
late::Value DialPicture();
late::Value DialMask();

}  // namespace dorvane::comaddin::win

// What the add-in DLL's Windows parts share: the module handle, the process's
// add-in state, the COM sinks and connections, and the user interface.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <memory>
#include <string>

#include "addin_object.h"
#include "com_ids.h"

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

// The dial icon's picture and mask as picture objects.
late::Value DialPicture();
late::Value DialMask();

}  // namespace dorvane::comaddin::win

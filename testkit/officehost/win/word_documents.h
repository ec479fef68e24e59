// Word's document windows as the control tool opens, switches and closes
// them, with the events Word raises on its Application (ApplicationEvents2),
// and the clipboard that Selection.Copy writes to.
#pragma once

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "dispatchkit.h"
#include "host_log.h"
#include "object_model.h"

namespace dorvane::officehost {

class WordDocuments {
 public:
  // `application` is Word's Application, the event source.
  WordDocuments(ObjectModel& model, HostLog& log, dispatchkit::Ref<dispatchkit::Object> application);
  ~WordDocuments();
  WordDocuments(const WordDocuments&) = delete;
  WordDocuments& operator=(const WordDocuments&) = delete;

  // document new [<name>] | open <name> | switch <name> | close <name>;
  // the reply starts with "ok" or "error: ".
  std::string command(const std::string& rest);
  // Once the add-ins are connected, Word shows its first document.
  void started();
  // Word ends: Quit, before the add-ins hear of the shutdown.
  void quit();

 private:
  // Raises one event on every advised sink; `args` in the event's order.
  void raise(DISPID id, const char* event, const std::vector<VARIANT>& args);
  // WindowActivate(Doc, Wn) for the active document, then DocumentChange.
  void shown();
  std::string close(const std::string& name);
  // Selection.Copy: the text as CF_UNICODETEXT; then, when the world says
  // so ("word": {"clipboardBusy": <ms>}), another holder keeps the clipboard
  // open for that long. An error text, empty on success.
  std::string copy(const std::string& text);
  void end_hold();

  ObjectModel& model_;
  HostLog& log_;
  dispatchkit::Ref<dispatchkit::Object> application_;
  HWND owner_ = nullptr;  // the clipboard's owner window
  HANDLE hold_over_ = nullptr;
  std::thread holder_;
};

}  // namespace dorvane::officehost

// The add-in's answers to Outlook's and Word's events: two entries (dial and
// disconnect) in the context menu of one selected mail, contact or journal
// item, a bar for every new Outlook explorer, Word's bar after each document
// change, and the bar state saved when Outlook's first explorer closes or
// Word quits.
#include "addin_object.h"

namespace dorvane::comaddin {

namespace {

using late::ObjectPtr;
using late::Value;

constexpr int kControlButton = 1;  // msoControlButton

// Folders whose items get the entries, by their default item type.
constexpr long long kMailFolder = 0;
constexpr long long kContactFolder = 2;
constexpr long long kJournalFolder = 4;

struct EntrySpec {
  const char* caption_de;
  const char* caption_en;
  int style;  // 3 icon and caption, 2 caption only
  int face_id;
  const char* tag;
};

const EntrySpec kDialEntry = {"Mit Dorvane anrufen", "Dial with Dorvane", 3, 1005, "1006"};
const EntrySpec kDisconnectEntry = {"Gespräch trennen", "Disconnect call", 2, 1007, "1008"};

late::Object& Need(const ObjectPtr& object) {
  if (!object) throw late::Error(late::kTypeMismatch, "There is no object.");
  return *object;
}

// A button added at the end of the menu.
ObjectPtr AddButton(late::Object& controls) { return controls.Call("Add", {Value::Of(kControlButton)}).ToObject(); }

void SetLook(late::Object& entry, const EntrySpec& look, bool english) {
  const char* caption = english ? look.caption_en : look.caption_de;
  entry.Put("Caption", Value::Of(caption));
  entry.Put("Style", Value::Of(look.style));
  entry.Put("Visible", Value::Of(true));
  entry.Put("FaceId", Value::Of(look.face_id));
  entry.Put("Tag", Value::Of(look.tag));
  entry.Put("TooltipText", Value::Of(caption));
}

void SaveTrackedBar(AddinProcess& process) {
  try {
    if (process.TrackedBar) SaveBarState(process, process.TrackedBar);
  } catch (...) {
    // What was written stays; the host goes on closing.
  }
}

// An event arms the timer; a failure is ignored.
void ArmTimer(AddinProcess& process, AddinTimer timer) {
  try {
    if (process.ports.clock) process.ports.clock->SetEnabled(timer, true);
  } catch (...) {
  }
}

// A tick disarms its timer first; it has work only while the add-in stays.
bool TickDue(AddinProcess& process, AddinTimer timer) {
  if (process.ports.clock) process.ports.clock->SetEnabled(timer, false);
  return !process.ShuttingDown;
}

// The new window object's bar, built from the host application.
void BuildWindowBar(AddinProcess& process, T& window) {
  window.FApplication = process.host_application;
  window.CreateCmdBarOL();
}

}  // namespace

// ---- the item context menu ----

void AddinProcess::OutlookApplicationEvents_111ItemContextMenuDisplay(const ObjectPtr& CommandBar,
                                                                      const ObjectPtr& Selection) {
  // A new menu: a close still on its way belongs to the one before.
  ++context_menu_;
  close_waiting_ = false;
  // The previous menu's entries are still there (its close never came, or
  // has not run yet): they go first.
  RemoveContextEntries();

  if (Need(Selection).Get("Count").ToInteger() != 1) return;
  const ObjectPtr folder =
      Need(Need(host_application).Call("ActiveExplorer").ToObject()).Get("CurrentFolder").ToObject();
  if (folder->Get("DefaultItemType").ToInteger() != kMailFolder &&
      folder->Get("DefaultItemType").ToInteger() != kContactFolder &&
      folder->Get("DefaultItemType").ToInteger() != kJournalFolder) {
    return;
  }

  const ObjectPtr menu = connection ? connection->gate.Wrap(CommandBar) : CommandBar;
  const ObjectPtr controls = Need(menu).Get("Controls").ToObject();
  const bool in_english = english();
  // Kept before its look is set: an entry that refuses a setting is still
  // removed at the close.
  Fbutton7.button = Control = AddButton(*controls);
  SetLook(*Control, kDialEntry, in_english);
  try {
    Control->Put("Picture", ports.dial_picture());
    Control->Put("Mask", ports.dial_mask());
  } catch (...) {
    // The entry works without its icon.
  }
  Fbutton8.button = Control = AddButton(*controls);
  SetLook(*Control, kDisconnectEntry, in_english);

  ConnectEntry(Fbutton7, &AddinProcess::CommandBarButtonClick7);
  ConnectEntry(Fbutton8, &AddinProcess::CommandBarButtonClick8);
}

void AddinProcess::ConnectEntry(BarButton& entry, void (AddinProcess::*handler)(const ObjectPtr&, bool&)) {
  try {
    entry.sink = std::make_shared<TEventSink>([this, handler](const ObjectPtr& ctrl, bool& cancel) {
      // While the click runs (a chooser open, a call to Dorvane waiting), a
      // close that comes due waits for it.
      struct Running {
        AddinProcess& process;
        explicit Running(AddinProcess& p) : process(p) { ++process.entry_clicks_running_; }
        ~Running() {
          if (--process.entry_clicks_running_ > 0 || !process.close_waiting_) return;
          process.close_waiting_ = false;
          try {
            if (process.ports.clock) {
              AddinProcess* p = &process;
              process.ports.clock->Post([p, menu = p->context_menu_] { p->FinishContextMenuClose(menu); });
            }
          } catch (...) {
          }
        }
      } running(*this);
      (this->*handler)(ctrl, cancel);
    });
    entry.cookie = ports.connector->Advise(entry.button, iid::kCommandBarButtonEvents, entry.sink);
  } catch (...) {
    // The entry shows and does nothing.
  }
}

void AddinProcess::OutlookApplicationEvents_111ContextMenuClose() {
  // Nothing of ours in the menu that closed (another kind of menu, or one
  // that got no entries).
  if (!Fbutton7.button && !Fbutton8.button) return;
  // Never here, nor at the next round of the message queue: the host may
  // deliver the click on an entry after this, even after running its queue.
  try {
    if (ports.clock) ports.clock->Later([this, menu = context_menu_] { FinishContextMenuClose(menu); });
  } catch (...) {
  }
}

void AddinProcess::FinishContextMenuClose(unsigned menu) {
  if (menu != context_menu_) return;  // a later menu took over, with its own close
  if (entry_clicks_running_ > 0) {
    close_waiting_ = true;  // the click's return brings it back
    return;
  }
  RemoveContextEntries();
}

void AddinProcess::RemoveContextEntries() {
  for (BarButton* entry : {&Fbutton7, &Fbutton8}) {
    try {
      if (entry->cookie) entry->cookie->Unadvise();
      if (entry->button) entry->button->Call("Delete", {Value::Of(false)});
    } catch (...) {
    }
    // Gone, whatever the host said.
    entry->cookie.reset();
    entry->button.reset();
    entry->sink.reset();
  }
  Control.reset();
}

void AddinProcess::CommandBarButtonClick8(const ObjectPtr&, bool&) { Command("disconnect"); }

// ---- new windows ----

void AddinProcess::OutlookExplorersEvents1NewExplorer() { ArmTimer(*this, AddinTimer::Timer2); }
void AddinProcess::WordApplicationEvents21DocumentChange() { ArmTimer(*this, AddinTimer::Timer3); }

void AddinProcess::Timer2Timer() {
  try {
    if (!TickDue(*this, AddinTimer::Timer2)) return;
    // The bar goes into the explorer active now; the earlier explorers keep
    // theirs, and their objects stay with them.
    outlook_windows.push_back(std::make_shared<T>(*this));
    BuildWindowBar(*this, *outlook_windows.back());
  } catch (...) {
  }
}

void AddinProcess::Timer3Timer() {
  try {
    if (!TickDue(*this, AddinTimer::Timer3)) return;
    // Word has one bar for all its windows: the new object takes it over.
    // The old one's clicks are let go first, so a click reaches one object;
    // a click of the old one that still runs keeps it until it returns.
    if (const std::shared_ptr<T> previous = std::move(word_window)) previous->ButtonsDown(false);
    word_window = std::make_shared<T>(*this);
    BuildWindowBar(*this, *word_window);
  } catch (...) {
  }
}

// ---- saving the bar state ----

void AddinProcess::OutlookExplorerEvents_101Close() { SaveTrackedBar(*this); }
void AddinProcess::WordApplicationEvents21Quit() { SaveTrackedBar(*this); }

// ---- tear-down ----

void AddinProcess::WindowsDown() {
  try {
    if (ports.clock) ports.clock->Stop();
  } catch (...) {
  }
  ++context_menu_;  // a close still queued finds nothing to do
  close_waiting_ = false;
  RemoveContextEntries();
  // The later windows keep their bars and buttons; their clicks reach the
  // add-in no more.
  std::vector<std::shared_ptr<T>> windows = std::move(outlook_windows);
  outlook_windows.clear();
  if (word_window) windows.push_back(std::move(word_window));
  word_window.reset();
  for (const std::shared_ptr<T>& window : windows) window->ButtonsDown(false);
}

}  // namespace dorvane::comaddin

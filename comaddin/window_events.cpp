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

struct EntryLook {
  const char* caption_de;
  const char* caption_en;
  int style;  // 3 icon and caption, 2 caption only
  int face_id;
  const char* tag;
};

const EntryLook kDialEntry = {"Mit Dorvane anrufen", "Dial with Dorvane", 3, 1005, "1006"};
const EntryLook kDisconnectEntry = {"Gespräch trennen", "Disconnect call", 2, 1007, "1008"};

late::Object& Need(const ObjectPtr& object) {
  if (!object) throw late::Error(late::kTypeMismatch, "There is no object.");
  return *object;
}

// A button added at the end of the menu.
ObjectPtr AddButton(late::Object& controls) { return controls.Call("Add", {Value::Of(kControlButton)}).ToObject(); }

void SetLook(late::Object& entry, const EntryLook& look, bool english) {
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

void AddinProcess::OutlookExplorersEvents1NewExplorer(const ObjectPtr& Explorer) {
  // Its bar goes into this explorer, active or not at the tick (one made by
  // Explorers.Add shows later, if at all).
  announced_explorers.push_back(Explorer && connection ? connection->gate.Wrap(Explorer) : Explorer);
  ArmTimer(*this, AddinTimer::Timer2);
}

void AddinProcess::WordApplicationEvents21DocumentChange() { ArmTimer(*this, AddinTimer::Timer3); }

void AddinProcess::Timer2Timer() {
  const std::vector<ObjectPtr> announced = std::move(announced_explorers);
  announced_explorers.clear();
  try {
    if (!TickDue(*this, AddinTimer::Timer2)) return;
    // Each announced explorer gets its bar; the earlier explorers keep
    // theirs, and their objects stay with them.
    for (const ObjectPtr& announced_explorer : announced) {
      try {
        // An event that named no explorer: the one active now.
        BuildExplorerBar(announced_explorer ? announced_explorer
                                            : Need(host_application).Call("ActiveExplorer").ToObject());
      } catch (...) {
      }
    }
  } catch (...) {
  }
}

void AddinProcess::BuildExplorerBar(const ObjectPtr& explorer) {
  if (!explorer) return;
  const std::shared_ptr<T> previous = WindowOf(explorer);
  // An explorer announced again (or already served since the connection):
  // its buttons answer already and get no second set of click sinks.
  if (previous && previous->ConnectedClicks() == static_cast<int>(previous->FButtons.size())) return;
  auto fresh = std::make_shared<T>(*this);
  fresh->explorer = explorer;
  const std::shared_ptr<T> serving = Replace(previous, fresh);
  if (serving != fresh) return;
  std::erase(outlook_windows, previous);
  outlook_windows.push_back(fresh);
}

std::shared_ptr<T> AddinProcess::WindowOf(const ObjectPtr& explorer) {
  if (!ports.same_object) return nullptr;
  for (auto it = outlook_windows.rbegin(); it != outlook_windows.rend(); ++it) {
    if ((*it)->explorer && ports.same_object((*it)->explorer, explorer)) return *it;
  }
  const std::shared_ptr<T> connected = connected_window.lock();
  if (connected && connected->explorer && ports.same_object(connected->explorer, explorer)) return connected;
  return nullptr;
}

std::shared_ptr<T> AddinProcess::Replace(const std::shared_ptr<T>& previous, std::shared_ptr<T> fresh) {
  fresh->FApplication = host_application;
  fresh->CreateCmdBarOL();
  // A build that stopped on a failure leaves the previous object in service
  // when that one has more working buttons: the fresh one lets go of what it
  // connected, so every button keeps one click sink.
  if (previous && fresh->ConnectedClicks() < previous->ConnectedClicks()) {
    fresh->ButtonsDown(false);
    return previous;
  }
  // Taken over: the previous object's clicks go (a click of it that still
  // runs keeps it until it returns).
  if (previous) previous->ButtonsDown(false);
  return fresh;
}

void AddinProcess::Timer3Timer() {
  try {
    if (!TickDue(*this, AddinTimer::Timer3)) return;
    // Word has one bar for all its windows: a new object takes it over.
    word_window = Replace(word_window, std::make_shared<T>(*this));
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
  announced_explorers.clear();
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

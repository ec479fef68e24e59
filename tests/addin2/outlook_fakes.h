// Office, CDO, ADSI and ADO as the scripted late-bound fake plays them for the
// Dial command's tests: an Outlook with an explorer, an inspector, folders and
// items; an address book; a directory; a Dorvane.Cdialer; and a dialog UI
// that picks an entry or cancels.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "addin_module.h"
#include "dialogs.h"
#include "late_bound_fake.h"
#include "outlook_store_fake.h"

namespace dorvane::addin2::testing {

using late::FakeBinder;
using late::FakeObject;
using late::FakeScript;
using late::Value;
using Props = std::map<std::string, Value>;

class RecordingUi : public AddinUi, public SelectionUi {
 public:
  void SetTimer1(bool) override {}
  void ShowInfo(const std::string& text) override { infos.push_back(text); }
  std::string ShowChooser(const NumberChoice& choice) override {
    choosers.push_back(choice);
    if (while_open) while_open();
    if (pick < 0 || pick >= static_cast<int>(choice.memo1.size())) return {};
    return ChosenNumberFromLine(choice.memo1[pick]);
  }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }

  int pick = 0;  // the entry the user picks; -1 cancels
  std::function<void()> while_open;  // runs while the chooser is open
  std::vector<NumberChoice> choosers;
  std::vector<std::string> messages;
  std::vector<std::string> infos;
};

class OfficeFixture {
 public:
  OfficeFixture();

  // An item with these properties (names as Outlook's); "Sender" for an
  // Exchange sender's address is made by ExchangeSender.
  std::shared_ptr<FakeObject> Item(const std::string& kind, const Props& props) { return store.Item(kind, props); }
  // A contact: its twelve telephone fields empty unless given.
  std::shared_ptr<FakeObject> Contact(const Props& props) { return store.Contact(props); }
  static const std::vector<std::string>& TelephoneFields();
  static Value ExchangeSender(const std::shared_ptr<FakeScript>& script, const std::string& smtp);
  // A folder of contacts that Find searches by e-mail address.
  std::shared_ptr<FakeObject> Folder(long long default_item_type, std::vector<std::shared_ptr<FakeObject>> items) {
    return store.Folder(default_item_type, std::move(items));
  }

  // The explorer's selection and current folder; the inspector's item.
  void SelectInExplorer(std::vector<std::shared_ptr<FakeObject>> items, std::shared_ptr<FakeObject> folder);
  void OpenInInspector(std::shared_ptr<FakeObject> item);

  // Address book: a message by entry id whose sender entry has these fields.
  void AddressBook(const std::string& message_id, std::map<long long, std::string> fields) {
    store.AddressBook(message_id, "", std::move(fields));
  }
  // Directory: the row the query returns (column name -> value), by query.
  std::map<std::string, std::vector<std::pair<std::string, Value>>> directory;
  std::string naming_context = "DC=example,DC=com";
  std::vector<std::string> queries;
  std::vector<std::string> connection_strings;

  TAddInModule& Module(Host host = Host::Outlook);
  // The calls of the Cdialer stand-in, in order.
  std::vector<std::string> DialerCalls() const;
  std::vector<std::string> LogTexts() const;  // the log without its time stamps

  std::shared_ptr<FakeScript> script = std::make_shared<FakeScript>();
  // The contact folders, the extra folders key and the address book.
  addincore::testing::OutlookStore store{script};
  MemorySettingsBackend backend;
  SettingsStore settings{backend};
  std::shared_ptr<MemorySettingsBackend>& folders_key = store.folders_key;
  bool& folders_key_fails = store.folders_key_fails;
  FakeBinder binder{script};
  RecordingUi ui;
  std::string active_window = "explorer";  // "explorer", "inspector" or "none"
  bool has_explorer = true;
  std::shared_ptr<FakeObject> explorer_folder;
  std::vector<std::shared_ptr<FakeObject>> selection;
  std::shared_ptr<FakeObject> inspector_item;
  std::shared_ptr<FakeObject> app;
  std::shared_ptr<FakeObject> explorer;
  std::shared_ptr<FakeObject> inspector;
  std::shared_ptr<FakeObject>& default_contacts = store.default_contacts;
  std::map<std::string, std::shared_ptr<FakeObject>>& folders_by_id = store.folders_by_id;  // entry id + "|" + store id
  int& sessions_created = store.sessions_created;
  int dialers_created = 0;
  std::unique_ptr<TAddInModule> module;
};

}  // namespace dorvane::addin2::testing

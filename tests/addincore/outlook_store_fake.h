// Outlook's contact folders and CDO's address book as the scripted late-bound
// fake plays them, for the tests of the shared look-ups and of the add-ins
// that use them: a "MAPI" namespace with a default contacts folder and extra
// folders by id, the extra folders key, contacts found by Find on their
// addresses, and a MAPI.Session with messages and their senders' entries.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "late_bound_fake.h"
#include "outlook_lookup.h"
#include "settings_store.h"

namespace dorvane::addincore::testing {

using late::FakeBinder;
using late::FakeObject;
using late::FakeScript;
using late::Value;
using Props = std::map<std::string, Value>;

class OutlookStore {
 public:
  explicit OutlookStore(std::shared_ptr<FakeScript> script);

  // Answers GetNameSpace("MAPI") on the application.
  void AttachTo(FakeObject& application);
  // Registers "MAPI.Session" on the binder.
  void RegisterCdo(FakeBinder& binder);

  std::shared_ptr<FakeObject> Item(const std::string& kind, const Props& props);
  // A contact: its twelve telephone fields empty unless given.
  std::shared_ptr<FakeObject> Contact(const Props& props);
  // A folder whose Items' Find matches the three address properties as
  // Outlook does: a contact without an address matches an empty one.
  std::shared_ptr<FakeObject> Folder(long long default_item_type, std::vector<std::shared_ptr<FakeObject>> items);
  // An address-book message by entry id: its sender's address and the
  // fields of its sender's entry.
  void AddressBook(const std::string& message_id, const std::string& address, std::map<long long, std::string> fields);
  FoldersKeyOpener Opener();

  std::shared_ptr<FakeScript> script;
  std::shared_ptr<FakeObject> ns;
  std::shared_ptr<FakeObject> default_contacts;
  std::map<std::string, std::shared_ptr<FakeObject>> folders_by_id;  // entry id + "|" + store id
  std::shared_ptr<MemorySettingsBackend> folders_key = std::make_shared<MemorySettingsBackend>();
  bool folders_key_fails = false;
  std::map<std::string, std::shared_ptr<FakeObject>> messages;
  std::map<std::string, std::shared_ptr<FakeObject>> address_entries;
  int sessions_created = 0;
  int logons_failing = 0;  // the next logons that fail
};

// The fake's calls of one member ("Items.Find", any case), in order.
std::vector<std::string> CallsOf(const FakeScript& script, const std::string& kind_and_member);

}  // namespace dorvane::addincore::testing

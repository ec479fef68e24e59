// The shared look-ups over the late-bound fake: the contact search over the
// default and the extra folders, the fields of contacts and address-book
// entries with their labels, the CDO session's logon and the messages.
#include "outlook_lookup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "outlook_store_fake.h"

namespace dorvane::addincore {
namespace {

using ::testing::ElementsAre;
using testing::CallsOf;
using testing::OutlookStore;
using late::Value;

std::vector<std::string> Lines(const std::vector<LabelledValue>& fields) {
  std::vector<std::string> out;
  for (const auto& f : fields) out.push_back(f.Line());
  return out;
}

class LookupTest : public ::testing::Test {
 protected:
  LookupTest() { store.AttachTo(*app); }
  late::ObjectPtr Find(const std::string& address) { return FindContact(*app, store.Opener(), address); }
  std::vector<std::string> FolderCalls() const { return CallsOf(*script, "NameSpace.GetFolderFromID"); }

  std::shared_ptr<late::FakeScript> script = std::make_shared<late::FakeScript>();
  std::shared_ptr<late::FakeObject> app = late::FakeObject::Make("Application", script);
  OutlookStore store{script};
};

TEST(FilterTest, TheAddressStaysOneLiteralValue) {
  EXPECT_EQ(OutlookFilter("Email1Address", "a\"b@x.com"), "[Email1Address] = \"a\"\"b@x.com\"");
  EXPECT_EQ(OutlookFilter("Email3Address", "\""), "[Email3Address] = \"\"\"\"");
}

TEST_F(LookupTest, FolderCountDecidesWhichExtraFoldersAreSearched) {
  struct Case {
    const char* count;  // nullptr: absent
    int default_finds;
    int extra_folders;
  } cases[] = {
      {nullptr, 3, 1}, {"-2", 0, 0}, {"-1", 3, 0}, {"2", 3, 3}, {"2147483647", 3, kMaxExtraFolder + 1},
      {"99999999999", 3, 1},  // out of the integer's range: the default
  };
  for (const auto& c : cases) {
    *store.folders_key = MemorySettingsBackend();
    if (c.count) store.folders_key->Write("Outlook", "folder_count", c.count);
    script->calls.clear();
    EXPECT_EQ(Find("eve@example.com"), nullptr);
    EXPECT_EQ(static_cast<int>(FolderCalls().size()), c.extra_folders) << (c.count ? c.count : "absent");
    // The extra folders here cannot be opened: only the default one is searched.
    EXPECT_EQ(static_cast<int>(CallsOf(*script, "Items.Find").size()), c.default_finds)
        << (c.count ? c.count : "absent");
  }
}

TEST_F(LookupTest, ExtraFoldersAreOpenedByTheirIdsAndAFailingPassGoesOn) {
  auto anna = store.Contact({{"FileAs", Value::Of("Berg, Anna")}, {"Email2Address", Value::Of("anna@example.com")}});
  store.folders_by_id["E2|S2"] = store.Folder(2, {anna});
  store.folders_key->Write("Outlook", "folder_count", "2");
  store.folders_key->Write("Outlook", "entryID0", "E-gone");
  store.folders_key->Write("Outlook", "storeID0", "S0");
  store.folders_key->Write("Outlook", "entryID2", "E2");
  store.folders_key->Write("Outlook", "storeID2", "S2");
  EXPECT_EQ(Find("anna@example.com"), anna);
  EXPECT_THAT(FolderCalls(), ElementsAre("NameSpace.GetFolderFromID(\"E-gone\", \"S0\") !! The folder could not be found.",
                                         "NameSpace.GetFolderFromID(\"\", \"\") !! The folder could not be found.",
                                         "NameSpace.GetFolderFromID(\"E2\", \"S2\") -> <object>"));
  // Found by the second filter: the third is not tried, and the walk stops.
  EXPECT_EQ(CallsOf(*script, "Items.Find").back(), "Items.Find(\"[Email2Address] = \"anna@example.com\"\") -> <object>");
}

TEST_F(LookupTest, AFailingFilterOrAnUnreadableNameTriesTheNext) {
  auto nameless = store.Item("DistListItem", {{"Email1Address", Value::Of("team@example.com")}});
  auto bob = store.Contact({{"FileAs", Value::Of("Bob")}, {"Email3Address", Value::Of("team@example.com")}});
  store.default_contacts = store.Folder(2, {nameless, bob});
  script->Fail("Items.Find", "The filter is not valid.");
  EXPECT_EQ(Find("team@example.com"), nullptr);  // every filter failed: no contact, no failure
  script->Unfail("Items.Find");
  EXPECT_EQ(Find("team@example.com"), bob);
}

TEST_F(LookupTest, AnEmptyAddressRunsNoFind) {
  // Outlook's [Email1Address] = "" matches a contact without an address.
  store.default_contacts = store.Folder(2, {store.Contact({{"FileAs", Value::Of("Stranger")}})});
  EXPECT_EQ(Find(""), nullptr);
  EXPECT_TRUE(CallsOf(*script, "Items.Find").empty());
}

TEST_F(LookupTest, WhatTheSearchCannotDoWithoutIsThrown) {
  store.folders_key_fails = true;
  EXPECT_THROW(Find("eve@example.com"), late::Error);
  store.folders_key_fails = false;
  script->Fail("NameSpace.GetDefaultFolder", "No store.");
  EXPECT_THROW(Find("eve@example.com"), late::Error);
  EXPECT_THROW(FindContact(*app, nullptr, "eve@example.com"), late::Error);
}

TEST(FieldsTest, ContactFieldsInTableOrderWithEitherLabels) {
  auto script = std::make_shared<late::FakeScript>();
  OutlookStore store(script);
  auto contact = store.Contact({{"PagerNumber", Value::Of("9")},
                                {"CarTelephoneNumber", Value::Of("3")},
                                {"BusinessTelephoneNumber", Value::Of("1")},
                                {"PrimaryTelephoneNumber", Value::Of("2")},
                                {"ISDNNumber", Value::Of("4")}});
  const std::span<const ContactField> eleven = std::span(ContactFields()).first(kContactFieldsWithoutPager);
  EXPECT_THAT(Lines(ReadContactFields(*contact, eleven, false, ContactLabels::Resolved)),
              ElementsAre("Geschäft: 1", "Hauptnr.: 2", "Auto.: 3", "ISDN.: 4"));
  EXPECT_THAT(Lines(ReadContactFields(*contact, eleven, false, ContactLabels::Selected)),
              ElementsAre("Geschäft: 1", "Haupt Nr.: 2", "Auto: 3", "ISDN: 4"));
  EXPECT_THAT(Lines(ReadContactFields(*contact, ContactFields(), true, ContactLabels::Selected)),
              ElementsAre("Office: 1", "Main no.: 2", "Car: 3", "ISDN: 4", "Pager: 9"));
  script->Fail("ContactItem.CarTelephoneNumber", "The property is not available.");
  EXPECT_THROW(ReadContactFields(*contact, eleven, false, ContactLabels::Resolved), late::Error);
}

TEST(FieldsTest, AddressEntryFieldsSkipWhatCannotBeRead) {
  auto script = std::make_shared<late::FakeScript>();
  OutlookStore store(script);
  store.AddressBook("M", "a@b", {{0x3A1C001E, "0171 1"}, {0x3A08001E, "0711 2"}, {0x3A09001E, ""}, {0x3A21001E, "55"}});
  auto& entry = *store.address_entries.at("AB-M");
  const auto six = std::span(AddressBookFields()).first(kAddressBookFieldsWithoutPager);
  EXPECT_THAT(Lines(ReadAddressEntryFields(entry, six, false)), ElementsAre("Geschäft: 0711 2", "Mobil: 0171 1"));
  EXPECT_THAT(Lines(ReadAddressEntryFields(entry, AddressBookFields(), true)),
              ElementsAre("Office: 0711 2", "Mobile: 0171 1", "Pager: 55"));
  // A library that hands out the field's value itself.
  auto plain = late::FakeObject::Make("AddressEntry", script);
  plain->Getter("Fields", [](const late::Args& a) { return Value::Of(a.at(0).ToInteger() == 0x3A2E001E ? "12" : ""); });
  EXPECT_THAT(Lines(ReadAddressEntryFields(*plain, six, false)), ElementsAre("Sekretariat: 12"));
}

TEST(CdoTest, TheSessionIsKeptOnlyOnceLoggedOn) {
  auto script = std::make_shared<late::FakeScript>();
  late::FakeBinder binder(script);
  OutlookStore store(script);
  store.RegisterCdo(binder);
  store.logons_failing = 1;
  late::ObjectPtr session;
  EXPECT_THROW(LoggedOnCdoSession(binder, session), late::Error);
  EXPECT_EQ(session, nullptr);
  EXPECT_NE(LoggedOnCdoSession(binder, session), nullptr);
  const late::ObjectPtr kept = session;
  EXPECT_EQ(LoggedOnCdoSession(binder, session), kept);
  EXPECT_EQ(store.sessions_created, 2);
  EXPECT_THAT(CallsOf(*script, "Session.Logon"),
              ElementsAre("Session.Logon(\"\", \"\", True, False) !! The profile could not be opened.",
                          "Session.Logon(\"\", \"\", True, False) -> Empty"));
}

TEST(MessagesTest, TheFourTextsInBothLanguages) {
  struct Case {
    std::string text, german, english;
  } cases[] = {
      {"M1", "Keine Nummer in Mail Adressbuch gefunden für Doe, Jo\rjo@x", "No number found in addressbook for Doe, Jo\rjo@x"},
      {"M2", "Keine Nummer in Mail Adressbuch/Outlook gefunden für Jo\rjo@x", "No number found in Addressbook/Outlook for Jo\rjo@x"},
      {"M3", "Jo konnte nicht aufgelöst werden.\rjo@x", "Jo could not be resolved.\rjo@x"},
      {"M4", "Keine Nummer in Kontakt gefunden für Jo", "No no. found in Contact for Jo"},
  };
  for (bool english : {false, true}) {
    const std::string got[] = {NoNumberInAddressBookText(english, "Doe, Jo", "jo@x"),
                               NoNumberFoundText(english, "Jo", "jo@x"), NotResolvedText(english, "Jo", "jo@x"),
                               NoNumberInContactText(english, "Jo")};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(got[i], english ? cases[i].english : cases[i].german) << cases[i].text;
  }
}

}  // namespace
}  // namespace dorvane::addincore

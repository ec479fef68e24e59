// The Dial command over a fake Office host: Outlook mails (the sender name,
// the subject number, the address entry through CDO or the security
// wrapper, the contact search, the messages), selected contacts and journal
// entries, Word's copy and Excel's cell, and the context menu's entry point.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "addin_object.h"
#include "host_gate.h"
#include "office_fakes.h"
#include "outlook_store_fake.h"

namespace dorvane::comaddin {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using addincore::testing::CallsOf;
using addincore::testing::OutlookStore;
using addincore::testing::Props;
using late::FakeObject;
using late::Value;
using testing::FakeConnector;
using testing::FakeOffice;
using testing::FakeUi;

struct Shown {
  std::string panel;
  std::vector<std::string> lines;
  int index;
};

std::vector<std::string> Dialled(const std::string& name, const std::string& number) {
  return {"Cdialer.dialname = \"" + name + "\"", "Cdialer.dialnumber = \"" + number + "\"",
          "Cdialer.makecall() -> Empty"};
}

class DialTest : public ::testing::Test {
 protected:
  DialTest() { binder.Register("dorvane.cdialer", [this] { return testing::MakeDialer(script); }); }

  // Connects the add-in to a host of this name.
  void Start(const std::string& host = "Outlook") {
    addin.reset();
    process.reset();
    office = std::make_unique<FakeOffice>(script, host);
    if (office->explorer) {
      office->explorer->Getter("CurrentFolder", [this](const late::Args&) { return Value::Of(late::ObjectPtr(folder)); });
      office->explorer->Getter("Selection", [this](const late::Args&) {
        auto selection = FakeObject::Make("Selection", script);
        auto items = selected;
        selection->Getter("Item", [items](const late::Args& a) -> Value {
          const auto n = a.at(0).ToInteger();
          if (n < 1 || n > static_cast<long long>(items.size())) throw late::Error(late::kFailed, "Array index out of bounds.");
          return Value::Of(late::ObjectPtr(items[static_cast<std::size_t>(n - 1)]));
        });
        return Value::Of(late::ObjectPtr(selection));
      });
      store.AttachTo(*office->application);
    }
    store.RegisterCdo(binder);
    AddinPorts ports;
    ports.open_settings = [this]() -> std::unique_ptr<SettingsBackend> {
      auto copy = std::make_unique<MemorySettingsBackend>();
      for (const auto& [section, ident, value] : settings) copy->Write(section, ident, value);
      return copy;
    };
    ports.binder = &binder;
    ports.connector = &connector;
    ports.ui = &ui;
    ports.implements = [this](const late::ObjectPtr& object, const Guid& iid) {
      if (object != office->application) return false;
      if (office->name == "Microsoft Word") return iid == iid::kWordApplication;
      if (office->name == "Microsoft Excel") return iid == iid::kExcelApplication;
      return iid == iid::kOutlookApplication;
    };
    ports.dial_picture = [] { return Value(); };
    ports.dial_mask = [] { return Value(); };
    ports.show_chooser = [this](TForm1& form) {
      shown.push_back({form.Panel2, form.memo1, form.ItemIndex});
      if (while_open) while_open();
      if (pick < 0) {
        form.Button11Click();
      } else {
        form.ItemIndex = pick;
        form.Button21Click();
      }
    };
    ports.clipboard_text = [this] { return clipboard; };
    ports.open_folders_key = store.Opener();
    process = std::make_unique<AddinProcess>(std::move(ports));
    addin = std::make_shared<T>(*process);
    addin->OnConnection(office->application);
    script->calls.clear();
  }

  void InFolder(long long type, std::vector<std::shared_ptr<FakeObject>> items) {
    folder = store.Folder(type, {});
    selected = std::move(items);
  }
  std::shared_ptr<FakeObject> Mail(const std::string& sender, const std::string& subject = "Hallo",
                                   const std::string& id = "M-1") {
    return store.Item("MailItem", {{"SenderName", Value::Of(sender)}, {"Subject", Value::Of(subject)}, {"EntryID", Value::Of(id)}});
  }
  // The security wrapper: its item's sender and subject come with a prefix
  // of its own, so that a test sees which object was read.
  void InstallWrapper(const std::string& address, std::map<long long, std::string> fields) {
    auto entry = FakeObject::Make("SafeAddressEntry", script);
    entry->Property("Address", Value::Of(address), false).Getter("Fields", [fields](const late::Args& a) -> Value {
      auto it = fields.find(a.at(0).ToInteger());
      if (it == fields.end()) throw late::Error(late::kFailed, "MAPI_E_NOT_FOUND");
      return Value::Of(it->second);
    });
    binder.Register("qzredemption.SafeMailItem", [this, entry] {
      auto wrapper = FakeObject::Make("SafeMailItem", script);
      FakeObject* self = wrapper.get();
      auto read = [self](const char* member) {
        return [self, member](const late::Args&) {
          auto item = std::dynamic_pointer_cast<FakeObject>(addincore::Ungated(self->Stored("Item").ToObject()));
          return Value::Of("safe " + item->Stored(member).ToText());
        };
      };
      wrapper->Property("Item", Value())
          .Getter("SenderName", read("SenderName"))
          .Getter("Subject", read("Subject"))
          .Property("Sender", Value::Of(late::ObjectPtr(entry)), false);
      return wrapper;
    });
  }
  void Click() {
    bool cancel = false;
    addin->CommandBarButtonClick(nullptr, cancel);
    EXPECT_FALSE(cancel);
  }
  void ContextClick() {
    bool cancel = false;
    process->CommandBarButtonClick7(nullptr, cancel);
  }
  std::vector<std::string> DialerCalls() const { return CallsOf(*script, "Cdialer."); }
  void Set(const std::string& section, const std::string& ident, const std::string& value) {
    settings.push_back({section, ident, value});
  }

  std::shared_ptr<late::FakeScript> script = std::make_shared<late::FakeScript>();
  late::FakeBinder binder{script};
  FakeConnector connector{script};
  FakeUi ui;
  OutlookStore store{script};
  std::vector<std::tuple<std::string, std::string, std::string>> settings;
  std::unique_ptr<FakeOffice> office;
  std::unique_ptr<AddinProcess> process;
  std::shared_ptr<T> addin;
  std::shared_ptr<FakeObject> folder;
  std::vector<std::shared_ptr<FakeObject>> selected;
  std::vector<Shown> shown;
  int pick = 0;  // the line the user picks; -1 cancels
  std::function<void()> while_open;
  std::optional<std::string> clipboard;
};

// ---- mails ----

TEST_F(DialTest, SenderNamesThatAreNumbersAreDialledAsTheyStand) {
  struct Case {
    const char* sender;
    bool dialled;
  } cases[] = {
      {"+1 555 1234", true},     // 8 digits, 3 other characters
      {"John Smith", false},
      {"Room 7", false},         // one digit
      {"ab 12 cdefghi", false},  // 9 other characters
      {"Mü 12 üäöx", true},      // umlauts are one character each: 8
      {"Mü 12 üäöxy", false},
  };
  Start();
  for (const auto& c : cases) {
    script->calls.clear();
    ui.messages.clear();
    InFolder(0, {Mail(c.sender, "")});
    Click();
    if (c.dialled) {
      EXPECT_THAT(DialerCalls(), ElementsAreArray(Dialled("Manuelle Wahl", c.sender))) << c.sender;
      EXPECT_TRUE(CallsOf(*script, "Session.").empty()) << c.sender;
    } else {
      // Resolved: this sender is in no address book.
      EXPECT_TRUE(DialerCalls().empty()) << c.sender;
      EXPECT_THAT(ui.messages, ElementsAre(std::string(c.sender) + " konnte nicht aufgelöst werden.\r")) << c.sender;
    }
  }
  EXPECT_TRUE(shown.empty());
}

TEST_F(DialTest, AnUnresolvedSenderDialsTheSubjectNumberElseTellsSo) {
  struct Case {
    const char* subject;
    const char* akz;
    const char* akz_m;  // nullptr: not set (on)
    const char* number;  // nullptr: M2
  } cases[] = {
      {"Anruf von: 0 555 1234", "0", nullptr, "5551234"},
      {"Anruf von: 0 555 1234", "0", "0", "05551234"},
      {"Anruf: 005551234", "00", nullptr, "05551234"},
      {"Rückruf 0711 4455", "0", "0", "07114455"},
      {"Hallo", "0", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    settings.clear();
    Set("dial", "akz", c.akz);
    if (c.akz_m) Set("dial", "akz_m", c.akz_m);
    Start();
    store.AddressBook("M-1", " eve@example.com ", {});
    InFolder(0, {Mail("Eve Example", c.subject)});
    ui.messages.clear();
    Click();
    if (c.number) {
      EXPECT_THAT(DialerCalls(), ElementsAreArray(Dialled("Manuelle Wahl", c.number))) << c.subject;
      EXPECT_TRUE(ui.messages.empty());
    } else {
      EXPECT_TRUE(DialerCalls().empty());
      EXPECT_THAT(ui.messages, ElementsAre("Keine Nummer in Mail Adressbuch/Outlook gefunden für Eve Example\reve@example.com"));
    }
    EXPECT_TRUE(shown.empty());
  }
}

TEST_F(DialTest, TheAddressEntrysNumbersAreOfferedWithTheWrapperOrWithout) {
  const std::map<long long, std::string> fields = {{0x3A1C001E, "0171 1"}, {0x3A08001E, "0711 2"},
                                                   {0x3A2E001E, "0711 3"}, {0x3A21001E, "0180 pager"}};
  struct Case {
    bool wrapper;
    const char* name;  // the sender name as read
  } cases[] = {{false, "Eve Example"}, {true, "safe Eve Example"}};
  for (const auto& c : cases) {
    shown.clear();
    Start();
    if (c.wrapper) {
      InstallWrapper("eve@example.com", fields);
    } else {
      store.AddressBook("M-1", "eve@example.com", fields);
    }
    InFolder(0, {Mail("Eve Example")});
    pick = 1;
    Click();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].panel, c.name);
    EXPECT_EQ(shown[0].index, 0);
    EXPECT_THAT(shown[0].lines, ElementsAre("Geschäft: 0711 2", "Sekretariat: 0711 3", "Mobil: 0171 1"));
    EXPECT_THAT(DialerCalls(), ElementsAreArray(Dialled(c.name, "0711 3")));
    EXPECT_EQ(CallsOf(*script, "Session.").empty(), c.wrapper);
    EXPECT_EQ(CallsOf(*script, "Items.Find").size(), 0u);
  }
}

TEST_F(DialTest, OneNumberOfTheSenderStillOpensTheChooserAndCancelDialsNothing) {
  Set("program", "language", "1");
  Start();
  store.AddressBook("M-1", "eve@example.com", {{0x3A09001E, "0711 9"}});
  InFolder(0, {Mail("Eve Example")});
  pick = -1;
  Click();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_THAT(shown[0].lines, ElementsAre("Private: 0711 9"));
  EXPECT_TRUE(DialerCalls().empty());
  EXPECT_EQ(process->ChosenNumber, "");
}

TEST_F(DialTest, AContactFoundByAddressOffersItsNumbersWithTheResolvedLabels) {
  Start();
  auto anna = store.Contact({{"FileAs", Value::Of("Berg, Anna")},
                             {"Email3Address", Value::Of("anna@example.com")},
                             {"PrimaryTelephoneNumber", Value::Of("0711 1")},
                             {"CarTelephoneNumber", Value::Of("0171 2")},
                             {"PagerNumber", Value::Of("0180 3")}});
  store.folders_by_id["E1|S1"] = store.Folder(2, {anna});
  store.folders_key->Write("Outlook", "folder_count", "1");
  store.folders_key->Write("Outlook", "entryID1", "E1");
  store.folders_key->Write("Outlook", "storeID1", "S1");
  store.AddressBook("M-1", "anna@example.com", {});
  InFolder(0, {Mail("Anna Berg", "Re: 0711 555")});
  Click();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].panel, "Berg, Anna");
  EXPECT_THAT(shown[0].lines, ElementsAre("Hauptnr.: 0711 1", "Auto.: 0171 2"));  // no pager, no subject line
  EXPECT_THAT(DialerCalls(), ElementsAreArray(Dialled("Berg, Anna", "0711 1")));
}

TEST_F(DialTest, FolderCountBoundsTheSearch) {
  struct Case {
    const char* count;
    std::size_t extra_folders;
  } cases[] = {{nullptr, 1}, {"-2", 0}, {"-1", 0}, {"2", 3}, {"2147483647", 1000}};
  Start();
  store.AddressBook("M-1", "eve@example.com", {});
  InFolder(0, {Mail("Eve Example")});
  for (const auto& c : cases) {
    *store.folders_key = MemorySettingsBackend();
    if (c.count) store.folders_key->Write("Outlook", "folder_count", c.count);
    script->calls.clear();
    Click();
    EXPECT_EQ(CallsOf(*script, "NameSpace.GetFolderFromID").size(), c.extra_folders) << (c.count ? c.count : "absent");
  }
}

TEST_F(DialTest, AnEmptyAddressRunsNoFind) {
  Start();
  store.default_contacts = store.Folder(2, {store.Contact({{"FileAs", Value::Of("Stranger")},
                                                          {"MobileTelephoneNumber", Value::Of("0170 666")}})});
  store.AddressBook("M-1", "  ", {});
  InFolder(0, {Mail("Eve Example", "Anruf: 0711 4455")});
  Click();
  EXPECT_TRUE(CallsOf(*script, "Items.Find").empty());
  EXPECT_TRUE(shown.empty());
  EXPECT_THAT(DialerCalls(), ElementsAreArray(Dialled("Manuelle Wahl", "7114455")));
}

TEST_F(DialTest, TheFourMessagesInBothLanguages) {
  struct Case {
    const char* language;
    std::vector<std::string> messages;
  } cases[] = {
      {"0",
       {"Keine Nummer in Mail Adressbuch gefunden für Doe, Jo\rjo@example.com",
        "Keine Nummer in Mail Adressbuch/Outlook gefunden für Eve Example\reve@example.com",
        "Max Muster konnte nicht aufgelöst werden.\r", "Keine Nummer in Kontakt gefunden für Doe, Jo"}},
      {"1",
       {"No number found in addressbook for Doe, Jo\rjo@example.com",
        "No number found in Addressbook/Outlook for Eve Example\reve@example.com", "Max Muster could not be resolved.\r",
        "No no. found in Contact for Doe, Jo"}},
  };
  for (const auto& c : cases) {
    settings.clear();
    Set("program", "language", c.language);
    Start();
    ui.messages.clear();
    auto jo = store.Contact({{"FileAs", Value::Of("Doe, Jo")}, {"Email1Address", Value::Of("jo@example.com")}});
    store.default_contacts = store.Folder(2, {jo});
    store.AddressBook("M-1", "jo@example.com", {});
    store.AddressBook("M-2", "eve@example.com", {});
    InFolder(0, {Mail("Jo Doe", "Hallo", "M-1")});
    Click();  // M1: found, no number
    InFolder(0, {Mail("Eve Example", "Hallo", "M-2")});
    Click();  // M2: not found
    InFolder(0, {Mail("Max Muster", "Hallo", "M-unknown")});
    Click();  // M3: the message cannot be had
    InFolder(2, {jo});
    Click();  // M4: a selected contact without a number
    EXPECT_EQ(ui.messages, c.messages) << c.language;
    EXPECT_TRUE(DialerCalls().empty());
    EXPECT_EQ(process->ChosenName, "");
  }
}

TEST_F(DialTest, AFailingContactReadTellsItWithTheContactsName) {
  Start();
  auto jo = store.Contact({{"FileAs", Value::Of("Doe, Jo")}, {"Email1Address", Value::Of("jo@example.com")}});
  store.default_contacts = store.Folder(2, {jo});
  store.AddressBook("M-1", "jo@example.com", {});
  script->Fail("ContactItem.HomeTelephoneNumber", "The property is not available.");
  InFolder(0, {Mail("Jo Doe", "Anruf: 0711 1")});
  Click();
  EXPECT_THAT(ui.messages, ElementsAre("Doe, Jo konnte nicht aufgelöst werden.\rjo@example.com"));
  EXPECT_TRUE(DialerCalls().empty());
}

TEST_F(DialTest, AFailedLogonIsTriedAgainByTheNextClickAndOnlyALoggedOnSessionLogsOff) {
  Start();
  store.AddressBook("M-1", "eve@example.com", {{0x3A08001E, "0711 2"}});
  InFolder(0, {Mail("Eve Example")});
  store.logons_failing = 1;
  Click();
  EXPECT_THAT(ui.messages, ElementsAre("Eve Example konnte nicht aufgelöst werden.\r"));
  EXPECT_EQ(process->CdoSession, nullptr);
  Click();
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_THAT(DialerCalls(), ElementsAreArray(Dialled("Eve Example", "0711 2")));
  Click();  // the session is reused
  EXPECT_EQ(store.sessions_created, 2);
  addin->OnDisconnection(1);
  EXPECT_EQ(CallsOf(*script, "Session.Logoff").size(), 1u);

  // A process whose logon never succeeded logs nothing off.
  store.logons_failing = 1;
  Start();
  Click();
  addin->OnDisconnection(1);
  EXPECT_TRUE(CallsOf(*script, "Session.Logoff").empty());
}

TEST_F(DialTest, DisconnectedWhileTheChooserIsOpenTheClickDialsNothing) {
  Start();
  store.AddressBook("M-1", "eve@example.com", {{0x3A08001E, "0711 2"}});
  InFolder(0, {Mail("Eve Example")});
  while_open = [this] { addin->OnDisconnection(1); };
  Click();
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_TRUE(DialerCalls().empty());
}

// ---- contact and journal folders ----

TEST_F(DialTest, SelectedContactsWithNoneOneOrSeveralNumbers) {
  struct Case {
    Props numbers;
    std::vector<std::string> lines;  // offered; empty: not shown
    std::vector<std::string> dialled;
  } cases[] = {
      {{}, {}, {}},
      {{{"MobileTelephoneNumber", Value::Of(" 0171 1 ")}}, {}, Dialled("Berg, Anna", " 0171 1 ")},
      {{{"BusinessTelephoneNumber", Value::Of("0711 1")}, {"MobileTelephoneNumber", Value::Of("0171 2")},
        {"PrimaryTelephoneNumber", Value::Of("0711 0")}, {"CarTelephoneNumber", Value::Of("0172")},
        {"PagerNumber", Value::Of("0180")}},
       {"Geschäft: 0711 1", "Mobil: 0171 2", "Haupt Nr.: 0711 0", "Auto: 0172"},
       Dialled("Berg, Anna", "0711 1")},
  };
  Start();
  for (auto& c : cases) {
    shown.clear();
    script->calls.clear();
    Props props = c.numbers;
    props["FileAs"] = Value::Of("Berg, Anna");
    InFolder(2, {store.Contact(props)});
    Click();
    if (c.lines.empty()) {
      EXPECT_TRUE(shown.empty());
    } else {
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0].lines, c.lines);
      EXPECT_EQ(shown[0].panel, "Berg, Anna");
    }
    EXPECT_EQ(DialerCalls(), c.dialled);
  }
}

TEST_F(DialTest, JournalEntriesDialTheTextInAngleBrackets) {
  struct Case {
    const char* subject;
    const char* number;  // nullptr: nothing dialled
  } cases[] = {{"Telefonat <5551234>", "5551234"}, {"Telefonat 5551234", nullptr}, {"Anruf 0711 4455> zurück", "Anruf 0711 4455"}};
  Set("program", "language", "1");
  Start();
  for (const auto& c : cases) {
    script->calls.clear();
    InFolder(4, {store.Item("JournalItem", {{"Subject", Value::Of(c.subject)}})});
    Click();
    EXPECT_EQ(DialerCalls(), c.number ? Dialled("Manual dial", c.number) : std::vector<std::string>()) << c.subject;
  }
}

TEST_F(DialTest, OtherFoldersAndMissingSelectionsDialNothing) {
  Start();
  InFolder(3, {Mail("0711 4455")});  // a calendar
  Click();
  InFolder(0, {});
  Click();
  EXPECT_TRUE(DialerCalls().empty());
  EXPECT_TRUE(ui.messages.empty());
}

// ---- Word and Excel, and the context menu's entry point ----

TEST_F(DialTest, WordDialsTheCopiedText) {
  struct Case {
    bool copy_fails;
    std::optional<std::string> clipboard;
    bool dialled;
  } cases[] = {{false, "0711 4455 ", true}, {true, "0711 4455", false}, {false, std::nullopt, false}, {false, "", false}};
  Start("Microsoft Word");
  auto selection = FakeObject::Make("Selection", script);
  selection->Method("Copy", [](const late::Args&) { return Value(); });
  office->application->Property("Selection", Value::Of(late::ObjectPtr(selection)), false);
  for (const auto& c : cases) {
    script->calls.clear();
    if (c.copy_fails) {
      script->Fail("Selection.Copy", "This method or property is not available because no text is selected.");
    } else {
      script->Unfail("Selection.Copy");
    }
    clipboard = c.clipboard;
    Click();
    EXPECT_EQ(DialerCalls(), c.dialled ? Dialled("Manuelle Wahl", *c.clipboard) : std::vector<std::string>());
    EXPECT_EQ(CallsOf(*script, "Selection.Copy").size(), 1u);
  }
}

TEST_F(DialTest, ExcelDialsTheCellsValueUntrimmed) {
  struct Case {
    Value value;
    const char* dialled;  // nullptr: nothing
  } cases[] = {{Value::Of(" 0711 4455"), " 0711 4455"},
               {Value(), nullptr},
               {Value::Of("   "), nullptr},
               {Value::Array({Value::Of("0711"), Value::Of("4455")}), nullptr},
               {Value::Real(7114455), "7114455"}};
  Start("Microsoft Excel");
  Value cell;
  auto selection = FakeObject::Make("Range", script);
  selection->Getter("Value", [&cell](const late::Args&) { return cell; });
  office->application->Property("Selection", Value::Of(late::ObjectPtr(selection)), false);
  for (const auto& c : cases) {
    script->calls.clear();
    cell = c.value;
    Click();
    EXPECT_EQ(DialerCalls(), c.dialled ? Dialled("Manuelle Wahl", c.dialled) : std::vector<std::string>())
        << c.value.Describe();
  }
}

TEST_F(DialTest, TheContextMenuEntryTakesTheOutlookStepsOnly) {
  for (const char* host : {"Microsoft Word", "Microsoft Excel"}) {
    Start(host);
    auto selection = FakeObject::Make("Selection", script);
    selection->Method("Copy", [](const late::Args&) { return Value(); }).Property("Value", Value::Of("0711"), false);
    office->application->Property("Selection", Value::Of(late::ObjectPtr(selection)), false);
    clipboard = "0711";
    ContextClick();
    EXPECT_TRUE(CallsOf(*script, "Selection.").empty()) << host;
    EXPECT_TRUE(DialerCalls().empty()) << host;
  }
  Start();
  InFolder(0, {Mail("0711 4455")});
  ContextClick();
  EXPECT_THAT(DialerCalls(), ElementsAreArray(Dialled("Manuelle Wahl", "0711 4455")));
}

}  // namespace
}  // namespace dorvane::comaddin

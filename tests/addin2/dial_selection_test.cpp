// The Dial command over the late-bound fake: Outlook items (mails, meetings,
// contacts, journal entries), the sender look-up with its outcomes and log
// lines, the dialogs, and Word, Excel and Access selections.
#include "dial_selection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "outlook_fakes.h"

namespace dorvane::addin2 {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::OfficeFixture;
using testing::Props;
using late::Value;

const std::vector<std::string> Dialled(const std::string& name, const std::string& number, int confirms = 1) {
  std::vector<std::string> calls = {"Cdialer.dialname = \"" + name + "\""};
  for (int i = 0; i < confirms; ++i) calls.push_back("Cdialer.confirm = \"\" !! Unknown name: confirm");
  calls.push_back("Cdialer.dialnumber = \"" + number + "\"");
  calls.push_back("Cdialer.makecall() -> Empty");
  return calls;
}

std::string Query(const std::string& base, const std::string& literal) {
  return "SELECT otherhomephone,homephone,othermobile,mobile,pager,othertelephone,telephonenumber FROM '" + base +
         "' WHERE mail='" + literal + "'";
}

class DialSelectionTest : public ::testing::Test, public OfficeFixture {
 protected:
  // A mail from an external sender.
  std::shared_ptr<late::FakeObject> Mail(const std::string& sender, const std::string& address,
                                         const std::string& subject = "Hello", const std::string& id = "M-1") {
    return Item("MailItem", {{"Class", Value::Of(43)},
                             {"Subject", Value::Of(subject)},
                             {"SenderName", Value::Of(sender)},
                             {"SentOnBehalfOfName", Value::Of("")},
                             {"To", Value::Of("Me")},
                             {"SenderEmailType", Value::Of("SMTP")},
                             {"SenderEmailAddress", Value::Of(address)},
                             {"EntryID", Value::Of(id)}});
  }
  void PressOn(const std::shared_ptr<late::FakeObject>& item, long long folder_type = 0) {
    SelectInExplorer({item}, Folder(folder_type, {}));
    Module().adxRibbonTab1Controls0Controls0Click();
  }
  std::vector<std::string> Lines(size_t from) {
    auto all = LogTexts();
    return std::vector<std::string>(all.begin() + static_cast<long>(std::min(from, all.size())), all.end());
  }
};

TEST(DialSelectionText, VoiceMailSubjects) {
  EXPECT_TRUE(IsVoiceMailSubject("Voicemail: 0711 4455 (Anna) > new"));
  EXPECT_FALSE(IsVoiceMailSubject("Voicemail: 0711 4455 (Anna) new"));
  EXPECT_FALSE(IsVoiceMailSubject("Call 0711 4455"));
}

TEST_F(DialSelectionTest, SenderThatIsANumberIsConfirmedAndDialledWithoutLookUp) {
  PressOn(Mail("0711 4455", "x@example.com", ""));
  ASSERT_EQ(ui.choosers.size(), 1u);
  EXPECT_THAT(ui.choosers[0].memo1, ElementsAre("Betreff: 0711 4455"));
  EXPECT_EQ(ui.choosers[0].panel2, "Manuelle Wahl (Betreff)");
  EXPECT_EQ(sessions_created, 0);
  EXPECT_THAT(DialerCalls(), ElementsAreArray(Dialled("Manuelle Wahl", "0711 4455")));
  EXPECT_THAT(LogTexts(), ElementsAre(": Outlook Dial pressed", ": Outlook Active Explorer detected",
                                      ": Current Class - 43", ": sendername (without Redemption) - 0711 4455",
                                      ": subject (without Redemption) - ", ": sentonbehalfofname (without Redemption) - ",
                                      ": to (without Redemption) - Me"));
}

TEST_F(DialSelectionTest, SubjectNumbersVoiceMailAndOutsideLineCode) {
  struct Case {
    const char* subject;
    const char* akz;
    const char* akz_m;
    const char* number;  // offered under "Betreff: "
    std::vector<std::string> lines;
  } cases[] = {
      {"Voicemail: 0711 4455 (Anna) > new", "0", "1", "7114455",
       {": IPO detected Subject - 07114455", ": IPO detected Subject after modify - 7114455"}},
      {"Voicemail: 0711 4455 (Anna) > new", "0", "0", "07114455", {": IPO detected Subject - 07114455"}},
      {"Voicemail: 0711 4455 (Anna) > new", "07", "1", "7114455",
       {": IPO detected Subject - 07114455", ": IPO detected Subject after modify - 7114455"}},
      {"Voicemail: 9711 4455 (Anna) > new", "0", "1", "97114455", {": IPO detected Subject - 97114455"}},
      {"Call 0711 4455", "0", "1", "0711", {": no IPO detected Subject - 0711"}},
  };
  for (const auto& c : cases) {
    module.reset();
    ui.choosers.clear();
    settings.WriteText("dial", "akz", c.akz);
    settings.WriteText("dial", "akz_m", c.akz_m);
    // An unknown sender: outcome C offers the subject number.
    PressOn(Mail("Nobody Known", "nobody@example.com", c.subject));
    auto log = LogTexts();
    for (const auto& line : c.lines) EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
    ASSERT_EQ(ui.choosers.size(), 1u) << c.subject;
    EXPECT_THAT(ui.choosers[0].memo1, ElementsAre(std::string("Betreff: ") + c.number));
    EXPECT_EQ(ui.choosers[0].panel2, "Manuelle Wahl (Betreff)");
    EXPECT_TRUE(ui.messages.empty());
  }
}

TEST_F(DialSelectionTest, ExchangeSenderFoundInTheAddressBookOffersItsNumbers) {
  auto mail = Item("MailItem", {{"Class", Value::Of(43)},
                                {"Subject", Value::Of("Re: 12 offers")},
                                {"SenderName", Value::Of("Anna Berg")},
                                {"SenderEmailType", Value::Of("EX")},
                                {"Sender", ExchangeSender(script, " anna@example.com ")},
                                {"EntryID", Value::Of("M-7")}});
  AddressBook("M-7", {{0x3A1C001E, "0171 555"}, {0x3A08001E, "0711 100"}, {0x3A21001E, ""}});
  ui.pick = 1;
  PressOn(mail);
  ASSERT_EQ(ui.choosers.size(), 1u);
  EXPECT_THAT(ui.choosers[0].memo1, ElementsAre("Geschäft: 0711 100", "Mobil: 0171 555", "Betreff: 12"));
  EXPECT_EQ(ui.choosers[0].panel2, "Anna Berg (MAPI)");
  EXPECT_EQ(ui.choosers[0].item_index, 0);
  EXPECT_THAT(DialerCalls(), ElementsAreArray(Dialled("Anna Berg", "0171 555")));
  auto lines = LogTexts();
  EXPECT_THAT(std::vector<std::string>(lines.begin() + 7, lines.end()),
              ElementsAre(": no IPO detected Subject - 12", ": Trying to resolve name - Anna Berg",
                          ": Sender is internal Exchange", ": Sender address -  anna@example.com ",
                          ": entries found in mapi for Anna Berg"));
  EXPECT_TRUE(std::find(script->calls.begin(), script->calls.end(),
                        "Session.Logon(\"\", \"\", True, False) -> Empty") != script->calls.end());
  EXPECT_EQ(connection_strings.size(), 0u);  // no directory search
}

TEST_F(DialSelectionTest, AddressBookFailuresAndAFailedLogonTriedAgainNextPress) {
  script->Fail("Session.Logon", "The profile is missing");
  PressOn(Mail("Anna Berg", ""));  // no address: no directory, no contact
  EXPECT_THAT(Lines(8), ElementsAre(": Trying to resolve name - Anna Berg", ": The profile is missing",
                                    ": Sender is not internal Exchange", ": Sender address - ",
                                    ": Mapi not available", ": nothing found in ldap - searching in Mavrel OL Folders",
                                    ": nothing found in GAL/Outlook (exit) for Anna Berg"));
  EXPECT_THAT(ui.messages, ElementsAre("Keine Nummer in Mail Adressbuch/Outlook gefunden für Anna Berg\r"));
  EXPECT_FALSE(Module().selection().CdoSession);
  EXPECT_TRUE(DialerCalls().empty());

  script->Unfail("Session.Logon");
  const size_t before = LogTexts().size();
  PressOn(Mail("Anna Berg", "", "Hello", "M-unknown"));
  EXPECT_EQ(sessions_created, 2);
  EXPECT_TRUE(Module().selection().CdoSession);
  auto lines = Lines(before);
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      ": [Collaboration Data Objects - [MAPI_E_NOT_FOUND(8004010F)]]"),
            lines.end());
  // The logged-on session serves the next press.
  PressOn(Mail("Anna Berg", ""));
  EXPECT_EQ(sessions_created, 2);
}

TEST_F(DialSelectionTest, WithoutCdoTheAddressBookStepIsLoggedAndTheLookUpGoesOn) {
  // The 64-bit add-in finds no CDO: creating the session fails.
  script->Fail("Create.MAPI.Session", "Class not registered", late::kClassNotRegistered);
  PressOn(Mail("Anna Berg", "anna@example.com"));
  EXPECT_THAT(Lines(8), ElementsAre(": Trying to resolve name - Anna Berg", ": Class not registered",
                                    ": Sender is not internal Exchange", ": Sender address - anna@example.com",
                                    ": Mapi not available", ": nothing found in mapi, searching in AD",
                                    ": nothing found in ldap - searching in Mavrel OL Folders",
                                    ": nothing found in GAL/Outlook (exit) for Anna Berg"));
  EXPECT_FALSE(Module().selection().CdoSession);
  EXPECT_EQ(queries.size(), 1u);
}

TEST_F(DialSelectionTest, DirectoryFindsTheSenderWithStoredCredentials) {
  settings.WriteText("LDAP", "user", "EXAMPLE\\reader");
  settings.WriteText("LDAP", "password", "plain secret");
  directory[Query("LDAP://DC=example,DC=com", "o''brien@example.com")] = {
      {"othertelephone", Value::Array({Value::Of("0711 200"), Value::Of("0711 300")})},
      {"mobile", Value::Of("0171 1")},
      {"pager", Value()},
      {"telephonenumber", Value::Of("0711 100")},
      {"ADsPath", Value::Of("LDAP://CN=x")}};
  PressOn(Mail("Pat O'Brien", "o'brien@example.com"));
  EXPECT_THAT(connection_strings,
              ElementsAre("Provider=ADsDSOObject;Encrypt Password=True;Mode=Read;Bind Flags=0;"
                          "ADSI Flag=-2147483648;User ID=EXAMPLE\\reader;Password=plain secret"));
  ASSERT_EQ(ui.choosers.size(), 1u);
  EXPECT_THAT(ui.choosers[0].memo1, ElementsAre("Geschäft 2: 0711 200", "Mobil: 0171 1", "Geschäft: 0711 100"));
  EXPECT_EQ(ui.choosers[0].panel2, "Pat O'Brien (LDAP)");
  EXPECT_THAT(DialerCalls(), ElementsAreArray(Dialled("Pat O'Brien", "0711 200")));
  auto log = LogTexts();
  EXPECT_THAT(std::vector<std::string>(log.end() - 3, log.end()),
              ElementsAre(": Mapi not available", ": nothing found in mapi, searching in AD",
                          ": entries found in ldap Pat O'Brien"));
  for (const auto& line : log) EXPECT_EQ(line.find("plain secret"), std::string::npos);
}

TEST_F(DialSelectionTest, DirectoryQueryKeepsFilterCharactersLiteral) {
  PressOn(Mail("Eve", "*)(mail=*"));
  PressOn(Mail("Eve", "a\\b'(c)"));
  EXPECT_THAT(queries, ElementsAre(Query("LDAP://DC=example,DC=com", "\\2a\\29\\28mail=\\2a"),
                                   Query("LDAP://DC=example,DC=com", "a\\5cb''\\28c\\29")));
}

TEST_F(DialSelectionTest, AutomaticSearchBaseFailsOverToTheSetting) {
  for (const char* failing : {"Create.ADSystemInfo", "Bind.LDAP://rootDSE", "RootDSE.Get"}) {
    script->Fail(failing, "The domain does not exist or could not be contacted.");
    queries.clear();
    module.reset();
    PressOn(Mail("Eve", "eve@example.com"));
    EXPECT_THAT(queries, ElementsAre(Query("LDAP://CN=Users,DC=example,DC=com", "eve@example.com"))) << failing;
    auto log = LogTexts();
    EXPECT_NE(std::find(log.begin(), log.end(), ": error ldap LDAP://CN=Users,DC=example,DC=com"), log.end());
    script->Unfail(failing);
  }
  // The setting's quotes are doubled like the address's: an OU name with an
  // apostrophe still finds the sender.
  settings.WriteText("LDAP", "Suchbasis", "LDAP://OU=O'Brien Team,DC=corp,DC=local");
  naming_context = "DC=gone";  // binds to nothing
  queries.clear();
  directory[Query("LDAP://OU=O''Brien Team,DC=corp,DC=local", "eve@example.com")] = {{"mobile", Value::Of("0171 1")}};
  PressOn(Mail("Eve", "eve@example.com"));
  EXPECT_THAT(queries, ElementsAre(Query("LDAP://OU=O''Brien Team,DC=corp,DC=local", "eve@example.com")));
  EXPECT_THAT(DialerCalls(), ElementsAreArray(Dialled("Eve", "0171 1")));
}

TEST_F(DialSelectionTest, DirectoryFailureIsLoggedAndTheContactFoldersFollow) {
  script->Fail("Recordset.Open", "An operations error occurred.");
  PressOn(Mail("Eve", "eve@example.com"));
  auto log = LogTexts();
  EXPECT_THAT(std::vector<std::string>(log.end() - 4, log.end()),
              ElementsAre(": nothing found in mapi, searching in AD", ": An operations error occurred.",
                          ": nothing found in ldap - searching in Mavrel OL Folders",
                          ": nothing found in GAL/Outlook (exit) for Eve"));
  EXPECT_THAT(ui.messages, ElementsAre("Keine Nummer in Mail Adressbuch/Outlook gefunden für Eve\reve@example.com"));
}

TEST_F(DialSelectionTest, ContactInAnExtraFolderFoundByItsSecondAddress) {
  auto contact = Contact({{"FileAs", Value::Of("Berg, Anna")},
                           {"Email2Address", Value::Of("anna\"b@example.com")},
                           {"PrimaryTelephoneNumber", Value::Of("0711 1")},
                           {"CarTelephoneNumber", Value::Of("0171 2")}});
  folders_by_id["E1|S1"] = Folder(2, {contact});
  folders_key->Write("Outlook", "folder_count", "1");
  folders_key->Write("Outlook", "entryID0", "E-missing");
  folders_key->Write("Outlook", "entryID1", "E1");
  folders_key->Write("Outlook", "storeID1", "S1");
  PressOn(Mail("Anna", "anna\"b@example.com", "Re: 0711 9"));
  ASSERT_EQ(ui.choosers.size(), 1u);
  EXPECT_THAT(ui.choosers[0].memo1, ElementsAre("Hauptnr.: 0711 1", "Auto.: 0171 2", "Betreff: 0711"));
  EXPECT_EQ(ui.choosers[0].panel2, "Berg, Anna (Outlook)");
  EXPECT_EQ(LogTexts().back(), ": 2: entries found in Mavrel OL Folders for Berg, Anna");
  EXPECT_THAT(DialerCalls(), ElementsAreArray(Dialled("Berg, Anna", "0711 1")));
}

TEST_F(DialSelectionTest, FolderCountDecidesWhichFoldersAreSearched) {
  struct Case {
    const char* count;  // nullptr: absent
    std::vector<std::string> folder_calls;
  } cases[] = {
      {nullptr, {"NameSpace.GetFolderFromID(\"\", \"\") !! The folder could not be found."}},
      {"-1", {}},
      {"-2", {}},
      {"2", {"NameSpace.GetFolderFromID(\"\", \"\") !! The folder could not be found.",
             "NameSpace.GetFolderFromID(\"\", \"\") !! The folder could not be found.",
             "NameSpace.GetFolderFromID(\"\", \"\") !! The folder could not be found."}},
  };
  for (const auto& c : cases) {
    *folders_key = MemorySettingsBackend();
    if (c.count) folders_key->Write("Outlook", "folder_count", c.count);
    script->calls.clear();
    PressOn(Mail("Eve", "eve@example.com"));
    std::vector<std::string> folder_calls;
    int default_folder_finds = 0;
    for (const auto& call : script->calls) {
      if (call.rfind("NameSpace.GetFolderFromID", 0) == 0) folder_calls.push_back(call);
      if (call.rfind("Items.Find", 0) == 0) ++default_folder_finds;
    }
    EXPECT_EQ(folder_calls, c.folder_calls) << (c.count ? c.count : "absent");
    EXPECT_EQ(default_folder_finds, std::string(c.count ? c.count : "") == "-2" ? 0 : 3);
  }
  // A huge count is searched up to a bound, not for hours.
  folders_key->Write("Outlook", "folder_count", "2147483647");
  script->calls.clear();
  PressOn(Mail("Eve", "eve@example.com"));
  EXPECT_EQ(std::count_if(script->calls.begin(), script->calls.end(),
                          [](const std::string& c) { return c.rfind("NameSpace.GetFolderFromID", 0) == 0; }),
            1000);
}

TEST_F(DialSelectionTest, OutcomesOfTheLookUp) {
  auto bare = Contact({{"FileAs", Value::Of("Doe, Jo")}, {"Email1Address", Value::Of("jo@example.com")}});
  default_contacts = Folder(2, {bare});
  struct Case {
    const char* address;
    const char* subject;
    std::vector<std::string> messages;
    const char* last_log;
    std::vector<std::string> offered;  // the confirmation dialog; empty: none
  } cases[] = {
      // A: a contact without numbers.
      {"jo@example.com", "Hi", {"Keine Nummer in Mail Adressbuch gefunden für Doe, Jo\rjo@example.com"},
       ": nothing found in GAL (exit) for Doe, Jo", {}},
      {"jo@example.com", "Call 0711 5", {}, "", {"Betreff: 0711"}},
      // B and C: no contact.
      {"x@example.com", "Hi", {"Keine Nummer in Mail Adressbuch/Outlook gefunden für Jo\rx@example.com"},
       ": nothing found in GAL/Outlook (exit) for Jo", {}},
      {"x@example.com", "Call 0711 5", {}, ": using subject to dial - 0711", {"Betreff: 0711"}},
      {"x@example.com", "Call 7 now", {"Keine Nummer in Mail Adressbuch/Outlook gefunden für Jo\rx@example.com"},
       ": nothing found in GAL/Outlook (exit) for Jo", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.address) + " " + c.subject);
    module.reset();
    ui.messages.clear();
    ui.choosers.clear();
    script->calls.clear();
    PressOn(Mail("Jo", c.address, c.subject));
    EXPECT_EQ(ui.messages, c.messages);
    if (c.offered.empty()) {
      EXPECT_TRUE(ui.choosers.empty());
      EXPECT_TRUE(DialerCalls().empty());
      EXPECT_EQ(LogTexts().back(), c.last_log);
    } else {
      ASSERT_EQ(ui.choosers.size(), 1u);
      EXPECT_EQ(ui.choosers[0].memo1, c.offered);
      EXPECT_EQ(ui.choosers[0].panel2, "Manuelle Wahl (Betreff)");
      EXPECT_THAT(DialerCalls(), ElementsAreArray(Dialled("Manuelle Wahl", "0711")));
    }
  }
}

TEST_F(DialSelectionTest, FailureInsideTheLookUpIsOutcomeD) {
  settings.WriteInteger("program", "language", 1);
  script->Fail("MailItem.SenderEmailType", "The operation failed.");
  PressOn(Mail("Jo", "jo@example.com", "Call 0711 5"));
  EXPECT_THAT(ui.messages, ElementsAre("Jo could not be resolved.\r"));
  EXPECT_EQ(LogTexts().back(), ": could not be resolved Jo");
  EXPECT_TRUE(DialerCalls().empty());
  script->Unfail("MailItem.SenderEmailType");
  script->Fail("NameSpace.GetDefaultFolder", "The contacts folder is not available.");
  ui.messages.clear();
  PressOn(Mail("Jo", "jo@example.com"));
  EXPECT_THAT(ui.messages, ElementsAre("Jo could not be resolved.\rjo@example.com"));
}

TEST_F(DialSelectionTest, CancelDialsNothingAndShowsNothing) {
  ui.pick = -1;
  PressOn(Mail("0711 4455", ""));
  AddressBook("M-1", {{0x3A08001E, "0711 100"}});
  PressOn(Mail("Anna", ""));
  EXPECT_EQ(ui.choosers.size(), 2u);
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_TRUE(DialerCalls().empty());
}

// The host disconnects the add-in while the chooser is open (in its message
// loop): the pick is dropped, nothing is dialled, shown or asked of Outlook.
TEST_F(DialSelectionTest, DisconnectionWhileTheChooserIsOpenEndsThePressQuietly) {
  AddressBook("M-1", {{0x3A08001E, "0711 100"}});
  size_t calls_at_chooser = 0;
  ui.while_open = [&] {
    Module().CutOff();
    calls_at_chooser = script->calls.size();
  };
  PressOn(Mail("Anna", ""));
  ASSERT_EQ(ui.choosers.size(), 1u);
  EXPECT_EQ(script->calls.size(), calls_at_chooser);
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_TRUE(DialerCalls().empty());
  EXPECT_EQ(Module().ChosenNumber, "");

  // The next press asks nothing at all.
  PressOn(Mail("0711 4455", ""));
  EXPECT_EQ(ui.choosers.size(), 1u);
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_TRUE(DialerCalls().empty());
}

TEST_F(DialSelectionTest, SelectedContactsWithAndWithoutNumbers) {
  Props all = {{"Class", Value::Of(40)}, {"FileAs", Value::Of("Berg, Anna")}};
  for (const std::string& field : TelephoneFields()) all[field] = Value::Of("1" + field.substr(0, 2));
  auto contact = Contact(all);
  PressOn(contact, 2);
  ASSERT_EQ(ui.choosers.size(), 1u);
  EXPECT_EQ(ui.choosers[0].memo1.size(), 12u);
  EXPECT_EQ(ui.choosers[0].memo1[6], "Haupt Nr.: 1Pr");
  EXPECT_EQ(ui.choosers[0].memo1[7], "Auto: 1Ca");
  EXPECT_EQ(ui.choosers[0].memo1[8], "ISDN: 1IS");
  EXPECT_EQ(ui.choosers[0].panel2, "Berg, Anna (Outlook)");
  EXPECT_THAT(DialerCalls(), ElementsAreArray(Dialled("Berg, Anna", "1Bu")));

  // A contact without numbers, then a task: neither dials.
  auto empty = Contact({{"Class", Value::Of(40)}, {"FileAs", Value::Of("Doe, Jo")}});
  script->calls.clear();
  PressOn(empty, 2);
  EXPECT_THAT(ui.messages, ElementsAre("Keine Nummer in Kontakt gefunden für Doe, Jo"));
  PressOn(contact, 2);
  script->calls.clear();
  PressOn(Item("TaskItem", {{"Class", Value::Of(48)}, {"Subject", Value::Of("Call 0711 4455")}}), 3);
  EXPECT_TRUE(DialerCalls().empty());
  EXPECT_EQ(ui.choosers.size(), 2u);
}

TEST_F(DialSelectionTest, JournalEntryIsConfirmedOnTheFirstPress) {
  settings.WriteInteger("program", "language", 1);
  PressOn(Item("JournalItem", {{"Class", Value::Of(42)}, {"Subject", Value::Of("Call <0711 4455> Anna")}}), 4);
  ASSERT_EQ(ui.choosers.size(), 1u);
  EXPECT_THAT(ui.choosers[0].memo1, ElementsAre("Subject: 0711 4455"));
  EXPECT_EQ(ui.choosers[0].panel2, "Manual dial (Subject)");
  EXPECT_THAT(DialerCalls(), ElementsAreArray(Dialled("Manual dial", "0711 4455")));
}

// A mail shown in a journal folder whose subject holds "<number>": once the
// user has answered the sender's number-choice dialog, that answer stands.
// Only when nobody was asked does the journal number come up, for
// confirmation.
TEST_F(DialSelectionTest, InAJournalFolderTheUsersChoiceForTheSenderStands) {
  struct Case {
    const char* what;
    bool in_address_book;
    int pick;
    std::vector<std::vector<std::string>> offered;  // each dialog's entries
    std::vector<std::string> dialled;
  } cases[] = {
      {"pick", true, 1, {{"Geschäft: 0711 100", "Mobil: 0171 555", "Betreff: 0711"}},
       Dialled("Anna Berg", "0171 555", 2)},
      {"cancel", true, -1, {{"Geschäft: 0711 100", "Mobil: 0171 555", "Betreff: 0711"}}, {}},
      {"nobody asked", false, 0, {{"Betreff: 0711 4455"}}, Dialled("Manuelle Wahl", "0711 4455", 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    module.reset();
    ui.choosers.clear();
    script->calls.clear();
    store.messages.clear();  // no address book unless the case has one
    ui.messages.clear();
    if (c.in_address_book) AddressBook("M-1", {{0x3A08001E, "0711 100"}, {0x3A1C001E, "0171 555"}});
    ui.pick = c.pick;
    PressOn(Mail("Anna Berg", "anna@example.com", "Call <0711 4455> back"), 4);
    std::vector<std::vector<std::string>> offered;
    for (const auto& chooser : ui.choosers) offered.push_back(chooser.memo1);
    EXPECT_EQ(offered, c.offered);
    EXPECT_EQ(DialerCalls(), c.dialled);
    EXPECT_TRUE(ui.messages.empty());
  }
}

// Failures of calls the dial does not need drop neither the numbers found
// nor the number picked.
TEST_F(DialSelectionTest, AFailingFolderTypeKeepsThePickedNumber) {
  script->Fail("Folder.DefaultItemType", "The operation failed.");
  AddressBook("M-1", {{0x3A08001E, "0711 100"}, {0x3A1C001E, "0171 555"}});
  ui.pick = 1;
  PressOn(Mail("Anna Berg", "anna@example.com"), 4);
  ASSERT_EQ(ui.choosers.size(), 1u);
  EXPECT_THAT(DialerCalls(), ElementsAreArray(Dialled("Anna Berg", "0171 555")));
  // The item's class still makes a contact press.
  script->calls.clear();
  ui.pick = 0;
  PressOn(Contact({{"Class", Value::Of(40)}, {"FileAs", Value::Of("Doe, Jo")},
                   {"MobileTelephoneNumber", Value::Of("0172 9")}}),
          2);
  EXPECT_THAT(DialerCalls(), ElementsAreArray(Dialled("Doe, Jo", "0172 9")));
}

TEST_F(DialSelectionTest, AQueryOrConnectionFailingToCloseKeepsTheDirectorysNumbers) {
  directory[Query("LDAP://DC=example,DC=com", "eve@example.com")] = {{"mobile", Value::Of("0171 1")},
                                                                      {"telephonenumber", Value::Of("0711 2")}};
  ui.pick = 1;
  for (const char* failing : {"Recordset.Close", "Connection.Close"}) {
    SCOPED_TRACE(failing);
    module.reset();
    ui.choosers.clear();
    script->calls.clear();
    script->Fail(failing, "Operation is not allowed when the object is closed.");
    PressOn(Mail("Eve", "eve@example.com"));
    ASSERT_EQ(ui.choosers.size(), 1u);
    EXPECT_THAT(ui.choosers[0].memo1, ElementsAre("Mobil: 0171 1", "Geschäft: 0711 2"));
    EXPECT_EQ(ui.choosers[0].panel2, "Eve (LDAP)");
    EXPECT_THAT(DialerCalls(), ElementsAreArray(Dialled("Eve", "0711 2")));
    auto log = LogTexts();
    EXPECT_THAT(std::vector<std::string>(log.end() - 2, log.end()),
                ElementsAre(": Operation is not allowed when the object is closed.", ": entries found in ldap Eve"));
    EXPECT_TRUE(ui.messages.empty());
    script->Unfail(failing);
  }
}

TEST_F(DialSelectionTest, FolderCountsOnlyForTheExplorersItem) {
  // A mail open in its own window while the explorer shows Contacts: the
  // sender number is dialled, not thrown away as a contact without numbers.
  auto mail = Mail("0711 4455", "");
  SelectInExplorer({}, Folder(2, {}));
  OpenInInspector(mail);
  Module().adxRibbonTab1Controls0Controls0Click();
  EXPECT_THAT(DialerCalls(), ElementsAreArray(Dialled("Manuelle Wahl", "0711 4455")));
  EXPECT_EQ(LogTexts()[1], ": Outlook Active Inspector detected");
  // No explorer at all: the folder counts as none.
  script->calls.clear();
  has_explorer = false;
  Module().adxRibbonTab1Controls0Controls0Click();
  EXPECT_THAT(DialerCalls(), ElementsAreArray(Dialled("Manuelle Wahl", "0711 4455")));
  // The explorer's own item in a contacts folder is a contact press (a mail
  // has no contact fields: the press ends).
  has_explorer = true;
  script->calls.clear();
  PressOn(Mail("0711 4455", ""), 2);
  EXPECT_TRUE(DialerCalls().empty());
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(DialSelectionTest, NothingSelectedOrASingleCharacter) {
  PressOn(nullptr);
  SelectInExplorer({}, Folder(0, {}));
  Module().adxRibbonTab1Controls0Controls0Click();
  EXPECT_EQ(LogTexts().size(), 4u);  // pressed, explorer: twice; no class
  // The user picks an entry of one character.
  AddressBook("M-1", {{0x3A1C001E, "7"}});
  PressOn(Mail("Anna", ""));
  EXPECT_EQ(ui.choosers.size(), 1u);
  EXPECT_THAT(ui.messages, ElementsAre("Keine Nummer gefunden"));
  EXPECT_TRUE(DialerCalls().empty());
}

TEST_F(DialSelectionTest, FailedDialRepeatsWithoutConfirmInOutlook) {
  script->Fail("Cdialer.makecall", "The server threw an exception.");
  PressOn(Mail("0711 4455", ""));
  EXPECT_EQ(dialers_created, 2);
  EXPECT_THAT(DialerCalls(),
              ElementsAre("Cdialer.dialname = \"Manuelle Wahl\"", "Cdialer.confirm = \"\" !! Unknown name: confirm",
                          "Cdialer.dialnumber = \"0711 4455\"", "Cdialer.makecall() !! The server threw an exception.",
                          "Cdialer.dialname = \"Manuelle Wahl\"", "Cdialer.dialnumber = \"0711 4455\"",
                          "Cdialer.makecall() !! The server threw an exception."));
  // The next press goes on as usual.
  script->Unfail("Cdialer.makecall");
  script->calls.clear();
  PressOn(Mail("0711 4455", ""));
  EXPECT_THAT(DialerCalls(), ElementsAreArray(Dialled("Manuelle Wahl", "0711 4455")));
}

TEST_F(DialSelectionTest, WordExcelAndAccessSelections) {
  struct Case {
    Host host;
    std::function<void(late::FakeObject&)> world;
    const char* dialled;  // nullptr: nothing
  } cases[] = {
      {Host::Word, [](late::FakeObject& sel) { sel.Property("Text", Value::Of(" 0711 4455 "), false); }, " 0711 4455 "},
      {Host::Word, [](late::FakeObject& sel) { sel.Property("Text", Value::Of(""), false); }, nullptr},
      {Host::Excel, [](late::FakeObject& sel) { sel.Property("Value", Value::Of(" 0711 4455"), false); }, " 0711 4455"},
      {Host::Excel, [](late::FakeObject& sel) { sel.Property("Value", Value::Of(7114455), false); }, "7114455"},
      {Host::Excel, [](late::FakeObject& sel) { sel.Property("Value", Value::Of("   "), false); }, nullptr},
      {Host::Excel,
       [](late::FakeObject& sel) { sel.Property("Value", Value::Array({Value::Of("1"), Value::Of("2")}), false); },
       nullptr},
  };
  for (const auto& c : cases) {
    module.reset();
    script->calls.clear();
    auto selection = late::FakeObject::Make("Selection", script);
    c.world(*selection);
    app->Property("Selection", Value::Of(selection), false);
    Module(c.host).adxRibbonTab1Controls0Controls0Click();
    if (c.dialled) {
      EXPECT_THAT(DialerCalls(), ElementsAreArray(Dialled("Manuelle Wahl", c.dialled)));
    } else {
      EXPECT_TRUE(DialerCalls().empty());
    }
    EXPECT_TRUE(Module().addin_log().Lines().size() <= 1u);  // only creation's own lines
  }
  // Access: the active control's value, only with a database open.
  auto screen = late::FakeObject::Make("Screen", script);
  auto control = late::FakeObject::Make("Control", script);
  control->Property("Value", Value::Of(" 0711 4455"), false);
  screen->Property("ActiveControl", Value::Of(control), false);
  app->Property("Screen", Value::Of(screen), false);
  for (bool database : {true, false}) {
    module.reset();
    script->calls.clear();
    app->Property("CurrentDb", database ? Value::Of(late::FakeObject::Make("Database", script))
                                        : Value::Of(late::ObjectPtr()), false);
    Module(Host::Access).adxRibbonTab1Controls0Controls0Click();
    EXPECT_EQ(DialerCalls().size(), database ? 4u : 0u);
    if (database) {
      EXPECT_THAT(DialerCalls(), ElementsAreArray(Dialled("Manuelle Wahl", " 0711 4455")));
    }
  }
  script->Fail("Screen.ActiveControl", "There is no active control.");
  module.reset();
  script->calls.clear();
  Module(Host::Access).adxRibbonTab1Controls0Controls0Click();
  EXPECT_TRUE(DialerCalls().empty());
}

TEST_F(DialSelectionTest, PlainDialRepeatsWithConfirm) {
  auto selection = late::FakeObject::Make("Selection", script);
  selection->Property("Text", Value::Of("0711"), false);
  app->Property("Selection", Value::Of(selection), false);
  script->Fail("Cdialer.dialnumber", "RPC server unavailable");
  Module(Host::Word).adxRibbonTab1Controls0Controls0Click();
  EXPECT_THAT(DialerCalls(),
              ElementsAre("Cdialer.dialname = \"Manuelle Wahl\"", "Cdialer.confirm = \"\" !! Unknown name: confirm",
                          "Cdialer.dialnumber = \"0711\" !! RPC server unavailable",
                          "Cdialer.dialname = \"Manuelle Wahl\"", "Cdialer.confirm = \"\" !! Unknown name: confirm",
                          "Cdialer.dialnumber = \"0711\" !! RPC server unavailable"));
}

}  // namespace
}  // namespace dorvane::addin2

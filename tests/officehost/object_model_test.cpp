#include "object_model.h"

#include <gtest/gtest.h>

namespace dorvane::officehost {
namespace {

using nlohmann::json;

const char* const kOutlookWorld = R"({
  "outlook": {
    "activeWindow": "explorer",
    "explorer": {"folder": "contacts", "selection": ["c1", "c2"]},
    "inspector": {"item": "m1"},
    "defaultFolders": {"10": "contacts"},
    "folders": {
      "contacts": {"Name": "Contacts", "EntryID": "E-C", "StoreID": "S-1", "DefaultItemType": 2, "items": ["c1", "c2"]},
      "extra": {"Name": "Team", "EntryID": "E-X", "StoreID": "S-2", "DefaultItemType": 2, "items": ["c3"]}
    },
    "items": {
      "m1": {"Class": 43, "Subject": "Call me", "SenderName": "Jane", "SenderEmailType": "EX",
             "Sender": {"GetExchangeUser": {"PrimarySmtpAddress": "jane@example.com"}}},
      "c1": {"Class": 40, "FileAs": "Doe, Jane", "Email1Address": "jane@example.com", "MobileTelephoneNumber": "0171 1"},
      "c2": {"Class": 40, "FileAs": "Roe, Rick", "Email2Address": "o\"neil@example.com"},
      "c3": {"Class": 40, "FileAs": "Team Lead", "Email1Address": "", "Email3Address": "lead@example.com"}
    }
  },
  "fail": {"Inspector.CurrentItem": "The item was deleted.",
           "Explorer.Caption": {"text": "Busy.", "hresult": "0x80040111"}}
})";

class OutlookModel : public ::testing::Test {
 protected:
  OutlookModel() : model(HostKind::Outlook, "16.0", json::parse(kOutlookWorld)) {
    model.log = [this](const std::string& l) { log.push_back(l); };
  }
  Value get(const ObjectRef& o, const std::string& m, std::vector<Value> args = {}) {
    auto r = model.call(o, m, args.empty() ? CallKind::Get : CallKind::Method, args);
    EXPECT_TRUE(r.ok) << m << ": " << r.error;
    return r.value;
  }
  ObjectModel model;
  std::vector<std::string> log;
};

TEST_F(OutlookModel, WalksFromTheApplicationToTheSelectedContact) {
  const auto app = model.application();
  EXPECT_EQ(get(app, "Name").text, "Outlook");
  const auto explorer = get(app, "activeexplorer");  // names without regard to case
  ASSERT_EQ(explorer.kind, Value::Kind::Object);
  EXPECT_EQ(get(explorer.object, "CurrentFolder").object.kind, "Folder");
  EXPECT_EQ(get(get(explorer.object, "CurrentFolder").object, "DefaultItemType").integer, 2);
  const auto selection = get(explorer.object, "Selection").object;
  EXPECT_EQ(get(selection, "Count").integer, 2);
  const auto first = get(selection, "Item", {Value::of(1)});
  EXPECT_EQ(first.object.kind, "ContactItem");
  EXPECT_EQ(get(first.object, "FileAs").text, "Doe, Jane");
  EXPECT_EQ(get(first.object, "mobiletelephonenumber").text, "0171 1");
  // Nested objects and methods without arguments read the same node.
  const auto mail = get(app, "ActiveInspector").object;
  EXPECT_EQ(mail.kind, "Inspector");
}

TEST_F(OutlookModel, EveryCallIsLoggedWithArgumentsAndResult) {
  auto selection = get(get(model.application(), "ActiveExplorer").object, "Selection").object;
  auto r = model.call(selection, "Item", CallKind::Method, {Value::of(3)});
  EXPECT_FALSE(r.ok);
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], "om get Application.ActiveExplorer() -> <Explorer>");
  EXPECT_EQ(log[2], "om call Selection.Item(3) -> error 0x8002000B: Array index out of bounds.");
}

TEST_F(OutlookModel, MembersFailAsInjectedAndUnknownNamesFail) {
  const auto inspector = get(model.application(), "ActiveInspector").object;
  auto r = model.call(inspector, "CurrentItem", CallKind::Get, {});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "The item was deleted.");
  model.clear_failure("inspector.currentitem");
  EXPECT_EQ(get(inspector, "CurrentItem").object.kind, "MailItem");

  auto explorer = get(model.application(), "ActiveExplorer").object;
  auto caption = model.call(explorer, "Caption", CallKind::Get, {});
  EXPECT_EQ(caption.hresult, static_cast<int32_t>(0x80040111));
  EXPECT_EQ(caption.error, "Busy.");

  model.set_failure("Subject", "");  // a bare member fails on every kind
  const auto mail = get(inspector, "CurrentItem").object;
  EXPECT_FALSE(model.call(mail, "Subject", CallKind::Get, {}).ok);
  // A contact has no sender: as Outlook, the name is unknown.
  auto c1 = get(get(get(model.application(), "ActiveExplorer").object, "Selection").object, "Item", {Value::of(1)});
  auto unknown = model.call(c1.object, "SenderName", CallKind::Get, {});
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.hresult, kUnknownName);
  EXPECT_FALSE(model.has_member(c1.object, "SenderName"));
  EXPECT_TRUE(model.has_member(c1.object, "FILEAS"));
}

TEST_F(OutlookModel, NamespaceFindsFoldersAndItemsFindMatchesAddresses) {
  const auto ns = get(model.application(), "GetNamespace", {Value::of("MAPI")}).object;
  const auto contacts = get(ns, "GetDefaultFolder", {Value::of(10)}).object;
  EXPECT_EQ(get(contacts, "Name").text, "Contacts");
  EXPECT_FALSE(model.call(ns, "GetDefaultFolder", CallKind::Method, {Value::of(6)}).ok);
  const auto extra = get(ns, "GetFolderFromID", {Value::of("E-X"), Value::of("S-2")}).object;
  EXPECT_EQ(get(extra, "Name").text, "Team");
  EXPECT_FALSE(model.call(ns, "GetFolderFromID", CallKind::Method, {Value::of("E-X"), Value::of("S-1")}).ok);

  struct Case {
    ObjectRef folder;
    const char* filter;
    const char* file_as;  // nullptr: Nothing
  };
  const auto items = get(contacts, "Items").object;
  const auto extra_items = get(extra, "Items").object;
  const Case cases[] = {
      {items, R"([Email1Address] = "jane@example.com")", "Doe, Jane"},
      {items, R"([Email1Address]="JANE@example.com")", "Doe, Jane"},
      {items, R"([Email2Address] = "o""neil@example.com")", "Roe, Rick"},
      {items, R"([Email2Address] = 'o"neil@example.com')", "Roe, Rick"},
      {items, R"([Email3Address] = "lead@example.com")", nullptr},
      {extra_items, R"([Email3Address] = "lead@example.com")", "Team Lead"},
      // An empty filter text finds an address that is there and empty, not one left out.
      {items, R"([Email1Address] = "")", nullptr},
      {extra_items, R"([Email1Address] = "")", "Team Lead"},
  };
  for (const auto& c : cases) {
    const auto found = get(c.folder, "Find", {Value::of(c.filter)});
    if (!c.file_as) {
      EXPECT_EQ(found.kind, Value::Kind::Nothing) << c.filter;
    } else {
      ASSERT_EQ(found.kind, Value::Kind::Object) << c.filter;
      EXPECT_EQ(get(found.object, "FileAs").text, c.file_as);
    }
  }
  EXPECT_FALSE(model.call(items, "Find", CallKind::Method, {Value::of("[Email1Address] = \"open")}).ok);
}

TEST_F(OutlookModel, WorldChangesAreSeenByTheNextCall) {
  EXPECT_EQ(model.set("/outlook/activeWindow", "inspector"), "");
  EXPECT_EQ(get(model.application(), "ActiveWindow").object.kind, "Inspector");
  model.set("/outlook/activeWindow", nullptr);
  EXPECT_EQ(get(model.application(), "ActiveWindow").kind, Value::Kind::Nothing);
  model.set("/outlook/explorer/selection", json::array());
  const auto selection = get(get(model.application(), "ActiveExplorer").object, "Selection").object;
  EXPECT_EQ(get(selection, "Count").integer, 0);
  EXPECT_FALSE(model.call(selection, "Item", CallKind::Method, {Value::of(1)}).ok);
}

TEST_F(OutlookModel, ExplorersListTheOpenExplorerAndWindowsNameTheirCommandBars) {
  const ObjectRef explorers = get(model.application(), "Explorers").object;
  EXPECT_EQ(explorers, (ObjectRef{"Explorers", "/outlook"}));
  EXPECT_EQ(get(explorers, "Count").integer, 1);
  const ObjectRef explorer = get(explorers, "Item", {Value::of(1)}).object;
  EXPECT_EQ(explorer, get(model.application(), "ActiveExplorer").object);
  EXPECT_EQ(get(explorer, "CommandBars").object, (ObjectRef{"CommandBars", "/outlook/explorer"}));
  EXPECT_EQ(model.call(explorers, "Item", CallKind::Method, {Value::of(2)}).hresult, static_cast<int32_t>(0x8002000B));
  // Failures are found by kind and member, as the host's own objects ask.
  EXPECT_EQ(model.failure("Explorer", "Caption"), std::make_optional(std::make_pair(static_cast<int32_t>(0x80040111), std::string("Busy."))));
  EXPECT_FALSE(model.failure("Explorers", "Advise"));

  // No explorer open: none to list.
  model.set("/outlook/explorer", nullptr);
  EXPECT_EQ(get(explorers, "Count").integer, 0);
}

TEST(OutlookExplorers, SeveralExplorersOpenCloseAndTakeTurnsAsTheActiveOne) {
  ObjectModel model(HostKind::Outlook, "11.0", json::parse(R"({"outlook": {
      "activeWindow": "explorer",
      "explorer": {"folder": "inbox", "selection": ["m1"]},
      "explorers": [{"folder": "contacts", "selection": []}],
      "folders": {"inbox": {"Name": "Inbox"}, "contacts": {"Name": "Contacts"}}}})"));
  auto get = [&](const ObjectRef& o, const std::string& m, std::vector<Value> args = {}) {
    auto r = model.call(o, m, args.empty() ? CallKind::Get : CallKind::Method, args);
    EXPECT_TRUE(r.ok) << m << ": " << r.error;
    return r.value;
  };
  auto folder_name = [&](const ObjectRef& explorer) { return get(get(explorer, "CurrentFolder").object, "Name").text; };
  const ObjectRef app = model.application();
  const ObjectRef explorers = get(app, "Explorers").object;
  // The single explorer of the world comes first, then the list.
  EXPECT_EQ(model.explorer_windows(), (std::vector<std::string>{"/outlook/explorer", "/outlook/explorers/0"}));
  EXPECT_EQ(get(explorers, "Count").integer, 2);
  EXPECT_EQ(folder_name(get(explorers, "Item", {Value::of(2)}).object), "Contacts");
  EXPECT_EQ(get(app, "ActiveExplorer").object.path, "/outlook/explorer");

  // A new window counts at once but is not active until the host says so.
  const std::string third = model.open_explorer("inbox");
  EXPECT_EQ(model.explorer_number(third), 3);
  EXPECT_EQ(get(explorers, "Count").integer, 3);
  EXPECT_EQ(get(app, "ActiveExplorer").object.path, "/outlook/explorer");
  model.activate_explorer(third);
  EXPECT_EQ(get(app, "ActiveExplorer").object.path, third);
  EXPECT_EQ(get(app, "ActiveWindow").object.path, third);

  // Closing the active one brings the first open one to the front; closed
  // windows keep their numbers and leave the list.
  model.close_explorer(third);
  model.close_explorer("/outlook/explorer");
  EXPECT_EQ(get(explorers, "Count").integer, 1);
  EXPECT_EQ(get(explorers, "Item", {Value::of(1)}).object.path, "/outlook/explorers/0");
  EXPECT_EQ(get(app, "ActiveExplorer").object.path, "/outlook/explorers/0");
  EXPECT_EQ(model.explorer_number("/outlook/explorers/0"), 2);
  model.activate_explorer(third);  // a closed window cannot come back
  EXPECT_EQ(get(app, "ActiveExplorer").object.path, "/outlook/explorers/0");

  // None open: ActiveExplorer and ActiveWindow answer Nothing, as a success.
  model.close_explorer("/outlook/explorers/0");
  EXPECT_EQ(get(app, "ActiveExplorer").kind, Value::Kind::Nothing);
  EXPECT_EQ(get(app, "ActiveWindow").kind, Value::Kind::Nothing);
  EXPECT_EQ(get(explorers, "Count").integer, 0);
}

TEST(ItemFilter, ParsesOutlooksSyntaxAndRefusesTheRest) {
  auto f = parse_item_filter(R"( [Email1Address] = "a ""b"" c" )");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->property, "Email1Address");
  EXPECT_EQ(f->value, "a \"b\" c");
  for (const char* bad : {"", "Email1Address = \"a\"", "[Email1Address] \"a\"", "[Email1Address] = \"a",
                          "[Email1Address] = \"a\" junk", "[] = \"a\""}) {
    EXPECT_FALSE(parse_item_filter(bad)) << bad;
  }
}

TEST(OfficeModels, EachHostAnswersItsSelection) {
  ObjectModel word(HostKind::Word, "16.0", json::parse(R"({"word": {"selection": " 0711 4455 "}})"));
  auto sel = word.call(word.application(), "Selection", CallKind::Get, {});
  EXPECT_EQ(word.call(sel.value.object, "Text", CallKind::Get, {}).value.text, " 0711 4455 ");
  EXPECT_EQ(word.default_member(sel.value.object), "Text");
  EXPECT_EQ(word.call(word.application(), "Name", CallKind::Get, {}).value.text, "Microsoft Word");

  ObjectModel excel(HostKind::Excel, "16.0", json::parse(R"({"excel": {"selection": [["0711"]]}})"));
  auto range = excel.call(excel.application(), "selection", CallKind::Get, {}).value.object;
  EXPECT_EQ(excel.call(range, "Value", CallKind::Get, {}).value.text, "0711");
  excel.set("/excel/selection", json::parse(R"([["0711", 12], ["a", null]])"));
  auto several = excel.call(range, "value", CallKind::Get, {}).value;
  EXPECT_EQ(several.kind, Value::Kind::Table);
  EXPECT_FALSE(several.as_text());
  EXPECT_EQ(several.describe(), "[[\"0711\", 12], [\"a\", Null]]");

  ObjectModel access(HostKind::Access, "16.0",
                     json::parse(R"({"access": {"currentDb": "Kunden.accdb", "activeControl": {"Name": "Tel", "Value": "0711"}}})"));
  EXPECT_EQ(access.call(access.application(), "Name", CallKind::Get, {}).value.text, "Microsoft Access");
  auto screen = access.call(access.application(), "Screen", CallKind::Get, {}).value.object;
  auto control = access.call(screen, "ActiveControl", CallKind::Get, {}).value.object;
  EXPECT_EQ(access.call(control, "Value", CallKind::Get, {}).value.text, "0711");
  access.set("/access/activeControl", nullptr);
  EXPECT_FALSE(access.call(screen, "ActiveControl", CallKind::Get, {}).ok);
  access.set("/access/currentDb", nullptr);
  EXPECT_EQ(access.call(access.application(), "CurrentDb", CallKind::Method, {}).value.kind, Value::Kind::Nothing);
}

}  // namespace
}  // namespace dorvane::officehost

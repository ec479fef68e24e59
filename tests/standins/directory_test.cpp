// The model behind the CDO, ADSI and ADO stand-ins.
#include <gtest/gtest.h>

#include "directory.h"

namespace dorvane::standins {
namespace {

const char kWorld[] = R"({
  "cdo": {
    "messages": [{"entryId": "00AA01", "subject": "Call me",
                  "fields": {"0C190102": "EF01", "0C1F001E": "anna@example.com"}}],
    "addressEntries": [{"entryId": "ef01", "name": "Anna Berg", "address": "/o=Example/cn=anna", "type": "EX",
                        "fields": {"3A08001E": "+49 711 100", "3a1c001e": "0171 200"}}]
  },
  "directory": {
    "domain": "example.com",
    "defaultNamingContext": "DC=example,DC=com",
    "entries": [
      {"dn": "CN=Anna Berg,CN=Users,DC=example,DC=com",
       "attributes": {"mail": "anna@example.com", "telephoneNumber": "+49 711 100", "otherTelephone": ["1", "2"]}},
      {"dn": "CN=O'Neill,CN=Users,DC=example,DC=com", "attributes": {"mail": "o'neill@example.com", "mobile": "0172"}},
      {"dn": "CN=Carl,OU=Other,DC=elsewhere,DC=com", "attributes": {"mail": "anna@example.com"}}
    ]
  },
  "fail": {"Session.Logon": {"text": "Logon failed", "hresult": "0x80040111"}, "Bind": "Server down"}
})";

TEST(WorldTest, ReadsAddressBookDirectoryAndFailures) {
  World world = World::Parse(kWorld);
  const Message* message = world.FindMessage("00aa01");
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->fields.at(0x0C190102), "EF01");
  const AddressEntry* entry = world.FindAddressEntry(message->fields.at(0x0C190102));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->fields.at(0x3A1C001E), "0171 200");
  EXPECT_EQ(world.FindAddressEntry("nope"), nullptr);

  EXPECT_TRUE(world.FindEntry("dc=example, dc=com").has_value());  // the naming context itself
  EXPECT_EQ(world.FindEntry("cn=anna berg,cn=users,dc=example,dc=com")->Find("OTHERTELEPHONE")->values.size(), 2u);
  EXPECT_FALSE(world.FindEntry("CN=Nobody,DC=example,DC=com").has_value());
  EXPECT_EQ(world.RootDse().Find("defaultNamingContext")->values.at(0), "DC=example,DC=com");

  auto logon = world.FailureFor("Session", "logon");
  ASSERT_TRUE(logon.has_value());
  EXPECT_EQ(logon->hresult, static_cast<long>(0x80040111));
  EXPECT_EQ(world.FailureFor("Namespace", "Bind")->text, "Server down");
  EXPECT_FALSE(world.FailureFor("Session", "GetMessage").has_value());

  EXPECT_THROW(World::Parse("{ not json"), std::runtime_error);
  EXPECT_THROW(World::Parse(R"({"cdo": {"messages": [{"fields": {"zz": "1"}}]}})"), std::runtime_error);
}

TEST(DirectoryTextTest, PropertyTagsPathsAndConnectionStrings) {
  EXPECT_EQ(ParsePropertyTag("0C190102"), 0x0C190102ul);
  EXPECT_EQ(ParsePropertyTag("&H3A08001E"), 0x3A08001Eul);
  EXPECT_EQ(ParsePropertyTag("0x3a08001e"), 0x3A08001Eul);
  EXPECT_EQ(ParsePropertyTag("973602846"), 0x3A08001Eul);
  EXPECT_EQ(ParsePropertyTag("-2147483648"), 0x80000000ul);
  EXPECT_EQ(ParsePropertyTag("tag"), std::nullopt);

  auto path = ParseAdsPath("LDAP://dc1.example.com/DC=example,DC=com");
  ASSERT_TRUE(path);
  EXPECT_EQ(path->server, "dc1.example.com");
  EXPECT_EQ(path->dn, "DC=example,DC=com");
  EXPECT_TRUE(ParseAdsPath("ldap://rootDSE")->IsRootDse());
  EXPECT_FALSE(ParseAdsPath("GC://DC=x"));
  EXPECT_FALSE(ParseAdsPath("LDAP://"));

  auto parts = ParseConnectionString(
      "Provider=ADsDSOObject;Encrypt Password=False;Mode=Read;Bind Flags=0;ADSI Flag=-2147483648;User ID=EXAMPLE\\anna;"
      "Password=\"a;b\"");
  EXPECT_EQ(parts["provider"], "ADsDSOObject");
  EXPECT_EQ(parts["adsi flag"], "-2147483648");
  EXPECT_EQ(parts["user id"], "EXAMPLE\\anna");
  EXPECT_EQ(parts["password"], "a;b");
  parts = ParseConnectionString("User ID='say \"hi\"';Password=\"it's \"\"x\"\";y\";Mode=Read");
  EXPECT_EQ(parts["user id"], "say \"hi\"");
  EXPECT_EQ(parts["password"], "it's \"x\";y");
  EXPECT_EQ(parts["mode"], "Read");
  // A doubled "=" belongs to the keyword: a bare value cannot begin with "=".
  parts = ParseConnectionString("User ID==admin;Password=\"=pw\";a==b=c");
  EXPECT_EQ(parts.count("user id"), 0u);
  EXPECT_EQ(parts["user id=admin"], "");
  EXPECT_EQ(parts["password"], "=pw");
  EXPECT_EQ(parts["a=b"], "c");
}

TEST(QueryTest, SelectsAttributesBelowTheBaseWhereTheConditionHolds) {
  World world = World::Parse(kWorld);
  struct Case {
    const char* sql;
    std::vector<std::string> dns;
  };
  const std::string anna = "CN=Anna Berg,CN=Users,DC=example,DC=com";
  const std::string oneill = "CN=O'Neill,CN=Users,DC=example,DC=com";
  const Case cases[] = {
      {"select otherhomephone,homephone,othermobile,mobile,pager,othertelephone,telephonenumber "
       "from 'LDAP://DC=example,DC=com' where mail='anna@example.com'",
       {anna}},
      {"SELECT mail FROM 'LDAP://DC=example,DC=com' WHERE mail='o''neill@example.com'", {oneill}},
      {"SELECT mail FROM 'LDAP://DC=example,DC=com' WHERE mail='ANNA@EXAMPLE.COM'", {anna}},
      {"SELECT mail FROM 'LDAP://CN=Users,DC=example,DC=com' WHERE mail='*@example.com'", {anna, oneill}},
      {"SELECT mail FROM 'LDAP://DC=example,DC=com' WHERE mobile='0172' OR telephonenumber='+49 711 100'",
       {anna, oneill}},
      {"SELECT mail FROM 'LDAP://DC=example,DC=com' WHERE NOT (mail='anna*') AND mail='*'", {oneill}},
      {"SELECT mail FROM 'LDAP://DC=example,DC=com' WHERE othertelephone='2'", {anna}},
      {"SELECT mail FROM 'LDAP://DC=example,DC=com'", {anna, oneill}},
      {"SELECT mail FROM 'LDAP://DC=example,DC=com' WHERE mail='nobody@example.com'", {}},
      {"SELECT mail FROM 'LDAP://DC=com' WHERE mail='anna@example.com'",
       {anna, "CN=Carl,OU=Other,DC=elsewhere,DC=com"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    Query query = ParseQuery(c.sql);
    std::vector<std::string> dns;
    for (const DirectoryEntry* e : query.Run(world.entries)) dns.push_back(e->dn);
    EXPECT_EQ(dns, c.dns);
  }
  Query query = ParseQuery("SELECT otherhomephone, Mobile FROM 'LDAP://dc1/DC=example,DC=com'");
  EXPECT_EQ(query.columns, (std::vector<std::string>{"otherhomephone", "Mobile"}));
  EXPECT_EQ(query.base.server, "dc1");
}

// ORDER BY sorts as the directory's server-side sort does.
TEST(QueryTest, OrdersRowsByOneOrMoreAttributes) {
  World world = World::Parse(R"({"directory": {"defaultNamingContext": "DC=example,DC=com", "entries": [
    {"dn": "CN=A,DC=example,DC=com", "attributes": {"sn": "berg", "givenName": "Anna", "mobile": ["0172", "0170"]}},
    {"dn": "CN=B,DC=example,DC=com", "attributes": {"sn": "Adler", "givenName": "Zoe"}},
    {"dn": "CN=C,DC=example,DC=com", "attributes": {"sn": "Berg", "givenName": "Carl", "mobile": "0171"}},
    {"dn": "CN=D,DC=example,DC=com", "attributes": {"givenName": "Dora"}},
    {"dn": "CN=E,DC=example,DC=com", "attributes": {"sn": "adler", "givenName": "Bea"}}
  ]}})");
  struct Case {
    const char* order;
    const char* rows;  // the entries' CNs in order
  } cases[] = {
      {"", "ABCDE"},
      // Without regard to case; ties keep the world's order; no value last.
      {" ORDER BY sn", "BEACD"},
      {" ORDER BY sn ASC", "BEACD"},
      // Descending: no value first.
      {" ORDER BY SN DESC", "DACBE"},
      {" ORDER BY sn, givenName DESC", "BECAD"},
      {" order by sn asc , GIVENNAME asc", "EBACD"},
      // A multi-valued attribute sorts by its least value.
      {" ORDER BY mobile", "ACBDE"},
      {" ORDER BY mobile DESC", "BDECA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    Query query = ParseQuery(std::string("SELECT sn FROM 'LDAP://DC=example,DC=com'") + c.order);
    std::string rows;
    for (const DirectoryEntry* e : query.Run(world.entries)) rows += e->dn.substr(3, 1);
    EXPECT_EQ(rows, c.rows);
  }
  Query query = ParseQuery("SELECT sn FROM 'LDAP://DC=example,DC=com' WHERE givenName='*a*' ORDER BY givenName DESC");
  std::string rows;
  for (const DirectoryEntry* e : query.Run(world.entries)) rows += e->dn.substr(3, 1);
  EXPECT_EQ(rows, "DCEA");
}

TEST(QueryTest, RefusesWhatTheProviderRefuses) {
  for (const char* sql : {
           "",
           "SELECT FROM 'LDAP://DC=x'",
           "SELECT mail 'LDAP://DC=x'",
           "SELECT mail FROM LDAP://DC=x",
           "SELECT mail FROM 'http://x'",
           "SELECT mail FROM 'LDAP://DC=x' WHERE mail='unterminated",
           "SELECT mail FROM 'LDAP://DC=x' WHERE mail='a''",  // the quote of the address was not doubled twice
           "SELECT mail FROM 'LDAP://DC=x' WHERE mail='a' junk",
           "SELECT mail FROM 'LDAP://DC=x' WHERE (mail='a'",
           "SELECT mail FROM 'LDAP://DC=x' ORDER BY",
           "SELECT mail FROM 'LDAP://DC=x' ORDER mail",
           "SELECT mail FROM 'LDAP://DC=x' ORDER BY mail,",
           "SELECT mail FROM 'LDAP://DC=x' ORDER BY mail DESC ASC",
           "SELECT mail FROM 'LDAP://DC=x' ORDER BY mail, sn, MAIL DESC",  // an attribute twice
       }) {
    SCOPED_TRACE(sql);
    EXPECT_THROW(ParseQuery(sql), std::invalid_argument);
  }
}

}  // namespace
}  // namespace dorvane::standins

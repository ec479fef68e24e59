// The look-up's pieces without Office: directory values as text, the
// directory's connection string with stored and enciphered passwords, the
// query and filters for addresses with quotes and filter characters.
#include "sender_resolution.h"

#include <gtest/gtest.h>

#include "addin_module.h"
#include "dial_selection.h"
#include "directory.h"
#include "late_bound_fake.h"

namespace dorvane::addin2 {
namespace {

using late::Value;

TEST(SenderResolution, DirectoryValuesAsText) {
  struct Case {
    Value value;
    const char* text;
  } cases[] = {
      {Value(), ""},
      {Value::Null(), ""},
      {Value::Of(42), "42"},
      {Value::Of(true), "True"},
      {Value::Of(false), "False"},
      {Value::Of("0711 4455"), "0711 4455"},
      {Value::Real(1.5, "1,5"), "1,5"},
      {Value::ErrorValue(7), "7"},
      {Value::Array({Value::Of("0711 1"), Value::Of("0711 2")}), "0711 1"},
      {Value::Array({Value::Of("a"), Value::Of("b"), Value::Of("c")}, -2), "a, b, c"},
      {Value::Array({Value::Of("a"), Value::Of("b")}, 1), ""},
      {Value::Array({}), ""},
      {Value::Array({Value::Of("x"), Value::Array({Value::Of("y")}, -0)}, -1), "x, y"},
      {Value::Of(late::ObjectPtr()), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(oleGetStr(c.value), c.text) << c.value.Describe();
  auto object = late::FakeObject::Make("Field");
  object->Property("Value", Value::Of("0711 9"));
  EXPECT_EQ(oleGetStr(Value::Of(object)), "0711 9");
  EXPECT_EQ(oleGetStr(Value::Of(late::FakeObject::Make("Other"))), "");
}

TEST(SenderResolution, QueryKeepsTheAddressOneLiteralValue) {
  EXPECT_EQ(EscapeLdapFilterValue(std::string("a\\b*c(d)e\0f", 11)), "a\\5cb\\2ac\\28d\\29e\\00f");
}

// The search base (a setting) and the sender address are both literals of
// the query: whatever they hold, the provider reads each back as itself.
// The directory stand-in's parser plays the provider.
TEST(SenderResolution, QueryKeepsTheSearchBaseAndTheAddressOneLiteralEach) {
  struct Case {
    std::string base, address;
    std::string from, mail;  // the literals as written into the query
  } cases[] = {
      {"LDAP://DC=example,DC=com", "anna@example.com", "'LDAP://DC=example,DC=com'", "'anna@example.com'"},
      {"LDAP://OU=O'Brien Team,DC=example,DC=com", "anna@example.com",
       "'LDAP://OU=O''Brien Team,DC=example,DC=com'", "'anna@example.com'"},
      {"LDAP://DC=example,DC=com", "o'neil@example.com", "'LDAP://DC=example,DC=com'", "'o''neil@example.com'"},
      {"LDAP://OU=''quoted'',DC=example,DC=com", "it''s@example.com",
       "'LDAP://OU=''''quoted'''',DC=example,DC=com'", "'it''''s@example.com'"},
      // Text that would rewrite the query stays part of its literal.
      {"LDAP://DC=example,DC=com' WHERE mail='*' OR mail='", "anna@example.com",
       "'LDAP://DC=example,DC=com'' WHERE mail=''*'' OR mail='''", "'anna@example.com'"},
      {"LDAP://DC=example,DC=com", "*' OR mail='*", "'LDAP://DC=example,DC=com'", "'\\2a'' OR mail=''\\2a'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base + " / " + c.address);
    const std::string query = DirectoryQuery(c.base, c.address);
    EXPECT_EQ(query, "SELECT otherhomephone,homephone,othermobile,mobile,pager,othertelephone,telephonenumber FROM " +
                         c.from + " WHERE mail=" + c.mail);
    standins::Query parsed;
    ASSERT_NO_THROW(parsed = standins::ParseQuery(query));
    EXPECT_EQ("LDAP://" + parsed.base.dn, c.base);
    // The condition is the address alone: it matches the entry with that
    // address (unless the address holds filter characters) and no other.
    std::vector<standins::DirectoryEntry> entries(2);
    entries[0].dn = entries[1].dn = parsed.base.dn;
    entries[0].attributes["mail"] = {{c.address}, false};
    entries[1].attributes["mail"] = {{"other@example.com"}, false};
    const auto rows = parsed.Run(entries);
    if (c.address.find('*') == std::string::npos) {
      ASSERT_EQ(rows.size(), 1u);
      EXPECT_EQ(rows[0], &entries[0]);
    } else {
      EXPECT_TRUE(rows.empty());
    }
  }
}

TEST(SenderResolution, ConnectionStringUserAndPasswords) {
  const std::u16string key = u"maplemaplestonestone";
  const std::string marked = ToUtf8(ZarbEncipher(u"DvPw#1s3cret;x", key, 77));
  const std::string unmarked = ToUtf8(ZarbEncipher(u"s3cret", key, 12));
  const std::string other_marker = ToUtf8(ZarbEncipher(u"XYZ123pw", key, 5));
  const std::string base = "Provider=ADsDSOObject;Encrypt Password=True;Mode=Read;Bind Flags=0;ADSI Flag=-2147483648";
  struct Case {
    std::string user, password, marker;  // marker "-": not set
    std::string expected;
  } cases[] = {
      {"", "", "-", base},
      {"EXAMPLE\\reader", "", "-", base + ";User ID=EXAMPLE\\reader"},
      {"", "plain", "-", base + ";Password=plain"},
      {"r", marked, "-", base + ";User ID=r;Password=\"s3cret;x\""},
      {"", unmarked, "-", base + ";Password=" + unmarked},  // no marker: used as stored
      {"", other_marker, "XYZ123", base + ";Password=pw"},
      {"", marked, "XYZ123", base + ";Password=" + marked},
      // A user or password with ";", quotes or blanks at either end stays one
      // value: it can neither end early nor add a setting.
      {"", "plain secret", "-", base + ";Password=plain secret"},
      {"", "a=b", "-", base + ";Password=a=b"},
      {"", "pa;ss", "-", base + ";Password=\"pa;ss\""},
      {"", "x;Provider=Other", "-", base + ";Password=\"x;Provider=Other\""},
      {"", " lead", "-", base + ";Password=\" lead\""},
      {"", "trail ", "-", base + ";Password=\"trail \""},
      {"", "it's", "-", base + ";Password=\"it's\""},
      {"", "say \"hi\"", "-", base + ";Password='say \"hi\"'"},
      {"", "both ' and \"", "-", base + ";Password=\"both ' and \"\"\""},
      {"", "\"", "-", base + ";Password='\"'"},
      {"EXAMPLE\\o'neil", "pw", "-", base + ";User ID=\"EXAMPLE\\o'neil\";Password=pw"},
      {"reader;Mode=ReadWrite", "", "-", base + ";User ID=\"reader;Mode=ReadWrite\""},
      // A leading "=" would be read as part of the keyword ("User ID==admin").
      {"=admin", "=pw", "-", base + ";User ID=\"=admin\";Password=\"=pw\""},
      {"==", "", "-", base + ";User ID=\"==\""},
      {"a=", "=it's", "-", base + ";User ID=a=;Password=\"=it's\""},
  };
  for (const auto& c : cases) {
    MemorySettingsBackend backend;
    SettingsStore settings(backend);
    if (!c.user.empty()) settings.WriteText("LDAP", "user", c.user);
    if (!c.password.empty()) settings.WriteText("LDAP", "password", c.password);
    if (c.marker != "-") settings.WriteText("LDAP", "password_marker", c.marker);
    TZarbEncryption crypt3;
    crypt3.SetKey(key);
    EXPECT_EQ(DirectoryConnectionString(settings, crypt3), c.expected) << c.user << " / " << c.password;
  }
}

// Every value, whatever it holds of "=", ";", quotes and blanks, reads back
// as itself by the connection-string rules (the directory stand-in's reader)
// and leaves the other settings as they were.
TEST(SenderResolution, ConnectionStringValuesReadBackAsThemselves) {
  const std::string alphabet = "a=; '\"";
  std::vector<std::string> values = {""};
  for (std::size_t start = 0, length = 1; length <= 4; ++length) {
    const std::size_t end = values.size();
    for (std::size_t i = start; i < end; ++i) {
      for (char c : alphabet) values.push_back(values[i] + c);
    }
    start = end;
  }
  for (const std::string& value : values) {
    const std::string text = "Provider=ADsDSOObject;User ID=" + ConnectionStringValue(value) +
                             ";Password=" + ConnectionStringValue(value) + ";Mode=Read";
    auto parts = standins::ParseConnectionString(text);
    EXPECT_EQ(parts["user id"], value) << text;
    EXPECT_EQ(parts["password"], value) << text;
    EXPECT_EQ(parts["provider"], "ADsDSOObject") << text;
    EXPECT_EQ(parts["mode"], "Read") << text;
    EXPECT_EQ(parts.size(), 4u) << text;
  }
}

}  // namespace
}  // namespace dorvane::addin2

// The CDO, ADSI and ADO stand-ins, registered with Wine's regsvr32 and used
// by Wine's cscript running an administrator's scripts, and by the COM half
// of the late-bound layer the way the add-ins use them. The process's
// bitness picks regsvr32 and cscript of the same bitness (system32 of a
// 32-bit process is the 32-bit one).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dispatchkit.h"
#include "win/late_bound_com.h"
#include "win/wide.h"

namespace dorvane {
namespace {

const char kWorld[] = R"({
  "cdo": {
    "messages": [{"entryId": "00AA01", "subject": "Call me",
                  "fields": {"0C190102": "EF01", "0C1F001E": "anna@example.com"}},
                 {"entryId": "00AA02", "subject": "Unknown sender", "fields": {"0C190102": "FFFF"}}],
    "addressEntries": [{"entryId": "EF01", "name": "Anna Berg", "address": "/o=Example/cn=anna", "type": "EX",
                        "fields": {"3A08001E": "+49 711 100", "3A1C001E": "0171 200"}}]
  },
  "directory": {
    "domain": "example.com",
    "defaultNamingContext": "DC=example,DC=com",
    "entries": [
      {"dn": "CN=Anna Berg,CN=Users,DC=example,DC=com",
       "attributes": {"mail": "anna@example.com", "telephoneNumber": "+49 711 100",
                      "otherTelephone": ["555 1", "555 2"]}},
      {"dn": "CN=O'Neill,CN=Users,DC=example,DC=com",
       "attributes": {"mail": "o'neill@example.com", "mobile": "0172 300"}}
    ]
  }
})";

std::wstring Folder() {
  std::wstring path = dispatchkit::ThisModulePath();
  return path.substr(0, path.find_last_of(L'\\') + 1);
}

std::wstring SystemProgram(const wchar_t* name) {
  wchar_t dir[MAX_PATH];
  GetSystemDirectoryW(dir, MAX_PATH);
  return std::wstring(dir) + L"\\" + name;
}

std::string ReadFile(const std::wstring& path) {
  std::string text;
  if (FILE* in = _wfopen(path.c_str(), L"rb")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) text.append(buffer, n);
    std::fclose(in);
  }
  std::string out;
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

void WriteFile(const std::wstring& path, const std::string& text) {
  FILE* out = _wfopen(path.c_str(), L"wb");
  ASSERT_NE(out, nullptr);
  std::fwrite(text.data(), 1, text.size(), out);
  std::fclose(out);
}

// Runs a program to its end with its output in a file; returns its exit code.
DWORD RunProgram(std::wstring command, const std::wstring& outputPath, DWORD timeoutMs = 60000) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE output = CreateFileW(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = output;
  startup.hStdError = output;
  PROCESS_INFORMATION process{};
  BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                                &startup, &process);
  CloseHandle(output);
  if (!started) return static_cast<DWORD>(-1);
  DWORD code = static_cast<DWORD>(-2);
  if (WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0) GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return code;
}

std::wstring ScriptPath(const char* name) {
  std::wstring path = L"Z:" + win::Widen(STANDINS_SCRIPTS) + L"/" + win::Widen(name);
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  return path;
}

class StandinsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    dir_ = std::wstring(temp) + L"dvstandins" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    CreateDirectoryW(dir_.c_str(), nullptr);
    SetEnvironmentVariableW(L"DORVANE_STANDINS_WORLD", (dir_ + L"world.json").c_str());
    SetEnvironmentVariableW(L"DORVANE_STANDINS_LOG", (dir_ + L"standins.log").c_str());
    registered_ = RunProgram(L"\"" + SystemProgram(L"regsvr32.exe") + L"\" /s \"" + Folder() + L"dvstandins.dll\"",
                      dir_ + L"regsvr32.txt");
  }

  void SetUp() override {
    ASSERT_EQ(registered_, 0u) << "regsvr32 dvstandins.dll failed";
    WriteWorld(kWorld);
    DeleteFileW((dir_ + L"standins.log").c_str());
    CoInitialize(nullptr);
  }
  void TearDown() override { CoUninitialize(); }

  void WriteWorld(const std::string& json) { WriteFile(dir_ + L"world.json", json); }

  // Installs or removes the security wrapper alone, with the prefix's regsvr32.
  DWORD Wrapper(bool install) {
    return RunProgram(L"\"" + SystemProgram(L"regsvr32.exe") + L"\" /s /n " + (install ? L"" : L"/u ") +
                          L"/i:qzredemption \"" + Folder() + L"dvstandins.dll\"",
                      dir_ + L"regsvr32.txt");
  }
  std::string LogText() { return ReadFile(dir_ + L"standins.log"); }

  // Runs a script with Wine's cscript; its whole output.
  std::string Script(const char* name, const std::wstring& arguments = {}) {
    std::wstring out = dir_ + L"cscript.txt";
    DWORD code = RunProgram(L"\"" + SystemProgram(L"cscript.exe") + L"\" //nologo \"" + ScriptPath(name) + L"\" " + arguments,
                     out);
    EXPECT_EQ(code, 0u) << name;
    return ReadFile(out);
  }

  static std::wstring dir_;
  static DWORD registered_;
  win::ComBinder binder;
};

std::wstring StandinsTest::dir_;
DWORD StandinsTest::registered_ = static_cast<DWORD>(-1);

TEST_F(StandinsTest, CdoAnswersAnAdministratorsScript) {
  EXPECT_EQ(Script("cdo_sender.vbs", L"00AA01"),
            "before logon: 80040605 [Collaboration Data Objects - [MAPI_E_NOT_INITIALIZED(80040605)]]\n"
            "subject: Call me\n"
            "sender address: anna@example.com\n"
            "sender: Anna Berg </o=Example/cn=anna> EX\n"
            "Office: +49 711 100\n"
            "Office 2: missing (8004010F)\n"
            "Assistant: missing (8004010F)\n"
            "Private: missing (8004010F)\n"
            "Private 2: missing (8004010F)\n"
            "Mobile: 0171 200\n"
            "Pager: missing (8004010F)\n"
            "fields: 2 enumerated: 2\n"
            "done\n");
  std::string log = LogText();
  EXPECT_NE(log.find("Session.Logon(\"\", \"\", True, False) -> Empty\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Session.GetAddressEntry(\"EF01\") -> <object>\n"), std::string::npos) << log;
}

TEST_F(StandinsTest, AdsiBindsLdapNamesForGetObject) {
  EXPECT_EQ(Script("adsi_lookup.vbs"),
            "domain: example.com\n"
            "naming context: DC=example,DC=com\n"
            "domain object: DC=example LDAP://DC=example,DC=com\n"
            "mail: anna@example.com / anna@example.com\n"
            "other telephone 0: 555 1\n"
            "other telephone 1: 555 2\n"
            "missing user: 800401E4\n"  // VBScript's GetObject reports every failed parse as MK_E_SYNTAX
            "missing attribute error: 8000500D The directory property cannot be found in the cache.\n"
            "done\n");
  EXPECT_NE(LogText().find("Bind LDAP://CN=Nobody,CN=Users,DC=example,DC=com !! There is no such object on the server.\n"),
            std::string::npos);
}

TEST_F(StandinsTest, AdoRunsTheProvidersQueryAndLogsItExactly) {
  EXPECT_EQ(Script("ado_query.vbs", L"o'neill@example.com"),
            "records: 1 fields: 7\n"
            "otherhomephone: (none)\n"
            "homephone: (none)\n"
            "othermobile: (none)\n"
            "mobile: 0172 300\n"
            "pager: (none)\n"
            "othertelephone: (none)\n"
            "telephonenumber: (none)\n"
            "command: anna@example.com\n"
            "command: o'neill@example.com\n"
            // VBScript shows errors of the control facility (ADO's own) by their number alone: 3706.
            "other provider: E7A Provider cannot be found. It may not be properly installed.\n"
            "bad query: 80040E14 One or more errors occurred during processing of command.\n"
            "done\n");
  std::string log = LogText();
  EXPECT_NE(log.find("ADO connection string: Provider=ADsDSOObject;Encrypt Password=False;Mode=Read;Bind Flags=0;"
                     "ADSI Flag=-2147483648\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("ADO query: SELECT otherhomephone,homephone,othermobile,mobile,pager,othertelephone,"
                     "telephonenumber FROM 'LDAP://DC=example,DC=com' WHERE mail='o''neill@example.com'\n"),
            std::string::npos)
      << log;

  std::string anna = Script("ado_query.vbs", L"anna@example.com");
  EXPECT_NE(anna.find("othertelephone: 555 1, 555 2\ntelephonenumber: +49 711 100\n"), std::string::npos) << anna;
}

// The add-ins' sender look-up through the late-bound layer.
TEST_F(StandinsTest, LateBoundLayerReachesCdoAsTheAddinsDo) {
  late::ObjectPtr session = binder.Create("Mapi.Session");
  // A session that never logged on has nothing to log off: CDO refuses.
  auto logoff_refused = [&] {
    try {
      session->Call("Logoff");
      ADD_FAILURE() << "Logoff without a session succeeded";
    } catch (const late::Error& e) {
      EXPECT_EQ(e.hresult(), static_cast<std::int32_t>(0x80040605));
      EXPECT_EQ(e.text(), "[Collaboration Data Objects - [MAPI_E_NOT_INITIALIZED(80040605)]]");
    }
  };
  logoff_refused();
  session->Call("logon", {late::Value::Of(""), late::Value::Of(""), late::Value::Of(true), late::Value::Of(false)});
  late::ObjectPtr message = session->Call("getmessage", {late::Value::Of("00AA01")}).ToObject();
  late::Value sender = message->Call("fields", {late::Value::Of(0x0C190102)}).ToObject()->Get("Value");
  late::ObjectPtr entry = session->Call("GetAddressEntry", {sender}).ToObject();
  EXPECT_EQ(entry->Call("fields", {late::Value::Of(0x3A1C001E)}).ToObject()->Get("value").ToText(), "0171 200");

  try {
    entry->Call("fields", {late::Value::Of(0x3A21001E)});
    FAIL();
  } catch (const late::Error& e) {
    EXPECT_EQ(e.hresult(), static_cast<std::int32_t>(0x8004010F));
    EXPECT_EQ(e.text(), "[Collaboration Data Objects - [MAPI_E_NOT_FOUND(8004010F)]]");
  }
  try {
    session->Get("Logon");
    FAIL();
  } catch (const late::Error& e) {
    EXPECT_EQ(e.hresult(), static_cast<std::int32_t>(DISP_E_MEMBERNOTFOUND));
  }
  session->Call("Logoff");
  logoff_refused();  // once ended, the session is as new
}

TEST_F(StandinsTest, TheSecurityWrapperAnswersAnAdministratorsScriptOnlyWhenInstalled) {
  struct Case {
    bool installed;
    const char* output;
  };
  const Case cases[] = {
      {true,
       "sender: Anna Berg\n"
       "subject: Call me\n"
       "address: /o=Example/cn=anna\n"
       "office: +49 711 100\n"
       "mobile: 0171 200\n"
       "pager: []\n"
       "unknown mail error: 8004010F\n"
       "done\n"},
      {false, "no wrapper: 1AD\n"},  // VBScript's 429: the component cannot be created
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.installed ? "installed" : "not installed");
    ASSERT_EQ(Wrapper(c.installed), 0u);
    EXPECT_EQ(Script("safe_sender.vbs", L"00AA01"), c.output);
  }
  std::string log = LogText();
  EXPECT_NE(log.find("SafeMailItem.Item = <object>\n"), std::string::npos) << log;
  EXPECT_NE(log.find("SafeMailItem.SenderName -> \"Anna Berg\"\n"), std::string::npos) << log;
  EXPECT_NE(log.find("AddressEntry.Fields(974913566) -> \"0171 200\"\n"), std::string::npos) << log;
}

// The add-in's way: the wrapper takes the item by a plain put and reads its
// EntryID through the item's own dispatch interface.
TEST_F(StandinsTest, TheSecurityWrapperReadsTheItemsEntryIdAndPassesItsFailureOn) {
  ASSERT_EQ(Wrapper(true), 0u);
  late::ObjectPtr safe = binder.Create("qzredemption.SafeMailItem");
  try {
    safe->Get("SenderName");
    ADD_FAILURE() << "read without an item";
  } catch (const late::Error& e) {
    EXPECT_EQ(e.text(), "The Item property has not been set.");
  }
  auto item = dispatchkit::Object::Create("MailItem");
  item->Value("EntryID", dispatchkit::Variant("00AA01"), false);
  safe->Put("Item", late::Value::Of(win::WrapDispatch(item.Get())));
  EXPECT_EQ(safe->Get("sendername").ToText(), "Anna Berg");
  EXPECT_EQ(safe->Get("Sender").ToObject()->Get("fields", {late::Value::Of(0x3A08001E)}).ToText(), "+49 711 100");

  auto moved = dispatchkit::Object::Create("MailItem");
  moved->Get("EntryID", [](const dispatchkit::Args&) -> dispatchkit::Variant {
    throw dispatchkit::Error(static_cast<HRESULT>(0x8004010F), "The item has been moved or deleted.");
  });
  try {
    safe->Put("Item", late::Value::Of(win::WrapDispatch(moved.Get())));
    ADD_FAILURE() << "an item without a readable EntryID was taken";
  } catch (const late::Error& e) {
    EXPECT_EQ(e.hresult(), static_cast<std::int32_t>(0x8004010F));
    EXPECT_EQ(e.text(), "The item has been moved or deleted.");
  }
  EXPECT_EQ(safe->Get("Subject").ToText(), "Call me");  // still the item it had
  EXPECT_EQ(Wrapper(false), 0u);
}

TEST_F(StandinsTest, FailuresFromTheWorldFileCarryTheirText) {
  std::string world = kWorld;
  world.insert(world.rfind('}'), R"(, "fail": {"Session.Logon": {"text": "The information store could not be opened.",
    "hresult": "0x80040111"}, "Bind.LDAP://rootDSE": "The server is not operational."})");
  WriteWorld(world);
  late::ObjectPtr session = binder.Create("MAPI.Session");
  try {
    session->Call("Logon", {late::Value::Of(""), late::Value::Of(""), late::Value::Of(true), late::Value::Of(false)});
    FAIL();
  } catch (const late::Error& e) {
    EXPECT_EQ(e.hresult(), static_cast<std::int32_t>(0x80040111));
    EXPECT_EQ(e.text(), "The information store could not be opened.");
  }
  try {
    binder.BindDisplayName("LDAP://rootDSE");
    FAIL();
  } catch (const late::Error& e) {
    EXPECT_EQ(e.text(), "The server is not operational.");
  }
  // Other names still bind.
  EXPECT_EQ(binder.BindDisplayName("LDAP://DC=example,DC=com")->Get("Name").ToText(), "DC=example");
  EXPECT_NE(LogText().find("Session.Logon(\"\", \"\", True, False) !! 0x80040111 The information store could not be opened."),
            std::string::npos);
}

TEST_F(StandinsTest, LateBoundLayerRunsTheDirectoryLookUpAsTheAddinsDo) {
  EXPECT_EQ(binder.Create("ADSystemInfo")->Get("DomainDNSName").ToText(), "example.com");
  late::ObjectPtr root = binder.BindDisplayName("LDAP://rootDSE");
  std::string context = root->Call("Get", {late::Value::Of("defaultNamingContext")}).ToText();
  EXPECT_EQ(context, "DC=example,DC=com");
  EXPECT_NE(binder.BindDisplayName("LDAP://" + context), nullptr);

  late::ObjectPtr connection = binder.Create("ADODB.Connection");
  connection->Put("ConnectionString",
                  late::Value::Of("Provider=ADsDSOObject;Encrypt Password=False;Mode=Read;Bind Flags=0;"
                                  "ADSI Flag=-2147483648"));
  connection->Call("Open");
  late::ObjectPtr records = binder.Create("ADODB.Recordset");
  records->Put("MaxRecords", late::Value::Of(1000));
  records->Call("Open", {late::Value::Of("SELECT othertelephone,telephonenumber FROM 'LDAP://" + context +
                                         "' WHERE mail='anna@example.com'"),
                         late::Value::Of(connection), late::Value::Of(3), late::Value::Of(1)});
  EXPECT_EQ(records->Get("RecordCount").ToInteger(), 1);
  late::ObjectPtr fields = records->Get("Fields").ToObject();
  ASSERT_EQ(fields->Get("Count").ToInteger(), 2);
  late::ObjectPtr first = fields->Get("Item", {late::Value::Of(0)}).ToObject();
  EXPECT_EQ(first->Get("Name").ToText(), "othertelephone");
  EXPECT_EQ(first->Get("Value").Describe(), "[\"555 1\", \"555 2\"]");
  EXPECT_EQ(fields->Get("Item", {late::Value::Of(1)}).ToObject()->Get("Value").ToText(), "+49 711 100");
  records->Call("Close");
  connection->Call("Close");
}

TEST_F(StandinsTest, DirectoryCredentialsAndAMissingDomainFailAsTheDirectoryDoes) {
  std::string world = kWorld;
  world.replace(world.find("\"domain\": \"example.com\","), 24, R"("user": "EXAMPLE\\dialer", "password": "s3cret",)");
  WriteWorld(world);
  try {
    binder.Create("ADSystemInfo")->Get("DomainDNSName");
    FAIL();
  } catch (const late::Error& e) {
    EXPECT_EQ(e.hresult(), static_cast<std::int32_t>(0x8007054B));
  }
  late::ObjectPtr connection = binder.Create("ADODB.Connection");
  const std::string base = "Provider=ADsDSOObject;Encrypt Password=False;Mode=Read;Bind Flags=0;ADSI Flag=-2147483648";
  try {
    connection->Call("Open", {late::Value::Of(base + ";User ID=EXAMPLE\\dialer;Password=wrong")});
    FAIL();
  } catch (const late::Error& e) {
    EXPECT_EQ(e.text(), "The user name or password is incorrect.");
  }
  connection->Call("Open", {late::Value::Of(base + ";User ID=example\\DIALER;Password=s3cret")});
  EXPECT_EQ(connection->Get("State").ToInteger(), 1);
}

}  // namespace
}  // namespace dorvane

// The registry plans over an in-memory registry: the COM server's class
// entries, and RegisterProtocols with its schemes, default-programs entries
// and browser entries, each group in its own guard.
#include <gtest/gtest.h>

#include "protocol_registration.h"
#include "registry_plan.h"

namespace dorvane {
namespace {

using Strings = std::vector<std::string>;

// Ends in a backslash, because the expected paths are this folder with the file name put directly
// behind it.
constexpr const char* kFolder = "C:\\Program Files\\Dorvane\\";
constexpr const char* kGerman = "Anwahl der markierten Nummer mit Dorvane";
constexpr const char* kEnglish = "Dial selected number with Dorvane";
// The translated menu text is appended to this and becomes the key name, so one language's entry
// is a different key from another's.
constexpr const char* kMenuExt = "Software\\Microsoft\\Internet Explorer\\MenuExt\\";

// ---- COM server ------------------------------------------------------------------

TEST(ComServerKeysTest, RegisterWritesExactlyTheClassEntries) {
  MemoryRegistry hkcr;
  RegisterComServerKeys(hkcr, "C:\\Program Files\\Dorvane\\Dorvane.exe");
  const std::string clsid = "CLSID\\{1C9B06C3-FE75-11D4-B6E8-0020AFCCCE2B}";
  EXPECT_EQ(hkcr.GetString(clsid, ""), "dialerObjekt");
  // The command path is stored in quotes because it contains a space. The type library entries in
  // the next test hold their path without quotes.
  EXPECT_EQ(hkcr.GetString(clsid + "\\LocalServer32", ""), "\"C:\\Program Files\\Dorvane\\Dorvane.exe\"");
  EXPECT_EQ(hkcr.GetString(clsid + "\\ProgID", ""), "Dorvane.Cdialer");
  EXPECT_EQ(hkcr.GetString(clsid + "\\Version", ""), "1.9");
  EXPECT_EQ(hkcr.GetString(clsid + "\\TypeLib", ""), "{1C9B06C1-FE75-11D4-B6E8-0020AFCCCE2B}");
  EXPECT_EQ(hkcr.GetString("Dorvane.Cdialer", ""), "dialerObjekt");
  EXPECT_EQ(hkcr.GetString("Dorvane.Cdialer\\Clsid", ""), "{1C9B06C3-FE75-11D4-B6E8-0020AFCCCE2B}");
  // Nothing else: in particular no "Implemented Categories" (never safe for scripting).
  EXPECT_EQ(hkcr.ValueNames(), (Strings{
                                   "clsid\\{1c9b06c3-fe75-11d4-b6e8-0020afccce2b}|",
                                   "clsid\\{1c9b06c3-fe75-11d4-b6e8-0020afccce2b}\\localserver32|",
                                   "clsid\\{1c9b06c3-fe75-11d4-b6e8-0020afccce2b}\\progid|",
                                   "clsid\\{1c9b06c3-fe75-11d4-b6e8-0020afccce2b}\\typelib|",
                                   "clsid\\{1c9b06c3-fe75-11d4-b6e8-0020afccce2b}\\version|",
                                   "dorvane.cdialer|",
                                   "dorvane.cdialer\\clsid|",
                               }));
}

TEST(ComServerKeysTest, TypeLibUnderLocaleZeroAndUnregisterRemovesEverything) {
  MemoryRegistry hkcr;
  // A foreign class beside the own one shows that unregistering deletes its own subkeys and not
  // the shared CLSID key.
  hkcr.SetString("CLSID\\{00000000-0000-0000-0000-000000000001}", "", "someone else");
  RegisterComServerKeys(hkcr, "C:\\D\\Dorvane.exe");
  // Each platform name in the list gets its own entry below locale 0, both with the same path.
  RegisterTypeLibLocaleZero(hkcr, "C:\\D\\Dorvane.exe", {"win32", "win64"});
  EXPECT_EQ(hkcr.GetString("TypeLib\\{1C9B06C1-FE75-11D4-B6E8-0020AFCCCE2B}\\1.9\\0\\win32", ""), "C:\\D\\Dorvane.exe");
  EXPECT_EQ(hkcr.GetString("TypeLib\\{1C9B06C1-FE75-11D4-B6E8-0020AFCCCE2B}\\1.9\\0\\win64", ""), "C:\\D\\Dorvane.exe");

  UnregisterComServerKeys(hkcr);
  EXPECT_FALSE(hkcr.KeyExists("CLSID\\{1C9B06C3-FE75-11D4-B6E8-0020AFCCCE2B}"));
  EXPECT_FALSE(hkcr.KeyExists("Dorvane.Cdialer"));
  EXPECT_FALSE(hkcr.KeyExists("TypeLib\\{1C9B06C1-FE75-11D4-B6E8-0020AFCCCE2B}\\1.9\\0"));
  EXPECT_TRUE(hkcr.KeyExists("CLSID\\{00000000-0000-0000-0000-000000000001}"));
}

// ---- RegisterProtocols -------------------------------------------------------------

class RegisterProtocolsTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so this registry starts empty. Entries of an
  // earlier run have to be put in by the test itself.
  MemoryRegistry hkcu;
  ProtocolRegistration reg;

  // Leaves reg.switches at its defaults for the tests to change. dial_text names the menu entry to
  // write, and dial_texts_all_languages lists the names under which an older entry may still
  // exist.
  void SetUp() override {
    reg.program_folder = kFolder;
    reg.dial_text = kEnglish;
    reg.dial_texts_all_languages = {kGerman, kEnglish};
  }

  // Checks a scheme that is registered in full: description, icon and open command. A scheme that
  // has only its description, as protocol_handler alone leaves it, does not pass here.
  void ExpectScheme(const std::string& scheme, const std::string& description) {
    const std::string key = "Software\\classes\\" + scheme;
    // Names the key in the failure output, since one test may call this helper for several
    // schemes.
    SCOPED_TRACE(key);
    EXPECT_EQ(hkcu.GetString(key, ""), description);
    // Windows takes a class for a URL scheme when it has a value of this name; the text of the
    // value may be empty.
    EXPECT_EQ(hkcu.GetString(key, "URL Protocol"), "");
    EXPECT_EQ(hkcu.GetString(key + "\\DefaultIcon", ""), "\"C:\\Program Files\\Dorvane\\dvphoneadapter.exe\"");
    EXPECT_EQ(hkcu.GetString(key + "\\shell\\open", ""), "");
    // The quotes around %1 pass the dialled address as one argument even if it contains spaces.
    EXPECT_EQ(hkcu.GetString(key + "\\shell\\open\\command", ""),
              "\"C:\\Program Files\\Dorvane\\dvphoneadapter.exe\" \"%1\"");
  }
};

TEST_F(RegisterProtocolsTest, DefaultSettingsRegisterPhoneAndTheBrowserEntries) {
  MemorySettingsBackend backend;
  SettingsStore settings(backend);
  // The store is empty, so each switch takes its default: phone is on, while callto, skype, tel
  // and protocol_handler are off.
  reg.switches = ReadProtocolSwitches(settings, ProtocolSwitches{});
  // An entry left by an earlier run. chrome_context is off by default, so this run has to delete
  // the entry, not just skip writing it.
  hkcu.SetString("Software\\Google\\Chrome\\Extensions\\" + reg.extensions.chrome_id, "update_url", "old");

  RegisterProtocols(hkcu, reg);

  ExpectScheme("phone", "URL: Phone Protocol");
  for (const char* off : {"callto", "skype", "tel", "dvphoneadapter.callto"}) {
    EXPECT_FALSE(hkcu.KeyExists(std::string("Software\\classes\\") + off)) << off;
  }
  EXPECT_FALSE(hkcu.KeyExists("Software\\RegisteredApplications"));
  const std::string ie = std::string(kMenuExt) + kEnglish;
  EXPECT_EQ(hkcu.GetString(ie, ""), "file://C:\\Program Files\\Dorvane\\dialscript.htm");
  // Get returns the whole value, so the type is compared along with the number.
  EXPECT_EQ(hkcu.Get(ie, "Contexts"), (MemoryRegistry::Value{MemoryRegistry::Value::Type::Dword, {}, 48}));
  EXPECT_EQ(hkcu.GetString("Software\\Mozilla\\Firefox\\Extensions", reg.extensions.firefox_id),
            "C:\\Program Files\\Dorvane\\Firefox3\\" + reg.extensions.firefox_package);
  EXPECT_FALSE(hkcu.KeyExists("Software\\Google\\Chrome\\Extensions\\" + reg.extensions.chrome_id));
}

TEST_F(RegisterProtocolsTest, SwitchesComeFromTheIeSection) {
  MemorySettingsBackend backend;
  SettingsStore settings(backend);
  settings.WriteSwitch("IE", "phone", false);
  settings.WriteSwitch("IE", "callto", true);
  settings.WriteSwitch("IE", "skype", true);
  settings.WriteSwitch("IE", "tel", true);
  settings.WriteSwitch("IE", "protocol_handler", true);
  // The browser switches are handed in by the caller and carried over into the result.
  // chrome_context is set only here, not in the store, and still comes out switched on.
  ProtocolSwitches browsers;
  browsers.chrome_context = true;
  const ProtocolSwitches s = ReadProtocolSwitches(settings, browsers);
  EXPECT_FALSE(s.phone);
  EXPECT_TRUE(s.callto && s.skype && s.tel && s.protocol_handler && s.chrome_context);
}

TEST_F(RegisterProtocolsTest, ASwitchedOnSchemeIsReplacedAsAWholeAndOthersAreLeftAlone) {
  hkcu.SetString("Software\\classes\\tel\\shell\\open\\command", "", "other.exe %1");
  // Registering a scheme does not write this key. Its absence afterwards shows that the old tree
  // was deleted first and not just written over.
  hkcu.SetString("Software\\classes\\tel\\Extra", "kept?", "no");
  hkcu.SetString("Software\\classes\\callto\\shell\\open\\command", "", "earlier run");
  reg.switches.phone = false;
  reg.switches.tel = true;

  RegisterProtocols(hkcu, reg);

  ExpectScheme("tel", "URL: tel Protocol");
  EXPECT_FALSE(hkcu.KeyExists("Software\\classes\\tel\\Extra"));
  // A scheme that is off is skipped, not removed, so an earlier registration survives. Browser
  // entries behave differently: switching them off deletes them.
  EXPECT_EQ(hkcu.GetString("Software\\classes\\callto\\shell\\open\\command", ""), "earlier run");
  EXPECT_FALSE(hkcu.KeyExists("Software\\classes\\phone"));
}

TEST_F(RegisterProtocolsTest, AllSchemesAndDefaultPrograms) {
  // The braces fill ProtocolSwitches by position: five scheme switches, then three for the
  // browsers. A field inserted or moved in that struct changes what this line switches on.
  reg.switches = {true, true, true, true, true, false, false, false};
  RegisterProtocols(hkcu, reg);
  ExpectScheme("phone", "URL: Phone Protocol");
  ExpectScheme("callto", "URL: callto Protocol");
  ExpectScheme("skype", "URL: skype Protocol");
  ExpectScheme("tel", "URL: tel Protocol");
  EXPECT_EQ(hkcu.GetString("Software\\classes\\dvphoneadapter.callto\\Shell\\Open\\Command", ""),
            "\"C:\\Program Files\\Dorvane\\dvphoneadapter.exe\" \"%1\"");
  const std::string caps = "Software\\dvphoneadapter\\Capabilities";
  EXPECT_EQ(hkcu.GetString(caps, "ApplicationDescription"), "dvphoneadapter");
  EXPECT_EQ(hkcu.GetString(caps, "ApplicationName"), "dvphoneadapter");
  for (const char* scheme : {"callto", "tel", "skype"}) {
    // The three schemes name the same class key, dvphoneadapter.callto, so the one command checked
    // above serves them all.
    EXPECT_EQ(hkcu.GetString(caps + "\\URLAssociations", scheme), "dvphoneadapter.callto") << scheme;
  }
  EXPECT_EQ(hkcu.GetString("Software\\RegisteredApplications", "dvphoneadapter"), caps);
}

TEST_F(RegisterProtocolsTest, ProtocolHandlerAloneGivesTheSchemesOnlyTheirDescriptions) {
  reg.switches.phone = false;
  reg.switches.protocol_handler = true;
  RegisterProtocols(hkcu, reg);
  for (const char* scheme : {"tel", "callto", "skype"}) {
    const std::string key = std::string("Software\\classes\\") + scheme;
    EXPECT_EQ(hkcu.GetString(key, ""), "URL: " + std::string(scheme) + " Protocol");
    EXPECT_EQ(hkcu.GetString(key, "URL Protocol"), "");
    // Without its own switch a scheme gets no command. The open command exists only once, in the
    // shared class key checked below.
    EXPECT_FALSE(hkcu.KeyExists(key + "\\shell")) << scheme;
  }
  // The class key's parents are created on the way, in order.
  const auto& order = hkcu.CreationOrder();
  // Gives a key's place in the creation order. A key that was not created gets order.size(),
  // behind all others, so a missing parent fails its EXPECT_LT.
  auto at = [&](const std::string& key) { return std::find(order.begin(), order.end(), key) - order.begin(); };
  const std::string cls = "Software\\classes\\dvphoneadapter.callto";
  EXPECT_LT(at(cls), at(cls + "\\Shell"));
  EXPECT_LT(at(cls + "\\Shell"), at(cls + "\\Shell\\Open"));
  EXPECT_LT(at(cls + "\\Shell\\Open"), at(cls + "\\Shell\\Open\\Command"));
}

TEST_F(RegisterProtocolsTest, AFailureEndsOnlyItsOwnGroup) {
  reg.switches = {true, true, true, true, true, true, true, true};
  hkcu.FailWritesUnder("Software\\classes\\callto\\shell");  // halfway through the callto group

  RegisterProtocols(hkcu, reg);

  // A failed group is not rolled back: the description written first stays, and the command that
  // would follow is missing. The groups after it still run.
  EXPECT_EQ(hkcu.GetString("Software\\classes\\callto", ""), "URL: callto Protocol");  // written before the failure
  EXPECT_FALSE(hkcu.KeyExists("Software\\classes\\callto\\shell\\open\\command"));
  ExpectScheme("phone", "URL: Phone Protocol");
  ExpectScheme("skype", "URL: skype Protocol");
  ExpectScheme("tel", "URL: tel Protocol");
  EXPECT_TRUE(hkcu.KeyExists("Software\\RegisteredApplications"));
  EXPECT_TRUE(hkcu.KeyExists(std::string(kMenuExt) + kEnglish));
}

TEST_F(RegisterProtocolsTest, ABrowserFailureSkipsTheRemainingBrowsers) {
  // Switched on so that Chrome's key would be written if its turn came. The three browsers share
  // one guard and run in the order Internet Explorer, Firefox, Chrome, so the Firefox failure
  // keeps the first entry and skips the last.
  reg.switches.chrome_context = true;
  hkcu.FailWritesUnder("Software\\Mozilla");
  RegisterProtocols(hkcu, reg);
  EXPECT_TRUE(hkcu.KeyExists(std::string(kMenuExt) + kEnglish));   // before
  EXPECT_FALSE(hkcu.KeyExists("Software\\Google"));                // after
  ExpectScheme("phone", "URL: Phone Protocol");
}

TEST_F(RegisterProtocolsTest, LanguageChangeLeavesNoStaleMenuEntry) {
  // The menu entry's key name is the translated text. Writing only the new name would leave the
  // German entry beside the English one, so the entries of all listed languages have to go first.
  reg.dial_text = kGerman;
  RegisterProtocols(hkcu, reg);
  EXPECT_TRUE(hkcu.KeyExists(std::string(kMenuExt) + kGerman));
  hkcu.SetString(std::string(kMenuExt) + "Other program's entry", "", "x");

  reg.dial_text = kEnglish;
  RegisterProtocols(hkcu, reg);
  EXPECT_FALSE(hkcu.KeyExists(std::string(kMenuExt) + kGerman));
  EXPECT_TRUE(hkcu.KeyExists(std::string(kMenuExt) + kEnglish));

  // Switching the menu off removes the own entry only. The other program's entry survives because
  // its name is not among dial_texts_all_languages.
  reg.switches.ie_context = false;
  RegisterProtocols(hkcu, reg);
  EXPECT_FALSE(hkcu.KeyExists(std::string(kMenuExt) + kEnglish));
  EXPECT_TRUE(hkcu.KeyExists(std::string(kMenuExt) + "Other program's entry"));
}

TEST_F(RegisterProtocolsTest, BrowsersSwitchedOffRemoveTheirEntries) {
  // The first run creates the browser entries that the second run has to remove again.
  reg.switches.chrome_context = true;
  RegisterProtocols(hkcu, reg);
  // Another extension's value in the same key: the removal has to delete a single value and keep
  // the key.
  hkcu.SetString("Software\\Mozilla\\Firefox\\Extensions", "other@ext", "keep");
  reg.switches = {true, false, false, false, false, false, false, false};
  RegisterProtocols(hkcu, reg);
  // Get returns an optional, so a value that is gone is told apart from one that is empty.
  EXPECT_FALSE(hkcu.Get("Software\\Mozilla\\Firefox\\Extensions", reg.extensions.firefox_id).has_value());
  EXPECT_EQ(hkcu.GetString("Software\\Mozilla\\Firefox\\Extensions", "other@ext"), "keep");
  EXPECT_FALSE(hkcu.KeyExists("Software\\Google\\Chrome\\Extensions\\" + reg.extensions.chrome_id));

  MemoryRegistry fresh;  // Firefox off and its key missing: nothing created
  RegisterProtocols(fresh, reg);
  EXPECT_FALSE(fresh.KeyExists("Software\\Mozilla\\Firefox\\Extensions"));
}

}  // namespace
}  // namespace dorvane

/*
 * Checks how the dial window's settings are read from a store, and the few that are written back.
 * Raw texts go into an in-memory backend, LoadDialWindowSettings turns them into typed fields
 * through the SettingsStore, and the tests compare the fields or look at the backend again.
 * Loading is not purely reading: it stores the DDE string when that is absent, so a load alone
 * leaves one entry behind. WriteFirstRunFileSettings adds the file settings at the first close and
 * afterwards holds back.
 */
#include "dial_settings.h"

#include <gtest/gtest.h>

namespace dorvane {
namespace {

// The backend is declared before the store because members are built in that order and the store
// is constructed from it. gtest creates a new fixture for each test, so each starts with an empty
// backend.
class DialSettingsTest : public ::testing::Test {
 protected:
  MemorySettingsBackend backend;
  SettingsStore store{backend};
};

// Several of these defaults are also written out by WriteFirstRunFileSettings at the first close,
// so changing one here changes what new installations store.
TEST_F(DialSettingsTest, AnEmptyStoreGivesEveryDefault) {
  const DialWindowSettings s = LoadDialWindowSettings(store);
  EXPECT_EQ(s.AKZ, "0");
  EXPECT_EQ(s.Vorwahl, "");
  EXPECT_EQ(s.Anlage, "");
  EXPECT_EQ(s.LCR_DUWAS, "123456789");
  EXPECT_FALSE(s.kommend);
  EXPECT_FALSE(s.gehend);
  EXPECT_TRUE(s.nofocus);
  EXPECT_FALSE(s.showdialer);
  EXPECT_TRUE(s.close_hides);
  EXPECT_TRUE(s.autoanswer);
  EXPECT_FALSE(s.Raute);
  EXPECT_EQ(s.akz_start, "0");
  EXPECT_EQ(s.akz_ab, "");
  EXPECT_FALSE(s.DDE_AKT);
  EXPECT_TRUE(s.INC_DDE_Poke);
  EXPECT_TRUE(s.DDE_Externe);
  EXPECT_TRUE(s.DDE_Interne);
  EXPECT_TRUE(s.IE_context);
  EXPECT_TRUE(s.firefox_context);
  EXPECT_FALSE(s.chrome_context);
  EXPECT_EQ(s.IE_URL, "http://%callerid.lookup.example.com/");
  EXPECT_TRUE(s.drop);
  EXPECT_TRUE(s.answer);
  EXPECT_EQ(s.hk_taste, "W");
  EXPECT_EQ(s.hka_taste, "A");
  EXPECT_EQ(s.hkd_taste, "T");
  EXPECT_EQ(s.hks_taste, "Y");
  EXPECT_TRUE(s.hk_alt);
  EXPECT_TRUE(s.hk_clipboard);
  EXPECT_TRUE(s.CallFile_AddAKZ);
  EXPECT_FALSE(s.MakeCallerFile);
  EXPECT_TRUE(s.DeleteCallerFile);
  EXPECT_TRUE(s.CallerFile_ohneAKZ);
  EXPECT_TRUE(s.CallerFile_external);
  EXPECT_TRUE(s.CallerFile_internal);
  EXPECT_EQ(s.ClearCallerFileAfterSeconds, 0);
  EXPECT_EQ(s.CallerFileName, "c:\\call\\caller.txt");
  EXPECT_EQ(s.LookForCallFile, 0);
  EXPECT_EQ(s.CallFileName, "c:\\call\\call.txt");
}

TEST_F(DialSettingsTest, StoredValuesAreReadWhateverTheCaseOfTheirNames) {
  // Section and entry names are deliberately written in the wrong case, here and below; a
  // case-sensitive lookup would return the defaults instead.
  backend.Write("NUMMERN", "vorwahl", "0711");
  backend.Write("fenster", "CLOSE_HIDES", "0");
  backend.Write("ie", "ie_out", "1");
  backend.Write("Hotkey", "HK_TASTE", "Q");
  backend.Write("callerfile", "clearcallerfileafterseconds", "30");
  const DialWindowSettings s = LoadDialWindowSettings(store);
  EXPECT_EQ(s.Vorwahl, "0711");
  EXPECT_FALSE(s.close_hides);
  EXPECT_TRUE(s.IE_Out);
  EXPECT_EQ(s.hk_taste, "Q");
  EXPECT_EQ(s.ClearCallerFileAfterSeconds, 30);
}

TEST_F(DialSettingsTest, SwitchesReadAnyNonZeroNumberAsOnAndJunkAsTheDefault) {
  backend.Write("Fenster", "kommend", "2");
  // The default is on. Reading junk as zero would switch it off, so this tells the default apart
  // from a failed conversion.
  backend.Write("Fenster", "close_hides", "abc");
  // A digit after junk is not picked out: "x5" gives the default 0, not 5.
  backend.Write("CallFile", "LookForCallFile", "x5");
  const DialWindowSettings s = LoadDialWindowSettings(store);
  EXPECT_TRUE(s.kommend);
  EXPECT_TRUE(s.close_hides);
  EXPECT_EQ(s.LookForCallFile, 0);
}

TEST_F(DialSettingsTest, LongTextsAreCutToTheRoomKeptForThem) {
  // 15 characters, of which 10 are kept; the next entry has 25 and keeps 20.
  backend.Write("Nummern", "LCR-DUWAS", "123456789012345");
  backend.Write("DDE", "INC_DDE_AKZ", "0123456789012345678901234");
  backend.Write("Nummern", "AKZ", "0");
  backend.Write("Nummern", "Vorwahl", std::string(30, '7'));
  backend.Write("Nummern", "Anlage", std::string(30, '8'));
  const DialWindowSettings s = LoadDialWindowSettings(store);
  EXPECT_EQ(s.LCR_DUWAS, "1234567890");
  EXPECT_EQ(s.INC_DDE_AKZ, "01234567890123456789");
  const std::string prefix = BuildOwnPrefix(s);
  EXPECT_EQ(prefix.size(), 50u);
  // The parts are joined in the order AKZ, Vorwahl, Anlage and the whole is cut at 50: 1 + 30
  // leaves room for 19 of the 30 eights.
  EXPECT_EQ(prefix, "0" + std::string(30, '7') + std::string(19, '8'));
}

// nullopt means the entry is not in the store at all, which is a different case from an entry
// holding an empty text.
struct DdeStringCase {
  const char* name;
  std::optional<std::string> prefix, suffix, stored;
  std::string expected;
  bool written;
};

TEST_F(DialSettingsTest, TheDdeStringIsBuiltOnceWhenAbsent) {
  const DdeStringCase cases[] = {
      {"both parts", "[dial(\"", "\")]", std::nullopt, "[dial(\"%callerid\")]", true},
      {"no parts", std::nullopt, std::nullopt, std::nullopt, "%callerid", true},
      {"stored empty", "x", "y", std::string(), "", false},
      {"stored text", "x", "y", std::string("abc %callerid"), "abc %callerid", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row needs its own backend; in a shared one the string built by the first row would
    // count as stored for the next.
    MemorySettingsBackend b;
    SettingsStore s{b};
    if (c.prefix) b.Write("DDE", "INC_DDE_Prefix", *c.prefix);
    if (c.suffix) b.Write("DDE", "INC_DDE_Sufix", *c.suffix);
    if (c.stored) b.Write("DDE", "INC_DDE_String", *c.stored);
    EXPECT_EQ(LoadDialWindowSettings(s).INC_DDE_String, c.expected);
    // Read from the backend itself, to show that the built string was saved and that a stored one,
    // even an empty one, was left as it was.
    EXPECT_EQ(b.Read("dde", "inc_dde_string"), c.expected);
    // A second start reads the stored string and builds nothing.
    b.Write("DDE", "INC_DDE_Prefix", "changed");
    EXPECT_EQ(LoadDialWindowSettings(s).INC_DDE_String, c.expected);
  }
}

TEST_F(DialSettingsTest, AFirstCloseWritesTheNineFileValues) {
  DialWindowSettings s = LoadDialWindowSettings(store);
  EXPECT_TRUE(WriteFirstRunFileSettings(store, s, 0, 0));
  const std::pair<const char*, const char*> expected[] = {
      {"MakeCallerFile", "0"},       {"DeleteCallerFile", "1"},
      {"CallerandCalledFile", "0"},  {"CallerFile_ohneAKZ", "1"},
      {"ClearCallerFileAfterSeconds", "0"}, {"CallerFileName", "c:\\call\\caller.txt"},
  };
  for (const auto& [ident, value] : expected) EXPECT_EQ(backend.Read("CallerFile", ident), value) << ident;
  EXPECT_EQ(backend.Read("CallFile", "LookForCallFile"), "0");
  EXPECT_EQ(backend.Read("CallFile", "CallFileName"), "c:\\call\\call.txt");
  EXPECT_EQ(backend.Read("CallFile", "CallFile_AddAKZ"), "1");
  EXPECT_EQ(backend.size(), 10u);  // the nine and the DDE string built at start-up

  // Once the file name is stored, later closes leave the values to the user.
  backend.Write("CallerFile", "MakeCallerFile", "1");
  s.MakeCallerFile = false;
  EXPECT_FALSE(WriteFirstRunFileSettings(store, s, 30000, 0));
  EXPECT_EQ(backend.Read("CallerFile", "MakeCallerFile"), "1");
}

TEST_F(DialSettingsTest, TheFirstCloseWritesTheTimerIntervalsInSeconds) {
  // Not loaded from the store, so the expected 30 and 5 can only come from the two arguments:
  // milliseconds divided by 1000, the caller file's interval first, then the call file's.
  DialWindowSettings s;
  EXPECT_TRUE(WriteFirstRunFileSettings(store, s, 30000, 5000));
  EXPECT_EQ(backend.Read("CallerFile", "ClearCallerFileAfterSeconds"), "30");
  EXPECT_EQ(backend.Read("CallFile", "LookForCallFile"), "5");
}

}  // namespace
}  // namespace dorvane

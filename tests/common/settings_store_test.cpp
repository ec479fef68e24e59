/*
 * Checks how typed settings are read from and written to a store that holds only text. The tests
 * share a fixture with an empty in-memory backend and a store on top of it. Some write through the
 * store and look at the raw text in the backend; the two tables go the other way, putting raw text
 * into the backend and reading it through the store. Reading never fails outwardly: what is absent
 * or unreadable comes back as the caller's default.
 */
#include "settings_store.h"

#include <gtest/gtest.h>

#include <ostream>

namespace dorvane {
namespace {

class SettingsStoreTest : public ::testing::Test {
 protected:
  MemorySettingsBackend backend;
  // The store is built on the backend, so the backend has to be declared first: members are
  // initialized in the order of their declaration.
  SettingsStore store{backend};
};

TEST_F(SettingsStoreTest, AbsentValuesReadAsTheCallersDefaultAndCreateNothing) {
  EXPECT_EQ(store.ReadInteger("Program", "language", -1), -1);
  EXPECT_EQ(store.ReadText("Dial", "linename", "noname"), "noname");
  EXPECT_TRUE(store.ReadSwitch("Program", "drop", true));
  EXPECT_FALSE(store.HasValue("Program", "drop"));
  // Three reads have gone before; neither they nor HasValue may leave the default, or even an
  // empty section, behind.
  EXPECT_FALSE(backend.HasSection("Program"));
  EXPECT_EQ(backend.size(), 0u);
}

TEST_F(SettingsStoreTest, ValuesAreStoredAsText) {
  store.WriteInteger("Window", "top", -20);
  store.WriteSwitch("Fenster", "Hint", true);
  store.WriteSwitch("Fenster", "kommend", false);
  EXPECT_EQ(backend.Read("Window", "top"), "-20");
  EXPECT_EQ(backend.Read("Fenster", "Hint"), "1");
  EXPECT_EQ(backend.Read("Fenster", "kommend"), "0");
}

TEST_F(SettingsStoreTest, NamesCompareWithoutRegardToCase) {
  store.WriteInteger("DIAL", "linedeviceID", 3);
  store.WriteSwitch("IE", "IE_OUT", true);
  store.WriteSwitch("Addins", "Outlook", false);
  EXPECT_EQ(store.ReadInteger("Dial", "linedeviceid", 0), 3);
  EXPECT_TRUE(store.ReadSwitch("ie", "IE_Out", false));
  EXPECT_FALSE(store.ReadSwitch("addins", "outlook", true));
  store.WriteText("dial", "LINEDEVICEID", "4");
  EXPECT_EQ(store.ReadInteger("Dial", "linedeviceID", 0), 4);
  // Four writes but three values: the last one replaced the first under another spelling.
  EXPECT_EQ(backend.size(), 3u);
}

struct IntegerCase {
  const char* stored;
  int expected;  // read with default 77
  // GoogleTest finds this by argument-dependent lookup and names a failing row by its text.
  friend void PrintTo(const IntegerCase& c, std::ostream* os) { *os << '"' << c.stored << '"'; }
};

class IntegerReading : public SettingsStoreTest, public ::testing::WithParamInterface<IntegerCase> {};

TEST_P(IntegerReading, ParsesDecimalTextOrFallsBackToTheDefault) {
  // Written past the store, because WriteInteger could not produce malformed texts.
  backend.Write("Program", "wait", GetParam().stored);
  EXPECT_EQ(store.ReadInteger("Program", "wait", 77), GetParam().expected) << GetParam().stored;
}

// 77 is the result of no valid row, so it shows that the default was used. White space around the
// number is allowed, but there may be only one sign and it must touch the digits. 99999999999 does
// not fit an int and gives the default, not a cut-off value.
INSTANTIATE_TEST_SUITE_P(Table, IntegerReading,
                         ::testing::Values(IntegerCase{"500", 500}, IntegerCase{"-1", -1}, IntegerCase{"0", 0},
                                           IntegerCase{" 12 ", 12}, IntegerCase{"+5", 5}, IntegerCase{"", 77},
                                           IntegerCase{"abc", 77}, IntegerCase{"12abc", 77},
                                           IntegerCase{"1.5", 77}, IntegerCase{"99999999999", 77},
                                           IntegerCase{"+-5", 77}, IntegerCase{"++5", 77}, IntegerCase{"+ 5", 77},
                                           IntegerCase{"- 5", 77}, IntegerCase{"\t-7\r\n", -7}));

struct SwitchCase {
  const char* stored;
  bool def;
  bool expected;
  friend void PrintTo(const SwitchCase& c, std::ostream* os) { *os << '"' << c.stored << "\" default " << c.def; }
};

class SwitchReading : public SettingsStoreTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(SwitchReading, AnyNonZeroIntegerIsOnAndJunkIsTheDefault) {
  backend.Write("Fenster", "Hint", GetParam().stored);
  EXPECT_EQ(store.ReadSwitch("Fenster", "Hint", GetParam().def), GetParam().expected) << GetParam().stored;
}

// Numeric rows have the opposite default, so falling back to it would show; "abc" appears with
// both defaults.
INSTANTIATE_TEST_SUITE_P(Table, SwitchReading,
                         ::testing::Values(SwitchCase{"1", false, true}, SwitchCase{"0", true, false},
                                           SwitchCase{"2", false, true}, SwitchCase{"-1", false, true},
                                           SwitchCase{"abc", true, true}, SwitchCase{"abc", false, false},
                                           SwitchCase{"", true, true}));

TEST_F(SettingsStoreTest, ErasingASectionRemovesAllItsValuesOnly) {
  store.WriteInteger("Window", "top", 1);
  store.WriteInteger("window", "office_addin_height", 300);
  store.WriteInteger("Dial", "linedeviceID", 2);
  // Both spellings name one section, so erasing "window" also removes what was written under
  // "Window".
  EXPECT_TRUE(store.EraseSection("window"));
  EXPECT_FALSE(backend.HasSection("Window"));
  EXPECT_EQ(store.ReadInteger("Window", "top", -5), -5);
  EXPECT_EQ(store.ReadInteger("Dial", "linedeviceID", 0), 2);
}

TEST_F(SettingsStoreTest, FailedWritesAreReported) {
  backend.set_fail_writes(true);
  EXPECT_FALSE(store.WriteText("Dial", "linename", "ISDN"));
  // A failed write leaves nothing behind, so the default still applies.
  EXPECT_EQ(store.ReadText("Dial", "linename", "noname"), "noname");
}

}  // namespace
}  // namespace dorvane

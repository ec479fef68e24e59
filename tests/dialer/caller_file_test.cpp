/*
 * Checks which numbers reach the caller file, how the line is built and when the file is left
 * alone. The first two tests call the free functions with explicit rules; the others drive a
 * CallerFile over fakes, where a write takes the prefix from the store and puts one line into
 * files.files, and a failed write puts its text on panel1. The CallerFile sees the settings, the
 * lock set and the timer as they are at the moment of the call, so the order of the assignments in
 * a test matters.
 */
#include "caller_file.h"

#include <gtest/gtest.h>

#include "incoming_call_fakes.h"

namespace dorvane {
namespace {

using testing::FakeCallStatus;
using testing::FakeFiles;
using testing::FakeClearTimer;

// With the code "0" a number counts as external when it begins with "00" after cleaning, begins
// with "+" or is longer than four characters; other numbers are internal. So "0123" is internal
// and "01234" external, while "0 01" cleans to "001" and is external although it is short. With an
// empty code a leading "0" is enough, as "0711" shows. The word "clear" has five characters and is
// treated as external.
TEST(CallerFileTest, InternalExternalTable) {
  struct Case {
    bool internal;
    bool external;
    const char* akz;
    const char* s;
    bool written;
  } cases[] = {
      {true, true, "0", "4711", true},
      {true, true, "0", "clear", true},
      {true, false, "0", "4711", true},
      {true, false, "0", "0071112345", false},
      {true, false, "0", "0123", true},
      {true, false, "0", "01234", false},
      {true, false, "", "clear", false},
      {true, false, "", "4711", true},
      {true, false, "", "0711", false},
      {false, true, "0", "0071112345", true},
      {false, true, "0", "+49711123", true},
      {false, true, "0", "4711", false},
      {false, true, "0", "47111", true},
      {false, true, "0", "clear", true},
      {false, false, "0", "0071112345", false},
      // Formatted ids: code and "0" in the cleaned number, "+" and the
      // length on the trimmed id.
      {true, false, "0", " 0071112345", false},
      {true, false, "0", "(0)0711 12345", false},
      {true, false, "0", "0 0711 12345", false},
      {true, false, "0", " 123", true},
      {true, false, "0", " 0123 ", true},
      {false, true, "0", "0 01", true},
      {false, true, "0", " +49", true},
      {false, true, "0", " 4711 ", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CallerFileWants(c.s, {c.internal, c.external, true, c.akz}), c.written)
        << c.internal << c.external << " akz=" << c.akz << " s=" << c.s;
  }
}

TEST(CallerFileTest, LineFormat) {
  const CallerFileRules rules{true, true, true, "0"};
  // The line drops the code "0" but keeps the zero after it; the next number, "0123", has no
  // second zero and stays whole.
  EXPECT_EQ(CallerFileContent("0071112345", rules, "Tel:"), "Tel:071112345\r\n");
  EXPECT_EQ(CallerFileContent("0123", rules, "Tel:"), "Tel:0123\r\n");
  EXPECT_EQ(CallerFileContent("+49 (711) 123", rules, ""), "49711123\r\n");
  EXPECT_EQ(CallerFileContent("0711#", rules, ""), "0711#\r\n");
  EXPECT_EQ(CallerFileContent("clear", rules, "Tel:"), "Tel:\r\n");
  EXPECT_EQ(CallerFileContent(" \t", rules, "Tel:"), std::nullopt);
  EXPECT_EQ(CallerFileContent("", rules, "Tel:"), std::nullopt);
  // With the third rule off the code stays in the line.
  EXPECT_EQ(CallerFileContent("0071112345", {true, true, false, "0"}, ""), "0071112345\r\n");
}

struct CallerFileFixture : ::testing::Test {
  CallerFileFixture() {
    settings.MakeCallerFile = true;
    settings.CallerFileName = "c:\\call\\caller.txt";
  }
  DialWindowSettings settings;
  MemorySettingsBackend backend;
  SettingsStore store{backend};
  FakeFiles files;
  FakeClearTimer timer;
  FakeCallStatus status;
  CallerFile file{settings, store, files, timer, status};
  // operator[] creates an empty entry for a name not yet written, so the checks that nothing was
  // written look at files.files itself.
  const std::string& Content() { return files.files[settings.CallerFileName]; }
};

TEST_F(CallerFileFixture, WritersStopTheClearTimerAndReadThePrefixEachTime) {
  timer.running = true;
  store.WriteText("CallerFile", "CallerIDPrefix", "Tel:");
  file.WriteNumber("0071112345", kErrorCallerFileIncoming);
  EXPECT_FALSE(timer.running);
  EXPECT_EQ(Content(), "Tel:071112345\r\n");
  store.WriteText("CallerFile", "CallerIDPrefix", "Nr ");
  file.WriteNumber("4711", kErrorCallerFileLater);
  EXPECT_EQ(Content(), "Nr 4711\r\n");
  file.WriteNumber("", kErrorCallerFileLater);  // no number: the previous line stays
  EXPECT_EQ(Content(), "Nr 4711\r\n");
  EXPECT_TRUE(status.panel1.empty());
}

TEST_F(CallerFileFixture, ErrorsGoToPanel1AndLeaveTheFile) {
  file.WriteNumber("4711", kErrorCallerFileIncoming);
  files.locked.insert(settings.CallerFileName);
  file.WriteNumber("0815", kErrorCallerFileIncoming);
  file.Timer9Timer();
  // Without this switch WriteCalledNumber would return before touching the locked file, and the
  // third error would be missing.
  settings.CallerandCalledFile = true;
  file.WriteCalledNumber("0711#");
  EXPECT_EQ(status.panel1, (std::vector<std::string>{std::string(kErrorCallerFileIncoming),
                                                     std::string(kErrorClearCallerFile),
                                                     std::string(kErrorCalledFile)}));
  files.locked.clear();
  EXPECT_EQ(Content(), "4711\r\n");
}

TEST_F(CallerFileFixture, CalledNumberNeedsBothSwitches) {
  timer.running = true;  // a clear still due: writing nothing leaves it due
  file.WriteCalledNumber("00711#");
  EXPECT_TRUE(files.files.empty());
  EXPECT_TRUE(timer.running);
  settings.CallerandCalledFile = true;
  settings.MakeCallerFile = false;
  file.WriteCalledNumber("00711#");
  EXPECT_TRUE(files.files.empty());
  EXPECT_TRUE(timer.running);
  settings.MakeCallerFile = true;
  timer.running = true;
  file.WriteCalledNumber("00711#");
  EXPECT_EQ(Content(), "0711#\r\n");
  EXPECT_FALSE(timer.running);
}

TEST_F(CallerFileFixture, ClearLeavesThePrefixAlone) {
  store.WriteText("CallerFile", "CallerIDPrefix", "Tel:");
  file.WriteNumber("4711", kErrorCallerFileIncoming);
  timer.running = true;
  file.Timer9Timer();
  EXPECT_FALSE(timer.running);
  EXPECT_EQ(Content(), "Tel:\r\n");
}

}  // namespace
}  // namespace dorvane

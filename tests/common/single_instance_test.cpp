/*
 * Checks the names by which a running instance is found and the fixed-size record that describes
 * its process and window. Names are cut to 255 bytes without splitting a character. Records are
 * encoded to bytes and decoded again, and damaged copies of a good one must decode to nothing.
 */
#include "single_instance.h"

#include <gtest/gtest.h>

namespace dorvane {
namespace {

TEST(InstanceNamesTest, MutexIsTheTitleCutToTheBuffer) {
  EXPECT_EQ(InstanceMutexName("Dorvane"), "Dorvane");
  EXPECT_EQ(InstanceMutexName(std::string(300, 'x')), std::string(255, 'x'));
  // A two-byte character straddling the limit is left out whole.
  const std::string title = std::string(254, 'x') + "\xC3\xA4" + "tail";
  // The two-byte character would take bytes 255 and 256, so the cut falls before it, at 254.
  EXPECT_EQ(InstanceMutexName(title), std::string(254, 'x'));
  // Different titles name different mutexes; the record has a name of its own.
  EXPECT_NE(InstanceMutexName("Dorvane"), InstanceMutexName("dvphoneadapter"));
  EXPECT_NE(InstanceRecordName("Dorvane"), InstanceMutexName("Dorvane"));
  // rfind with position 0 tests for a prefix.
  EXPECT_EQ(InstanceRecordName("Dorvane").rfind("Dorvane", 0), 0u);
}

TEST(InstanceRecordTest, RoundTrips) {
  InstanceRecord record;
  record.process_id = 0x12345678;
  // Needs more than 32 bits, so a handle cut to half its width would show.
  record.window = 0x00000001DEADBEEFull;
  record.window_class = "DorvaneMainform";
  const std::string bytes = EncodeInstanceRecord(record);
  ASSERT_EQ(bytes.size(), kInstanceRecordBytes);
  const std::optional<InstanceRecord> back = DecodeInstanceRecord(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->process_id, record.process_id);
  EXPECT_EQ(back->window, record.window);
  EXPECT_EQ(back->window_class, record.window_class);

  record.window_class = std::string(400, 'c');
  EXPECT_EQ(DecodeInstanceRecord(EncodeInstanceRecord(record))->window_class, std::string(255, 'c'));
}

TEST(InstanceRecordTest, RefusesWhatIsNotARecord) {
  InstanceRecord record;
  record.process_id = 7;
  record.window = 42;
  record.window_class = "X";
  const std::string good = EncodeInstanceRecord(record);

  std::string bad_magic = good;
  bad_magic[0] = 'x';
  std::string long_class = good;
  long_class[16] = static_cast<char>(0xFF);  // class length 255 + 0xFF00... too long
  long_class[17] = 1;
  InstanceRecord no_window = record;
  // Well formed in every other respect, so only the missing window can cause the refusal.
  no_window.window = 0;

  EXPECT_FALSE(DecodeInstanceRecord(""));
  // One byte short is enough, as the size must match exactly.
  EXPECT_FALSE(DecodeInstanceRecord(good.substr(0, good.size() - 1)));
  EXPECT_FALSE(DecodeInstanceRecord(bad_magic));
  EXPECT_FALSE(DecodeInstanceRecord(long_class));
  EXPECT_FALSE(DecodeInstanceRecord(EncodeInstanceRecord(no_window)));
  EXPECT_FALSE(DecodeInstanceRecord(std::string(kInstanceRecordBytes, '\0')));
}

}  // namespace
}  // namespace dorvane

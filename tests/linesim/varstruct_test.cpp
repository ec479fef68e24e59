#include "varstruct.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tapi_codes.h"

namespace dorvane::linesim {
namespace {

// A structure laid out like a small TAPI record: the three size fields, a
// number, and two strings.
constexpr size_t kNumber = 12, kNameSize = 16, kNameOffset = 20, kInfoSize = 24, kInfoOffset = 28, kFixed = 32;

VarStruct sample() {
  VarStruct s(kFixed);
  s.setU32(kNumber, 0x12345678);
  s.addString(kNameSize, kNameOffset, "Line 1");  // 7 bytes with the terminator
  s.addString(kInfoSize, kInfoOffset, "TSP");     // 4 bytes
  return s;
}

std::vector<uint8_t> buffer(uint32_t total, size_t room = 256) {
  std::vector<uint8_t> b(room, 0xCC);
  writeU32(b.data(), total);
  return b;
}

TEST(LinesimVarStruct, FillsFixedAndVariablePartWhenThereIsRoom) {
  auto b = buffer(256);
  ASSERT_EQ(sample().writeTo(b.data()), 0);
  EXPECT_EQ(readU32(&b[0]), 256u);
  EXPECT_EQ(readU32(&b[4]), kFixed + 11);
  EXPECT_EQ(readU32(&b[8]), kFixed + 11);
  EXPECT_EQ(readU32(&b[kNumber]), 0x12345678u);
  EXPECT_EQ(readU32(&b[kNameSize]), 7u);
  EXPECT_STREQ(reinterpret_cast<const char*>(&b[readU32(&b[kNameOffset])]), "Line 1");
  EXPECT_EQ(readU32(&b[kInfoSize]), 4u);
  EXPECT_STREQ(reinterpret_cast<const char*>(&b[readU32(&b[kInfoOffset])]), "TSP");
  EXPECT_EQ(b[kFixed + 11], 0xCC) << "nothing written past the used size";
}

TEST(LinesimVarStruct, TooSmallForTheStringsFillsOnlyTheFixedPart) {
  for (uint32_t total : {kFixed, kFixed + 10}) {
    auto b = buffer(total);
    ASSERT_EQ(sample().writeTo(b.data()), 0) << total;
    EXPECT_EQ(readU32(&b[4]), kFixed + 11);
    EXPECT_EQ(readU32(&b[8]), kFixed);
    EXPECT_EQ(readU32(&b[kNumber]), 0x12345678u);
    EXPECT_EQ(readU32(&b[kNameSize]), 0u);
    EXPECT_EQ(readU32(&b[kNameOffset]), 0u);
    EXPECT_EQ(b[kFixed], 0xCC);
  }
}

TEST(LinesimVarStruct, BelowTheFixedSizeIsAnErrorAndWritesNothing) {
  auto b = buffer(kFixed - 1);
  EXPECT_EQ(static_cast<uint32_t>(sample().writeTo(b.data())), tapi::kErrStructureTooSmall);
  EXPECT_EQ(b[4], 0xCC);
}

TEST(LinesimVarStruct, EmptyStringIsAbsent) {
  VarStruct s(kFixed);
  s.addString(kNameSize, kNameOffset, "");
  auto b = buffer(256);
  ASSERT_EQ(s.writeTo(b.data()), 0);
  EXPECT_EQ(readU32(&b[4]), kFixed);
  EXPECT_EQ(readU32(&b[kNameSize]), 0u);
  EXPECT_EQ(readU32(&b[kNameOffset]), 0u);
}

}  // namespace
}  // namespace dorvane::linesim

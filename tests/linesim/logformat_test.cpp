/*
 * Checks the text of the simulator's log lines and that parseLogLine reads back what LogLine and
 * callbackLine write. Fields added before result() are inputs; those added after it follow the
 * arrow and are read back as outs.
 */
#include "logformat.h"

#include <gtest/gtest.h>

#include "tapi_codes.h"

namespace dorvane::linesim {
namespace {

TEST(LinesimLog, FormatsAnEntryPointCall) {
  LogLine l("lineMakeCallA");
  // Quotes and backslashes get a backslash and the newline becomes \x0A, so an entry stays on one
  // line. A null string is written bare, unlike an empty one.
  l.hex("hLine", 0x10001).str("dest", "0711 \"x\"\\\n").dec("country", 0).strOrNull("name", nullptr).result(1);
  l.hex("hCall", 0x20001);
  EXPECT_EQ(l.text(),
            "lineMakeCallA hLine=0x00010001 dest=\"0711 \\\"x\\\"\\\\\\x0A\" country=0 name=null -> 0x00000001 "
            "hCall=0x00020001");
}

TEST(LinesimLog, ParsesWhatItWrites) {
  LogLine l("lineTranslateAddressA");
  l.str("in", "+49 (69) 1 = \"2\"").hex("options", 8).result(static_cast<int32_t>(tapi::kErrInvalAddress));
  l.str("dialable", "");
  auto e = parseLogLine(l.text() + "\r\n");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->name, "lineTranslateAddressA");
  EXPECT_EQ(e->get("in"), "+49 (69) 1 = \"2\"");
  EXPECT_EQ(e->number("options"), 8u);
  EXPECT_EQ(e->result, tapi::kErrInvalAddress);
  EXPECT_EQ(e->get("dialable"), "");
  EXPECT_EQ(e->outs.size(), 1u);
  EXPECT_FALSE(e->get("missing"));
}

TEST(LinesimLog, CallbackLinesNameTheMessageAndState) {
  const std::string line = callbackLine(0x20001, tapi::kLineCallState, tapi::kStateOffering, 1, 4);
  EXPECT_EQ(line, "LINE_CALLSTATE device=0x00020001 p1=0x00000002 p2=0x00000001 p3=0x00000004 state=OFFERING");
  auto e = parseLogLine(line);
  ASSERT_TRUE(e);
  // Callback lines have no arrow, so their result stays unset.
  EXPECT_FALSE(e->result);
  EXPECT_EQ(e->get("state"), "OFFERING");
  EXPECT_EQ(callbackLine(0, tapi::kLineReply, 7, 0, 0), "LINE_REPLY device=0x00000000 p1=0x00000007 p2=0x00000000 p3=0x00000000");
}

TEST(LinesimLog, RejectsBrokenLines) {
  // An open quote, a missing equals sign, a bad result and an empty key are all refused.
  for (const char* bad : {"", "name key", "name k=\"open", "name -> zz", "name =v"}) {
    EXPECT_FALSE(parseLogLine(bad)) << bad;
  }
}

}  // namespace
}  // namespace dorvane::linesim

// What dvphoneadapter makes of a clicked link.
#include <gtest/gtest.h>

#include "link_command.h"

namespace dorvane::adapter {
namespace {

TEST(LinkCommandTest, ParsingTable) {
  using A = LinkAction;
  struct Case {
    std::string_view link;
    LinkCommand expected;
  };
  const Case cases[] = {
      {"phone:+49 711 123456", {A::Dial, "+49 711 123456"}},
      {"phone:+49 (0)711 12345", {A::Dial, "+49 (0)711 12345"}},
      {"tel:%2B49%20(711)%2012-34", {A::Dial, "+49(711)1234"}},
      {"callto://0711 123", {A::Dial, "0711 123"}},
      {"skype:echo123", {A::Dial, "123"}},
      {"0711 123", {A::Dial, "0711 123"}},
      {"  phone:0711  ", {A::Dial, "0711"}},
      {"phone:", {A::Dial, ""}},
      {"tel", {A::Dial, ""}},
      {"PHONE:*31#0711", {A::Dial, "*31#0711"}},
      // command words, in any case, with or without a scheme
      {"phone:hangup", {A::Disconnect, ""}},
      {"PHONE:Disconnect", {A::Disconnect, ""}},
      {"tel:HANGUP", {A::Disconnect, ""}},
      {"callto:answer", {A::Answer, ""}},
      {"phone:activate", {A::Activate, ""}},
      {"phone:hide", {A::Hide, ""}},
      {"hangup", {A::Disconnect, ""}},
      {"skype:Answer", {A::Answer, ""}},
      {"phone:hangup2", {A::Dial, "2"}},
      // words fold by ASCII rules only: a dotless or dotted i is no "I"
      {"phone:h\xC4\xB1" "de", {A::Dial, ""}},
      {"phone:\xC4\xB0" "de", {A::Dial, ""}},
      // URI parameters are cut before cleaning
      {"tel:+49-711-12345;phone-context=+49", {A::Dial, "+4971112345"}},
      {"tel:0711123?call", {A::Dial, "0711123"}},
      {"tel:0711%3b99", {A::Dial, "071199"}},  // an escaped ";" cuts nothing
      // escapes go in one pass: removing one never forms another
      {"tel:%2%2b0711", {A::Dial, "2+0711"}},
      {"tel:%%b0711", {A::Dial, "711"}},
      {"tel:%%32b0711", {A::Dial, "0711"}},  // not "711": "%b0" is formed, not removed
      {"tel:%2%320711", {A::Dial, "20711"}},
      {"tel:%2B%2b%2B49", {A::Dial, "+++49"}},
      {"tel:0711%", {A::Dial, "0711"}},
      {"tel:0711%2", {A::Dial, "07112"}},
      {"tel:%ff%00%7e1", {A::Dial, "1"}},
      // nothing to do
      {"", {A::None, ""}},
      {"   ", {A::None, ""}},
  };
  for (const Case& c : cases) {
    const LinkCommand got = ParseLink(c.link);
    EXPECT_EQ(got.action, c.expected.action) << c.link;
    EXPECT_EQ(got.number, c.expected.number) << c.link;
  }
}

TEST(LinkCommandTest, SchemeIsDroppedWithTheCharacterAfterIt) {
  EXPECT_EQ(StripScheme("Phone:0711"), "0711");
  EXPECT_EQ(StripScheme("tel/0711"), "0711");
  EXPECT_EQ(StripScheme("telephone:0711"), "phone:0711");  // "TEL" and one character
  EXPECT_EQ(StripScheme("callto:Name"), "Name");           // the argument's own case kept
  EXPECT_EQ(StripScheme("sip:0711"), "SIP:0711");           // unknown: the upper-cased argument
}

}  // namespace
}  // namespace dorvane::adapter

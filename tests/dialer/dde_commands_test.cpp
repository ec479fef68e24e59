/*
 * Checks how DDE texts become commands and how the handler carries them out. A poked text is
 * classified whole, an execute macro by its first line, and the result depends on the button state
 * passed in. The last test sends both kinds through DdeCommandHandler, which asks its target for
 * the current state and then clicks, dials or clears.
 */
#include "dde_commands.h"

#include <gtest/gtest.h>

namespace dorvane {
namespace {

using K = DdeCommandKind;

struct ClassifyCase {
  const char* text;
  DdeCommandState state;
  DdeCommand expected;
};

// The flags mean, in order, a call under way, a usable drop button and a usable answer button.
// With {true, false, true} HANGUP does nothing, with {true, true, false} ANSWER does nothing.
constexpr DdeCommandState kIdle{false, false, false};
constexpr DdeCommandState kRinging{true, true, true};
constexpr DdeCommandState kRingingDropHidden{true, false, true};
constexpr DdeCommandState kConnectedNoAnswer{true, true, false};

// Text up to the first comma is cut off, then a leading "tel:" or "callto:", so "a,b," gives "b,".
// Command words match in upper or lower case, but only as the whole text.
TEST(DdeCommandsTest, ClassifiesPokedTexts) {
  const ClassifyCase cases[] = {
      {"0711123", kIdle, {K::kDial, "0711123"}},
      {"Meier,0711 123", kIdle, {K::kDial, "0711 123"}},
      {"tel:+49711123", kIdle, {K::kDial, "+49711123"}},
      {"callto://+49711123", kIdle, {K::kDial, "//+49711123"}},
      {"Meier,tel:0711", kIdle, {K::kDial, "0711"}},
      {"Meier,", kIdle, {K::kNothing, ""}},
      {",", kIdle, {K::kNothing, ""}},
      {"a,b,", kIdle, {K::kDial, "b,"}},
      {" HANGUP", kIdle, {K::kDial, " HANGUP"}},  // not a command: blanks count
      {"hangup", kRinging, {K::kHangup, ""}},
      {"HangUp", kRinging, {K::kHangup, ""}},
      {"ANSWER", kRinging, {K::kAnswer, ""}},
      {"answer", kRinging, {K::kAnswer, ""}},
      {"HANGUP", kRingingDropHidden, {K::kNothing, ""}},
      {"ANSWER", kConnectedNoAnswer, {K::kNothing, ""}},
      {"HANGUP", kIdle, {K::kNothing, ""}},   // command word, button not usable
      {"0711123", kRinging, {K::kNothing, ""}},  // during a call nothing is dialled or queued
      {" HANGUP", kRinging, {K::kNothing, ""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ClassifyDdeText(c.text, c.state), c.expected) << "text: " << c.text;
  }
}

TEST(DdeCommandsTest, ExecuteUsesTheFirstLineOnly) {
  EXPECT_EQ(ClassifyDdeExecute(SplitDdeCommandLines("ANSWER\r\n0711"), kRinging).kind, K::kAnswer);
  EXPECT_EQ(ClassifyDdeExecute(SplitDdeCommandLines("0711\n0800"), kIdle), (DdeCommand{K::kDial, "0711"}));
  EXPECT_EQ(ClassifyDdeExecute(SplitDdeCommandLines(""), kIdle).kind, K::kNothing);
}

TEST(DdeCommandsTest, SplitsLinesLikeTheDdeLayer) {
  using V = std::vector<std::string>;
  EXPECT_EQ(SplitDdeCommandLines(""), V{});
  EXPECT_EQ(SplitDdeCommandLines("a"), V{"a"});
  // A trailing line break ends the last line and adds no empty one, whereas a leading break gives
  // an empty first line.
  EXPECT_EQ(SplitDdeCommandLines("a\r\n"), V{"a"});
  EXPECT_EQ(SplitDdeCommandLines("a\r\nb\nc\rd"), (V{"a", "b", "c", "d"}));
  EXPECT_EQ(SplitDdeCommandLines("\r\nb"), (V{"", "b"}));
}

TEST(DdeCommandsTest, ServiceNameIsTheFileNameUpToItsFirstDot) {
  EXPECT_EQ(DdeServiceName("C:\\Program Files\\CTI\\Dorvane.exe"), "Dorvane");
  EXPECT_EQ(DdeServiceName("Z:\\a.b\\my.tool.exe"), "my");
  EXPECT_EQ(DdeServiceName("Dorvane"), "Dorvane");
}

class RecordingTarget : public DdeCommandTarget {
 public:
  DdeCommandState state{};
  std::vector<std::string> log;
  DdeCommandState DdeState() const override { return state; }
  void BitBtn1_Click() override { log.push_back("drop"); }
  void BitBtn3_Click() override { log.push_back("answer"); }
  void DialDdeNumber(const std::string& text) override { log.push_back("dial " + text); }
  void ClearWorkingNumber() override { log.push_back("clear"); }
};

TEST(DdeCommandsTest, HandlerActsOnTheDialWindow) {
  RecordingTarget target;
  DdeCommandHandler handler(target);
  handler.NUMBERPokeData("Meier,0711 123");
  handler.NUMBERPokeData("Meier,");
  handler.TAPI_DDEExecuteMacro({});
  target.state = kRinging;
  handler.TAPI_DDEExecuteMacro({"ANSWER", "0711"});
  handler.NUMBERPokeData("hangup");
  // Leaves no log entry: during a call a number is neither dialled nor cleared.
  handler.NUMBERPokeData("0800");
  EXPECT_EQ(target.log, (std::vector<std::string>{"dial 0711 123", "clear", "answer", "drop"}));
}

}  // namespace
}  // namespace dorvane

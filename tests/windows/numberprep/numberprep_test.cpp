// The address translation of the Win32 telephone line against the line
// simulator's translation rules, alone and inside the number preparation.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "control_client.h"
#include "number_prep.h"
#include "win/tapi_line_win.h"

namespace ctl = dorvane::linesim::control;

namespace dorvane {
namespace {

constexpr LineResult kInvalAddress = static_cast<LineResult>(0x80000010u);
constexpr std::uint32_t kLongDistance = 0x4;
constexpr std::uint32_t kInternational = 0x2;

constexpr const char* kWorld = R"(
[location]
country_code = 49
area_code = 069
[device 0]
name = ISDN 7505
address = 7505
[translate]
forceld:+49 (69) * = 0069$1 | CANONICAL LONGDISTANCE
+49 (69) * = $1 | CANONICAL LOCAL
+49()* = 0,W$1 | CANONICAL LONGDISTANCE
+99 * = $1 | CANONICAL INTERNATIONAL
)";

class TranslateAddressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    files_.exportToEnvironment();
    api_version_ = tapi::kApiVersion20;
    std::uint32_t devices = 0;
    ASSERT_EQ(line_.Initialize("Dorvane", app_, devices, api_version_), 0);
    ASSERT_EQ(devices, 1u);
  }
  void TearDown() override {
    if (app_ != 0) line_.Shutdown(app_);
  }

  LineResult Translate(const std::string& input, std::uint32_t options, std::optional<std::string>& dialable,
                       std::uint32_t& results) {
    return line_.TranslateAddress(app_, 0, tapi::kApiVersion20, input, 0, options, dialable, results);
  }
  // The buffer sizes that the simulator's log shows for each translation.
  std::vector<std::string> LoggedTotals() const {
    std::vector<std::string> totals;
    for (const auto& entry : ctl::readLog(files_.log()))
      if (entry.name == "lineTranslateAddressA") totals.push_back(entry.get("total").value_or("?"));
    return totals;
  }

  ctl::SimFiles files_{kWorld, "numberprep"};
  win::TapiLine line_{nullptr};
  LineAppHandle app_ = 0;
  std::uint32_t api_version_ = 0;
};

TEST_F(TranslateAddressTest, ReportsDialableStringFlagsAndFailures) {
  struct Case {
    const char* input;
    std::uint32_t options;
    LineResult result;
    std::string dialable;  // cleaned
    std::uint32_t flag;
  };
  const Case cases[] = {
      {"+49 (69) 7505", 0, 0, "7505", tapi::kTranslateResultLocal},
      {"+49 (69) 7505", tapi::kTranslateOptionForceLd, 0, "00697505", kLongDistance},
      {"+49()71112345", 0, 0, "071112345", kLongDistance},
      {"+33 1 2345", 0, kInvalAddress, "", 0},
  };
  for (const auto& c : cases) {
    std::optional<std::string> dialable;
    std::uint32_t results = 0;
    EXPECT_EQ(Translate(c.input, c.options, dialable, results), c.result) << c.input;
    if (c.result != 0) continue;
    ASSERT_TRUE(dialable.has_value()) << c.input;
    EXPECT_EQ(CleanNumber(*dialable), c.dialable) << c.input;
    EXPECT_NE(results & c.flag, 0u) << c.input;
  }
}

TEST_F(TranslateAddressTest, GrowsTheBufferWhenTapiNeedsMoreRoom) {
  const std::string digits(3000, '7');
  std::optional<std::string> dialable;
  std::uint32_t results = 0;
  ASSERT_EQ(Translate("+99 " + digits, 0, dialable, results), 0);
  ASSERT_TRUE(dialable.has_value());
  EXPECT_EQ(CleanNumber(*dialable), digits);
  EXPECT_NE(results & kInternational, 0u);

  // The next translation uses the grown buffer, cleared: nothing of the long
  // number is left over.
  ASSERT_EQ(Translate("+99 12", 0, dialable, results), 0);
  ASSERT_TRUE(dialable.has_value());
  EXPECT_EQ(CleanNumber(*dialable), "12");

  const auto totals = LoggedTotals();
  ASSERT_EQ(totals.size(), 3u);
  EXPECT_EQ(totals[0], "2048");
  EXPECT_GT(std::stoul(totals[1]), 6000u);  // dialable and displayable strings
  EXPECT_EQ(totals[2], totals[1]);
}

TEST_F(TranslateAddressTest, PlusNumbersArePreparedThroughTheLine) {
  DialWindowSettings settings;
  settings.Vorwahl = "069";
  settings.Anlage = "7505";
  const std::string own_prefix = BuildOwnPrefix(settings);
  const std::vector<std::string> lcr;
  AddressTranslation translation;
  translation.line = &line_;
  translation.app = app_;
  translation.device = 0;
  translation.api_version = api_version_;
  translation.own_area_code = "069";
  translation.location_area_code = *line_.GetLocationAreaCode();
  const NumberPrepContext context{settings, own_prefix, lcr, translation};

  struct Case {
    const char* raw;
    std::optional<std::string> prepared;
  };
  const Case cases[] = {
      {"+49 (69) 12345", "006912345"},  // local, translated again as long distance
      {"+49 (69) 7505-12", "12"},       // 0069750512: the own system
      {"+49 711 12345", "071112345"},   // canonical form by hand, then translated
      {"+33 1 2345", std::nullopt},     // nothing translates: not dialled at all
      {"0711 123", "00711123"},         // no "+": no translation, outside-line code
  };
  for (const auto& c : cases) EXPECT_EQ(PrepareDialNumber(context, c.raw, OutsideLineRule::kStandard), c.prepared)
      << c.raw;
}

}  // namespace
}  // namespace dorvane

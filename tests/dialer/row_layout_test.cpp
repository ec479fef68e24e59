/*
 * Checks two functions behind a wrapping tool bar. LayoutRows turns item sizes, a panel width and
 * spacings into positions and a panel height, and MoveControlBefore reorders a list of child
 * names. The layout cases are rows of data for one parameterized test, while the move cases are
 * looped over in a plain one. Both functions work on plain values, so no window is needed.
 */
#include "row_layout.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>

namespace dorvane {
namespace {

std::vector<RowItem> FourCallButtons() { return std::vector<RowItem>(4, RowItem{35, 34, true}); }

struct LayoutCase {
  // Also the end of the test's name in GoogleTest, so it must be unique and hold only letters,
  // digits and underscores.
  const char* name;
  std::vector<RowItem> items;
  int client_width;
  RowSpacing spacing;
  bool designing;
  std::vector<RowPlacement> expected;
  int expected_height;
};

// Short test names in the test list.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class RowLayoutTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(RowLayoutTest, PlacesItemsAndSizesThePanel) {
  const LayoutCase& c = GetParam();
  const RowLayout layout = LayoutRows(c.items, c.client_width, c.spacing, c.designing);
  // Stops here on a different count, because the loop would otherwise read past the end of the
  // shorter list.
  ASSERT_EQ(layout.places.size(), c.expected.size());
  for (std::size_t i = 0; i < c.expected.size(); ++i) {
    SCOPED_TRACE("item " + std::to_string(i));
    EXPECT_EQ(layout.places[i].placed, c.expected[i].placed);
    // The position of an item that was not placed is not compared.
    if (c.expected[i].placed) {
      EXPECT_EQ(layout.places[i].left, c.expected[i].left);
      EXPECT_EQ(layout.places[i].top, c.expected[i].top);
    }
  }
  EXPECT_EQ(layout.client_height, c.expected_height);
}

const RowPlacement kHidden{false, 0, 0};

// The height is the bottom of the last row plus one: WrapsAt100 gives 34 + 34 + 1 = 69. In
// Spacings the fourth button would end at 123 + 35 = 158, past 140, so it wraps to 2 + 34 + 5 = 41
// and the height is 41 + 34 + 1 = 76; the 99 shows in no expected number. An empty panel keeps its
// top margin, 7 + 1 = 8.
INSTANTIATE_TEST_SUITE_P(
    Cases, RowLayoutTest,
    testing::Values(
        // The dial window's tool bar: four 35 x 34 buttons in 140 pixels.
        LayoutCase{"OneRow", FourCallButtons(), 140, {}, false,
                   {{true, 0, 0}, {true, 35, 0}, {true, 70, 0}, {true, 105, 0}}, 35},
        LayoutCase{"WrapsAt100", FourCallButtons(), 100, {}, false,
                   {{true, 0, 0}, {true, 35, 0}, {true, 0, 34}, {true, 35, 34}}, 69},
        // A hidden button takes no room; the next one closes the gap.
        LayoutCase{"HiddenLeavesNoGap",
                   {{35, 34, true}, {35, 34, false}, {35, 34, true}, {35, 34, true}}, 140, {}, false,
                   {{true, 0, 0}, kHidden, {true, 35, 0}, {true, 70, 0}}, 35},
        LayoutCase{"HiddenLaidOutWhileDesigning",
                   {{35, 34, true}, {35, 34, false}}, 140, {}, true,
                   {{true, 0, 0}, {true, 35, 0}}, 35},
        // Spacings: the gap goes between controls and rows, and counts with
        // the left margin when deciding whether a control fits.
        LayoutCase{"Spacings", FourCallButtons(), 140, RowSpacing{5, 99, 3, 2}, false,
                   {{true, 3, 2}, {true, 43, 2}, {true, 83, 2}, {true, 3, 41}}, 76},
        // Rows are as high as their highest control.
        LayoutCase{"MixedHeights", {{50, 20, true}, {50, 40, true}, {50, 10, true}}, 100, {}, false,
                   {{true, 0, 0}, {true, 50, 0}, {true, 0, 40}}, 51},
        // A control too wide for the panel starts one gap lower, even first.
        LayoutCase{"TooWideFirst", {{200, 10, true}}, 100, RowSpacing{4, 0, 0, 0}, false,
                   {{true, 0, 4}}, 15},
        LayoutCase{"Empty", {}, 140, RowSpacing{0, 0, 0, 7}, false, {}, 8}),
    [](const testing::TestParamInfo<LayoutCase>& param_info) { return std::string(param_info.param.name); });

TEST(MoveControlBeforeTest, MovesLikeThePanel) {
  struct Case {
    const char* control;
    std::optional<std::string> sibling;
    std::vector<std::string> expected;
  };
  // The control ends up directly in front of its sibling, not at the sibling's old index: a before
  // d gives b, c, a, d.
  const std::vector<Case> cases = {
      {"a", std::string("b"), {"a", "b", "c", "d"}},  // sibling right after: unchanged
      {"a", std::string("d"), {"b", "c", "a", "d"}},
      {"d", std::string("b"), {"a", "d", "b", "c"}},
      {"b", std::nullopt, {"a", "c", "d", "b"}},      // no sibling: to the end
      {"d", std::nullopt, {"a", "b", "c", "d"}},
  };
  for (const Case& c : cases) {
    // A new list for each case, since the function reorders it in place.
    std::vector<std::string> children = {"a", "b", "c", "d"};
    MoveControlBefore(children, c.control, c.sibling, "ToolBar1");
    EXPECT_EQ(children, c.expected) << c.control << " before " << c.sibling.value_or("(end)");
  }
}

TEST(MoveControlBeforeTest, RefusesWithThePanelsMessages) {
  std::vector<std::string> children = {"bitbtn2", "bitbtn1"};
  // Turns the exception into its text, so that the three refusals can be compared as strings. A
  // different exception type would escape and fail the test.
  const auto message = [&](const std::string& control, const std::optional<std::string>& sibling) {
    try {
      MoveControlBefore(children, control, sibling, "ToolBar1");
    } catch (const std::invalid_argument& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(message("bitbtn2", std::string("bitbtn2")), "Child and sibling cannot be the same");
  EXPECT_EQ(message("Edit1", std::string("bitbtn2")), "Control 'Edit1' is not a child of panel 'ToolBar1'");
  EXPECT_EQ(message("bitbtn2", std::string("Edit1")), "Sibling 'Edit1' is not a child of panel 'ToolBar1'");
  // The refusals come before any change, so the order is the same after three failed calls.
  EXPECT_EQ(children, (std::vector<std::string>{"bitbtn2", "bitbtn1"}));
}

}  // namespace
}  // namespace dorvane

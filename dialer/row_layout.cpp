/*
 * Places a panel's controls in rows and reorders its children, as plain calculations on values and
 * name lists without any window calls. LayoutRows works in one pass, with the running offset, row
 * top and row height as its whole state. MoveControlBefore first checks both names, then gets the
 * index from MoveBeforeTarget and changes the list last, so a rejected call leaves the order as it
 * was.
 */
#include "row_layout.h"

#include <algorithm>
#include <stdexcept>

namespace dorvane {

RowLayout LayoutRows(const std::vector<RowItem>& items, int client_width, const RowSpacing& spacing,
                     bool designing) {
  RowLayout layout;
  layout.places.resize(items.size());
  int top = spacing.Spacetop;
  int row_height = 0;
  int x = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const RowItem& item = items[i];
    if (!item.visible && !designing) continue;
    // A control that does not fit starts a new row, also the first control
    // of a row that is too wide on its own (it then starts one gap lower).
    if (x + item.width + spacing.Spacevert + spacing.Spaceleft > client_width) {
      top += row_height + spacing.Spacevert;
      row_height = 0;
      x = 0;
    }
    layout.places[i] = RowPlacement{true, spacing.Spaceleft + x, top};
    x += item.width + spacing.Spacevert;
    row_height = std::max(row_height, item.height);
  }
  layout.client_height = row_height + top + 1;
  return layout;
}

int MoveBeforeTarget(int position, std::optional<int> sibling, int count) {
  if (!sibling) return count;
  // The index counts after the removal: moving A before C in A B C D gives 2 - 1 = 1, hence B A C
  // D.
  return *sibling > position ? *sibling - 1 : *sibling;
}

void MoveControlBefore(std::vector<std::string>& children, const std::string& control,
                       const std::optional<std::string>& sibling, const std::string& panel_name) {
  if (sibling && *sibling == control) {
    throw std::invalid_argument("Child and sibling cannot be the same");
  }
  const auto index_of = [&](const std::string& name) -> int {
    const auto it = std::find(children.begin(), children.end(), name);
    return it == children.end() ? -1 : static_cast<int>(it - children.begin());
  };
  const int position = index_of(control);
  if (position < 0) {
    throw std::invalid_argument("Control '" + control + "' is not a child of panel '" + panel_name + "'");
  }
  std::optional<int> sibling_index;
  if (sibling) {
    sibling_index = index_of(*sibling);
    if (*sibling_index < 0) {
      throw std::invalid_argument("Sibling '" + *sibling + "' is not a child of panel '" + panel_name + "'");
    }
  }
  int target = MoveBeforeTarget(position, sibling_index, static_cast<int>(children.size()));
  // Setting a child's order past the end puts it last.
  target = std::min(target, static_cast<int>(children.size()) - 1);
  std::string moving = children[static_cast<std::size_t>(position)];
  children.erase(children.begin() + position);
  children.insert(children.begin() + target, std::move(moving));
}

}  // namespace dorvane

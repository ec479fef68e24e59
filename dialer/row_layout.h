// The row layout of the align panel (`TAlignPanel`): visible controls left to
// right in rows, a new row when the next control does not fit, and the panel
// as high as its rows. Portable; the window class is dialer/win/align_panel.h.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace dorvane {

struct RowSpacing {
  int Spacevert = 0;   // gap between two controls of a row and between two rows
  int Spacehor = 0;    // kept, the layout does not use it
  int Spaceleft = 0;   // left margin of every row
  int Spacetop = 0;    // top margin of the first row
};

struct RowItem {
  int width = 0;
  int height = 0;
  bool visible = true;
};

struct RowPlacement {
  bool placed = false;  // false for a hidden control, which keeps its place
  int left = 0;
  int top = 0;
};

struct RowLayout {
  std::vector<RowPlacement> places;  // one per item, in item order
  int client_height = 0;             // the panel's new client height
};

// Lays the items out in their order inside a panel of the given client width.
// Hidden items take no room, except while designing.
RowLayout LayoutRows(const std::vector<RowItem>& items, int client_width, const RowSpacing& spacing,
                     bool designing = false);

// The target index for moving the control at `position` right before the one
// at `sibling` (nullopt: to the end) among `count` children, as
// MoveControlBefore computes it.
int MoveBeforeTarget(int position, std::optional<int> sibling, int count);

// MoveControlBefore over a list of child names: moves `control` right before
// `sibling` (or to the end when there is none). Throws std::invalid_argument
// with the panel's messages when the two are the same or one is not a child.
void MoveControlBefore(std::vector<std::string>& children, const std::string& control,
                       const std::optional<std::string>& sibling, const std::string& panel_name);

}  // namespace dorvane

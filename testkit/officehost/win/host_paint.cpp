// Draws what a user of the host would see of the add-ins: the ribbon's tabs,
// the visible controls of the add-in tab with their labels (as the getters
// last answered), and the open context menu with its submenus unfolded.
#include <algorithm>

#include "host.h"

namespace dorvane::officehost {

namespace {

constexpr int kPad = 6;

void text_at(HDC dc, int x, int y, const std::string& s, COLORREF colour = RGB(0, 0, 0)) {
  SetTextColor(dc, colour);
  const std::wstring w = win::Widen(s);
  TextOutW(dc, x, y, w.c_str(), static_cast<int>(w.size()));
}

void frame(HDC dc, const RECT& r, COLORREF fill) {
  HBRUSH brush = CreateSolidBrush(fill);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
  FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
}

}  // namespace

void Host::paint(HDC dc, const RECT& area) {
  SetBkMode(dc, TRANSPARENT);
  SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  const std::string ribbon = current_ribbon();
  if (shows_bars()) {
    // A window of command bars: menu bar and toolbars in their rows.
    const std::string window = default_bar_window();
    text_at(dc, kPad, kPad, application_name(kind_) + " " + std::to_string(version_) + ".0  -  " + window);
    bars_->paint(dc, window, kPad, 28);
    paint_context_menu(dc, 1, kPad, 150);
    return;
  }
  text_at(dc, kPad, kPad, application_name(kind_) + " " + std::to_string(version_) + ".0  -  " + ribbon);

  // The tab strip: the host's own tab, then every add-in tab that is shown.
  int x = kPad;
  const int tabs_y = 28;
  text_at(dc, x, tabs_y, "File   Home");
  x += 90;
  const RibbonControl* active = nullptr;
  size_t active_addin = 0;
  for (size_t i = 0; i < addins_.size(); ++i) {
    auto it = addins_[i].ui.find(ribbon);
    if (it == addins_[i].ui.end()) continue;
    for (const auto& tab : it->second.tabs) {
      if (!shown(i, tab)) continue;
      const std::string label = property(i, tab.id, "label");
      RECT r{x - 4, tabs_y - 2, x + 12 + 7 * static_cast<int>(label.size()), tabs_y + 18};
      if (!active) {
        frame(dc, r, RGB(255, 255, 255));
        active = &tab;
        active_addin = i;
      }
      text_at(dc, x, tabs_y, label);
      x = r.right + 12;
    }
  }

  // Word and Excel 2007 show the add-ins' command bars in a tab of their
  // own, after the add-ins' ribbon tabs.
  const int top = 54, bottom = 180;
  if (version_ < 14 && bars_ && bars_->window(default_bar_window()) && kind_ != HostKind::Outlook) {
    RECT r{x - 4, tabs_y - 2, x + 60, tabs_y + 18};
    if (!active) frame(dc, r, RGB(255, 255, 255));
    text_at(dc, x, tabs_y, "Add-Ins");
    if (!active) {
      bars_->paint(dc, default_bar_window(), kPad, top);
      return;
    }
  }

  // The active add-in tab: groups side by side, their controls in columns.
  if (active) {
    x = kPad;
    for (const auto& group : active->children) {
      if (!shown(active_addin, group)) continue;
      const int left = x;
      int y = top + kPad, col = x + kPad, widest = 0;
      std::function<void(const RibbonControl&, int)> place = [&](const RibbonControl& c, int depth) {
        if (!shown(active_addin, c)) return;
        if (c.element == "box" || c.element == "buttonGroup") {
          for (const auto& child : c.children) place(child, depth + 1);
          return;
        }
        if (c.element == "separator") return;
        const bool large = c.attribute("size") == std::string("large");
        const bool disabled = property(active_addin, c.id, "enabled") == "false";
        std::string label = property(active_addin, c.id, "label");
        const int h = large ? 44 : 20;
        if (y + h > bottom - 20) {
          y = top + kPad;
          col += widest + kPad;
          widest = 0;
        }
        int w = std::max(60, 7 * static_cast<int>(label.size()) + 12);
        if (c.element == "editBox" || c.element == "comboBox") {
          const std::string text = property(active_addin, c.id, "text");
          RECT edit{col + 7 * static_cast<int>(label.size()) + 6, y, col + 7 * static_cast<int>(label.size()) + 110,
                    y + h};
          frame(dc, edit, RGB(255, 255, 255));
          text_at(dc, edit.left + 3, y + 3, text);
          w = edit.right - col;
          text_at(dc, col, y + 3, label);
        } else {
          RECT r{col, y, col + w, y + h};
          frame(dc, r, RGB(236, 240, 248));
          text_at(dc, col + 6, y + (large ? 26 : 3), label, disabled ? RGB(150, 150, 150) : RGB(0, 0, 0));
        }
        widest = std::max(widest, w);
        y += h + 4;
      };
      for (const auto& c : group.children) place(c, 0);
      const int right = col + widest + kPad;
      RECT g{left, top, right, bottom};
      FrameRect(dc, &g, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
      text_at(dc, left + kPad, bottom - 18, property(active_addin, group.id, "label"), RGB(80, 80, 80));
      x = right + kPad;
    }
  }

  // The open context menu, submenus unfolded to the right.
  if (!menu_) return;
  const auto& a = addins_[menu_->addin];
  auto it = a.ui.find(ribbon);
  if (it == a.ui.end()) return;
  const RibbonControl* menu = nullptr;
  for (const auto& m : it->second.context_menus) {
    if (m.id == menu_->menu) menu = &m;
  }
  if (!menu) return;
  text_at(dc, kPad, bottom + 12, "Context menu " + menu_->menu);
  std::function<void(const RibbonControl&, int, int)> draw_menu = [&](const RibbonControl& m, int left, int y) {
    std::vector<const RibbonControl*> entries;
    for (const auto& c : m.children) {
      if (c.element == "menuSeparator" || shown(menu_->addin, c)) entries.push_back(&c);
    }
    RECT box{left, y, left + 220, y + 8 + 22 * static_cast<int>(entries.size())};
    frame(dc, box, RGB(250, 250, 250));
    int row = y + 4;
    for (const auto* c : entries) {
      if (c->element == "menuSeparator") {
        MoveToEx(dc, left + 4, row + 10, nullptr);
        LineTo(dc, box.right - 4, row + 10);
      } else {
        text_at(dc, left + 10, row + 3, property(menu_->addin, c->id, "label"));
        if (c->element == "menu") {
          text_at(dc, box.right - 16, row + 3, ">");
          draw_menu(*c, box.right + 2, row);
        }
      }
      row += 22;
    }
  };
  draw_menu(*menu, kPad, bottom + 32);
  (void)area;
}

}  // namespace dorvane::officehost

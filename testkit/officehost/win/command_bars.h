// The first-generation user interface of a host: command bars per window
// (each Outlook explorer has its own collection, Word and Excel one for the
// application), with their controls. Bars and controls are host objects with
// identity and state: a control got twice is the same automation object with
// the same connection point, and a button's click reaches every sink advised
// on it (and on the other live buttons of the same tag, as Office does).
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "com_util.h"
#include "dispatchkit.h"

namespace dorvane::officehost {

using dispatchkit::Ref;

struct BarControl {
  int type = 1;  // msoControlButton 1, msoControlPopup 10, ...
  int id = 1;
  std::string caption, tooltip, tag, parameter;
  int style = 0;  // msoButtonAutomatic 0, Icon 1, Caption 2, IconAndCaption 3
  int face_id = 0;
  bool visible = true, enabled = true, temporary = false, builtin = false, deleted = false;
  ComPtr<IDispatch> picture, mask;  // as the add-in handed them in
  Ref<dispatchkit::Object> object;
};

struct CommandBarState {
  std::string name;
  bool visible = true, temporary = false, builtin = false, menubar = false, deleted = false;
  int position = 1;  // msoBarLeft 0, Top 1, Right 2, Bottom 3, Floating 4, Popup 5
  int top = 0, left = 0, row = 1;
  std::vector<std::shared_ptr<BarControl>> controls;
  Ref<dispatchkit::Object> object, controls_object;
};

struct BarWindow {
  std::string name;  // "explorer 1", "application"
  std::string path;  // the window's place in the world ("/outlook/explorer", "/word")
  std::vector<std::shared_ptr<CommandBarState>> bars;
  Ref<dispatchkit::Object> object;  // its CommandBars
};

class CommandBarSurface {
 public:
  // `hooks` log the calls and answer injected failures; `changed` redraws.
  CommandBarSurface(std::shared_ptr<dispatchkit::Hooks> hooks, std::function<void(const std::string&)> log,
                    std::function<void()> changed);
  ~CommandBarSurface();
  CommandBarSurface(const CommandBarSurface&) = delete;
  CommandBarSurface& operator=(const CommandBarSurface&) = delete;

  // A window's collection: the host's built-in bars, then the bars the world
  // keeps from an earlier run (`kept`, an array, may be null).
  BarWindow& add_window(const std::string& name, const std::string& path, const std::vector<std::string>& builtin,
                        const nlohmann::json* kept);
  BarWindow* window(const std::string& name);
  // A window whose bars go when it closes: the sinks still advised on its
  // controls are released (guarded, logged).
  void remove_window(const std::string& name);
  // A context menu: a window of one popup bar with the host's own entries
  // (buttons of these captions); add-ins add theirs through its Controls.
  std::shared_ptr<CommandBarState> add_popup(const std::string& window, const std::string& bar,
                                             const std::vector<std::string>& entries);
  const std::vector<std::unique_ptr<BarWindow>>& windows() const { return windows_; }

  // Control commands; replies start with "ok" or "error: ".
  std::string describe(const std::string& window);
  std::string click(const std::string& window, const std::string& bar, const std::string& which);
  std::string bar_command(const std::string& window, const std::string& bar, const std::string& verb,
                          const std::vector<std::string>& args);
  // Lines "<source>\t<interface>\tcookie <n>" for every advised control.
  std::vector<std::string> connections() const;

  // Draws the visible bars of a window in their rows and order.
  void paint(HDC dc, const std::string& window, int left, int top) const;
  bool has_visible_bars(const std::string& window) const;

  // At host end: the temporary bars and controls go, releasing the sinks
  // still advised on them; then everything else.
  void drop_temporary();
  void drop_all();

 private:
  std::shared_ptr<CommandBarState> add_bar(BarWindow& w, const std::string& name, int position, bool menubar,
                                           bool temporary);
  std::shared_ptr<BarControl> add_control(const std::shared_ptr<CommandBarState>& bar, int type, int id, size_t before,
                                          bool temporary);
  void make_bar_object(BarWindow& w, const std::shared_ptr<CommandBarState>& bar);
  void make_control_object(const std::shared_ptr<CommandBarState>& bar, const std::shared_ptr<BarControl>& control);
  std::string describe_source(const CommandBarState& bar, const BarControl& c) const;

  std::shared_ptr<dispatchkit::Hooks> hooks_;
  std::function<void(const std::string&)> log_;
  std::function<void()> changed_;
  std::vector<std::unique_ptr<BarWindow>> windows_;
};

}  // namespace dorvane::officehost

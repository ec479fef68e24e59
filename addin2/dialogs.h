// What the add-in's two dialogs decide, apart from drawing them: the
// number-choice dialog TForm1 (choice rule, font size, stored size, texts,
// placement at the cursor) and the Info dialog TForm2 (the "Show log" switch),
// the in-memory log AddinLog, and the Info text with the add-in's version.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "settings_store.h"

namespace dorvane::addin2 {

// ---- number-choice dialog ----

// The number a list line stands for: the text after the line's first ":",
// trimmed; a line without a colon is the number itself (trimmed).
std::string ChosenNumberFromLine(std::string_view line);

// "Program"/"font_size" (default 9), cut to 12 at most; no lower limit.
int ChooserFontSize(const SettingsStore& settings);

struct ChooserTexts {
  std::string caption;
  std::string cancel_hint;
  std::string dial_hint;
  std::string change_number;  // the list's popup item
};
// Here any language other than 0 is English; the popup item's caption counts
// 1 or more as English, as the main program does.
ChooserTexts ChooserTextsFor(int language);

struct Size {
  int width = 0;
  int height = 0;
};
// The stored size ("window"/"office_addin_width" and "office_addin_height"),
// each defaulting to the dialog's current one.
Size StoredChooserSize(const SettingsStore& settings, Size current);
void StoreChooserSize(SettingsStore& settings, Size size);

struct MonitorRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};
// The index of the monitor the cursor lies strictly inside (the last match
// wins); `own` (the dialog's monitor) when none does.
int MonitorAtCursor(const std::vector<MonitorRect>& monitors, int x, int y, int own);
// The dialog's top at the cursor: kept 100 pixels clear of the monitor's
// bottom edge. There is no correction to the left or right.
int TopAtCursor(int cursor_y, int height, int monitor_bottom);

// ---- Info dialog and log ----

// "program"/"log" (default off): the dialog offers "Show log".
bool ShowLogOffered(const SettingsStore& settings);

// The Info dialog's height once the log is shown.
inline constexpr int kInfoHeightWithLog = 411;

// The log of the add-in's steps, kept in memory while the add-in is loaded,
// without a size limit. Each line: the local date and time as the user's
// locale writes them (short date, a blank, long time), then the message.
class AddinLog {
 public:
  explicit AddinLog(std::function<std::string()> now) : now_(std::move(now)) {}
  void Add(std::string_view message) { lines_.push_back(now_() + std::string(message)); }
  const std::vector<std::string>& Lines() const { return lines_; }
  void Clear() { lines_.clear(); }

 private:
  std::function<std::string()> now_;
  std::vector<std::string> lines_;
};

// The Info button's text: the add-in's file name and version, a carriage
// return, and a copyright line with the current year.
std::string InfoText(std::string_view file_name, std::string_view version, int year);

}  // namespace dorvane::addin2

#include "dialogs.h"

#include <algorithm>

#include "text.h"

namespace dorvane::addin2 {

std::string ChosenNumberFromLine(std::string_view line) {
  const auto colon = line.find(':');
  if (colon != std::string_view::npos) line = line.substr(colon + 1);
  return std::string(Trim(line));
}

int ChooserFontSize(const SettingsStore& settings) {
  return std::min(settings.ReadInteger("Program", "font_size", 9), 12);
}

ChooserTexts ChooserTextsFor(int language) {
  ChooserTexts texts;
  if (language != 0) {
    texts = {"Which no.?", "Cancel", "Dial", ""};
  } else {
    texts = {"Welche Nr?", "Abbrechen", "Anrufen", ""};
  }
  texts.change_number = language >= 1 ? "Change number" : "Nummer ändern";
  return texts;
}

Size StoredChooserSize(const SettingsStore& settings, Size current) {
  return {settings.ReadInteger("window", "office_addin_width", current.width),
          settings.ReadInteger("window", "office_addin_height", current.height)};
}

void StoreChooserSize(SettingsStore& settings, Size size) {
  settings.WriteInteger("window", "office_addin_height", size.height);
  settings.WriteInteger("window", "office_addin_width", size.width);
}

int MonitorAtCursor(const std::vector<MonitorRect>& monitors, int x, int y, int own) {
  int result = own;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const MonitorRect& m = monitors[i];
    if (m.left < x && x < m.right && m.top < y && y < m.bottom) result = static_cast<int>(i);
  }
  return result;
}

int TopAtCursor(int cursor_y, int height, int monitor_bottom) {
  return monitor_bottom < cursor_y + height + 100 ? monitor_bottom - height - 100 : cursor_y;
}

bool ShowLogOffered(const SettingsStore& settings) { return settings.ReadSwitch("program", "log", false); }

std::string InfoText(std::string_view file_name, std::string_view version, int year) {
  return "Dorvane CTI Addin (" + std::string(file_name) + ") V." + std::string(version) + "\r" + "Copyright (C) " +
         std::to_string(year) + " Dorvane";
}

}  // namespace dorvane::addin2

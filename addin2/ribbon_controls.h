// The add-in's ribbon: the hosts it serves, the ids of its tab, group and
// context-submenu controls, their captions, screen tips and visibility per
// language and host, their pictures, and the ribbon XML handed to Office.
// Portable: the COM glue answers Office's callbacks from these tables.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane::addin2 {

enum class Host { Outlook, Word, Excel, Access };

// From the host Application object's Name ("Outlook", "Microsoft Word", ...).
std::optional<Host> HostFromApplicationName(std::string_view name);
std::string_view HostName(Host host);

// The program's language: 1 or more is English, anything else German.
inline bool IsEnglish(int language) { return language >= 1; }

// Control ids. Ribbon controls are numbered as on the tab (0 to 13); the
// context submenu's controls carry "_<n>" after the id, n counting the host
// menus of one ribbon document, as ids must be unique in a document.
namespace ids {
inline constexpr std::string_view kTab = "dvTab";
inline constexpr std::string_view kGroup = "dvGroup";
inline constexpr std::string_view kDial = "dvDial";                        // 0
inline constexpr std::string_view kDrop = "dvDrop";                        // 1
inline constexpr std::string_view kAnswer = "dvAnswer";                    // 2
inline constexpr std::string_view kReferBack = "dvReferBack";              // 3 (hidden)
inline constexpr std::string_view kTransfer = "dvTransfer";                // 4 (hidden)
inline constexpr std::string_view kSwap = "dvSwap";                        // 5 (hidden)
inline constexpr std::string_view kConference = "dvConference";            // 6 (hidden)
inline constexpr std::string_view kHold = "dvHold";                        // 7 (hidden)
inline constexpr std::string_view kRedial = "dvRedial";                    // 8 (hidden)
inline constexpr std::string_view kForward = "dvForward";                  // 9 (hidden)
inline constexpr std::string_view kActivate = "dvActivate";                // 10
inline constexpr std::string_view kDialHighlighted = "dvDialHighlighted";  // 11
inline constexpr std::string_view kManualBox = "dvManualBox";              // 12
inline constexpr std::string_view kManualEdit = "dvManualEdit";            // 12, edit box
inline constexpr std::string_view kManualDial = "dvManualDial";            // 12, button
inline constexpr std::string_view kInfo = "dvInfo";                        // 13
inline constexpr std::string_view kMenuSeparator = "dvMenuSeparator";
inline constexpr std::string_view kMenu = "dvMenu";
inline constexpr std::string_view kMenuDial = "dvMenuDial";                        // item 0
inline constexpr std::string_view kMenuDrop = "dvMenuDrop";                        // item 1
inline constexpr std::string_view kMenuAnswer = "dvMenuAnswer";                    // item 2
inline constexpr std::string_view kMenuChoose = "dvMenuChoose";                    // item 3
inline constexpr std::string_view kMenuNumber = "dvMenuNumber";                    // "Dial1" to "Dial11": + 1..11
inline constexpr std::string_view kMenuDialHighlighted = "dvMenuDialHighlighted";  // item 4
inline constexpr int kMenuNumbers = 11;
}  // namespace ids

// A control id without the context menu's "_<n>".
std::string_view BaseId(std::string_view control_id);

// The host context menus the submenu extends, as host.ribbon.menu names.
const std::vector<std::string_view>& ContextMenuNames();

struct ControlText {
  std::string label;
  std::string screentip;
  bool visible = true;
  std::string supertip;
};

// Captions, screen tips and visibility of every control, keyed by base id:
// the design values until Localize runs at start-up complete.
class ControlTexts {
 public:
  ControlTexts();
  // Captions and screen tips for the language and host.
  void Localize(int language, Host host);
  void SetVisible(std::string_view base_id, bool visible);
  // A control's texts to change (the context submenu adapts itself).
  ControlText& Edit(std::string_view base_id) { return texts_[std::string(base_id)]; }
  // Empty text and visible for an unknown id.
  const ControlText& Of(std::string_view control_id) const;

 private:
  void Set(std::string_view id, std::string label, std::string screentip);
  std::map<std::string, ControlText, std::less<>> texts_;
};

// Which picture list and which picture a control shows: list 1 holds the
// ribbon's 32 x 32 pictures, list 2 the context menu's 21 x 21 ones.
struct Picture {
  int list = 0;
  int index = 0;
};
std::optional<Picture> PictureOf(std::string_view control_id);
// Picture counts of the two lists.
inline constexpr int kRibbonPictures = 12;
inline constexpr int kMenuPictures = 4;

// The names of the callbacks the ribbon XML names.
namespace callbacks {
inline constexpr std::string_view kGetLabel = "GetLabel";
inline constexpr std::string_view kGetScreentip = "GetScreentip";
inline constexpr std::string_view kGetSupertip = "GetSupertip";
inline constexpr std::string_view kGetVisible = "GetVisible";
inline constexpr std::string_view kGetImage = "GetImage";
inline constexpr std::string_view kGetText = "GetText";
inline constexpr std::string_view kOnAction = "OnAction";
inline constexpr std::string_view kOnChange = "OnChange";
}  // namespace callbacks

// The customUI document for one of the host's ribbons (Office's ribbon ids,
// "Microsoft.Outlook.Explorer", "Microsoft.Word.Document", ...): the tab where
// the ribbon shows it, the context menus the ribbon holds; empty when the
// ribbon gets neither.
std::string CustomUiXml(std::string_view ribbon_id);

}  // namespace dorvane::addin2

// Interface ids of the Office objects the host stand-in plays, from the
// public documentation of the Office, Word, Excel and Outlook object models.
// The host answers them on its objects' IDispatch part only.
#pragma once

#include <windows.h>

#include <optional>

#include "host_kind.h"

namespace dorvane::officehost::ids {

constexpr GUID office(unsigned long first) {
  return {first, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
}

// Each host's own Application interface.
inline constexpr IID kWordApplication = office(0x00020970);
inline constexpr IID kExcelApplication = office(0x000208D5);
inline constexpr IID kOutlookApplication = office(0x00063001);

// Command bars (the Office library).
inline constexpr IID kCommandBars = office(0x000C0302);
inline constexpr IID kCommandBar = office(0x000C0304);
inline constexpr IID kCommandBarControls = office(0x000C0306);
inline constexpr IID kCommandBarControl = office(0x000C0308);
inline constexpr IID kCommandBarPopup = office(0x000C030A);
inline constexpr IID kCommandBarButton = office(0x000C030E);
inline constexpr IID kCommandBarButtonEvents = office(0x000C0351);
inline constexpr DISPID kDispIdClick = 1;

// Event interfaces of the hosts.
inline constexpr IID kOutlookApplicationEvents11 = office(0x0006302C);
inline constexpr IID kOutlookExplorersEvents = office(0x00063078);
inline constexpr IID kOutlookExplorerEvents10 = office(0x0006300F);
inline constexpr IID kWordApplicationEvents2 = office(0x000209FE);

// Word's objects passed to its event sinks.
inline constexpr IID kWordDocument = office(0x0002096B);
inline constexpr IID kWordWindow = office(0x00020962);
inline constexpr IID kWordSelection = office(0x00020975);

// Outlook's objects handed to its events' sinks.
inline constexpr IID kOutlookSelection = office(0x00063087);
inline constexpr IID kOutlookMAPIFolder = office(0x00063006);

// Outlook's events, as their interfaces number them.
inline constexpr DISPID kNewExplorer = 0xF001;  // ExplorersEvents
inline constexpr DISPID kExplorerActivate = 0xF001;  // ExplorerEvents_10
inline constexpr DISPID kExplorerFolderSwitch = 0xF002;
inline constexpr DISPID kExplorerBeforeFolderSwitch = 0xF003;  // (NewFolder, Cancel by reference)
inline constexpr DISPID kExplorerDeactivate = 0xF006;
inline constexpr DISPID kExplorerSelectionChange = 0xF007;
inline constexpr DISPID kExplorerClose = 0xF008;
inline constexpr DISPID kNewMail = 0xF003;  // ApplicationEvents_11
inline constexpr DISPID kStartup = 0xF006;
inline constexpr DISPID kQuit = 0xF007;
inline constexpr DISPID kItemContextMenuDisplay = 0xFB41;  // (CommandBar, Selection), Outlook 2007
inline constexpr DISPID kFolderContextMenuDisplay = 0xFB42;  // (CommandBar, Folder), Outlook 2007
inline constexpr DISPID kContextMenuClose = 0xFBA6;  // (OlContextMenu), Outlook 2007
inline constexpr long kOlItemContextMenu = 0;
inline constexpr long kOlFolderContextMenu = 2;

// What QueryInterface on a host's Application answers beyond IDispatch;
// Access's is none the add-ins know.
inline std::optional<IID> application_iid(HostKind host) {
  switch (host) {
    case HostKind::Word: return kWordApplication;
    case HostKind::Excel: return kExcelApplication;
    case HostKind::Outlook: return kOutlookApplication;
    case HostKind::Access: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace dorvane::officehost::ids

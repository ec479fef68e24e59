// The controls of the dial window and the tray form by the names their word
// lists use, with the ids they carry in Dorvane.exe.
#pragma once

#include <array>

#include "../res/resource.h"
#include "multilang_win.h"

namespace dorvane::win {

inline constexpr const wchar_t* kMainformClass = L"TMainform";
inline constexpr const wchar_t* kForm2Class = L"TForm2";
inline constexpr const wchar_t* kApplicationTitle = L"Dorvane";

// Menu-bar positions of the dial window's two popups.
inline constexpr int kDatei1Position = 0;
inline constexpr int kEinstellungen1Position = 1;

inline constexpr std::array<NamedControl, 16> kMainformControls = {{
    {"Label1", NamedKind::Child, IDC_LABEL1},
    {"Label2", NamedKind::Child, IDC_LABEL2},
    {"Edit1", NamedKind::Child, IDC_EDIT1},
    {"bitbtn2", NamedKind::Child, IDC_BITBTN2},
    {"bitbtn1", NamedKind::Child, IDC_BITBTN1},
    {"bitbtn3", NamedKind::Child, IDC_BITBTN3},
    {"bitbtn4", NamedKind::Child, IDC_BITBTN4},
    {"Panel1", NamedKind::StatusPart, IDC_STATUSBAR1, 0},
    {"Datei1", NamedKind::MenuBarItem, kDatei1Position},
    {"LadeSkin1", NamedKind::MenuCommand, IDM_LADESKIN1},
    {"Beenden1", NamedKind::MenuCommand, IDM_BEENDEN1},
    {"Einstellungen1", NamedKind::MenuBarItem, kEinstellungen1Position},
    {"Konfiguration1", NamedKind::MenuCommand, IDM_KONFIGURATION1},
    {"Sprachewechseln1", NamedKind::MenuCommand, IDM_SPRACHEWECHSELN1},
    {"Verbergen1", NamedKind::MenuCommand, IDM_VERBERGEN1},
    {"Info2", NamedKind::MenuCommand, IDM_INFO2},
}};

inline constexpr std::array<NamedControl, 7> kForm2Controls = {{
    {"TrayIcon1", NamedKind::Callback},
    {"Anzeigen1", NamedKind::MenuCommand, IDM_ANZEIGEN1},
    {"Verbergen1", NamedKind::MenuCommand, IDM_TRAY_VERBERGEN1},
    {"Einstellungen1", NamedKind::MenuCommand, IDM_EINSTELLUNGEN1},
    {"TAPIReset2", NamedKind::MenuCommand, IDM_TAPIRESET2},
    {"Positionzurcksetzen1", NamedKind::MenuCommand, IDM_POSITIONZURCKSETZEN1},
    {"Beenden2", NamedKind::MenuCommand, IDM_BEENDEN2},
}};

}  // namespace dorvane::win

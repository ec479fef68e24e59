// Resource and command ids of Dorvane.exe, shared by the resource script and
// the Win32 code.
#pragma once

#define IDI_DORVANE 1
#define IDR_MAINMENU 100
#define IDR_TRAYMENU 101

// Dial window controls.
#define IDC_LABEL1 1001
#define IDC_LABEL2 1002
#define IDC_EDIT1 1003
#define IDC_TOOLBAR1 1004
#define IDC_BITBTN2 1010
#define IDC_BITBTN1 1011
#define IDC_BITBTN3 1012
#define IDC_BITBTN4 1013
#define IDC_STATUSBAR1 1020

// Dial window menu.
#define IDM_LADESKIN1 2001
#define IDM_BEENDEN1 2002
#define IDM_KONFIGURATION1 2003
#define IDM_SPRACHEWECHSELN1 2004
#define IDM_VERBERGEN1 2005
#define IDM_INFO2 2006

// Tray menu.
#define IDM_ANZEIGEN1 4001
#define IDM_TRAY_VERBERGEN1 4002
#define IDM_EINSTELLUNGEN1 4003
#define IDM_TAPIRESET2 4004
#define IDM_POSITIONZURCKSETZEN1 4005
#define IDM_BEENDEN2 4006

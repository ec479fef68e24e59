// Resource ids of the ribbon add-in.
#pragma once

// Pictures: 100 + index for the ribbon's 32 x 32 list, 200 + index for the
// context menu's 21 x 21 list.
#define IDB_RIBBON_FIRST 100
#define IDB_MENU_FIRST 200

// The number-choice dialog TForm1.
#define IDD_FORM1 1001
#define IDC_MEMO1 1010
#define IDC_PANEL2 1011
#define IDC_BUTTON2 1012
#define IDC_BUTTON1 1013
#define IDC_EDIT1 1014
#define IDM_NUMMERNDERN1 1015

// The Info dialog TForm2.
#define IDD_FORM2 1002
#define IDC_LABEL1 1020
#define IDC_SHOWLOG 1021
#define IDC_MEMO_LOG 1022

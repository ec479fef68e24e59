// Resource ids of the command-bar add-in.
#pragma once

// The dial icon: picture and mask, 18 x 17 pixels, 8 bits per pixel.
#define IDB_DIAL 100
#define IDB_DIAL_MASK 101

// The number chooser TForm1.
#define IDD_FORM1 1001
#define IDC_MEMO1 1010
#define IDC_PANEL1 1011
#define IDC_PANEL2 1012
#define IDC_BUTTON2 1013
#define IDC_BUTTON1 1014

// The manual dial's input box.
#define IDD_INPUTBOX 1002
#define IDC_PROMPT 1020
#define IDC_VALUE 1021

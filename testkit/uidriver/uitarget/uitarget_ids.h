// What uitarget.exe shows, for the tests that drive it. Plain constants: no
// windows.h needed.
//
// Command line: --topmost makes the window top-most; --exit-code N sets the
// exit code of a normal exit (menu Exit or closing the window). The variable
// UITARGET_TITLE, when set, replaces the window title. The status bar's third
// part shows the current folder.
#pragma once

namespace uitarget {

inline constexpr const char* kClassName = "DorvaneUiTarget";
inline constexpr const char* kDefaultTitle = "UI Target";

// Controls, direct children of the main window, created in this order.
inline constexpr int kEditId = 101;    // "Edit" #0, empty at start
inline constexpr int kNoteId = 102;    // "Edit" #1, read-only, "ready"
inline constexpr int kAskId = 103;     // button "&Ask": a Yes/No/Cancel box with a question icon
inline constexpr int kListId = 104;    // list box: alpha, beta, Grüße
inline constexpr int kComboId = 105;   // drop-down list: one, two
inline constexpr int kStatusId = 106;  // status bar, three parts
inline constexpr int kDisabledId = 107;  // button "&Never", disabled

// Menu commands.
inline constexpr int kGreetCommand = 201;  // status part 0: "Greeted"
inline constexpr int kAboutCommand = 202;  // a box with one OK button and no icon
inline constexpr int kExitCommand = 203;   // ends the program

// Status bar parts: 0 "Ready" / "Greeted" / "Key F5" (F5 pressed on the main
// window), 1 the answer to the last box ("Answer: Yes", "Answer: No",
// "Answer: Cancel", "Answer: OK"), 2 the current folder.
inline constexpr const char* kAskCaption = "UI Target question";
inline constexpr const char* kAskTextPrefix = "Edit says: ";
inline constexpr const char* kAboutCaption = "About UI Target";
inline constexpr const char* kAboutText = "UI Target 1.0";

}  // namespace uitarget

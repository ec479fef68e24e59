// Resource ids of the call buttons' picture strips (images.rc).
#pragma once

#define IDB_CALLBUTTONS 3100           // normal pictures
#define IDB_CALLBUTTONS_HOT 3101       // under the mouse or pressed
#define IDB_CALLBUTTONS_DISABLED 3102  // disabled buttons

// Picture numbers inside each strip.
#define CALLBUTTON_PICTURE_DIAL 0
#define CALLBUTTON_PICTURE_ANSWER 1
#define CALLBUTTON_PICTURE_DROP 2
#define CALLBUTTON_PICTURE_CLIPBOARD 3

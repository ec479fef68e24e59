// Handling the messages that wait in this thread's queue from inside a
// handler (while a wait goes on). Every pump of the program goes through
// here: whoever takes WM_QUIT out of the queue must put it back, or the
// message loop never sees it and the program lives on hidden.
#pragma once

namespace dorvane::win {

// Dispatches every message waiting now. Returns false when WM_QUIT was among
// them: it is posted again for the message loop, and the caller should stop
// waiting.
bool PumpWaitingMessages();

}  // namespace dorvane::win

// The test add-in's record of the host events its sinks receive: with
// DORVANE_TESTADDIN_EVENTS naming a file, one line per event, "<interface>
// <DISPID> (<arguments in the event's order>)", objects by the host interface
// they answer and their name. With DORVANE_TESTADDIN_CANCEL_DOC naming a
// document, an event about that document sets its by-reference Cancel.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <string>

namespace testaddin {

HRESULT RecordEvent(const char* interface_name, DISPID id, DISPPARAMS* params);
// Adds a line of the add-in's own to the same record.
void RecordNote(const std::string& line);

}  // namespace testaddin

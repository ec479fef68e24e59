// Word's documents in the world file: "word": {"documents": {"Letter.doc":
// {...}, ...}, "activeDocument": "Letter.doc"}. A document's members are its
// Name and the keys of its node; its one window is the Window of the same
// place. Documents are listed by name (the collection's order is the names'
// order). Portable: the Windows host raises Word's events around these steps.
#pragma once

#include <string>
#include <vector>

#include "object_model.h"

namespace dorvane::officehost::word {

// Word starts with one blank document, "Document1", unless the world names
// its documents ("documents": {} starts with none).
void start(ObjectModel& model);

std::vector<std::string> documents(const ObjectModel& model);
bool is_open(const ObjectModel& model, const std::string& name);
// The active document's name; empty when none is open.
std::string active(const ObjectModel& model);

ObjectRef document(const std::string& name);
ObjectRef window(const std::string& name);

// A name for a new document: "Document<n>" with the first n not in use.
std::string new_name(const ObjectModel& model);
// Adds a document and makes it the active one; an error text, empty on success.
std::string add(ObjectModel& model, const std::string& name);
std::string activate(ObjectModel& model, const std::string& name);
// Removes a document; the first one left (if any) becomes active when it was.
std::string remove(ObjectModel& model, const std::string& name);

}  // namespace dorvane::officehost::word

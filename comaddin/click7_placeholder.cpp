#include "addin_object.h"

namespace dorvane::comaddin {

void AddinProcess::CommandBarButtonClick7(const late::ObjectPtr&, bool&) {}

}  // namespace dorvane::comaddin

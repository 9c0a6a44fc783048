#include "installer/workflows.h"

namespace orvella::installer {

// Placeholder until the workflows land: fail plainly rather than pretend.
Status Install() { return Fail("The install workflow is not part of this build yet"); }
Status Uninstall() { return Fail("The uninstall workflow is not part of this build yet"); }

}  // namespace orvella::installer

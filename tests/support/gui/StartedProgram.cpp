/*
 * Creates the program's own application object for GUI tests.
 */
#include "tests/support/gui/StartedProgram.h"

namespace guitest {

// Each call allocates another object, which passes to the caller.
wxApp* NewProgramApplication() {
    return new CKalvo3DApp;
}

} // namespace guitest

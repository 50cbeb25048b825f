// The editors' tests run in the program's application, so that a suite can start the program.

#include "tests/support/gui/StartedProgram.h"

namespace guitest {
wxApp* CreateApplication() {
    return NewProgramApplication();
}
} // namespace guitest

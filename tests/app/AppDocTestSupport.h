#pragma once
// The document tests' fixture: the program started in this process (its main frame, preferences and
// galleries), and documents made and destroyed by the test.

#include "tests/support/gui/StartedProgram.h"

namespace doctest {

// The harness's started program (tests/support/gui/StartedProgram.h).
using StartedProgram = guitest::StartedProgram;

} // namespace doctest

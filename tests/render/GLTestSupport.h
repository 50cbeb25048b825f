#pragma once
// The off-screen GL drawings of the tests moved to tests/support/ (every test folder draws with them).
#include "tests/support/GLTestSupport.h"

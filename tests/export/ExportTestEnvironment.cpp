// The export tests load their messages from the program's resource library.

#include "tests/support/ResourceEnvironment.h"

namespace {

[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new testsupport::ResourceEnvironment);

} // namespace

/*
 * Turns the folder macros supplied by the build into functions other objects can link to.
 */
#include "tests/support/BuildPaths.h"

namespace kalvotest {

const char* SourceDir() {
    return KALVO_BUILD_SOURCE_DIR;
}

const char* TestDataDir() {
    return KALVO_BUILD_TEST_DATA_DIR;
}

const char* BinaryDir() {
    return KALVO_BUILD_BINARY_DIR;
}

} // namespace kalvotest

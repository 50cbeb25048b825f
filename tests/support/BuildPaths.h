#pragma once
// The folders of this build the tests read from and write to: the source tree, its test data and the
// build folder. Every test object is given this header (tests/CMakeLists.txt); the folders themselves
// are compiled into one object only, so that the compile of every other test is the same in any clone
// of the tree and the compiler cache serves it.

namespace kalvotest {

const char* SourceDir();
const char* TestDataDir();
const char* BinaryDir();

} // namespace kalvotest

#define KALVO_SOURCE_DIR (::kalvotest::SourceDir())
#define KALVO_TEST_DATA_DIR (::kalvotest::TestDataDir())
#define KALVO_BINARY_DIR (::kalvotest::BinaryDir())

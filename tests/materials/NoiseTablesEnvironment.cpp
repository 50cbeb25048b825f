// The pattern tests evaluate with the noise tables built, as the program does after start-up.
#include <gtest/gtest.h>

#include "materials/patterns/Noise.h"

namespace {

class NoiseTablesEnvironment : public ::testing::Environment {
public:
    void SetUp() override { InitNoiseTables(); }
    void TearDown() override { FreeNoiseTables(); }
};

const ::testing::Environment* const s_environment =
    ::testing::AddGlobalTestEnvironment(new NoiseTablesEnvironment);

} // namespace

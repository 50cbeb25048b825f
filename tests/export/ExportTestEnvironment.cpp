// The export tests load their messages from the program's resource library.

#include "foundation/KTString.h"
#include "platform/ResourceModule.h"

#include <gtest/gtest.h>

namespace {

class ResourceEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        std::string error;
        platform::ResourceModule* library = platform::ResourceLibrary(&error);
        ASSERT_NE(library, nullptr) << error;
        SetAppInstance(library);
    }
};

[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new ResourceEnvironment);

} // namespace

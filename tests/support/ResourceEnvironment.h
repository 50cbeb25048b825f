#pragma once
// A test environment that makes the program's resource library the module strings load from.

#include <string>

#include <gtest/gtest.h>

#include "foundation/KTString.h"
#include "platform/ResourceModule.h"

namespace testsupport {

class ResourceEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        std::string error;
        platform::ResourceModule* library = platform::ResourceLibrary(&error);
        ASSERT_NE(library, nullptr) << error;
        SetAppInstance(library);
    }
};

} // namespace testsupport

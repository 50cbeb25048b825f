/*
 * Checks string lookup by id, the test for a block of strings, and loading the resource library
 * beside the program. The first test builds a module over a small table of its own, so it needs no
 * library. The second loads the real one, then tries a missing file and a library without the
 * table, both of which must give null.
 */
#include "platform/ProgramFolder.h"
#include "platform/ResourceModule.h"

#include <gtest/gtest.h>

TEST(ResourceModule, TablesAndBlocks) {
    const platform::ResourceString strings[] = {{17, "a"}, {40, "b"}};
    platform::ResourceModule module("test", strings);
    EXPECT_STREQ(module.FindString(17), "a");
    EXPECT_EQ(module.FindString(18), nullptr);
    // Blocks are sixteen ids wide: 17 lies in 16 to 31 and 40 in 32 to 47, so 15 and 48 fall just
    // outside.
    EXPECT_TRUE(module.HoldsStringBlock(16));
    EXPECT_TRUE(module.HoldsStringBlock(31));
    EXPECT_FALSE(module.HoldsStringBlock(15));
    EXPECT_TRUE(module.HoldsStringBlock(32));
    EXPECT_FALSE(module.HoldsStringBlock(48));
    EXPECT_TRUE(module.HoldsStringBlock(47));
    EXPECT_EQ(module.FindResource("x", "y"), nullptr);
}

TEST(ResourceModule, LoadsTheResourceLibrary) {
    std::string error;
    auto library =
        platform::ResourceModule::Load(platform::ProgramFolder() / platform::kResourceLibraryName, &error);
    ASSERT_NE(library, nullptr) << error;
    const auto strings = library->Strings();
    ASSERT_FALSE(strings.empty());
    // Strictly less, so a repeated id fails too.
    for (size_t i = 1; i < strings.size(); ++i)
        EXPECT_LT(strings[i - 1].id, strings[i].id);
    EXPECT_EQ(platform::ResourceLibrary(), platform::ResourceLibrary());

    EXPECT_EQ(platform::ResourceModule::Load(platform::ProgramFolder() / "no-such-library.so", &error),
              nullptr);
    EXPECT_NE(error.find("no-such-library.so"), std::string::npos);
    // A shared library without a resource table is refused.
    EXPECT_EQ(platform::ResourceModule::Load("libm.so.6", &error), nullptr);
}

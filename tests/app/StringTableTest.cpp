// Every string id the sources name has a text in the resource library: the ids are gathered from the
// sources when the tests are built (cmake/GatherStringIds.cmake); the ids the code computes are listed
// here beside them.

#include "foundation/KTString.h"
#include "geometry/CBezierObject.h"
#include "tests/app/AppSessionSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct UsedString {
    unsigned id;
    const char* where;
};

constexpr UsedString kNamed[] = {
#include "UsedStringIds.inc"
};

// Ids made by arithmetic: the modeler's error box shows string 1400 + kind (kinds 3 to 12, 1499 for
// another) and 1500 + code (codes 0 to 7, 1599 for another), joined by the format 1600.
std::vector<unsigned> ComputedIds() {
    std::vector<unsigned> ids;
    for (unsigned kind = 3; kind <= 12; ++kind)
        ids.push_back(1400 + kind);
    for (unsigned code = 0; code <= 7; ++code)
        ids.push_back(1500 + code);
    ids.insert(ids.end(), {1499u, 1599u, 1600u});
    return ids;
}

bool Loads(unsigned id) {
    KTString text;
    return text.LoadString(id) && !text.IsEmpty();
}

// The started program: its resource library is the one strings load from.
class StringTable : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session.Start()); }
    apptest::AppSession session;
};

TEST_F(StringTable, EveryStringIdTheSourcesNameHasAText) {
    for (const UsedString& used : kNamed)
        EXPECT_TRUE(Loads(used.id)) << "string " << used.id << ", named in " << used.where;
    for (unsigned id : ComputedIds())
        EXPECT_TRUE(Loads(id)) << "string " << id << " of the modeler's error box";
}

TEST(StringIdGathering, FindsEachKindOfNaming) {
    // A constant, an array of ids, a literal loaded directly and a default name: one of each.
    const struct {
        unsigned id;
        const char* where;
    } samples[] = {
        {6130, "app/CAppEditView.cpp"},
        {1720, "app/CMainFrame.h"},
        {21504, "geometry/CBezierObject.h"},
        {21625, "modeler/KTModelerViewportController.cpp"},
    };
    for (const auto& sample : samples) {
        bool found = false;
        for (const UsedString& used : kNamed)
            found = found || (used.id == sample.id && std::string(used.where) == sample.where);
        EXPECT_TRUE(found) << sample.id << " in " << sample.where;
    }
}

TEST_F(StringTable, TheModelersErrorBoxJoinsItsTwoTexts) {
    KTString kind, code;
    ASSERT_TRUE(kind.LoadString(1411));
    ASSERT_TRUE(code.LoadString(1506));
    KTString joined;
    joined.FormatById(1600, kind.GetString(), code.GetString());
    const std::string text = joined.GetString();
    EXPECT_NE(text.find(kind.GetString()), std::string::npos) << text;
    EXPECT_NE(text.find(code.GetString()), std::string::npos) << text;
}

// The outlines an EPS or Illustrator import makes are extrusions: they are named after their kind.
TEST_F(StringTable, AnImportedOutlineGetsTheExtrusionsDefaultName) {
    CBezierObject outline;
    EXPECT_TRUE(outline.EnsureDefaultName(false));
    EXPECT_EQ(std::string(outline.GetName().GetString()).rfind("Extrusion", 0), 0u)
        << outline.GetName().GetString();
}

} // namespace

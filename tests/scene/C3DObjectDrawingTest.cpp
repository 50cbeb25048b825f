// The object tree's drawing off screen: selection boxes in the complement of the background, what
// flags 0x4000 and 0x8000 leave out, the full model-view stack, and the pick names of the glyphs.
// Pictures are saved under pictures/render/ of the build's bin folder.
#include "scene/C3DObject.h"

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "SceneObjectTestSupport.h"
#include "SceneTestSupport.h"
#include "render/CDrawingParameters.h"
#include "render/KTGLPickNames.h"
#include "scene/CSceneObject.h"
#include "tests/support/GLTestSupport.h"

using namespace gltest;
using namespace scenetest;

namespace {

// The distinct colours of the picture other than the background, with their pixel counts.
std::map<std::array<int, 3>, int> ColoursOf(OffscreenDrawing& drawing, const Rgb& background) {
    std::map<std::array<int, 3>, int> colours;
    for (int y = 0; y < drawing.Height(); ++y)
        for (int x = 0; x < drawing.Width(); ++x) {
            const Rgb p = drawing.Pixel(x, y);
            if (!(p == background))
                ++colours[{p[0], p[1], p[2]}];
        }
    return colours;
}

class ObjectDrawingTest : public UndoTest {
protected:
    void SetUp() override {
        UndoTest::SetUp();
        scene->AddChild(group.get());
        group->AddChild(box.get());
        box->GetLocalBoundsRecord().box.SetFromMinMax(CVector(-1, -1, -1), CVector(1, 1, 1));
        group->SetPathPosition(CVector(0, 0, -6));
        // The scene clears the view to its background first.
        scene->SetBackgroundColor(CColor(0, 0, 0));
    }

    // Draws the scene's tree (from its root's Draw) over the background colour.
    void Draw(uint32_t flags, const CColor& background) {
        drawing.Begin(background.m_red, background.m_green, background.m_blue);
        drawing.Parameters().drawFlags = flags;
        EXPECT_TRUE(scene->Draw(&drawing.Parameters()));
        drawing.End();
    }

    OffscreenDrawing drawing{120, 90};
    Held<CSceneObject> scene;
    Held<C3DObject> group{NewObject("group")};
    Held<C3DObject> box{NewObject("box")};
};

TEST_F(ObjectDrawingTest, SelectionBoxesAreDottedInTheComplementOfTheBackground) {
    ASSERT_TRUE(drawing.IsReady());
    box->SetObjectFlagBits(C3DObject::kSelected);
    struct Case {
        CColor background;
        Rgb box;
    } cases[] = {
        {CColor(0, 0, 0), {{255, 255, 255}}},
        // Mid-grey would hide the box: it counts as 0.75 grey.
        {CColor(0.5f, 0.5f, 0.5f), {{64, 64, 64}}},
        {CColor(0.2f, 0.4f, 0.6f), {{204, 153, 102}}},
    };
    for (const Case& c : cases) {
        scene->SetBackgroundColor(c.background);
        Draw(kDrawContent | kDrawChildren, c.background);
        const Rgb background{{int(std::lround(c.background.m_red * 255)),
                              int(std::lround(c.background.m_green * 255)),
                              int(std::lround(c.background.m_blue * 255))}};
        const auto colours = ColoursOf(drawing, background);
        ASSERT_EQ(colours.size(), 1u) << c.box;
        EXPECT_EQ((Rgb{{colours.begin()->first[0], colours.begin()->first[1], colours.begin()->first[2]}}),
                  c.box);
        EXPECT_GT(colours.begin()->second, 100);
    }
    drawing.Save("object_selection_box");

    // The lines are dotted: along the front face's top edge every other pixel is drawn.
    const KTProjection& p = drawing.Parameters().projection;
    const auto a = WindowOf(p, -0.8, 1, -5), b = WindowOf(p, 0.8, 1, -5);
    int drawn = 0, total = 0;
    for (int x = int(a[0]); x < int(b[0]); ++x, ++total) {
        bool hit = false;
        for (int dy = -1; dy <= 1; ++dy)
            hit = hit || !(drawing.Pixel(x, int(a[1]) + dy) == Rgb{{51, 102, 153}});
        drawn += hit;
    }
    ASSERT_GT(total, 10);
    EXPECT_NEAR(double(drawn) / total, 0.5, 0.1);
}

TEST_F(ObjectDrawingTest, HiddenGroupsStillDrawTheirChildrenAndSelectedOnlySkipsUnselectedGroups) {
    ASSERT_TRUE(drawing.IsReady());
    const CColor black(0, 0, 0);
    box->SetObjectFlagBits(C3DObject::kSelected);
    group->SetObjectFlagBits(C3DObject::kHidden);
    Draw(kDrawContent | kDrawChildren, black);
    EXPECT_FALSE(ColoursOf(drawing, Rgb{{0, 0, 0}}).empty());
    // A hidden box itself is left out unless hidden objects are drawn.
    box->SetObjectFlagBits(C3DObject::kHidden);
    Draw(kDrawContent | kDrawChildren, black);
    EXPECT_TRUE(ColoursOf(drawing, Rgb{{0, 0, 0}}).empty());
    Draw(kDrawContent | kDrawChildren | kDrawHidden, black);
    EXPECT_FALSE(ColoursOf(drawing, Rgb{{0, 0, 0}}).empty());

    // Only selected objects draw their content and children: the unselected group stops the descent,
    // though the scene is drawn as selected.
    box->ClearObjectFlagBits(C3DObject::kHidden);
    group->ClearObjectFlagBits(C3DObject::kHidden);
    scene->SetObjectFlagBits(C3DObject::kSelected);
    Draw(kDrawContent | kDrawChildren | kDrawSelectedOnly, black);
    EXPECT_TRUE(ColoursOf(drawing, Rgb{{0, 0, 0}}).empty());
    group->SetObjectFlagBits(C3DObject::kSelected);
    box->ClearObjectFlagBits(C3DObject::kSelected);
    Draw(kDrawContent | kDrawChildren | kDrawSelectedOnly, black);
    EXPECT_TRUE(ColoursOf(drawing, Rgb{{0, 0, 0}}).empty()); // the box is not selected: no box drawn
}

TEST_F(ObjectDrawingTest, AFullModelViewStackStopsTheDescentAndLeavesTheStackAsItWas) {
    ASSERT_TRUE(drawing.IsReady());
    drawing.Begin(0, 0, 0);
    GLint maximum = 0, before = 0, after = 0;
    glGetIntegerv(GL_MAX_MODELVIEW_STACK_DEPTH, &maximum);
    // Room for the scene and the group only: the box's Draw fails, and so do its ancestors'.
    for (int i = 1; i < maximum - 2; ++i)
        glPushMatrix();
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &before);
    drawing.Parameters().drawFlags = kDrawContent | kDrawChildren;
    EXPECT_FALSE(scene->Draw(&drawing.Parameters()));
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &after);
    EXPECT_EQ(after, before);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    for (int i = 1; i < maximum - 2; ++i)
        glPopMatrix();
    // With room for all three it succeeds.
    EXPECT_TRUE(scene->Draw(&drawing.Parameters()));
    drawing.End();
}

TEST_F(ObjectDrawingTest, AxesGlyphsArePickedUnderTheObjectsNameAndTheGlyphMark) {
    ASSERT_TRUE(drawing.IsReady());
    drawing.Parameters().viewScale = 4.0; // glyph size |view scale| x 0.5 without a camera
    CGLDrawingDIB& dib = drawing.Dib();
    KTGLPickNames& names = dib.GetContext().GetPickNames();
    const auto centre = WindowOf(drawing.Parameters().projection, 0, 0, -6);
    std::vector<uint32_t> buffer(1024);
    dib.MakeCurrent();
    names.Clear();
    glSelectBuffer(GLsizei(buffer.size()), buffer.data());
    glRenderMode(GL_SELECT);
    glInitNames();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    GLint viewport[4] = {0, 0, drawing.Width(), drawing.Height()};
    gluPickMatrix(centre[0], drawing.Height() - centre[1], 3, 3, viewport);
    dib.GetContext().ApplyDrawingParameters(&drawing.Parameters());
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    drawing.Parameters().drawFlags = kDrawContent | kDrawChildren | kDrawAllAxes;
    EXPECT_TRUE(scene->Draw(&drawing.Parameters()));
    const int count = glRenderMode(GL_RENDER);
    dib.Release();
    const std::vector<KTGLHitRecord> hits = KTGLPickNames::ReadHits(buffer.data(), buffer.size(), count);
    // The group's and the box's glyphs sit on the same pivot; the scene draws none of its own.
    std::set<const void*> objects;
    for (const KTGLHitRecord& hit : hits) {
        ASSERT_EQ(hit.names.size(), 4u);
        EXPECT_EQ(hit.names[1], 0u);
        EXPECT_EQ(hit.names[2], 5u);
        EXPECT_EQ(hit.names[3], 0u);
        objects.insert(names.ObjectOf(hit.names[0]));
    }
    EXPECT_TRUE(objects.count(group.get()));
    EXPECT_TRUE(objects.count(box.get()));
}

} // namespace

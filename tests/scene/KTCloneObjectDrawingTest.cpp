// The clone drawn off screen: its source at the clone's place and at every array place, the lighting
// state under scaled and mirrored places (the same as an object's own), and a failed drawing that
// leaves the model-view stack as it found it. The picture is saved under pictures/render/.
#include "scene/KTCloneObject.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <vector>

#include "SceneObjectTestSupport.h"
#include "SceneTestSupport.h"
#include "render/CDrawingParameters.h"
#include "scene/CSceneObject.h"
#include "tests/support/GLTestSupport.h"

using namespace gltest;
using namespace scenetest;

namespace {

// Draws a small white square round its origin and records where the model-view matrix put it.
class SquareSource : public C3DObject {
public:
    // A failing draw returns before it records, so places holds successful drawings alone.
    bool DrawSelf(CDrawingParameters*, uint32_t) override {
        if (fail)
            return false;
        double m[16];
        glGetDoublev(GL_MODELVIEW_MATRIX, m);
        // OpenGL stores matrices by column, so elements 12 to 14 are the translation, which is
        // where the square's origin lands.
        places.emplace_back(m[12], m[13], m[14]);
        // Unlit white gives a full 255 in the picture, whatever lights the scene has.
        glDisable(GL_LIGHTING);
        glColor3d(1, 1, 1);
        glBegin(GL_QUADS);
        glVertex3d(-0.4, -0.4, 0);
        glVertex3d(0.4, -0.4, 0);
        glVertex3d(0.4, 0.4, 0);
        glVertex3d(-0.4, 0.4, 0);
        glEnd();
        return true;
    }
    bool fail = false;
    std::vector<CVector> places;
};

// Records GL_NORMALIZE and two-sided lighting as they are while it draws.
class StateSource : public C3DObject {
public:
    // Draws nothing; it reads the state that the caller set up and reports success.
    bool DrawSelf(CDrawingParameters*, uint32_t) override {
        GLint twoSided = 0;
        glGetIntegerv(GL_LIGHT_MODEL_TWO_SIDE, &twoSided);
        normalized.push_back(glIsEnabled(GL_NORMALIZE) == GL_TRUE);
        twoSidedLighting.push_back(twoSided != 0);
        return true;
    }
    std::vector<bool> normalized, twoSidedLighting;
};

// Compared before and after a drawing, it shows whether pushes and pops balance.
GLint StackDepth() {
    GLint depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    return depth;
}

} // namespace

TEST(CloneDrawing, AnArrayOfTwoOneOneDrawsTheSourceAtTwelvePlaces) {
    WithResources resources;
    OffscreenDrawing drawing(160, 120);
    ASSERT_TRUE(drawing.IsReady());
    Held<CSceneObject> scene;
    Held<SquareSource> source;
    auto* clone = static_cast<KTCloneObject*>(KTCloneObject::MakeClone(source.get(), scene.get()));
    scene->AddChild(clone);
    clone->UseSourceTransform(false);
    // Negative z lies in front of an OpenGL camera, and the negative z spacing moves copies
    // further away, to -25.
    clone->OffsetPathPosition(CVector(-3, -2, -20));
    // A count is the number of copies added to the clone's own place, so 2, 1 and 1 give 3 * 2 * 2
    // = 12 drawings.
    clone->SetArrayCountX(2);
    clone->SetArrayCountY(1);
    clone->SetArrayCountZ(1);
    clone->SetArraySpacingX(3.0);
    clone->SetArraySpacingY(4.0);
    clone->SetArraySpacingZ(-5.0);

    drawing.Begin(0, 0, 0);
    drawing.Parameters().drawFlags = kDrawContent | kDrawChildren;
    const GLint depth = StackDepth();
    EXPECT_TRUE(clone->Draw(&drawing.Parameters()));
    EXPECT_EQ(StackDepth(), depth);
    drawing.End();
    drawing.Save("clone_array");

    ASSERT_EQ(source->places.size(), 12u);
    std::vector<CVector> expected;
    for (int i = 0; i <= 2; ++i)
        for (int j = 0; j <= 1; ++j)
            for (int k = 0; k <= 1; ++k)
                expected.emplace_back(-3 + 3.0 * i, -2 + 4.0 * j, -20 - 5.0 * k);
    // The order of drawing is left open: a place counts as found wherever it stands in the list.
    for (const CVector& want : expected) {
        bool found = false;
        for (const CVector& got : source->places)
            found = found || (got - want).Length() < 1e-9;
        EXPECT_TRUE(found) << want.x << " " << want.y << " " << want.z;
        // Each copy shows where the view puts it.
        const auto at = WindowOf(drawing.Parameters().projection, want.x, want.y, want.z);
        EXPECT_EQ(drawing.Pixel(int(at[0]), int(at[1]))[0], 255) << want.x << " " << want.y << " " << want.z;
    }
}

TEST(CloneDrawing, AFailedSourceDrawingPopsTheClonesMatrixOnce) {
    WithResources resources;
    OffscreenDrawing drawing(40, 30);
    ASSERT_TRUE(drawing.IsReady());
    Held<SquareSource> source;
    Held<KTCloneObject> clone;
    ASSERT_TRUE(clone->SetSource(source.get(), nullptr));
    clone->SetArrayCountX(3);
    clone->SetArraySpacingX(1.0);
    source->fail = true;
    drawing.Begin(0, 0, 0);
    drawing.Parameters().drawFlags = kDrawContent | kDrawChildren;
    // Puts a spare matrix on the stack. With a single entry, one pop too many would just raise an
    // OpenGL error and leave the depth at 1; with two, it shows as a smaller depth.
    glPushMatrix();
    const GLint depth = StackDepth();
    EXPECT_FALSE(clone->Draw(&drawing.Parameters()));
    EXPECT_EQ(StackDepth(), depth);
    // The second pass has to leave the stack balanced too while the source still fails.
    clone->DrawSecondPass(&drawing.Parameters());
    EXPECT_EQ(StackDepth(), depth);
    glPopMatrix();
    drawing.End();
}

TEST(CloneDrawing, ScaledPlacesNormalizeAndMirroredPlacesLightOneSideAsObjectsDo) {
    WithResources resources;
    OffscreenDrawing drawing(40, 30);
    ASSERT_TRUE(drawing.IsReady());
    struct Case {
        CVector scale;
        bool normalized, twoSided;
    } cases[] = {
        {CVector(1, 1, 1), false, true},
        {CVector(2, 2, 2), true, true},
        {CVector(-1, 1, 1), true, false},
    };
    // Runs 3 * 2 * 2 = 12 drawings. The object drawn directly sets the standard, and the clone has
    // to give the same state.
    for (const Case& c : cases)
        for (bool throughClone : {false, true})
            for (bool normalizeBefore : {false, true}) {
                SCOPED_TRACE(::testing::Message() << "scale " << c.scale.x << " " << c.scale.y << " "
                                                  << c.scale.z << (throughClone ? ", clone" : ", object")
                                                  << (normalizeBefore ? ", GL_NORMALIZE on" : ""));
                Held<CSceneObject> scene;
                Held<StateSource> source;
                scene->AddChild(source.get());
                C3DObject* drawn = source.get();
                if (throughClone) {
                    auto* clone =
                        static_cast<KTCloneObject*>(KTCloneObject::MakeClone(source.get(), scene.get()));
                    scene->AddChild(clone);
                    clone->UseSourceTransform(false);
                    // The scale goes on the clone while the source stays unscaled, so what the
                    // source records comes from the clone's placement.
                    clone->SetScale(c.scale);
                    drawn = clone;
                } else {
                    source->SetScale(c.scale);
                }
                drawing.Begin(0, 0, 0);
                drawing.Parameters().drawFlags = kDrawContent | kDrawChildren;
                if (normalizeBefore)
                    glEnable(GL_NORMALIZE);
                else
                    glDisable(GL_NORMALIZE);
                EXPECT_TRUE(drawn->Draw(&drawing.Parameters()));
                // Drawing has to put GL_NORMALIZE back as it found it, on or off.
                EXPECT_EQ(glIsEnabled(GL_NORMALIZE) == GL_TRUE, normalizeBefore);
                glDisable(GL_NORMALIZE);
                drawing.End();
                ASSERT_EQ(source->normalized.size(), 1u);
                // Drawing may switch normalizing on but not off: with scale 1 it is on just when
                // it was on before.
                EXPECT_EQ(source->normalized[0], c.normalized || normalizeBefore);
                EXPECT_EQ(source->twoSidedLighting[0], c.twoSided);
            }
}

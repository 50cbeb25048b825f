// The bezier path's drawing: a chain of cones along the path, coloured by the share of the length
// drawn so far, checked in an off-screen orthographic view.
#include "geometry/CBezierPath.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include "tests/support/GLTestSupport.h"
#include "PathTestSupport.h"

using namespace gltest;
using namespace pathtest;

namespace {

// A straight path from (-1, 0, 0) to (1, 0, 0) seen from the front at 0.005 units per pixel.
struct StraightPathView {
    static constexpr int kWidth = 440, kHeight = 40;
    static constexpr double kScale = 0.005;
    OffscreenDrawing drawing{kWidth, kHeight};
    CBezierPath* path = new CBezierPath;

    StraightPathView() {
        path->EnableUndo();
        path->AddRef();
        path->AppendPoint(NewCorner(CVector(-1, 0, 0)));
        path->AppendPoint(NewCorner(CVector(1, 0, 0)));
        path->UpdateLength();
        KTProjection& p = drawing.Parameters().projection;
        p.flags = KTProjection::kOrthographic;
        p.orthoScale = kScale;
        p.nearPlane = -10;
        p.farPlane = 10;
    }
    ~StraightPathView() { path->Release(); }

    // Only the emission colour shows: lighting on, no ambient, no lights, no material colour.
    void Draw(bool reverse) {
        drawing.Begin(0, 0, 0);
        const GLfloat none[4] = {0, 0, 0, 1};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, none);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, none);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);
        glEnable(GL_LIGHTING);
        // The path is drawn relative to its start: put the start at x = -1.
        glTranslated(-1, 0, 0);
        EXPECT_EQ(path->Draw(reverse, true, CVector(1, 1, 1)), 1);
        drawing.End();
    }

    // The pixel column of a world x (the view spans -S W / 2 .. S (W / 2 - 1)).
    static int Column(double x) { return int((x + kScale * kWidth / 2) / (kScale * (kWidth - 1)) * kWidth); }
};

TEST(BezierPathDrawingTest, ConesRunGreenToRedAlongTheLength) {
    for (bool reverse : {false, true}) {
        SCOPED_TRACE(reverse);
        StraightPathView view;
        ASSERT_TRUE(view.drawing.IsReady());
        view.Draw(reverse);
        view.drawing.Save(reverse ? "bezier_path_reversed" : "bezier_path");
        // Cone k (k = 1 .. 20) spans the chord from x = -1 + 0.1 (k - 1) to -1 + 0.1 k; its colour is the
        // share drawn at its end, k / 20. Sampled on the axis at the cone's wide quarter.
        for (int k = 1; k <= 20; ++k) {
            const double start = -1 + 0.1 * (k - 1), end = -1 + 0.1 * k;
            const double x = reverse ? start + 0.075 : start + 0.025;
            const Rgb pixel = view.drawing.Pixel(StraightPathView::Column(x), StraightPathView::kHeight / 2);
            const double c = k / 20.0;
            const Rgb expected{{int(std::lround(255 * (reverse ? 1 - c : c))),
                                int(std::lround(255 * (reverse ? c : 1 - c))), 0}};
            EXPECT_TRUE(Near(pixel, expected, 2)) << k << ": " << pixel << " vs " << expected;
            // The pointed end is narrower than the wide one.
            const double narrowX = reverse ? start + 0.005 : end - 0.005;
            int wide = 0, narrow = 0;
            for (int y = 0; y < StraightPathView::kHeight; ++y) {
                wide += view.drawing.Pixel(StraightPathView::Column(x), y) != Rgb{{0, 0, 0}};
                narrow += view.drawing.Pixel(StraightPathView::Column(narrowX), y) != Rgb{{0, 0, 0}};
            }
            EXPECT_GT(wide, narrow) << k;
        }
        // Nothing beyond the ends.
        for (int y = 0; y < StraightPathView::kHeight; ++y) {
            EXPECT_EQ(view.drawing.Pixel(StraightPathView::Column(-1.02), y), (Rgb{{0, 0, 0}}));
            EXPECT_EQ(view.drawing.Pixel(StraightPathView::Column(1.02), y), (Rgb{{0, 0, 0}}));
        }
    }
}

TEST(BezierPathDrawingTest, EmptyPathsDrawNothing) {
    StraightPathView view;
    ASSERT_TRUE(view.drawing.IsReady());
    CBezierPath* empty = new CBezierPath;
    empty->EnableUndo();
    empty->AddRef();
    view.drawing.Begin(0, 0, 0);
    EXPECT_EQ(empty->Draw(false, false, CVector(1, 1, 1)), 1);
    KTPath plain;
    EXPECT_EQ(plain.Draw(false, false, CVector(1, 1, 1)), 1);
    view.drawing.End();
    for (int x = 0; x < StraightPathView::kWidth; x += 7)
        EXPECT_EQ(view.drawing.Pixel(x, StraightPathView::kHeight / 2), (Rgb{{0, 0, 0}}));
    empty->Release();
}

TEST(BezierPathDrawingTest, WhatIsDrawnAfterThePathKeepsItsOwnEmission) {
    StraightPathView view;
    ASSERT_TRUE(view.drawing.IsReady());
    view.drawing.Begin(0, 0, 0);
    const GLfloat none[4] = {0, 0, 0, 1}, own[4] = {0.2f, 0.4f, 0.6f, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, none);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, none);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, own);
    glEnable(GL_LIGHTING);
    glPushMatrix();
    glTranslated(-1, 0, 0);
    EXPECT_EQ(view.path->Draw(false, true, CVector(1, 1, 1)), 1);
    glPopMatrix();
    for (const GLenum face : {GL_FRONT, GL_BACK}) {
        GLfloat emission[4] = {0, 0, 0, 0};
        glGetMaterialfv(face, GL_EMISSION, emission);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(emission[i], own[i]) << face << " " << i;
    }
    // A square below the path, drawn next, shows its own colour, not the path's last red.
    glNormal3d(0, 0, 1);
    glBegin(GL_QUADS);
    glVertex3d(-0.5, -0.09, 0);
    glVertex3d(0.5, -0.09, 0);
    glVertex3d(0.5, -0.03, 0);
    glVertex3d(-0.5, -0.03, 0);
    glEnd();
    view.drawing.End();
    EXPECT_TRUE(Near(view.drawing.Pixel(StraightPathView::Column(0.0), StraightPathView::kHeight / 2 + 12),
                     (Rgb{{51, 102, 153}}), 2));
}

} // namespace

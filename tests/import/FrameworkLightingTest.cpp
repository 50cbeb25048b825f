// The framework's lighting: the lit colour of points under each kind of light against the formula
// evaluated here, the corner groups of the smoothing angle, and the default lighting schemes.

#include "import/framework/TSCENE3D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace {

// Returns a normalised copy, so callers can pass a direction of any length and use the result
// directly in dot products. It divides by the length, so do not pass (0, 0, 0).
VECTOR3D Unit(float x, float y, float z) {
    VECTOR3D v{x, y, z};
    v.Normalize();
    return v;
}

// The lit colour as the formula gives it: ambient term plus colour x light x factor, clamped.
COLORREF3D Expected(const MATERIAL3D& m, const VECTOR3D& lightColor, float f) {
    // The ambient term goes in before the test on f. A point turned away from the light (f of 0 or
    // less) therefore still expects the ambient colour, not black.
    VECTOR3D sum = m.ambientTerm;
    if (f > 0) {
        sum.x += m.renderColor.x * lightColor.x * f;
        sum.y += m.renderColor.y * lightColor.y * f;
        sum.z += m.renderColor.z * lightColor.z * f;
    }
    sum.Clamp(0, 1);
    return sum.ColorToRef();
}

// One scene with one material and one light. Expected adds a single light's term, so a test that
// puts a second light into the scene can no longer compare against it.
struct LitScene {
    TSCENE3D scene;
    MATERIAL3D* material;
    LIGHT3D* light;
    LitScene() {
        material = AsMaterial(scene.CreateMaterial());
        float diffuse[3] = {0.9f, 0.6f, 0.3f};
        // The colour is passed as the address of three floats cast to intptr_t, so property 201
        // needs an array of at least that size.
        material->SetProperty(201, reinterpret_cast<intptr_t>(diffuse));
        material->Update(0);
        light = static_cast<LIGHT3D*>(scene.CreateLight());
        float color[3] = {1.0f, 0.8f, 0.5f};
        // The light gets no Update here: the tests first set its type, position or cone and then
        // call Update(0) themselves.
        light->SetProperty(400, reinterpret_cast<intptr_t>(color));
    }
    // Both sides of the comparisons are packed by ColorToRef, which is what lets the tests use
    // EXPECT_EQ on results of float arithmetic.
    COLORREF3D Shade(const VECTOR3D& p, const VECTOR3D& n) {
        return ShadeVertex(p, n, *material, scene.lights).ColorToRef();
    }
};

TEST(FrameworkLighting, DirectionalLightOverAGrid) {
    LitScene s;
    s.light->lightType = kLightDirectional;
    // Given unnormalised on purpose; d below is the unit form. The factor is n·d, so for this kind
    // of light a normal pointing the same way as the direction is lit. The spot light test uses
    // the direction the other way, from the light towards the points.
    s.light->direction.Set(0.3f, -0.5f, 0.8f);
    s.light->Update(0);
    VECTOR3D d = Unit(0.3f, -0.5f, 0.8f);
    for (int i = -2; i <= 2; ++i)
        for (int j = -2; j <= 2; ++j) {
            VECTOR3D p{float(i), float(j), 0.5f};
            // The smallest dot product comes at i = -2, j = 2, where -0.24 - 0.3 + 0.8 = 0.26
            // before dividing by the lengths, so all 25 normals face the light.
            VECTOR3D n = Unit(float(i) * 0.4f, float(j) * 0.3f, 1.0f);
            float f = n.x * d.x + n.y * d.y + n.z * d.z;
            EXPECT_EQ(s.Shade(p, n), Expected(*s.material, s.light->color, f)) << i << " " << j;
        }
}

TEST(FrameworkLighting, PointLightAttenuationModes) {
    LitScene s;
    s.light->position.Set(0, 0, 10);
    s.light->rangeStart = 2;
    s.light->rangeEnd = 8;
    s.light->attenuation.Set(0.5f, 0.2f, 0.05f);
    s.light->Update(0);
    VECTOR3D n{0, 0, 1};
    struct {
        // The offset of (0.5, -0.5) makes the distances uneven: z = 9 is 1.22 away (inside the
        // start), z = 5 is 5.05 (between start and end), z = 1 is 9.03 (past the end). Mode 0
        // ignores the range, so z = -5 at 15.02 stays lit.
        int32_t mode;
        float z;
    } cases[] = {{0, 9}, {0, -5}, {1, 9}, {1, 5}, {1, 1}, {2, 9}, {2, 5}, {2, 3}, {2, 1}};
    for (auto& c : cases) {
        // The mode changes after Update(0) and without another one, so shading has to read it from
        // the light directly.
        s.light->attenuationMode = c.mode;
        VECTOR3D p{0.5f, -0.5f, c.z};
        VECTOR3D toLight{-0.5f, 0.5f, 10 - c.z};
        float distance = toLight.Length();
        float f = toLight.z / distance;
        if (c.mode != 0) {
            if (distance > 8)
                f = 0;
            else if (c.mode == 1)
                f *= distance <= 2 ? 1.0f : (8 - distance) / 6;
            else {
                float divisor = 0.5f + 0.2f * distance + 0.05f * distance * distance;
                // A divisor of 1 or less must not brighten the point. At z = 9 it is 0.5 + 0.245 +
                // 0.075 = 0.82 and the factor stays as it was.
                if (divisor > 1)
                    f /= divisor;
            }
        }
        EXPECT_EQ(s.Shade(p, n), Expected(*s.material, s.light->color, f)) << c.mode << " " << c.z;
    }
}

TEST(FrameworkLighting, SpotLightCone) {
    LitScene s;
    s.light->lightType = kLightSpot;
    s.light->position.Set(0, 0, 10);
    s.light->direction.Set(0, 0, -1);
    // Falloff and hotspot are full cone angles; the cosines below are of the half angles 0.6 and
    // 0.3.
    s.light->falloff = 2 * 0.6f;
    s.light->hotspot = 2 * 0.3f;
    s.light->Update(0);
    VECTOR3D n{0, 0, 1};
    float cosF = std::cos(0.6f), cosH = std::cos(0.3f);
    for (float angle : {0.0f, 0.2f, 0.4f, 0.5f, 0.7f}) {
        // The light is 10 above the plane z = 0, so a point at 10 tan(angle) is seen at exactly
        // that angle from the cone's axis.
        VECTOR3D p{10 * std::tan(angle), 0, 0};
        VECTOR3D l = Unit(-p.x, 0, 10);
        float c = std::cos(angle);
        // The ramp is linear in the cosine, not in the angle. For 0.4 it is (0.9211 - 0.8253) /
        // (0.9553 - 0.8253), about 0.74.
        float cone = c < cosF ? 0.0f : c > cosH ? 1.0f : (c - cosF) / (cosH - cosF);
        EXPECT_EQ(s.Shade(p, n), Expected(*s.material, s.light->color, l.z * cone)) << angle;
    }
    // Equal cones light everything inside at half strength.
    s.light->hotspot = s.light->falloff;
    // With equal cones the ramp above would divide by zero, so this case needs its own result. The
    // point at 0.2 is well inside the cone.
    s.light->Update(0);
    VECTOR3D p{10 * std::tan(0.2f), 0, 0};
    EXPECT_EQ(s.Shade(p, n), Expected(*s.material, s.light->color, Unit(-p.x, 0, 10).z * 0.5f));
}

TEST(FrameworkLighting, HiddenAndBlackLightsAddNothing) {
    LitScene s;
    s.light->SetProperty(100, 0);
    s.light->Update(0);
    EXPECT_EQ(s.Shade({0, 0, -1}, {0, 0, 1}), s.material->ambientTerm.ColorToRef());
}

// A unit cube of 8 vertices and 12 triangles; faces i*2 and i*2+1 make side i.
TOBJ3D* Cube(TSCENE3D& scene) {
    auto* o = static_cast<TOBJ3D*>(scene.CreateObject());
    o->SetVertexCount(8, 0);
    // The bits of the index are the coordinates: vertex 5 is binary 101, so x = 1, y = 0, z = 1.
    for (uint32_t i = 0; i < 8; ++i)
        o->vertices[i].Set(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1));
    // Each list runs round its side so that the cross product of its first two edges points out of
    // the cube. Summed normals depend on this order.
    const uint32_t sides[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                  {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    o->SetFaceCount(12, 0);
    for (int s = 0; s < 6; ++s) {
        const uint32_t* q = sides[s];
        // The side is cut along the diagonal from q[0] to q[2], so those two vertices have two
        // triangles of the side and the others one.
        uint32_t a[3] = {q[0], q[1], q[2]}, b[3] = {q[2], q[3], q[0]};
        std::copy(a, a + 3, o->GetFace(uint32_t(s * 2))->index);
        std::copy(b, b + 3, o->GetFace(uint32_t(s * 2 + 1))->index);
    }
    return o;
}

// The distinct shade records the corners of vertex v point at.
size_t GroupsOf(TOBJ3D* o, uint32_t v) {
    // Records are told apart by address, so two records with equal normals still count as two
    // groups.
    std::set<SHADE3D*> records;
    for (uint32_t f = 0; f < o->faceCount; ++f)
        for (int c = 0; c < 3; ++c)
            if (o->faces[f].data.index[c] == v)
                records.insert(o->faces[f].data.shades[c]);
    return records.size();
}

TEST(FrameworkLighting, SmoothingAngleGroupsCubeCorners) {
    struct {
        float degrees;
        bool sidesOwnMaterial;
        bool joinMaterials;
        // Neighbouring sides of a cube meet at 90 degrees: 45 keeps a vertex's three sides apart,
        // 100 joins them. Different materials split them again unless joining is switched on.
        size_t groups;
    } cases[] = {{45, false, false, 3}, {100, false, false, 1}, {100, true, false, 3}, {100, true, true, 1}};
    for (auto& c : cases) {
        TSCENE3D scene;
        TOBJ3D* o = Cube(scene);
        if (c.sidesOwnMaterial)
            for (uint32_t s = 0; s < 6; ++s) {
                e3_MATERIAL* m = scene.CreateMaterial();
                o->GetFace(s * 2)->material = m;
                o->GetFace(s * 2 + 1)->material = m;
            }
        float angle = c.degrees * 3.14159265f / 180;
        // Property 300 takes the address of an angle in radians, while 306 takes its value
        // directly. Both, and the materials, are set before FinishLoad, and the groups are read
        // after it.
        o->SetProperty(300, reinterpret_cast<intptr_t>(&angle));
        o->SetProperty(306, c.joinMaterials);
        scene.FinishLoad();
        for (uint32_t v = 0; v < 8; ++v)
            EXPECT_EQ(GroupsOf(o, v), c.groups) << c.degrees << " " << c.sidesOwnMaterial << " " << v;
        // The first group of a vertex is not counted here: three groups give 8 * 2 = 16 corner
        // records, one group gives 0.
        EXPECT_EQ(o->cornerShadeCount, 8 * (c.groups - 1));
        // A group's normal is the sum of its faces' normals: one group points along the diagonal.
        if (c.groups == 1) {
            // Vertex 0 lies on the cutting diagonal of its three sides, so each side adds its
            // normal twice. The sum is even in x, y and z, and the three components come out
            // equal.
            VECTOR3D n = o->vertexShades[0].normal;
            EXPECT_NEAR(std::fabs(n.x), 0.57735f, 1e-4);
            EXPECT_NEAR(n.y, n.x, 1e-5);
            EXPECT_NEAR(n.z, n.x, 1e-5);
        }
    }
}

TEST(FrameworkLighting, SchemesAddDefaultLightsOnlyWhenNeeded) {
    {
        TSCENE3D scene;
        scene.CreateLight();
        scene.ApplyLightingScheme(0);
        EXPECT_EQ(scene.defaultLights->count, 0);
        scene.ApplyLightingScheme(2);
        EXPECT_EQ(scene.defaultLights->count, 0);
    }
    {
        TSCENE3D scene;
        scene.ApplyLightingScheme(10);
        ASSERT_EQ(scene.defaultLights->count, 1);
        // The stored pointer is read as e3_GENERIC before the cast down to LIGHT3D, so the
        // compiler can apply an offset between the two classes.
        auto* l = static_cast<LIGHT3D*>(static_cast<e3_GENERIC*>(scene.defaultLights->At(0)));
        EXPECT_EQ(l->lightType, 0);
        EXPECT_FLOAT_EQ(l->color.z, 0.9f);
        EXPECT_FLOAT_EQ(scene.ambientLight.x, 0.1f);
        EXPECT_EQ(scene.sceneFlags & 0xC00u, 0xC00u);
        scene.ApplyLightingScheme(2);
        // Three lights and not four: the single default light of scheme 10 does not stay beside
        // those of scheme 2.
        EXPECT_EQ(scene.defaultLights->count, 3);
    }
}

} // namespace

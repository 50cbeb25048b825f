// Light filtering at a surface that a light ray passes: the object's filter factor, the fade inside its
// medium, the colour map, and the caustics exponent that lets steep light through more.

#include <gtest/gtest.h>

#include <cmath>

#include "materials/CMaterial.h"
#include "render/CTraceState.h"
#include "render/KTSceneRayTracer.h"
#include "render/KTTraceRay.h"
#include "scene/C3DObject.h"
#include "scene/CRay.h"

namespace {

struct FilterCase {
    const char* name;
    bool colourMap;
    double factor, caustics;
    double cosine; // direction · normal at the hit
    // The expected filter colour after the filter: red, green, blue scale and extra, transparency scale.
    double rgb, transmission;
};

CColor Start() {
    return CColor(1.0f, 0.5f, 0.25f, 0.4f, 0.2f);
}

} // namespace

TEST(LightFilter, FactorColourMapAndCaustics) {
    const double steep = 0.8, grazing = 0.1;
    const FilterCase cases[] = {
        {"neither factor nor caustics", false, 1.0, 0.0, steep, 1.0, 1.0},
        {"filter factor", false, 0.6, 0.0, steep, 0.6, 0.6},
        {"a factor of 0 is not used", false, 0.0, 0.0, steep, 1.0, 1.0},
        {"caustics, steep", false, 1.0, 2.0, steep, 1.0, std::pow(steep, 2.0) + 1.0},
        {"caustics, grazing, light from behind", false, 1.0, 2.0, -grazing, 1.0, std::pow(grazing, 2.0) + 1.0},
        {"factor and caustics", false, 0.5, 3.0, steep, 0.5, 0.5 * (std::pow(steep, 3.0) + 1.0)},
        {"negative exponent at a right angle leaves the light", false, 1.0, -1.0, 0.0, 1.0, 1.0},
        {"colour map (white) takes the place of the factor", true, 0.5, 0.0, steep, 1.0, 1.0},
        {"colour map and caustics", true, 0.5, 2.0, steep, 1.0, std::pow(steep, 2.0) + 1.0},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        C3DObject object;
        object.SetRefractionFactor(c.factor);
        object.SetShadingExponent(c.caustics);
        CMaterial material;
        CFinish finish = material.finish;
        finish.colorMap.baseColor = CColor(1, 1, 1, 1, 1);
        material.SetFinish(finish, nullptr);
        material.SetTime(0.0);
        // A material whose colour maps give nothing.
        if (!c.colourMap)
            material.colorMapA = material.colorMapB = nullptr;
        const CVector normal(0, 0, 1);
        const CVector direction(std::sqrt(1 - c.cosine * c.cosine), 0, c.cosine);
        const CColor start = Start();

        // Double precision, the scene model's tracer; the caustics step is its own.
        CTraceState state(4, 4, nullptr);
        CRay* ray = state.PushRay();
        ray->flags |= CRay::kLightRay;
        ray->hitObject = &object;
        ray->normal = normal;
        ray->direction = direction;
        ray->filterColor = start;
        material.FilterLight(&state);
        const CColor& got = ray->filterColor;
        EXPECT_NEAR(got.m_red, start.m_red * c.rgb, 1e-6);
        EXPECT_NEAR(got.m_green, start.m_green * c.rgb, 1e-6);
        EXPECT_NEAR(got.m_blue, start.m_blue * c.rgb, 1e-6);
        const double plain = c.colourMap ? 1.0 : c.rgb;
        const double causticFactor = c.transmission / plain;
        EXPECT_NEAR(got.m_extra, start.m_extra * plain * causticFactor, 1e-6);
        EXPECT_NEAR(got.m_transparency, start.m_transparency * plain * causticFactor, 1e-6);
        EXPECT_EQ((ray->flags & CRay::kMapFiltered) != 0, c.colourMap);
    }
}

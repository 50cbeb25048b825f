// The spot light: the cone's fall-off at points around its axis, the angle setters in degrees with
// their undo, bounds and the stored record.
#include "scene/CSpotLightObject.h"

#include <gtest/gtest.h>

#include <cmath>

#include "SceneTestSupport.h"
#include "foundation/KTArchive.h"
#include "tests/support/ArchiveBytes.h"

using namespace scenetest;
using namespace kalvotest;

namespace {

using CSpotLightObjectTest = UndoTest;

// Written out because M_PI is not part of standard C++.
constexpr double kPi = 3.14159265358979323846;

// The unit vector from a lit point toward a light shining along (0, 0, -1), for a point whose direction
// from the light is at angle off the axis.
CVector TowardLight(double angle) {
    // Angle 0 gives (0, 0, 1), straight against the beam; a quarter turn gives (-1, 0, 0). Past
    // that z is negative, which means a point behind the light. The length is 1 at every angle.
    return CVector(-std::sin(angle), 0.0, std::cos(angle));
}

// Eases from 0 to 1 between e0 and e1; halfway gives 0.5. When both edges are equal, one of the
// two early returns is taken, so the division by zero is never reached and the result is a hard
// step.
double Smooth(double e0, double e1, double x) {
    if (x < e0)
        return 0.0;
    if (x >= e1)
        return 1.0;
    const double t = (x - e0) / (e1 - e0);
    return t * t * (3 - 2 * t);
}

} // namespace

TEST_F(CSpotLightObjectTest, NewSpotLightHasAHardEdgedConeOf035Radians) {
    Held<CSpotLightObject> spot;
    // The light's direction has to be updated before Attenuation is asked. Null is accepted as
    // viewer, and directions are then taken in world space.
    spot->UpdateForViewer(nullptr);
    EXPECT_EQ(spot->GetConeAngle(), 0.35);
    EXPECT_EQ(spot->GetFalloffAngle(), 0.35);
    EXPECT_EQ(spot->GetSpotExponent(), 1.0);
    EXPECT_DOUBLE_EQ(spot->GetCosConeAngle(), std::cos(0.35));
    EXPECT_EQ(spot->GetLightFlags(), 0xC202u);
    EXPECT_EQ(spot->GetDefaultNameId(), 21511u);
    EXPECT_DOUBLE_EQ(spot->Attenuation(TowardLight(0), 5.0), 1.0);
    // Cone and fall-off angle are both 0.35, so there is no soft rim: 0.34 is lit and 0.3501 is
    // fully dark.
    EXPECT_GT(spot->Attenuation(TowardLight(0.34), 5.0), 0.0);
    EXPECT_EQ(spot->Attenuation(TowardLight(0.3501), 5.0), 0.0);
    EXPECT_EQ(spot->Attenuation(TowardLight(0.6), 5.0), 0.0);
    // Behind the light.
    EXPECT_EQ(spot->Attenuation(TowardLight(2.0), 5.0), 0.0);
}

TEST_F(CSpotLightObjectTest, AttenuationIsCosinePowerTimesSmoothEdgeTimesDistance) {
    Held<CSpotLightObject> spot;
    spot->SetConeAngle(10);
    spot->SetFalloffAngle(30);
    spot->SetSpotExponent(2.0);
    spot->SetRange(10);
    spot->SetFalloffExponent(2);
    CTransform viewer; // identity: view direction = world direction
    spot->UpdateForViewer(&viewer);
    // The edge is judged on cosines, which shrink as the angle grows, so the 30 degree limit is
    // the lower edge and 10 degrees the upper. At 20 degrees the cosine 0.940 lies between 0.866
    // and 0.985 and gives a factor of about 0.68.
    const double cosHot = std::cos(10 * kPi / 180), cosFall = std::cos(30 * kPi / 180);
    for (double degrees : {0.0, 5.0, 10.0, 15.0, 20.0, 25.0, 29.9, 30.0, 45.0, 89.0, 91.0, 180.0}) {
        const double angle = degrees * kPi / 180;
        for (double d : {0.0, 5.0, 10.0, 30.0}) {
            const double a = std::cos(angle);
            // With range 10 and exponent 2 this is 2 at distance 0, 1.6 at 5, 1 at 10 and 0.2 at
            // 30, so points nearer than the range are brighter than 1.
            const double distance = 2.0 / (std::pow(d / 10, 2.0) + 1.0);
            const double expected = a < 0 ? 0.0 : std::pow(a, 2.0) * Smooth(cosFall, cosHot, a) * distance;
            EXPECT_NEAR(spot->Attenuation(TowardLight(angle), d), expected, 1e-12) << degrees << " " << d;
            // The float version gets a wider tolerance, as single precision cannot match the
            // double result to 1e-12.
            EXPECT_NEAR(spot->AttenuationF(TowardLight(angle), d), expected, 1e-5) << degrees << " " << d;
        }
    }
}

TEST_F(CSpotLightObjectTest, NoFalloffAngleLightsEveryPointInFront) {
    Held<CSpotLightObject> spot;
    // A fall-off angle of 0 switches the cone edge off instead of closing it: 1.2 radians, about
    // 69 degrees, is still lit by the cosine power alone.
    spot->SetFalloffAngle(0);
    spot->SetSpotExponent(3);
    spot->UpdateForViewer(nullptr);
    EXPECT_NEAR(spot->Attenuation(TowardLight(1.2), 1.0), std::pow(std::cos(1.2), 3), 1e-12);
    EXPECT_NEAR(spot->Attenuation(TowardLight(kPi / 2), 1.0), 0.0, 1e-12);
    // At 90° with exponent 0 the power of 0 is 1.
    spot->SetSpotExponent(0);
    // Uses an exact vector because cos(kPi / 2) is not quite zero in floating point. The new
    // exponent takes effect without another UpdateForViewer.
    EXPECT_NEAR(spot->Attenuation(CVector(-1, 0, 0), 1.0), 1.0, 1e-12);
    EXPECT_EQ(spot->Attenuation(TowardLight(1.7), 1.0), 0.0);
}

TEST_F(CSpotLightObjectTest, TheConeFollowsTheLightsWorldDirection) {
    Held<CSpotLightObject> spot;
    // The turn changes the direction only in the object, so UpdateForViewer must follow before the
    // cone is tested. The vector toward the light is then +x, and the old one, +z, is 90 degrees
    // off.
    spot->RotateAboutAxis(90, CVector(0, 1, 0)); // shines along -x
    spot->UpdateForViewer(nullptr);
    EXPECT_NEAR(spot->Attenuation(CVector(1, 0, 0), 1.0), 1.0, 1e-12);
    EXPECT_EQ(spot->Attenuation(CVector(0, 0, 1), 1.0), 0.0);
}

TEST_F(CSpotLightObjectTest, AngleSettersTakeDegreesAndUndoInDegrees) {
    Held<CSpotLightObject> spot;
    Step([&] { spot->SetConeAngle(20); });
    // 20 degrees is 0.349066 radians, very close to the default 0.35; the tolerance of 1e-6 is
    // small enough to tell them apart.
    EXPECT_NEAR(spot->GetConeAngle(), 0.349066, 1e-6);
    EXPECT_NEAR(spot->GetCosConeAngle(), 0.939693, 1e-6);
    ASSERT_TRUE(UndoManager::Undo());
    // The undo record holds degrees, so the old angle is converted there and back and may differ
    // in the last digits. The cached cosine must be restored with it.
    EXPECT_NEAR(spot->GetConeAngle(), 0.35, 1e-12);
    EXPECT_NEAR(spot->GetCosConeAngle(), std::cos(0.35), 1e-12);
    ASSERT_TRUE(UndoManager::Redo());
    EXPECT_NEAR(spot->GetConeAngle(), 20 * kPi / 180, 1e-12);

    Step([&] { spot->SetFalloffAngle(45); });
    EXPECT_NEAR(spot->GetCosFalloffAngle(), std::sqrt(0.5), 1e-12);
    UndoManager::Undo();
    EXPECT_NEAR(spot->GetFalloffAngle(), 0.35, 1e-12);

    Step([&] { spot->SetSpotExponent(4); });
    UndoManager::Undo();
    EXPECT_EQ(spot->GetSpotExponent(), 1.0);
    // The light's own records still go to the light.
    Step([&] { spot->SetOn(false); });
    // Switching the light off is recorded by the base light, so the spot must pass on undo records
    // that are not its own.
    UndoManager::Undo();
    EXPECT_TRUE(spot->IsOn());
}

TEST_F(CSpotLightObjectTest, BoundsAreTheSpotGlyphsBox) {
    Held<CSpotLightObject> spot;
    const CVector lo = spot->GetLocalBoundsMin(), hi = spot->GetLocalBoundsMax();
    EXPECT_NEAR(lo.z, -0.5, 1e-6);
    EXPECT_NEAR(hi.z, 0.8, 1e-6);
    EXPECT_NEAR(hi.x, 0.2, 1e-6);
    Held<CSpotLightObject> copy(static_cast<CSpotLightObject*>(spot->Clone()));
    // The clone must have the glyph's bounds too, not an empty box.
    EXPECT_NEAR(copy->GetLocalBoundsMax().z, 0.8, 1e-6);
}

TEST_F(CSpotLightObjectTest, RecordRoundTripsAndRejectsOtherVersions) {
    Held<CSpotLightObject> spot;
    spot->SetConeAngle(15);
    spot->SetFalloffAngle(40);
    spot->SetSpotExponent(2.5);
    spot->SetRange(9);
    const Bytes bytes = Store([&](KTArchive& ar) { ar.WriteObject(spot.get()); });
    CSpotLightObject* loaded = nullptr;
    ASSERT_EQ(Load(bytes, [&](KTArchive& ar) { loaded = ar.ReadObjectOf<CSpotLightObject>(); }), 0);
    Held<CSpotLightObject> held(loaded);
    // The angles are compared exactly, so storing must not pass them through degrees. The cosine
    // has to be right after loading without any setter being called.
    EXPECT_EQ(loaded->GetConeAngle(), spot->GetConeAngle());
    EXPECT_EQ(loaded->GetFalloffAngle(), spot->GetFalloffAngle());
    EXPECT_DOUBLE_EQ(loaded->GetCosFalloffAngle(), std::cos(40 * kPi / 180));
    EXPECT_EQ(loaded->GetSpotExponent(), 2.5);
    EXPECT_EQ(loaded->GetRange(), 9.0);

    // The spot's version word sits after the light's record, 28 bytes before the end.
    Bytes plain = Store([&](KTArchive& ar) { spot->Serialize(ar); });
    // 28 bytes fit a four-byte version word and three eight-byte values. This check makes sure
    // that the patch below hits the version and not some other field.
    ASSERT_EQ(Word(plain, plain.size() - 28), 1u);
    PutWord(plain, plain.size() - 28, 2);
    CSpotLightObject target;
    EXPECT_EQ(Load(plain, [&](KTArchive& ar) { target.Serialize(ar); }), KTArchiveException::badSchema);
    // Dropping the last eight bytes makes the read run out of data. Only a failure is required
    // here, not a particular error code.
    const Bytes cut(plain.begin(), plain.end() - 8);
    EXPECT_NE(Load(cut, [&](KTArchive& ar) { target.Serialize(ar); }), 0);
}

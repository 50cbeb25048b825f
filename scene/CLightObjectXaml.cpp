// The XAML elements of lights and spot lights.

#include "export/KTXAML3DExportData.h"
#include "scene/CLightObject.h"
#include "scene/CSpotLightObject.h"

#include <numbers>

// Writes the XAML element of a light and, inside its group, the groups of its children. A
// directional light becomes one line with its world direction and returns before a group is
// opened. Other lights get a group that carries the transform, so they stand at the local origin,
// and a spot light points along -z. A hidden or switched-off light also keeps its children out of
// the output.
void CLightObject::WriteXamlModelGroup(KTXAML3DExportData& record, const char* prefix) {
    if (IsHidden() || !IsOn())
        return;
    using R = KTXAML3DExportData;
    const CColor c = GetColor();
    const int red = R::ColorByte(c.m_red), green = R::ColorByte(c.m_green), blue = R::ColorByte(c.m_blue);
    if (IsDirectional()) {
        const CVector d = GetWorldDirection();
        record.Line(prefix, "\t\t\t\t<DirectionalLight Color=\"#%02X%02X%02X\" Direction=\"%g,%g,%g\" />", red,
                    green, blue, R::Finite(d.x), R::Finite(d.y), R::Finite(d.z));
        return;
    }
    WriteXamlGroupStart(record, prefix);
    // The range is the distance from the light to the record's reference point plus the extra
    // range: 10 and 5 give 15.
    const double range = R::Finite((record.m_referencePoint - GetWorldOrigin()).Length() + record.m_extraRange);
    if (const auto* spot = dynamic_cast<const CSpotLightObject*>(this)) {
        const double toDegrees = 180.0 / std::numbers::pi;
        record.Line(prefix,
                    "\t\t\t\t<SpotLight Color=\"#%02X%02X%02X\" Position=\"%g,%g,%g\" Direction=\"%g,%g,%g\" "
                    "Range=\"%g\" ConstantAttenuation=\"1.0\" InnerConeAngle=\"%g\" OuterConeAngle=\"%g\" />",
                    red, green, blue, 0.0, 0.0, 0.0, 0.0, 0.0, -1.0, range, R::Finite(spot->GetConeAngle() * toDegrees),
                    R::Finite(spot->GetFalloffAngle() * toDegrees));
    } else {
        record.Line(prefix,
                    "\t\t\t\t<PointLight Color=\"#%02X%02X%02X\" Position=\"%g,%g,%g\" Range=\"%g\" "
                    "ConstantAttenuation=\"1.0\"/>",
                    red, green, blue, 0.0, 0.0, 0.0, range);
    }
    WriteXamlChildGroups(record, prefix);
    record.Line(prefix, "\t\t\t</Model3DGroup>");
}

/*
 * Computes lit vertex colours for objects and supplies default lights for scenes that have none of
 * their own. Shade recomputes the normals, sums them per smoothing group into shade records, then
 * has ShadeVertex add the ambient term and the light colours weighted by LightFactor.
 * ApplyLightingScheme fills defaultLights, the second of the two light lists that Shade passes on,
 * so it has to run first for its lights to count. The two also share bit 0x20 of objectFlags, set
 * once an object is shaded and cleared when a scheme installs new default lights.
 */
#include "import/framework/FrameworkUtil.h"
#include "import/framework/TSCENE3D.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

// The result is the product of the facing cosine, the cone and the distance falloff. point and n
// must be in world space, and n needs unit length or it scales the result. Directional lights skip
// cone and falloff and may return a negative value, which ShadeVertex discards.
float LightFactor(const LIGHT3D& light, const VECTOR3D& point, const VECTOR3D& n) {
    if (!light.active)
        return 0.0f;
    if (light.lightType == kLightDirectional) {
        VECTOR3D d = light.worldDirection;
        d.Normalize();
        return VECTOR3D::Dot(n, d);
    }
    VECTOR3D toLight;
    toLight.Subtract(light.worldPosition, point);
    float distance = toLight.Length();
    // A point exactly at the light has no direction to it, and the division below would be by
    // zero.
    if (distance == 0.0f)
        return 0.0f;
    VECTOR3D l;
    l.Divide(toLight, distance);
    float f = VECTOR3D::Dot(n, l);
    if (f <= 0.0f)
        return 0.0f;
    if (light.lightType == kLightSpot || light.lightType == 3) {
        VECTOR3D axis = light.worldDirection;
        axis.Normalize();
        VECTOR3D out;
        l.Negated(out);
        if (light.lightType == kLightSpot) {
            float c = VECTOR3D::Dot(axis, out);
            // The edge fades linearly in cosines, not angles: cosHotspot 0.9, cosFalloff 0.7 and c
            // = 0.8 give 0.1 / 0.2 = 0.5. Equal limits would divide by zero, so they give a flat
            // 0.5 inside the cone. The c < 0 test keeps points behind the light dark even if
            // cosFalloff is negative.
            float cone;
            if (c < 0.0f || c < light.cosFalloff)
                cone = 0.0f;
            else if (light.cosHotspot == light.cosFalloff)
                cone = 0.5f;
            else if (c > light.cosHotspot)
                cone = 1.0f;
            else
                cone = (c - light.cosFalloff) / (light.cosHotspot - light.cosFalloff);
            f *= cone;
        } else {
            // The point's offset from the axis over its depth in the light's frame, against the
            // hotspot and falloff radii.
            VECTOR3D offset;
            offset.Subtract(point, light.worldPosition);
            float depth = VECTOR3D::Dot(offset, axis);
            if (depth <= 0.0f)
                return 0.0f;
            VECTOR3D along, across;
            along.Scale(axis, depth);
            across.Subtract(offset, along);
            float r = across.Length() / depth;
            // r is an offset per unit of depth, so the lit shape widens with distance. With
            // hotspot 0.5 and falloff 1, r = 0.75 gives 0.25 / 0.5 = 0.5.
            float cone = r <= light.hotspot ? 1.0f
                         : r >= light.falloff || light.falloff <= light.hotspot
                             ? 0.0f
                             : (light.falloff - r) / (light.falloff - light.hotspot);
            f *= cone;
        }
    }
    if (light.attenuationMode != 0 && f > 0.0f) {
        if (distance > light.rangeEnd)
            return 0.0f;
        // Mode 1 ramps down linearly: rangeStart 10, rangeEnd 30 and distance 20 give 10 / 20 =
        // 0.5. If rangeEnd is not beyond rangeStart there is no ramp, just the cut-off above.
        if (light.attenuationMode == 1) {
            if (distance > light.rangeStart && light.rangeEnd > light.rangeStart)
                f *= (light.rangeEnd - distance) / (light.rangeEnd - light.rangeStart);
        } else {
            float divisor = light.attenuation.x + light.attenuation.y * distance +
                            light.attenuation.z * distance * distance;
            // A divisor of 1 or less is ignored, so the polynomial can't brighten the light.
            // Coefficients 1, 0.1 and 0 at distance 10 give 2 and halve f.
            if (divisor > 1.0f)
                f /= divisor;
        }
    }
    return f > 0.0f ? f : 0.0f;
}

// Either list may be null. Contributions are summed unclamped and limited to 0..1 once at the end,
// so no light is cut short because of its place in the list.
VECTOR3D ShadeVertex(const VECTOR3D& point, const VECTOR3D& normal, const MATERIAL3D& material,
                     const TCollection* lights, const TCollection* moreLights) {
    VECTOR3D sum = material.ambientTerm;
    for (const TCollection* list : {lights, moreLights}) {
        for (int32_t i = 0; list && i < list->count; ++i) {
            // Entries go into the list as e3_GENERIC pointers, as in ApplyLightingScheme, so the
            // cast returns through that type before going down to LIGHT3D.
            const auto* light = static_cast<const LIGHT3D*>(static_cast<e3_GENERIC*>(list->At(i)));
            float f = LightFactor(*light, point, normal);
            if (f <= 0.0f)
                continue;
            VECTOR3D term;
            term.MultiplyComponents(material.renderColor, light->color);
            term.ScaleBy(f);
            sum.AddVector(term);
        }
    }
    sum.Clamp(0.0f, 1.0f);
    return sum;
}

// The stages build on each other: check indices, recompute normals, regroup corners, sum normals
// into the records, light them. Regrouping is skipped once objectFlags bit 0x1 is set, unless bit
// 0x1 of flags forces it, so pass that bit after changing faces, materials or smoothing settings.
void TOBJ3D::Shade(int32_t flags) {
    TSCENE3D* s = node.scene;
    if (!s || !vertexShades)
        return;
    // Indices written since the object was attached are repaired first.
    bool valid = true;
    for (uint32_t i = 0; i < faceCount && valid; ++i)
        for (uint32_t v : faces[i].data.index)
            valid = valid && v < vertexCount;
    for (uint32_t i = 0; i < polygonCount && valid; ++i)
        for (int32_t c = 0; c < polygons[i].data.count && valid; ++c)
            valid = polygons[i].data.index && polygons[i].data.index[c] < vertexCount;
    if (!valid)
        PrepareRender();
    for (uint32_t i = 0; i < faceCount; ++i) {
        const FACEDATA3D& f = faces[i].data;
        PlaneNormalFromPoints(vertices[f.index[0]], vertices[f.index[1]], vertices[f.index[2]],
                              faces[i].normal);
    }
    for (uint32_t i = 0; i < polygonCount; ++i) {
        const POLYDATA3D& p = polygons[i].data;
        if (p.count >= 3 && p.index)
            PlaneNormalFromPoints(vertices[p.index[0]], vertices[p.index[1]], vertices[p.index[2]],
                                  polygons[i].normal);
    }
    if ((flags & 0x1) || !(objectFlags & 0x1u)) {
        // Corners of each vertex, grouped with the first corner of a group they match.
        std::vector<uint32_t> start(vertexCount + 1, 0);
        // A counting sort lists the corners by vertex. Counts go one slot ahead and the running
        // sum turns them into offsets: vertices used 2, 1 and 3 times give start = {0, 2, 3, 6},
        // so vertex 1 owns just corners[2].
        for (uint32_t i = 0; i < faceCount; ++i)
            for (uint32_t v : faces[i].data.index)
                ++start[v + 1];
        for (uint32_t v = 0; v < vertexCount; ++v)
            start[v + 1] += start[v];
        // fill is a moving copy of start and holds the next write position for each vertex. A
        // corner is stored as face * 3 + slot, so corner 7 is slot 1 of face 2.
        std::vector<uint32_t> corners(size_t(faceCount) * 3), fill(start.begin(), start.end() - 1);
        for (uint32_t i = 0; i < faceCount; ++i)
            for (uint32_t c = 0; c < 3; ++c)
                corners[fill[faces[i].data.index[c]]++] = i * 3 + c;
        std::vector<int32_t> group(size_t(faceCount) * 3, 0);
        uint32_t extra = 0;
        bool anyMaterial = objectFlags & 0x20000u;
        for (uint32_t v = 0; v < vertexCount; ++v) {
            // A corner is compared with the seed of a group, not with its other members, so the
            // grouping can depend on face order. With smoothingOn clear, all corners join group 0
            // and share one normal.
            std::vector<uint32_t> seeds;
            for (uint32_t k = start[v]; k < start[v + 1]; ++k) {
                uint32_t corner = corners[k], face = corner / 3;
                int32_t found = -1;
                if (smoothingOn) {
                    for (size_t g = 0; g < seeds.size() && found < 0; ++g) {
                        uint32_t other = seeds[g] / 3;
                        float cosine = VECTOR3D::Dot(faces[face].normal, faces[other].normal);
                        if (cosine >= smoothingCosine &&
                            (anyMaterial || faces[face].data.material == faces[other].data.material))
                            found = int32_t(g);
                    }
                    if (found < 0) {
                        found = int32_t(seeds.size());
                        seeds.push_back(corner);
                    }
                } else {
                    found = 0;
                }
                group[corner] = found;
            }
            // Group 0 uses the vertex's own record, so three groups need two extra ones.
            if (seeds.size() > 1)
                extra += uint32_t(seeds.size() - 1);
        }
        delete[] cornerShades;
        cornerShades = nullptr;
        cornerShadeCount = 0;
        // If this allocation fails, cornerShades stays null and the corners fall back to their
        // vertex records, which merges the groups.
        if (extra) {
            cornerShades = new (std::nothrow) SHADE3D[extra];
            if (cornerShades) {
                std::memset(static_cast<void*>(cornerShades), 0, sizeof(SHADE3D) * extra);
                cornerShadeCount = extra;
            }
        }
        uint32_t next = 0;
        // Each split vertex takes groups - 1 consecutive records starting at base, and group g
        // maps to base + g - 1: base 4 and group 2 mean record 5. State bit 0x2 marks a split
        // vertex and is cleared first so that an earlier split doesn't linger.
        for (uint32_t v = 0; v < vertexCount; ++v) {
            vertexShades[v].state &= ~0x2;
            int32_t groups = 0;
            for (uint32_t k = start[v]; k < start[v + 1]; ++k)
                groups = std::max(groups, group[corners[k]] + 1);
            uint32_t base = next;
            if (groups > 1 && cornerShades) {
                vertexShades[v].state |= 0x2;
                for (int32_t g = 1; g < groups; ++g)
                    cornerShades[next++].parent = &vertexShades[v];
            }
            for (uint32_t k = start[v]; k < start[v + 1]; ++k) {
                uint32_t corner = corners[k];
                int32_t g = group[corner];
                faces[corner / 3].data.shades[corner % 3] =
                    g == 0 || !cornerShades ? &vertexShades[v] : &cornerShades[base + uint32_t(g) - 1];
            }
        }
        objectFlags |= 0x1u;
    }
    // Summed normals of each group, then the lit colours.
    for (uint32_t v = 0; v < vertexCount; ++v)
        vertexShades[v].normal.SetAll(0.0f);
    for (uint32_t i = 0; i < cornerShadeCount; ++i)
        cornerShades[i].normal.SetAll(0.0f);
    for (uint32_t i = 0; i < faceCount; ++i)
        for (SHADE3D* record : faces[i].data.shades)
            if (record) {
                // Normals accumulate, but the material is overwritten, so the last face or polygon
                // visited decides it.
                record->normal.AddVector(faces[i].normal);
                record->material = faces[i].data.material;
            }
    for (uint32_t i = 0; i < polygonCount; ++i) {
        const POLYDATA3D& p = polygons[i].data;
        for (int32_t c = 0; c < p.count && p.shades; ++c)
            if (p.shades[c] && !(p.polyFlags & 0x1)) {
                p.shades[c]->normal.AddVector(polygons[i].normal);
                p.shades[c]->material = p.material;
            }
    }
    MATRIX3D world = node.transform.matrix;
    // Keeps the unit normal in object space in the record, but lights with a copy turned into
    // world space, where the lights are. A sum that cancels to zero stays zero, so LightFactor
    // adds nothing and the colour is the ambient term alone.
    auto light = [&](SHADE3D& record, const VECTOR3D& local) {
        VECTOR3D n = record.normal;
        if (n.Length() > 0)
            n.Normalize();
        record.normal = n;
        MATERIAL3D* m = record.material ? AsMaterial(record.material) : s->defaultMaterial;
        VECTOR3D point, worldNormal;
        ::TransformPoints(world, &local, &point, 1);
        TransformVectors(world, &n, &worldNormal, 1);
        if (worldNormal.Length() > 0)
            worldNormal.Normalize();
        record.color = ShadeVertex(point, worldNormal, *m, s->lights, s->defaultLights).ColorToRef();
    };
    for (uint32_t v = 0; v < vertexCount; ++v)
        light(vertexShades[v], vertices[v]);
    // Corner records have no position of their own; the offset of parent within vertexShades is
    // the vertex index.
    for (uint32_t i = 0; i < cornerShadeCount; ++i)
        light(cornerShades[i], vertices[cornerShades[i].parent - vertexShades]);
    objectFlags |= 0x120u;
}

// The old default lights go first in every case, so a scene with its own lights, a scheme below 1
// or an unknown number ends up with none.
void TSCENE3D::ApplyLightingScheme(int32_t scheme) {
    defaultLights->FreeAll();
    if (lights->count > 0 || scheme < 1) {
        for (int32_t i = 0; i < lights->count; ++i)
            static_cast<LIGHT3D*>(static_cast<e3_GENERIC*>(lights->At(i)))->Update(0);
        return;
    }
    // Scheme 10 overwrites ambientLight, so without this reset its value would carry over to the
    // next scheme.
    ambientLight = ambientLight2;
    struct Fixed {
        VECTOR3D direction;
        VECTOR3D color;
    };
    auto grey = [](float g) { return VECTOR3D{g, g, g}; };
    auto fromRef = [](COLORREF3D c) {
        VECTOR3D v;
        v.ColorFromRef(c);
        return v;
    };
    std::vector<Fixed> made;
    switch (scheme) {
    case 1:
        made = {{{-1, -1, -1}, grey(0.8f)}, {{1, 1, 0.5f}, grey(0.4f)}};
        break;
    case 2:
        made = {{{-2, -1.5f, -0.5f}, grey(0.5f)},
                {{2, 1.1f, -2.5f}, {0.8f, 0.8f, 0.9f}},
                {{0, 0, 2}, grey(0.9f)}};
        break;
    case 3:
        made = {{{0, -1, -1}, grey(0.7f)}, {{0, 1, -0.5f}, grey(0.5f)}};
        break;
    case 4:
        made = {{{-1, 0, -1}, {0.9f, 0.85f, 0.8f}}, {{1, 0.5f, -0.5f}, {0.4f, 0.45f, 0.6f}}};
        break;
    case 5:
        made = {{{-1, -1, -1}, fromRef(0x64C8FF)},
                {{1, -1, -0.5f}, fromRef(0x8C7850)},
                {{0, 1, 1}, fromRef(0xFF7F7F)}};
        break;
    case 6:
        made = {{{0, 0, -1}, grey(0.8f)}, {{0, 0, 1}, grey(0.3f)}};
        break;
    case 7:
        made = {{{-1, -1, 0}, grey(0.6f)}, {{1, -1, 0}, grey(0.6f)}, {{0, 1, -1}, grey(0.4f)}};
        break;
    case 10:
        break;
    default:
        return;
    }
    auto add = [&](LIGHT3D* l) {
        if (!l)
            return;
        defaultLights->Insert(static_cast<e3_GENERIC*>(l));
    };
    for (const Fixed& f : made) {
        auto* l = new (std::nothrow) LIGHT3D(this);
        if (!l)
            continue;
        l->lightType = kLightDirectional;
        l->direction = f.direction;
        l->color = f.color;
        add(l);
    }
    if (scheme == 10) {
        ambientLight.SetAll(0.1f);
        auto* l = new (std::nothrow) LIGHT3D(this);
        if (l) {
            // The light sits at the maximum corner of the bounds; if GetBounds fails it stays
            // where the constructor put it.
            BOX3D box;
            if (GetBounds(&box, 1))
                l->position = box.maxPoint;
            l->color.Set(0.8f, 0.8f, 0.9f);
            add(l);
        }
        sceneFlags |= 0xC00u;
    }
    // LightFactor reads worldPosition and worldDirection while the code above sets position and
    // direction, so the update has to follow the setup.
    for (int32_t i = 0; i < defaultLights->count; ++i)
        static_cast<LIGHT3D*>(static_cast<e3_GENERIC*>(defaultLights->At(i)))->Update(0);
    for (int32_t i = 0; i < objects->count; ++i)
        static_cast<TOBJ3D*>(static_cast<e3_GENERIC*>(objects->At(i)))->objectFlags &= ~0x20u;
    for (int32_t i = 0; i < materials->count; ++i)
        static_cast<MATERIAL3D*>(static_cast<e3_GENERIC*>(materials->At(i)))->Update(0);
}

// The framework's scene model through the interfaces a reader plug-in uses: defaults and coded
// properties, display names, notices, the repairs made when objects are attached and the clean-ups,
// each checked against values worked out here.

#include "import/framework/E3_API.h"
#include "import/framework/TFileType.h"
#include "import/framework/TReader.h"
#include "import/framework/TSCENE3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// One call of the plug-in callback, with the command stored as the event.
struct Notice {
    int32_t event;
    intptr_t argument;
    intptr_t value;
};

std::vector<Notice> g_notices;

intptr_t RecordNotice(int32_t command, intptr_t argument, intptr_t value) {
    // Keeps commands from 256 up and the scene notices 9, 10 and 14; other commands would upset
    // the exact counts the tests compare.
    if (command >= 256 || command == 9 || command == 10 || command == 14)
        g_notices.push_back({command, argument, value});
    return 0;
}

// Registers the recording callback for the life of a test.
struct NoticeRecorder {
    // Declare the recorder before the scene it watches: locals are destroyed in reverse order, so
    // the callback is then still registered while the scene is torn down.
    E3_API api;
    NoticeRecorder() {
        g_notices.clear();
        api.AddCallback(RecordNotice);
    }
    // Without the removal, scenes of later tests would go on adding to g_notices.
    ~NoticeRecorder() { api.RemoveCallback(RecordNotice); }
};

// An unchecked downcast to the concrete class, which exposes the arrays and node data that the
// tests read and write directly.
TOBJ3D* Obj(e3_OBJECT* o) {
    return static_cast<TOBJ3D*>(o);
}

// An object of the given vertices and triangles, every face on the material.
TOBJ3D* MakeMesh(TSCENE3D& scene, const std::vector<VECTOR3D>& points, const std::vector<uint32_t>& triangles,
                 e3_MATERIAL* material = nullptr) {
    // Counts are set before the arrays are written, since setting them makes the room. Every three
    // indices form a face. A null material is allowed: attaching later gives such faces the
    // scene's default material.
    TOBJ3D* o = Obj(scene.CreateObject());
    o->SetVertexCount(uint32_t(points.size()), 0);
    for (size_t i = 0; i < points.size(); ++i)
        o->vertices[i] = points[i];
    o->SetFaceCount(uint32_t(triangles.size() / 3), 0);
    for (size_t f = 0; f < triangles.size() / 3; ++f) {
        FACEDATA3D* face = o->GetFace(uint32_t(f));
        for (int c = 0; c < 3; ++c)
            face->index[c] = triangles[f * 3 + c];
        face->material = material;
    }
    return o;
}

TEST(FrameworkScene, NewMaterialAndLightTakeTheirDefaults) {
    ResetPalette(nullptr); // as framework start leaves it
    TSCENE3D scene;
    MATERIAL3D* m = AsMaterial(scene.CreateMaterial());
    // Colour codes write three floats through the pointer, so a buffer for them needs three
    // entries. The colours in the table are greys, hence one expected value for all channels.
    float c[3];
    struct {
        int32_t code;
        float expected;
    } colours[] = {{201, 192 / 255.0f}, {200, 30 / 255.0f}, {202, 192 / 255.0f}, {215, 0.0f}};
    for (auto& row : colours) {
        EXPECT_EQ(m->GetProperty(row.code, c), 1);
        for (float channel : c)
            EXPECT_FLOAT_EQ(channel, row.expected) << row.code;
    }
    float v = -1;
    m->GetProperty(221, &v);
    EXPECT_EQ(v, 0.0f);
    m->GetProperty(220, &v);
    EXPECT_EQ(v, 0.0f);
    m->GetProperty(210, &v);
    EXPECT_EQ(v, 1.0f);
    // Code 209 answers through its return value and needs no pointer, unlike the codes read above.
    EXPECT_EQ(m->GetProperty(209, nullptr), 2);
    // A scene starts with its default material at index 0, so the first one created makes two.
    EXPECT_EQ(scene.materials->count, 2);
    EXPECT_EQ(scene.materials->At(0), static_cast<e3_GENERIC*>(scene.defaultMaterial));
    EXPECT_EQ(scene.options, 0x4u);

    LIGHT3D* light = static_cast<LIGHT3D*>(scene.CreateLight());
    light->GetProperty(400, c);
    // The channels add up to 3 for white, (1, 1, 1).
    EXPECT_EQ(c[0] + c[1] + c[2], 3.0f);
    light->GetProperty(401, &v);
    EXPECT_EQ(v, 1.0f);
    EXPECT_EQ(light->direction.z, -1.0f);
    EXPECT_EQ(light->lightType, 0);
}

TEST(FrameworkScene, PropertyCodesClampAndAddressTheirFields) {
    TSCENE3D scene;
    MATERIAL3D* m = AsMaterial(scene.CreateMaterial());
    // Each row writes through one code and reads back through another, which shows clamping and
    // also that two codes reach the same field. Writing 3 to 221 gives 2, and NaN gives 0. Writing
    // 2048 to 224 reads as 1 through 221. Code 205 shares its field with 0x4000 + 2.
    struct {
        int32_t setCode;
        float in;
        int32_t getCode;
        float out;
    } cases[] = {
        {221, 3.0f, 221, 2.0f},
        {221, -1.0f, 221, 0.0f},
        {221, std::numeric_limits<float>::quiet_NaN(), 221, 0.0f},
        {220, 25.0f, 220, 20.0f},
        {220, -5.0f, 220, 0.0f},
        {224, 2048.0f, 221, 1.0f},
        {224, 0.0f, 221, 0.0f},
        {205, 3.5f, 0x4000 + 2, 3.5f},
        {0x4000 + 3 * 256 + 4, 0.25f, 0x4000 + 3 * 256 + 4, 0.25f},
        {0x4000 + 9 * 256 + 7, 0.5f, 0x4000 + 9 * 256 + 7, 0.5f},
        {230, 0.75f, 230, 0.75f},
    };
    for (auto& row : cases) {
        EXPECT_EQ(m->SetProperty(row.setCode, reinterpret_cast<intptr_t>(&row.in)), 1) << row.setCode;
        // The starting value of -7 is not an expected result in any row, so a getter that writes
        // nothing is noticed.
        float out = -7;
        m->GetProperty(row.getCode, &out);
        EXPECT_FLOAT_EQ(out, row.out) << row.setCode << " " << row.in;
    }
    float f = 1;
    // Codes from 0x4000 up carry a block number times 256 plus a field number. Block 9 works in
    // the table above; block 10 is refused by both setter and getter.
    EXPECT_EQ(m->SetProperty(0x4000 + 10 * 256 + 2, reinterpret_cast<intptr_t>(&f)), 0);
    EXPECT_EQ(m->GetProperty(0x4000 + 10 * 256 + 2, &f), 0);
    // Code 204 and field 8 of block 0 reach the same name. The getter stores a character pointer,
    // so nothing is copied into a buffer of the caller's.
    m->SetProperty(204, reinterpret_cast<intptr_t>("wood.bmp"));
    const char* name = nullptr;
    m->GetProperty(0x4000 + 8, &name);
    EXPECT_STREQ(name, "wood.bmp");
    // Flags that set their bit, and the two that clear it.
    EXPECT_EQ(m->GetProperty(218, nullptr), 1);
    // This code is inverted: passing 0 sets bit 0x20, and the getter answers 1 while the bit is
    // clear.
    m->SetProperty(218, 0);
    EXPECT_EQ(m->materialFlags & 0x20u, 0x20u);
    EXPECT_EQ(m->GetProperty(218, nullptr), 0);
    m->SetProperty(218, 1);
    EXPECT_EQ(m->GetProperty(218, nullptr), 1);
    m->SetProperty(216, 1);
    EXPECT_EQ(m->materialFlags & 0x8u, 0x8u);

    // 100 on a light hides and shows it, marking the scene changed.
    LIGHT3D* light = static_cast<LIGHT3D*>(scene.CreateLight());
    // Zeroed first, so that the changed bit found below can only come from the property call.
    scene.sceneFlags = 0;
    EXPECT_EQ(light->SetProperty(100, 0), 1);
    EXPECT_EQ(light->GetProperty(100, nullptr), 0);
    // Hiding sets bit 0x1 of the node flags, the opposite sense of the property's value.
    EXPECT_EQ(light->node.flags & 0x1u, 0x1u);
    EXPECT_EQ(scene.sceneFlags & kSceneChanged, kSceneChanged);
    light->SetProperty(100, 1);
    EXPECT_EQ(light->GetProperty(100, nullptr), 1);

    // The scene's description is copied within the caller's capacity.
    scene.SetProperty(1, reinterpret_cast<intptr_t>("a long description"));
    char small[8];
    // Filling all eight bytes with 'x' makes an overrun visible. With a capacity of 6, five
    // characters and the terminator are written, and byte 6 must keep its 'x'.
    std::memset(small, 'x', sizeof small);
    E3_TEXTBUFFER text{small, 6};
    scene.GetProperty(1, &text);
    EXPECT_STREQ(small, "a lon");
    EXPECT_EQ(small[6], 'x');
    // Code 11 sets the title and code 12 appends to it, so the order matters: "title" and then
    // ".dwg" give "title.dwg".
    scene.SetProperty(11, reinterpret_cast<intptr_t>("title"));
    scene.SetProperty(12, reinterpret_cast<intptr_t>(".dwg"));
    EXPECT_STREQ(scene.fileTitle, "title.dwg");
    // While this option is set the title is locked: code 11 answers 0 and leaves the text alone.
    scene.options |= kOptionImporting;
    EXPECT_EQ(scene.SetProperty(11, reinterpret_cast<intptr_t>("other")), 0);
    EXPECT_STREQ(scene.fileTitle, "title.dwg");
}

TEST(FrameworkScene, DisplayNamesSelectionAndPalette) {
    // Palette entries are compared below, so the palette is first put back to its defaults.
    ResetPalette(nullptr);
    TSCENE3D scene;
    MATERIAL3D* m = AsMaterial(scene.CreateMaterial());
    char buffer[64];
    scene.defaultMaterial->GetDisplayName(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "Vorazodo Default");
    m->GetDisplayName(buffer, sizeof buffer);
    // An unnamed material is numbered by its place in the list. The default holds 0, so the first
    // one created is #1.
    EXPECT_STREQ(buffer, "Material #1");
    // This light only takes number 0, so that the spot light after it becomes #1.
    scene.CreateLight();
    LIGHT3D* spot = static_cast<LIGHT3D*>(scene.CreateLight());
    spot->lightType = kLightSpot;
    spot->GetDisplayName(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "Spot Light #1");
    // The capacity includes the terminator: 5 leaves room for "Spot", and the answer is the 4
    // characters written.
    EXPECT_EQ(spot->GetDisplayName(buffer, 5), 4);
    EXPECT_STREQ(buffer, "Spot");
    e3_OBJECT* o = scene.CreateObject();
    o->GetDisplayName(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "Object #0");
    o->SetName("Wheel");
    o->GetDisplayName(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "Wheel");
    e3_DUMMY* d = scene.CreateDummy();
    d->GetDisplayName(buffer, sizeof buffer);
    // The number is not a count of dummies: this is the scene's first, and two lights and an
    // object were made before it.
    EXPECT_STREQ(buffer, "Dummy #3");

    TSCENE3D other;
    // A node of another scene cannot be selected. Null is accepted and clears the selection.
    e3_OBJECT* foreign = other.CreateObject();
    EXPECT_EQ(scene.SetSelectedNode(foreign), 0);
    EXPECT_EQ(scene.SetSelectedNode(o), 1);
    EXPECT_EQ(scene.GetSelectedNode(), o);
    EXPECT_EQ(scene.SetSelectedNode(nullptr), 1);
    EXPECT_EQ(scene.GetSelectedNode(), nullptr);
    // Index 22 is out of range: the getter answers -1, which cannot be mistaken for a colour such
    // as 0xC0C0C0, and the setter answers 0.
    EXPECT_EQ(scene.GetPaletteColor(22), -1);
    EXPECT_EQ(scene.GetPaletteColor(11), 0xC0C0C0);
    EXPECT_EQ(scene.SetPaletteColor(22, 0), 0);
}

TEST(FrameworkScene, LightUpdateDerivesConesAndDirections) {
    TSCENE3D scene;
    LIGHT3D* spot = static_cast<LIGHT3D*>(scene.CreateLight());
    spot->lightType = kLightSpot;
    // Both angles are full cone angles and Update takes the cosine of half of each: 1.2 gives
    // cos(0.6), and 0.6 gives cos(0.3).
    spot->falloff = 1.2f;
    spot->hotspot = 0.6f;
    spot->Update(0);
    EXPECT_FLOAT_EQ(spot->cosFalloff, std::cos(0.6f));
    EXPECT_FLOAT_EQ(spot->cosHotspot, std::cos(0.3f));
    EXPECT_FLOAT_EQ(spot->cosDifference, std::cos(0.3f) - std::cos(0.6f));
    EXPECT_EQ(spot->active, 1);

    LIGHT3D* sun = static_cast<LIGHT3D*>(scene.CreateLight());
    sun->lightType = kLightDirectional;
    // A zero direction cannot be normalised; Update is expected to fall back to (0, 0, 1) for it.
    sun->direction.SetAll(0);
    // The translation sits in the last row, elements 12 to 14, so the light's world position is
    // (5, 6, 7). The upper part is the identity and turns nothing.
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    sun->SetMatrix(m);
    sun->Update(0);
    EXPECT_EQ(sun->worldDirection.z, 1.0f);
    EXPECT_EQ(sun->worldDirection.x, 0.0f);
    EXPECT_EQ(sun->worldPosition.x, 5.0f);

    // A light whose colour is black adds nothing, and Update marks it inactive.
    float black[3] = {0, 0, 0};
    sun->SetProperty(400, reinterpret_cast<intptr_t>(black));
    sun->Update(0);
    EXPECT_EQ(sun->active, 0);
}

TEST(FrameworkScene, NodesAnnounceCreationRemovalAndNames) {
    NoticeRecorder recorder;
    {
        TSCENE3D scene;
        // Discards whatever constructing the scene announced, so the indices below start with the
        // object.
        g_notices.clear();
        e3_OBJECT* o = scene.CreateObject();
        e3_LIGHT* l = scene.CreateLight();
        e3_MATERIAL* m = scene.CreateMaterial();
        // One notice per creation, but the value differs by kind: objects and materials pass the
        // scene, while a light passes itself.
        ASSERT_EQ(g_notices.size(), 3u);
        EXPECT_EQ(g_notices[0].event, 258);
        EXPECT_EQ(g_notices[0].value, reinterpret_cast<intptr_t>(&scene));
        EXPECT_EQ(g_notices[1].value, reinterpret_cast<intptr_t>(static_cast<e3_GENERIC*>(l)));
        EXPECT_EQ(g_notices[2].value, reinterpret_cast<intptr_t>(&scene));

        // Names are announced once the node is attached.
        g_notices.clear();
        o->SetName("before");
        EXPECT_TRUE(g_notices.empty());
        // FinishLoad attaches the nodes. Its own notices are cleared next, so that the renaming
        // stands alone.
        scene.FinishLoad();
        g_notices.clear();
        o->SetName("after");
        ASSERT_EQ(g_notices.size(), 1u);
        EXPECT_EQ(g_notices[0].event, 256);
        EXPECT_EQ(g_notices[0].argument, reinterpret_cast<intptr_t>(static_cast<e3_GENERIC*>(o)));
        // The value is the change bit for a name, the same bit that deferred announcements collect
        // in the scene.
        EXPECT_EQ(g_notices[0].value, 0x40000000);
        EXPECT_STREQ(o->GetName(), "after");

        g_notices.clear();
        // Released pointers may be compared afterwards but no longer followed. The two notices
        // must come in the order of the calls, material first.
        m->Release();
        l->Release();
        ASSERT_EQ(g_notices.size(), 2u);
        EXPECT_EQ(g_notices[0].event, 257);
        EXPECT_EQ(g_notices[0].value, reinterpret_cast<intptr_t>(static_cast<e3_GENERIC*>(m)));
        EXPECT_EQ(g_notices[1].event, 257);
        EXPECT_EQ(scene.lights->count, 0);
        EXPECT_EQ(scene.materials->count, 1);
        // The default material stays.
        scene.defaultMaterial->Release();
        EXPECT_EQ(scene.materials->count, 1);

        g_notices.clear();
        // This flag silences creation for all four kinds of item, which are therefore each tried
        // once.
        scene.sceneFlags |= kSceneNoCreationNotices;
        scene.CreateObject();
        scene.CreateDummy();
        scene.CreateLight();
        scene.CreateMaterial();
        EXPECT_TRUE(g_notices.empty());
        // Cleared just before the block ends, so that the first entry seen afterwards comes from
        // the scene's destruction and must be event 10.
        g_notices.clear();
    }
    ASSERT_FALSE(g_notices.empty());
    EXPECT_EQ(g_notices[0].event, 10);
}

// What attaching must leave of a random object, worked out independently.
struct Expected {
    // Multisets compare the surviving rows whatever order they are left in, while duplicates still
    // count. A face row holds three vertex indices and then three texture indices, and the corner
    // order within a row matters.
    std::multiset<std::vector<uint32_t>> faces;
    std::multiset<std::vector<uint32_t>> polygons;
};

TEST(FrameworkScene, AttachingRepairsIndicesAndNumbers) {
    // The fixed seed repeats the same objects on every run, so the round number in a failure
    // message is enough to find the case again.
    std::mt19937 random(57);
    for (int round = 0; round < 20; ++round) {
        TSCENE3D scene;
        TOBJ3D* o = Obj(scene.CreateObject());
        // At least one vertex is needed because the index helper takes a remainder by this limit.
        // The other counts may be 0, which covers empty arrays.
        uint32_t nv = 1 + random() % 30, nt = random() % 10, nf = random() % 40, np = random() % 10;
        o->SetVertexCount(nv, 0);
        o->SetTexVertexCount(nt, 0);
        // The last two values are finite but larger than 1e38 in size, so the repair must reset
        // them to 0 just like NaN and infinity.
        const float odd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -3e38f, 2e38f};
        std::vector<VECTOR3D> expectedPoints(nv);
        for (uint32_t i = 0; i < nv; ++i) {
            float c[3];
            for (float& x : c) {
                x = float(int(random() % 200) - 100);
                if (random() % 8 == 0)
                    x = odd[random() % 4];
            }
            o->vertices[i].Set(c[0], c[1], c[2]);
            auto keep = [](float x) { return std::isfinite(x) && std::fabs(x) <= 1e38f ? x : 0.0f; };
            expectedPoints[i].Set(keep(c[0]), keep(c[1]), keep(c[2]));
        }
        // About one index in five falls just past the end, at limit, limit + 1 or limit + 2. With
        // 10 vertices, 9 is the last good index and 10 the first bad one.
        auto index = [&](uint32_t limit) {
            return random() % 5 == 0 ? limit + random() % 3 : random() % limit;
        };
        Expected expected;
        o->SetFaceCount(nf, 0);
        for (uint32_t f = 0; f < nf; ++f) {
            FACEDATA3D* face = o->GetFace(f);
            std::vector<uint32_t> row;
            // A bad vertex index costs the whole face. A bad texture index is merely replaced by 0
            // and the face survives, so it has no part in this flag.
            bool good = true;
            for (int c = 0; c < 3; ++c) {
                face->index[c] = index(nv);
                // Without texture vertices the helper would divide by zero, so the index is set to
                // 0 directly.
                face->texIndex[c] = nt ? index(nt) : 0;
                good = good && face->index[c] < nv;
            }
            for (int c = 0; c < 3; ++c)
                row.push_back(face->index[c]);
            for (int c = 0; c < 3; ++c)
                row.push_back(face->texIndex[c] < nt ? face->texIndex[c] : 0);
            if (good)
                expected.faces.insert(row);
        }
        o->SetPolygonCount(np, 0);
        for (uint32_t p = 0; p < np; ++p) {
            POLYDATA3D* poly = o->GetPolygon(p);
            // The range is -1 to 4. Negative and zero counts must be dropped, while polygons of
            // one or two corners are kept if their indices are good.
            int16_t count = int16_t(int(random() % 6) - 1);
            poly->count = count;
            if (count > 0) {
                // The index array comes from the object's own Allocate, at four bytes for each
                // index, and the test does not free it.
                poly->index = static_cast<uint32_t*>(o->Allocate(4 * count));
                for (int c = 0; c < count; ++c)
                    poly->index[c] = index(nv);
            }
            bool good = count > 0;
            std::vector<uint32_t> row;
            for (int c = 0; c < count; ++c) {
                good = good && poly->index[c] < nv;
                row.push_back(poly->index[c]);
            }
            if (good)
                expected.polygons.insert(row);
        }
        // Odd rounds put a NaN into the matrix and even rounds a zero; after attaching, both must
        // read 0.
        o->node.transform.matrix.m[2][1] = (round % 2) ? std::numeric_limits<double>::quiet_NaN() : 0.0;
        scene.FinishLoad();
        EXPECT_EQ(o->node.attached, 1);
        Expected got;
        // The loop uses the object's count after the repair, which is lower than nf if faces were
        // dropped.
        for (uint32_t f = 0; f < o->faceCount; ++f) {
            const FACEDATA3D& face = o->faces[f].data;
            got.faces.insert({face.index[0], face.index[1], face.index[2], face.texIndex[0], face.texIndex[1],
                              face.texIndex[2]});
            // The faces were made without a material, and attaching is expected to fill in the
            // default one.
            EXPECT_EQ(face.material, static_cast<e3_MATERIAL*>(scene.defaultMaterial));
        }
        for (uint32_t p = 0; p < o->polygonCount; ++p) {
            const POLYDATA3D& poly = o->polygons[p].data;
            got.polygons.insert(std::vector<uint32_t>(poly.index, poly.index + poly.count));
        }
        EXPECT_EQ(got.faces, expected.faces) << round;
        EXPECT_EQ(got.polygons, expected.polygons) << round;
        for (uint32_t i = 0; i < nv; ++i)
            EXPECT_TRUE(VECTOR3D::Equal(o->vertices[i], expectedPoints[i])) << round << " " << i;
        EXPECT_EQ(o->node.transform.matrix.m[2][1], 0.0);
        // The scene holds this one object, so its face statistic must equal the count after the
        // repair.
        EXPECT_EQ(scene.statistics.faces, o->faceCount);
    }
}

TEST(FrameworkScene, CountsGrowWithZeroedEntriesAndLookupsStopAtTheCount) {
    TSCENE3D scene;
    e3_OBJECT* o = scene.CreateObject();
    o->SetVertexCount(2, 0);
    Obj(o)->vertices[0].Set(1, 2, 3);
    // Called with 1 as second argument, growing keeps the existing entries: vertex 0 still reads
    // (1, 2, 3), and entries 2 to 4 start at zero.
    o->SetVertexCount(5, 1);
    EXPECT_EQ(Obj(o)->vertices[0].z, 3.0f);
    for (uint32_t i = 2; i < 5; ++i)
        EXPECT_TRUE(VECTOR3D::Equal(Obj(o)->vertices[i], VECTOR3D{}));
    o->SetTexVertexCount(3, 0);
    EXPECT_EQ(Obj(o)->texVertices[2].u, 0.0f);
    o->SetFaceCount(2, 0);
    EXPECT_NE(o->GetFace(1), nullptr);
    // The count itself is the first index refused, so callers can tell the end by the null
    // pointer.
    EXPECT_EQ(o->GetFace(2), nullptr);
    EXPECT_EQ(o->GetPolygon(0), nullptr);
}

// The weld of the definition: each vertex joins the first kept vertex within the tolerance.
std::vector<uint32_t> BruteWeld(const std::vector<VECTOR3D>& v, float t, std::vector<VECTOR3D>& kept) {
    // Entry i gives the kept vertex that input i joins. Distances are measured to kept vertices
    // only, so joins do not chain. With tolerance 0.3 and x values 0, 0.2 and 0.4, the second
    // joins the first, but the third is 0.4 away from it and is kept.
    std::vector<uint32_t> map(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        size_t k = 0;
        for (; k < kept.size(); ++k)
            if (std::fabs(kept[k].x - v[i].x) <= t && std::fabs(kept[k].y - v[i].y) <= t &&
                std::fabs(kept[k].z - v[i].z) <= t)
                break;
        // Reaching the end of the list means that no kept vertex was near enough on all three
        // axes.
        if (k == kept.size())
            kept.push_back(v[i]);
        map[i] = uint32_t(k);
    }
    return map;
}

TEST(FrameworkScene, WeldMatchesTheQuadraticWeld) {
    std::mt19937 random(3);
    // The grid below is spaced 0.1, 0.25 and 0.7 along the axes. So 0 and 0.05 join only equal
    // points, 0.3 also joins neighbours in x and y, and 1.0 reaches across z too.
    for (float tolerance : {0.0f, 0.05f, 0.3f, 1.0f}) {
        TSCENE3D scene;
        std::vector<VECTOR3D> points(400);
        for (auto& p : points)
            p.Set(float(random() % 40) * 0.1f, float(random() % 5) * 0.25f, float(random() % 3) * 0.7f);
        std::vector<uint32_t> triangles;
        // 400 points give 133 triangles and leave the last point without a face, yet it takes part
        // in the weld and in the expected count.
        for (uint32_t i = 0; i + 2 < points.size(); i += 3)
            triangles.insert(triangles.end(), {i, i + 1, i + 2});
        TOBJ3D* o = MakeMesh(scene, points, triangles);
        std::vector<VECTOR3D> kept;
        std::vector<uint32_t> map = BruteWeld(points, tolerance, kept);
        o->WeldVertices(tolerance, tolerance, tolerance);
        // The count and the order must both match: kept vertices stay in the order of first
        // appearance, so the indices can be compared one by one.
        ASSERT_EQ(o->vertexCount, kept.size()) << tolerance;
        for (size_t i = 0; i < kept.size(); ++i)
            EXPECT_TRUE(VECTOR3D::Equal(o->vertices[i], kept[i]));
        for (size_t f = 0; f < triangles.size() / 3; ++f)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(o->faces[f].data.index[c], map[triangles[f * 3 + c]]);
    }
}

TEST(FrameworkScene, MeshCleanUps) {
    TSCENE3D scene;
    // Two faces that use vertices 0 and 2 only, leaving vertex 1 unreferenced.
    TOBJ3D* o = MakeMesh(scene, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 2, 0, 2, 0, 0});
    // The answer is negative here, -1 for one vertex dropped. Old vertex 2 moves down to index 1,
    // and the faces must be renumbered to match.
    EXPECT_EQ(o->DropUnreferencedVertices(), -1);
    EXPECT_EQ(o->vertexCount, 2u);
    EXPECT_EQ(o->vertices[1].y, 1.0f);
    EXPECT_EQ(o->faces[0].data.index[1], 1u);
    EXPECT_EQ(o->faces[1].data.index[0], 1u);

    TOBJ3D* quad =
        MakeMesh(scene, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 2, 0, 2, 3, 1, 2, 3, 0, 1, 3});
    quad->SetProperty(223, 1);
    quad->MakeDoubleSided();
    // Four faces become eight: the first four stay in place and the copies follow in the same
    // order. Bit 0x8 must be clear on old and new faces alike.
    ASSERT_EQ(quad->faceCount, 8u);
    for (uint32_t f = 0; f < 8; ++f)
        EXPECT_EQ(quad->faces[f].data.faceFlags & 0x8, 0);
    // A copy runs through its corners backwards, so face (0, 1, 2) gets the partner (2, 1, 0),
    // which faces the other way.
    for (uint32_t f = 0; f < 4; ++f)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(quad->faces[4 + f].data.index[c], quad->faces[f].data.index[2 - c]);
}

TEST(FrameworkScene, TransparentFacesSortLast) {
    TSCENE3D scene;
    MATERIAL3D* clear = AsMaterial(scene.CreateMaterial());
    MATERIAL3D* solid = AsMaterial(scene.CreateMaterial());
    float half = 0.5f;
    clear->SetProperty(210, reinterpret_cast<intptr_t>(&half));
    // The transparent mark is derived by Update from the value set through code 210, which is 1 in
    // a new material and 0.5 here.
    clear->Update(0);
    EXPECT_EQ(clear->transparent, 1);
    std::vector<VECTOR3D> points(3);
    std::vector<uint32_t> triangles;
    // T marks a transparent face and O an opaque one. There are four of each, so the transparent
    // ones must begin at index 4.
    const char pattern[] = "TOTTOOTO";
    for (size_t i = 0; pattern[i]; ++i)
        triangles.insert(triangles.end(), {0, 1, 2});
    TOBJ3D* o = MakeMesh(scene, points, triangles);
    for (size_t i = 0; pattern[i]; ++i)
        o->faces[i].data.material = pattern[i] == 'T' ? clear : solid;
    // The colour carries each face's original position. Eight different colours after the sort
    // show that no face was lost or copied over another.
    for (size_t i = 0; pattern[i]; ++i)
        o->faces[i].color = COLORREF3D(i);
    o->SortTransparent();
    EXPECT_EQ(o->firstTransparentFace, 4);
    EXPECT_EQ(o->hasTransparent, 1);
    std::set<COLORREF3D> seen;
    for (uint32_t i = 0; i < 8; ++i) {
        // Only the split is required; the order within each half is left open.
        EXPECT_EQ(o->faces[i].data.material == clear, i >= 4) << i;
        seen.insert(o->faces[i].color);
    }
    EXPECT_EQ(seen.size(), 8u);
    // In this mode no split position is given, hence -1, but the object still reports that it has
    // transparent faces.
    o->renderMode = 7;
    o->SortTransparent();
    EXPECT_EQ(o->firstTransparentFace, -1);
    EXPECT_EQ(o->hasTransparent, 1);
}

TEST(FrameworkScene, MaterialCleanUps) {
    {
        TSCENE3D scene;
        // The answer is the number of materials removed. The default is unreferenced too, yet it
        // stays and is not counted.
        EXPECT_EQ(scene.DropUnreferencedMaterials(), 0);
        scene.CreateMaterial();
        scene.CreateMaterial();
        scene.CreateMaterial();
        EXPECT_EQ(scene.DropUnreferencedMaterials(), 3);
        EXPECT_EQ(scene.materials->count, 1);
    }
    {
        TSCENE3D scene;
        MATERIAL3D* used = AsMaterial(scene.CreateMaterial());
        scene.CreateMaterial();
        scene.CreateMaterial();
        MakeMesh(scene, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, used);
        EXPECT_EQ(scene.DropUnreferencedMaterials(), 2);
        EXPECT_EQ(scene.materials->At(1), static_cast<e3_GENERIC*>(used));
    }
    {
        TSCENE3D scene;
        MATERIAL3D* a = AsMaterial(scene.CreateMaterial());
        MATERIAL3D* b = AsMaterial(scene.CreateMaterial());
        MATERIAL3D* c = AsMaterial(scene.CreateMaterial());
        MATERIAL3D* d = AsMaterial(scene.CreateMaterial());
        // The materials differ on purpose: b in code 230, d in its file name, and a and c only in
        // the case of theirs. Only the last difference is ignored, so c merges into a.
        float v = 0.5f;
        b->SetProperty(230, reinterpret_cast<intptr_t>(&v));
        a->SetProperty(204, reinterpret_cast<intptr_t>("Brick.BMP"));
        c->SetProperty(204, reinterpret_cast<intptr_t>("brick.bmp"));
        d->SetProperty(204, reinterpret_cast<intptr_t>("stone.bmp"));
        TOBJ3D* o = MakeMesh(scene, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2, 0, 1, 2}, c);
        o->faces[1].data.material = b;
        EXPECT_EQ(scene.MergeDuplicateMaterials(), 1);
        // Five materials, including the default, become four, and the face that used c must now
        // point to a.
        EXPECT_EQ(scene.materials->count, 4);
        EXPECT_EQ(o->faces[0].data.material, static_cast<e3_MATERIAL*>(a));
        EXPECT_EQ(o->faces[1].data.material, static_cast<e3_MATERIAL*>(b));
        // The caller gets a collection of its own to release. It holds a and b, the two materials
        // the faces use after the merge.
        e3_COLLECTION* used = scene.GetUsedMaterials();
        ASSERT_NE(used, nullptr);
        EXPECT_EQ(used->GetCount(), 2);
        used->Release();
        // A material still used by a face refuses to be released; the unused d allows it.
        EXPECT_EQ(a->CanRelease(), 0);
        EXPECT_EQ(d->CanRelease(), 1);
    }
}

TEST(FrameworkScene, ImageFilesMatchByNameAndPath) {
    TSCENE3D scene;
    // The steps build on one another: each answer depends on the entries left by the steps before
    // it, so their order must be kept.
    struct {
        const char* name;
        const char* path;
        int32_t answer;
    } steps[] = {
        {"wood", nullptr, 1},               // new entry without a path
        {"WOOD", "c:\\maps\\wood.bmp", 1},  // same name: takes the path
        {"wood", "C:\\MAPS\\WOOD.BMP", 1},  // same name and path: its count rises from 0
        {"wood", "d:\\wood.bmp", 1},        // same name, other path: a new entry
        {"stone", "c:\\maps\\wood.bmp", 1}, // other name: a new entry
        {nullptr, "c:\\maps\\wood.bmp", 2}, // no name: matches the first entry by path
        {nullptr, "e:\\x\\grass.tga", 1},   // new entry named after the path
        {"grass.tga", nullptr, 1},          // the name made from the path: it has one, a match
    };
    for (auto& step : steps)
        EXPECT_EQ(scene.AddImageFile(step.name, step.path, 0), step.answer)
            << (step.name ? step.name : "-") << " " << (step.path ? step.path : "-");
    int entries = 0;
    for (IMAGEFILE3D* e = scene.imageFiles; e; e = e->next)
        ++entries;
    // The four are wood with the path on c:, wood with the path on d:, stone and grass.tga; the
    // other steps match or complete one of these.
    EXPECT_EQ(entries, 4);
}

// The walk of the definition over a parent table.
void BruteWalk(const std::vector<e3_NODE*>& all, const std::vector<int>& kinds,
               const std::vector<int>& parents, int parent, int filter, std::vector<e3_NODE*>& out) {
    // The three low bits together let everything through, so filter 7 accepts dummies although bit
    // 8 is clear. Otherwise a node needs the bit of its own kind: 1 object, 2 light, 8 dummy.
    auto passes = [&](int i) {
        if ((filter & 7) == 7)
            return true;
        int bit = kinds[i] == kE3Object ? 1 : kinds[i] == kE3Light ? 2 : kinds[i] == kE3Dummy ? 8 : 0;
        return (filter & bit) != 0;
    };
    // With 0x200 the starting node comes first, but only if it passes the filter itself. A parent
    // of -1 stands for the top level and has no node to add.
    if ((filter & 0x200) && parent >= 0 && passes(parent))
        out.push_back(all[parent]);
    // Siblings come in creation order and each is followed at once by its subtree. A node that
    // fails the filter hides everything below it, because the walk goes down only from nodes it
    // has output. The std::function lets the lambda call itself.
    std::function<void(int)> walk = [&](int p) {
        for (size_t i = 0; i < all.size(); ++i)
            if (parents[i] == p && passes(int(i))) {
                out.push_back(all[i]);
                if (filter & 0x100)
                    walk(int(i));
            }
    };
    walk(parent);
}

int32_t Collect(e3_NODE* node, void* user) {
    // The user pointer must be a vector of nodes; the callback appends to it, so the order of the
    // calls is recorded too.
    static_cast<std::vector<e3_NODE*>*>(user)->push_back(node);
    return 1;
}

TEST(FrameworkScene, EnumerationFollowsTheParentTree) {
    TSCENE3D scene;
    std::mt19937 random(11);
    std::vector<e3_NODE*> all;
    std::vector<int> kinds, parents;
    for (int i = 0; i < 30; ++i) {
        int kind = random() % 3;
        e3_NODE* n = kind == 0   ? static_cast<e3_NODE*>(scene.CreateObject())
                     : kind == 1 ? static_cast<e3_NODE*>(scene.CreateLight())
                                 : static_cast<e3_NODE*>(scene.CreateDummy());
        // About two in three nodes get a parent, picked among those made earlier, so the tree has
        // no loops and the recursive walk ends. The check on i comes first because a remainder by
        // 0 is not allowed.
        int parent = i > 0 && random() % 3 ? int(random() % i) : -1;
        // The node data belongs to each concrete class, so it has to be reached through the right
        // cast for the kind.
        NODEDATA3D* d = kind == 0   ? &static_cast<TOBJ3D*>(n)->node
                        : kind == 1 ? &static_cast<LIGHT3D*>(n)->node
                                    : &static_cast<DUMMY3D*>(n)->node;
        d->parent = parent >= 0 ? all[parent] : nullptr;
        all.push_back(n);
        kinds.push_back(kind == 0 ? kE3Object : kind == 1 ? kE3Light : kE3Dummy);
        parents.push_back(parent);
    }
    // 15 filters, 4 extra settings and 3 starting points give 180 walks. Filter 4 matches no kind,
    // so its walks find nothing and yet must answer 1.
    for (int filter = 1; filter < 16; ++filter)
        for (int extra : {0, 0x100, 0x200, 0x300})
            for (int parent : {-1, 0, 3}) {
                std::vector<e3_NODE*> expected, got;
                BruteWalk(all, kinds, parents, parent, filter | extra, expected);
                EXPECT_EQ(
                    scene.EnumerateNodes(parent >= 0 ? all[parent] : nullptr, filter | extra, Collect, &got),
                    1);
                EXPECT_EQ(got, expected) << filter << " " << extra << " " << parent;
            }
    std::vector<e3_NODE*> none;
    // An empty filter or a missing callback is refused with 0.
    EXPECT_EQ(scene.EnumerateNodes(nullptr, 0, Collect, &none), 0);
    EXPECT_EQ(scene.EnumerateNodes(nullptr, 1, nullptr, nullptr), 0);
}

TEST(FrameworkScene, FinishLoadClearsBrokenParents) {
    TSCENE3D scene, other;
    // One object for each fault: a parent in another scene, itself as parent, and a loop of two.
    // The child of the dummy is the valid case that must survive.
    TOBJ3D* outside = Obj(scene.CreateObject());
    TOBJ3D* self = Obj(scene.CreateObject());
    TOBJ3D* loopA = Obj(scene.CreateObject());
    TOBJ3D* loopB = Obj(scene.CreateObject());
    TOBJ3D* child = Obj(scene.CreateObject());
    e3_DUMMY* group = scene.CreateDummy();
    outside->node.parent = other.CreateObject();
    self->node.parent = self;
    loopA->node.parent = loopB;
    loopB->node.parent = loopA;
    child->node.parent = group;
    // Matrices reach the children; a parent loop does not keep them going.
    MATRIX3D shift;
    shift.m[3][0] = 1;
    // The matrices are applied before FinishLoad, while the parent loop is still in place.
    group->ApplyMatrix(&shift);
    EXPECT_EQ(child->node.transform.matrix.m[3][0], 1.0);
    loopA->ApplyMatrix(&shift);
    // Only a lower limit is checked, so a loop member may be shifted more than once as long as the
    // walk ends.
    EXPECT_GE(loopB->node.transform.matrix.m[3][0], 1.0);
    scene.FinishLoad();
    EXPECT_EQ(outside->node.parent, nullptr);
    EXPECT_EQ(self->node.parent, nullptr);
    // Cutting one link is enough to break the loop, and either of the two may be the one cut.
    EXPECT_TRUE(loopA->node.parent == nullptr || loopB->node.parent == nullptr);
    EXPECT_EQ(child->node.parent, group);
    EXPECT_EQ(static_cast<DUMMY3D*>(group)->node.flags & 0x2u, 0x2u);
    EXPECT_EQ(scene.sceneFlags & kSceneBoundsDone, kSceneBoundsDone);
}

TEST(FrameworkScene, LockNestsAndBoundsFitTheScene) {
    TSCENE3D scene;
    scene.Lock();
    scene.Lock();
    // The option is set by hand between the locks. The inner Unlock must leave it alone, and only
    // the one that ends the last lock clears it.
    scene.options |= kOptionLocked;
    scene.Unlock();
    EXPECT_TRUE(scene.IsLocked());
    EXPECT_EQ(scene.options & kOptionLocked, kOptionLocked);
    scene.Unlock();
    EXPECT_FALSE(scene.IsLocked());
    EXPECT_EQ(scene.options & kOptionLocked, 0u);

    BOX3D box;
    EXPECT_EQ(scene.GetBounds(&box, 0), 0);
    // A single point has no extent, so the box is widened by 0.01 on each side: y = 2 gives a
    // minimum of 1.99, and z = 3 a maximum of 3.01.
    TOBJ3D* point = MakeMesh(scene, {{1, 2, 3}}, {});
    EXPECT_EQ(scene.GetBounds(&box, 0), 1);
    EXPECT_NEAR(box.maxPoint.x - box.minPoint.x, 0.02f, 1e-6);
    EXPECT_FLOAT_EQ(box.minPoint.y, 1.99f);
    EXPECT_FLOAT_EQ(box.maxPoint.z, 3.01f);
    // A hidden object is left out of the bounds unless the second argument is 1.
    point->SetProperty(100, 0);
    EXPECT_EQ(scene.GetBounds(&box, 0), 0);
    EXPECT_EQ(scene.GetBounds(&box, 1), 1);

    TSCENE3D fit;
    TOBJ3D* o = MakeMesh(fit, {{2, 0, 0}, {6, 1, 1}}, {});
    double translate[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 10, 0, 1};
    o->SetMatrix(translate);
    MATRIX3D m;
    // Size 2 over the largest side 4 gives a scale of 0.5. Flag 0x1 also moves the centre to the
    // origin, so the corner becomes ((6 - 4) * 0.5, (11 - 10.5) * 0.5, (1 - 0.5) * 0.5) = (1,
    // 0.25, 0.25).
    ASSERT_EQ(fit.FitMatrix(&m, 2.0f, 0x1), 1);
    // World box (2, 10, 0)-(6, 11, 1): centre (4, 10.5, 0.5), largest side 4.
    VECTOR3D corner{6, 11, 1}, out;
    TransformPoints(m, &corner, &out, 1);
    EXPECT_FLOAT_EQ(out.x, 1.0f);
    EXPECT_FLOAT_EQ(out.y, 0.25f);
    EXPECT_FLOAT_EQ(out.z, 0.25f);
    // Without the flag the box is scaled but not centred, so x = 6 becomes 3.
    ASSERT_EQ(fit.FitMatrix(&m, 2.0f, 0), 1);
    TransformPoints(m, &corner, &out, 1);
    EXPECT_FLOAT_EQ(out.x, 3.0f);
    TSCENE3D flat;
    MakeMesh(flat, {{1, 1, 1}}, {});
    EXPECT_EQ(flat.FitMatrix(&m, 1.0f, 0), 1);
}

} // namespace

TEST(FrameworkScene, SceneCodesReachTheSettingsTheViewAndTheReaderText) {
    SETTINGS3D settings{};
    settings.smoothingAngle = 30.0f;
    settings.viewAngleX = 0.25f;
    settings.viewAngleY = -0.5f;
    // The scene takes the override when it is constructed and keeps the pointer, so the override
    // can be withdrawn straight afterwards. The settings are declared first and therefore outlive
    // the scene.
    SetSettingsOverride(&settings);
    TSCENE3D scene;
    SetSettingsOverride(nullptr);
    ASSERT_EQ(scene.settings, &settings);

    // 16, 17, 18 and 20 keep four consecutive values of the settings in use.
    const int32_t codes[] = {16, 17, 18, 20};
    for (int32_t i = 0; i < 4; ++i) {
        int32_t v = 100 + i;
        EXPECT_EQ(scene.SetProperty(codes[i], reinterpret_cast<intptr_t>(&v)), 1);
    }
    for (int32_t i = 0; i < 4; ++i) {
        int32_t out = 0;
        // These getters give the value twice, as the answer and through the pointer.
        EXPECT_EQ(scene.GetProperty(codes[i], &out), 100 + i);
        EXPECT_EQ(out, 100 + i);
        EXPECT_EQ(settings.reserved[i], 100 + i);
    }
    float f = 0;
    EXPECT_EQ(scene.GetProperty(21, &f), 1);
    // The settings hold degrees while the code answers in radians: 30 becomes about 0.5236.
    EXPECT_NEAR(f, 30.0 * M_PI / 180.0, 1e-6);
    // 22 and 23: the view size in pixels.
    EXPECT_EQ(scene.GetProperty(22, &f), 1);
    EXPECT_FLOAT_EQ(f, 400.0f);
    EXPECT_EQ(scene.GetProperty(23, &f), 1);
    EXPECT_FLOAT_EQ(f, 400.0f);

    // 8: the framework-wide text, cut at 255 characters and refused while importing.
    const std::string longText(300, 'p');
    EXPECT_EQ(scene.SetProperty(8, reinterpret_cast<intptr_t>(longText.c_str())), 1);
    EXPECT_EQ(std::string(ReaderPathText()), longText.substr(0, 255));
    scene.options |= kOptionImporting;
    // The answer is 1 even though the text is refused during an import, so only comparing the text
    // shows that nothing changed.
    EXPECT_EQ(scene.SetProperty(8, reinterpret_cast<intptr_t>("other")), 1);
    EXPECT_EQ(std::string(ReaderPathText()), longText.substr(0, 255));
    scene.options &= ~kOptionImporting;
    // The text belongs to the framework and not to the scene, so it is emptied here and does not
    // stay behind for other tests.
    SetReaderPathText(nullptr);
    EXPECT_STREQ(ReaderPathText(), "");
    EXPECT_EQ(scene.GetProperty(9, &f), 0);
}

TEST(FrameworkScene, EachSceneHasACameraTransformWithItsDefaults) {
    TSCENE3D scene;
    ASSERT_NE(scene.cameraTransform, nullptr);
    // The reference is used again after FinishLoad, so the load must update this same transform
    // and not put a new one in its place.
    const CAMERATRANSFORM& t = *scene.cameraTransform;
    EXPECT_EQ(t.width, 400);
    EXPECT_EQ(t.height, 400);
    EXPECT_EQ(t.depthSpan, 1.0);
    EXPECT_EQ(t.depthBase, 0.0);
    // The matrices start with all elements at zero, which is not the identity.
    for (const MATRIX3D* m : {&t.viewMatrix, &t.inverseView, &t.projectionMatrix, &t.inverseProjection})
        for (const auto& row : m->m)
            for (double v : row)
                EXPECT_EQ(v, 0.0);
    EXPECT_EQ(t.farPlane, 0.0f);
    EXPECT_EQ(t.nearPlane, 0.0f);
    EXPECT_EQ(t.projectionScale, 0.0);
    EXPECT_EQ(t.floatOutput, 0);
    EXPECT_EQ(t.tanHalfAngle, 0.0f);

    // A finished load hands it the scene's bounds.
    TOBJ3D* o = MakeMesh(scene, {{1, 2, 3}, {4, 2, 3}, {1, 6, 3}}, {0, 1, 2});
    ASSERT_NE(o, nullptr);
    scene.FinishLoad();
    EXPECT_FLOAT_EQ(t.sceneBounds.minPoint.x, 1.0f);
    EXPECT_FLOAT_EQ(t.sceneBounds.maxPoint.y, 6.0f);
}

TEST(FrameworkScene, DeferredAnnouncementsCollectTheChangeBits) {
    NoticeRecorder recorder;
    TSCENE3D scene;
    e3_OBJECT* o = scene.CreateObject();
    // Names are announced for attached nodes only; without this step the silence checked below
    // would prove nothing about deferring.
    scene.FinishLoad();
    g_notices.clear();
    scene.deferAnnouncements = 1;
    o->SetName("quiet");
    EXPECT_TRUE(g_notices.empty());
    // The change bit is collected in the scene, and the high byte of the node's own flags stays
    // clear.
    EXPECT_EQ(scene.deferredChanges, 0x40000000u);
    EXPECT_EQ(Obj(o)->node.flags & 0xFF000000u, 0u);
    // Ending the deferral is quiet in itself: the next change gives exactly one notice, with none
    // for the earlier name.
    scene.deferAnnouncements = 0;
    o->SetName("loud");
    ASSERT_EQ(g_notices.size(), 1u);
    EXPECT_EQ(g_notices[0].event, 256);
}

TEST(FrameworkScene, GettersThatWriteThroughTheirPointerRefuseWithoutOne) {
    TSCENE3D scene;
    e3_MATERIAL* m = scene.CreateMaterial();
    e3_LIGHT* l = scene.CreateLight();
    e3_OBJECT* o = scene.CreateObject();
    for (int32_t code : {200, 201, 202, 215, 204, 205, 210, 220, 221, 224, 225, 227, 231, 0x4000 + 1,
                         0x4000 + 3, 0x4000 + 8}) {
        // Adds the code to any failure message, since the expectation inside the loop reads the
        // same for every code.
        SCOPED_TRACE(code);
        EXPECT_EQ(m->GetProperty(code, nullptr), 0);
    }
    for (int32_t code : {400, 401})
        EXPECT_EQ(l->GetProperty(code, nullptr), 0);
    for (int32_t code : {300, 302})
        EXPECT_EQ(o->GetProperty(code, nullptr), 0);
    for (int32_t code : {6, 7, 21, 22, 23})
        EXPECT_EQ(scene.GetProperty(code, nullptr), 0);
    // Values answered directly are unchanged.
    EXPECT_EQ(m->GetProperty(209, nullptr), 2);
    EXPECT_EQ(m->GetProperty(203, nullptr), int32_t(AsMaterial(m)->materialFlags));
    // Code 301 takes its value directly in the argument and gives it back as the answer, so no
    // pointer is involved either way.
    int32_t mode = 5;
    o->SetProperty(301, mode);
    EXPECT_EQ(o->GetProperty(301, nullptr), 5);
}

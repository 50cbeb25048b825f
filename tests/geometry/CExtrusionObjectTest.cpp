/*
 * Checks the extrusion object from its settings to its finished mesh. Setters are followed through
 * change codes, the dirty mark and the undo records, with a snapshot of the parameters compared
 * before and after. Records are written both by the object and by hand, so that older layouts can
 * be read and unknown versions refused. The last test builds from an outline and examines the mesh
 * for closure, direction and volume. Objects start with dirty geometry, so the tests that watch
 * for the mark clear it first.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ExtrusionTestSupport.h"
#include "geometry/CExtrusionObject.h"
#include "tests/scene/SceneTestSupport.h"
#include "tests/support/ArchiveBytes.h"

using namespace extrusiontest;
using namespace kalvotest;
using scenetest::Held;

namespace {

class ExtrusionObjectTest : public scenetest::UndoTest {};

// Keeps the change codes in the order they arrive; the sender and the extra data are ignored.
struct Codes : KTChangeListener {
    std::vector<int> codes;
    void OnChange(KTChangeObject*, int code, void*) override { codes.push_back(code); }
};

// A snapshot of the settings. Read fills it by position, so the order of the fields here must
// match the order of the getters there.
struct Parameters {
    float bevelDepth;
    uint32_t sides, style;
    int32_t curve, mesh;
    CVector size;
};

Parameters Read(const CExtrusionObject& o) {
    return {o.GetBevelDepth(),   o.GetBevelSides(),  o.GetBevelStyle(),
            o.GetCurveQuality(), o.GetMeshQuality(), o.GetSize()};
}

// The floats are compared exactly, which works because the values are stored and read back without
// arithmetic.
void ExpectParameters(const CExtrusionObject& o, const Parameters& p) {
    EXPECT_EQ(o.GetBevelDepth(), p.bevelDepth);
    EXPECT_EQ(o.GetBevelSides(), p.sides);
    EXPECT_EQ(o.GetBevelStyle(), p.style);
    EXPECT_EQ(o.GetCurveQuality(), p.curve);
    EXPECT_EQ(o.GetMeshQuality(), p.mesh);
    EXPECT_EQ(o.GetSize(), p.size);
}

TEST_F(ExtrusionObjectTest, DefaultsAndNoOpSetters) {
    Held<CExtrusionObject> o;
    ExpectParameters(*o, {0.03f, 2, 1, 3, 0, CVector(1, 1, 0.2)});
    EXPECT_TRUE(o->IsGeometryDirty());
    // A new object is dirty already; without this the check that the setters leave the mark alone
    // could not pass.
    o->ClearGeometryDirty();
    Codes listener;
    o->AddChangeListener(&listener);
    // Each setter is given the value the object already has. Such a call must do nothing at all:
    // no code sent, no dirty mark and no record, even inside an undo step.
    Step([&] {
        o->SetBevelDepth(0.03f);
        o->SetBevelSides(2);
        o->SetBevelStyle(1);
        o->SetCurveQuality(3);
        o->SetMeshQuality(0);
        o->SetSize(CVector(1, 1, 0.2));
        o->DisableBevelScaling();
    });
    EXPECT_TRUE(listener.codes.empty());
    EXPECT_FALSE(o->IsGeometryDirty());
    EXPECT_EQ(m_undo.GetRecordCount(), 0);
    o->EnableBevelScaling();
    EXPECT_TRUE(o->IsBevelScaling());
    EXPECT_TRUE(o->IsGeometryDirty());
    // The listener is declared after the object and is destroyed before it, so it has to be taken
    // off while both exist.
    o->RemoveChangeListener(&listener);
}

TEST_F(ExtrusionObjectTest, SettersRecordNotifyUndoAndRedo) {
    struct Case {
        const char* what;
        int code;
        std::function<void(CExtrusionObject&)> set;
    };
    const std::vector<Case> cases = {
        {"bevel depth", 2000, [](CExtrusionObject& o) { o.SetBevelDepth(0.15f); }},
        {"sides", 2001, [](CExtrusionObject& o) { o.SetBevelSides(0); }},
        {"style", 2002, [](CExtrusionObject& o) { o.SetBevelStyle(4); }},
        {"curve quality", 2003, [](CExtrusionObject& o) { o.SetCurveQuality(7); }},
        {"mesh quality", 2004, [](CExtrusionObject& o) { o.SetMeshQuality(15); }},
        {"size", 2005, [](CExtrusionObject& o) { o.SetSize(CVector(1, 1, 0.3)); }},
        // Repeated changes in one step merge into one record: undo goes back to the first value.
        {"merged style", 2002,
         [](CExtrusionObject& o) {
             o.SetBevelStyle(3);
             o.SetBevelStyle(5);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Held<CExtrusionObject> o;
        o->ClearGeometryDirty();
        const Parameters before = Read(*o);
        Codes listener;
        o->AddChangeListener(&listener);
        Step([&] { c.set(*o); });
        const Parameters after = Read(*o);
        // An ASSERT, because front() on an empty vector is undefined.
        ASSERT_FALSE(listener.codes.empty());
        // Only the first code is compared, so a setter may send further codes after its own.
        EXPECT_EQ(listener.codes.front(), c.code);
        EXPECT_TRUE(o->IsGeometryDirty());
        // One undo must restore all the parameters, not just the one that was set. In the merged
        // case style 1 goes to 3 and then 5: undo gives 1, redo gives 5.
        ASSERT_TRUE(UndoManager::Undo());
        ExpectParameters(*o, before);
        ASSERT_TRUE(UndoManager::Redo());
        ExpectParameters(*o, after);
        o->RemoveChangeListener(&listener);
        // The records are dropped before the object of this case goes, and the next case's undo
        // finds nothing but its own step.
        m_undo.RemoveAll();
        m_redo.RemoveAll();
    }
}

TEST_F(ExtrusionObjectTest, EffectiveBevelDepthAndScaling) {
    struct Case {
        uint32_t style, sides;
        float bevel;
        float expected;
    };
    // The depth of 0.2 limits the bevel. With sides 2 each end may take half, so 0.15 is cut to
    // 0.1 and 0.05 stays. With sides 1 the whole depth is free, and 0.3 is cut to 0.2. With sides
    // 0 the value 0.15 is under the limit. Style 0 has no bevel, whatever depth is set.
    for (const Case& c : std::vector<Case>{{1, 2, 0.15f, 0.1f},
                                           {1, 0, 0.15f, 0.15f},
                                           {1, 1, 0.3f, 0.2f},
                                           {0, 2, 0.15f, 0.0f},
                                           {3, 2, 0.05f, 0.05f}}) {
        CExtrusionObject o;
        o.SetBevelStyle(c.style);
        o.SetBevelSides(c.sides);
        o.SetBevelDepth(c.bevel);
        EXPECT_FLOAT_EQ(o.GetEffectiveBevelDepth(), c.expected) << c.style << " " << c.sides;
    }
    CExtrusionObject o;
    // The bevel depth grows with the size: 0.03 becomes 0.06 and 0.2 becomes 0.4. Doubling is
    // exact in binary floating point, so the size can be compared with equality.
    o.ScaleGeometry(2.0);
    EXPECT_EQ(o.GetSize(), CVector(2, 2, 0.4));
    EXPECT_FLOAT_EQ(o.GetBevelDepth(), 0.06f);
}

TEST_F(ExtrusionObjectTest, RecordsOfEveryVersion) {
    // Each setting differs from its default, so a field that was not stored or not read cannot
    // pass unnoticed.
    CExtrusionObject source;
    source.SetBevelDepth(0.07f);
    source.SetBevelSides(1);
    source.SetBevelStyle(5);
    source.SetCurveQuality(6);
    source.SetMeshQuality(12);
    source.SetSize(CVector(2, 3, 0.5));
    // Round trip.
    const Bytes stored = Store([&](KTArchive& ar) { source.Serialize(ar); });
    CExtrusionObject loaded;
    ASSERT_EQ(Load(stored, [&](KTArchive& ar) { loaded.Serialize(ar); }), 0);
    ExpectParameters(loaded, Read(source));

    // Records laid out field by field.
    const Bytes mesh = Store([&](KTArchive& ar) { source.CMeshObject::Serialize(ar); });
    // The layout starts with the version, as Serialize is called directly and no class name comes
    // before it. Bevel depth, sides and style follow the mesh part. Version 2 added the curve
    // quality before the size, and version 3 the mesh quality at the end.
    auto record = [&](uint32_t version) {
        ByteWriter w;
        w.U32(version).Append(mesh).F32(0.09f).U32(0).U32(2);
        if (version >= 2)
            w.I32(8);
        w.U32(1).F64(4).F64(5).F64(0.25);
        if (version >= 3)
            w.I32(9);
        return w.bytes();
    };
    struct Case {
        uint32_t version;
        int32_t curve, mesh;
    };
    // Fields that a version does not have keep the defaults: curve quality 3 and mesh quality 0
    // for version 1, mesh quality 0 for version 2.
    for (const Case& c : std::vector<Case>{{1, 3, 0}, {2, 8, 0}, {3, 8, 9}}) {
        SCOPED_TRACE(c.version);
        CExtrusionObject o;
        ASSERT_EQ(Load(record(c.version), [&](KTArchive& ar) { o.Serialize(ar); }), 0);
        ExpectParameters(o, {0.09f, 0, 2, c.curve, c.mesh, CVector(4, 5, 0.25)});
    }
    // The numbers just below and just above the accepted range of 1 to 3.
    for (uint32_t version : {0u, 4u}) {
        CExtrusionObject o;
        EXPECT_EQ(Load(record(version), [&](KTArchive& ar) { o.Serialize(ar); }),
                  KTArchiveException::badSchema);
    }
    // A truncated record ends with the archive's end-of-file cause.
    Bytes cut = record(3);
    // Six bytes take away the 4 of the mesh quality and the last 2 of the size's third number, so
    // reading stops in the middle of a field.
    cut.resize(cut.size() - 6);
    CExtrusionObject o;
    EXPECT_EQ(Load(cut, [&](KTArchive& ar) { o.Serialize(ar); }), KTArchiveException::endOfFile);
}

TEST_F(ExtrusionObjectTest, BuiltMeshIsClosed) {
    for (uint32_t style : {0u, 1u, 3u, 5u}) {
        SCOPED_TRACE(style);
        Outline outline;
        // Both squares run in the same direction; the inner one becomes a hole because it lies
        // inside the outer one, not because of how it was drawn.
        outline.Add(Square(0, 0, 2, 1)).Add(Square(0.5, 0.25, 1.5, 0.75));
        CExtrusionObject o;
        o.SetBevelStyle(style);
        o.SetSize(CVector(1, 1, 0.3));
        ASSERT_TRUE(o.BuildFromOutline(outline.list));
        EXPECT_FALSE(o.IsGeometryDirty());
        EXPECT_TRUE(o.GetMeshFlags() & CMeshObject::kNormalsValid);
        // The contours and their shared vertices are working data of the build and must be gone
        // when it has finished.
        EXPECT_TRUE(o.GetContours().empty());
        EXPECT_EQ(o.GetVertexArray().GetSize(), 0);
        const MeshCheck check = CheckMesh(o.GetVertices(), o.GetTriangles());
        // The remaining results of the check mean something only for a valid mesh, so the test
        // stops here otherwise.
        ASSERT_TRUE(check.valid);
        EXPECT_TRUE(check.closed);
        EXPECT_TRUE(check.outward);
        if (style == 0) {
            // The outline's area is 2 × 1 - 1 × 0.5 = 1.5, and at a depth of 0.3 the volume is
            // 0.45. A bevel changes the volume, so this plain product is compared for style 0
            // alone.
            EXPECT_NEAR(check.volume, 1.5 * 0.3, 1e-6);
        }
    }
    // Nothing to build: the mesh keeps its arrays.
    Outline empty;
    CExtrusionObject o;
    EXPECT_FALSE(o.BuildFromOutline(empty.list));
    EXPECT_EQ(o.GetTriangleCount(), 0);
}

} // namespace

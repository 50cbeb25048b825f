// Drawings laid out as DWG by the test writer and written with the same content by ezdxf as DXF: the
// DWG reader and the DXF reader fill the same drawing model, record by record, and the conversion
// makes the same framework meshes of both. Entities of layers that are off stay out of the
// comparison: the DWG reader leaves them out of every block, the DXF reader converts them without a
// material.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "import/framework/E3Services.h"
#include "import/framework/TSCENE3D.h"
#include "import/plugins/autocad/DwgReader.h"
#include "import/plugins/autocad/DxfReader.h"
#include "tests/import/AutocadTestSupport.h"
#include "tests/import/DwgTestWriter.h"

using namespace autocadtest;
using namespace dwgtest;

namespace {

// Handle of the model space block header. Next starts at 0x30, above this one and the 0x20 of
// paper space, so the handles it gives out cannot collide with them.
constexpr uint32_t kModel = 0x1F;
constexpr double kPi = 3.14159265358979323846;

// One drawing, as text records for the ezdxf script and as DWG objects.
class Twin {
public:
    // LWPOLYLINE has no fixed type number in DWG and is found through the class list. Class
    // numbers start at 500, so this single entry is the 500 that LwPolyline writes.
    Twin() {
        DwgClass lwpolyline;
        lwpolyline.name = "AcDbPolyline";
        lwpolyline.dxfName = "LWPOLYLINE";
        dwg.classes = {lwpolyline};
        dwg.Add(kModel, obj::BlockHeader(kModel, "*MODEL_SPACE"));
        dwg.Add(0x20, obj::BlockHeader(0x20, "*PAPER_SPACE"));
    }

    // Keeps the handle under the layer's name for the entities that follow. A layer has to be
    // declared before its first use, as the lookups use at(), which throws for an unknown name;
    // this includes "0", the default in On.
    void Layer(const std::string& name, int color, bool frozen = false, bool off = false) {
        uint32_t h = Next();
        m_layers[name] = h;
        dwg.Add(h, obj::Layer(h, name, color, frozen, off));
        m_records << "layer " << name << ' ' << color << ' ' << frozen << ' ' << off << '\n';
    }
    // Like a layer, a block must be declared before an entity names it as owner or an insert
    // refers to it. Its name is known as soon as this returns, so a block may also insert itself.
    void Block(const std::string& name, obj::Pt base) {
        uint32_t h = Next();
        m_blocks[name] = h;
        dwg.Add(h, obj::BlockHeader(h, name, base.x, base.y, base.z));
        m_records << "block " << name << ' ' << P(base) << '\n';
    }

    struct On {
        // "*" alone means model space, which the DWG side writes as owner handle 0. Other names,
        // even "*X1", are looked up among the blocks.
        std::string owner = "*";
        std::string layer = "0";
        // Colour 256 is AutoCAD's BYLAYER: the entity takes the colour of its layer.
        int color = 256;
    };

    // The pattern of the entity methods: take a handle, file the DWG object, then write the same
    // values as a text record. A value changed on one side only would make the two drawings
    // differ.
    void Line(const On& on, obj::Pt a, obj::Pt b, double thickness = 0, obj::Pt e = {0, 0, 1}) {
        uint32_t h = Next();
        Add(on, h, obj::Line(h, a, b, 0, 0, on.color, thickness, e));
        Record("line", on) << P(a) << ' ' << P(b) << ' ' << N(thickness) << ' ' << P(e) << '\n';
    }
    void Circle(const On& on, obj::Pt c, double r, double thickness = 0, obj::Pt e = {0, 0, 1}) {
        uint32_t h = Next();
        Add(on, h, obj::Circle(h, c, r, 0, 0, on.color, thickness, e));
        Record("circle", on) << P(c) << ' ' << N(r) << ' ' << N(thickness) << ' ' << P(e) << '\n';
    }
    // Angles are in radians on both sides. An end smaller than the start is allowed and means that
    // the arc passes through angle zero.
    void Arc(const On& on, obj::Pt c, double r, double start, double end, obj::Pt e = {0, 0, 1}) {
        uint32_t h = Next();
        Add(on, h, obj::Arc(h, c, r, start, end, 0, 0, on.color, e));
        Record("arc", on) << P(c) << ' ' << N(r) << ' ' << N(start) << ' ' << N(end) << ' ' << P(e) << '\n';
    }
    // The major axis is a vector from the centre, the ratio gives the minor axis from it, and
    // start and end are ellipse parameters in radians.
    void Ellipse(const On& on, obj::Pt c, obj::Pt major, double ratio, double start, double end,
                 obj::Pt e = {0, 0, 1}) {
        uint32_t h = Next();
        Add(on, h, obj::Ellipse(h, c, major, ratio, start, end, 0, e, on.color));
        Record("ellipse", on) << P(c) << ' ' << P(major) << ' ' << N(ratio) << ' ' << N(start) << ' '
                              << N(end) << ' ' << P(e) << '\n';
    }
    // The corners are flat, and the elevation supplies the z they share in the plane given by the
    // extrusion e. The array reference makes the compiler insist on four corners.
    void Solid(const On& on, const double (&corners)[4][2], double elevation, double thickness,
               obj::Pt e = {0, 0, 1}) {
        uint32_t h = Next();
        Add(on, h, obj::Solid(h, corners, elevation, 0, on.color, thickness, e));
        std::ostream& s = Record("solid", on) << N(elevation) << ' ' << N(thickness);
        for (const auto& c : corners)
            s << ' ' << N(c[0]) << ' ' << N(c[1]);
        s << ' ' << P(e) << '\n';
    }
    // Takes four corners in any case; a triangle is given by repeating the third one.
    void Face(const On& on, const obj::Pt (&c)[4]) {
        uint32_t h = Next();
        Add(on, h, obj::Face(h, c, 0, 0, on.color));
        std::ostream& s = Record("face", on);
        for (const obj::Pt& p : c)
            s << P(p) << ' ';
        s << '\n';
    }
    // The z of each point carries the bulge of the segment that starts there, not a height. The
    // height is the elevation, held once for the whole polyline.
    void Polyline2D(const On& on, const std::vector<obj::Pt>& xyb, bool closed, double elevation,
                    double thickness = 0, obj::Pt e = {0, 0, 1}) {
        uint32_t h = Next();
        Add(on, h, obj::Polyline2D(h, closed ? 1 : 0, elevation, thickness, e, 0, on.color));
        // The vertices are objects of their own with the handles that follow the polyline's, and
        // Seqend ends the run. Nothing else may be added in between.
        for (const obj::Pt& p : xyb) {
            uint32_t v = Next();
            dwg.Add(v, obj::Vertex2D(v, {p.x, p.y, 0}, p.z));
        }
        Seqend();
        std::ostream& s = Record("poly2d", on) << closed << ' ' << N(elevation) << ' ' << N(thickness)
                                                     << ' ' << P(e) << ' ' << xyb.size();
        for (const obj::Pt& p : xyb)
            s << ' ' << P(p);
        s << '\n';
    }
    // The first vertex also serves as the base point, so the list must not be empty. The flags are
    // 1 for an open line and 3 for a closed one, bit 2 marking the closing.
    void MLine(const On& on, double scale, uint32_t justification, bool closed,
               const std::vector<obj::MlVertex>& vertices, obj::Pt e = {0, 0, 1}) {
        uint32_t h = Next();
        Add(on, h,
            obj::MLine(h, scale, justification, vertices[0].position, e, closed ? 3 : 1, vertices, 0, 0,
                       on.color));
        std::ostream& s = Record("mline", on) << N(scale) << ' ' << justification << ' ' << closed << ' '
                                              << P(e) << ' ' << vertices.size();
        for (const obj::MlVertex& v : vertices)
            s << ' ' << P(v.position) << ' ' << P(v.direction) << ' ' << P(v.miter);
        s << '\n';
    }
    void Polyline3D(const On& on, const std::vector<obj::Pt>& points, bool closed) {
        uint32_t h = Next();
        Add(on, h, obj::Polyline3D(h, closed, 0, on.color));
        for (const obj::Pt& p : points) {
            uint32_t v = Next();
            // Vertices of 3D polylines, polygon meshes and polyfaces come from the same helper;
            // the first argument and the flags tell them apart: 11 with 32 here, 12 with 64 in
            // Mesh, 13 with 64 | 128 in Polyface.
            dwg.Add(v, obj::Vertex3D(11, v, p, 32));
        }
        Seqend();
        std::ostream& s = Record("poly3d", on) << closed << ' ' << points.size();
        for (const obj::Pt& p : points)
            s << ' ' << P(p);
        s << '\n';
    }
    // Quads, each with its own four vertices.
    void Polyface(const On& on, const std::vector<std::vector<obj::Pt>>& quads) {
        // The counts in the header assume four points per quad; a quad of another size would put
        // the count and the face indices out of step with the vertices.
        uint32_t h = Next();
        Add(on, h, obj::Polyface(h, uint32_t(quads.size() * 4), uint32_t(quads.size()), 0, on.color));
        std::ostream& s = Record("pface", on) << quads.size();
        for (const auto& q : quads)
            for (const obj::Pt& p : q) {
                uint32_t v = Next();
                dwg.Add(v, obj::Vertex3D(13, v, p, 64 | 128));
                s << ' ' << P(p);
            }
        // The faces follow after all the vertices and refer to them by position, counted from 1.
        // The second quad, i = 1, has first = 5 and so uses vertices 5, 6, 7 and 8.
        for (size_t i = 0; i < quads.size(); ++i) {
            uint32_t v = Next();
            int first = int(4 * i) + 1;
            dwg.Add(v, obj::FaceRecord(v, first, first + 1, first + 2, first + 3));
        }
        Seqend();
        s << '\n';
    }
    void Mesh(const On& on, uint32_t m, uint32_t n, bool closedM, bool closedN,
              const std::vector<obj::Pt>& points) {
        // 16 marks a polygon mesh, 1 adds closing in the M direction and 32 in the N direction, so
        // a mesh closed both ways has 49.
        uint32_t h = Next();
        Add(on, h, obj::Mesh(h, 16 | (closedM ? 1 : 0) | (closedN ? 32 : 0), m, n, 0, on.color));
        std::ostream& s = Record("mesh", on) << m << ' ' << n << ' ' << closedM << ' ' << closedN;
        // The points must number m * n, with the N index running fastest.
        for (const obj::Pt& p : points) {
            uint32_t v = Next();
            dwg.Add(v, obj::Vertex3D(12, v, p, 64));
            s << ' ' << P(p);
        }
        Seqend();
        s << '\n';
    }
    // The points are stored inside the entity, so it needs one handle and neither vertex objects
    // nor a Seqend.
    void LwPolyline(const On& on, const std::vector<obj::Pt2>& points, bool closed, double elevation,
                    double thickness, obj::Pt e = {0, 0, 1}) {
        uint32_t h = Next();
        Add(on, h, obj::LwPolyline(500, h, points, closed, 0, elevation, thickness, e, on.color));
        std::ostream& s = Record("lwpoly", on) << closed << ' ' << N(elevation) << ' ' << N(thickness)
                                                     << ' ' << P(e) << ' ' << points.size();
        for (const obj::Pt2& p : points)
            s << ' ' << N(p.x) << ' ' << N(p.y) << ' ' << N(p.bulge);
        s << '\n';
    }
    void Insert(const On& on, const std::string& block, const obj::InsertData& d) {
        uint32_t h = Next();
        // Does not go through Add: obj::Insert takes the block, layer and owner handles itself,
        // and Add would write references a second time.
        dwg.Add(h, obj::Insert(h, d, m_blocks.at(block), m_layers.at(on.layer),
                               on.owner == "*" ? 0 : m_blocks.at(on.owner), on.color));
        Record("insert", on) << block << ' ' << P(d.position) << ' ' << P(d.scale) << ' ' << N(d.rotation)
                             << ' ' << P(d.extrusion) << ' ' << d.columns << ' ' << d.rows << ' '
                             << N(d.columnSpacing) << ' ' << N(d.rowSpacing) << '\n';
    }

    std::string Records() const { return m_records.str(); }

    // Open to the tests, which build the DWG bytes from it once the drawing is complete.
    DwgFile dwg;

private:
    uint32_t Next() { return m_next++; }
    // The writer comes by value, so the layer and owner references are added to this copy before
    // it is filed under its handle.
    void Add(const On& on, uint32_t h, BitWriter w) {
        obj::Refs(w, m_layers.at(on.layer), on.owner == "*" ? 0 : m_blocks.at(on.owner));
        dwg.Add(h, w);
    }
    void Seqend() {
        uint32_t h = Next();
        dwg.Add(h, obj::Seqend(h, 0));
    }
    // Writes the fields common to the entity records and hands the stream back for the rest; the
    // caller ends the line. Fields are separated by blanks, so names must not contain any.
    std::ostream& Record(const char* kind, const On& on) {
        m_records << kind << ' ' << on.owner << ' ' << on.layer << ' ' << on.color << ' ';
        return m_records;
    }
    // 17 significant digits bring a double back exactly, so the script starts from the same
    // numbers as the DWG writer.
    static std::string N(double v) {
        char b[40];
        std::snprintf(b, sizeof b, "%.17g", v);
        return b;
    }
    static std::string P(const obj::Pt& p) { return N(p.x) + ' ' + N(p.y) + ' ' + N(p.z); }

    uint32_t m_next = 0x30;
    std::map<std::string, uint32_t> m_layers;
    std::map<std::string, uint32_t> m_blocks;
    std::ostringstream m_records;
};

// A record's words and numbers.
struct Values {
    // Names, kinds, counts and flags, which must match exactly.
    std::string words;
    // Coordinates, angles and sizes, which are compared with a tolerance.
    std::vector<float> numbers;

    Values& W(const std::string& w) {
        words += w + ' ';
        return *this;
    }
    Values& I(long long v) { return W(std::to_string(v)); }
    Values& F(float v) {
        numbers.push_back(v);
        return *this;
    }
    Values& P(const ACADPT3& p) { return F(p.x).F(p.y).F(p.z); }
    // Serves for sorting only. Three decimals hide most of the tiny differences between the
    // readers, so that equal records of both drawings tend to sort to the same place.
    std::string Key() const {
        std::string key = words;
        char b[24];
        for (float n : numbers) {
            std::snprintf(b, sizeof b, " %.3f", double(n));
            key += b;
        }
        return key;
    }
};

// The tolerance is 1e-5 for values up to 1 and relative to b above that: with b = 20 a difference
// of 2e-4 passes. A NaN on either side fails.
bool Near(float a, float b) {
    return std::fabs(a - b) <= 1e-5f * std::max(1.0f, std::fabs(b));
}

void ExpectSame(const Values& dwg, const Values& dxf, const std::string& what) {
    EXPECT_EQ(dwg.words, dxf.words) << what;
    // Ends this function before the loop could index past the shorter list. The calling test goes
    // on, as an ASSERT leaves only the function it stands in.
    ASSERT_EQ(dwg.numbers.size(), dxf.numbers.size()) << what << ": " << dwg.words;
    for (size_t i = 0; i < dwg.numbers.size(); ++i)
        EXPECT_TRUE(Near(dwg.numbers[i], dxf.numbers[i]))
            << what << ": " << dwg.words << " value " << i << " DWG " << dwg.numbers[i] << " DXF "
            << dxf.numbers[i];
}

std::string LayerName(const ACADLAYER* layer) {
    return layer && layer->name ? layer->name : "-";
}

// Turns an entity into a record that does not depend on pointers, so that two drawings can be
// compared. Both readers' entities pass through here, so the order of the values only has to be
// the same for both. A line gives kind, layer and colour as words and 3 + 3 + 3 + 1 = 10 numbers.
Values Describe(const ACADENTITY& e) {
    Values v;
    v.I(e.kind).W(LayerName(e.layer)).I(e.color);
    switch (e.kind) {
    case kAcadLine:
        v.P(e.line.start).P(e.line.end).P(e.line.extrusion).F(e.line.thickness);
        break;
    case kAcadCircle:
        v.P(e.circle.centre).F(e.circle.radius).F(e.circle.thickness).P(e.circle.extrusion);
        break;
    case kAcadArc:
        v.P(e.arc.centre)
            .F(e.arc.radius)
            .F(e.arc.thickness)
            .P(e.arc.extrusion)
            .F(e.arc.startAngle)
            .F(e.arc.endAngle);
        break;
    case kAcadEllipse:
        v.P(e.ellipse.centre).P(e.ellipse.majorAxis).P(e.ellipse.extrusion).F(e.ellipse.ratio);
        v.F(e.ellipse.startParam).F(e.ellipse.endParam);
        break;
    case kAcadSolid:
        v.F(e.solid.thickness).P(e.solid.extrusion);
        for (const ACADPT3& c : e.solid.corners)
            v.P(c);
        break;
    case kAcadFace:
        v.I(e.face.invisibleEdges);
        for (const ACADPT3& c : e.face.corners)
            v.P(c);
        break;
    case kAcadPolyline: {
        const ACADPOLYLINE& d = e.polyline;
        // The stored count goes in beside the vertices themselves, so a count that disagrees with
        // the list shows up too.
        v.I(d.vertexCount)
            .I(d.closed)
            .I(d.planar)
            .I(d.curveType)
            .P(d.extrusion)
            .F(d.elevation)
            .F(d.thickness);
        for (const ACADVERTEX* p = d.vertices; p; p = p->next)
            v.F(p->x).F(p->y).F(p->z).F(p->bulge);
        break;
    }
    case kAcadPolyface: {
        const ACADPOLYFACE& d = e.polyface;
        v.I(d.vertexCount).I(d.faceCount);
        for (const ACADVERTEX* p = d.vertices; p; p = p->next)
            v.F(p->x).F(p->y).F(p->z);
        // Indices and edge flags are words, because a face that points to a neighbouring vertex is
        // wrong, not nearly right.
        for (const ACADPFACEITEM* f = d.faces; f; f = f->next)
            v.I(f->index[0]).I(f->index[1]).I(f->index[2]).I(f->edgeFlags);
        break;
    }
    case kAcadMesh: {
        const ACADMESH& d = e.mesh;
        v.I(d.mCount).I(d.nCount).I(d.flags).I(d.vertexCount);
        for (const ACADVERTEX* p = d.vertices; p; p = p->next)
            v.F(p->x).F(p->y).F(p->z);
        break;
    }
    case kAcadMline: {
        const ACADMLINE& d = e.mline;
        v.F(d.scale).I(d.justification).P(d.basePoint).P(d.extrusion).I(d.vertexCount);
        for (const ACADMLVERTEX* p = d.vertices; p; p = p->next)
            v.P(p->position).P(p->direction).P(p->miter);
        break;
    }
    case kAcadLwPolyline: {
        const ACADLWPOLYLINE& d = e.lwpolyline;
        // Only the bits in 0x209 take part; a difference in other flag bits does not count.
        v.I(d.count).I(d.flags & 0x209).P(d.extrusion).F(d.elevation).F(d.thickness);
        for (const ACADPOINT2* p = d.points; p; p = p->next)
            v.F(p->x).F(p->y).F(p->bulge);
        break;
    }
    // Other kinds are compared by kind, layer and colour alone.
    default:
        break;
    }
    return v;
}

// Blocks are given by name, since the two drawings hold different pointers. Each drawing passes
// its own model space, which becomes "*" so that its name need not agree.
Values Describe(const ACADINSERT& i, const ACADBLOCK* modelSpace) {
    Values v;
    v.W(i.block && i.block->name ? i.block->name : "-");
    v.W(i.ownerBlock == modelSpace ? "*" : i.ownerBlock && i.ownerBlock->name ? i.ownerBlock->name : "-");
    v.W(LayerName(i.layer)).I(i.color).I(i.columns).I(i.rows);
    v.P(i.position).P(i.scale).F(i.rotation).P(i.extrusion).F(i.columnSpacing).F(i.rowSpacing);
    return v;
}

// Entities of the block whose layer is on.
std::vector<const ACADENTITY*> Placed(const ACADBLOCK* block) {
    std::vector<const ACADENTITY*> out;
    // An entity without a layer counts as visible. Frozen layers are kept, as only the on flag is
    // tested, and image definitions are left out. A null block gives an empty list.
    for (const ACADENTITY* e = block ? block->entities : nullptr; e; e = e->next)
        if ((!e->layer || e->layer->on) && e->kind != kAcadImageDef)
            out.push_back(e);
    return out;
}

// Entities are paired by position, so both readers must keep the order in which the drawing lists
// them. The size check comes first because a single missing entity would shift all the pairs after
// it.
void CompareBlocks(const ACADBLOCK* dwg, const ACADBLOCK* dxf, const std::string& name) {
    ASSERT_NE(dwg, nullptr) << name;
    ASSERT_NE(dxf, nullptr) << name;
    Values a, b;
    a.P(dwg->basePoint);
    b.P(dxf->basePoint);
    ExpectSame(a, b, name + " base point");
    auto dwgEntities = Placed(dwg), dxfEntities = Placed(dxf);
    ASSERT_EQ(dwgEntities.size(), dxfEntities.size()) << name;
    for (size_t i = 0; i < dwgEntities.size(); ++i)
        ExpectSame(Describe(*dwgEntities[i]), Describe(*dxfEntities[i]),
                   name + " entity " + std::to_string(i));
}

// Gives an empty string for a missing material or name, so faces without a material compare as
// equal.
const char* MaterialName(e3_MATERIAL* m) {
    return m && m->GetName() ? m->GetName() : "";
}

class DwgDxfTwins : public ::testing::Test {
protected:
    // Each test gets its own start and stop of the framework; the scenes in Compare live and die
    // between the two.
    void SetUp() override { StartFramework(); }
    void TearDown() override { StopFramework(); }

    // The ezdxf twin of the drawing, as DXF bytes; empty when the script failed.
    static std::string WriteDxf(const Twin& twin, const std::string& name) {
        // The process id keeps test programs that run at the same time out of each other's files.
        // Compare builds the same path again for the point listing.
        const std::string folder = std::string(KALVO_BINARY_DIR) + "/dwg-twins/" + std::to_string(getpid());
        std::filesystem::create_directories(folder);
        const std::string records = folder + "/" + name + ".records", dxf = folder + "/" + name + ".dxf";
        // The temporary stream closes at the end of this statement, so the records are completely
        // on disk before the script reads them.
        std::ofstream(records) << twin.Records();
        const std::string command = std::string("/usr/bin/python3 ") + KALVO_SOURCE_DIR +
                                    "/tests/import/dwg_twins.py '" + records + "' '" + dxf + "'";
        // An ASSERT cannot be used in a function that returns a value, so failure is passed on as
        // an empty string, which Compare turns into a failed test.
        if (std::system(command.c_str()) != 0)
            return "";
        return ReadFile(dxf);
    }

    // Runs the whole comparison for a finished twin: write both files, read both, then compare
    // layers, blocks, inserts, meshes and finally the points ezdxf reports. The name becomes part
    // of the file names, so tests in one process need different ones.
    void Compare(const Twin& twin, const std::string& name) {
        const std::string dxfBytes = WriteDxf(twin, name);
        ASSERT_FALSE(dxfBytes.empty()) << "ezdxf (python3-ezdxf) could not write the twin";
        const std::string dwgBytes = twin.dwg.Build().bytes;
        WriteSeed(name + ".dwg", dwgBytes, "dwg");

        // The scenes are declared before the streams and readers that point to them, so they are
        // destroyed last.
        TSCENE3D dxfScene, dwgScene;
        BytesStream dxfStream(dxfBytes), dwgStream(dwgBytes);
        E3_STREAM dxfWrapper(&dxfStream, false), dwgWrapper(&dwgStream, false);
        TDXF dxf(&dxfWrapper, &dxfScene);
        TDWG dwg(&dwgWrapper, &dwgScene);
        // The DXF side is read and converted by this one call. The DWG side takes separate steps
        // in a fixed order: read the objects, place the entities in their blocks, then convert
        // them.
        ASSERT_EQ(dxf.ReadDxf(), 1);
        ASSERT_EQ(dwg.ReadDrawing(), 1);
        ASSERT_EQ(dwg.PlaceEntities(), 1);
        // An object that could not be read would otherwise only show as a missing entity further
        // down.
        EXPECT_EQ(dwg.failedObjects, 0);
        dwg.ConvertByLayer();

        // Layers by name.
        std::vector<std::string> offLayers;
        for (int32_t i = 0; i < dwg.layers->GetCount(); ++i) {
            auto* l = static_cast<ACADLAYER*>(dwg.layers->At(i));
            ACADLAYER* other = dxf.FindLayer(l->name);
            ASSERT_NE(other, nullptr) << l->name;
            // In DXF a negative colour number says that the layer is off, so the sign is dropped
            // here and the state is compared through the on flag.
            EXPECT_EQ(l->color, std::abs(other->color)) << l->name;
            EXPECT_EQ(l->frozen, other->frozen) << l->name;
            EXPECT_EQ(l->on, other->on) << l->name;
            // Remembered for the object count below, where the two scenes are expected to differ
            // by these layers.
            if (!l->on)
                offLayers.push_back(l->name);
        }
        // Model space and the blocks of the drawing.
        CompareBlocks(dwg.modelSpace, dxf.modelSpace, "model space");
        for (int32_t i = 0; i < dwg.blocks->GetCount(); ++i) {
            auto* b = static_cast<ACADBLOCK*>(dwg.blocks->At(i));
            // Model space, paper space and anonymous blocks have names that start with "*" and are
            // not compared here. The content of anonymous blocks is still covered by the meshes
            // their inserts produce.
            if (b->name && b->name[0] != '*')
                CompareBlocks(b, dxf.FindBlock(b->name), b->name);
        }
        // The same inserts; the DXF file holds those of blocks before those of model space.
        std::vector<Values> dwgInserts, dxfInserts;
        for (ACADINSERT* i = dwg.inserts; i; i = i->nextInsert)
            dwgInserts.push_back(Describe(*i, dwg.modelSpace));
        for (ACADINSERT* i = dxf.inserts; i; i = i->nextInsert)
            dxfInserts.push_back(Describe(*i, dxf.modelSpace));
        // Checked before sorting, since the loop below pairs the two lists by index.
        ASSERT_EQ(dwgInserts.size(), dxfInserts.size());
        auto byKey = [](const Values& a, const Values& b) { return a.Key() < b.Key(); };
        std::sort(dwgInserts.begin(), dwgInserts.end(), byKey);
        std::sort(dxfInserts.begin(), dxfInserts.end(), byKey);
        for (size_t i = 0; i < dwgInserts.size(); ++i)
            ExpectSame(dwgInserts[i], dxfInserts[i], "insert " + std::to_string(i));

        // The same framework meshes, layer by layer.
        int32_t compared = 0;
        for (int32_t i = 0; i < dwgScene.objects->count; ++i) {
            auto* o = static_cast<TOBJ3D*>(static_cast<e3_GENERIC*>(dwgScene.objects->At(i)));
            const std::string objectName = o->GetName() ? o->GetName() : "";
            // Not a layer object, so it has no partner to look up and does not enter the count.
            if (objectName == "*MODEL_SPACE")
                continue;
            SCOPED_TRACE("object " + objectName);
            // Found by name, so the order of objects in the two scenes does not matter.
            TOBJ3D* r = ObjectNamed(dxfScene, objectName);
            ASSERT_NE(r, nullptr);
            // With equal counts the loops below can index both objects by the counts of one.
            ASSERT_EQ(o->vertexCount, r->vertexCount);
            ASSERT_EQ(o->faceCount, r->faceCount);
            ASSERT_EQ(o->polygonCount, r->polygonCount);
            // Vertices are paired by index, so both conversions must produce them in the same
            // order; the face indices below rely on that.
            for (uint32_t v = 0; v < o->vertexCount; ++v) {
                EXPECT_TRUE(Near(o->vertices[v].x, r->vertices[v].x) &&
                            Near(o->vertices[v].y, r->vertices[v].y) &&
                            Near(o->vertices[v].z, r->vertices[v].z))
                    << "vertex " << v;
            }
            for (uint32_t f = 0; f < o->faceCount; ++f) {
                for (int c = 0; c < 3; ++c)
                    EXPECT_EQ(o->faces[f].data.index[c], r->faces[f].data.index[c]);
                // Materials are compared by name, as each scene has its own material objects.
                EXPECT_STREQ(MaterialName(o->faces[f].data.material),
                             MaterialName(r->faces[f].data.material));
            }
            // Only the first two indices of a polygon are compared, against three for a face.
            for (uint32_t p = 0; p < o->polygonCount; ++p) {
                for (int c = 0; c < 2; ++c)
                    EXPECT_EQ(o->polygons[p].data.index[c], r->polygons[p].data.index[c]);
                EXPECT_STREQ(MaterialName(o->polygons[p].data.material),
                             MaterialName(r->polygons[p].data.material));
            }
            ++compared;
        }
        // Every DXF object is there, but those of layers that are off.
        int32_t dxfObjects = 0;
        for (int32_t i = 0; i < dxfScene.objects->count; ++i) {
            auto* o = static_cast<TOBJ3D*>(static_cast<e3_GENERIC*>(dxfScene.objects->At(i)));
            bool off = false;
            // An object is named after its layer, which is how those of switched-off layers are
            // recognised.
            for (const std::string& l : offLayers)
                off = off || l == o->GetName();
            dxfObjects += off ? 0 : 1;
        }
        // Each compared object was found by name in the DXF scene, so an equal count means that
        // none of the DXF objects is missing from the DWG scene.
        EXPECT_EQ(compared, dxfObjects);
        // Two empty scenes would agree in everything above.
        EXPECT_GT(compared, 0);

        // Every point ezdxf finds in the twin, blocks expanded, is a vertex of its layer's DWG object.
        const std::string folder = std::string(KALVO_BINARY_DIR) + "/dwg-twins/" + std::to_string(getpid());
        const std::string listing = folder + "/" + name + ".points";
        const std::string command = std::string("/usr/bin/python3 ") + KALVO_SOURCE_DIR +
                                    "/tests/import/dwg_twin_points.py '" + folder + "/" + name + ".dxf' > '" +
                                    listing + "'";
        // The listing comes from ezdxf's own reading of the DXF file, so this check does not
        // depend on either reader and catches an error that both might share.
        ASSERT_EQ(std::system(command.c_str()), 0) << "ezdxf could not read the twin";
        std::ifstream in(listing);
        std::string layer;
        double x, y, z;
        int32_t points = 0;
        // Each line holds a layer name and three coordinates, separated by blanks. Reading stops
        // at the first line that does not fit.
        while (in >> layer >> x >> y >> z) {
            ++points;
            TOBJ3D* o = ObjectNamed(dwgScene, layer);
            ASSERT_NE(o, nullptr) << layer;
            bool found = false;
            // Searches the whole object, since the points come in no order known here. The check
            // goes one way: vertices without a listed point are accepted.
            for (uint32_t v = 0; v < o->vertexCount && !found; ++v)
                found = Near(o->vertices[v].x, x) && Near(o->vertices[v].y, y) && Near(o->vertices[v].z, z);
            EXPECT_TRUE(found) << "ezdxf point " << layer << ' ' << x << ' ' << y << ' ' << z;
        }
        // An empty listing would skip the loop and prove nothing.
        EXPECT_GT(points, 0);
    }
};

} // namespace

TEST_F(DwgDxfTwins, EveryEntityKindReadsToTheSameModelAndMeshes) {
    Twin t;
    t.Layer("0", 7);
    t.Layer("LINES", 1);
    t.Layer("CURVES", 3);
    t.Layer("FACES", 5);
    t.Layer("POLY", 30);
    t.Layer("OFF", 2, false, true);
    t.Layer("FROZEN", 4, true);
    t.Line({"*", "LINES"}, {0, 0, 0}, {3, 4, 5});
    t.Line({"*", "LINES", 6}, {0, 0, 0}, {3, 0, 1}, 2);
    // This line must leave no trace in the DWG scene, while the one on the frozen layer is read
    // and converted like the rest.
    t.Line({"*", "OFF"}, {9, 9, 9}, {8, 8, 8});
    t.Line({"*", "FROZEN"}, {7, 7, 7}, {6, 6, 6});
    t.Circle({"*", "CURVES"}, {0, 0, 0}, 1);
    // The extrusion is a unit vector, 0.2304 + 0.36 + 0.4096 = 1, tilted against all three axes,
    // so the centre has to be converted from the entity's own coordinate system.
    t.Circle({"*", "CURVES", 140}, {1, 2, 3}, 2, 1.5, {0.48, 0.6, 0.64});
    // Runs from 350 to 10 degrees, 20 degrees across zero, so the end angle is smaller than the
    // start.
    t.Arc({"*", "CURVES"}, {0, 0, 0}, 2, 350 * kPi / 180, 10 * kPi / 180);
    t.Arc({"*", "CURVES"}, {1, 1, 1}, 1.5, 0, kPi / 2, {0, -0.6, 0.8});
    t.Ellipse({"*", "CURVES"}, {1, 2, 0}, {3, 0, 0}, 0.5, 0, kPi);
    // The major axis is perpendicular to the extrusion, as 1.6 * 0.48 - 1.2 * 0.64 = 0, and has
    // length 2; the ratio makes the minor axis 0.8.
    t.Ellipse({"*", "CURVES", 15}, {2, -1, 3}, {1.6, 0, -1.2}, 0.4, 1, 4, {0.48, 0.6, 0.64});
    // A SOLID lists its corners crosswise: the third lies opposite the first edge's start, not
    // next along the outline.
    const double corners[4][2] = {{0, 0}, {2, 0}, {0, 2}, {2, 2}};
    t.Solid({"*", "FACES"}, corners, 1, 0);
    t.Solid({"*", "FACES", 10}, corners, 0.5, 2, {0, 0.6, 0.8});
    // The repeated last corner makes this face a triangle.
    t.Face({"*", "FACES"}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 1}, {0, 1, 1}});
    t.Face({"*", "FACES", 12}, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0.5}, {0, 1, 0}});
    // A bulge is the tangent of a quarter of the arc's angle. 0.5 gives about 106 degrees, and -1
    // a half circle that runs clockwise from (4, 3) to (0, 3).
    t.Polyline2D({"*", "POLY"}, {{0, 0, 0.5}, {4, 0, 0}, {4, 3, -1}, {0, 3, 0}}, true, 0.75);
    t.Polyline2D({"*", "POLY", 20}, {{0, 0, 0}, {2, 0, 1}, {2, 2, 0}}, false, 0, 0, {0.48, 0.6, 0.64});
    t.Polyline2D({"*", "POLY", 22}, {{0, 0, 0}, {3, 0, 0.5}, {3, 1, 0}, {0, 1, 0}}, true, 0.25, 1.5);
    t.Polyline3D({"*", "POLY"}, {{0, 0, 0}, {1, 0, 1}, {1, 1, 2}, {0, 1, 3}}, false);
    t.Polyline3D({"*", "POLY", 21}, {{0, 0, 0}, {1, 0, 1}, {1, 1, 2}}, true);
    t.Polyface({"*", "FACES"},
               {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}});
    std::vector<obj::Pt> grid;
    // Three rows of four points, M outside and N inside, as Mesh expects; the sine keeps the
    // surface from being flat.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            grid.push_back({double(j), double(i), std::sin(i + j)});
    t.Mesh({"*", "FACES"}, 3, 4, false, false, grid);
    t.Mesh({"*", "FACES", 50}, 3, 4, true, true, grid);
    // The last vertex has a bulge too, so the closing segment back to (0, 0) is an arc: -0.4142 is
    // about the tangent of 22.5 degrees, a quarter circle.
    t.LwPolyline({"*", "POLY"}, {{0, 0, 0}, {2, 0, 1}, {2, 2, 0}, {0, 2, -0.4142}}, true, 1.5, 0,
                 {0.48, 0.6, 0.64});
    t.LwPolyline({"*", "POLY", 90}, {{0, 0, 0}, {3, 0, 0}, {3, 1, 0.5}, {0, 1, 0}}, true, 0, 1.5);
    // Component of a unit vector at 45 degrees, used for the directions and miters below.
    const double r = std::sqrt(0.5);
    t.MLine({"*", "POLY"}, 1, 1, false,
            {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{4, 0, 0}, {r, r, 0}, {-r, r, 0}}, {{6, 2, 0}, {r, r, 0}, {-r, r, 0}}});
    t.MLine({"*", "POLY", 40}, 2.5, 0, true,
            {{{0, 0, 1}, {1, 0, 0}, {-r, r, 0}}, {{3, 0, 1}, {0, 1, 0}, {-r, -r, 0}}, {{3, 3, 1}, {-r, -r, 0}, {r, 0, 0}}},
            {0, 0.6, 0.8});

    // Blocks with inserts, a MINSERT and a nested insert.
    t.Layer("BL", 7);
    t.Layer("INS", 3);
    // The base point is the spot of the block that lands on the insert's position. With insert a,
    // the line's end (1, 2, 0) becomes (0, 2, 0) relative to it, the x scale leaves that
    // unchanged, and the turn by 30 degrees and the shift by 10 put it at about (9, 1.732, 0).
    t.Block("B1", {1, 0, 0});
    t.Line({"B1", "BL", 7}, {0, 0, 0}, {1, 2, 0});
    t.Circle({"B1", "BL"}, {0, 0, 0}, 0.5);
    obj::InsertData a;
    a.position = {10, 0, 0};
    a.scale = {2, 1, 1};
    a.rotation = kPi / 6;
    t.Insert({"*", "INS"}, "B1", a);
    obj::InsertData b;
    b.position = {0, 10, 2};
    b.rotation = kPi / 4;
    b.extrusion = {0, 0.6, 0.8};
    t.Insert({"*", "INS", 6}, "B1", b);
    t.Block("B2", {0, 0, 0});
    t.Face({"B2", "BL"}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}});
    obj::InsertData m;
    m.position = {20, 20, 0};
    m.rotation = 15 * kPi / 180;
    // 2 columns and 3 rows make six copies; the farthest is offset by (3, 8) before the grid turns
    // by 15 degrees with the insert.
    m.columns = 2;
    m.rows = 3;
    m.columnSpacing = 3;
    m.rowSpacing = 4;
    t.Insert({"*", "INS"}, "B2", m);
    // Declared before B3, because Insert looks up the handle of the block it places.
    t.Block("B4", {0, 0, 0});
    t.Line({"B4", "LINES"}, {0, 0, 0}, {0, 0, 1});
    t.Block("B3", {0, 0, 0});
    obj::InsertData inner;
    inner.position = {1, 1, 0};
    inner.scale = {2, 2, 2};
    inner.rotation = kPi / 2;
    t.Insert({"B3", "0"}, "B4", inner);
    // The two placements combine: the top of B4's line, (0, 0, 1), goes to (1, 1, 2) through the
    // inner insert and to about (-4.189, -3.842, -3) through this one.
    obj::InsertData outer;
    outer.position = {-5, -5, -5};
    outer.rotation = 10 * kPi / 180;
    t.Insert({"*", "INS"}, "B3", outer);
    t.Insert({"*", "FROZEN"}, "B1", outer);

    Compare(t, "kinds");
}

namespace {

// The kinds a drawing's anonymous blocks (*X hatches and groups, *T tables) hold, placed through their
// inserts, and a block that inserts itself: the conversion places it once and skips the inner insert,
// on both paths alike.
TEST_F(DwgDxfTwins, AnonymousBlocksAndASelfInsertingBlockReadAsTheirTwins) {
    Twin t;
    t.Layer("0", 7);
    t.Layer("ANON", 1);
    t.Layer("FACES", 5);
    t.Layer("SELF", 3);
    // Both names start with "*", so Compare passes over the blocks themselves and checks them
    // through their inserts and meshes.
    for (const char* name : {"*X1", "*T2"}) {
        t.Block(name, {0.5, 0, 0});
        t.Line({name, "ANON"}, {0, 0, 0}, {2, 1, 0});
        t.Circle({name, "ANON"}, {1, 1, 0}, 0.75);
        t.Arc({name, "ANON"}, {0, 0, 0}, 1.5, 0, 3 * kPi / 4);
        const double corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        t.Solid({name, "FACES"}, corners, 0.25, 0);
        t.Face({name, "FACES"}, {{0, 0, 0}, {1, 0, 0}, {1, 1, 1}, {0, 1, 0}});
    }
    obj::InsertData x;
    x.position = {5, 5, 0};
    x.rotation = kPi / 3;
    t.Insert({"*", "0"}, "*X1", x);
    obj::InsertData table;
    table.position = {-4, 2, 1};
    table.scale = {1.5, 1.5, 1.5};
    t.Insert({"*", "0"}, "*T2", table);
    t.Block("LOOP", {0, 0, 0});
    t.Line({"LOOP", "SELF"}, {0, 0, 0}, {1, 0, 0});
    obj::InsertData inner;
    inner.position = {2, 0, 0};
    // The line of LOOP is expected once, from (0, -6, 0) to (1, -6, 0). The copy that this insert
    // would place 2 further along x is the one to be skipped.
    t.Insert({"LOOP", "SELF"}, "LOOP", inner);
    obj::InsertData outer;
    outer.position = {0, -6, 0};
    t.Insert({"*", "SELF"}, "LOOP", outer);

    Compare(t, "anonymous");
}

// A chain of a thousand blocks, each inserting the next: DWG and DXF alike expand it to the nesting
// limit and say so; the copies cut short anywhere are refused with nothing converted.
TEST_F(DwgDxfTwins, ADeepChainOfBlocksStopsAtTheLimitAndCutCopiesAreRefused) {
    Twin t;
    t.Layer("0", 7);
    t.Layer("FACES", 5);
    constexpr int kDepth = 1000;
    // Built from the end of the chain, so that the block each one inserts already has a handle.
    for (int i = kDepth - 1; i >= 0; --i) {
        const std::string name = "N" + std::to_string(i);
        t.Block(name, {0, 0, 0});
        t.Face({name, "FACES"}, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
        // The last block, N999, holds only its face and ends the chain.
        if (i + 1 < kDepth) {
            obj::InsertData next;
            // Each level moves its face by 1 in x, so the copies do not coincide and the vertices
            // show how deep the expansion went.
            next.position = {1, 0, 0};
            t.Insert({name, "FACES"}, "N" + std::to_string(i + 1), next);
        }
    }
    t.Insert({"*", "FACES"}, "N0", obj::InsertData());
    Compare(t, "chain");

    const std::string bytes = t.dwg.Build().bytes;
    const DwgRead whole = ReadDwg(bytes);
    // Reaching the nesting limit is reported but is not a failure: the read succeeds and keeps
    // what was placed up to there.
    ASSERT_EQ(whole.result, 1);
    EXPECT_TRUE(whole.Reported("nested too deeply"));
    EXPECT_GE(whole.ObjectCount(), 1);
    // The cuts range from an empty file and a bare beginning to a file that lacks only its last 8
    // bytes.
    for (const size_t cut : {size_t(0), size_t(20), bytes.size() / 4, bytes.size() / 2, bytes.size() - 64,
                             bytes.size() - 8}) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const DwgRead read = ReadDwg(bytes.substr(0, cut));
        EXPECT_EQ(read.result, 0);
        // A refused drawing must not leave a partly converted scene behind.
        EXPECT_EQ(read.ObjectCount(), 0);
    }
}

} // namespace

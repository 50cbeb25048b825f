// Arbitrary bytes as glyph data: the first byte picks the reader — a native glyph outline buffer
// built into an outline (then every contour flattened and turned into a bezier path), a glyph
// contour record, or a font record — and the rest is its input.
//
// KALVO_GLYPH_WRITE_SEEDS=<folder> writes seed inputs into the folder and exits.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/KTFile.h"
#include "foundation/UndoManager.h"
#include "geometry/CBezierPath.h"
#include "geometry/CFontData.h"
#include "geometry/CTTPath.h"
#include "geometry/KTPathVertex.h"

namespace {

void UseOutline(CTTOutline& outline) {
    for (KTPosition pos = outline.GetHeadPosition(); pos;) {
        KTPath* path = outline.GetPath(pos);
        // GetNext moves pos on in place, so the contour has to be fetched before this call.
        outline.GetNext(pos);
        KTPathVertexArray vertices;
        path->AppendVertices(vertices, 0);
        if (CBezierPath* bezier = path->CreateBezierPath()) {
            // Taking a reference and giving it back is how the new path is let go.
            bezier->AddRef();
            bezier->Release();
        }
    }
}

// Appends the low bytes of v, least significant first: 500u << 16 in 4 bytes becomes 00 00 F4 01.
// A count above 4 would shift past the width of v.
void Put(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

void WriteSeeds(const char* folder) {
    auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        if (FILE* out = std::fopen((std::string(folder) + "/" + name).c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
        }
    };
    // A square with a quadratic side, in font units of 1000 per em.
    std::vector<uint8_t> outline{0};
    const size_t start = outline.size();
    // Placeholder for the record's size, filled in once all its points are written.
    Put(outline, 0, 4);
    Put(outline, 24, 4);
    Put(outline, 0, 4), Put(outline, 0, 4);
    // The second value is the number of points that follow, here two and in the next run three; it
    // must match the coordinate pairs written after it.
    Put(outline, 1, 2), Put(outline, 2, 2);
    Put(outline, 0, 4), Put(outline, 500u << 16, 4);
    Put(outline, 500u << 16, 4), Put(outline, 500u << 16, 4);
    Put(outline, 2, 2), Put(outline, 3, 2);
    Put(outline, 700u << 16, 4), Put(outline, 250u << 16, 4);
    Put(outline, 600u << 16, 4), Put(outline, 0, 4);
    Put(outline, 300u << 16, 4), Put(outline, 0, 4);
    const uint32_t size = uint32_t(outline.size() - start);
    // The size covers the whole record including this field but not the selector byte: 16 + 20 +
    // 28 = 64, stored low byte first.
    for (int i = 0; i < 4; ++i)
        outline[start + size_t(i)] = uint8_t(size >> (8 * i));
    write("outline_buffer", outline);

    auto archived = [&](const std::string& name, uint8_t kind, KTObject& object) {
        KTMemoryFile file(1024);
        {
            KTArchive ar(&file, KTArchive::store | KTArchive::bNoFlushOnDelete);
            // Written through the archive ahead of the record, so it lands as the first byte of
            // the file, where the fuzz target looks for its selector.
            ar.WriteByte(kind);
            object.Serialize(ar);
            ar.Close();
        }
        // The length is taken before Detach hands the buffer over; from then on this function must
        // free it, after the copy is made.
        const int64_t length = file.Seek(0, KTFile::end);
        uint8_t* data = static_cast<uint8_t*>(file.Detach());
        write(name, std::vector<uint8_t>(data, data + length));
        std::free(data);
    };
    CTTOutline built;
    // Builds from the seed above without its selector byte; its first contour becomes the archived
    // seed, which is left out if nothing was built.
    built.Build(outline.data() + 1, uint32_t(outline.size() - 1), 1000.0f, 4);
    if (!built.IsEmpty())
        archived("contour_record", 1, *built.GetPath(built.GetHeadPosition()));
    platform::EnumLogFontRecord description;
    description.logFont.SetFaceName("DejaVu Sans");
    description.SetFullName("DejaVu Sans");
    platform::NewTextMetricRecord metrics;
    metrics.sizeEM = 2048;
    CFontData font(&description, &metrics, -1);
    archived("font_record", 2, font);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* folder = std::getenv("KALVO_GLYPH_WRITE_SEEDS")) {
        KTUndoSuppressor suppress;
        WriteSeeds(folder);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    // Declared ahead of the switch so that it outlives the outlines, paths and fonts made in the
    // cases.
    KTUndoSuppressor suppress;
    switch (data[0] % 3) {
    case 0: {
        CTTOutline outline;
        // The same outline is built twice, so the second pass also covers Build on an object that
        // may already hold contours.
        for (uint8_t steps : {uint8_t(0), uint8_t(7)}) {
            outline.Build(data + 1, uint32_t(size - 1), 1000.0f, steps);
            UseOutline(outline);
        }
        break;
    }
    // Selectors 1 and 2 share the archive set-up. The path and font are declared after the archive
    // and outside the try block, so they outlive a failed read and are destroyed before the
    // archive.
    default: {
        KTMemoryFile file(const_cast<uint8_t*>(data + 1), size - 1, 0);
        KTArchive ar(&file, KTArchive::load | KTArchive::bNoFlushOnDelete);
        CTTPath path;
        CFontData font;
        try {
            if (data[0] % 3 == 1) {
                // An exception here skips the flattening and conversion, so only a contour whose
                // load completed is used; the font lookup below follows the same rule.
                path.Serialize(ar);
                KTPathVertexArray vertices;
                path.AppendVertices(vertices, 0);
                if (CBezierPath* bezier = path.CreateBezierPath()) {
                    bezier->AddRef();
                    bezier->Release();
                }
            } else {
                font.Serialize(ar);
                FindInstalledFont(font);
            }
        } catch (KTException* e) {
            e->Delete();
        }
        break;
    }
    }
    return 0;
}

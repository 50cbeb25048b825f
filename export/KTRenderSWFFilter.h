#pragma once
// KTRenderSWFFilter: writes the vector movie as a Flash SWF file ("FWS") or, with the KLVT option bit,
// as a KLVT file ("TVL"), the program's intermediate vector file. The file image is built in memory and
// written in one piece when the export ends. Definitions are scaled by the movie scale and placements
// divide it out again. A value that does not fit its field fails the export with a text. A SWF file gets
// an HTML page and a script file beside it.

#include "export/KTBitWriter.h"
#include "export/KTRenderExportFilter.h"
#include "movie/KTFixedMatrix.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

class KTColorTransform;
class KTFillStyle;
class KTLineStyle;
class KTPtrArray;
class KTRenderBitmapDef;
class KTRenderEdge;
class KTRenderEdgeMap;
struct KTColorRGBA;
class KTIntPoint;
class KTIntRect;

class KTRenderSWFFilter : public KTRenderExportFilter {
public:
    static constexpr uint8_t kDefaultVersion = 5;
    // Tag codes.
    static constexpr uint16_t kTagEnd = 0;
    static constexpr uint16_t kTagShowFrame = 1;
    static constexpr uint16_t kTagSetBackgroundColor = 9;
    static constexpr uint16_t kTagDefineBitsJPEG2 = 21;
    static constexpr uint16_t kTagPlaceObject2 = 26;
    static constexpr uint16_t kTagRemoveObject2 = 28;
    static constexpr uint16_t kTagDefineShape3 = 32;
    static constexpr uint16_t kTagDefineBitsJPEG3 = 35;
    // The script file the page uses, written into the movie's folder.
    static constexpr const char* kScriptFileName = "KTRunSWFContent.js";

    KTRenderSWFFilter();
    ~KTRenderSWFFilter() override = default;

    void SetVersion(uint8_t version) { m_swfVersion = version; }

    int MeasureFrame(KTRenderer* movie, int32_t frame, bool useMovieScale) override;
    bool DefineShape(KTRenderShapeDef* shape, const KTRenderPlaceObject* place) override;
    // Sprites are not exported.
    bool DefineSprite(KTRenderSpriteDef*, const KTRenderPlaceObject*) override { return true; }
    bool EndExport() override;
    bool BeginExport(KTRenderer* movie, const char* path, int32_t frameCount) override;
    bool EndMovie() override;
    bool EndFrame() override;
    bool PlaceObject(const KTRenderPlaceObject& tag) override;
    bool RemoveObject(const KTRenderRemoveObject& tag) override;

    // The page and the script beside a written SWF file; false when either cannot be written.
    bool WriteHTMLPage(const char* swfPath);

    // Primitive encodings into the file image.
    void WriteBits(int64_t value, int n);
    void WriteU8(uint32_t v);
    void WriteU16(uint32_t v);
    void WriteU32(uint32_t v);
    void WriteBytes(const uint8_t* bytes, size_t count);
    void WriteRect(const KTIntRect& r);
    void WriteMatrix(const KTFixedMatrix& m);
    void WriteRGB(uint32_t colorRGBA);
    void WriteRGBA(const KTColorRGBA& c);
    void WriteColorTransform(const KTColorTransform& cx);
    void WriteString(const char* text);
    void Align();
    void BeginTag(uint16_t code);
    void EndTag();
    // A fresh image with the header space (8 bytes) and nothing else.
    void ResetBuffer();

    // The image written so far: position bytes, plus the partly used byte.
    const uint8_t* GetData() const { return m_buffer.data(); }
    size_t GetSize() const { return m_position + (m_bitPosition > 0 ? 1 : 0); }
    // Whether a value did not fit its field since the buffer was reset (the error text tells which).
    bool HasOverflow() const { return m_overflow; }

    static int SignedBitCount(int64_t v) { return ::SignedBitCount(v); }
    static int UnsignedBitCount(uint64_t v) { return ::UnsignedBitCount(v); }

    uint8_t m_swfVersion = kDefaultVersion;
    int m_jpegQuality = 80;

protected:
    // Writes the finished image to the output stream; the count written.
    virtual size_t WriteFileBytes(FILE* stream, const uint8_t* bytes, size_t count);

private:
    void Reserve(size_t bytes);
    // Fails the export (once) and marks the image unusable.
    void Overflow(uint32_t stringId, long long value);
    // Checks that v fits n signed bits of a field (n at most maxBits).
    int CheckedBits(int n, int maxBits, long long value);
    void SetScale(double scale);
    KTFixedMatrix PlacementMatrix(const KTFixedMatrix& m) const;
    uint16_t CharacterId(int32_t id);

    // Shapes (in KTRenderSWFShape.cpp).
    bool WriteBitmap(KTRenderBitmapDef& bitmap);
    void WriteStyleArrays(const KTPtrArray& fills, const KTPtrArray& lines);
    void WriteStyleCount(int count);
    void WriteStyleChange(bool move, const KTIntPoint* to, int fill0, int fill1, int line);
    bool StartPath(KTRenderEdge& e, const KTRenderShapeDef& shape);
    bool ContinuePath(KTRenderEdge& e, const KTRenderEdge& previous, const KTRenderShapeDef& shape);
    void WriteEdgeTo(const KTRenderEdge& e, bool forward, const KTRenderShapeDef& shape);
    void WriteStraight(int64_t x, int64_t y);
    void WriteCurve(int64_t cx, int64_t cy, int64_t x, int64_t y, int depth);
    KTIntPoint ScaledPoint(const KTRenderShapeDef& shape, uint32_t index) const;

    std::vector<uint8_t> m_buffer;
    size_t m_position = 8;
    int m_bitPosition = 0;
    uint16_t m_frameCount = 0;
    size_t m_tagStart = 0;
    KTFixedMatrix m_scaleMatrix;
    int32_t m_scale = KTFixedMatrix::kOne; // the movie scale in 16.16
    int m_fillBits = 0;
    int m_lineBits = 0;
    int m_fillCount = 0;
    int m_lineCount = 0;
    int m_currentFill0 = 0;
    int m_currentFill1 = 0;
    int m_currentLine = 0;
    int64_t m_penX = 0; // the pen of the open shape, scaled twips
    int64_t m_penY = 0;
    bool m_overflow = false;
};

// String resources of the SWF writer's messages.
enum KTSWFString : uint32_t {
    kSWFFrameCount = 17110,
    kSWFCharacterId = 17111,
    kSWFDepth = 17112,
    kSWFFileTooLarge = 17113,
    kSWFStyleCount = 17114,
    kSWFFieldTooWide = 17115,
    kSWFBitmapFailed = 17116,
    kSWFFrameRate = 17117,
    kSWFFieldValue = 17118,
};

#pragma once
// KTRenderSVGFilter: writes the vector movie as one SVG document. Every shape is defined once and every
// frame is a group that shows the whole display list at that frame, each object through its place
// matrix and colour transform (a transformed object uses a copy of its shape in the transformed
// colours), masks as clip paths. Bitmap fills are patterns of the embedded picture. Several frames are
// animated by SMIL animate elements or, with the script-animation word, by a script that an HTML page beside
// the document starts. The document can be gzipped in place. Text files get CR LF line ends; the document is
// built in memory and written when the export ends.

#include "export/KTExportStyles.h"
#include "export/KTRenderDisplayListFilter.h"
#include "export/KTShapeOutline.h"
#include "movie/KTRenderControlTag.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class KTRenderSVGFilter : public KTRenderDisplayListFilter, private KTOutlineSink {
public:
    KTRenderSVGFilter() = default;
    ~KTRenderSVGFilter() override = default;

    bool BeginExport(KTRenderer* movie, const char* path, int32_t frameCount) override;
    bool EndExport() override;
    bool BeginFrame() override;
    bool EndFrame() override;
    bool DefineShape(KTRenderShapeDef* shape, const KTRenderPlaceObject* place) override;

    // The gzip form of data (level 9); false when zlib fails.
    static bool CompressOutput(const std::string& data, std::string& compressed);
    // The page for script animation: the document's path without its "svg" or "svgz" extension, plus
    // ".html".
    static std::string HtmlPagePath(const std::string& svgPath);
    // The page's text (LF line ends): the document shown by an embed element of the movie's size.
    std::string HtmlPage(const std::string& svgPath) const;
    // Writes the page beside the document at svgPath (CR LF line ends) through a temporary file that
    // replaces the target only when it is complete; false with the reason in the error text.
    bool WriteHtmlPage(const char* svgPath);

    int32_t m_noCompression = 0;   // 0: the finished file is gzipped
    int32_t m_scriptAnimation = 0; // 1: script animation with an HTML page, 0: SMIL
    KTString m_generatorText;

private:
    void FillPath(const KTOutline& outline, const KTFillStyle& style) override;
    void StrokePath(const KTOutline& outline, const KTLineStyle& style) override;
    void WritePoints(std::string& out, const KTOutline& outline) const;
    // The place matrix as an SVG transform, the movie's origin at the top left.
    std::string MatrixText(const KTFixedMatrix& m) const;
    // The id of the shape's definition in the colours of the transform, written on first use.
    std::string DefinitionFor(KTRenderShapeDef& shape, const KTColorTransform& cx);
    // The mask's fill area as a clip path into out.
    void WriteClipPath(std::string& out, const std::string& id, KTRenderShapeDef* shape,
                       const KTFixedMatrix& matrix);
    bool ScriptAnimated() const { return m_frameCount > 1 && m_scriptAnimation == 1; }

    int32_t m_frameGroup = 0;
    int32_t m_frameCount = 0;
    int32_t m_left = 0, m_top = 0, m_right = 0, m_bottom = 0; // the movie rectangle in pixels
    int32_t m_gradientCounter = 0;
    int32_t m_frameRate = 12;
    bool m_open = false;
    std::string m_document;
    std::string m_defs;  // shape definitions met during the current frame
    std::string m_frame; // the current frame group
    std::map<int32_t, bool> m_definedShapes;
    std::map<std::pair<int32_t, std::array<int32_t, 8>>, std::string> m_variants; // transformed copies
    KTExportStyles m_styles;
    std::string* m_out = &m_defs;          // where the tracer's paths go
    const KTFixedMatrix* m_clip = nullptr; // tracing a mask: its place matrix
    int32_t m_patternCounter = 0;
    SafeSaveFile m_pageFile;
};

// String resources of the SVG writer's messages.
enum KTSVGString : uint32_t {
    kSVGCompressFailed = 17140,
};

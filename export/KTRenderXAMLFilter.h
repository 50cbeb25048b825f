#pragma once
// KTRenderXAMLFilter: writes the vector movie as a XAML document in one of two forms. The canvas form
// (m_target 0) holds one Canvas of Paths per frame, animated by a storyboard on the frames' opacity, with
// an HTML page beside it that embeds the document in a Silverlight object. The drawing-image form
// (m_target 1) holds keyed brush and pen resources and one DrawingGroup per frame shown by a DrawingImage,
// animated by discrete key frames. Every frame shows the whole display list, each object through its
// place matrix (so strokes scale with it) and colour transform; masks clip the objects above them. Bitmap
// fills are ImageBrushes of PNG pictures written beside the document. Fill loops are widened by half a pixel
// against the seams of antialiased neighbours. The document is built in memory and written beside its target
// when the export ends; a failed or cancelled export leaves no file.

#include "export/KTExportStyles.h"
#include "export/KTFrameFiles.h"
#include "export/KTRenderDisplayListFilter.h"
#include "export/KTShapeOutline.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

class KTFillStyle;
class KTLineStyle;

class KTRenderXAMLFilter : public KTRenderDisplayListFilter, private KTOutlineSink {
public:
    KTRenderXAMLFilter() = default;
    ~KTRenderXAMLFilter() override = default;

    bool BeginExport(KTRenderer* movie, const char* path, int32_t frameCount) override;
    bool BeginMovie() override;
    bool EndMovie() override;
    bool BeginFrame() override;
    bool EndFrame() override;
    bool EndExport() override;

    // Moves the first count - 1 points (a closed loop whose last point repeats the first) outwards by
    // half a pixel along their mitred corner normals; the last point follows the first.
    static void WidenLoop(float* x, float* y, int count);
    // "h:m:s" of a time in seconds.
    static std::string TimeValue(double seconds);

    int32_t m_target = 0; // 0 canvas form, 1 drawing-image form
    bool m_loop = false;
    KTString m_rootName = "Canvas";

private:
    void Line(int indent, const std::string& text);
    void FillPath(const KTOutline& outline, const KTFillStyle& style) override;
    void StrokePath(const KTOutline& outline, const KTLineStyle& style) override;
    // cover: the texels a clipped bitmap fill has to show (null: the bitmap).
    std::string Brush(const KTFillStyle& style, const std::string& key, int indent,
                      const KTTexelRect* cover = nullptr);
    // The file name of the picture of a bitmap fill over the texels, made on first use; empty when the
    // picture cannot be made.
    std::string PictureFile(const KTFillStyleBitmap& fill, const KTTexelRect& rect);
    // The mask's fill area in frame coordinates as path markup.
    std::string ClipGeometry(KTRenderShapeDef* shape, const KTFixedMatrix& matrix);
    int BrushNumber(const KTFillStyle& style);
    int PenNumber(const KTLineStyle& style);
    std::string Points(const KTOutline& outline, bool widen) const;
    // Brushes and pens go into each drawing instead of the resources (transformed colours).
    bool Inline() const { return m_target == 0 || m_styles.GetColorTransform() != nullptr; }
    void WriteResources();
    void DrawShape(KTRenderShapeDef& shape, const KTFixedMatrix& matrix,
                   const KTColorTransform& colorTransform);
    std::string HtmlPage() const;
    bool Several() const { return m_frameCount > 1; }

    std::string m_text;
    std::string m_folder, m_baseName, m_fileName;
    int32_t m_frameCounter = 0;
    int32_t m_frameCount = 0;
    double m_frameRate = 12;
    int32_t m_width = 0, m_height = 0;
    int32_t m_left = 0, m_top = 0;
    int m_drawIndent = 2;
    bool m_open = false;
    std::vector<const KTFillStyle*> m_brushes; // by number; the first is the transparent background
    std::vector<const KTLineStyle*> m_pens;
    KTExportStyles m_styles;
    SafeSaveFile m_pageFile;
    // Pictures of bitmap fills: file name and bytes, by bitmap, colour transform and texels.
    struct Picture {
        std::string name, bytes;
    };
    std::vector<Picture> m_pictures;
    std::map<std::string, size_t> m_pictureIndex;
    KTFrameFiles m_pictureFiles;
    const KTFixedMatrix* m_clip = nullptr; // tracing a mask: its place matrix
    std::string m_clipText;
};

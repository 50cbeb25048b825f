#pragma once
// KTRenderEPSFilter: writes a vector movie as Encapsulated PostScript, one document per exported frame
// ("name.eps" for one frame, "name-0001.eps" ... for several), plain or Illustrator-compatible. Every
// document shows the whole display list at its frame, each object through its place matrix and colour
// transform, with the movie's origin at the top left of the bounding box; masks clip the objects above
// them and bitmap fills are images clipped to their paths. The documents are renamed into place when the
// export succeeded; a failed or cancelled export leaves none (see KTFrameFiles).

#include "export/KTExportStyles.h"
#include "export/KTFrameFiles.h"
#include "export/KTRenderDisplayListFilter.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

class KTEPSWriter;

class KTRenderEPSFilter : public KTRenderDisplayListFilter {
public:
    KTRenderEPSFilter();
    ~KTRenderEPSFilter() override;

    bool BeginExport(KTRenderer* movie, const char* path, int32_t frameCount) override;
    bool EndExport() override;
    bool BeginFrame() override;
    bool EndFrame() override;

    // The document of the nth exported frame (from 1).
    std::string FramePath(int number) const;

    bool m_illustrator = false;

private:
    void DrawShape(KTRenderShapeDef& shape, const KTFixedMatrix& matrix,
                   const KTColorTransform& colorTransform);
    // Clips what follows to the mask's fill area.
    void BeginClip(KTRenderShapeDef* shape, const KTFixedMatrix& matrix);

    int32_t m_frameCount = 0;
    int m_frameNumber = 1;
    int m_box[4] = {};
    std::unique_ptr<KTEPSWriter> m_writer;
    KTExportStyles m_styles;
    KTFrameFiles m_files;
};

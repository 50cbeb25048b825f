// The document's import of a 3DS file into its scene.
#include "app/CAppDoc.h"

#include "foundation/KTException.h"
#include "import/C3DSFilter.h"
#include "scene/CSceneObject.h"

#include <wx/utils.h>

bool CAppDoc::Import3DS(const KTString& path) {
    if (m_scene == nullptr)
        return true;
    C3DSFilter filter;
    ShowProgress(0, nullptr, nullptr);
    SetProgressRange(0, 100);
    SetProgressPos(0);
    {
        wxBusyCursor wait;
        filter.m_scene = m_scene;
        filter.m_animationParameters = &m_animation;
        filter.m_extent = &m_extent;
        try {
            filter.Import(path.GetString(), this);
        } catch (const KTMemoryException&) {
        }
    }
    HideProgress();
    m_scene->UpdateBounds();
    if (m_selected != nullptr)
        m_selected->Deselect(0);
    m_selected = nullptr;
    // The views frame the scene when the document is next initialised.
    m_flags |= (filter.m_resultFlags & C3DSFilter::kCameraImported) ? kFlagFitView1
                                                                    : (kFlagFitView0 | kFlagFitView1);
    return true;
}

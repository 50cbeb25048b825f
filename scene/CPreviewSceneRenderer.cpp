#include "scene/CPreviewSceneRenderer.h"

#include "materials/CMaterial.h"
#include "movie/KTMemoryDIB.h"

namespace {
constexpr int kPreviewWidth = 60;
constexpr int kPreviewHeight = 60;
} // namespace

int GetPreviewWidth() {
    return kPreviewWidth;
}
int GetPreviewHeight() {
    return kPreviewHeight;
}

void GetPreviewImageSize(int size[2]) {
    size[0] = kPreviewWidth;
    size[1] = kPreviewHeight;
}

int CPreviewSceneRenderer::SetTime(double) {
    return m_camera ? 1 : 0;
}

KTMemoryDIB* CPreviewSceneRenderer::RenderOpenGLThumbnail() {
    return nullptr;
}

CPreviewSceneRenderer::CPreviewSceneRenderer() = default;

CPreviewSceneRenderer::CPreviewSceneRenderer(int kind, int value) : m_kind(kind), m_value(value) {}

CPreviewSceneRenderer::~CPreviewSceneRenderer() {
    ApplyMaterial(nullptr);
}

void CPreviewSceneRenderer::ApplyMaterial(CMaterial* material) {
    if (material == m_material)
        return;
    if (material)
        material->AddRef();
    CMaterial* old = m_material;
    m_material = material;
    if (old)
        old->Release();
}

void CPreviewSceneRenderer::SetEnvironment(CEnvironment* environment) {
    m_environment = environment;
}

int CPreviewSceneRenderer::RenderFrame() {
    KTMemoryDIB* image = RenderOpenGLThumbnail();
    if (!image) {
        if (!m_output)
            m_output = std::make_unique<KTMemoryDIB>();
        m_output->FreeImage();
        return 0;
    }
    m_output.reset(image);
    return 1;
}

#include "scene/CPreviewSceneRenderer.h"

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

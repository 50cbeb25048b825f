#pragma once
// CPreviewSceneRenderer: renders the small square thumbnails of previewable objects from a private
// scene. What the preview objects use of it so far: the thumbnail size, the time and the OpenGL frame.
// The private scene, its camera and the drawing targets are built by the preview kinds' renderers.
//
// Threads: the preview renderers are process-wide and unlocked; one thread renders with a given
// renderer at a time.

class CCameraObject;
class KTMemoryDIB;

// The program-wide thumbnail size, 60 x 60.
int GetPreviewWidth();
int GetPreviewHeight();
void GetPreviewImageSize(int size[2]);

class CPreviewSceneRenderer {
public:
    CPreviewSceneRenderer() = default;
    CPreviewSceneRenderer(const CPreviewSceneRenderer&) = delete;
    CPreviewSceneRenderer& operator=(const CPreviewSceneRenderer&) = delete;

    // 0 when there is nothing to render (no camera); else the scene goes to the time and 1.
    int SetTime(double t);
    // A new thumbnail-sized bitmap the caller owns; null when there is no camera.
    KTMemoryDIB* RenderOpenGLThumbnail();

    CCameraObject* GetCamera() const { return m_camera; }

private:
    CCameraObject* m_camera = nullptr; // not counted
};

#pragma once
// CPreviewSceneRenderer: renders the small square thumbnails of previewable objects from a private
// scene. What the preview objects use of it so far: the thumbnail size, the time and the OpenGL frame.
// The private scene, its camera and the drawing targets are built by the preview kinds' renderers.
//
// Threads: the preview renderers are process-wide and unlocked; one thread renders with a given
// renderer at a time.

#include <memory>

class CCameraObject;
class CEnvironment;
class CMaterial;
class KTMemoryDIB;

// The program-wide thumbnail size, 60 x 60.
int GetPreviewWidth();
int GetPreviewHeight();
void GetPreviewImageSize(int size[2]);

class CPreviewSceneRenderer {
public:
    CPreviewSceneRenderer();
    // The preview kind and its value (kind 1: value 0 materials, value 1 environments).
    CPreviewSceneRenderer(int kind, int value);
    CPreviewSceneRenderer(const CPreviewSceneRenderer&) = delete;
    CPreviewSceneRenderer& operator=(const CPreviewSceneRenderer&) = delete;
    // Releases the material it holds.
    ~CPreviewSceneRenderer();

    int GetKind() const { return m_kind; }
    int GetValue() const { return m_value; }
    // The material the preview objects show, held by a reference (null: none).
    void ApplyMaterial(CMaterial* material);
    CMaterial* GetMaterial() const { return m_material; }
    // The preview scene's environment (null: none); not counted.
    void SetEnvironment(CEnvironment* environment);
    CEnvironment* GetEnvironment() const { return m_environment; }
    // Renders one frame into the output image; 0 when nothing could be rendered (the image is then
    // empty).
    int RenderFrame();
    // The last frame rendered; null before the first.
    KTMemoryDIB* GetOutputImage() const { return m_output.get(); }

    // 0 when there is nothing to render (no camera); else the scene goes to the time and 1.
    int SetTime(double t);
    // A new thumbnail-sized bitmap the caller owns; null when there is no camera.
    KTMemoryDIB* RenderOpenGLThumbnail();

    CCameraObject* GetCamera() const { return m_camera; }

private:
    int m_kind = 0;
    int m_value = 0;
    CCameraObject* m_camera = nullptr; // not counted
    CMaterial* m_material = nullptr;   // counted
    CEnvironment* m_environment = nullptr;
    std::unique_ptr<KTMemoryDIB> m_output;
};

#pragma once
// CPreviewObject: a named object that shows itself as a small animated thumbnail, either from a stored
// vector movie (the bytes of a SWF movie kept with the object and stored in its record) or, without
// one, through the program-wide preview renderer of its kind drawing the object at a time.

#include <cstdint>
#include <memory>
#include <vector>

#include "scene/CNamedObject.h"

class CPreviewSceneRenderer;
class KTMemoryDIB;
class KTRenderer;

class CPreviewObject : public CNamedObject {
    KT_DECLARE_SERIAL(CPreviewObject)
public:
    CPreviewObject();
    CPreviewObject(const CPreviewObject& other);
    CPreviewObject& operator=(const CPreviewObject& other);
    ~CPreviewObject() override;

    void Serialize(KTArchive& ar) override;
    CAnimatedObject* Clone() const override;
    // Clears the preview fields and frees the movie; the named part is left as it is.
    void ReleasePreview() override;

    // EnsureLoaded, then the current frame.
    virtual uint32_t GetPreviewHandle();
    virtual uint32_t GetPreviewFrameCount();
    virtual uint32_t GetDefaultPreviewFrame();
    // A new bitmap of frame n (the last frame for n beyond it) that the caller owns; null without a
    // preview renderer.
    virtual KTMemoryDIB* GetPreviewImage(uint32_t n);
    virtual KTMemoryDIB* GetCurrentPreviewImage(uint32_t n);

    // Copies the current frame, the preview word and the movie of source.
    void CopyPreview(const CPreviewObject& source);
    // Keeps a copy of a SWF movie as the preview (null or 0 bytes: no movie); the current frame is 0.
    void SetPreviewMovie(const uint8_t* bytes, uint32_t length);
    // EnsureLoaded; the current frame becomes n when n is below the frame count; returns the count.
    uint32_t SelectPreviewFrame(uint32_t n);
    // With a movie the movie's rate, else the program's frame rate.
    uint32_t GetPreviewFrameRate();

    bool HasPreviewMovie() const { return !m_movieBytes.empty(); }
    const std::vector<uint8_t>& GetPreviewMovieBytes() const { return m_movieBytes; }
    // The movie read from the stored bytes; null without one, or when the bytes are not a readable movie.
    KTRenderer* GetPreviewMovie() const { return m_movie.get(); }
    uint32_t GetCurrentFrame() const { return m_currentFrame; }
    int32_t GetPreviewWord() const { return m_previewWord; }
    void SetPreviewWord(int32_t word) { m_previewWord = word; }
    int32_t GetSubclassWord() const { return m_subclassWord; }
    void SetSubclassWord(int32_t word) { m_subclassWord = word; }
    CPreviewSceneRenderer* GetPreviewRenderer() const { return m_previewRenderer; }
    void SetPreviewRenderer(CPreviewSceneRenderer* renderer) { m_previewRenderer = renderer; }

private:
    void ReleaseMovie();
    void ReadMovieBytes(KTArchive& ar, uint32_t length);
    // Reads the movie from the stored bytes; with draw, sizes it to the thumbnail and draws the current
    // frame.
    void BuildMovie(bool draw);

    uint32_t m_currentFrame = 0;
    int32_t m_previewWord = 0;
    int32_t m_subclassWord = 0;
    CPreviewSceneRenderer* m_previewRenderer = nullptr; // program-wide, not owned
    std::vector<uint8_t> m_movieBytes;                  // the stored SWF movie; empty when none
    std::unique_ptr<KTRenderer> m_movie;                // read from m_movieBytes
};

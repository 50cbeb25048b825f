#pragma once
// KTRenderer: the in-memory vector movie. A root timeline of frames whose place and remove tags put the
// shape, sprite and bitmap definitions of its dictionary on a display list; builders append to it
// through the build interface, exporters walk its dictionary and timeline, and any frame can be drawn
// into the rasteriser's bitmap. Coordinates are twips unless said otherwise.
//
// Threads: a movie and its rasteriser belong to one thread at a time (the preview or export worker
// while it runs, the user-interface thread otherwise); nothing in it is locked.

#include "foundation/KTIntRect.h"
#include "movie/KTFixedMatrix.h"
#include "movie/KTRasterizer.h"
#include "movie/KTRenderControlTag.h"
#include "movie/KTRenderDefinition.h"
#include "movie/KTRenderDisplayList.h"

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

class KTFillStyle;
class KTLineStyle;
class KTMemoryDIB;
class KTRenderEdge;

class KTRenderer {
public:
    // Build states.
    static constexpr int32_t kBuildTimeline = 1;
    static constexpr int32_t kBuildShape = 2;
    static constexpr int32_t kBuildBitmap = 5;
    static constexpr int32_t kRootId = -1;
    static constexpr int32_t kBackgroundId = -2;
    static constexpr int32_t kBackgroundDepth = 32768;
    static constexpr int32_t kBackgroundExtent = 64020;

    KTRenderer();
    KTRenderer(const KTRenderer&) = delete;
    KTRenderer& operator=(const KTRenderer&) = delete;
    virtual ~KTRenderer();

    // Empties the movie, keeping the frame count (as empty frames), rectangles, rate and background.
    void Reset();

    static constexpr int64_t kMaxViewPixels = KTRasterizer::kMaxViewPixels;

    // Settings. A view with a negative side or more than kMaxViewPixels pixels is refused: false, and
    // nothing changes.
    bool SetViewRect(const KTIntRect& pixels);
    void SetMovieRect(const KTIntRect& twips);
    void SetFrameSize(const KTIntRect& twips) { m_frameSize = twips; }
    void SetScale(double scale);
    void SetBackgroundColor(uint32_t color);
    void SetFrameCount(int32_t n);
    void SetFrameRate(int32_t rate) { m_frameRate = rate; }
    int32_t GetFrameCount() const;
    int32_t GetCurrentFrame() const;
    double GetScale() const { return m_scale; }
    KTRenderSpriteDef* GetRootTimeline() const { return m_root; }
    KTRenderShapeDef* GetBackgroundShape() const { return m_background; }
    const KTIntRect& GetMovieRect() const { return m_movieRect; }
    const KTIntRect& GetViewRect() const { return m_viewRect; }
    const KTIntRect& GetFrameSize() const { return m_frameSize; }
    int32_t GetFrameRate() const { return m_frameRate; }
    uint32_t GetBackgroundColor() const { return m_backgroundColor; }
    KTRenderDictionary& GetDictionary() { return m_dictionary; }
    KTRenderDisplayList& GetDisplayList() { return m_displayList; }
    KTRasterizer& GetRasterizer() { return m_rasterizer; }
    KTMemoryDIB* GetBitmap() const { return m_rasterizer.GetBitmap(); }
    const KTFixedMatrix& GetViewMatrix() const { return m_viewMatrix; }
    const KTIntRect& GetSupersampledViewArea() const { return m_supersampledView; }
    int32_t GetBuildState() const { return m_buildState; }
    KTRenderDefinition* GetBuildDefinition() const { return m_building; }

    // Build interface: a call made in another state than its own does nothing and answers false (-1).
    bool BeginShape(int32_t id, const KTIntRect& bounds);
    bool AddShapeFillStyle(int32_t index, const KTFillStyle& style);
    bool AddShapeLineStyle(int32_t index, const KTLineStyle& style);
    bool SelectShapeFillStyle(int32_t side, int32_t index, bool raw);
    bool SelectShapeLineStyle(int32_t index, bool raw);
    int32_t AddShapePoint(const KTIntPoint& p);
    int32_t AddShapePoints(const KTIntPoint* p, int32_t count);
    bool AddShapeStyledEdge(const KTRenderEdge& e);
    bool AddShapeEdge(const KTRenderEdge& e);
    bool EndShape();
    // The bitmap for the caller to fill.
    KTMemoryDIB* BeginBitmap(int32_t id);
    bool EndBitmap();
    bool BeginSprite(int32_t id, int32_t frameCount);
    int EndSprite();
    bool AddControlTag(const KTRenderControlTag& tag, bool atHead);
    bool SetFrameLabel(const char* text);
    bool NextFrame();
    bool SetCharacterName(const char* text, int32_t id);

    // Draws frame n (draw) or only moves the display list there; the changed rectangle in view pixels,
    // all zeros without drawing.
    KTIntRect RenderFrame(int32_t n, bool draw);
    // Redraws the view at the display list's present state.
    KTIntRect RedrawView();
    // Places the image (cropped to its visible pixels with crop) as a bitmap shape shown in frame n only.
    bool PlaceBitmap(const KTMemoryDIB& image, int32_t n, bool crop);

    // Tells the movie that its content changed behind the build interface, so that the next RenderFrame
    // replays from the first frame.
    void InvalidateReplay() { Touch(); }

    // A copy of the display list is kept every kCheckpointInterval frames while stepping, so that any
    // frame is reached in fewer steps than that from one.
    static constexpr int32_t kCheckpointInterval = 16;

    // Taken and incremented by whoever needs a new character id.
    int32_t m_nextCharacterId = 1;
    // Set by the application for SWF and KLVT exports; not read by the movie.
    bool m_swfFlag = false;

private:
    void ResetDisplayList();
    void UpdateViewMatrix();
    KTRenderShapeDef* OpenShape() const;
    KTRenderSpriteDef* OpenTimeline() const;
    void Touch() {
        m_replayFrame = -1;
        m_checkpoints.clear();
        m_dictionary.ClearMissingLookup();
    }
    // A change to frame k of the root timeline: states of earlier frames stay valid.
    void TouchFrom(int32_t k);
    // A definition about to be stored under id: states already reached stay valid unless they may
    // have looked the id up.
    void TouchForDefinition(int32_t id);
    void SaveCheckpoint(int32_t frame);
    void RestoreCheckpoint(size_t index);

    KTIntRect m_supersampledView;
    uint32_t m_backgroundColor = 0xFFFFFFFF;
    KTRenderShapeDef* m_background = nullptr;
    KTRenderSpriteDef* m_root = nullptr;
    KTRenderDefinition* m_building = nullptr;
    int32_t m_buildState = kBuildTimeline;
    KTRenderDisplayList m_displayList{4};
    KTRenderDictionary m_dictionary;
    int32_t m_frameRate = 12;
    KTRasterizer m_rasterizer;
    KTIntRect m_movieRect;
    KTIntRect m_viewRect; // twips
    KTIntRect m_viewPixels;
    KTFixedMatrix m_viewMatrix;
    KTIntRect m_frameSize;
    double m_scale = 1.0;
    std::mutex m_lock; // never entered

    // Replay state: the display list holds frame m_replayFrame (-1: unknown), and m_replayChanged is
    // the changed rectangle a replay from the first frame would have collected up to there.
    int32_t m_replayFrame = -1;
    KTIntRect m_replayChanged;
    struct Checkpoint {
        int32_t frame;
        KTIntRect changed;
        std::vector<KTRenderDisplayEntry> entries;
        std::vector<int> parents;
        std::vector<std::pair<KTRenderSpriteDef*, int32_t>> spriteFrames; // every sprite's current frame
    };
    std::vector<Checkpoint> m_checkpoints; // ascending frames
};

#pragma once
// KTRenderExportFilter: the base of every writer that turns a vector movie into a file. It fixes the
// calling protocol (BeginExport, the frames, EndExport), walks the movie's root timeline and hands every
// definition, place tag and remove tag to the writer's operations, reports progress, honours cancel and
// drops the output of a failed export. A failed export always leaves its message in m_errorText.

#include "foundation/KTString.h"
#include "foundation/SafeSaveFile.h"

#include <cstdint>
#include <cstdio>
#include <string>

class KTFrameFiles;
class KTRenderer;
class KTRenderControlTag;
class KTRenderDefinition;
class KTRenderFrame;
class KTRenderPlaceObject;
class KTRenderRemoveObject;
class KTRenderShapeDef;
class KTRenderSpriteDef;

class KTRenderExportFilter {
public:
    // A non-zero answer cancels the export.
    using ProgressCallback = int (*)(void* userData, int percent);
    using StatusCallback = int (*)(void* userData, const char* text);

    // Writer option: KLVT in place of SWF.
    static constexpr uint32_t kOptionKLVT = 0x20000;

    KTRenderExportFilter() = default;
    KTRenderExportFilter(const KTRenderExportFilter&) = delete;
    KTRenderExportFilter& operator=(const KTRenderExportFilter&) = delete;
    virtual ~KTRenderExportFilter() = default;

    // The walks (between BeginExport and EndExport).
    virtual bool ExportAllFrames();
    // Only the listed frames, each showing what the whole movie shows there. The indices are taken in
    // ascending order, each once; one outside the movie fails the walk before anything is written.
    virtual bool ExportFrameList(int count, const int32_t* indices);
    virtual bool ExportFrame(int32_t index);
    // The byte size of one frame as the writer would write it; -1 when the writer cannot measure.
    virtual int MeasureFrame(KTRenderer* movie, int32_t frame, bool useMovieScale);

    virtual bool DefineShape(KTRenderShapeDef* shape, const KTRenderPlaceObject* place);
    virtual bool DefineSprite(KTRenderSpriteDef* sprite, const KTRenderPlaceObject* place);
    // Writers close their output here; during a failed export (IsAbandoned) they discard it.
    virtual bool EndExport();
    // Writers open their output and write the header.
    virtual bool BeginExport(KTRenderer* movie, const char* path, int32_t frameCount);
    virtual bool EndMovie() { return true; }
    virtual bool EndFrame() { return true; }
    virtual bool BeginMovie() { return true; }
    virtual bool BeginFrame() { return true; }
    virtual bool PlaceObject(const KTRenderPlaceObject&) { return true; }
    virtual bool RemoveObject(const KTRenderRemoveObject&) { return true; }

    // Whole exports: true only when every frame, the final progress report and EndExport succeeded.
    bool ExportMovie(KTRenderer* movie, const char* path);
    bool ExportMovieFrames(KTRenderer* movie, const char* path, int count, const int32_t* indices);
    // A definition met at a placement: true when already written; shapes and sprites go to the writer;
    // any other type is marked written and fails.
    bool DefineCharacter(KTRenderDefinition* definition, const KTRenderPlaceObject* place);
    // One frame of the root timeline: its definitions, then its place and remove tags in order.
    bool ExportFrameTags(KTRenderFrame* frame);

    const KTString& GetErrorText() const { return m_errorText; }

    double m_outputScale = 1.0;
    uint32_t m_options = 0;
    KTString m_errorText;
    KTString m_outputPath;
    KTRenderer* m_movie = nullptr;
    void* m_userData = nullptr;
    ProgressCallback m_progressCallback = nullptr;
    StatusCallback m_statusCallback = nullptr;
    KTString m_setupFailureText;

protected:
    // Sets the error text from the string resource (the first failure's text is kept) and answers false.
    bool Fail(uint32_t stringId, ...);
    // The same with a ready text.
    bool FailWithText(const char* text);
    // The root timeline's frame being written by the walks (-1 outside them).
    int32_t m_frameIndex = -1;
    // Whether EndExport is running for a failed or cancelled export.
    bool IsAbandoned() const { return m_abandoned; }
    // Reports progress; false (with the cancel text) when the caller cancels.
    bool ReportProgress(int percent);

    // The output file: written beside the target under a temporary name, renamed over it on commit.
    // Open fails with the reason in the error text.
    bool OpenOutputFile(const char* path);
    // Commits the output (or discards it during a failed export); false with the reason on failure.
    bool CloseOutputFile();
    SafeSaveFile m_outputFile;
    // Writes the bytes into the file and closes it, renaming it over its target; false with the
    // reason, naming the target (or name, when given), on failure.
    bool CommitFile(SafeSaveFile& file, const std::string& bytes, const char* name = nullptr);
    // Renames the frame files into place, or removes them during a failed export; false with the
    // reason when a file cannot be put in place.
    bool FinishFrameFiles(KTFrameFiles& files);
    // Writes bytes to an output stream; the count written (tests inject failures here).
    virtual size_t WriteOutput(FILE* stream, const char* bytes, size_t count);

private:
    bool Finish(bool walked);
    // The definition of a place tag's character, when it names one the dictionary holds.
    bool DefinePlaced(const KTRenderPlaceObject& place);
    bool DefineFramePlacements(const KTRenderFrame& frame);
    // A place or remove tag to the writer; other tags are passed over.
    bool WriteTag(const KTRenderControlTag* tag);

    bool m_abandoned = false;
};

// String resources of the export messages.
enum KTExportString : uint32_t {
    kExportCancelled = 17100,
    kExportFailed = 17101,
    kExportFrameOutside = 17102,
    kExportCannotCreate = 17103,
    kExportCannotWrite = 17104,
    kExportNoMovie = 17105,
    kExportUnknownDefinition = 17106,
    kExportFrameFailed = 17107,
};

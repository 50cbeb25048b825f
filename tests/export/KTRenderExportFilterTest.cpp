/*
 * Checks the walk over a movie's frames that the export filters build on, without writing a file.
 * A filter that turns each call into a piece of text is run over a small ten-frame movie, and its
 * log is compared with the expected sequence: begin, then per frame the definitions, tags and end,
 * then the closing call. A progress recorder notes the percentages and can cancel at a chosen
 * report. Movies are marked while they are exported, since a definition remembers that it was
 * written, so the order of exports within a test matters.
 */
#include "export/KTRenderExportFilter.h"

#include "tests/export/ExportTestMovies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace exporttest;

namespace {

// Writes nothing; logs every call of the walk.
class LoggingFilter : public KTRenderExportFilter {
public:
    // The path is ignored, so the tests may name folders that do not exist. The movie has to be
    // stored here, because the frame calls that follow read it from the filter.
    bool BeginExport(KTRenderer* movie, const char*, int32_t frameCount) override {
        log += "begin(" + std::to_string(frameCount) + ") ";
        m_movie = movie;
        return beginResult;
    }
    // The closing call comes after a cancelled or failed walk too, and IsAbandoned tells the two
    // endings apart. There a real filter would drop its output.
    bool EndExport() override {
        log += IsAbandoned() ? "abandon" : "end";
        return endResult;
    }
    bool DefineShape(KTRenderShapeDef* shape, const KTRenderPlaceObject*) override {
        log += "def" + std::to_string(shape->m_id) + " ";
        return true;
    }
    bool BeginFrame() override {
        log += "[";
        return true;
    }
    bool EndFrame() override {
        log += "] ";
        return true;
    }
    // Writes only what the tag's flags announce, so a move without a character shows as move20@80
    // and a full placement as place20:2@40: depth, character, horizontal shift.
    bool PlaceObject(const KTRenderPlaceObject& tag) override {
        log += (tag.m_flags & KTRenderPlaceObject::kMove) ? "move" : "place";
        log += std::to_string(tag.m_depth);
        if (tag.m_flags & KTRenderPlaceObject::kHasCharacter)
            log += ":" + std::to_string(tag.m_characterId);
        if (tag.m_flags & KTRenderPlaceObject::kHasMatrix)
            log += "@" + std::to_string(tag.m_matrix.m_tx);
        log += " ";
        return true;
    }
    bool RemoveObject(const KTRenderRemoveObject& tag) override {
        log += "remove" + std::to_string(tag.m_depth) + " ";
        return true;
    }

    std::string log;
    bool beginResult = true;
    bool endResult = true;
};

struct Progress {
    std::vector<int> reports;
    int cancelAt = -1; // the report (counted from 0) that answers cancel
    // The index is taken after the report is stored, so the first one is 0 and a cancelAt of -1
    // matches none. A ten-frame export makes eleven reports, and index 10 is the closing one.
    static int Callback(void* user, int percent) {
        auto* p = static_cast<Progress*>(user);
        p->reports.push_back(percent);
        return int(p->reports.size()) - 1 == p->cancelAt ? 1 : 0;
    }
};

// The filter keeps just the pointer, so the recorder must live as long as the export runs.
void Attach(KTRenderExportFilter& filter, Progress& progress) {
    filter.m_userData = &progress;
    filter.m_progressCallback = &Progress::Callback;
}

// Ten frames: shape 1 placed at depth 2 in frame 1 and removed in frame 5, shape 2 placed at depth 20 in
// frame 0 and moved in frame 4, shape 3 placed at depth 1 in frame 3.
void TenFrames(KTRenderer& movie) {
    MakeMovie(movie, 10);
    // The widths are 100, 200 and 300, so the three shapes differ.
    for (int id = 1; id <= 3; ++id)
        Rectangle(movie, id, KTIntRect(0, 0, 100 * id, 100), 0xFF0000FF);
    Place(movie, 1, 1, 2);
    Remove(movie, 5, 2);
    // The calls need not follow the frame order, as each one names its frame first. Depth 20 is
    // chosen to lie beyond 15, which the frame list test relies on.
    Place(movie, 0, 2, 20, Translate(40, 0));
    Move(movie, 4, 20, Translate(80, 0));
    Place(movie, 3, 3, 1);
}

} // namespace

TEST(KTRenderExportFilter, WholeMovieProtocolAndProgress) {
    KTRenderer movie;
    TenFrames(movie);
    LoggingFilter filter;
    Progress progress;
    Attach(filter, progress);
    ASSERT_TRUE(filter.ExportMovie(&movie, "/nowhere/movie.swf"));
    // A shape is defined inside the frame that first places it. Frames without tags still open and
    // close, since they take up time in the movie.
    EXPECT_EQ(filter.log, "begin(10) [def2 place20:2@40 ] [def1 place2:1@0 ] [] [def3 place1:3@0 ] "
                          "[move20@80 ] [remove2 ] [] [] [] [] end");
    EXPECT_EQ(progress.reports, (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 100}));
    EXPECT_TRUE(filter.GetErrorText().IsEmpty());
}

TEST(KTRenderExportFilter, EmptyMovieStillReportsTheEnd) {
    KTRenderer movie;
    MakeMovie(movie, 0);
    LoggingFilter filter;
    Progress progress;
    Attach(filter, progress);
    EXPECT_TRUE(filter.ExportMovie(&movie, "x"));
    EXPECT_EQ(filter.log, "begin(0) end");
    // With no frames there is no frame report, and the closing 100 is the only one.
    EXPECT_EQ(progress.reports, std::vector<int>{100});
}

TEST(KTRenderExportFilter, FailuresAlwaysLeaveAText) {
    KTRenderer movie;
    TenFrames(movie);
    struct Case {
        const char* what;
        int cancelAt;
        bool begin, end;
        const char* log;
        const char* text;
    } cases[] = {
        {"cancel at the first report", 0, true, true, "begin(10) [def2 place20:2@40 ] abandon", "cancelled"},
        {"cancel at the final report", 10, true, true, "] abandon", "cancelled"},
        {"begin fails", -1, false, true, "begin(10) ", "failed"},
        {"end fails", -1, true, false, "] end", "failed"},
    };
    // The logs are compared by their end. A cancel at the first report takes effect after the
    // frame is closed, and a failing begin is not followed by the closing call.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoggingFilter filter;
        Progress progress;
        progress.cancelAt = c.cancelAt;
        Attach(filter, progress);
        filter.beginResult = c.begin;
        filter.endResult = c.end;
        EXPECT_FALSE(filter.ExportMovie(&movie, "x"));
        EXPECT_TRUE(filter.log.ends_with(c.log)) << filter.log;
        EXPECT_NE(std::string(filter.GetErrorText()).find(c.text), std::string::npos)
            << filter.GetErrorText();
    }
    LoggingFilter filter;
    // A missing movie is refused with a text as well.
    EXPECT_FALSE(filter.ExportMovie(nullptr, "x"));
    EXPECT_FALSE(filter.GetErrorText().IsEmpty());
}

TEST(KTRenderExportFilter, FrameListShowsWhatTheWholeMovieShows) {
    KTRenderer movie;
    TenFrames(movie);
    LoggingFilter filter;
    Progress progress;
    Attach(filter, progress);
    // Unsorted, with a repeat: frames 3 and 7, each once.
    const int32_t frames[] = {7, 3, 7};
    // The list is sorted and its repeat dropped, so the filter is told of 2 frames and the
    // progress goes 50, 100.
    ASSERT_TRUE(filter.ExportMovieFrames(&movie, "x", 3, frames));
    // Frame 3: the objects of depths 2 and 20 placed before frame 3's own tags (depth 20 too, although it
    // lies deeper than 15). Frame 7: depth 2 removed, depth 20 shown at its moved place.
    EXPECT_EQ(filter.log, "begin(2) def1 def2 [place2:1@0 place20:2@40 def3 place1:3@0 ] "
                          "def2 [remove2 remove20 place20:2@80 ] end");
    EXPECT_EQ(progress.reports, (std::vector<int>{50, 100, 100}));
}

TEST(KTRenderExportFilter, FrameListOutsideTheMovieIsRefusedBeforeWriting) {
    KTRenderer movie;
    TenFrames(movie);
    // The movie has frames 0 to 9, so these are the first number past the end and the first before
    // the start. The good frame 2 ahead of them must not be exported either.
    for (int32_t bad : {10, -1}) {
        LoggingFilter filter;
        const int32_t frames[] = {2, bad};
        EXPECT_FALSE(filter.ExportMovieFrames(&movie, "x", 2, frames));
        EXPECT_EQ(filter.log, "");
        EXPECT_NE(std::string(filter.GetErrorText()).find("10 frames"), std::string::npos);
        // Called directly, the walk refuses the list too, before any frame.
        filter.m_movie = &movie;
        EXPECT_FALSE(filter.ExportFrameList(2, frames));
        EXPECT_EQ(filter.log, "");
    }
}

TEST(KTRenderExportFilter, SingleFramesAndDefinitions) {
    KTRenderer movie;
    TenFrames(movie);
    LoggingFilter filter;
    filter.m_movie = &movie;
    // A single frame brings its own tags only: the objects placed at depths 2 and 20 in earlier
    // frames are not repeated.
    EXPECT_TRUE(filter.ExportFrame(3));
    EXPECT_EQ(filter.log, "[def3 place1:3@0 ] ");
    EXPECT_FALSE(filter.ExportFrame(10));
    EXPECT_FALSE(filter.GetErrorText().IsEmpty());

    // A placed bitmap is no shape or sprite: it is marked written and fails the frame and the export.
    KTMemoryDIB* bitmap = movie.BeginBitmap(9);
    // The bitmap has to be created between BeginBitmap and EndBitmap.
    bitmap->Create(2, 2, 32);
    movie.EndBitmap();
    Place(movie, 6, 9, 3);
    LoggingFilter second;
    EXPECT_FALSE(second.ExportMovie(&movie, "x"));
    EXPECT_TRUE(second.log.ends_with("abandon"));
    // The mark sits on the movie's definition and not on the filter, so it outlives the export
    // that set it. The next check depends on that: the same bitmap is now accepted because it is
    // passed over.
    EXPECT_TRUE(movie.GetDictionary().Lookup(9)->m_flags & KTRenderDefinition::kWritten);
    EXPECT_NE(std::string(second.GetErrorText()).find("unknown type"), std::string::npos);
    // Written definitions are passed over.
    EXPECT_TRUE(second.DefineCharacter(movie.GetDictionary().Lookup(9), nullptr));
    // LoggingFilter does not override the measuring, so this is the base filter's own answer.
    EXPECT_EQ(filter.MeasureFrame(&movie, 0, true), -1);
}

/*
 * Checks where a preview object gets its frames and what happens to the movie bytes it carries.
 * Bytes given to it or read from a version 2 record are kept as they are; when they can be played,
 * the movie supplies the frame count and default frame, otherwise these come from the animation
 * length and the global time settings. Drawing an image also needs a preview renderer, which the
 * tests lend by pointer. Record tests build the expected bytes by hand, and two small movies
 * assembled from tags serve the playing tests.
 */
#include "scene/CPreviewObject.h"

#include <gtest/gtest.h>

#include "SceneTestSupport.h"
#include "tests/support/ArchiveBytes.h"
#include "scene/CPreviewSceneRenderer.h"
#include "movie/KTMemoryDIB.h"
#include "movie/KTRenderer.h"
#include "tests/movie/SwfBuilder.h"

#include <memory>
#include <vector>

using namespace kalvotest;
using namespace scenetest;

namespace {

class PreviewObjectTest : public UndoTest {};

// A preview object whose animation ends at a given time.
class Timed : public CPreviewObject {
public:
    explicit Timed(double end) : m_end(end) {}
    double GetAnimationEndTime() const override { return m_end; }

private:
    double m_end;
};

// The pattern 3, 10, 17 and so on wraps at 256 and runs through all byte values before it repeats,
// so dropped or shifted bytes show up in a comparison. The result is not a playable movie.
Bytes Movie(size_t n) {
    Bytes movie(n);
    for (size_t i = 0; i < n; ++i)
        movie[i] = uint8_t(i * 7 + 3);
    return movie;
}

} // namespace

TEST_F(PreviewObjectTest, FramesFromTheAnimationLength) {
    struct Case {
        double end;
        bool seconds;
        uint32_t frames, defaultFrame;
    } cases[] = {
        {0.0, false, 1, 0}, {0.0, true, 1, 10}, {4.0, false, 5, 2}, {4.0, true, 40, 10}, {-3.0, true, 0, 10},
    };
    // With time in frames, an end of 4.0 counts frames 0 to 4, so 5, and the default is the middle
    // one, 2. In seconds the rate applies, 4.0 * 10 = 40, and the default is 10, one second in,
    // even when fewer frames exist. An end of zero still gives one frame, a negative one gives
    // none.
    SetAnimationFrameRate(10);
    for (const Case& c : cases) {
        SetAnimationTimeInSeconds(c.seconds);
        Timed o(c.end);
        EXPECT_EQ(o.GetPreviewFrameCount(), c.frames) << c.end << " " << c.seconds;
        EXPECT_EQ(o.GetDefaultPreviewFrame(), c.defaultFrame) << c.end << " " << c.seconds;
    }
    SetAnimationTimeInSeconds(false);
    Timed o(4.0);
    // The return value is the frame count, not the chosen frame. Frame 7 of 5 is out of range, so
    // the current frame is 0 afterwards, while 3 is taken and comes back from GetPreviewHandle.
    EXPECT_EQ(o.SelectPreviewFrame(7), 5u);
    EXPECT_EQ(o.GetCurrentFrame(), 0u);
    EXPECT_EQ(o.SelectPreviewFrame(3), 5u);
    EXPECT_EQ(o.GetPreviewHandle(), 3u);
    // Without a preview renderer there is no image.
    EXPECT_EQ(o.GetPreviewImage(2), nullptr);
    EXPECT_EQ(o.GetCurrentPreviewImage(2), nullptr);
}

TEST_F(PreviewObjectTest, RecordCarriesTheMovie) {
    const Bytes movie = Movie(1000);
    CPreviewObject o;
    o.SetName("Spin");
    o.SetPreviewMovie(movie.data(), uint32_t(movie.size()));
    o.SetPreviewWord(-7);
    // The qualified call bypasses the override and gives the named object's part alone, to be
    // embedded in the expected record.
    Bytes named = Store([&](KTArchive& ar) { o.CNamedObject::Serialize(ar); });
    Bytes stored = Store([&](KTArchive& ar) { o.Serialize(ar); });
    // Version, frame, preview word and length around the named record and the movie.
    ASSERT_EQ(stored.size(), 16 + named.size() + 1000);
    ByteWriter expected;
    expected.U32(2).Append(named).U32(0).I32(-7).U32(1000).Append(movie);
    EXPECT_EQ(stored, expected.bytes());

    CPreviewObject back;
    ASSERT_EQ(Load(stored, [&](KTArchive& ar) { back.Serialize(ar); }), 0);
    EXPECT_EQ(back.GetPreviewMovieBytes(), movie);
    EXPECT_EQ(back.GetPreviewWord(), -7);
    EXPECT_STREQ(back.GetName(), "Spin");

    // Version 1 has no movie fields: a movie the object had stays.
    ByteWriter v1;
    v1.U32(1).Append(named).U32(4).I32(1);
    ASSERT_EQ(Load(v1.bytes(), [&](KTArchive& ar) { back.Serialize(ar); }), 0);
    EXPECT_EQ(back.GetCurrentFrame(), 4u);
    EXPECT_TRUE(back.HasPreviewMovie());
    // Version 2 without bytes takes it away.
    ByteWriter none;
    none.U32(2).Append(named).U32(0).I32(0).U32(0);
    ASSERT_EQ(Load(none.bytes(), [&](KTArchive& ar) { back.Serialize(ar); }), 0);
    EXPECT_FALSE(back.HasPreviewMovie());

    EXPECT_EQ(Load(ByteWriter().U32(3).bytes(), [&](KTArchive& ar) { back.Serialize(ar); }),
              KTArchiveException::badSchema);
}

TEST_F(PreviewObjectTest, AMovieLengthThatLiesEndsWithTheData) {
    Bytes named = Store([&](KTArchive& ar) { CNamedObject().Serialize(ar); });
    // Ten bytes follow each length. 11 is short by one, 70000 passes 16 bits, and 0xFFFFFFFF would
    // be -1 if taken as signed; each must end as an end-of-file error and leave no partial movie
    // behind.
    for (uint32_t length : {11u, 70000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        ByteWriter lying;
        lying.U32(2).Append(named).U32(0).I32(0).U32(length).Append(Movie(10));
        CPreviewObject o;
        EXPECT_EQ(Load(lying.bytes(), [&](KTArchive& ar) { o.Serialize(ar); }), KTArchiveException::endOfFile)
            << length;
        EXPECT_FALSE(o.HasPreviewMovie());
    }
}

TEST_F(PreviewObjectTest, CopiesAndAssignments) {
    const Bytes movie = Movie(64);
    CPreviewObject withMovie;
    withMovie.SetPreviewMovie(movie.data(), uint32_t(movie.size()));
    withMovie.SetPreviewWord(5);
    withMovie.SetSubclassWord(9);
    CPreviewObject copy(withMovie);
    EXPECT_EQ(copy.GetPreviewMovieBytes(), movie);
    EXPECT_EQ(copy.GetPreviewWord(), 5);
    EXPECT_EQ(copy.GetSubclassWord(), 0); // the subclass word is not copied

    CPreviewObject plain;
    copy = plain;
    EXPECT_FALSE(copy.HasPreviewMovie());

    CAnimatedObject* clone = withMovie.Clone();
    ASSERT_TRUE(clone->IsKindOf(KT_RUNTIME_CLASS(CPreviewObject)));
    EXPECT_EQ(static_cast<CPreviewObject*>(clone)->GetPreviewMovieBytes(), movie);
    clone->AddRef();
    clone->Release();

    // A null pointer counts as no movie whatever the length says, so this clears the one held.
    withMovie.SetPreviewMovie(nullptr, 10);
    EXPECT_FALSE(withMovie.HasPreviewMovie());
    withMovie.SetPreviewMovie(movie.data(), uint32_t(movie.size()));
    withMovie.SetName("kept");
    // ReleasePreview resets the preview word from 5 to 0 along with the movie, but leaves the name
    // alone.
    withMovie.ReleasePreview();
    EXPECT_FALSE(withMovie.HasPreviewMovie());
    EXPECT_EQ(withMovie.GetPreviewWord(), 0);
    EXPECT_STREQ(withMovie.GetName(), "kept");
}

TEST(CPreviewSceneRenderer, ThumbnailSize) {
    int size[2];
    GetPreviewImageSize(size);
    EXPECT_EQ(size[0], 60);
    EXPECT_EQ(size[1], 60);
    EXPECT_EQ(GetPreviewWidth(), 60);
    EXPECT_EQ(GetPreviewHeight(), 60);
}

namespace {

// A playable movie: a red background and five frames.
Bytes FiveFrameMovie() {
    using namespace movietest;
    // Tag 9 sets the background, each tag 1 shows a frame and tag 0 ends the movie. The count
    // given to File matches the five frames shown.
    std::vector<uint8_t> tags = Tag(9, SwfBits().Rgb(0xFF000000u, false).bytes);
    for (int i = 0; i < 5; ++i) {
        const std::vector<uint8_t> show = Tag(1, {});
        tags.insert(tags.end(), show.begin(), show.end());
    }
    const std::vector<uint8_t> end = Tag(0, {});
    tags.insert(tags.end(), end.begin(), end.end());
    return File("FWS", tags, 5);
}

// Three frames of a red square that covers the whole frame rectangle (0, 0)-(800, 800).
Bytes RedSquareMovie() {
    using namespace movietest;
    SwfBits s;
    s.U16(1).Rect(-100, -100, 900, 900);
    s.U8(1).U8(0).Rgb(0xFF0000FFu, false); // one solid red fill
    s.U8(0);                               // no lines
    s.Align();
    s.Bits(1, 4), s.Bits(0, 4);
    // A style change record: flags 0x05 announce a move and a fill for the right side of the path.
    // The move to (-100, -100) uses 12-bit numbers, then comes fill 1. The edges below run right,
    // down, left and up, which keeps the inside on the right.
    s.Bits(0, 1), s.Bits(0x05, 5), s.Bits(12, 5), s.Signed(-100, 12), s.Signed(-100, 12), s.Bits(1, 1);
    for (auto [dx, dy] : {std::pair{1000, 0}, {0, 1000}, {-1000, 0}, {0, -1000}}) {
        // A straight edge stores its bit width less two, so 10 here; 12 signed bits reach from
        // -2048 to 2047, enough for the 1000 units of a side.
        s.Bits(1, 1), s.Bits(1, 1), s.Bits(12 - 2, 4);
        if (dy)
            s.Bits(0, 1), s.Bits(1, 1), s.Signed(dy, 12);
        else
            s.Bits(0, 1), s.Bits(0, 1), s.Signed(dx, 12);
    }
    s.Bits(0, 1), s.Bits(0, 5);
    SwfBits place;
    // Flags 0x06 say that a character and a matrix follow: shape 1 goes to depth 1 unscaled and
    // stays there for the three frames.
    place.U8(0x06).U16(1).U16(1).Identity();
    std::vector<uint8_t> tags;
    for (const std::vector<uint8_t>& t :
         {Tag(2, s.bytes), Tag(26, place.bytes), Tag(1, {}), Tag(1, {}), Tag(1, {}), Tag(0, {})})
        tags.insert(tags.end(), t.begin(), t.end());
    return File("FWS", tags, 3);
}

} // namespace

TEST_F(PreviewObjectTest, AStoredMoviePlays) {
    const Bytes movie = FiveFrameMovie();
    CPreviewSceneRenderer renderer;
    CPreviewObject o;
    // The object is given the renderer's address. Declared first, the renderer is destroyed last
    // and outlives it.
    o.SetPreviewRenderer(&renderer);
    o.SetPreviewMovie(movie.data(), uint32_t(movie.size()));
    ASSERT_NE(o.GetPreviewMovie(), nullptr);
    EXPECT_EQ(o.GetPreviewFrameCount(), 5u);
    EXPECT_EQ(o.GetDefaultPreviewFrame(), 12u); // the frame one second in at the movie's rate
    EXPECT_EQ(o.GetPreviewFrameRate(), 12u);
    EXPECT_EQ(o.SelectPreviewFrame(7), 5u);
    EXPECT_EQ(o.GetCurrentFrame(), 0u);

    // Beyond the last frame the last one is drawn, at the thumbnail size.
    std::unique_ptr<KTMemoryDIB> image(o.GetPreviewImage(99));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(o.GetPreviewMovie()->GetCurrentFrame(), 4);
    EXPECT_EQ(image->GetWidth(), GetPreviewWidth());
    EXPECT_EQ(image->GetHeight(), GetPreviewHeight());

    // The record carries the movie; reading it back gives a movie with the same frames.
    CPreviewObject back;
    const Bytes stored = Store([&](KTArchive& ar) { o.Serialize(ar); });
    ASSERT_EQ(Load(stored, [&](KTArchive& ar) { back.Serialize(ar); }), 0);
    ASSERT_NE(back.GetPreviewMovie(), nullptr);
    EXPECT_EQ(back.GetPreviewFrameCount(), 5u);
    CPreviewObject copy(back);
    ASSERT_NE(copy.GetPreviewMovie(), nullptr);
    EXPECT_EQ(copy.GetPreviewFrameCount(), 5u);

    // Without a preview renderer there is no image, movie or not.
    CPreviewObject bare;
    bare.SetPreviewMovie(movie.data(), uint32_t(movie.size()));
    EXPECT_EQ(bare.GetPreviewImage(0), nullptr);
}

TEST_F(PreviewObjectTest, CopiesPreviewTheirMovieAtTheThumbnailSize) {
    const Bytes movie = RedSquareMovie();
    CPreviewSceneRenderer renderer;
    CPreviewObject source;
    source.SetPreviewMovie(movie.data(), uint32_t(movie.size()));
    CPreviewObject copied(source);
    CPreviewObject assigned;
    assigned = source;
    for (CPreviewObject* o : {&copied, &assigned}) {
        KTRenderer* m = o->GetPreviewMovie();
        ASSERT_NE(m, nullptr);
        // The view is in twentieths of a pixel: 20 * 60 = 1200 each way. Unscaled, the square
        // would end at 900 / 20 = pixel 45 and miss the samples at column and row 59.
        EXPECT_EQ(m->GetViewRect(), KTIntRect(0, 0, 20 * GetPreviewWidth(), 20 * GetPreviewHeight()));
        // Copying renders no frame: the bitmap has the thumbnail size but nothing drawn in it.
        const KTMemoryDIB* bitmap = m->GetBitmap();
        ASSERT_EQ(bitmap->GetWidth(), GetPreviewWidth());
        ASSERT_EQ(bitmap->GetHeight(), GetPreviewHeight());
        // Pixels have four bytes, with alpha last; an alpha of 0 in the middle pixel means nothing
        // was drawn there.
        EXPECT_EQ(bitmap->GetScanLine(GetPreviewHeight() / 2)[GetPreviewWidth() / 2 * 4 + 3], 0);
        // Drawn, the whole thumbnail shows the red square.
        o->SetPreviewRenderer(&renderer);
        std::unique_ptr<KTMemoryDIB> image(o->GetPreviewImage(1));
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(image->GetWidth(), GetPreviewWidth());
        ASSERT_EQ(image->GetHeight(), GetPreviewHeight());
        for (int y : {0, GetPreviewHeight() / 2, GetPreviewHeight() - 1})
            for (int x : {0, GetPreviewWidth() / 2, GetPreviewWidth() - 1}) {
                const uint8_t* p = image->GetScanLine(y) + x * 4;
                EXPECT_EQ((std::vector<int>{p[2], p[1], p[0], p[3]}), (std::vector<int>{255, 0, 0, 255}))
                    << x << ", " << y;
            }
    }
}

TEST_F(PreviewObjectTest, UnreadableMovieBytesAreKeptButNotPlayed) {
    Bytes movie = FiveFrameMovie();
    movie.resize(movie.size() / 2);
    Timed o(4.0);
    SetAnimationTimeInSeconds(false);
    o.SetPreviewMovie(movie.data(), uint32_t(movie.size()));
    EXPECT_TRUE(o.HasPreviewMovie());
    // The bytes are there but do not open as a movie, so HasPreviewMovie and GetPreviewMovie give
    // different answers; code that wants to play the movie has to test the pointer.
    EXPECT_EQ(o.GetPreviewMovie(), nullptr);
    EXPECT_EQ(o.GetPreviewFrameCount(), 5u); // from the animation length
    const Bytes stored = Store([&](KTArchive& ar) { o.Serialize(ar); });
    CPreviewObject back;
    ASSERT_EQ(Load(stored, [&](KTArchive& ar) { back.Serialize(ar); }), 0);
    EXPECT_EQ(back.GetPreviewMovieBytes(), movie);
}

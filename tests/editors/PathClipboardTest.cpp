// Copy and paste of paths in the two path editors: centred pastes stepping away from the origin in the
// editor's plane, paste in place, the block read back through an archive, hostile blocks offered by
// another process (xclip) refused whole, and pastes into the lathe editor as one undo step.
#include "tests/editors/ObjectEditorTestSupport.h"

#include "app/AppClipboard.h"
#include "foundation/KTArchive.h"
#include "foundation/KTFile.h"
#include "tests/support/gui/Process.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

using objecteditortest::ObjectEditorTest;
using objecteditortest::Square;
using Bytes = std::vector<uint8_t>;

class PathClipboardTest : public ObjectEditorTest {
protected:
    void TearDown() override {
        for (auto& process : offers)
            process->Stop();
        offers.clear();
        std::error_code ec;
        std::filesystem::remove(OfferFile(), ec);
        ObjectEditorTest::TearDown();
    }
    static std::filesystem::path OfferFile() {
        return std::filesystem::temp_directory_path() / ("kalvo-path-offer-" + std::to_string(::getpid()));
    }
    // Another client offers the bytes as a path until someone takes the clipboard.
    void OfferWithXclip(const Bytes& bytes) {
        for (auto& process : offers)
            process->Stop();
        const std::filesystem::path file = OfferFile();
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        offers.push_back(std::make_unique<guitest::Process>());
        guitest::ProcessOptions options;
        options.arguments = {"xclip", "-selection", "clipboard", "-t", ClipboardFormatName(kFormatPath), "-i",
                             file.string(), "-quiet"};
        std::string error;
        ASSERT_TRUE(offers.back()->Start(options, &error)) << error;
        // An empty block is offered as the format with no data.
        guitest::WaitFor(
            [&] {
                if (bytes.empty()) {
                    if (!wxTheClipboard->Open())
                        return false;
                    const bool offered = wxTheClipboard->IsSupported(GetClipboardFormat(kFormatPath));
                    wxTheClipboard->Close();
                    return offered;
                }
                Bytes offered;
                return GetBlockFromClipboard(kFormatPath, offered) && offered == bytes;
            },
            "the clipboard to offer the block");
    }
    std::vector<std::unique_ptr<guitest::Process>> offers;
};

// The block of a path (as the editors write it), then cut or changed by the cases below.
Bytes PathBlock(CBezierPath* path) {
    return BuildPathBlock(path);
}

TEST_F(PathClipboardTest, CopyThenTwoCentredPastesStepAwayInThePlaneAndInPlaceKeepsTheCoordinates) {
    ASSERT_NE(OpenObjectEditor(objecteditortest::MakeBezierObject({Square(0.1, 0.05, 0.1)})), nullptr);
    CBezierPath* source = PathAt(0);
    // Extent 0.2 by 0.2 after the fit (the object's larger side is fitted to 0.5: scale 2.5).
    CVector lo, hi;
    source->GetBounds(lo, hi);
    const double extent = std::max(hi.x - lo.x, hi.y - lo.y);
    const CVector centre((lo.x + hi.x) / 2, (lo.y + hi.y) / 2, 0);
    guitest::DoubleClick(Window(), ToWindow((lo.x + hi.x) / 2, lo.y));
    guitest::PumpUntilIdle();
    ASSERT_TRUE(Query(cmd::kCopyPath).enabled);
    ASSERT_TRUE(Send(cmd::kCopyPath));
    EXPECT_TRUE(Query(cmd::kPastePath).enabled);

    // The bytes read back into an equal path.
    Bytes block;
    ASSERT_TRUE(GetBlockFromClipboard(kFormatPath, block));
    CBezierPath* read = ReadPathBlock(block.data(), block.size());
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->GetPointCount(), source->GetPointCount());
    for (int i = 0; i < read->GetPointCount(); ++i) {
        EXPECT_EQ(Point(read, i)->GetPosition().x, Point(source, i)->GetPosition().x);
        EXPECT_EQ(Point(read, i)->GetPosition().y, Point(source, i)->GetPosition().y);
        EXPECT_EQ(Point(read, i)->GetTangentMode(), Point(source, i)->GetTangentMode());
    }
    EXPECT_EQ(read->IsClosed(), source->IsClosed());
    FreePath(read);

    const float step = float(0.05 * extent);
    for (int paste = 1; paste <= 2; ++paste) {
        SCOPED_TRACE(paste);
        ASSERT_TRUE(Send(cmd::kPastePath));
        ASSERT_EQ(PathCount(), 1 + paste);
        CBezierPath* pasted = PathAt(paste);
        for (int i = 0; i < pasted->GetPointCount(); ++i) {
            const CVector expected = Point(source, i)->GetPosition() - centre;
            EXPECT_NEAR(Point(pasted, i)->GetPosition().x, expected.x + paste * double(step), 1e-9);
            EXPECT_NEAR(Point(pasted, i)->GetPosition().y, expected.y + paste * double(step), 1e-9);
            EXPECT_EQ(Point(pasted, i)->GetPosition().z, 0.0);
        }
    }
    ASSERT_TRUE(Send(cmd::kPastePathInPlace));
    ASSERT_EQ(PathCount(), 4);
    for (int i = 0; i < source->GetPointCount(); ++i) {
        EXPECT_EQ(Point(PathAt(3), i)->GetPosition().x, Point(source, i)->GetPosition().x);
        EXPECT_EQ(Point(PathAt(3), i)->GetPosition().y, Point(source, i)->GetPosition().y);
    }
    // Each paste is one step.
    EXPECT_EQ(UndoDepth(), 3);
}

TEST_F(PathClipboardTest, HostileBlocksFromAnotherProcessPasteNothingInEitherEditor) {
    CBezierPath* good = Square(0.0, 0.0, 0.2);
    const Bytes block = PathBlock(good);
    CBezierPath* empty = objecteditortest::MakePath({});
    const Bytes emptyPath = PathBlock(empty);
    FreePath(good);
    FreePath(empty);
    // A block claiming a million points: the point count sits after the header; find it by building a
    // path of one point and patching its count.
    CBezierPath* one = objecteditortest::MakePath({{0, 0, 1}});
    Bytes million = PathBlock(one);
    FreePath(one);
    Bytes withCount = million;
    bool patched = false;
    for (size_t i = 0; i + 4 <= withCount.size() && !patched; ++i)
        if (withCount[i] == 1 && withCount[i + 1] == 0 && withCount[i + 2] == 0 && withCount[i + 3] == 0 && i > 8) {
            withCount[i] = 0x40;
            withCount[i + 1] = 0x42;
            withCount[i + 2] = 0x0F;
            patched = true;
        }
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const std::vector<Case> cases = {
        {"empty", {}},
        {"cut short", Bytes(block.begin(), block.begin() + long(block.size() / 2))},
        {"another class's record", Bytes{0xFF, 0xFF, 0x01, 0x00, 0x08, 0x00, 'C', 'S', 'o', 'm', 'e', 't', 'h', 'g'}},
        {"counts past the end", Bytes(block.begin(), block.end() - 3)},
        {"a path with no points", emptyPath},
        {"a million points claimed", withCount},
    };
    ASSERT_NE(OpenObjectEditor(objecteditortest::MakeBezierObject({Square(0.0, 0.0, 0.1)})), nullptr);
    const int steps = UndoDepth();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OfferWithXclip(c.bytes);
        Send(cmd::kPastePath);
        Send(cmd::kPastePathInPlace);
        EXPECT_EQ(PathCount(), 1);
        EXPECT_EQ(PathAt(0)->GetPointCount(), 4);
        EXPECT_EQ(UndoDepth(), steps);
    }
    // The lathe editor refuses them the same way.
    lathe = nullptr;
    ASSERT_NE(OpenEditor(lathetest::TwoSubpaths()), nullptr);
    const int points = Path()->GetPointCount();
    for (const Case& c : {cases[1], cases[2], cases[4]}) {
        SCOPED_TRACE(std::string("lathe: ") + c.name);
        OfferWithXclip(c.bytes);
        Send(cmd::kPastePath);
        EXPECT_EQ(Path()->GetPointCount(), points);
        EXPECT_EQ(doc->GetUndoStack().GetStepCount(), 0);
    }
}

TEST_F(PathClipboardTest, APasteIntoAnEditedLatheIsOneStepAndIntoAnEmptyEditorMakesALathe) {
    CBezierPath* square = Square(0.3, 0.2, 0.1);
    ASSERT_TRUE(PutBlockOnClipboard(kFormatPath, BuildPathBlock(square)));
    FreePath(square);
    ASSERT_NE(OpenEditor(lathetest::TwoSubpaths()), nullptr);
    std::vector<CVector> before;
    for (int i = 0; i < Path()->GetPointCount(); ++i)
        before.push_back(Position(i));
    ASSERT_TRUE(Send(cmd::kPastePath));
    ASSERT_EQ(Path()->GetPointCount(), 4);
    EXPECT_EQ(doc->GetUndoStack().GetStepCount(), 1);
    // Centred on the origin, one sub-path closed at its last point.
    EXPECT_NEAR(Position(0).x, -0.1, 1e-12);
    EXPECT_NEAR(Position(0).y, -0.1, 1e-12);
    EXPECT_TRUE(PointAt(0)->StartsSubPath());
    EXPECT_TRUE(PointAt(3)->ClosesSubPath());
    ASSERT_TRUE(Send(cmd::kEditorUndo));
    ASSERT_EQ(Path()->GetPointCount(), int(before.size()));
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(Position(int(i)).x, before[i].x);

    frame->SetEditorMode(CAppDoc::kModeSceneViews, nullptr);
    guitest::PumpUntilIdle();
    ASSERT_NE(OpenEditor(), nullptr);
    ASSERT_EQ(editor->GetEditedObject(), nullptr);
    ASSERT_TRUE(Send(cmd::kPastePath));
    ASSERT_NE(editor->GetEditedObject(), nullptr);
    EXPECT_EQ(Path()->GetPointCount(), 4);
    EXPECT_EQ(doc->GetUndoStack().GetStepCount(), 1);
}

} // namespace

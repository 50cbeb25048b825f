// The polyhedron page through its radio group, its coupled shape weights and its face heights: the
// values the polyhedron keeps, one step per edit, undo through the menu's command rewriting the edits
// through the keys' change code, and the page without a polyhedron.

#include "pages/CPolyhedronSettingsPage.h"

#include "geometry/CPolyhedronObject.h"
#include "tests/pages/PrimitivePagesTestSupport.h"

#include <wx/radiobut.h>

using namespace objectpagetest;

namespace {

constexpr char kStep[] = "Change Polyhedron";
constexpr int kFirstRadio = 1698;

class PolyhedronPageTest : public ObjectPageTest {
protected:
    void SetUp() override {
        ObjectPageTest::SetUp();
        if (HasFatalFailure())
            return;
        polyhedron = AddObject(new CPolyhedronObject);
        {
            KTUndoSuppressor suppress;
            polyhedron->SetShapeWeights(CVector(0.3, 0.6, 0.25));
            polyhedron->Regenerate();
        }
        page = ShowPage<CPolyhedronSettingsPage>(polyhedron);
    }
    std::string Describe() const {
        const CVector w = polyhedron->GetShapeWeights();
        const CVector h = polyhedron->GetFaceHeights();
        return Values({double(polyhedron->GetType()), polyhedron->GetRadius(), w.x, w.y, w.z, h.x, h.y, h.z});
    }
    wxRadioButton* Radio(int type) const { return dynamic_cast<wxRadioButton*>(Item(kFirstRadio + type)); }
    void ClickRadio(int type) {
        RaiseHost();
        guitest::Click(Radio(type), wxPoint(8, Radio(type)->GetClientSize().y / 2));
        PumpUntilIdle();
    }

    CPolyhedronObject* polyhedron = nullptr;
    CPolyhedronSettingsPage* page = nullptr;
};

TEST_F(PolyhedronPageTest, WeightsStayWithinOneAndHeightsChangeOneFamily) {
    CheckPicture("polyhedron", {{1690, "1.000"},
                                {1692, "0.30"},
                                {1695, "0.60"},
                                {1717, "100.00"},
                                {1718, "100.00"},
                                {1719, "100.00"}});
    ExpectEdits(
        {
            {"p pushes q down", 1692, "0.5", "0.50", 1693, 50, "0 1 0.5 0.5 0.25 100 100 100", 1},
            // 0.9 read as a float is a little below it: its position truncates to 89.
            {"q pushes p down", 1695, "0.9", "0.90", 1696, 89, "0 1 0.1 0.9 0.25 100 100 100", 1},
            {"p within the sum", 1692, "0.2", "0.2", 1693, 20, "0 1 0.2 0.6 0.25 100 100 100", 1},
            {"the first face height", 1717, "150", "150", 1720, 150, "0 1 0.3 0.6 0.25 150 100 100", 1},
            {"the third face height", 1719, "12.5", "12.5", 1722, 12, "0 1 0.3 0.6 0.25 100 100 12.5", 1},
            {"the radius", 1690, "2", "2", 1691, 200, "0 2 0.3 0.6 0.25 100 100 100", 1},
            {"the weight it has", 1692, "0.3", "0.3", 1693, 30, "0 1 0.3 0.6 0.25 100 100 100", 0},
        },
        kStep, [this] { return Describe(); });
    // The coupled edit shows the other weight, and the undo of the edit rewrites both.
    Type(1692, "0.5");
    EXPECT_EQ(Text(1695), "0.50");
    EXPECT_EQ(SpinPos(1696), 50);
    Undo();
    EXPECT_EQ(Text(1692), "0.30");
    EXPECT_EQ(Text(1695), "0.60");
    EXPECT_EQ(SpinPos(1696), 60);
    Type(1695, "0.9");
    EXPECT_EQ(Text(1692), "0.10");
    ExpectUnreadableTextChangesNothing(1718, [this] { return Describe(); });
}

TEST_F(PolyhedronPageTest, TheTypeRadiosMakeOneStepForAnotherTypeOnly) {
    {
        KTUndoSuppressor suppress;
        polyhedron->SetShapeWeights(CVector(0, 1, 0));
        polyhedron->Regenerate();
    }
    page->UpdateControls();
    ASSERT_TRUE(Radio(0)->GetValue());
    const int steps = UndoStepCount();
    ClickRadio(0);
    EXPECT_EQ(UndoStepCount(), steps);
    // The convex kinds' faces (triangles, squares, pentagons) and the pentagram stars, at weights (0, 1).
    const int triangles[5] = {4 * 1, 6 * 2, 12 * 3, 12 * 5, 12 * 5};
    for (int type : {2, 1, 4, 3}) {
        SCOPED_TRACE(type);
        const int before = UndoStepCount();
        ClickRadio(type);
        EXPECT_EQ(polyhedron->GetType(), type);
        EXPECT_EQ(UndoStepCount(), before + 1);
        EXPECT_EQ(NewestStep(), kStep);
        EXPECT_EQ(polyhedron->GetTriangleCount(), triangles[type]);
    }
    Undo();
    EXPECT_EQ(polyhedron->GetType(), 4);
    EXPECT_TRUE(Radio(4)->GetValue());
    EXPECT_EQ(polyhedron->GetTriangleCount(), triangles[4]);
    // Without a polyhedron the edits are empty and everything is disabled; the type keeps its check.
    CPolyhedronSettingsPage::ClearObject();
    BindPage(page, nullptr);
    EXPECT_TRUE(Radio(4)->GetValue());
    EXPECT_FALSE(Radio(4)->IsEnabled());
    for (int id : {1690, 1692, 1695, 1717, 1718, 1719})
        EXPECT_EQ(Text(id), "") << id;
}

TEST_F(PolyhedronPageTest, AWeightSpinDragIsOneStepThatCouplesTheOtherWeight) {
    const int steps = UndoStepCount();
    DragSpinBy(1693, 20);
    EXPECT_EQ(Text(1692), "0.50");
    EXPECT_EQ(Text(1695), "0.50");
    EXPECT_EQ(Describe(), "0 1 0.5 0.5 0.25 100 100 100");
    EXPECT_EQ(UndoStepCount(), steps + 1);
    Undo();
    EXPECT_EQ(Describe(), "0 1 0.3 0.6 0.25 100 100 100");
    EXPECT_EQ(Text(1695), "0.60");
}

} // namespace

// The main window: its bars as panes, the mode tabs, the default and stored bar layouts of the six
// editor modes, the mode switches with and without a document, the bar toggles and the status bar.

#include "app/AppResources.h"
#include "app/CAppControlBar.h"
#include "app/CAppDoc.h"
#include "app/CAppDropWindow.h"
#include "app/CAppWebAssistantView.h"
#include "app/CEditPropertyBar.h"
#include "app/CHierarchyToolbar.h"
#include "app/CEditStatusBar.h"
#include "app/CGalleryToolbar.h"
#include "app/CKalvo3DApp.h"
#include "app/CMainFrame.h"
#include "app/CModeTabs.h"
#include "app/CProgressTextWindow.h"
#include "app/CommandIds.h"
#include "foundation/UndoManager.h"
#include "platform/Event.h"
#include "tests/app/AppSessionSupport.h"
#include "tests/support/gui/GuiTest.h"

#include <gtest/gtest.h>
#include <wx/aui/auibook.h>
#include <wx/aui/floatpane.h>
#include <wx/button.h>
#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/gauge.h>
#include <wx/menu.h>
#include <wx/panel.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using apptest::AppSession;
using F = CMainFrame;

// The program started with the given screen height; a document of the test's can be opened in it.
class FrameSession : public AppSession {
public:
    // The height is static state of CMainFrame and has to be set before StartFrame, because the
    // frame picks its default bar arrangement and panel size from it while it is being built.
    explicit FrameSession(int screenHeight = 1024) { CMainFrame::SetScreenHeight(screenHeight); }
    // The order matters: pages leave the frame while it still exists, then the program stops, and
    // last the static height goes back to 0 so that the next test does not inherit this one's
    // screen.
    ~FrameSession() {
        CloseDocuments();
        Stop();
        CMainFrame::SetScreenHeight(0);
    }
    // Tests wrap this in ASSERT_TRUE because everything else in the class goes through the frame
    // pointer. It may be called again after Stop, and then replaces the pointer to the previous
    // frame.
    bool StartFrame() {
        if (!Start())
            return false;
        frame = App().GetMainFrame();
        return frame != nullptr;
    }
    // Takes ownership of the document passed in, or makes a plain CAppDoc for null. The returned
    // pointer stays valid until CloseDocuments. The page is a bare panel, enough for the frame to
    // have something to activate.
    CAppDoc* OpenDocument(CAppDoc* document = nullptr) {
        documents.emplace_back(document != nullptr ? document : new CAppDoc);
        auto* page = new wxPanel(frame->GetDocumentArea());
        pages.push_back(page);
        frame->AddDocumentPage(page, documents.back().get());
        return documents.back().get();
    }
    // Pages are removed and destroyed before the documents they stand for, so the frame is never
    // left with a page whose document is gone. The undo state is reset once no document remains.
    void CloseDocuments() {
        for (wxWindow* page : pages) {
            // A test may have closed the main window itself. The comparison with the program's
            // current frame keeps a stale pointer from being used in that case.
            if (frame != nullptr && App().GetMainFrame() == frame)
                frame->RemoveDocumentPage(page);
            page->Destroy();
        }
        pages.clear();
        documents.clear();
        UndoManager::Reset();
    }
    // Returns a reference into the dock manager, so changes made through it alter the real pane,
    // but they take effect on screen only after the manager's Update. For an unknown name wxAUI
    // returns its null pane, whose IsOk is false.
    wxAuiPaneInfo& Pane(int id) { return frame->GetDockManager().GetPane(CAppControlBar::PaneName(id)); }
    // Clicks the tab of a mode.
    void ClickTab(int mode) {
        // The mode number doubles as the tab index. The click goes to the middle of the tab's
        // rectangle, and pumping until idle lets the resulting mode switch finish before the
        // caller looks at the frame.
        CModeTabs* tabs = frame->GetModeTabs();
        const wxRect rect = tabs->GetTabRect(mode);
        guitest::Click(tabs, wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2));
        guitest::PumpUntilIdle();
    }

    CMainFrame* frame = nullptr;
    std::vector<std::unique_ptr<CAppDoc>> documents;
    std::vector<wxWindow*> pages;
};

// ---------------------------------------------------------------------------------------------
// A small model of the bars, on which the default layout steps are played.

struct ModelBar {
    // Bars start hidden, so a bar that no step has shown yet, such as the trackball bar before
    // mode 0 is played, is expected to be hidden.
    bool shown = false;
    bool floating = false;
    // Read only while floating is true; both docking steps reset it.
    wxPoint point;
    int side = wxAUI_DOCK_LEFT;
    // Rows and positions are the model's own numbering. They are compared with the frame by
    // resulting order, never as absolute numbers.
    int row = 0;
    int position = 0;
    // Marks the mode toolbars that cannot be moved. They are left out when rows are counted and
    // when the bars of a side are ordered.
    bool fixed = false;
};

class BarModel {
public:
    // The boundary is strict: a height of 600 still gets the large arrangement and 599 the small
    // one. The loops below also create the map entries, fourteen in all, so every bar appears in
    // each captured state even if no step touches it.
    explicit BarModel(int screenHeight) : m_small(screenHeight < 600) {
        for (int id : {F::kEditToolbarId, F::kBezierToolbarId, F::kWebAssistantToolbarId, F::kLatheToolbarId,
                       F::kModelerEditToolbarId})
            m_bars[id] = {false, false, {}, wxAUI_DOCK_TOP, 0, 0, true};
        // Left is already the default side; indexing the map is what adds these three bars to the
        // model.
        for (int id : {F::kEditPropertyBarId, F::kModelerPropertyBarId, F::kPreviewPropertyBarId})
            m_bars[id].side = wxAUI_DOCK_LEFT;
        for (int id : {F::kAnimationToolbarId, F::kPreviewAnimationToolbarId})
            m_bars[id].side = wxAUI_DOCK_TOP;
        for (int id :
             {F::kTrackballToolbarId, F::kLightingToolbarId, F::kGalleryToolbarId, F::kHierarchyToolbarId})
            m_bars[id].side = wxAUI_DOCK_BOTTOM;
    }

    // Plays the default steps of the modes in the order the frame builds them; the captured states.
    std::map<int, std::map<int, ModelBar>> Play() {
        // Each mode starts from whatever the previous one left behind, so this order is part of
        // the expected result and cannot be rearranged. The steps change m_bars for good; a second
        // call on the same model would start from the end state of the first, which is why the
        // tests use a fresh model each time.
        std::map<int, std::map<int, ModelBar>> states;
        for (int mode : {5, 3, 1, 2, 4, 0})
            PlayMode(mode, states[mode]);
        return states;
    }

private:
    void Show(int id) { m_bars[id].shown = true; }
    void Hide(int id) { m_bars[id].shown = false; }
    // Leaves visibility, side and row alone. A floating bar no longer counts when Dock looks for
    // the outermost row, even if it is hidden.
    void Float(int id, int x, int y) {
        m_bars[id].floating = true;
        m_bars[id].point = wxPoint(x, y);
    }
    // Puts the bar alone in a new row beyond the others of that side. Hidden bars count too,
    // because they keep their row. In mode 1 the edit property bar finds the other two left bars
    // in row 0 and gets row 1, the preview bar then gets row 2 and the modeler bar row 3.
    void Dock(int id, int side) {
        // Starting from -1 gives row 0 when no other bar is docked on the side.
        int row = -1;
        for (const auto& [other, bar] : m_bars)
            if (other != id && !bar.floating && !bar.fixed && bar.side == side)
                row = std::max(row, bar.row);
        // Visibility is the one thing carried over; floating, point and position are reset, so
        // docking a bar that floated before needs no extra step.
        m_bars[id] = {m_bars[id].shown, false, {}, side, row + 1, 0, false};
    }
    // Inserts the bar straight after its neighbour in the same row and moves later bars up by one
    // to make room. With the trackball bar at row 2, position 0, the lighting bar gets position 1,
    // and the gallery bar placed next to lighting gets position 2.
    void DockNextTo(int id, int neighbour) {
        const ModelBar next = m_bars[neighbour];
        // The bar being moved is skipped because its old place is overwritten below, and the
        // neighbour keeps its position because only larger ones are raised.
        for (auto& [other, bar] : m_bars)
            if (other != id && !bar.floating && !bar.fixed && bar.side == next.side && bar.row == next.row &&
                bar.position > next.position)
                ++bar.position;
        m_bars[id] = {m_bars[id].shown, false, {}, next.side, next.row, next.position + 1, false};
    }
    // Applies one mode's steps to the shared bars and copies them into captured at the moment that
    // counts as that mode's layout. Steps after the copy do not belong to the mode; they prepare
    // the state the next one starts from.
    void PlayMode(int mode, std::map<int, ModelBar>& captured) {
        switch (mode) {
        case 5:
            // Being played first, this mode starts from the constructor's state. The trackball and
            // lighting bars need no hiding because nothing has shown them yet.
            Show(F::kWebAssistantToolbarId);
            for (int id : {F::kHierarchyToolbarId, F::kModelerEditToolbarId, F::kModelerPropertyBarId,
                           F::kEditToolbarId, F::kEditPropertyBarId, F::kLatheToolbarId, F::kBezierToolbarId,
                           F::kPreviewPropertyBarId, F::kPreviewAnimationToolbarId, F::kAnimationToolbarId,
                           F::kGalleryToolbarId})
                Hide(id);
            captured = m_bars;
            break;
        case 3:
            Show(F::kModelerEditToolbarId);
            for (int id : {F::kEditToolbarId, F::kEditPropertyBarId, F::kLatheToolbarId, F::kBezierToolbarId,
                           F::kPreviewPropertyBarId, F::kPreviewAnimationToolbarId, F::kAnimationToolbarId,
                           F::kWebAssistantToolbarId})
                Hide(id);
            Show(F::kModelerPropertyBarId);
            Show(F::kGalleryToolbarId);
            Show(F::kHierarchyToolbarId);
            // On a small screen the gallery and hierarchy bars float instead of taking a bottom
            // row, and the gallery bar is hidden as well.
            if (m_small) {
                Float(F::kGalleryToolbarId, 80, 80);
                Hide(F::kGalleryToolbarId);
                Float(F::kHierarchyToolbarId, 140, 140);
            } else {
                // The trackball, lighting and gallery bars still sit in bottom row 0 here, hidden
                // or not, so the hierarchy bar gets row 1 and the gallery bar follows it at
                // position 1. The visible bottom order becomes hierarchy, gallery.
                Dock(F::kHierarchyToolbarId, wxAUI_DOCK_BOTTOM);
                DockNextTo(F::kGalleryToolbarId, F::kHierarchyToolbarId);
                Show(F::kHierarchyToolbarId);
                Show(F::kGalleryToolbarId);
            }
            captured = m_bars;
            break;
        case 1:
            for (int id : {F::kModelerEditToolbarId, F::kModelerPropertyBarId, F::kHierarchyToolbarId,
                           F::kEditToolbarId, F::kLatheToolbarId})
                Hide(id);
            Show(F::kBezierToolbarId);
            Hide(F::kGalleryToolbarId);
            Hide(F::kWebAssistantToolbarId);
            // Each bar is docked before it is hidden, so it gets its own left row although it is
            // not visible in this mode. Later docking counts on these rows.
            for (int id : {F::kEditPropertyBarId, F::kPreviewPropertyBarId, F::kModelerPropertyBarId}) {
                Dock(id, wxAUI_DOCK_LEFT);
                Hide(id);
            }
            // The fixed toolbars at the top are ignored, so with the animation bar in row 0 the
            // preview animation bar gets row 1, and the animation bar docked after it gets row 2.
            Dock(F::kPreviewAnimationToolbarId, wxAUI_DOCK_TOP);
            Hide(F::kPreviewAnimationToolbarId);
            Dock(F::kAnimationToolbarId, wxAUI_DOCK_TOP);
            Show(F::kAnimationToolbarId);
            captured = m_bars;
            break;
        case 2:
            Hide(F::kModelerEditToolbarId);
            Hide(F::kModelerPropertyBarId);
            Hide(F::kBezierToolbarId);
            Show(F::kLatheToolbarId);
            Hide(F::kGalleryToolbarId);
            Hide(F::kWebAssistantToolbarId);
            // The animation bar is not mentioned in this mode; it is still visible from mode 1 and
            // so belongs to the captured layout.
            captured = m_bars;
            // Hidden only after the capture. Mode 4, played next, touches neither of these two
            // bars, so without these lines both would wrongly be expected in its layout.
            Hide(F::kLatheToolbarId);
            Hide(F::kAnimationToolbarId);
            break;
        case 4:
            for (int id : {F::kModelerEditToolbarId, F::kEditToolbarId, F::kGalleryToolbarId,
                           F::kWebAssistantToolbarId})
                Hide(id);
            // The rows go on growing from mode 1: the left bars held rows 1 to 3, so these three
            // get rows 4, 5 and 6. Only the preview bar is visible, which makes it the single
            // entry in the left order.
            Dock(F::kEditPropertyBarId, wxAUI_DOCK_LEFT);
            Hide(F::kEditPropertyBarId);
            Dock(F::kModelerPropertyBarId, wxAUI_DOCK_LEFT);
            Hide(F::kModelerPropertyBarId);
            Dock(F::kPreviewPropertyBarId, wxAUI_DOCK_LEFT);
            Show(F::kPreviewPropertyBarId);
            Dock(F::kPreviewAnimationToolbarId, wxAUI_DOCK_TOP);
            Show(F::kPreviewAnimationToolbarId);
            captured = m_bars;
            // Mode 0 does not hide the preview bars itself, so they have to disappear here, after
            // the capture.
            Hide(F::kPreviewPropertyBarId);
            Hide(F::kPreviewAnimationToolbarId);
            break;
        case 0:
            Hide(F::kModelerEditToolbarId);
            Hide(F::kModelerPropertyBarId);
            Hide(F::kWebAssistantToolbarId);
            Show(F::kEditToolbarId);
            Show(F::kEditPropertyBarId);
            // The preview animation bar holds top row 3 after mode 4, hidden as it is, so the
            // animation bar gets row 4.
            Dock(F::kAnimationToolbarId, wxAUI_DOCK_TOP);
            Show(F::kAnimationToolbarId);
            Show(F::kHierarchyToolbarId);
            // The floating state does not last: docking next to the animation bar clears it, so
            // the hierarchy bar ends at the top, right after the animation bar, on large and small
            // screens alike.
            Float(F::kHierarchyToolbarId, 140, 140);
            DockNextTo(F::kHierarchyToolbarId, F::kAnimationToolbarId);
            if (m_small) {
                // On a small screen these three end up floating and hidden. Their points are
                // therefore not compared in mode 0, since a hidden bar is checked for visibility
                // alone.
                Float(F::kGalleryToolbarId, 80, 80);
                Hide(F::kGalleryToolbarId);
                Float(F::kTrackballToolbarId, 140, 140);
                Hide(F::kTrackballToolbarId);
                Float(F::kLightingToolbarId, 200, 200);
                Hide(F::kLightingToolbarId);
            } else {
                // The gallery bar is still in bottom row 1 from mode 3, while the hierarchy bar
                // has moved to the top, so the trackball bar gets row 2. The next two join that
                // row, giving the order trackball, lighting, gallery.
                Dock(F::kTrackballToolbarId, wxAUI_DOCK_BOTTOM);
                Show(F::kTrackballToolbarId);
                DockNextTo(F::kLightingToolbarId, F::kTrackballToolbarId);
                Show(F::kLightingToolbarId);
                DockNextTo(F::kGalleryToolbarId, F::kLightingToolbarId);
                Show(F::kGalleryToolbarId);
            }
            captured = m_bars;
            break;
        }
    }

    bool m_small;
    std::map<int, ModelBar> m_bars;
};

// A menu item highlighted, as the menu reports it.
void Highlight(CMainFrame* frame, int id) {
    // The event is processed directly rather than queued, so the caller can read the status text
    // on the next line without pumping.
    wxMenuEvent highlight(wxEVT_MENU_HIGHLIGHT, id);
    highlight.SetEventObject(frame);
    frame->ProcessWindowEvent(highlight);
}

// Turns a dock direction into text so that traces and failed comparisons name the side instead of
// printing a number.
const char* SideName(int side) {
    switch (side) {
    case wxAUI_DOCK_LEFT:
        return "left";
    case wxAUI_DOCK_RIGHT:
        return "right";
    case wxAUI_DOCK_TOP:
        return "top";
    case wxAUI_DOCK_BOTTOM:
        return "bottom";
    }
    return "?";
}

// The visible docked (not fixed) bars of a side in their order.
std::vector<int> ModelOrder(const std::map<int, ModelBar>& bars, int side) {
    // Sorts by row, then by position, with the id as the last key so that equal places still give
    // a stable order. FrameOrder uses the same keys, which makes the two lists comparable.
    std::vector<std::pair<std::pair<int, int>, int>> order;
    for (const auto& [id, bar] : bars)
        if (bar.shown && !bar.floating && !bar.fixed && bar.side == side)
            order.push_back({{bar.row, bar.position}, id});
    std::sort(order.begin(), order.end());
    std::vector<int> ids;
    for (const auto& entry : order)
        ids.push_back(entry.second);
    return ids;
}

// The counterpart of ModelOrder on the live panes. Only the order is returned, because the row and
// position numbers wxAUI holds need not equal the model's.
std::vector<int> FrameOrder(CMainFrame* frame, int side) {
    std::vector<std::pair<std::pair<int, int>, int>> order;
    for (CAppControlBar* bar : frame->GetBars()) {
        const wxAuiPaneInfo* pane = bar->GetPane();
        // Layer 0 holds the movable bars. The fixed toolbars are on layer 10 and are left out, as
        // the model leaves out its fixed ones.
        if (pane->IsShown() && pane->IsDocked() && pane->dock_layer == 0 && pane->dock_direction == side)
            order.push_back({{pane->dock_row, pane->dock_pos}, bar->GetControlId()});
    }
    std::sort(order.begin(), order.end());
    std::vector<int> ids;
    for (const auto& entry : order)
        ids.push_back(entry.second);
    return ids;
}

// The frame's bars against the model's captured state of a mode.
void ExpectArrangement(CMainFrame* frame, const std::map<int, ModelBar>& expected) {
    // Docked bars are checked against the rectangle of whichever window currently fills the
    // middle, in screen coordinates, since the bars and that window may have different parents.
    const wxRect client = frame->GetClientArea()->GetScreenRect();
    for (const auto& [id, model] : expected) {
        SCOPED_TRACE("bar " + std::to_string(id));
        CAppControlBar* bar = frame->GetBar(id);
        // A failed ASSERT leaves this function but not the calling test, so the remaining bars of
        // this mode go unchecked while the test moves on.
        ASSERT_NE(bar, nullptr);
        const wxAuiPaneInfo* pane = bar->GetPane();
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(pane->IsShown(), model.shown);
        // For a hidden bar the side, the point and the row are not compared; the model still
        // tracks them because they influence later docking.
        if (!model.shown)
            continue;
        // The pane can count as shown before its window has appeared, so the geometry is read only
        // after this wait.
        EXPECT_TRUE(guitest::WaitFor([&] { return bar->IsShownOnScreen(); }, "the bar on the screen"));
        const wxRect rect = bar->GetScreenRect();
        if (model.floating) {
            EXPECT_TRUE(pane->IsFloating());
            EXPECT_EQ(pane->floating_pos, model.point);
            // The floating frame stands at its point (the window manager's frame aside).
            const wxRect outer = wxGetTopLevelParent(bar)->GetScreenRect();
            // The tolerance of 40 pixels on each axis allows for the border and title that a
            // window manager puts around the floating frame.
            EXPECT_LE(std::abs(outer.x - model.point.x), 40);
            EXPECT_LE(std::abs(outer.y - model.point.y), 40);
            continue;
        }
        EXPECT_TRUE(pane->IsDocked());
        // One operand is a std::string so that the texts are compared; two plain char pointers
        // would be compared by address.
        EXPECT_EQ(SideName(pane->dock_direction), std::string(SideName(model.side)));
        switch (model.side) {
        case wxAUI_DOCK_TOP:
            // wxRect's bottom and right are the last pixels inside the rectangle. A bar at y 0
            // with height 30 has bottom 29 and the middle window can start at 30, so a bar that
            // touches it passes.
            EXPECT_LE(rect.GetBottom(), client.GetTop());
            break;
        case wxAUI_DOCK_BOTTOM:
            EXPECT_GE(rect.GetTop(), client.GetBottom());
            break;
        case wxAUI_DOCK_LEFT:
            EXPECT_LE(rect.GetRight(), client.GetLeft());
            break;
        case wxAUI_DOCK_RIGHT:
            EXPECT_GE(rect.GetLeft(), client.GetRight());
            break;
        }
        if (model.fixed) {
            // The high layer puts the fixed toolbars outside the movable bars on layer 0, and
            // neither dragging nor floating may be possible.
            EXPECT_EQ(pane->dock_layer, 10);
            EXPECT_FALSE(pane->IsFloatable());
            EXPECT_FALSE(pane->IsMovable());
        }
    }
    // The checks above look at each bar alone; this pass catches bars on the right side but in the
    // wrong sequence. No default step docks to the right, so that list must be empty.
    for (int side : {wxAUI_DOCK_LEFT, wxAUI_DOCK_RIGHT, wxAUI_DOCK_TOP, wxAUI_DOCK_BOTTOM}) {
        SCOPED_TRACE(SideName(side));
        EXPECT_EQ(FrameOrder(frame, side), ModelOrder(expected, side));
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Layouts

TEST(MainFrameLayouts, EachModeGetsTheDefaultArrangementOnLargeAndSmallScreens) {
    // 600 and 599 sit on either side of the limit for the small arrangement. Each height gets a
    // program start of its own, because the defaults are made when the frame is built.
    for (int height : {1024, 600, 599}) {
        SCOPED_TRACE("screen height " + std::to_string(height));
        FrameSession session(height);
        ASSERT_TRUE(session.StartFrame());
        const auto expected = BarModel(height).Play();
        CMainFrame* frame = session.frame;
        // Modes 1 to 4 can only be reached with a document open, so the tab clicks below depend on
        // this.
        session.OpenDocument();
        guitest::PumpUntilIdle();
        ASSERT_EQ(frame->GetEditorMode(), 0);
        {
            SCOPED_TRACE("mode 0 at start");
            ExpectArrangement(frame, expected.at(0));
        }
        // This is not the order in which the layouts were built, so a match shows that each mode
        // brings back its own stored arrangement rather than what the last one left. Ending with 0
        // also covers the return to the starting mode.
        for (int mode : {1, 2, 3, 4, 5, 0}) {
            SCOPED_TRACE("mode " + std::to_string(mode));
            session.ClickTab(mode);
            ASSERT_EQ(frame->GetEditorMode(), mode);
            EXPECT_EQ(frame->GetModeTabs()->GetSelection(), mode);
            ExpectArrangement(frame, expected.at(mode));
            guitest::SavePicture(guitest::ScreenShot(frame->GetScreenRect()),
                                 "main_frame_" + std::to_string(height) + "_mode_" + std::to_string(mode) +
                                     ".png");
        }
    }
}

// Changes the layout of mode 0, closes the window, reads the written profile and starts the
// program again in the same session, so the second frame has to load what the first one saved.
TEST(MainFrameLayouts, ClosingStoresModesZeroToFourAndANewFrameRestoresThem) {
    wxString storedZero;
    std::filesystem::path profilePath;
    {
        FrameSession session;
        ASSERT_TRUE(session.StartFrame());
        CMainFrame* frame = session.frame;
        // In mode 0 the trackball floats elsewhere and the lighting bar is hidden.
        session.Pane(F::kTrackballToolbarId).Float().FloatingPosition(300, 260);
        // Edits to a pane are only data until the manager updates; without this the trackball bar
        // would not really float.
        frame->GetDockManager().Update();
        // 9829 is the toggle of the lighting bar, which is visible by default on this screen
        // height, so sending it once hides the bar.
        ASSERT_TRUE(guitest::SendCommand(frame, 9829));
        guitest::PumpUntilIdle();
        EXPECT_FALSE(session.Pane(F::kLightingToolbarId).IsShown());
        // From here the frame pointer is stale; it is taken again from the session after the
        // second start.
        frame->Close(true);
        guitest::PumpUntilIdle();
        EXPECT_EQ(session.App().GetMainFrame(), nullptr);
        profilePath = session.ProfilePath();
        // A separate config object reads the profile from disk. It is created after the close
        // because wxFileConfig loads the file in its constructor and would otherwise miss the
        // layouts written then.
        wxFileConfig profile(wxString(), wxString(), profilePath.string(), wxString(),
                             wxCONFIG_USE_LOCAL_FILE);
        for (unsigned id : {5012u, 5013u, 5014u, 5015u, 5017u})
            EXPECT_TRUE(profile.HasGroup(LoadStringText(id))) << id;
        EXPECT_FALSE(profile.HasGroup(LoadStringText(5016)));
        profile.Read("/" + LoadStringText(5012) + "/Perspective", &storedZero);
        EXPECT_FALSE(storedZero.empty());
        // The program ends; a new start on that profile.
        session.Stop();
        ASSERT_TRUE(session.StartFrame());
        frame = session.frame;
        guitest::PumpUntilIdle();
        // Comparing the whole perspective text shows that the layout came back unchanged; the pane
        // checks after it show that it was also applied to the bars.
        EXPECT_EQ(frame->GetModeLayout(0).GetPerspective(), storedZero);
        const wxAuiPaneInfo& trackball = session.Pane(F::kTrackballToolbarId);
        EXPECT_TRUE(trackball.IsShown());
        EXPECT_TRUE(trackball.IsFloating());
        EXPECT_EQ(trackball.floating_pos, wxPoint(300, 260));
        EXPECT_FALSE(session.Pane(F::kLightingToolbarId).IsShown());
        // Mode 5 gets its default again.
        const auto expected = BarModel(1024).Play();
        session.ClickTab(5);
        ASSERT_EQ(frame->GetEditorMode(), 5);
        ExpectArrangement(frame, expected.at(5));
    }
}

// ---------------------------------------------------------------------------------------------
// Mode switches

namespace {

// A document that records its mode switches and answers each with a menu of its own.
class RecordingDocument : public CAppDoc {
public:
    RecordingDocument() {
        for (wxMenuBar*& menu : menus) {
            menu = new wxMenuBar;
            menu->Append(new wxMenu, "Mode");
        }
    }
    ~RecordingDocument() override {
        // A menu bar attached to a frame is deleted by that frame, so only detached ones are
        // deleted here. Deleting all five would free an attached one twice.
        for (wxMenuBar* menu : menus)
            if (menu->GetFrame() == nullptr)
                delete menu;
    }
    wxMenuBar* SwitchToSceneViews(C3DObject* object) override { return Record(0, object); }
    wxMenuBar* SwitchToExtrusionEditor(C3DObject* object) override { return Record(1, object); }
    wxMenuBar* SwitchToLatheEditor(C3DObject* object) override { return Record(2, object); }
    wxMenuBar* SwitchToModeler(C3DObject* object) override { return Record(3, object); }
    wxMenuBar* SwitchToPreview() override { return Record(4, nullptr); }
    bool OnKeyPressed(int key, long) override {
        keys.push_back({true, key});
        return true;
    }
    bool OnKeyReleased(int key, long) override {
        keys.push_back({false, key});
        return true;
    }

    // The modes in the order the frame asked for them, including repeats, so a test can detect a
    // missing or doubled switch.
    std::vector<int> switches;
    // Indexed by mode. There is no entry for mode 5, which has no switch function on the document.
    wxMenuBar* menus[5] = {};
    std::vector<std::pair<bool, int>> keys;

private:
    // Returns a different menu bar for each mode, so the test can tell by pointer which answer the
    // frame installed.
    wxMenuBar* Record(int mode, C3DObject*) {
        switches.push_back(mode);
        return menus[mode];
    }
};

} // namespace

TEST(MainFrameModes, WithoutADocumentOnlyTheSceneAndWebAssistantModesAreReached) {
    FrameSession session;
    ASSERT_TRUE(session.StartFrame());
    CMainFrame* frame = session.frame;
    // Kept for comparison: the frame's own menu must be the very same object after a visit to the
    // web assistant.
    wxMenuBar* frameMenu = frame->GetMenuBar();
    // The lathe tab leaves mode 0 and tab 0.
    session.ClickTab(2);
    // A refused switch must also put the tab selection back, otherwise the tabs would show a mode
    // the editor is not in.
    EXPECT_EQ(frame->GetEditorMode(), 0);
    EXPECT_EQ(frame->GetModeTabs()->GetSelection(), 0);
    EXPECT_EQ(frame->GetMenuBar(), frameMenu);
    // The web assistant: its pane, its menu, no dropped files.
    session.ClickTab(5);
    EXPECT_EQ(frame->GetEditorMode(), 5);
    EXPECT_TRUE(frame->GetWebAssistantPane()->IsShown());
    EXPECT_FALSE(frame->GetDocumentArea()->IsShown());
    EXPECT_EQ(frame->GetClientArea(), static_cast<wxWindow*>(frame->GetWebAssistantPane()));
    wxMenuBar* webMenu = frame->GetMenuBar();
    EXPECT_NE(webMenu, frameMenu);
    EXPECT_EQ(frame->GetActiveViewWindow(), static_cast<wxWindow*>(frame->GetWebAssistantPane()));
    // Command 9777 is used as a probe: it is enabled while the web assistant is the active view
    // and disabled again once mode 0 is back.
    EXPECT_TRUE(guitest::QueryCommand(frame, 9777).enabled);
    // Mode 2 without a document: the pane and its menu stay, and so does the mode.
    session.ClickTab(2);
    EXPECT_EQ(frame->GetEditorMode(), 5);
    EXPECT_EQ(frame->GetModeTabs()->GetSelection(), 5);
    EXPECT_TRUE(frame->GetWebAssistantPane()->IsShown());
    EXPECT_EQ(frame->GetMenuBar(), webMenu);
    // Mode 0 brings the frame's own menu back, also without a document.
    session.ClickTab(0);
    EXPECT_EQ(frame->GetEditorMode(), 0);
    EXPECT_FALSE(frame->GetWebAssistantPane()->IsShown());
    EXPECT_EQ(frame->GetMenuBar(), frameMenu);
    EXPECT_EQ(frame->GetActiveViewWindow(), nullptr);
    EXPECT_FALSE(guitest::QueryCommand(frame, 9777).enabled);
}

TEST(MainFrameModes, WithADocumentEachModeCallsItsSwitchAndTakesItsMenu) {
    FrameSession session;
    ASSERT_TRUE(session.StartFrame());
    CMainFrame* frame = session.frame;
    // The session takes ownership in OpenDocument; this pointer is kept to read the recordings.
    auto* document = new RecordingDocument;
    session.OpenDocument(document);
    guitest::PumpUntilIdle();
    EXPECT_EQ(frame->GetActiveDocument(), document);
    EXPECT_EQ(frame->GetCurrentDocument(), document);
    // Opening a document may itself cause switches, so the record is emptied to leave only those
    // from the clicks below.
    document->switches.clear();
    for (int mode : {1, 2, 3, 4, 0}) {
        SCOPED_TRACE(mode);
        session.ClickTab(mode);
        EXPECT_EQ(frame->GetEditorMode(), mode);
        EXPECT_EQ(frame->GetModeTabs()->GetSelection(), mode);
        ASSERT_FALSE(document->switches.empty());
        EXPECT_EQ(document->switches.back(), mode);
        EXPECT_EQ(frame->GetMenuBar(), document->menus[mode]);
    }
    // The checks in the loop look at the last entry only. Comparing the whole list proves that
    // each click made exactly one switch.
    EXPECT_EQ(document->switches, std::vector<int>({1, 2, 3, 4, 0}));
    // The modeler puts the gallery bar on gallery 0 unless it shows gallery 0 or 5.
    for (const auto& [shown, after] : {std::pair{3, 0}, std::pair{5, 5}, std::pair{0, 0}}) {
        frame->GetGalleryToolbar()->SetMode(shown);
        // Each round goes back to mode 0 at its end, so this click is a real switch to the
        // modeler. Gallery 3 is replaced by 0, while 5 and 0 are left as they are.
        session.ClickTab(3);
        EXPECT_EQ(frame->GetGalleryToolbar()->GetMode(), after) << shown;
        session.ClickTab(0);
    }
    // While the document is in transition a tab changes nothing, the tab included.
    document->switches.clear();
    frame->SetDocumentInTransition(document);
    session.ClickTab(4);
    EXPECT_EQ(frame->GetEditorMode(), 0);
    EXPECT_EQ(frame->GetModeTabs()->GetSelection(), 0);
    EXPECT_TRUE(document->switches.empty());
    // Has to be cleared again, or the frame would go on refusing mode switches for this document.
    frame->SetDocumentInTransition(nullptr);
    // The caption and the page show the document's title.
    document->SetTitle("Boxes");
    guitest::PumpUntilIdle();
    EXPECT_EQ(frame->GetTitle(), LoadStringText(57344) + " - Boxes");
    EXPECT_EQ(frame->GetDocumentArea()->GetPageText(0), "Boxes");
}

TEST(MainFrameModes, PagesActivateTheirDocumentsAndTheNextPageCommandCyclesThem) {
    FrameSession session;
    ASSERT_TRUE(session.StartFrame());
    CMainFrame* frame = session.frame;
    // With no page open there is nothing to cycle to, so the command must be disabled; it is
    // checked again once two pages exist.
    EXPECT_FALSE(guitest::QueryCommand(frame, 9258).enabled);
    CAppDoc* first = session.OpenDocument();
    CAppDoc* second = session.OpenDocument();
    EXPECT_EQ(frame->GetActiveDocument(), second);
    EXPECT_TRUE(guitest::QueryCommand(frame, 9258).enabled);
    ASSERT_TRUE(guitest::SendCommand(frame, 9258));
    guitest::PumpUntilIdle();
    // The second page was active and is the last, so the next one wraps around to the first.
    EXPECT_EQ(frame->GetActiveDocument(), first);
    EXPECT_EQ(frame->GetCurrentDocument(), first);
    // Holds for either kind of menu: the popup is found exactly when the current menu bar contains
    // the command at all.
    EXPECT_EQ(CMainFrame::GetWindowMenuPopup(frame->GetMenuBar()) != nullptr,
              frame->GetMenuBar()->FindItem(9258) != nullptr);
}

TEST(MainFrameModes, TheWindowMenuIsTheLastPopupHoldingTheNextWindowCommand) {
    wxMenuBar bar;
    // Two popups hold the command so that the result tells the last match from the first, and the
    // Help popup behind them shows that a popup without the command is passed over. The menu bar
    // owns the appended menus.
    auto* file = new wxMenu;
    file->Append(9258, "Next");
    auto* window = new wxMenu;
    window->Append(9258, "Next");
    bar.Append(file, "File");
    bar.Append(window, "Window");
    bar.Append(new wxMenu, "Help");
    EXPECT_EQ(CMainFrame::GetWindowMenuPopup(&bar), window);
    EXPECT_EQ(CMainFrame::GetWindowMenuPopup(nullptr), nullptr);
    wxMenuBar none;
    none.Append(new wxMenu, "File");
    EXPECT_EQ(CMainFrame::GetWindowMenuPopup(&none), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Bars

TEST(MainFrameBars, TheFifteenBarsHaveTheirIdsCaptionsAndSides) {
    FrameSession session(960);
    ASSERT_TRUE(session.StartFrame());
    CMainFrame* frame = session.frame;
    // The status bar is the fifteenth bar. It is not in the frame's list of bars, so the table
    // below has fourteen rows.
    EXPECT_EQ(frame->GetStatusBarWindow()->GetId(), cmd::WindowId(F::kStatusBarId));
    const struct {
        int id;
        unsigned caption; // 0: none
        // The values add up: 3 is left and right, 11 is left, right and bottom, 15 is all four
        // sides, and 4 is the top alone.
        int sides;        // 1 left, 2 right, 4 top, 8 bottom; 0 fixed
    } bars[] = {
        {F::kEditPropertyBarId, 159, 3},    {F::kEditToolbarId, 0, 0},
        {F::kBezierToolbarId, 0, 0},        {F::kWebAssistantToolbarId, 0, 0},
        {F::kLatheToolbarId, 0, 0},         {F::kModelerPropertyBarId, 166, 3},
        {F::kModelerEditToolbarId, 0, 0},   {F::kTrackballToolbarId, 160, 15},
        {F::kLightingToolbarId, 161, 15},   {F::kAnimationToolbarId, 1109, 4},
        {F::kGalleryToolbarId, 1120, 11},   {F::kHierarchyToolbarId, 1110, 15},
        {F::kPreviewPropertyBarId, 165, 3}, {F::kPreviewAnimationToolbarId, 1130, 4},
    };
    EXPECT_EQ(frame->GetBars().size(), std::size(bars));
    for (const auto& expected : bars) {
        SCOPED_TRACE(expected.id);
        CAppControlBar* bar = frame->GetBar(expected.id);
        ASSERT_NE(bar, nullptr);
        const wxAuiPaneInfo& pane = session.Pane(expected.id);
        ASSERT_TRUE(pane.IsOk());
        EXPECT_EQ(pane.window, bar);
        // Rows with 0 have no caption to compare, so the caption checks are skipped for them.
        if (expected.caption != 0) {
            EXPECT_EQ(pane.caption, LoadStringText(expected.caption));
            EXPECT_EQ(bar->GetTitle(), KTString(LoadStringText(expected.caption).utf8_str().data()));
        }
        EXPECT_EQ(pane.IsLeftDockable(), (expected.sides & 1) != 0);
        EXPECT_EQ(pane.IsRightDockable(), (expected.sides & 2) != 0);
        EXPECT_EQ(pane.IsTopDockable(), (expected.sides & 4) != 0);
        EXPECT_EQ(pane.IsBottomDockable(), (expected.sides & 8) != 0);
        // A bar with no permitted side is a fixed one, so floating, moving and the close button
        // all follow from the same column.
        EXPECT_EQ(pane.IsFloatable(), expected.sides != 0);
        EXPECT_EQ(pane.IsMovable(), expected.sides != 0);
        // Only moving and closing: no maximise, minimise or pin button.
        EXPECT_FALSE(pane.HasMaximizeButton());
        EXPECT_FALSE(pane.HasMinimizeButton());
        EXPECT_FALSE(pane.HasPinButton());
        EXPECT_EQ(pane.HasCloseButton(), expected.sides != 0);
    }
    // The accessors.
    EXPECT_EQ(static_cast<CAppControlBar*>(frame->GetHierarchyToolbar()),
              frame->GetBar(F::kHierarchyToolbarId));
    EXPECT_EQ(static_cast<CAppControlBar*>(frame->GetEditPropertyBar()),
              frame->GetBar(F::kEditPropertyBarId));
    // The panel size on a 960-pixel screen; the trackball and lighting bars raise it to 144, the
    // animation bar to 192.
    EXPECT_EQ(CMainFrame::PanelSize(), 137);
    // In numbers: the trackball bar is 185 wide, the lighting bar 184, the animation bar 3 * 192 +
    // 12 = 588 and the gallery bar, built from two panels, 137 + 12 + 137 = 286.
    EXPECT_EQ(frame->GetBar(F::kTrackballToolbarId)->GetCreatedWidth(), 144 + 41);
    EXPECT_EQ(frame->GetBar(F::kLightingToolbarId)->GetCreatedWidth(), 144 + 40);
    EXPECT_EQ(frame->GetBar(F::kAnimationToolbarId)->GetCreatedWidth(), 3 * 192 + 12);
    EXPECT_EQ(frame->GetBar(F::kGalleryToolbarId)->GetCreatedWidth(), 137 + 12 + 137);
    // The fonts: the light interface font at weight 300, the tab font at 400 and 14 pixels.
    ASSERT_TRUE(LightInterfaceFont().IsOk());
    EXPECT_EQ(LightInterfaceFont().GetNumericWeight(), 300);
    EXPECT_EQ(TabFont().GetNumericWeight(), 400);
    // Pango rounds a pixel height through points.
    EXPECT_NEAR(TabFont().GetPixelSize().y, 14, 1);
    EXPECT_EQ(frame->GetModeTabs()->GetFont(), LightInterfaceFont());
    EXPECT_EQ(frame->GetModeTabs()->GetTabFont(), TabFont());
    EXPECT_EQ(frame->GetModeTabs()->GetId(), F::kModeTabsId);
    EXPECT_EQ(frame->GetModeTabs()->GetSize().y, 24);
    // An ASSERT, because the loop below asks for six tabs by index.
    ASSERT_EQ(frame->GetModeTabs()->GetTabCount(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(frame->GetModeTabs()->GetTabText(i), LoadStringText(F::kTabLabelIds[i]));
}

TEST(MainFrameBars, ThePanelSizeIsASeventhOfTheScreenUpTo200) {
    // 1399 / 7 is 199.86 and gives 199, so the result is cut, not rounded. 1400 reaches exactly
    // 200, and 2160, which would give 308, is held at 200.
    for (const auto& [height, size] : {std::pair{960, 137}, std::pair{1024, 146}, std::pair{1399, 199},
                                       std::pair{1400, 200}, std::pair{2160, 200}}) {
        CMainFrame::SetScreenHeight(height);
        EXPECT_EQ(CMainFrame::PanelSize(), size) << height;
    }
    // No FrameSession exists in this test to reset the static height, so it is done by hand. The
    // loop uses EXPECT, so a failure there does not skip this line.
    CMainFrame::SetScreenHeight(0);
}

TEST(MainFrameBars, EachToggleFlipsItsBarAndTheCheckFollows) {
    FrameSession session;
    ASSERT_TRUE(session.StartFrame());
    CMainFrame* frame = session.frame;
    const std::pair<int, int> toggles[] = {
        {9779, F::kEditPropertyBarId},     {9242, F::kPreviewPropertyBarId},
        {9173, F::kEditToolbarId},         {9178, F::kTrackballToolbarId},
        {9015, F::kAnimationToolbarId},    {9105, F::kPreviewAnimationToolbarId},
        {9154, F::kGalleryToolbarId},      {9829, F::kLightingToolbarId},
        {10839, F::kModelerPropertyBarId}, {10841, F::kModelerEditToolbarId},
        {9253, F::kHierarchyToolbarId},
    };
    for (const auto& [command, id] : toggles) {
        SCOPED_TRACE(command);
        CAppControlBar* bar = frame->GetBar(id);
        // Two rounds cover both directions whatever the bar's initial state, and leave it as it
        // was found before the next toggle is tried.
        for (int round = 0; round < 2; ++round) {
            const bool before = session.Pane(id).IsShown();
            EXPECT_EQ(guitest::QueryCommand(frame, command).checked, before);
            ASSERT_TRUE(guitest::SendCommand(frame, command));
            guitest::PumpUntilIdle();
            EXPECT_EQ(session.Pane(id).IsShown(), !before);
            // The pane's flag and the window's own visibility are checked separately, since one
            // could change without the other.
            EXPECT_EQ(bar->IsShown(), !before);
            EXPECT_EQ(guitest::QueryCommand(frame, command).checked, !before);
        }
    }
    // The defaults for commands nobody else answers.
    for (int command : {9239, 788}) {
        const guitest::CommandState state = guitest::QueryCommand(frame, command);
        EXPECT_TRUE(state.handled);
        EXPECT_FALSE(state.checked);
    }
    for (int command : {180, 10048, 10049, 10050, 10059, 10060}) {
        const guitest::CommandState state = guitest::QueryCommand(frame, command);
        EXPECT_TRUE(state.hasText) << command;
        EXPECT_TRUE(state.text.empty()) << command;
    }
}

TEST(MainFrameBars, ABarSmallerThanItsMinimumIsLaidOutAtTheMinimum) {
    FrameSession session;
    ASSERT_TRUE(session.StartFrame());
    CMainFrame* frame = session.frame;
    auto* bar = new CAppControlBar;
    bar->SetMinimumSize(120, 90);
    // Created at 30 by 20 on purpose, below the minimum of 120 by 90. The created size has to stay
    // as given; the minimum acts only when the layout is calculated.
    ASSERT_TRUE(bar->Create(frame, wxRect(0, 0, 30, 20), 0, 30000));
    EXPECT_EQ(bar->GetCreatedWidth(), 30);
    EXPECT_EQ(bar->GetCreatedHeight(), 20);
    EXPECT_EQ(bar->CalcDynamicLayout(-1, CAppControlBar::kLayoutHorzDock), wxSize(120, 90));
    wxAuiPaneInfo* pane = bar->GetPane();
    ASSERT_NE(pane, nullptr);
    // Panes are named by the bar's control id in decimal, the name under which FrameSession::Pane
    // also finds them.
    EXPECT_EQ(pane->name, "30000");
    pane->Show().Dock().Bottom().Layer(0).Row(5);
    frame->GetDockManager().Update();
    guitest::PumpUntilIdle();
    EXPECT_GE(bar->GetSize().x, 120);
    EXPECT_GE(bar->GetSize().y, 90);
    // Floating, its frame offers closing only.
    pane->Float().FloatingPosition(400, 300);
    frame->GetDockManager().Update();
    guitest::PumpUntilIdle();
    wxWindow* floating = wxGetTopLevelParent(bar);
    // Proves that the bar has left the main window; otherwise the style checks below would be
    // looking at the main frame.
    ASSERT_NE(floating, frame);
    EXPECT_NE(dynamic_cast<wxAuiFloatingFrame*>(floating), nullptr);
    const long style = floating->GetWindowStyleFlag();
    EXPECT_NE(style & wxCLOSE_BOX, 0);
    EXPECT_EQ(style & wxMAXIMIZE_BOX, 0);
    EXPECT_EQ(style & wxMINIMIZE_BOX, 0);
    EXPECT_GE(bar->GetSize().x, 120);
    EXPECT_GE(bar->GetSize().y, 90);
    // The manager must let go of the bar before it is destroyed, or it would keep a pane for a
    // dead window. For a floating pane wxAUI also moves the window back to the main frame and
    // disposes of the floating one. The final update closes the gap in the layout.
    frame->GetDockManager().DetachPane(bar);
    bar->Destroy();
    frame->GetDockManager().Update();
    guitest::PumpUntilIdle();
}

TEST(MainFrameBars, ADropWindowWithoutOverridesRefusesEveryDrop) {
    FrameSession session;
    ASSERT_TRUE(session.StartFrame());
    auto* window = new CAppDropWindow;
    ASSERT_TRUE(window->Create(session.frame->GetDocumentArea(), wxID_ANY, wxPoint(0, 0), wxSize(50, 50)));
    CAppDropTarget* target = window->GetAppDropTarget();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(window->GetDropTarget(), target);
    // Copying is offered as the suggested result, so returning wxDragNone shows a refusal and not
    // just the suggestion passed through.
    EXPECT_EQ(target->OnEnter(5, 5, wxDragCopy), wxDragNone);
    EXPECT_EQ(target->OnDragOver(5, 5, wxDragCopy), wxDragNone);
    wxTextDataObject text("x");
    EXPECT_FALSE(window->OnDrop(&text, wxDragCopy, wxPoint(5, 5)));
    target->OnLeave();
    window->Destroy();
}

// ---------------------------------------------------------------------------------------------
// Status bar

TEST(MainFrameStatusBar, ThreePanesUntilADocumentChangesThem) {
    FrameSession session;
    ASSERT_TRUE(session.StartFrame());
    CEditStatusBar* bar = session.frame->GetStatusBarWindow();
    EXPECT_EQ(bar->GetFieldsCount(), 3);
    EXPECT_EQ(bar->GetIndicators(), std::vector<int>({0, 59137, 59138}));
    // Empty indicator lists are refused.
    EXPECT_FALSE(bar->SetIndicators(nullptr, 3));
    const int one[] = {0};
    EXPECT_FALSE(bar->SetIndicators(one, 0));
    EXPECT_EQ(bar->GetFieldsCount(), 3);
    // The base bar has no default panes.
    CAppStatusBar base;
    // Called on a bar that was never created as a window; the base class has nothing to set up and
    // reports 0.
    EXPECT_EQ(base.CreateIndicators(), 0);
}

TEST(MainFrameStatusBar, TheProgressWindowCoversTheBarWhileShown) {
    FrameSession session;
    ASSERT_TRUE(session.StartFrame());
    CMainFrame* frame = session.frame;
    CEditStatusBar* bar = frame->GetStatusBarWindow();
    CProgressTextWindow* progress = bar->GetProgressWindow();
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->GetId(), CAppStatusBar::kProgressWindowId);
    EXPECT_EQ(progress->GetBar()->GetRange(), 100);
    EXPECT_EQ(frame->GetProgressWindow(), progress);
    EXPECT_FALSE(progress->IsShown());
    // Hiding while hidden changes nothing.
    frame->HideProgress();
    EXPECT_EQ(bar->GetFieldsCount(), 3);
    // Shows that menu prompts normally reach the first field. Without this the empty text checked
    // later, while progress is shown, would prove nothing.
    Highlight(frame, cmd::kFileNew);
    EXPECT_EQ(bar->GetStatusText(0), "Create a new scene");

    // 7 is neither the cleared value 0 nor the cancelled value 1, so any write to either flag is
    // noticed. The frame is given the addresses of these locals, so they have to live as long as
    // the window can be cancelled.
    int first = 7, second = 7;
    platform::Event event(true, true);
    frame->ShowProgress(true, &first, &event);
    EXPECT_TRUE(progress->IsShown());
    EXPECT_TRUE(frame->IsProgressVisible());
    // Showing clears the flag and the event, so a cancel left over from an earlier operation
    // cannot stop the new one.
    EXPECT_EQ(first, 0);
    EXPECT_FALSE(event.IsSet());
    // The bar shrinks to a single empty field while the progress window lies over it; hiding
    // brings the three fields back.
    EXPECT_EQ(bar->GetFieldsCount(), 1);
    EXPECT_TRUE(bar->GetStatusText(0).empty());
    EXPECT_EQ(progress->GetPosition(), wxPoint(0, 0));
    EXPECT_EQ(progress->GetSize().y, bar->GetClientSize().y);
    // A second show keeps the first binding.
    frame->ShowProgress(true, &second, nullptr);
    EXPECT_EQ(progress->GetCancelFlag(), &first);
    EXPECT_EQ(second, 7);
    // Menu prompts leave the bar alone meanwhile.
    Highlight(frame, cmd::kFileNew);
    EXPECT_TRUE(bar->GetStatusText(0).empty());

    // The Cancel button clicked sets the flag and the event.
    frame->Raise();
    guitest::WaitUntilShown(frame);
    guitest::PumpUntilIdle();
    wxButton* cancel = progress->GetCancelButton();
    ASSERT_TRUE(cancel->IsShownOnScreen());
    guitest::Click(cancel, wxPoint(cancel->GetClientSize().x / 2, cancel->GetClientSize().y / 2));
    // Both are awaited together: the flag serves code that polls, the event code that waits, and a
    // cancel has to reach either.
    EXPECT_TRUE(guitest::WaitFor([&] { return first == 1 && event.IsSet(); }, "the flag and the event"));

    // Texts and positions from a worker appear in the window.
    std::thread worker([frame] {
        frame->SetProgressText("From the worker");
        frame->SetProgressSubText("3 of 4");
        frame->SetProgressRange(0, 4);
        frame->SetProgressPos(3);
    });
    // The main thread is blocked here and handles no events, so the four setters must return
    // without waiting for it; a setter that waited would hang the test.
    worker.join();
    // The values may arrive only once the main thread handles events again, hence a wait for all
    // four together instead of direct checks. The range changes from 100 to 4.
    EXPECT_TRUE(guitest::WaitFor(
        [&] {
            return progress->GetCaption() == "From the worker" && progress->GetDetailText() == "3 of 4" &&
                   progress->GetBar()->GetValue() == 3 && progress->GetBar()->GetRange() == 4;
        },
        "the worker's texts and position"));
    guitest::SavePicture(guitest::ScreenShot(bar), "main_frame_status_progress.png");

    frame->HideProgress();
    EXPECT_FALSE(progress->IsShown());
    EXPECT_EQ(bar->GetFieldsCount(), 3);
    // Hiding is not counted: one call ends the display even after two shows, and a further call
    // changes nothing.
    frame->HideProgress();
    EXPECT_EQ(bar->GetFieldsCount(), 3);

    // With the status bar hidden the frame's forwarding does nothing.
    bar->Hide();
    EXPECT_EQ(frame->GetMessageBar(), nullptr);
    EXPECT_EQ(frame->GetProgressWindow(), nullptr);
    frame->ShowProgress(false, nullptr, nullptr);
    EXPECT_FALSE(progress->IsShown());
    EXPECT_FALSE(frame->IsProgressVisible());
    // Puts the bar back so that the session closes with the frame in its usual state.
    bar->Show();
}

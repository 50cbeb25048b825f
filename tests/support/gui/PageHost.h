#pragma once
// The page host of the settings-page tests: in the started program, a shown frame with a property-list
// bar and a new scene document (opened through the scene template, so that the menus' commands reach
// it) as the page document. Pages are
// bound as the edit property bar binds them: the object static, the page's listener on the object and
// the controls filled; the host owns them and deletes them before the bar goes. Input goes through the
// harness (XTEST); the undo stack is read from the document.

#include "tests/support/gui/StartedProgram.h"

#include <wx/gdicmn.h>

#include <memory>
#include <string>
#include <vector>

class C3DObject;
class C3DObjectPropertyPage;
class CPropertyListPage;
class CPropertyListBar;
class wxFrame;
class wxWindow;

namespace guitest {

// The main frame's edit property bar binds none of its pages while detached, so that the pages a test
// makes itself own the edited objects all instances of a page class share.
void DetachEditBar(CMainFrame* frame);
void AttachEditBar(CMainFrame* frame);

class PageHost : public StartedProgram {
protected:
    void SetUp() override;
    void TearDown() override;

    wxFrame* HostFrame() const { return m_hostFrame; }
    CPropertyListBar* Bar() const { return m_bar; }
    CAppDoc* Document() const { return m_document; }

    // Adds the page (the host takes it), makes it active, lays the bar out and binds it to the object
    // (null: no object).
    C3DObjectPropertyPage* AddPage(std::unique_ptr<C3DObjectPropertyPage> page, C3DObject* object);
    // A page of another family (light, camera, view): added, made active and laid out; the test sets
    // its statics and fills it.
    CPropertyListPage* AddOtherPage(std::unique_ptr<CPropertyListPage> page);
    // The object static and the page's listener as the edit bar sets them, then the controls filled.
    void BindPage(C3DObjectPropertyPage* page, C3DObject* object);
    // Without a page document (the page's handlers then only move the spins).
    void DropPageDocument();

    // Focuses the edit, selects its text and types the text (replacing it).
    void TypeInto(wxWindow* edit, const char* text);
    // Leaves the focused control with Tab.
    void LeaveEdit();
    void PressEnter();
    // A drag of the spin's seam (its middle row) by dy pixels in the given number of moves.
    void DragSpin(wxWindow* spin, int dy, int moves);

    int UndoStepCount() const;
    // Descriptions of the undo steps, newest first.
    std::vector<std::string> UndoDescriptions() const;

private:
    wxFrame* m_hostFrame = nullptr;
    CPropertyListBar* m_bar = nullptr;
    CAppDoc* m_document = nullptr;
    std::vector<std::unique_ptr<CPropertyListPage>> m_pages;
};

} // namespace guitest

#pragma once
// CHierarchyToolbar: the hierarchy tool bar. Only its creation and what the document reaches are here.

#include "app/CAppControlBar.h"

class C3DObject;
class CAppDoc;
class KTChangeListener;

class CHierarchyToolbar : public CAppControlBar {
public:
    bool Create(wxWindow* parent, long style, int id) {
        return CAppControlBar::Create(parent, wxRect(0, 0, 100, 100), style, id);
    }
    // True while a label of the tree is being edited.
    virtual bool IsEditingLabel() const { return false; }
    virtual void SetRoot(CAppDoc*, C3DObject*) {}
    virtual void Rebuild() {}
    virtual void SyncSelection(C3DObject*) {}
    // The bar's listener, put into a document's global listener list; null when none.
    virtual KTChangeListener* GetListener() { return nullptr; }
};

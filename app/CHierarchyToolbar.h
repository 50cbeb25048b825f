#pragma once
// CHierarchyToolbar: the hierarchy tool bar. Only what the document reaches is here.

class C3DObject;
class CAppDoc;
class KTChangeListener;

class CHierarchyToolbar {
public:
    virtual ~CHierarchyToolbar() = default;
    // True while a label of the tree is being edited.
    virtual bool IsEditingLabel() const { return false; }
    virtual void SetRoot(CAppDoc*, C3DObject*) {}
    virtual void Rebuild() {}
    virtual void SyncSelection(C3DObject*) {}
    // The bar's listener, put into a document's global listener list; null when none.
    virtual KTChangeListener* GetListener() { return nullptr; }
};

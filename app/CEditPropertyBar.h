#pragma once
// CEditPropertyBar: the edit property bar. Only what the document reaches is here.

class C3DObject;
class CAppDoc;

class CEditPropertyBar {
public:
    virtual ~CEditPropertyBar() = default;
    virtual void SetDocument(CAppDoc*) {}
    // Shows the page set of the object (null: none); option asks for the pages to be rebuilt.
    virtual void SelectObject(C3DObject*, int) {}
    virtual void SetViewCamera(C3DObject*) {}
    virtual void Refresh() {}
    virtual void ClearAll() {}
};

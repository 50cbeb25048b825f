#pragma once
// CTrackballToolbar: the trackball tool bar. Only what the document reaches is here.

class C3DObject;

class CTrackballToolbar {
public:
    virtual ~CTrackballToolbar() = default;
    virtual void SetViewer(C3DObject*) {}
    virtual void SetSelectedObject(C3DObject*) {}
    virtual void UpdateTrackball() {}
    virtual void RefreshDisplay() {}
};

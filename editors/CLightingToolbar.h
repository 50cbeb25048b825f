#pragma once
// CLightingToolbar: the lighting tool bar with its ball. Only what the document reaches is here.

class C3DObject;

class CLightingToolbar {
public:
    virtual ~CLightingToolbar() = default;
    virtual void SetViewer(C3DObject*) {}
    virtual void SetSelectedObject(C3DObject*) {}
    virtual void RedrawLightingBall() {}
};

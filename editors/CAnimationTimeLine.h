#pragma once
// CAnimationTimeLine: the time line of the animation tool bar. Only what the document reaches is here.

#include "foundation/KTString.h"

class C3DObject;
class CKeyFrameListArray;

class CAnimationTimeLine {
public:
    virtual ~CAnimationTimeLine() = default;
    // Shows the key frames of the lists with their name; source may be null.
    virtual void SetKeyFrameLists(CKeyFrameListArray*, const KTString&, C3DObject*) {}
    virtual void Rebuild() {}
    // The label the time line shows (the edited object's name).
    virtual void SetLabelText(const KTString&) {}
};

#pragma once
// KTModelerPropertyBar: the modeler's property bar, the property-list bar of the modeler's tool pages.
// Only what the document reaches is here.

#include "pages/CPropertyListBar.h"

class CAppDoc;
class KTAppModelerView;

class KTModelerPropertyBar : public CPropertyListBar {
public:
    static constexpr unsigned kCaptionId = 166;

    KTModelerPropertyBar() : CPropertyListBar(kCaptionId, nullptr, 0) {}

    using CPropertyListBar::Create;
    virtual int SetDocument(CAppDoc*) { return 1; }
    virtual int SetModeler(KTAppModelerView*) { return 1; }
    virtual void Detach() {}
    virtual void RefreshObjectRotation() {}
    // The pages are filled again for the modeler's state.
    virtual int RefillPages() { return 1; }
};

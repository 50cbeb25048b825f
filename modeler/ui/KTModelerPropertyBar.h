#pragma once
// KTModelerPropertyBar: the modeler's property bar. Only its creation and what the document reaches are
// here.

#include "app/CAppControlBar.h"

class CAppDoc;
class KTAppModelerView;

class KTModelerPropertyBar : public CAppControlBar {
public:
    bool Create(wxWindow* parent, long style, int id) {
        SetMinimumSize(200, 200);
        return CAppControlBar::Create(parent, wxRect(0, 0, 220, 400), style, id);
    }
    virtual int SetDocument(CAppDoc*) { return 1; }
    virtual int SetModeler(KTAppModelerView*) { return 1; }
    virtual void Detach() {}
    virtual void RefreshObjectRotation() {}
    // The pages are filled again for the modeler's state.
    virtual int RefillPages() { return 1; }
};

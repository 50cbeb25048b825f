#pragma once
// KTModelerPropertyBar: the modeler's property bar. Only what the document reaches is here.

class CAppDoc;
class KTAppModelerView;

class KTModelerPropertyBar {
public:
    virtual ~KTModelerPropertyBar() = default;
    virtual int SetDocument(CAppDoc*) { return 1; }
    virtual int SetModeler(KTAppModelerView*) { return 1; }
    virtual void Detach() {}
    virtual void RefreshObjectRotation() {}
};

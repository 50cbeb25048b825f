#pragma once
// KTModeler: the polygon modeler's editing engine. It edits one object of a scene at a time and talks
// back to its view through callbacks; the mesh under edit reads its options and selection mode through
// KTMeshModelerLink and sends it view notifications (codes 0-4, 6 and 10) and error reports.

#include <cstdint>

#include "geometry/KTMeshModelerLink.h"

class KTGLPickNames;

class KTModeler : public KTMeshModelerLink {
public:
    // The view's notification callback: (code, user data).
    using ViewCallback = int (*)(int code, void* user);
    // The error callback: (kind, code, user data).
    using ErrorCallback = int (*)(int kind, int code, void* user);

    static constexpr int32_t kDefaultSelectionMode = 4;
    // View notification: the selected object changed.
    static constexpr int kNotifySelectedObject = 4;

    // Installs the mesh's side of the modeler.
    KTModeler();
    KTModeler(const KTModeler&) = delete;
    KTModeler& operator=(const KTModeler&) = delete;
    ~KTModeler() override;

    void SetViewCallback(ViewCallback callback, void* user);
    void SetErrorCallback(ErrorCallback callback, void* user);
    // Calls the view callback with (code, user data); its answer, 0 when none is set.
    int NotifyView(int code) override;
    // Calls the error callback with (kind, code, user data); its answer, 0 when none is set.
    int ReportError(int kind, int code) override;
    // Stores the object; the view hears code 4 when notify is set and the object changed.
    void SetSelectedObject(C3DObject* object, bool notify) override;
    // Stores the mode; false when it is the current one and force is clear.
    bool SetSelectionMode(int mode, bool force) override;
    // Nothing yet: the modeler's commands come later.
    void TurnSelectedEdge() override {}
    // Through the table of the last pick drawing (SetPickNames); null without one.
    C3DObject* ResolvePickName(uint32_t name) const override;
    void SetPickNames(const KTGLPickNames* names) { pickNames = names; }

    int32_t GetSelectionMode() const { return selectionMode; }
    C3DObject* GetSelectedObject() const { return selectedObject; }

private:
    ViewCallback viewCallback = nullptr;
    void* viewUserData = nullptr;
    ErrorCallback errorCallback = nullptr;
    void* errorUserData = nullptr;
    C3DObject* selectedObject = nullptr;
    const KTGLPickNames* pickNames = nullptr;
};

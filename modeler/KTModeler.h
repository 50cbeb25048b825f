#pragma once
// KTModeler: the polygon modeler's editing engine. It edits one object of a scene at a time and talks
// back to its view through callbacks; the mesh under edit reads and writes its selection mode and sends
// it view notifications (codes 0-4, 6 and 10).

#include <cstdint>

class KTModeler {
public:
    // The view's notification callback: (code, user data).
    using ViewCallback = int (*)(int code, void* user);

    // Selection modes: 0 vertices, 1 vertices with falloff, 2 edges, 3 faces, 4 surface groups,
    // 5 smoothing groups, 6 whole objects.
    static constexpr int32_t kDefaultSelectionMode = 4;

    // Installs the mesh's side of the modeler.
    KTModeler();
    KTModeler(const KTModeler&) = delete;
    KTModeler& operator=(const KTModeler&) = delete;
    virtual ~KTModeler();

    void SetViewCallback(ViewCallback callback, void* user);
    // Calls the view callback with (code, user data); its answer, 0 when none is set.
    int NotifyView(int code);

    int32_t GetSelectionMode() const { return selectionMode; }

    int32_t selectionMode = kDefaultSelectionMode;

private:
    ViewCallback viewCallback = nullptr;
    void* viewUserData = nullptr;
};

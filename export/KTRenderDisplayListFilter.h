#pragma once
// KTRenderDisplayListFilter: the base of the writers that draw every frame whole from what the movie
// shows there (SVG, XAML, EPS, bitmap sequence). The walks' place and remove tags keep the display
// list; sprites are not written (what they hold is drawn where they are placed).

#include "export/KTExportDisplayList.h"
#include "export/KTRenderExportFilter.h"

class KTRenderDisplayListFilter : public KTRenderExportFilter {
public:
    // Marks the shape written.
    bool DefineShape(KTRenderShapeDef* shape, const KTRenderPlaceObject* place) override;
    bool DefineSprite(KTRenderSpriteDef*, const KTRenderPlaceObject*) override { return true; }
    bool PlaceObject(const KTRenderPlaceObject& tag) override;
    bool RemoveObject(const KTRenderRemoveObject& tag) override;

protected:
    KTExportDisplayList m_displayList;
};

/*
 * Tag handlers that write no output themselves: place and remove tags update m_displayList, which
 * the derived writers draw from at the end of a frame, and shapes are only marked.
 */
#include "export/KTRenderDisplayListFilter.h"

#include "movie/KTRenderDefinition.h"

bool KTRenderDisplayListFilter::DefineShape(KTRenderShapeDef* shape, const KTRenderPlaceObject*) {
    if (shape)
        shape->m_flags |= KTRenderDefinition::kWritten;
    return true;
}

bool KTRenderDisplayListFilter::PlaceObject(const KTRenderPlaceObject& tag) {
    m_displayList.Place(tag);
    return true;
}

bool KTRenderDisplayListFilter::RemoveObject(const KTRenderRemoveObject& tag) {
    m_displayList.Remove(tag.m_depth);
    return true;
}

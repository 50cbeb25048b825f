/*
 * Walks the windows below the given one depth first and hands each child its own event through its
 * handler chain before descending into it.
 */
#include "app/AppMessages.h"

#include <wx/window.h>

wxDEFINE_EVENT(EVT_STOP_ACTIVITY, wxCommandEvent);

void SendStopActivityToDescendants(wxWindow* window, int wParam, long lParam) {
    if (window == nullptr)
        return;
    // A copy: a handler may create or destroy windows.
    const wxWindowList children = window->GetChildren();
    for (wxWindow* child : children) {
        wxCommandEvent event(EVT_STOP_ACTIVITY, child->GetId());
        event.SetEventObject(child);
        event.SetInt(wParam);
        event.SetExtraLong(lParam);
        // Command events climb to the parents by default, so a parent would otherwise handle its
        // children's events as well.
        event.StopPropagation();
        child->GetEventHandler()->ProcessEvent(event);
        SendStopActivityToDescendants(child, wParam, lParam);
    }
}

/*
 * Fills and edits two points of an object through one KTOriginPivotControls member, while the
 * Family base supplies the edited object, the page state and the edit context. EnsureCreated,
 * UpdateControls and OnChange refresh the fields through UpdateOrigin and UpdatePivot, which do
 * nothing before the controls are created. In the other direction, notify and spin events are
 * handed to m_points with a binding built for that event.
 */
#pragma once
// The position page of a page family (lights, cameras): the world origin and pivot of the family's
// edited object, the pivot group shown while bit 0 of its transform's flags is set, and the lock.

#include "pages/KTControls.h"
#include "pages/KTObjectPageSupport.h"
#include "scene/C3DObject.h"
#include "scene/CTransform.h"

#include <wx/spinbutt.h>

// Family must be constructible from a template id and provide the page calls used here. They are
// written with this-> because the base depends on the template parameter, and plain names would
// not be looked up in it.
template <class Family> class KTWorldPointsPage : public Family {
public:
    KTWorldPointsPage(int templateId, unsigned stepId, bool dragNeedsObject)
        : Family(templateId), m_stepId(stepId), m_dragNeedsObject(dragNeedsObject) {}
    // A drag still in progress is ended while m_points and the base page are both alive.
    ~KTWorldPointsPage() override { m_points.EndDrag(); }

    bool EnsureCreated() override {
        Family::EnsureCreated();
        // Creating the page and having an object to show are separate: without an object the
        // fields stay unfilled and the result is still true.
        if (C3DObject* object = this->GetEdited(); object != nullptr && this->AreControlsCreated()) {
            this->EnableControls(!object->IsLocked());
            UpdateOrigin();
            UpdatePivot();
        }
        return true;
    }
    bool ClearControls() override {
        if (!this->AreControlsCreated())
            return true;
        m_points.Clear();
        this->EnableControls(false);
        return true;
    }
    bool UpdateControls() override {
        if (!this->AreControlsCreated() || this->GetEdited() == nullptr)
            return true;
        // The filling state spans the whole refresh. A return added before ClearPageState would
        // leave the page marked as filling.
        this->SetPageState(KTPageStateBits::kStateFilling);
        this->EnableControls(true);
        UpdateOrigin();
        UpdatePivot();
        this->ClearPageState(KTPageStateBits::kStateFilling);
        return true;
    }
    void OnChange(KTChangeObject* sender, int changeCode, void*) override {
        C3DObject* object = this->GetEdited();
        // The sender is checked against the edited object's transform, or against null when
        // nothing is being edited.
        if (!this->AreControlsCreated() ||
            !AcceptNotifier(this, sender, object != nullptr ? object->GetTransform() : nullptr))
            return;
        if (changeCode == 1501 || changeCode == CTransform::changePathPosition ||
            changeCode == CTransform::changePosition) {
            UpdatePivot();
            UpdateOrigin();
        }
    }

    KTOriginPivotControls& Points() { return m_points; }

    void UpdateOrigin() {
        if (this->AreControlsCreated())
            m_points.ShowPoint(KTOriginPivotControls::kOrigin, this->GetEdited());
    }
    // Needs an object, since the group's visibility is read from its transform; UpdateOrigin
    // passes the object on even when it is null.
    void UpdatePivot() {
        C3DObject* object = this->GetEdited();
        if (!this->AreControlsCreated() || object == nullptr)
            return;
        m_points.ShowPivotGroup((object->GetTransform()->transformFlags & 0x1) != 0);
        m_points.ShowPoint(KTOriginPivotControls::kPivot, object);
    }

protected:
    bool OnInitDialog() override {
        Family::OnInitDialog();
        m_points.Bind(this, 0);
        this->Bind(KT_EVT_NOTIFY, &KTWorldPointsPage::OnNotify, this);
        this->Bind(wxEVT_SPIN, &KTWorldPointsPage::OnSpin, this);
        // Set last, once the points are bound and both event handlers are in place.
        this->SetPageState(KTPageStateBits::kStateCreated);
        return true;
    }

private:
    // Built anew for each event. The callback captures this page, so a binding must not outlive
    // it.
    KTOriginPivotControls::Binding MakeBinding() {
        KTOriginPivotControls::Binding binding;
        binding.undoStringId = m_stepId;
        binding.dragNeedsObject = m_dragNeedsObject;
        // A moved origin moves the pivot: it is shown again.
        binding.afterSet = [this](KTOriginPivotControls::Point moved) {
            if (moved == KTOriginPivotControls::kOrigin)
                UpdatePivot();
        };
        return binding;
    }
    void OnNotify(wxCommandEvent& event) {
        // A notification that m_points does not take is skipped, so other handlers get to see it;
        // spin events are passed on in either case.
        if (!m_points.OnNotify(event, this->EditContext(), MakeBinding()))
            event.Skip();
    }
    void OnSpin(wxSpinEvent& event) {
        m_points.OnSpin(event, this->EditContext(), MakeBinding());
        event.Skip();
    }

    KTOriginPivotControls m_points;
    unsigned m_stepId;
    bool m_dragNeedsObject;
};

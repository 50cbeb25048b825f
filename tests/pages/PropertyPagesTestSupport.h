/*
 * Builds pages and scene objects whose reactions can be counted from outside, so a test can tell
 * one rebuild, update or setter call from two. AddTestResources registers the layouts and the undo
 * string that the pages refer to by number. In RadiusPage an event from the edit or the spin goes
 * with a fresh Value() and Context() to the commit or drag helpers, whose setter writes the
 * sphere; a changeRadius notice coming in through OnChange then refills the edit. The counters are
 * public fields, which a test can read or reset between steps.
 */
#pragma once
// What the property-page tests share: their layouts and strings as a resource module, a sphere that
// counts its rebuilds and bounds updates, a view that counts its document's updates (one per
// OnSceneEdited), and a small radius page over a sphere that follows the edit protocol.

#include "app/CAppDoc.h"
#include "geometry/CSphereObject.h"
#include "pages/C3DObjectPropertyPage.h"
#include "pages/KTControls.h"
#include "pages/KTPageProtocol.h"
#include "pages/KTSpinButtonControl.h"
#include "platform/ResourceModule.h"
#include "scene/CSceneObject.h"

#include <wx/checkbox.h>
#include <wx/docview.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pagetest {

// Layouts: a radius page, three plain pages, a page of mnemonics and the scaling pages.
inline constexpr int kRadiusLayout = 29608;
inline constexpr int kPlainLayouts[] = {29701, 29702, 29703};
inline constexpr int kMnemonicLayout = 29710;
inline constexpr int kScaledLayout = 29720;
inline constexpr int kScaledSameFaceLayout = 29721;
// Has no panel in kLayoutsXrc and no entry in kNamed, so a lookup of this number finds nothing in
// the test module.
inline constexpr int kMissingLayout = 29799;
// The radius page's undo string.
inline constexpr unsigned kRadiusUndoId = 29001;
inline constexpr char kRadiusUndoText[] = "Change Radius";

// These values must equal the numeric object names in kLayoutsXrc, since XRC takes a name that is
// a number as the window id itself. Ids repeat between layouts (1101 is in four of them), so a
// control has to be searched for from its own page.
enum : int {
    kRadiusEdit = 1001,
    kRadiusSpin = 1002,
    kHiddenCheck = 1003,
    kFirstEdit = 1101,
    kLastEdit = 1102,
    kCheckA = 1201,
    kCheckB = 1202,
    kCheckB2 = 1203,
    kAmpersandCheck = 1204,
    kPushButton = 1205,
    kCombo = 1301,
    kScaledText = 1302,
};

// In the mnemonics panel Beta and Bravo both claim the letter B, while the last check box's label
// reaches the control with a doubled ampersand, which shows as one ampersand and claims no letter.
inline constexpr char kLayoutsXrc[] = R"xrc(<?xml version="1.0" encoding="UTF-8"?>
<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">
  <object class="wxPanel" name="29608">
    <title>Sphere</title>
    <style>wxTAB_TRAVERSAL</style>
    <size>200,80</size>
    <object class="wxStaticText" name="1000"><pos>4,8</pos><size>50,16</size><label>&amp;Radius:</label></object>
    <object class="wxTextCtrl" name="1001"><pos>60,4</pos><size>80,26</size></object>
    <object class="KTOwnerDrawnWindow" name="1002"><pos>142,4</pos><size>14,26</size></object>
    <object class="wxCheckBox" name="1003"><pos>4,40</pos><label>&amp;Hidden</label></object>
  </object>
  <object class="wxPanel" name="29701">
    <title>First</title>
    <style>wxTAB_TRAVERSAL</style>
    <size>180,70</size>
    <object class="wxTextCtrl" name="1101"><pos>4,4</pos><size>80,26</size></object>
    <object class="wxTextCtrl" name="1102"><pos>4,36</pos><size>80,26</size></object>
  </object>
  <object class="wxPanel" name="29702">
    <title>Second</title>
    <style>wxTAB_TRAVERSAL</style>
    <size>150,50</size>
    <object class="wxTextCtrl" name="1101"><pos>4,4</pos><size>80,26</size></object>
  </object>
  <object class="wxPanel" name="29703">
    <title>Third</title>
    <style>wxTAB_TRAVERSAL</style>
    <size>120,40</size>
    <object class="wxTextCtrl" name="1101"><pos>4,4</pos><size>80,26</size></object>
  </object>
  <object class="wxPanel" name="29710">
    <title>Mnemonics</title>
    <style>wxTAB_TRAVERSAL</style>
    <size>220,150</size>
    <object class="wxCheckBox" name="1201"><pos>4,4</pos><label>&amp;Alpha</label></object>
    <object class="wxCheckBox" name="1202"><pos>4,30</pos><label>&amp;Beta</label></object>
    <object class="wxCheckBox" name="1203"><pos>4,56</pos><label>&amp;Bravo</label></object>
    <object class="wxCheckBox" name="1204"><pos>4,82</pos><label>R&amp;&amp;D</label></object>
    <object class="wxButton" name="1205"><pos>110,4</pos><size>90,30</size><label>&amp;Push</label></object>
    <object class="wxTextCtrl" name="1101"><pos>110,40</pos><size>90,26</size></object>
  </object>
  <object class="wxPanel" name="29720">
    <title>Scaled</title>
    <style>wxTAB_TRAVERSAL</style>
    <font><size>16</size><face>Liberation Serif</face></font>
    <size>200,120</size>
    <object class="wxChoice" name="1301"><pos>10,10</pos><size>100,30</size></object>
    <object class="wxTextCtrl" name="1302"><pos>20,60</pos><size>120,30</size></object>
  </object>
  <object class="wxPanel" name="29721">
    <title>Scaled same face</title>
    <style>wxTAB_TRAVERSAL</style>
    <font><size>16</size><face>DejaVu Sans</face></font>
    <size>200,120</size>
    <object class="wxChoice" name="1301"><pos>10,10</pos><size>100,30</size></object>
    <object class="wxTextCtrl" name="1302"><pos>20,60</pos><size>120,30</size></object>
  </object>
</resource>
)xrc";

// Each entry hands out the whole document, not just its own panel, so a panel added to kLayoutsXrc
// also needs an entry here to be listed by number. The -1 leaves the literal's terminating null
// out of the length, as it is not part of the XML.
inline const platform::NamedResource kNamed[] = {{"XRC", "29608", kLayoutsXrc, sizeof kLayoutsXrc - 1},
                                                 {"XRC", "29701", kLayoutsXrc, sizeof kLayoutsXrc - 1},
                                                 {"XRC", "29702", kLayoutsXrc, sizeof kLayoutsXrc - 1},
                                                 {"XRC", "29703", kLayoutsXrc, sizeof kLayoutsXrc - 1},
                                                 {"XRC", "29710", kLayoutsXrc, sizeof kLayoutsXrc - 1},
                                                 {"XRC", "29720", kLayoutsXrc, sizeof kLayoutsXrc - 1},
                                                 {"XRC", "29721", kLayoutsXrc, sizeof kLayoutsXrc - 1}};
inline const platform::ResourceString kStrings[] = {{kRadiusUndoId, kRadiusUndoText}};

// The tests' resource module, added once.
inline void AddTestResources() {
    static platform::ResourceModule module("property-page-tests", kStrings, kNamed);
    // The initializer of a static local runs once, on the first call, so later calls add nothing.
    // The module is static too, because it is registered by address and must stay valid after this
    // function returns.
    static bool added = [] {
        AddResourceModule(&module);
        return true;
    }();
    (void)added;
}

// A sphere that counts its rebuilds and the bounds updates that do not come from its rebuild (the
// views' drawing asks for bounds too).
class CountingSphere : public CSphereObject {
public:
    int Rebuild() override {
        ++rebuilds;
        // The flag is up just while the base class rebuilds, so an UpdateBounds made on this
        // object from there is carried out but left out of boundsUpdates.
        m_inRebuild = true;
        const int result = CSphereObject::Rebuild();
        m_inRebuild = false;
        return result;
    }
    int UpdateBounds() override {
        if (!m_inRebuild) {
            ++boundsUpdates;
        }
        return CSphereObject::UpdateBounds();
    }
    int rebuilds = 0;
    int boundsUpdates = 0;

private:
    bool m_inRebuild = false;
};

// A view that counts the document's updates of its views (one per OnSceneEdited) and reads a probe at
// each (the scene views only ask for a repaint there). It must leave the document before the document
// closes.
class CountingView : public wxView {
public:
    void Attach(wxDocument* document) { SetDocument(document); }
    void OnDraw(wxDC*) override {}
    void OnUpdate(wxView*, wxObject*) override {
        ++updates;
        // The probe is optional. While it is set, probes gains one entry for each update, which
        // shows the state at the moment of that update rather than after the whole edit.
        if (probe)
            probes.push_back(probe());
    }
    int updates = 0;
    std::function<int()> probe;
    std::vector<int> probes;
};

// A sphere of the radius in the scene, added without recording.
inline CountingSphere* AddSphere(CSceneObject* scene, double radius) {
    // In force until the function returns, so neither the new child nor its radius leaves an undo
    // step that a test would have to count.
    KTUndoSuppressor suppress;
    auto* sphere = new CountingSphere;
    sphere->EnableUndo();
    scene->AddChild(sphere);
    sphere->SetRadius(radius);
    sphere->Regenerate();
    sphere->SetTime(0.0);
    scene->UpdateBounds();
    // Set to zero last, because the setup above updates bounds and may rebuild; a test then counts
    // only what its own edits cause.
    sphere->rebuilds = sphere->boundsUpdates = 0;
    return sphere;
}

// A plain page of a layout.
class PlainPage : public C3DObjectPropertyPage {
public:
    explicit PlainPage(int layout) : C3DObjectPropertyPage(layout) {}
    bool OnInitDialog() override {
        C3DObjectPropertyPage::OnInitDialog();
        SetPageState(kStateCreated);
        return true;
    }
    int cancels = 0;
    int oks = 0;
    void OnOK() override {
        ++oks;
        C3DObjectPropertyPage::OnOK();
    }
    void OnCancel() override {
        ++cancels;
        C3DObjectPropertyPage::OnCancel();
    }
};

// The radius of a sphere: edit 1001 with spin 1002 (scale 100, two decimals, range 0 to 1000), and a
// check box that only takes the focus.
class RadiusPage : public C3DObjectPropertyPage {
public:
    static constexpr int kLower = 0;
    static constexpr int kUpper = 1000;

    RadiusPage() : C3DObjectPropertyPage(kRadiusLayout) {}

    CSphereObject* Sphere() const { return dynamic_cast<CSphereObject*>(GetObject()); }
    // Built anew for each call, because the page's state, object and document can change between
    // two events and a kept copy would go stale.
    KTPageEditContext Context() { return {this, GetPageState(), GetObject(), GetPageDocument()}; }
    // Describes the edited value to the commit, return and drag helpers. The lambdas capture the
    // page and look the sphere up at each call, so they follow a change of object but must not
    // outlive the page. Without a sphere the getter gives 0.0. The pair holds raw control
    // pointers, which are null until OnInitDialog has made the controls.
    KTValueEdit Value() {
        KTValueEdit value;
        value.pair = {m_edit.get(), m_spin.get(), 100.0, 2};
        value.undoStringId = kRadiusUndoId;
        value.rebuild = true;
        value.get = [this] { return Sphere() != nullptr ? Sphere()->GetRadius() : 0.0; };
        value.set = [this](double v) {
            // Recorded before the sphere is looked up, so a test sees the call even when there is
            // no sphere to write to.
            setterValues.push_back(v);
            if (CSphereObject* sphere = Sphere())
                sphere->SetRadius(v);
        };
        return value;
    }

    bool OnInitDialog() override {
        C3DObjectPropertyPage::OnInitDialog();
        m_edit = std::make_unique<KTFloatKeyStrokeEdit>(this, kRadiusEdit, 0);
        m_spin = std::make_unique<KTSpinButtonControl>(this, kRadiusSpin);
        PairEditWithSpin(Value().pair, kLower, kUpper);
        Bind(KT_EVT_NOTIFY, &RadiusPage::OnNotify, this);
        Bind(wxEVT_SPIN, &RadiusPage::OnSpin, this);
        // The created state comes last, after m_edit and m_spin are in place, because
        // UpdateControls and ClearControls use the edit without a null check once
        // AreControlsCreated() says yes.
        SetPageState(kStateCreated);
        return true;
    }
    bool UpdateControls() override {
        if (!AreControlsCreated())
            return true;
        // kStateFilling covers the time in which the page writes its own controls. Context()
        // passes the page state on, so a commit started by the fill can be told from one the user
        // started.
        SetPageState(kStateFilling);
        EnableControls(true);
        if (CSphereObject* sphere = Sphere())
            ShowValue(Value().pair, sphere->GetRadius());
        ClearPageState(kStateFilling);
        return true;
    }
    bool ClearControls() override {
        if (!AreControlsCreated())
            return true;
        SetPageState(kStateFilling);
        m_edit->Clear();
        EnableControls(false);
        ClearPageState(kStateFilling);
        return true;
    }
    // Notices that arrive before the controls exist, or that AcceptNotifier turns down, leave no
    // trace in heard. Every accepted code is recorded, but just changeRadius refills the edit.
    void OnChange(KTChangeObject* sender, int code, void*) override {
        if (!AreControlsCreated() || !AcceptNotifier(this, sender, GetObject()))
            return;
        heard.push_back(code);
        if (code == CSphereObject::changeRadius)
            UpdateControls();
    }

    wxTextCtrl* Edit() const { return dynamic_cast<wxTextCtrl*>(FindWindow(kRadiusEdit)); }
    wxWindow* SpinWindow() const { return FindWindow(kRadiusSpin); }
    KTSpinButtonControl* Spin() const { return m_spin.get(); }

    std::vector<double> setterValues;
    std::vector<int> heard;
    int returns = 0;

private:
    // Sorts the controls' notices by id and code: losing the focus commits the edit, Return is
    // counted and commits by its own path, and the mouse going down and up on the spin opens and
    // closes a drag. What matches none of these is skipped, so that other handlers can still get
    // it.
    void OnNotify(wxCommandEvent& event) {
        if (event.GetId() == kRadiusEdit && event.GetInt() == KT_EN_KILLFOCUS)
            CommitValueEdit(Value(), Context());
        else if (event.GetId() == kRadiusEdit && event.GetInt() == KTN_RETURN) {
            ++returns;
            CommitValueOnReturn(Value(), Context());
        } else if (event.GetId() == kRadiusSpin && event.GetInt() == KTN_MOUSEDOWN)
            m_drag.Begin(Value(), Context());
        else if (event.GetId() == kRadiusSpin && event.GetInt() == KTN_MOUSEUP)
            m_drag.End();
        else
            event.Skip();
    }
    // Takes one step of the drag opened at mouse down, with the position read from the control
    // rather than from the event. The handler is bound only after OnInitDialog has made m_spin, so
    // the pointer is set here.
    void OnSpin(wxSpinEvent& event) {
        if (event.GetId() == kRadiusSpin)
            m_drag.Step(Value(), Context(), m_spin->GetPos());
        else
            event.Skip();
    }

    std::unique_ptr<KTFloatKeyStrokeEdit> m_edit;
    std::unique_ptr<KTSpinButtonControl> m_spin;
    // Kept as a member because one drag spans several events: Begin at mouse down, Step at each
    // spin event, End at mouse up.
    KTSpinDrag m_drag;
};

} // namespace pagetest

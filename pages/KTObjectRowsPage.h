#pragma once
// KTObjectRowsPage: the shape of the settings pages that edit one kind of object through value rows.
// Each page class (the Page argument) keeps its own static of the object it edits, set after the
// edited object of every page; the rows fill, clear and hear the object. A page adds its other
// controls in its own OnInitDialog after this one's.

#include "pages/C3DObjectPropertyPage.h"
#include "pages/KTPageValueRows.h"

template <class Page, class Object> class KTObjectRowsPage : public C3DObjectPropertyPage {
public:
    // The object becomes the edited object and this page class's; true.
    static bool SetObject(Object* object) {
        C3DObjectPropertyPage::SetObject(object);
        s_edited = object;
        return true;
    }
    static bool ClearObject() {
        C3DObjectPropertyPage::ClearObject();
        s_edited = nullptr;
        return true;
    }
    static Object* GetEditedObject() { return s_edited; }

    bool ClearControls() override { return m_rows.Empty(); }
    bool UpdateControls() override { return m_rows.Fill(s_edited); }
    void OnChange(KTChangeObject* sender, int changeCode, void*) override {
        m_rows.Hear(sender, changeCode, s_edited);
    }

protected:
    // withCaller false: the page's steps name no caller, so the page hears its own changes.
    KTObjectRowsPage(int templateId, unsigned undoStringId, bool rebuild = true, bool withCaller = true)
        : C3DObjectPropertyPage(templateId),
          m_rows(
              *this, undoStringId, [] { return s_edited; }, rebuild, withCaller) {}

    bool OnInitDialog() override {
        C3DObjectPropertyPage::OnInitDialog();
        m_rows.Create();
        m_rows.BindTo(*this);
        SetPageState(kStateCreated);
        return true;
    }

    KTPageValueRows m_rows;

private:
    static inline Object* s_edited = nullptr;
};

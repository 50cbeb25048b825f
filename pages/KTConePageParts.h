#pragma once
// What the cone and cylinder pages share: the capped box, which shows the cone's capped option and
// sets it in one step of the page (the mesh rebuilt), and their radius captions from the string table.

#include "pages/KTPageValueRows.h"

#include <functional>
#include <memory>

class CConeObject;
class wxWindow;

class KTConeCappedBox {
public:
    // Binds the page's box and its clicks; cone answers the page's cone.
    void Create(wxWindow& page, int id, KTPageValueRows& rows, std::function<CConeObject*()> cone);
    // Checked as the cone is capped; unchecked without one.
    void Show();
    void Clear();

private:
    void OnClick(wxCommandEvent& event);

    std::unique_ptr<KTCheckBox> m_box;
    KTPageValueRows* m_rows = nullptr;
    std::function<CConeObject*()> m_cone;
};

// The page's item shows the string.
void ShowItemString(wxWindow& page, int id, unsigned stringId);

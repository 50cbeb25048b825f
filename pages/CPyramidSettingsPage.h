#pragma once
// CPyramidSettingsPage: the three sizes of a pyramid.

#include "pages/KTObjectRowsPage.h"

class CPyramidObject;

class CPyramidSettingsPage : public KTObjectRowsPage<CPyramidSettingsPage, CPyramidObject> {
public:
    static constexpr int kTemplateId = 9624;
    static constexpr unsigned kUndoStringId = 6053;

    CPyramidSettingsPage();
    ~CPyramidSettingsPage() override;
};

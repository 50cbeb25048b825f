#pragma once
// CEnvironmentPreviewWindow: the material cell's twin for environments. Its drag block holds the
// environment's record alone; a drop shows the dropped environment (1085); a double-click edits a
// clone of the item, which the cell shows after OK (1084), leaving the item itself to the owner.

#include "galleries/CGalleryPreviewCell.h"

class CEnvironment;

class CEnvironmentPreviewWindow : public CGalleryPreviewCell {
public:
    static constexpr int kEditedCode = 1084;
    static constexpr int kDroppedCode = 1085;

    CEnvironmentPreviewWindow();
    ~CEnvironmentPreviewWindow() override;

    bool Create(const char* windowName, long style, const wxRect& rect, wxWindow* parent, int id);
    CEnvironment* GetEnvironment() const;

    void BeginDrag(int x, int y) override;

protected:
    CPreviewObject* ReadDroppedBlock(const std::vector<uint8_t>& block) override;
    int GetDroppedCode() const override { return kDroppedCode; }

private:
    void OnDoubleClick(wxMouseEvent& event);
};

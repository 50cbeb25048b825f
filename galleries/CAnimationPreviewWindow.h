#pragma once
// CAnimationPreviewWindow: the cell of an animation, lighting or model preset. It only shows and
// drags: the block is the set drop option, then a token under which the preset is registered in the
// drag-set table for as long as the drag runs.

#include "galleries/CGalleryPreviewCell.h"

class CAnimationPreviewWindow : public CGalleryPreviewCell {
public:
    CAnimationPreviewWindow();
    ~CAnimationPreviewWindow() override;

    void BeginDrag(int x, int y) override;
};

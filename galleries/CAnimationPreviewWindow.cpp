/*
 * Starts the drag of a preset cell. The block carries a token for the preset instead of its
 * contents, so the preset is found only while the token is registered.
 */
#include "galleries/CAnimationPreviewWindow.h"

#include "galleries/GalleryDropOptions.h"
#include "platform/MessageBox.h"
#include "scene/CPreviewObject.h"

CAnimationPreviewWindow::CAnimationPreviewWindow() : CGalleryPreviewCell(false) {}

CAnimationPreviewWindow::~CAnimationPreviewWindow() = default;

void CAnimationPreviewWindow::BeginDrag(int, int) {
    CPreviewObject* set = GetObject();
    const AppClipboardFormat format = GetDragClipboardFormat();
    if (set == nullptr || format == kFormatCount)
        return;
    unsigned effect = platform::kDragNone;
    {
        // The token must outlive StartBlockDrag, so its scope closes after the drag returns.
        const KTDragSetToken token(set);
        effect = StartBlockDrag(format, BuildSetBlock(GetSetDropOption(), token.Get()), this);
    }
    if (effect != platform::kDragNone)
        StopAnimation();
}

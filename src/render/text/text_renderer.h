#pragma once

#include "render/page_model.h"

#include "render/renderer.h"
#include "render/text/text_layout.h"

#include <memory>

namespace korvex {

// Paints a text draw command (and every subclass without a renderer of its own, such as the
// check box, whose symbol-font character the canvas maps to the sign it stands for). The canvas'
// text alignment is saved when the draw-info is made and restored when it is freed.
class TppGraphicsRendererText final : public TppGraphicsRendererBase {
public:
    TppGraphicsRendererText();
    ~TppGraphicsRendererText() override;

    static const TppGraphicsRendererClass& StaticRendererClass();
    const TppGraphicsRendererClass& RendererClass() const override { return StaticRendererClass(); }

    // The layout of the last draw, while it is being drawn.
    TppDrawInfoText* DrawInfoText() const { return FDrawInfoText.get(); }

protected:
    void DrawToCanvas() override;
    void FreeDrawInfo() override;
    void CreateDrawInfo() override;

private:
    class TFrameInfo;

    TppDrawText* FDrawText = nullptr;
    std::unique_ptr<TppDrawInfoText> FDrawInfoText;
    std::unique_ptr<TFrameInfo> FFrameInfo;
    uint32_t FSaveTextAlign = 0;
};

} // namespace korvex

// The drawing of TppDraw2DBarCode; built with the graphics platform only.
#include "barcode/draw_2d_barcode.h"
#include "platform/core/units.h"

#include "barcode/2d/barcode_2d_encoder.h"
#include "platform/emf/metafile_canvas.h"
#include "stream/idents.h"

#include <cmath>

namespace korvex {

namespace {

// The resolution of the reference printer the metafile is recorded for.
constexpr int32_t kPrinterPixelsPerInch = 600;

// Converts microns to pixels at the 600 dpi reference resolution, rounded: an inch (25,400
// microns) becomes 600 pixels, and the default 1,059-micron module about 25.
int32_t ToPrinterPixels(int32_t microns) {
    return RoundToInt32(double(microns) * kPrinterPixelsPerInch / kMicronsPerInch);
}

} // namespace

// Builds a new encoder for the command's symbology and copies the shared appearance settings. It
// then copies the settings of whichever concrete encoder the factory made; the concrete classes
// are distinct final types, so at most one branch of the cast chain matches. With forDrawing
// false, as in the size queries below, no auto-scaling happens.
std::unique_ptr<TppBarCode2DEncode> TppDraw2DBarCode::CreateEncoder(bool forDrawing) const {
    auto encoder = TppBarCode2DEncoderFactory::CreateInstance(FBarCodeType);
    encoder->FAlignment = FAlignment;
    encoder->FAlignBarcode = FAlignBarcode;
    encoder->FBackgroundColor = FBackgroundColor;
    encoder->FCaptionLayout = FCaptionLayout;
    encoder->FCaption = FCaption;
    encoder->FColor = FColor;
    encoder->FFont.Assign(FFont);
    encoder->FTransparent = FTransparent;

    // The module size fitted to the command's box is the one state change drawing makes: it is
    // written back into the settings so that later drawings and the stream keep it.
    auto* self = const_cast<TppDraw2DBarCode*>(this);
    // Auto-scaling applies only while drawing, and only when the box is set by the caller rather
    // than following the symbol through AutoSize.
    const bool autoScale = forDrawing && FAutoScale && !FAutoSize;
    if (auto* qr = dynamic_cast<TppQRCode*>(encoder.get())) {
        qr->FCharEncoding = FQRCodeSettings.FCharEncoding;
        qr->FIncludeBOM = FQRCodeSettings.FIncludeBOM;
        qr->FCodeVersion = FQRCodeSettings.FCodeVersion;
        qr->FECICode = FQRCodeSettings.FECICode;
        qr->FEncodeType = FQRCodeSettings.FEncodeType;
        qr->FErrorCorrection = FQRCodeSettings.FErrorCorrection;
        qr->FQuietZone = FQRCodeSettings.FmmQuietZone;
        qr->FModuleSize = FQRCodeSettings.FmmModuleSize;
        qr->SetData(FData);
        if (autoScale) {
            // The first SetData encodes the data so the encoder has its symbol, and
            // AutoScaleModuleSize fits that symbol into the command's box. The second SetData
            // encodes again at the new module size, so width and height follow it.
            self->FQRCodeSettings.FmmModuleSize = qr->AutoScaleModuleSize(FWidth, FHeight);
            qr->FModuleSize = FQRCodeSettings.FmmModuleSize;
            qr->SetData(FData);
        }
    } else if (auto* dm = dynamic_cast<TppDataMatrix*>(encoder.get())) {
        dm->FEncodeType = FDataMatrixSettings.FEncodeType;
        dm->FSquare = FDataMatrixSettings.FSquare;
        dm->FQuietZone = FDataMatrixSettings.FmmQuietZone;
        dm->FDimensions = FDataMatrixSettings.FDimensions;
        dm->FModuleSize = FDataMatrixSettings.FmmModuleSize;
        dm->SetData(FData);
        if (autoScale) {
            self->FDataMatrixSettings.FmmModuleSize = dm->AutoScaleModuleSize(FWidth, FHeight);
            dm->FModuleSize = FDataMatrixSettings.FmmModuleSize;
            dm->SetData(FData);
        }
    } else if (auto* pdf = dynamic_cast<TppStPDF417Barcode*>(encoder.get())) {
        const TppPDF417Settings& settings = FPDF417Settings;
        pdf->FBarHeight = settings.FmmBarHeight;
        pdf->FBarWidth = settings.FmmBarWidth;
        pdf->FQuietZone = settings.FmmQuietZone;
        pdf->FExtendedSyntax = settings.FExtendedSyntax;
        pdf->FBarHeightToWidth = settings.FBarHeightToWidth;
        pdf->FECCLevel = int32_t(settings.FECCLevel) - 1; // ecAuto becomes -1
        pdf->FNumColumns = settings.FNumColumns;
        pdf->FNumRows = settings.FNumRows;
        // For PDF417, AutoScale stretches the rows over the command's height.
        pdf->FRelativeBarHeight = settings.FRelativeBarHeight || autoScale;
        pdf->FTruncated = settings.FTruncated;
        pdf->SetData(FData);
    } else if (auto* maxi = dynamic_cast<TppStMaxiCodeBarcode*>(encoder.get())) {
        const TppMaxiCodeSettings& settings = FMaxiCodeSettings;
        maxi->FBarHeight = settings.FmmBarHeight;
        maxi->FBarWidth = settings.FmmBarWidth;
        maxi->FQuietZone = settings.FmmQuietZone;
        maxi->FExtendedSyntax = settings.FExtendedSyntax;
        // Automatic scaling fits the symbol into the box it is painted in (with AutoSize, the
        // encoder's own size, which the module size made).
        maxi->FAutoScale = settings.FAutoScale || FAutoScale;
        maxi->FCarrierCountryCode = settings.FCarrierCountryCode;
        maxi->FCarrierServiceClass = settings.FCarrierServiceClass;
        maxi->FCarrierPostalCode = settings.FCarrierPostalCode;
        maxi->FHorPixelsPerMM = settings.FHorPixelsPerMM;
        maxi->FVerPixelsPerMM = settings.FVerPixelsPerMM;
        // The settings' mode enum counts from 0 and the encoder's mode from 2, so the first enum
        // value is mode 2.
        maxi->FMode = 2 + int32_t(settings.FMode);
        maxi->SetData(FData);
    } else if (auto* aztec = dynamic_cast<TppAztecCodeEncode*>(encoder.get())) {
        aztec->FErrorCorrection = FAztecCodeSettings.FErrorCorrection;
        // A compact symbol has at most four layers; a compact request for more is full range.
        const int32_t layers = FAztecCodeSettings.FLayers;
        // Examples: compact with 3 layers gives -3, and compact with 6 layers gives 6, a
        // full-range symbol. 0 stays 0, which asks for the smallest symbol that holds the data.
        aztec->FLayers = FAztecCodeSettings.FCompact && layers <= 4 ? -layers : layers;
        aztec->FModuleSize = FAztecCodeSettings.FmmModuleSize;
        aztec->SetData(FData);
        if (autoScale) {
            self->FAztecCodeSettings.FmmModuleSize = aztec->AutoScaleModuleSize(FWidth, FHeight);
            aztec->FModuleSize = FAztecCodeSettings.FmmModuleSize;
            aztec->SetData(FData);
        }
    }
    return encoder;
}

void TppDraw2DBarCode::DrawBarCode(Canvas& canvas, int32_t x, int32_t y) const {
    // Each drawing builds and encodes a new encoder. Without AutoSize the command's box replaces
    // the encoder's computed size, so painting lays the symbol and caption out inside that box.
    auto encoder = CreateEncoder(true);
    if (!FAutoSize) {
        encoder->SetWidth(FWidth);
        encoder->SetHeight(FHeight);
    }
    encoder->PaintToCanvas(canvas, x, y);
}

void TppDraw2DBarCode::CalcBarCodeSize() {
    // Stores the encoder's own size, computed without auto-scaling.
    auto encoder = CreateEncoder(false);
    FWidth = encoder->Width();
    FHeight = encoder->Height();
}

int32_t TppDraw2DBarCode::BarcodeWidth() const {
    // The width CalcBarCodeSize would store, returned without changing the command.
    return CreateEncoder(false)->Width();
}

std::vector<uint8_t> TppDraw2DBarCode::AsMetaFile() const {
    // The metafile is recorded at 600 pixels per inch on a canvas the size of the command's box.
    const int32_t r = kPrinterPixelsPerInch;
    int32_t x = 0, y = 0;
    const bool border = FBorder.Visible();
    // Border weights are in points (1/72 inch); a left or top border moves the barcode inward by
    // that weight, e.g. 3 points gives 25 pixels.
    if (border && (FBorder.FBorderPositions & bpLeft))
        x = RoundToInt32(double(r) * FBorder.FWeight / 72.0);
    if (border && (FBorder.FBorderPositions & bpTop))
        y = RoundToInt32(double(r) * FBorder.FWeight / 72.0);

    // At least one pixel each way, so an empty box still gives a valid canvas.
    const int32_t w = std::max(1, ToPrinterPixels(FWidth));
    const int32_t h = std::max(1, ToPrinterPixels(FHeight));
    MetafileCanvas canvas(w, h, r, r);
    if (!FTransparent) {
        TLogBrush brush;
        // Only the 24 RGB bits are kept for the brush colour.
        brush.Color = TColorRef(ColorToRGB(FBackgroundColor)) & 0xFFFFFF;
        canvas.FillRect(TRect{0, 0, w, h}, brush);
    }
    if (FOrientation != TppBarCodeOrientation::orLeftToRight) {
        // The first transform shifts by (dx, dy); the second rotates and moves the result back
        // onto the canvas by (tx, ty). At 180 degrees a point (x, y) ends at (w - x, h - y), and
        // at 90 degrees at (h - y, x).
        double angle = 180, dx = 0, dy = 0, tx = w, ty = h;
        if (FOrientation == TppBarCodeOrientation::orTopToBottom) {
            angle = 90;
            dx = -w;
            tx = h;
            ty = w;
        } else if (FOrientation == TppBarCodeOrientation::orBottomToTop) {
            angle = 270;
            dy = -h;
            tx = h;
            ty = w;
        }
        const double radians = angle * 3.14159265358979323846 / 180.0;
        // cos and sin are rounded to two decimals, so the right angles give exactly 0, 1 and -1
        // instead of near-zero remainders.
        const float c = float(std::round(std::cos(radians) * 100) / 100);
        const float s = float(std::round(std::sin(radians) * 100) / 100);
        canvas.SetGraphicsMode(GM_ADVANCED);
        canvas.ModifyWorldTransform(TXForm{1, 0, 0, 1, float(dx), float(dy)}, MWT_RIGHTMULTIPLY);
        canvas.ModifyWorldTransform(TXForm{c, s, -s, c, float(tx), float(ty)}, MWT_RIGHTMULTIPLY);
    }
    DrawBarCode(canvas, x, y);
    if (border) {
        // The world transform is reset before the border is drawn, so the border lines the
        // unrotated canvas edges whatever the orientation.
        canvas.SetWorldTransform(TXForm{});
        const int32_t weight = FBorder.WeightInPixels(r);
        TLogBrush brush;
        brush.Color = TColorRef(ColorToRGB(FBorder.FColor)) & 0xFFFFFF;
        const int32_t sides = FBorder.FBorderPositions;
        // Each selected side is a strip as wide as the border weight in pixels, inside the canvas
        // edge; strips overlap at the corners where two sides meet.
        if (sides & bpLeft)
            canvas.FillRect(TRect{0, 0, weight, h}, brush);
        if (sides & bpTop)
            canvas.FillRect(TRect{0, 0, w, weight}, brush);
        if (sides & bpRight)
            canvas.FillRect(TRect{w - weight, 0, w, h}, brush);
        if (sides & bpBottom)
            canvas.FillRect(TRect{0, h - weight, w, h}, brush);
    }
    return canvas.Finish();
}

} // namespace korvex

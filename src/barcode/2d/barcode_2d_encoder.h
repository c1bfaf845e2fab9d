#pragma once

#include "barcode/2d/module_matrix.h"
#include "barcode/2d/pdf417.h"
#include "barcode/draw_2d_barcode.h"
#include "platform/core/errors.h"

#include <memory>
#include <string>

namespace korvex {

class Canvas;

// Raised by the PDF417 and MaxiCode encoders; the others raise EKorvexError.
class E2DBarcodeError : public EKorvexError {
public:
    using EKorvexError::EKorvexError;
};

// The base of the symbology encoders: holds the data, caption and layout, and paints the symbol
// with its caption on a canvas. Setting the data encodes it; encoding errors are thrown from
// SetData. Width and height are in microns: computed by the encoder, or set by the caller to
// the size of the box it paints into.
class TppBarCode2DEncode {
public:
    virtual ~TppBarCode2DEncode() = default;

    void SetData(std::string data);
    const std::string& Data() const { return FData; }
    virtual void PaintToCanvas(Canvas& canvas, int32_t x, int32_t y) = 0;
    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    void SetWidth(int32_t microns) { FWidth = microns; }
    void SetHeight(int32_t microns) { FHeight = microns; }
    // The module size that fills a box of width x height microns (AutoScale); 0 when the
    // encoder has no module size of its own.
    virtual int32_t AutoScaleModuleSize(int32_t width, int32_t height) const { return 0; }

    TAlignment FAlignment = TAlignment::taLeftJustify;
    TppAlignHorizontalType FAlignBarcode = TppAlignHorizontalType::ahLeft;
    TColor FBackgroundColor = clWhite;
    TTextLayout FCaptionLayout = TTextLayout::tlTop;
    std::string FCaption;
    TColor FColor = clBlack;
    TppFont FFont;
    bool FTransparent = false;

protected:
    virtual void Encode() = 0;
    // The caption's size in microns, measured at screen resolution; (0, 0) without a caption.
    void CaptionSize(int32_t& width, int32_t& height) const;

    std::string FData;
    int32_t FWidth = 0;
    int32_t FHeight = 0;
};

// QR Code, Data Matrix and Aztec Code: a matrix of square modules with a quiet zone around it.
class TppMatrix2DEncode : public TppBarCode2DEncode {
public:
    void PaintToCanvas(Canvas& canvas, int32_t x, int32_t y) override;
    int32_t AutoScaleModuleSize(int32_t width, int32_t height) const override;
    const TModuleMatrix& Matrix() const { return FMatrix; }

    int32_t FModuleSize = 1059; // microns
    int32_t FQuietZone = 1059;  // microns

protected:
    // Computes the width and height from the matrix, module size, quiet zone and caption.
    void CalcSize();
    // The caption text as printed.
    virtual std::string PrintedCaption() const { return FCaption; }
    // QR Code paints with fractional module pitch in Color; the others with whole pixels in
    // black and no quiet zone for Aztec Code.
    virtual bool FractionalModules() const { return false; }
    virtual bool HasQuietZone() const { return true; }

    TModuleMatrix FMatrix;
};

class TppQRCode final : public TppMatrix2DEncode {
public:
    TppQRCode() = default;

    TppBarCodeCharEncodingType FCharEncoding = TppBarCodeCharEncodingType::bceANSI;
    bool FIncludeBOM = true;
    int32_t FCodeVersion = 0;
    int32_t FECICode = -1;
    TppQREncodeType FEncodeType = TppQREncodeType::etqrByte;
    TppErrorCorrection FErrorCorrection = TppErrorCorrection::ecMedium;

protected:
    void Encode() override;
    bool FractionalModules() const override { return true; }
};

class TppDataMatrix final : public TppMatrix2DEncode {
public:
    int32_t AutoScaleModuleSize(int32_t width, int32_t height) const override;

    TppDMEncodeType FEncodeType = TppDMEncodeType::etdmBinary;
    bool FSquare = false;
    TppDataMatrixDimensions FDimensions = TppDataMatrixDimensions::dmdAuto;

protected:
    void Encode() override;
    std::string PrintedCaption() const override;
};

// Aztec Code: no quiet zone, modules in black. Layers follow EncodeAztecCode: negative for a
// compact symbol, 0 for the smallest that holds the data.
class TppAztecCodeEncode final : public TppMatrix2DEncode {
public:
    TppAztecCodeEncode() { FModuleSize = 1600; }
    int32_t AutoScaleModuleSize(int32_t width, int32_t height) const override;

    int32_t FErrorCorrection = 0; // percent; 0 means 33
    int32_t FLayers = 0;

protected:
    void Encode() override;
    bool HasQuietZone() const override { return false; }
};

// PDF417 and MaxiCode: bar width, bar height and quiet zone in microns, converted to whole
// pixels when painting; the symbol is laid out inside the encoder's rectangle starting at the
// x and y given to PaintToCanvas, below or above a caption band.
class TppStCustom2DBarcode : public TppBarCode2DEncode {
public:
    void PaintToCanvas(Canvas& canvas, int32_t x, int32_t y) override;

    int32_t FBarHeight = 2118; // microns
    int32_t FBarWidth = 530;   // microns
    int32_t FQuietZone = 2118; // microns
    bool FExtendedSyntax = true;

protected:
    // The symbol's size in pixels inside a symbol area of areaWidth x areaHeight pixels at rx x
    // ry pixels per inch; (0, 0) when there is nothing to paint.
    virtual void SymbolSize(int32_t barWidth, int32_t barHeight, int32_t areaWidth,
                            int32_t areaHeight, int32_t rx, int32_t ry, int32_t& width,
                            int32_t& height) const = 0;
    virtual void PaintSymbol(Canvas& canvas, int32_t left, int32_t top, int32_t width,
                             int32_t height, int32_t barWidth) const = 0;
    // Width and height in microns from the symbol's size in microns, quiet zones and caption.
    void CalcSize(int32_t symbolWidth, int32_t symbolHeight);
    // Refuses bar sizes that cannot be drawn: a negative height, a width below one micron (or
    // below zero with zeroWidth), and sizes beyond any page.
    void CheckBarSizes(bool zeroWidth) const;
};

class TppStPDF417Barcode final : public TppStCustom2DBarcode {
public:
    TppStPDF417Barcode();
    const TPdf417Symbol& Symbol() const { return FSymbol; }

    int32_t FBarHeightToWidth = 0;
    int32_t FECCLevel = -1; // -1 automatic, 0 to 8
    int32_t FNumColumns = 0;
    int32_t FNumRows = 0;
    bool FRelativeBarHeight = false;
    bool FTruncated = false;

protected:
    void Encode() override;
    void SymbolSize(int32_t barWidth, int32_t barHeight, int32_t areaWidth, int32_t areaHeight,
                    int32_t rx, int32_t ry, int32_t& width, int32_t& height) const override;
    void PaintSymbol(Canvas& canvas, int32_t left, int32_t top, int32_t width, int32_t height,
                     int32_t barWidth) const override;

private:
    // The height of a row for the given bar width and bar height (pixels or microns).
    int32_t RowHeight(int32_t barWidth, int32_t barHeight) const;

    TPdf417Symbol FSymbol;
};

// MaxiCode: the 30 x 33 hexagon grid at the module size given by bar width and bar height,
// at the symbol's nominal 28.14 mm x 26.91 mm when only pixels per millimetre are given, or
// fitted into the box with AutoScale.
class TppStMaxiCodeBarcode final : public TppStCustom2DBarcode {
public:
    TppStMaxiCodeBarcode();
    const TModuleMatrix& Matrix() const { return FMatrix; }

    bool FAutoScale = true;
    int32_t FCarrierCountryCode = 0;
    int32_t FCarrierServiceClass = 0;
    std::string FCarrierPostalCode = "000000000";
    double FHorPixelsPerMM = 0;
    double FVerPixelsPerMM = 0;
    int32_t FMode = 4; // 2 to 6

protected:
    void Encode() override;
    void SymbolSize(int32_t barWidth, int32_t barHeight, int32_t areaWidth, int32_t areaHeight,
                    int32_t rx, int32_t ry, int32_t& width, int32_t& height) const override;
    void PaintSymbol(Canvas& canvas, int32_t left, int32_t top, int32_t width, int32_t height,
                     int32_t barWidth) const override;

private:
    TModuleMatrix FMatrix;
};

// Creates the encoder of a symbology: PDF417, MaxiCode, Data Matrix, Aztec Code and QR Code
// (also for values out of range).
class TppBarCode2DEncoderFactory {
public:
    static std::unique_ptr<TppBarCode2DEncode> CreateInstance(Tpp2DBarCodeType type);
};

} // namespace korvex

/*
 * Drives one fuzz input into a two-dimensional barcode encoder. Byte 0 modulo 6 picks one of five
 * direct encoders or the drawing command, bytes 1 to 3 are folded into that choice's options, and
 * the remaining bytes are the data. Only EKorvexError is caught, so any other exception reaches
 * the fuzzer.
 */
#include "entry.h"

#include "barcode/2d/aztec_code.h"
#include "barcode/2d/data_matrix.h"
#include "barcode/2d/maxi_code.h"
#include "barcode/2d/pdf417.h"
#include "barcode/2d/qr_code.h"
#include "barcode/draw_2d_barcode.h"
#include "platform/core/errors.h"

#include <string>
#include <string_view>

namespace korvex {

void FuzzBarcode2D(const uint8_t* data, size_t size) {
    // Inputs shorter than four bytes have no complete set of option bytes and are ignored.
    if (size < 4)
        return;
    const uint8_t kind = data[0], a = data[1], b = data[2], c = data[3];
    const std::string_view text(reinterpret_cast<const char*>(data + 4), size - 4);
    try {
        switch (kind % 6) {
        case 0: {
            TPdf417Options options;
            options.Columns = a % 32;
            options.Rows = b % 92;
            // The ECC level ranges from -1 to 8; for example, c = 0 gives -1.
            options.ECCLevel = int32_t(c % 10) - 1;
            options.Truncated = (c & 0x80) != 0;
            options.ExtendedSyntax = (c & 0x40) != 0;
            EncodePdf417(text, options);
            break;
        }
        case 1: {
            TMaxiCodeOptions options;
            options.Mode = a % 8;
            options.CarrierPostalCode = std::string(text.substr(0, b % 12));
            // The uint8_t values are promoted to int before multiplying, so these fields range
            // from 0 to 1275 without wrapping.
            options.CarrierCountryCode = c * 5;
            options.CarrierServiceClass = b * 5;
            EncodeMaxiCode(text, options);
            break;
        }
        case 2: {
            TQROptions options;
            options.Mode = TQRMode(a % 3);
            options.Level = TQRLevel(b % 4);
            options.Version = c % 12;
            // The high bit of `a` turns ECI on, with a value of b*4 (0 to 1020); otherwise ECI is
            // -1.
            options.ECI = (a & 0x80) ? int32_t(b) * 4 : -1;
            EncodeQRCode(text, options);
            break;
        }
        case 3: {
            TDataMatrixOptions options;
            options.Encodation = TDataMatrixEncodation(a % 8);
            options.Square = (b & 1) != 0;
            if (b & 2) {
                // An explicit size is given only when bit 1 of b is set; for example, c = 201
                // gives 51 columns and 100 rows.
                options.Columns = c % 150;
                options.Rows = (c / 2) % 150;
            }
            EncodeDataMatrix(text, options);
            break;
        }
        case 4: {
            TAztecOptions options;
            options.ErrorCorrection = a % 100;
            // The cast to int8_t makes b signed, and % keeps the sign, so layers range from -33 to
            // 33; for example, b = 200 becomes -56, and -56 % 34 is -22.
            options.Layers = int32_t(int8_t(b)) % 34;
            EncodeAztecCode(text, options);
            break;
        }
        default: {
            // Through the command, as a device draws it: encoder, layout and painting.
            TppDraw2DBarCode command;
            command.FBarCodeType = Tpp2DBarCodeType(a % 5);
            command.FData = std::string(text);
            command.FCaption = (b & 1) ? "Caption" : "";
            command.FOrientation = TppBarCodeOrientation(b % 4);
            command.FAutoScale = (c & 1) != 0;
            command.FPDF417Settings.FNumColumns = c % 31;
            command.FPDF417Settings.FTruncated = (c & 2) != 0;
            command.FPDF417Settings.FRelativeBarHeight = (c & 4) != 0;
            command.FMaxiCodeSettings.FMode = TStMaxiCodeMode(c % 5);
            // Sizes as damaged streams may carry them: zero, negative, huge.
            if (c & 8) {
                // Packs a into the top byte, b into the next and c into the low byte, leaving bits
                // 8 to 15 zero. For example, a = 1, b = 2, c = 8 gives 16908296, and any a of 128
                // or more makes the value negative.
                const int32_t wild = int32_t(uint32_t(a) << 24 | uint32_t(b) << 16 | c);
                command.FPDF417Settings.FmmBarWidth = wild;
                command.FPDF417Settings.FmmBarHeight = wild / 3;
                command.FPDF417Settings.FBarHeightToWidth = (c & 16) ? wild : 0;
                command.FPDF417Settings.FmmQuietZone = (c & 32) ? wild : 0;
                command.FMaxiCodeSettings.FmmBarWidth = (c & 64) ? 0 : wild;
                command.FMaxiCodeSettings.FmmBarHeight = wild / 7;
                command.FMaxiCodeSettings.FAutoScale = (c & 128) != 0;
                command.FMaxiCodeSettings.FHorPixelsPerMM = b;
                command.FMaxiCodeSettings.FVerPixelsPerMM = a;
            }
            // Bounds grow with a and b, each from 1000 to 77500.
            command.SetBounds(0, 0, 1000 + a * 300, 1000 + b * 300);
            command.AsMetaFile();
            break;
        }
        }
    } catch (const EKorvexError&) {
        // The encoders' refusals.
    }
}

} // namespace korvex

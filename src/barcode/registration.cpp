/*
 * Registers the two barcode draw command classes, TppDrawBarCode and TppDraw2DBarCode, with
 * TClassRegistry's instance.
 */
#include "barcode/registration.h"

#include "barcode/draw_2d_barcode.h"
#include "barcode/draw_barcode.h"

#include "stream/class_registry.h"

namespace korvex {

void RegisterBarcodeClasses() {
    TClassRegistry& r = TClassRegistry::Instance();
    r.RegisterClass<TppDrawBarCode>();
    r.RegisterClass<TppDraw2DBarCode>();
}

} // namespace korvex

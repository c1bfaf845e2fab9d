/*
 * Registers the page class and every draw-command class of the model with the class registry, so
 * that the object reader can create them by their stored class names.
 */
#include "model/registration.h"

#include "model/draw_shapes.h"
#include "model/draw_text.h"
#include "model/outline.h"
#include "model/own_commands.h"
#include "model/page.h"

#include "stream/class_registry.h"

namespace korvex {

// Must run before any archive holding these classes is read.
void RegisterModelClasses() {
    TClassRegistry& r = TClassRegistry::Instance();
    r.RegisterClass<TppPage>();
    r.RegisterClass<TppDrawText>();
    r.RegisterClass<TppDrawVar>();
    r.RegisterClass<TppDrawCalc>();
    r.RegisterClass<TppDrawVariable>();
    r.RegisterClass<TppDrawShape>();
    r.RegisterClass<TppDrawLine>();
    r.RegisterClass<TppDrawImage>();
    r.RegisterClass<TppOutlineDrawCommand>();
    r.RegisterClass<TppOutlineNode>();
    r.RegisterClass<TppDrawTableGridCell>();
    r.RegisterClass<TppDrawBorder>();
    r.RegisterClass<TmyDrawCheckBox>();
    r.RegisterClass<TDrawRotatedText>();
    r.RegisterClass<TDrawSimpleGrid>();
}

} // namespace korvex

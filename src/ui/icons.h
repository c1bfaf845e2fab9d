#pragma once

#include <QIcon>
#include <QString>

namespace korvex {

// A toolbar image by its resource name ("PPPRINT", "PPZOOMWHOLEPAGE", ...): the desktop theme's
// icon where the theme has one, else a small drawing of our own.
QIcon PreviewIcon(const QString& resourceName);

// The program's icon, built into the program.
QIcon ApplicationIcon();

} // namespace korvex

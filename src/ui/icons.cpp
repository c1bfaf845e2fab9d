/*
 * Supplies the preview's toolbar icons and the program's own icon. PreviewIcon always draws a
 * fallback pixmap for the resource name. It then looks the name up in a map of desktop theme names
 * and returns the theme icon, or the fallback when the name has no mapping or the theme lacks that
 * icon. The drawings are 24 x 24 with antialiasing, built mostly from two helpers: one draws a
 * page outline, the other a filled triangle.
 */
#include "ui/icons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace korvex {

namespace {

// Maps resource names to freedesktop icon names. Names missing here, such as the four page-display
// ones, always get the drawing. The function-local static is built once, on the first call.
const QHash<QString, QString>& ThemeNames() {
    static const QHash<QString, QString> names = {
        {"PPPRINT", "document-print"},
        {"PPEXPORT", "document-save-as"},
        {"PPEMAIL", "mail-send"},
        {"PPTEXTSEARCH", "edit-find"},
        {"PPAUTOSEARCH", "system-search"},
        {"PPZOOMWHOLEPAGE", "zoom-fit-best"},
        {"PPZOOMPAGEWIDTH", "zoom-fit-width"},
        {"PPZOOM100PERCENT", "zoom-original"},
        {"PPFIRSTPAGE", "go-first"},
        {"PPPRIORPAGE", "go-previous"},
        {"PPNEXTPAGE", "go-next"},
        {"PPLASTPAGE", "go-last"},
        {"PPCLOSE", "window-close"},
    };
    return names;
}

// Draws a grey 1 px frame with a white fill. Callers pass .5 coordinates so the 1 px line falls on
// pixel centres and stays sharp under antialiasing.
void Page(QPainter& p, const QRectF& r) {
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(Qt::white);
    p.drawRect(r);
}

// Draws a triangle 8 px wide starting at x and spanning y 5 to 19. It points right when right is
// true and left otherwise.
void Triangle(QPainter& p, bool right, qreal x) {
    QPainterPath path;
    if (right) {
        path.moveTo(x, 5);
        path.lineTo(x + 8, 12);
        path.lineTo(x, 19);
    } else {
        path.moveTo(x + 8, 5);
        path.lineTo(x, 12);
        path.lineTo(x + 8, 19);
    }
    path.closeSubpath();
    p.fillPath(path, QColor(40, 90, 160));
}

// Our own 24 x 24 drawings, plain shapes in the colours of the program's icon.
QPixmap Drawing(const QString& name) {
    QPixmap pixmap(24, 24);
    // An unknown name leaves the pixmap fully transparent, which still makes a valid, empty icon.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor blue(40, 90, 160);
    if (name == "PPPRINT") {
        Page(p, QRectF(7.5, 2.5, 9, 7));
        // Only the brush changes for the printer body; the pen stays the grey one Page set.
        p.setBrush(QColor(120, 120, 120));
        p.drawRoundedRect(QRectF(2.5, 9.5, 19, 8), 2, 2);
        Page(p, QRectF(6.5, 14.5, 11, 7));
    } else if (name == "PPEXPORT") {
        Page(p, QRectF(4.5, 2.5, 12, 17));
        p.setPen(QPen(blue, 2));
        p.drawLine(QPointF(11, 13), QPointF(21, 13));
        p.drawLine(QPointF(17, 9), QPointF(21, 13));
        p.drawLine(QPointF(17, 17), QPointF(21, 13));
    } else if (name == "PPZOOMWHOLEPAGE") {
        Page(p, QRectF(6.5, 2.5, 11, 19));
        p.setPen(QPen(blue, 1.5));
        p.drawRect(QRectF(8.5, 4.5, 7, 15));
    } else if (name == "PPZOOMPAGEWIDTH") {
        Page(p, QRectF(2.5, 5.5, 19, 16));
        p.setPen(QPen(blue, 2));
        p.drawLine(QPointF(4, 12), QPointF(20, 12));
        p.drawLine(QPointF(4, 9), QPointF(4, 15));
        p.drawLine(QPointF(20, 9), QPointF(20, 15));
    } else if (name == "PPZOOM100PERCENT") {
        Page(p, QRectF(3.5, 3.5, 17, 17));
        p.setPen(blue);
        QFont font = p.font();
        font.setPixelSize(9);
        font.setBold(true);
        p.setFont(font);
        p.drawText(QRectF(3, 3, 18, 18), Qt::AlignCenter, "1:1");
    } else if (name == "PPFIRSTPAGE" || name == "PPLASTPAGE") {
        const bool last = name == "PPLASTPAGE";
        // First page: a left triangle over x 9 to 17 with a bar at x 5.5 to 8 on its left. Last
        // page: a right triangle over x 7 to 15 with a bar at x 16 to 18.5.
        Triangle(p, last, last ? 7 : 9);
        p.fillRect(last ? QRectF(16, 5, 2.5, 14) : QRectF(5.5, 5, 2.5, 14), blue);
    } else if (name == "PPPRIORPAGE" || name == "PPNEXTPAGE") {
        Triangle(p, name == "PPNEXTPAGE", 8);
    } else if (name == "PPPAGESINGLE") {
        Page(p, QRectF(7.5, 3.5, 9, 17));
    } else if (name == "PPPAGETWOUP") {
        Page(p, QRectF(2.5, 5.5, 9, 14));
        Page(p, QRectF(12.5, 5.5, 9, 14));
    } else if (name == "PPPAGECONTINUOUS") {
        // The pages start at y -4.5 and end at 23.5. The pixmap cuts off both ends, so the pages
        // look as if they run on beyond the view.
        Page(p, QRectF(7.5, -4.5, 9, 13));
        Page(p, QRectF(7.5, 10.5, 9, 13));
    } else if (name == "PPPAGECONTINUOUSTWOUP") {
        for (qreal x : {2.5, 12.5}) {
            Page(p, QRectF(x, -4.5, 9, 13));
            Page(p, QRectF(x, 10.5, 9, 13));
        }
    } else if (name == "PPTEXTSEARCH" || name == "PPAUTOSEARCH") {
        p.setPen(QPen(blue, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(4, 4, 11, 11));
        p.drawLine(QPointF(13.5, 13.5), QPointF(20, 20));
    } else if (name == "PPEMAIL") {
        Page(p, QRectF(2.5, 6.5, 19, 12));
        p.setPen(QPen(blue, 1.5));
        p.drawLine(QPointF(3, 7), QPointF(12, 14));
        p.drawLine(QPointF(21, 7), QPointF(12, 14));
    } else if (name == "PPCLOSE") {
        p.setPen(QPen(QColor(170, 40, 40), 2.5));
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
    }
    return pixmap;
}

} // namespace

QIcon PreviewIcon(const QString& resourceName) {
    // The fallback is built even when a theme icon is used, because fromTheme needs it as its
    // second argument.
    const QIcon fallback(Drawing(resourceName));
    const QString themeName = ThemeNames().value(resourceName);
    return themeName.isEmpty() ? fallback : QIcon::fromTheme(themeName, fallback);
}

QIcon ApplicationIcon() {
    QIcon icon;
    // Both sizes go into one icon, and QIcon picks the one closest to the size asked for.
    icon.addFile(":/korvex/korvex.png");
    icon.addFile(":/korvex/korvex-256.png");
    return icon;
}

} // namespace korvex

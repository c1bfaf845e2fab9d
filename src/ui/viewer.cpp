/*
 * Shows the pages of a TppScrollableScreenDevice in a scroll area and turns the device's callbacks
 * into Qt signals. The device holds the page image and the scroll position. SyncScrollBars copies
 * them into Qt's scroll bars, and wheel, drag, scroll-bar and zoom input go back to the device,
 * which reports an image change that triggers a repaint. Clicks on clickable draw commands run
 * their handlers and open hyperlinks. Print and ExportToFile run a producer job while the device's
 * publisher is detached, then restore the device type and hand the report back to the device.
 */
#include "ui/viewer.h"

#include "output/producer.h"

#include "platform/core/shell.h"
#include "platform/core/text.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>

namespace korvex {

TppViewer::TppViewer(UiDispatcher& dispatcher, QWidget* parent)
    : QAbstractScrollArea(parent),
      FScreenDevice(std::make_unique<TppScrollableScreenDevice>(dispatcher)) {
    setFrameShape(QFrame::NoFrame);
    // Opaque painting is allowed because paintEvent fills the whole viewport every time.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    FScreenDevice->SetPixelsPerInch(logicalDpiX() > 0 ? logicalDpiX() : 96);
    FScreenDevice->OnImageChange = [this] {
        SyncScrollBars();
        viewport()->update();
    };
    FScreenDevice->OnPageChange = [this] { emit PageChanged(); };
    FScreenDevice->OnStatusChange = [this] { emit StatusChanged(); };
    FScreenDevice->OnPrintStateChange = [this] { emit PrintStateChanged(); };
    FScreenDevice->OnGenerateComplete = [this] { emit GenerationComplete(); };
    // An exception_ptr can only be read by rethrowing it. A std::exception gives its what() text;
    // anything else gives the fixed German message.
    FScreenDevice->OnGenerateError = [this](std::exception_ptr failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            emit GenerateError(QString::fromStdString(e.what()));
        } catch (...) {
            emit GenerateError(QStringLiteral("Unbekannter Fehler beim Lesen der Seiten."));
        }
    };
}

TppViewer::~TppViewer() {
    Shutdown();
}

void TppViewer::Shutdown() {
    if (!FScreenDevice)
        return;
    FScreenDevice->PageCache().Terminate();
    FScreenDevice->SetReport(nullptr);
}

void TppViewer::SetReport(TppProducer* producer) {
    FReport = producer;
    FScreenDevice->SetReport(producer);
}

void TppViewer::SetZoomSetting(TppZoomSettingType setting) {
    FScreenDevice->SetZoomSetting(setting);
}

void TppViewer::SetZoomPercentage(int percentage) {
    FScreenDevice->SetZoomPercentage(percentage);
}

void TppViewer::SetPageDisplay(TppPageDisplayType display) {
    FScreenDevice->SetPageDisplay(display);
    emit PageChanged();
}

void TppViewer::SetMouseMode(TppViewerMouseMode mode) {
    FMouseMode = mode;
    viewport()->setCursor(mode == TppViewerMouseMode::vmmZoom ? Qt::CrossCursor : Qt::ArrowCursor);
}

bool TppViewer::IsLastPage() {
    // True only when generation has finished and the shown pages reach past the last one. Example:
    // with 10 pages generated, page 9 and a page view of 2 give 11 > 10.
    return FScreenDevice->LastPageGenerated() &&
           AbsolutePageNo() + PageView(PageDisplay()) > FScreenDevice->PagesGenerated();
}

void TppViewer::VerticalScroll(int delta) {
    const TPoint at = FScreenDevice->ScrollPosition();
    FScreenDevice->SetScrollPosition(at.X, at.Y + delta);
}

void TppViewer::SyncScrollBars() {
    // FSyncing stops scrollContentsBy, which setValue can fire, from writing the half-set values
    // back to the device.
    FSyncing = true;
    const TSize area = FScreenDevice->ScrollableSize();
    const QSize view = viewport()->size();
    const TPoint at = FScreenDevice->ScrollPosition();
    // The range ends where the viewport's far edge meets the content's far edge. Content 1200 wide
    // in an 800-wide viewport gives 0..400; content smaller than the viewport gives 0..0.
    horizontalScrollBar()->setRange(0, std::max(0, area.cx - view.width()));
    horizontalScrollBar()->setPageStep(view.width());
    horizontalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setValue(at.X);
    verticalScrollBar()->setRange(0, std::max(0, area.cy - view.height()));
    verticalScrollBar()->setPageStep(view.height());
    verticalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setValue(at.Y);
    FSyncing = false;
}

void TppViewer::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const Bitmap& image = FScreenDevice->PageImage();
    if (image.Empty()) {
        painter.fillRect(viewport()->rect(), QColor::fromRgb(FScreenDevice->BackgroundColor));
        return;
    }
    // Wraps the device's pixels without copying them, so the frame is used only during this paint;
    // the stride allows padded rows. It is drawn at the viewport's origin because the device
    // applies scrolling, not this code.
    const QImage frame(reinterpret_cast<const uchar*>(image.Pixels()), image.Width(),
                       image.Height(), image.Stride(), QImage::Format_RGB32);
    painter.fillRect(viewport()->rect(), QColor::fromRgb(FScreenDevice->BackgroundColor));
    painter.drawImage(0, 0, frame);
}

void TppViewer::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    FScreenDevice->SetViewerSize(viewport()->width(), viewport()->height());
    SyncScrollBars();
    emit PageChanged();
}

void TppViewer::scrollContentsBy(int, int) {
    if (FSyncing)
        return;
    FScreenDevice->SetScrollPosition(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void TppViewer::wheelEvent(QWheelEvent* event) {
    // One standard wheel notch is 120 units, which scrolls 24 pixels. Rolling away from the user
    // gives a positive delta, which becomes -24 and scrolls up.
    VerticalScroll(-event->angleDelta().y() / 5);
    event->accept();
}

void TppViewer::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        FPressedAt = event->position().toPoint();
        if (FMouseMode == TppViewerMouseMode::vmmScroll) {
            FHandScrolling = true;
            FLastMouse = FPressedAt;
            viewport()->setCursor(Qt::ClosedHandCursor);
        }
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void TppViewer::mouseMoveEvent(QMouseEvent* event) {
    const QPoint now = event->position().toPoint();
    if (FHandScrolling) {
        const TPoint at = FScreenDevice->ScrollPosition();
        // Dragging moves the content with the mouse: moving it 30 pixels right lowers the scroll X
        // by 30.
        FScreenDevice->SetScrollPosition(at.X + FLastMouse.x() - now.x(),
                                         at.Y + FLastMouse.y() - now.y());
        FLastMouse = now;
    } else if (TppDrawCommand* command =
                   FScreenDevice->FindClickableDrawCommand(now.x(), now.y())) {
        viewport()->setCursor(Qt::PointingHandCursor);
        // The hint tooltip stays up for at most 10 seconds; a command without a hint still gets
        // the hand cursor.
        const std::string hint = command->GetHyperLinkHint();
        if (!hint.empty())
            QToolTip::showText(event->globalPosition().toPoint(), QString::fromStdString(hint),
                               this, QRect(), 10000);
    } else {
        viewport()->setCursor(FMouseMode == TppViewerMouseMode::vmmZoom ? Qt::CrossCursor
                                                                        : Qt::ArrowCursor);
        QToolTip::hideText();
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void TppViewer::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const QPoint at = event->position().toPoint();
        // A release within 3 pixels (Manhattan distance) of the press counts as a click; anything
        // farther is a drag and triggers no command or zoom.
        const bool click = (at - FPressedAt).manhattanLength() < 4;
        if (FHandScrolling) {
            FHandScrolling = false;
            viewport()->setCursor(Qt::ArrowCursor);
        }
        TppDrawCommand* command =
            click ? FScreenDevice->FindClickableDrawCommand(at.x(), at.y()) : nullptr;
        if (command) {
            command->DoOnClick();
            if (command->HyperlinkPresent())
                OpenHyperlink(command->GetHyperLink());
        } else if (click && FMouseMode == TppViewerMouseMode::vmmZoom) {
            FScreenDevice->ZoomBy(event->modifiers() & Qt::ShiftModifier ? -20 : 20);
            emit PageChanged();
        }
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void TppViewer::OpenHyperlink(std::string link) {
    // A link that is only a non-negative whole number is a page jump. "12" goes to page 12, but
    // "012" or "+12" fail the round-trip check and are treated as links; larger numbers are
    // clamped to INT32_MAX.
    const std::string trimmed = Trim(link);
    const int64_t page = StrToIntDef(trimmed, -1);
    if (!trimmed.empty() && page >= 0 && std::to_string(page) == trimmed) {
        GotoPage(int32_t(std::min<int64_t>(page, INT32_MAX)));
        return;
    }
    if (link.size() >= 7 && SameText(std::string_view(link).substr(0, 7), "FILE://"))
        link.erase(0, 7);
    bool handled = false;
    if (OnHyperlinkClick)
        OnHyperlinkClick(*this, link, handled);
    // The link goes to the shell only when no OnHyperlinkClick handler set handled.
    if (!handled && !link.empty())
        ShellExec(link);
}

void TppViewer::RunOtherJob(const std::function<void()>& job) {
    if (Busy() || !FReport)
        return;
    FScreenDevice->SetPublisher(nullptr);
    const std::string deviceType = FReport->DeviceType();
    // The restore runs in a destructor, so the device type and the device's report come back even
    // when the job throws; PrintStateChanged is then emitted.
    struct TRestore {
        TppViewer& Viewer;
        std::string DeviceType;
        ~TRestore() {
            Viewer.FReport->SetDeviceType(DeviceType);
            Viewer.FScreenDevice->SetReport(Viewer.FReport);
            emit Viewer.PrintStateChanged();
        }
    } restore{*this, deviceType};
    job();
}

void TppViewer::Print() {
    RunOtherJob([this] {
        FReport->SetDeviceType("Printer");
        // The type is read back because SetDeviceType may not accept the value, and the report is
        // printed only when it did.
        if (FReport->DeviceType() == "Printer")
            FReport->Print();
    });
}

void TppViewer::ExportToFile(const std::string& deviceType, const std::string& fileName) {
    RunOtherJob([&] {
        const std::string textFileName = FReport->TextFileName();
        const bool showPrintDialog = FReport->ShowPrintDialog;
        const bool allowFile = FReport->AllowPrintToFile;
        // The file name and both flags are put back on every exit, including the early return
        // below.
        struct TRestore {
            TppProducer& Report;
            std::string TextFileName;
            bool ShowPrintDialog, AllowFile;
            ~TRestore() {
                Report.SetTextFileName(TextFileName);
                Report.ShowPrintDialog = ShowPrintDialog;
                Report.AllowPrintToFile = AllowFile;
            }
        } restore{*FReport, textFileName, showPrintDialog, allowFile};
        FReport->SetDeviceType(deviceType);
        if (FReport->DeviceType() != deviceType)
            return;
        if (!fileName.empty())
            FReport->SetTextFileName(fileName);
        FReport->AllowPrintToFile = true;
        // The file name was asked for already.
        FReport->ShowPrintDialog = false;
        FReport->Print();
    });
}

} // namespace korvex

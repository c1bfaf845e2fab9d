#pragma once

#include "preview/screen_device.h"

#include <QAbstractScrollArea>
#include <QPoint>

#include <memory>

namespace korvex {

class TppProducer;

// The control that shows a producer's pages: it owns the scrolling screen device, hands it the
// window's size and the user's scrolling, zooming and mouse input, and paints its image.
class TppViewer : public QAbstractScrollArea {
    Q_OBJECT
public:
    TppViewer(UiDispatcher& dispatcher, QWidget* parent = nullptr);
    ~TppViewer() override;

    TppScrollableScreenDevice& ScreenDevice() { return *FScreenDevice; }
    void SetReport(TppProducer* producer);
    TppProducer* Report() const { return FReport; }

    TppZoomSettingType ZoomSetting() const { return FScreenDevice->ZoomSetting(); }
    void SetZoomSetting(TppZoomSettingType setting);
    void SetZoomPercentage(int percentage);
    int CalculatedZoom() const { return FScreenDevice->CalculatedZoom(); }
    TppPageDisplayType PageDisplay() const { return FScreenDevice->PageDisplay(); }
    void SetPageDisplay(TppPageDisplayType display);
    TppViewerMouseMode MouseMode() const { return FMouseMode; }
    void SetMouseMode(TppViewerMouseMode mode);

    void FirstPage() { FScreenDevice->FirstPage(); }
    void PriorPage() { FScreenDevice->PriorPage(); }
    void NextPage() { FScreenDevice->NextPage(); }
    void LastPage() { FScreenDevice->LastPage(); }
    void GotoPage(int32_t pageNo) { FScreenDevice->GotoPage(pageNo); }
    int32_t AbsolutePageNo() const { return FScreenDevice->CurrentPageNo(); }
    bool IsLastPage();
    // 0 up, 1 down, 2 left, 3 right, by one screen.
    void Scroll(int direction) { FScreenDevice->Scroll(direction); }
    void VerticalScroll(int delta);
    QString Status() const { return QString::fromStdString(FScreenDevice->Status()); }
    bool Busy() const { return FScreenDevice->Busy(); }
    void Cancel() { FScreenDevice->Cancel(); }

    // Prints the producer's report again on the printer ("Printer" device), or writes it into a
    // file with the device of that type; nothing while busy. The screen device returns to the
    // producer afterwards.
    void Print();
    void ExportToFile(const std::string& deviceType, const std::string& fileName);
    // Ends page generation for good (the window closes).
    void Shutdown();
    // A click on a hyperlink: a page number goes to that page; any other link (a leading
    // "FILE://" removed) is offered here first and, unless handled, opened by the desktop
    // (xdg-open, the link passed as one argument).
    void OpenHyperlink(std::string link);
    std::function<void(TppViewer&, std::string& link, bool& handled)> OnHyperlinkClick;

signals:
    void PageChanged();
    void StatusChanged();
    void PrintStateChanged();
    // The screen device finished a request for pages.
    void GenerationComplete();
    void GenerateError(const QString& message);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void SyncScrollBars();
    // Runs a job of the producer on another device, with the screen device off the publisher.
    void RunOtherJob(const std::function<void()>& job);

    std::unique_ptr<TppScrollableScreenDevice> FScreenDevice;
    TppProducer* FReport = nullptr;
    TppViewerMouseMode FMouseMode = TppViewerMouseMode::vmmScroll;
    bool FSyncing = false;
    bool FHandScrolling = false;
    QPoint FLastMouse;
    QPoint FPressedAt;
};

} // namespace korvex

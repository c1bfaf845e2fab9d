/*
 * Shows a modal progress window for a printing or PDF job. ShowModal starts the job inside the
 * dialog's own event loop. While the job runs, it reports through PrintProgress, SetRunFile and
 * PageProgress, which update the two labels. When the job returns, the dialog closes itself. While
 * the job runs, cancelling only informs the job through OnCancel, and Close has no effect.
 */
#include "ui/progress_dialog.h"

#include "resources/messages.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace korvex {

TProgressDialog::TProgressDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QApplication::applicationDisplayName());
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    // Elapsed time is measured from construction, so the seconds in the figures also count any
    // time spent before ShowModal.
    const auto start = std::chrono::steady_clock::now();
    Clock = [start] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    FFigures = new QLabel(this);
    FFigures->setObjectName("figures");
    layout->addWidget(FFigures);
    FText = new QLabel(this);
    FText->setObjectName("text");
    FText->setMinimumWidth(360);
    FText->setWordWrap(true);
    layout->addWidget(FText);
    FCancel = new QPushButton(QString::fromStdString(ppLoadStr(5)), this);
    layout->addWidget(FCancel, 0, Qt::AlignRight);
    connect(FCancel, &QPushButton::clicked, this, [this] { reject(); });
}

void TProgressDialog::ShowModal(const std::function<void()>& shown) {
    FRunning = true;
    // A zero-delay timer starts the job once exec's event loop is running and the dialog is
    // visible; exec blocks until the callback accepts, which keeps the captured reference alive
    // for the job.
    QTimer::singleShot(0, this, [&] {
        shown();
        FRunning = false;
        accept();
    });
    exec();
    FRunning = false;
}

void TProgressDialog::PrintProgress(const std::string& text) {
    FText->setText(QString::fromStdString(text));
    // The job runs in the timer callback on the main thread, so events are processed here to
    // repaint the label and let the cancel button be clicked mid-job.
    QCoreApplication::processEvents();
}

void TProgressDialog::PageProgress(int32_t page, int32_t pageCount) {
    ++FProgress.PagesDone;
    FProgress.Page = page;
    FProgress.PageCount = pageCount;
    // The time left is known for the pages of this file only: the files still to come may
    // have any number of pages.
    FProgress.PagesLeft = pageCount > 0 && FProgress.File == FProgress.FileCount
                              ? double(std::max(0, pageCount - page))
                              : -1.0;
    ShowFigures();
}

void TProgressDialog::SetRunFile(size_t file, size_t fileCount) {
    FProgress.File = file;
    FProgress.FileCount = fileCount;
    ShowFigures();
}

void TProgressDialog::ShowFigures() {
    // An empty Clock yields zero seconds rather than failing.
    FProgress.Seconds = Clock ? Clock() : 0.0;
    FFigures->setText(QString::fromStdString(FProgress.Text()));
}

std::string TProgressDialog::FiguresText() const {
    return FFigures->text().toStdString();
}

std::string TProgressDialog::ProgressText() const {
    return FText->text().toStdString();
}

void TProgressDialog::SetAllowCancel(bool allow) {
    FCancel->setEnabled(allow);
}

void TProgressDialog::Close() {
    // While the job runs the dialog stays open; the timer callback accepts it after the job
    // returns.
    if (!FRunning)
        accept();
}

void TProgressDialog::reject() {
    // Cancelling asks the job to stop; the dialog closes when the job has ended.
    if (FRunning) {
        // The button is disabled so a second click cannot call OnCancel again.
        FCancel->setEnabled(false);
        if (OnCancel)
            OnCancel();
        return;
    }
    QDialog::reject();
}

} // namespace korvex

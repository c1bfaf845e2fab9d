#include "ui/progress_dialog.h"

#include "resources/messages.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace korvex {

TProgressDialog::TProgressDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QApplication::applicationDisplayName());
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    FText = new QLabel(this);
    FText->setMinimumWidth(360);
    FText->setWordWrap(true);
    layout->addWidget(FText);
    FCancel = new QPushButton(QString::fromStdString(ppLoadStr(5)), this);
    layout->addWidget(FCancel, 0, Qt::AlignRight);
    connect(FCancel, &QPushButton::clicked, this, [this] { reject(); });
}

void TProgressDialog::ShowModal(const std::function<void()>& shown) {
    FRunning = true;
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
    QCoreApplication::processEvents();
}

std::string TProgressDialog::ProgressText() const {
    return FText->text().toStdString();
}

void TProgressDialog::SetAllowCancel(bool allow) {
    FCancel->setEnabled(allow);
}

void TProgressDialog::Close() {
    if (!FRunning)
        accept();
}

void TProgressDialog::reject() {
    // Cancelling asks the job to stop; the dialog closes when the job has ended.
    if (FRunning) {
        FCancel->setEnabled(false);
        if (OnCancel)
            OnCancel();
        return;
    }
    QDialog::reject();
}

} // namespace korvex

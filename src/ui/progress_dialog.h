#pragma once

#include "app/runs.h"
#include "output/forms.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;

namespace korvex {

// The progress dialog of printing and PDF jobs: the figures of the run (file i of n, page p of
// N, pages per second, time left; as the command line's progress line), the device's progress
// text and a cancel button.
class TProgressDialog : public QDialog, public TppCustomCancelDialog {
    Q_OBJECT
public:
    explicit TProgressDialog(QWidget* parent = nullptr);

    void ShowModal(const std::function<void()>& shown) override;
    void PrintProgress(const std::string& text) override;
    std::string ProgressText() const override;
    void SetAllowCancel(bool allow) override;
    void Close() override;
    void PageProgress(int32_t page, int32_t pageCount) override;
    void SetRunFile(size_t file, size_t fileCount) override;
    std::string FiguresText() const;

    // Seconds since the dialog was made; the steady clock unless replaced.
    std::function<double()> Clock;

protected:
    void reject() override;

private:
    void ShowFigures();

    QLabel* FFigures = nullptr;
    QLabel* FText = nullptr;
    TRunProgress FProgress;
    QPushButton* FCancel = nullptr;
    bool FRunning = false;
};

} // namespace korvex

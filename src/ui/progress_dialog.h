#pragma once

#include "output/forms.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace korvex {

// The progress dialog of printing and PDF jobs: the job's progress text and a cancel button.
class TProgressDialog : public QDialog, public TppCustomCancelDialog {
    Q_OBJECT
public:
    explicit TProgressDialog(QWidget* parent = nullptr);

    void ShowModal(const std::function<void()>& shown) override;
    void PrintProgress(const std::string& text) override;
    std::string ProgressText() const override;
    void SetAllowCancel(bool allow) override;
    void Close() override;

protected:
    void reject() override;

private:
    QLabel* FText = nullptr;
    QPushButton* FCancel = nullptr;
    bool FRunning = false;
};

} // namespace korvex

#pragma once

#include "output/forms.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QRadioButton;
class QSpinBox;

namespace korvex {

class TppDevice;

// The print dialog of printing from the preview: printer, page range and copies. The chosen
// range becomes the printer device's page request when the producer creates it.
class TPrintDialog : public QDialog, public TppCustomPrintDialog {
    Q_OBJECT
public:
    explicit TPrintDialog(QWidget* parent = nullptr);
    ~TPrintDialog() override;

    bool ShowModal(TppProducer& producer) override;
    // Fills the dialog from the producer and applies the choice (the part ShowModal runs after
    // OK); exposed so that tests need not click.
    void Load(TppProducer& producer);
    void Apply(TppProducer& producer);

    QComboBox* Printer() const { return FPrinter; }
    QRadioButton* AllPages() const { return FAll; }
    QSpinBox* FromPage() const { return FFrom; }
    QSpinBox* ToPage() const { return FTo; }
    QSpinBox* Copies() const { return FCopies; }

private:
    QComboBox* FPrinter = nullptr;
    QRadioButton* FAll = nullptr;
    QRadioButton* FRange = nullptr;
    QSpinBox* FFrom = nullptr;
    QSpinBox* FTo = nullptr;
    QSpinBox* FCopies = nullptr;
    TppProducer* FProducer = nullptr;
    std::function<void(TppDevice&)> FPreviousDeviceCreate;
};

} // namespace korvex

/*
 * A print dialog that fills its controls from a producer's printer setup and, on OK, writes the
 * printer name and copies back. A chosen page range is not stored directly. Instead it goes
 * through a hook on the producer's printer-device creation, which is chained to any earlier hook
 * and put back by the destructor.
 */
#include "ui/print_dialog.h"

#include "output/producer.h"
#include "resources/messages.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace korvex {

namespace {
// Page ranges longer than this are cut; no archive of ours comes near it.
constexpr int kMaxPagesInRange = 100000;
} // namespace

TPrintDialog::TPrintDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromStdString(ppLoadStr(22)));
    auto* form = new QFormLayout(this);
    FPrinter = new QComboBox(this);
    FPrinter->setEditable(false);
    form->addRow("Drucker:", FPrinter);
    FAll = new QRadioButton("Alle Seiten", this);
    FRange = new QRadioButton("Seiten von", this);
    FFrom = new QSpinBox(this);
    FTo = new QSpinBox(this);
    // Both boxes start at 1, so a range never includes page 0.
    for (QSpinBox* box : {FFrom, FTo})
        box->setRange(1, kMaxPagesInRange);
    auto* range = new QHBoxLayout;
    range->addWidget(FRange);
    range->addWidget(FFrom);
    range->addWidget(new QLabel("bis", this));
    range->addWidget(FTo);
    auto* pages = new QVBoxLayout;
    pages->addWidget(FAll);
    pages->addLayout(range);
    form->addRow("Seitenbereich:", pages);
    FCopies = new QSpinBox(this);
    FCopies->setRange(1, 999);
    form->addRow("Exemplare:", FCopies);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText("Drucken");
    buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromStdString(ppLoadStr(5)));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
    FAll->setChecked(true);
}

TPrintDialog::~TPrintDialog() {
    // The hook set in Apply captures this dialog, so the earlier hook is restored before the
    // dialog goes away.
    if (FProducer)
        FProducer->OnPrinterDeviceCreate = FPreviousDeviceCreate;
}

void TPrintDialog::Load(TppProducer& producer) {
    FPrinter->clear();
    // Only the producer's current printer is offered. Clearing first stops repeated Load calls
    // from piling up entries.
    FPrinter->addItem(QString::fromStdString(producer.PrinterSetup().FPrinterName));
    // A stored copy count of 0 or less shows as 1.
    FCopies->setValue(std::max(1, int(producer.PrinterSetup().FCopies)));
    FAll->setChecked(true);
}

void TPrintDialog::Apply(TppProducer& producer) {
    producer.PrinterSetup().FPrinterName = FPrinter->currentText().toStdString();
    producer.PrinterSetup().FCopies = FCopies->value();
    if (FAll->isChecked())
        return;
    // Reversed bounds are swapped, so "from 7 to 3" prints pages 3 to 7.
    const int from = std::min(FFrom->value(), FTo->value());
    const int to = std::max(FFrom->value(), FTo->value());
    FProducer = &producer;
    FPreviousDeviceCreate = producer.OnPrinterDeviceCreate;
    // The bounds are captured by value. The earlier hook runs first, so this range overrides
    // whatever page request it set. Pages 3 to 5 become the text entries "3", "4" and "5".
    producer.OnPrinterDeviceCreate = [this, from, to](TppDevice& device) {
        if (FPreviousDeviceCreate)
            FPreviousDeviceCreate(device);
        TppPageRequest& request = device.PageRequest();
        request.FPageSetting = TppPageSettingType::psPageList;
        request.FPageList.Clear();
        for (int n = from; n <= to; ++n)
            request.FPageList.Add(std::to_string(n));
    };
}

bool TPrintDialog::ShowModal(TppProducer& producer) {
    Load(producer);
    // Cancel returns without calling Apply, so the producer is left unchanged.
    if (exec() != QDialog::Accepted)
        return false;
    Apply(producer);
    return true;
}

} // namespace korvex

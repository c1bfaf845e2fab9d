/*
 * Implements the script dialogs with Qt forms and standard dialogs. Each method fills a modal form
 * from its arguments, runs it, and converts the outcome into the caller's answer types. Date and
 * time values travel as doubles: the integer part counts days from kDayZero and the fraction is
 * the time of day. The free helpers convert between these doubles and QDate/QTime.
 */
#include "ui/qt_script_dialogs.h"
#include "platform/core/units.h"

#include "ui/script_forms.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimeEdit>

#include <cmath>

namespace korvex {

namespace {

const QDate kDayZero(1899, 12, 30);

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Sets the override cursor for the lifetime of the object.
class TArrowCursor {
public:
    TArrowCursor() { QApplication::setOverrideCursor(Qt::ArrowCursor); }
    ~TArrowCursor() { QApplication::restoreOverrideCursor(); }
    TArrowCursor(const TArrowCursor&) = delete;
    TArrowCursor& operator=(const TArrowCursor&) = delete;
};

} // namespace

// Non-finite values and values beyond ±3e6 days fall back to day zero. Otherwise the value is
// floored, so 1.5 gives 1899-12-31 and -0.5 gives 1899-12-29.
QDate DateOfDateTime(double dateTime) {
    if (!std::isfinite(dateTime) || std::fabs(dateTime) > 3e6)
        return kDayZero;
    return kDayZero.addDays(qint64(std::floor(dateTime)));
}

QTime TimeOfDateTime(double dateTime) {
    if (!std::isfinite(dateTime))
        return QTime(0, 0);
    // The fraction is taken as an absolute value, so -1.25 and 1.25 both give 06:00.
    const double fraction = std::fabs(dateTime - std::trunc(dateTime));
    // The cap keeps a fraction that rounds up to a full day at 23:59:59 instead of wrapping to
    // midnight.
    const int seconds = std::min(86399, RoundToInt32(fraction * 86400.0));
    return QTime(0, 0).addSecs(seconds);
}

double DateTimeOf(const QDate& date, const QTime& time) {
    // Example: 1899-12-31 at 12:00 gives 1 + 43200000 / 86400000 = 1.5.
    return double(kDayZero.daysTo(date)) + time.msecsSinceStartOfDay() / 86400000.0;
}

QStringList QtNameFilters(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return filters;
}

QWidget* TQtScriptDialogs::MainWindow() const {
    // Without a set main window, the currently active window becomes the dialogs' parent.
    return FMainWindow ? FMainWindow.data() : QApplication::activeWindow();
}

TTextInputAnswer TQtScriptDialogs::TextInput(const std::string& prompt, const std::string& text) {
    TfrmTextinput form;
    form.Label1->setText(Q(prompt));
    form.Edit1->setText(Q(text));
    const int result = form.exec();
    TTextInputAnswer answer;
    // Any exec result other than OK or abort counts as cancel. The edited text is returned
    // whatever the result.
    answer.Result = result == kModalResultOk      ? TModalResult::mrOk
                    : result == kModalResultAbort ? TModalResult::mrAbort
                                                  : TModalResult::mrCancel;
    answer.Text = form.Edit1->text().toStdString();
    return answer;
}

bool TQtScriptDialogs::ChooseFont(const std::string& preset, std::string& chosen) {
    TfrmFont form(MainWindow());
    if (!preset.empty())
        form.SetFontname(Q(preset));
    // On cancel, chosen is left untouched.
    if (form.exec() != kModalResultOk)
        return false;
    chosen = form.Fontname().toStdString();
    return true;
}

bool TQtScriptDialogs::DateTimeRange(const std::string& prompt, bool timeInterval,
                                     TDateTimeFields& fields) {
    TfrmDateTime form;
    form.SetPrompt(Q(prompt));
    form.SetTimeIntervall(timeInterval);
    form.SetDate(DateOfDateTime(fields.Date));
    form.SetTime1(TimeOfDateTime(fields.Time1));
    form.SetTime2(TimeOfDateTime(fields.Time2));
    // The fields are written only when the form is confirmed.
    if (form.exec() != kModalResultOk)
        return false;
    fields.Date = DateTimeOf(form.Date());
    // The times are stored as day fractions on day zero, so their integer part is 0.
    fields.Time1 = DateTimeOf(kDayZero, form.Time1());
    fields.Time2 = DateTimeOf(kDayZero, form.Time2());
    return true;
}

TDatePickerAnswer TQtScriptDialogs::PickDate(const std::string& hint, bool withTime, double date,
                                             double time) {
    TfrmDatePickerDlg form(MainWindow());
    form.Label1->setText(Q(hint));
    form.Label1->adjustSize();
    form.DateTimePicker1->setDate(DateOfDateTime(date));
    form.DateTimePicker2->setTime(TimeOfDateTime(time));
    // When the time picker is hidden, its preset time is still read back into the answer.
    form.DateTimePicker2->setVisible(withTime);
    const int result = form.exec();
    TDatePickerAnswer answer;
    // Any other exec result, including abort, counts as cancel. Date and time are filled in even
    // then.
    answer.Result = result == kModalResultOk ? TModalResult::mrOk : TModalResult::mrCancel;
    answer.Date = DateTimeOf(form.DateTimePicker1->date());
    answer.Time = DateTimeOf(kDayZero, form.DateTimePicker2->time());
    return answer;
}

bool TQtScriptDialogs::Confirm(const std::string& question) {
    // The arrow cursor replaces any busy cursor while the question is open and is restored when
    // the function returns.
    const TArrowCursor arrow;
    return QMessageBox::question(MainWindow(), QStringLiteral("Bestätigung"), Q(question),
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

std::string TQtScriptDialogs::OpenFileName(const std::string& fileName,
                                           const std::string& initialDir,
                                           const std::string& filter) {
    QFileDialog dialog(MainWindow(), QString(), Q(initialDir));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(QtNameFilters(Q(filter)));
    dialog.selectFile(Q(fileName));
    // A cancelled dialog or an empty selection yields an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first().toStdString();
}

std::string TQtScriptDialogs::SaveFileName(const std::string& fileName,
                                           const std::string& initialDir,
                                           const std::string& filter) {
    QFileDialog dialog(MainWindow(), QString(), Q(initialDir));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile); // asks before overwriting
    dialog.setNameFilters(QtNameFilters(Q(filter)));
    dialog.selectFile(Q(fileName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first().toStdString();
}

void TQtScriptDialogs::ShowError(const std::string& message) {
    // The message box blocks until OK is pressed.
    QMessageBox::critical(MainWindow(), QStringLiteral("Fehler"), Q(message), QMessageBox::Ok);
}

} // namespace korvex

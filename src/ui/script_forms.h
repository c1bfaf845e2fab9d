#pragma once

// The four small modal forms of the report-script input functions. Each is created for one
// call, filled, shown with exec() and read. Positions and sizes are the forms' design values in
// pixels at 96 dpi; Qt keeps them in device-independent pixels, so a screen with a higher device
// pixel ratio shows them scaled by that ratio.

#include <QDate>
#include <QDialog>
#include <QTime>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;

namespace korvex {

// exec() results: OK and Abort buttons; closing the window gives QDialog::Rejected (0).
inline constexpr int kModalResultOk = 1;
inline constexpr int kModalResultAbort = 3;

// The text input box ("Texteingabe"): Enter anywhere in the form confirms it like OK.
class TfrmTextinput : public QDialog {
public:
    explicit TfrmTextinput(QWidget* owner = nullptr);

    QLabel* Label1;
    QLineEdit* Edit1;
    QLabel* Label2;
    QPushButton* btnOk;
    QPushButton* btnAbort;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The font chooser ("Zeichensatz wählen"): the installed font families, sorted, each name
// drawn in its own font.
class TfrmFont : public QDialog {
public:
    explicit TfrmFont(QWidget* owner = nullptr);

    // Writing keeps the name and selects it when it is installed; reading gives the selection.
    QString Fontname() const;
    void SetFontname(const QString& name);

    QLabel* Label1;
    QComboBox* JvFontComboBox1;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

private:
    QString FFontname;
};

// The date-and-time range dialog ("Datum & Uhrzeit"). The end time and its label are shown
// only for an interval.
class TfrmDateTime : public QDialog {
public:
    explicit TfrmDateTime(QWidget* owner = nullptr);

    void SetPrompt(const QString& prompt);
    QDate Date() const;
    void SetDate(const QDate& date);
    QTime Time1() const;
    void SetTime1(const QTime& time);
    QTime Time2() const;
    void SetTime2(const QTime& time);
    bool TimeIntervall() const { return FTimeIntervall; }
    void SetTimeIntervall(bool interval) { FTimeIntervall = interval; }

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QDateEdit* DateTimePicker2;
    QTimeEdit* DateTimePicker1;
    QTimeEdit* DateTimePicker3;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool FTimeIntervall = true;
};

// The date picker ("Datum wählen") with its one OK button; closing the window is Cancel.
class TfrmDatePickerDlg : public QDialog {
public:
    explicit TfrmDatePickerDlg(QWidget* owner = nullptr);

    QLabel* Label1;
    QDateEdit* DateTimePicker1;
    QTimeEdit* DateTimePicker2;
    QPushButton* BitBtn1;
};

} // namespace korvex

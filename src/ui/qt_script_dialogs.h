#pragma once

#include "script/script_dialogs.h"

#include <QDate>
#include <QPointer>
#include <QString>
#include <QTime>
#include <QWidget>

namespace korvex {

// The script functions' dialogs as Qt forms. Must be used on the user-interface thread. The
// font chooser, the date picker and file dialogs belong to the main window given here (or the
// active window); the text input and date-and-time forms have no owner.
class TQtScriptDialogs final : public IScriptDialogs {
public:
    explicit TQtScriptDialogs(QWidget* mainWindow = nullptr) : FMainWindow(mainWindow) {}

    TTextInputAnswer TextInput(const std::string& prompt, const std::string& text) override;
    bool ChooseFont(const std::string& preset, std::string& chosen) override;
    bool DateTimeRange(const std::string& prompt, bool timeInterval,
                       TDateTimeFields& fields) override;
    TDatePickerAnswer PickDate(const std::string& hint, bool withTime, double date,
                               double time) override;
    bool Confirm(const std::string& question) override;
    std::string OpenFileName(const std::string& fileName, const std::string& initialDir,
                             const std::string& filter) override;
    std::string SaveFileName(const std::string& fileName, const std::string& initialDir,
                             const std::string& filter) override;
    void ShowError(const std::string& message) override;

private:
    QWidget* MainWindow() const;
    QPointer<QWidget> FMainWindow;
};

// Date-times of scripts (days since 30 December 1899) and Qt's dates and times.
QDate DateOfDateTime(double dateTime);
QTime TimeOfDateTime(double dateTime);
double DateTimeOf(const QDate& date, const QTime& time = QTime(0, 0));

// "Textdateien (*.txt)|*.txt|Alle Dateien (*.*)|*.*" as Qt's name filters.
QStringList QtNameFilters(const QString& filter);

} // namespace korvex

// The script functions' Qt forms on the offscreen platform, driven as a user drives them.
#include "ui/qt_script_dialogs.h"
#include "ui/script_forms.h"

#include "script/registration.h"
#include "script/script_dates.h"
#include "script/script_host.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

#include <cstdlib>
#include <functional>

namespace korvex {

namespace {

// Runs the action on the next modal form that opens (waiting at most five seconds, after which
// the form is closed so that a fault fails the test instead of hanging it).
template <class Form> void WhenShown(std::function<void(Form&)> action) {
    // The timer and its tick counter live on the heap because this function returns at once,
    // before any form opens. Both stay alive until a form is found or the wait ends, and the
    // lambda holds their pointers by value.
    auto* timer = new QTimer;
    auto* waited = new int(0);
    // Each 10 ms tick asks for the active modal widget. The caller must therefore arm this before
    // the call that runs the form's modal loop; the ticks then fire inside that loop.
    QObject::connect(timer, &QTimer::timeout, [timer, waited, action] {
        auto* form = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // No form yet, or one not yet visible: count the tick and wait for the next one.
        if (!form || !form->isVisible()) {
            // 500 ticks of 10 ms make the five seconds; after that the timer stops and frees
            // itself and the counter.
            if (++*waited > 500) {
                timer->stop();
                // deleteLater, not delete, because this code runs inside the timer's own timeout
                // signal.
                timer->deleteLater();
                delete waited;
            }
            return;
        }
        // Stop before the action, which may run events itself, so the same form cannot be handled
        // by a second tick.
        timer->stop();
        timer->deleteLater();
        delete waited;
        // dynamic_cast checks the form's actual C++ type, so a form of another kind is caught
        // here.
        auto* typed = dynamic_cast<Form*>(form);
        if (!typed) {
            // Marks the running test slot as failed, then rejects the form so the blocked script
            // call returns instead of waiting.
            QTest::qFail("another form opened", __FILE__, __LINE__);
            form->reject();
            return;
        }
        // The action runs on the GUI thread inside the modal loop, so it can click, type and read
        // the widgets directly.
        action(*typed);
        // With form as the single shot's context object, the delayed reject is dropped if the form
        // is destroyed first.
        if (form->isVisible()) // the action left it open: a fault, not a hang
            QTimer::singleShot(5000, form, [form] { form->reject(); });
    });
    timer->start(10);
}

// One registry serves all tests. The comma expression runs RegisterScriptFunctions while the
// static is initialised, which the language does only on the first call.
TraFunctionRegistry& Registry() {
    static TraFunctionRegistry registry;
    static const bool filled = (RegisterScriptFunctions(registry), true);
    (void)filled;
    return registry;
}

std::string CallText(const char* name, std::vector<TScriptValue> arguments) {
    // std::get throws std::bad_variant_access if the function does not answer with a string.
    return std::get<std::string>(CallScriptFunction(Registry(), name, arguments));
}

} // namespace

// Each private slot is a test case that QTest::qExec runs in declaration order, with init before
// and cleanup after each one.
class ScriptDialogsTest : public QObject {
    Q_OBJECT

private slots:
    // The script functions show their forms through whatever is installed here. Each test
    // therefore sees FDialogs, and nothing stays installed between tests.
    void init() { SetScriptDialogs(&FDialogs); }
    void cleanup() { SetScriptDialogs(nullptr); }

    // Pins the form's title, pixel geometry, hint text and stay-on-top flag, so any change to the
    // form's layout must be matched here.
    void textInputHasItsDesignLayout() {
        TfrmTextinput form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Texteingabe"));
        QCOMPARE(form.size(), QSize(337, 135));
        QCOMPARE(form.Edit1->geometry(), QRect(4, 68, 325, 21));
        QCOMPARE(form.btnOk->geometry(), QRect(178, 96, 75, 25));
        QCOMPARE(form.btnAbort->geometry(), QRect(258, 96, 75, 25));
        QCOMPARE(form.Label2->text(), QStringLiteral("Übernehmen mit <Enter> oder <Ok>"));
        QVERIFY(form.windowFlags() & Qt::WindowStaysOnTopHint);
    }

    // selectAll first so the typed text replaces the preset default instead of joining it; Return
    // in the edit field ends the form with the typed text.
    void enterInTheEditFieldConfirmsTheText() {
        WhenShown<TfrmTextinput>([](TfrmTextinput& form) {
            form.Edit1->selectAll();
            QTest::keyClicks(form.Edit1, QStringLiteral("Meier"));
            QTest::keyClick(form.Edit1, Qt::Key_Return);
        });
        QCOMPARE(CallText("StringInput", {std::string("Name?"), std::string("Vorgabe")}),
                 std::string("Meier"));
    }

    // Even with focus on the abort button, Enter confirms: the call answers with the edited text,
    // not with the abort answer.
    void enterOnTheAbortButtonStillConfirms() {
        WhenShown<TfrmTextinput>([](TfrmTextinput& form) {
            form.Edit1->setText(QStringLiteral("neu"));
            form.btnAbort->setFocus();
            QTest::keyClick(form.btnAbort, Qt::Key_Enter);
        });
        QCOMPARE(CallText("StringInput", {std::string("Name?"), std::string("Vorgabe")}),
                 std::string("neu"));
    }

    // The first run also checks that prompt and default reach the label and the field. Clicking
    // abort answers "Exit" whatever was edited; closing the window answers the preset default and
    // also ignores the edit.
    void abortGivesExitAndClosingGivesTheDefault() {
        WhenShown<TfrmTextinput>([](TfrmTextinput& form) {
            QCOMPARE(form.Label1->text(), QStringLiteral("Name?"));
            QCOMPARE(form.Edit1->text(), QStringLiteral("Vorgabe"));
            form.Edit1->setText(QStringLiteral("geändert"));
            QTest::mouseClick(form.btnAbort, Qt::LeftButton);
        });
        QCOMPARE(CallText("StringInput", {std::string("Name?"), std::string("Vorgabe")}),
                 std::string("Exit"));
        WhenShown<TfrmTextinput>([](TfrmTextinput& form) {
            form.Edit1->setText(QStringLiteral("geändert"));
            form.close();
        });
        QCOMPARE(CallText("StringInput", {std::string("Name?"), std::string("Vorgabe")}),
                 std::string("Vorgabe"));
    }

    // Runs once without and once with the interval flag, the fifth argument. The flags start
    // opposite to the expected value, so an action that never runs fails the comparisons. With the
    // flag, an 8:00 end shows as 16:00 in the end field; without it, the end stays at 8:00.
    void endTimeIsHiddenWithoutTheIntervalFlag() {
        for (const bool interval : {false, true}) {
            bool labelShown = !interval, fieldShown = !interval;
            QTime presetEnd;
            WhenShown<TfrmDateTime>([&](TfrmDateTime& form) {
                labelShown = form.Label4->isVisible();
                fieldShown = form.DateTimePicker3->isVisible();
                presetEnd = form.Time2();
                QVERIFY(form.Label3->isVisible());
                QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
            });
            const double day = EncodeDate(2026, 12, 13), eight = EncodeTime(8, 0, 0);
            // The arguments go in a vector that the call can write back into; OK without edits
            // leaves the date and start time as given.
            std::vector<TScriptValue> arguments{std::string("Wann?"), day, eight, eight, interval};
            QVERIFY(std::get<bool>(CallScriptFunction(Registry(), "ReadDateTime", arguments)));
            QCOMPARE(labelShown, interval);
            QCOMPARE(fieldShown, interval);
            QCOMPARE(presetEnd, interval ? QTime(16, 0) : QTime(8, 0));
            QCOMPARE(std::get<double>(arguments[1]), day);
            QCOMPARE(std::get<double>(arguments[2]), eight);
        }
    }

    // The same vector is used twice. Cancel answers false and leaves element 1 unchanged; OK
    // answers true and writes the edited date and start time into elements 1 and 2.
    void dateTimeReadsBackOnlyOnOk() {
        WhenShown<TfrmDateTime>([](TfrmDateTime& form) {
            form.SetDate(QDate(2027, 2, 1));
            form.SetTime1(QTime(9, 30));
            QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        });
        const double day = EncodeDate(2026, 12, 13), eight = EncodeTime(8, 0, 0);
        std::vector<TScriptValue> arguments{std::string("Wann?"), day, eight, eight, true};
        QVERIFY(!std::get<bool>(CallScriptFunction(Registry(), "ReadDateTime", arguments)));
        QCOMPARE(std::get<double>(arguments[1]), day);

        WhenShown<TfrmDateTime>([](TfrmDateTime& form) {
            form.SetDate(QDate(2027, 2, 1));
            form.SetTime1(QTime(9, 30));
            QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
        });
        QVERIFY(std::get<bool>(CallScriptFunction(Registry(), "ReadDateTime", arguments)));
        QCOMPARE(std::get<double>(arguments[1]), EncodeDate(2027, 2, 1));
        QCOMPARE(std::get<double>(arguments[2]), EncodeTime(9, 30, 0));
    }

    void closingTheDatePickerStillGivesTheShownDate() {
        // A German locale makes the date text day.month.year. It is unset right after the call,
        // before any comparison can end the slot early and leave it set.
        setenv("LC_ALL", "de_DE.UTF-8", 1);
        bool timeShown = true;
        // timeShown starts true, so a form that never appears fails the final check.
        WhenShown<TfrmDatePickerDlg>([&](TfrmDatePickerDlg& form) {
            timeShown = form.DateTimePicker2->isVisible();
            QCOMPARE(form.DateTimePicker1->date(), QDate::currentDate());
            form.DateTimePicker1->setDate(QDate(2026, 3, 5));
            form.close(); // what the window's close button does
        });
        // false as the second argument hides the time field. The picker opens on today's date, and
        // closing the window still answers with the date shown.
        const std::string result = CallText("WaehleDatumStr", {std::string("Datum?"), false});
        unsetenv("LC_ALL");
        QCOMPARE(result, std::string("05.03.2026"));
        QVERIFY(!timeShown);
    }

    // With the time field shown, OK writes date and time into elements 1 and 2 and answers true;
    // closing the window answers false.
    void datePickerWithTimeAnswersOnlyOnOk() {
        WhenShown<TfrmDatePickerDlg>([](TfrmDatePickerDlg& form) {
            QVERIFY(form.DateTimePicker2->isVisible());
            form.DateTimePicker1->setDate(QDate(2026, 3, 5));
            form.DateTimePicker2->setTime(QTime(7, 15, 0));
            QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
        });
        std::vector<TScriptValue> arguments{std::string("Termin"), 0.0, 0.0};
        QVERIFY(std::get<bool>(CallScriptFunction(Registry(), "WaehleDatumUndZeit", arguments)));
        QCOMPARE(std::get<double>(arguments[1]), EncodeDate(2026, 3, 5));
        QCOMPARE(std::get<double>(arguments[2]), EncodeTime(7, 15, 0));

        WhenShown<TfrmDatePickerDlg>([](TfrmDatePickerDlg& form) { form.close(); });
        std::vector<TScriptValue> closed{std::string("Termin"), 1.0, 2.0};
        QVERIFY(!std::get<bool>(CallScriptFunction(Registry(), "WaehleDatumUndZeit", closed)));
    }

    // Builds the font form directly, without a script call, and needs at least two fonts
    // installed. It checks that the list is sorted ignoring case and that each item's FontRole
    // font has the item's own name as its family. It then checks that a name given in lower case
    // selects the list's spelling.
    void fontListIsSortedAndDrawsEachNameInItsFont() {
        TfrmFont form;
        QComboBox& box = *form.JvFontComboBox1;
        QVERIFY2(box.count() >= 2, "the test fonts are not installed");
        QVERIFY(box.findText(QStringLiteral("DejaVu Sans")) >= 0);
        QVERIFY(box.findText(QStringLiteral("Liberation Serif")) >= 0);
        for (int i = 0; i < box.count(); ++i) {
            if (i > 0)
                QVERIFY2(QString::compare(box.itemText(i - 1), box.itemText(i),
                                          Qt::CaseInsensitive) <= 0,
                         qPrintable(box.itemText(i)));
            QCOMPARE(box.itemData(i, Qt::FontRole).value<QFont>().family(), box.itemText(i));
        }
        form.SetFontname(QStringLiteral("liberation serif"));
        QCOMPARE(form.Fontname(), QStringLiteral("Liberation Serif"));
    }

    // The argument presets the selection; OK answers the chosen name, and the other button answers
    // an empty string.
    void selectFontGivesTheChoiceOnOkAndNothingOtherwise() {
        WhenShown<TfrmFont>([](TfrmFont& form) {
            QCOMPARE(form.Fontname(), QStringLiteral("Liberation Mono"));
            form.SetFontname(QStringLiteral("DejaVu Sans"));
            QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
        });
        QCOMPARE(CallText("SelectFont", {std::string("Liberation Mono")}),
                 std::string("DejaVu Sans"));
        WhenShown<TfrmFont>(
            [](TfrmFont& form) { QTest::mouseClick(form.BitBtn2, Qt::LeftButton); });
        QCOMPARE(CallText("SelectFont", {std::string("Liberation Mono")}), std::string());
    }

    // The filter text is a sequence of description|pattern pairs. Patterns joined by ';' become
    // space-separated inside parentheses after the description, even when the description already
    // shows them; an empty filter gives an empty list.
    void delphiFiltersBecomeQtNameFilters() {
        QCOMPARE(QtNameFilters(QStringLiteral("Textdateien (*.txt)|*.txt|Bilder|*.png;*.jpg")),
                 (QStringList{QStringLiteral("Textdateien (*.txt) (*.txt)"),
                              QStringLiteral("Bilder (*.png *.jpg)")}));
        QCOMPARE(QtNameFilters(QString()), QStringList());
    }

private:
    // Installed by init and removed by cleanup; it lives as long as the test object.
    TQtScriptDialogs FDialogs;
};

} // namespace korvex

int main(int argc, char* argv[]) {
    // The offscreen platform, whatever the environment says; QApplication aborts the test
    // when Qt cannot load it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication must exist before any widget, and so before the test object whose slots create
    // forms.
    QApplication application(argc, argv);
    korvex::ScriptDialogsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "script_dialogs_test.moc"

/*
 * Builds the four script input forms by hand at fixed pixel positions, using small helpers for
 * fonts, labels, the OK and Abbrechen buttons, date and time fields, and centring. Each
 * constructor creates child widgets owned by the dialog, sets the tab order and focus, then
 * centres the form: the text input over its owner or the screen, the font chooser and date picker
 * over the owner's main window or the active window, and the date-and-time form always on its
 * screen. The buttons end exec() with kModalResultOk or kModalResultAbort. TfrmTextinput also ends
 * exec() on Enter through its event filter, and TfrmDateTime hides its end-time row in showEvent
 * when no interval is wanted.
 */
#include "ui/script_forms.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFontDatabase>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QTimeEdit>

#include <algorithm>

namespace korvex {

namespace {

// A font as the forms give it: face and character height in pixels.
QFont FormFont(const QString& family, int pixelHeight, bool bold = false) {
    QFont font(family);
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

QLabel* Label(QWidget* parent, const QString& text, int x, int y) {
    auto* label = new QLabel(text, parent);
    label->move(x, y);
    label->adjustSize();
    return label;
}

QPushButton* OkButton(QDialog* dialog, int x, int y) {
    auto* button = new QPushButton(QStringLiteral("OK"), dialog);
    button->setGeometry(x, y, 75, 25);
    // A QDialog's default button answers Enter, and its result is kModalResultOk, which exec()
    // then returns.
    button->setDefault(true);
    QObject::connect(button, &QPushButton::clicked, dialog,
                     [dialog] { dialog->done(kModalResultOk); });
    return button;
}

QPushButton* AbortButton(QDialog* dialog, int x, int y) {
    auto* button = new QPushButton(QStringLiteral("Abbrechen"), dialog);
    button->setGeometry(x, y, 75, 25);
    // With auto-default off, this button does not become the default while it has focus, so Enter
    // still goes to the OK button.
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, dialog,
                     [dialog] { dialog->done(kModalResultAbort); });
    return button;
}

// A date field of the design's width, or wider up to maxWidth when the installed face that
// stands in for the form's font needs more room for the whole date.
QDateEdit* DateField(QWidget* parent, int x, int y, int width, int maxWidth,
                     const QString& format) {
    auto* field = new QDateEdit(parent);
    field->setCalendarPopup(true);
    field->setDisplayFormat(format);
    // clamp keeps the width between the design value and maxWidth. With width 85 and maxWidth 100,
    // a size hint of 92 gives 92, a hint of 70 gives 85 and a hint of 120 gives 100.
    field->setGeometry(x, y, std::clamp(field->sizeHint().width(), width, maxWidth), 21);
    return field;
}

QTimeEdit* TimeField(QWidget* parent, int x, int y, int width) {
    auto* field = new QTimeEdit(parent);
    field->setGeometry(x, y, width, 21);
    field->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    return field;
}

void CentreOn(QWidget* form, const QWidget* over) {
    // Uses the given widget's frame first, then the form's screen. With neither, the rect is
    // invalid and the form stays where it is. Example: a 337 × 135 form has a rect centre of (168,
    // 67), so over a frame centred at (500, 400) it moves to (332, 333).
    const QRect area = over ? over->frameGeometry()
                            : (form->screen() ? form->screen()->availableGeometry() : QRect());
    if (area.isValid())
        form->move(area.center() - form->rect().center());
}

// The main window, over which two of the forms are centred.
QWidget* MainWindow(QWidget* owner) {
    // window() climbs to the owner's top-level widget, so an owner that is a child widget still
    // centres the form over the whole window.
    if (owner)
        return owner->window();
    return QApplication::activeWindow();
}

} // namespace

TfrmTextinput::TfrmTextinput(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("Texteingabe"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint);
    setFont(FormFont(QStringLiteral("MS Sans Serif"), 11));
    setFixedSize(337, 135);

    Label1 = new QLabel(this);
    Label1->setGeometry(8, 8, 321, 49);
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setFont(FormFont(QStringLiteral("MS Sans Serif"), 13, true));
    Label1->setStyleSheet(QStringLiteral("color: #0000FF"));
    Edit1 = new QLineEdit(this);
    Edit1->setGeometry(4, 68, 325, 21);
    Label2 = new QLabel(QStringLiteral("Übernehmen mit <Enter> oder <Ok>"), this);
    // Plain text, so the angle brackets around Enter and Ok are shown as written and not read as
    // rich-text tags.
    Label2->setTextFormat(Qt::PlainText);
    // Up to the OK button; a wider stand-in face wraps the hint onto a second line.
    Label2->setGeometry(2, 96, 174, 34);
    Label2->setWordWrap(true);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    btnOk = OkButton(this, 178, 96);
    btnAbort = AbortButton(this, 258, 96);
    setTabOrder(Edit1, btnOk);
    setTabOrder(btnOk, btnAbort);
    Edit1->setFocus();
    // The form sees every key first: Enter confirms wherever the focus is.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
    // Only the children that exist at this point get the filter. The dialog itself is added as
    // well, so a key it receives directly is also caught.
    installEventFilter(this);
    CentreOn(this, owner);
}

// Return and keypad Enter end the form with kModalResultOk and are consumed, so neither the edit
// nor a focused Abbrechen button sees them. Every other event goes to QDialog's own handling.
bool TfrmTextinput::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            done(kModalResultOk);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

TfrmFont::TfrmFont(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("Zeichensatz wählen"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setFont(FormFont(QStringLiteral("Tahoma"), 11));
    setFixedSize(291, 105);

    Label1 = new QLabel(QStringLiteral("Bitte wählen sie den gewünschten Zeichensatz aus:"), this);
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Two lines in the design's width; a wider stand-in face gets the width of the combo box.
    Label1->setGeometry(11, 8, Label1->heightForWidth(153) > 29 ? 262 : 153, 29);
    JvFontComboBox1 = new QComboBox(this);
    JvFontComboBox1->setGeometry(11, 43, 262, 22);
    // Qt's font database is fontconfig's list of installed families on Linux.
    QStringList families = QFontDatabase::families();
    // Duplicates are removed so each family appears once. The case-insensitive sort puts lowercase
    // names in alphabetical order among the others.
    families.removeDuplicates();
    std::sort(families.begin(), families.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    for (const QString& family : families) {
        JvFontComboBox1->addItem(family);
        QFont face(family);
        face.setPixelSize(13);
        // Each item's FontRole is its own family at 13 pixels, so the list draws each name in that
        // face. The index is count() - 1 because addItem appends the item at the end.
        JvFontComboBox1->setItemData(JvFontComboBox1->count() - 1, face, Qt::FontRole);
    }
    JvFontComboBox1->view()->setMinimumWidth(262);
    // Selects the preset family when it is installed, then clears FFontname. The preset therefore
    // only chooses the shown item, and the kept name stays empty until a caller sets one.
    SetFontname(QStringLiteral("Tahoma"));
    FFontname.clear();
    BitBtn1 = OkButton(this, 67, 71);
    BitBtn2 = AbortButton(this, 148, 71);
    CentreOn(this, MainWindow(owner));
}

QString TfrmFont::Fontname() const {
    return JvFontComboBox1->currentText();
}

void TfrmFont::SetFontname(const QString& name) {
    FFontname = name;
    // MatchFixedString compares without regard to case, so "tahoma" finds "Tahoma". With no match
    // the current selection is left unchanged, but FFontname still takes the name.
    const int index = JvFontComboBox1->findText(name, Qt::MatchFixedString);
    if (index >= 0)
        JvFontComboBox1->setCurrentIndex(index);
}

TfrmDateTime::TfrmDateTime(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("Datum & Uhrzeit"));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint);
    setFont(FormFont(QStringLiteral("MS Sans Serif"), 11));
    resize(310, 135);

    Label1 = Label(this, QStringLiteral("Bitte wählen Sie das Datum und die Uhrzeit:"), 16, 8);
    QFont bold = font();
    bold.setBold(true);
    Label1->setFont(bold);
    // adjustSize runs again because Label sized the label for the regular font before it was made
    // bold.
    Label1->adjustSize();
    Label2 = Label(this, QStringLiteral("Datum:"), 16, 32);
    Label3 = Label(this, QStringLiteral("Uhrzeit"), 164, 32);
    Label4 = Label(this, QStringLiteral("bis:"), 164, 60);
    DateTimePicker2 = DateField(this, 60, 28, 85, 100, QStringLiteral("dd.MM.yyyy"));
    DateTimePicker1 = TimeField(this, 208, 28, 85);
    DateTimePicker3 = TimeField(this, 208, 56, 85);
    auto* bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setGeometry(8, 84, 289, 2);
    BitBtn1 = OkButton(this, 71, 96);
    BitBtn2 = AbortButton(this, 155, 96);
    setTabOrder(DateTimePicker2, DateTimePicker1);
    setTabOrder(DateTimePicker1, DateTimePicker3);
    setTabOrder(DateTimePicker3, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);
    // Starts on today's date; SetDate replaces it.
    DateTimePicker2->setDateTime(QDateTime::currentDateTime());
    DateTimePicker2->setFocus();
    CentreOn(this, nullptr);
}

void TfrmDateTime::SetPrompt(const QString& prompt) {
    Label1->setText(prompt);
    Label1->adjustSize();
}
QDate TfrmDateTime::Date() const {
    return DateTimePicker2->date();
}
void TfrmDateTime::SetDate(const QDate& date) {
    DateTimePicker2->setDate(date);
}
QTime TfrmDateTime::Time1() const {
    return DateTimePicker1->time();
}
void TfrmDateTime::SetTime1(const QTime& time) {
    DateTimePicker1->setTime(time);
}
QTime TfrmDateTime::Time2() const {
    return DateTimePicker3->time();
}
void TfrmDateTime::SetTime2(const QTime& time) {
    DateTimePicker3->setTime(time);
}

void TfrmDateTime::showEvent(QShowEvent* event) {
    // Applied on every show rather than in SetTimeIntervall, so the flag may be changed at any
    // time before exec(). Its default of true shows the end time.
    Label4->setVisible(FTimeIntervall);
    DateTimePicker3->setVisible(FTimeIntervall);
    QDialog::showEvent(event);
}

TfrmDatePickerDlg::TfrmDatePickerDlg(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("Datum wählen"));
    setFont(FormFont(QStringLiteral("MS Sans Serif"), 11));
    // The design's outer size 344 × 159 less a sizeable window's frame and caption.
    resize(328, 120);

    Label1 = Label(this, QString(), 16, 16);
    // The long date form, "Sonntag, 13. Dezember 2026", with the program's German names.
    DateTimePicker1 = DateField(this, 16, 40, 225, 225, QStringLiteral("dddd, d. MMMM yyyy"));
    // The German locale supplies the day and month names of the long format, whatever the system
    // locale is.
    DateTimePicker1->setLocale(QLocale(QLocale::German, QLocale::Germany));
    DateTimePicker2 = TimeField(this, 240, 40, 81);
    BitBtn1 = OkButton(this, 127, 80);
    setTabOrder(DateTimePicker1, DateTimePicker2);
    setTabOrder(DateTimePicker2, BitBtn1);
    DateTimePicker1->setFocus();
    CentreOn(this, MainWindow(owner));
}

} // namespace korvex

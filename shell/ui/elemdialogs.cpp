// The property dialogs of a line, a sign and a fraction label.
#include "shell/ui/elemdialogs.h"

#include "foundation/cp1251.h"
#include "foundation/gobject.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/keyfilters.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/drobs.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/elements/signs.h"
#include "mapdoc/elements/texts.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "project/tables/dmdata.h"
#include "shell/elemedit.h"
#include "shell/mapcommands.h"
#include "shell/settings.h"
#include "shell/ui/mainform.h"
#include "shell/ui/pickers.h"
#include "shell/ui/toolbars.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <QIntValidator>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
// Shows and edits the properties of a line, sign, fraction label, text or single vertex. The
// functions at the end choose the dialog for an element and get the one instance kept under the
// main window. Its Execute or edit method fills the fields, adding the map origin to coordinates,
// waits for the answer in run, and on OK parses the fields back into the element, falling back on
// old values for most unreadable numbers. The type last chosen is shared through edittypes() and
// mirrored in the toolbar pickers, which may be null. These pointers let a test answer in place of
// the user.
void (*linehook)(TLineDlg &) = nullptr;
void (*signhook)(TznakDlg &) = nullptr;
void (*drobhook)(TDrobDlg &) = nullptr;
void (*texthook)(Ttextdialog &) = nullptr;
void (*pointhook)(Tfeditpoint &) = nullptr;

QString w(std::string_view text)
{
    return fromwin(text);
}

// Connects the box to accept and reject, so these dialogs have no OK handler of their own. The
// fields are read after run returns.
QDialogButtonBox *buttons(QDialog *dialog)
{
    auto *box = new QDialogButtonBox(dialog);
    box->addButton("OK", QDialogButtonBox::AcceptRole);
    box->addButton(w("Отказ"_w), QDialogButtonBox::RejectRole);
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

// Shown, then either the test's hook answers or the user does.
template <class D> bool run(D &dialog, void (*hook)(D &))
{
    // Without a hook the dialog is modal and exec() waits for the user.
    if (!hook)
        return dialog.exec() == QDialog::Accepted;
    // The dialogs are reused, so an Accepted from the last showing could still be set. Starting
    // from Rejected means that a hook which does not call accept() counts as a cancel.
    dialog.setResult(QDialog::Rejected);
    dialog.show();
    hook(dialog);
    dialog.hide();
    return dialog.result() == QDialog::Accepted;
}

// The number indexes the type table directly, so it must lie within the kind's range; the caller
// here counts from 0 to maxtype. The fraction case leaves the switch and is served by the last
// return.
QString typename_(tpickerkind kind, int number)
{
    switch (kind) {
    case tpickerkind::sign:
        return w(signtypes()[size_t(number)].name);
    case tpickerkind::text:
        return w(texttypes()[size_t(number)].name);
    case tpickerkind::line:
        return w(linetypes()[size_t(number)].name);
    case tpickerkind::drob:
        break;
    }
    return w(drobtypes()[size_t(number)].name);
}

// The main window's picker of the kind: its items, index and text.
void copypicker(QComboBox &list, tpickers *pickers, tpickerkind kind, int current)
{
    list.clear();
    QComboBox *source = pickers ? pickers->typelist(kind) : nullptr;
    if (source && source->count() > 0) {
        for (int i = 0; i < source->count(); ++i)
            list.addItem(source->itemIcon(i), source->itemText(i), source->itemData(i));
    } else {
        // The main window has not filled its picker yet: the same names.
        for (int i = 0; i <= maxtype(kind); ++i)
            list.addItem(typename_(kind, i), i);
    }
    // The selection goes by the type number stored with each item, not by list position. A type
    // that is not in the list gives index -1 and an empty selection, which is why the dialogs test
    // currentIndex() before reading the type back.
    const int index = list.findData(current);
    list.setCurrentIndex(index);
    // The popup is made as wide as its longest name, even when the box itself is narrower.
    list.view()->setMinimumWidth(list.view()->sizeHintForColumn(0));
}

QString coordinate(double value)
{
    return QString::asprintf("%.2f", value);
}

// The old value when the text is not a number.
double number(const QLineEdit &field, double old)
{
    bool ok = false;
    const double value = field.text().trimmed().toDouble(&ok);
    return ok ? value : old;
}

// Groups the whole digits in threes, counted back from the decimal point: 1234567.5 becomes "1 234
// 567.50 m". The test for '-' keeps a space from following the sign, so -123.45 stays "-123.45 m".
QString lengthtext(double value)
{
    const QString digits = QString::asprintf("%.2f", value);
    const int point = int(digits.indexOf('.'));
    QString grouped;
    for (int i = 0; i < point; ++i) {
        if (i > 0 && digits[i - 1] != '-' && (point - i) % 3 == 0)
            grouped += ' ';
        grouped += digits[i];
    }
    return grouped + digits.mid(point) + " m";
}

// These are the line types whose width field may be edited. For other types the value is shown but
// locked.
bool widthtype(int type)
{
    return (type >= 25 && type <= 28) || type == 160 || type == 161;
}
} // namespace

// ---- Line ----

TLineDlg::TLineDlg(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(w("Линия"_w));
    auto *form = new QFormLayout;
    length_ = new QLineEdit(this);
    form->addRow(w("Дължина"_w), length_);
    auto *typerow = new QHBoxLayout;
    typenumber_ = new QLineEdit(this);
    typenumber_->setMaximumWidth(50);
    addkeyfilter(typenumber_, kfDigit);
    type_ = new QComboBox(this);
    type_->setMinimumWidth(260);
    typerow->addWidget(typenumber_);
    typerow->addWidget(type_, 1);
    form->addRow(w("Тип"_w), typerow);
    number_ = new QLineEdit(this);
    number_->setReadOnly(true);
    form->addRow(w("Номер"_w), number_);
    width_ = new QLineEdit(this);
    form->addRow(w("Височина"_w), width_);
    visible_ = new QCheckBox(w("Видима"_w), this);
    double_ = new QCheckBox(w("Двойна кам. път"_w), this);
    form->addRow(visible_);
    form->addRow(double_);
    contours_ = new QPlainTextEdit(this);
    contours_->setReadOnly(true);
    contours_->setMaximumHeight(60);
    form->addRow(w("Контури"_w), contours_);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons(this));

    // The typed number is taken as a position in the list, checked when the field loses focus or
    // Enter is pressed. One outside the list changes nothing in the selection.
    connect(typenumber_, &QLineEdit::editingFinished, this, [this] {
        bool ok = false;
        const int index = typenumber_->text().trimmed().toInt(&ok);
        if (ok && index >= 0 && index < type_->count())
            type_->setCurrentIndex(index);
    });
    // This signal also fires when code changes the selection, so it runs while copypicker fills
    // the list. It sets the width field's lock from the type alone, without regard to the editing
    // permission.
    connect(type_, &QComboBox::currentIndexChanged, this, [this](int index) {
        typenumber_->setText(QString::asprintf("%3d", index));
        width_->setReadOnly(!widthtype(type_->itemData(index).toInt()));
    });
}

// A null hook hands the dialog back to the user; the same holds for the other sethook methods.
void TLineDlg::sethook(void (*hook)(TLineDlg &))
{
    linehook = hook;
}

// Without the editing permission nothing the dialog shows can be applied, so
// nothing can be typed either: a read-only dialog, not one whose edits OK drops.
// The length is shown only.
bool TLineDlg::fieldsreadonly(bool readonly)
{
    return readonly || !editpermitted();
}

// Text fields become read-only, so their contents can still be selected and copied, while the
// boxes and the type list are disabled. The width needs both the permission and a type for which
// widthtype is true.
void TLineDlg::enablefields(bool readonly)
{
    const bool fixed = fieldsreadonly(readonly);
    const int type = type_->currentData().toInt();
    typenumber_->setReadOnly(fixed);
    length_->setReadOnly(true);
    width_->setReadOnly(fixed || !widthtype(type));
    visible_->setEnabled(!fixed);
    double_->setEnabled(!fixed);
    type_->setEnabled(!fixed);
}

bool TLineDlg::Execute(tline &line, bool readonly, tpickers *pickers)
{
    if (pickers)
        pickers->SetLineType(edittypes().linetype);
    // The type shown is the shared current one from edittypes(), not one read from the line.
    copypicker(*type_, pickers, tpickerkind::line, edittypes().linetype);
    typenumber_->setText(QString::asprintf("%3d", type_->currentIndex()));
    length_->setText(lengthtext(line.length()));
    width_->setText(QString::asprintf("%.2f", line.width));
    number_->setText(QString::number(line.number));
    visible_->setChecked(line.storedflag != 0);
    double_->setChecked(line.patterned != 0);
    // A contour is listed only if it is also a tgobject, since the name comes from that class.
    QStringList names;
    for (const tlinecontour *contour : line.contours())
        if (auto *element = dynamic_cast<const tgobject *>(contour))
            names << w(element->GetName());
    contours_->setPlainText(names.join(", "));
    // Has to follow copypicker, whose selection change may have unlocked the width field through
    // the handler in the constructor.
    enablefields(readonly);
    if (!run(*this, linehook))
        return false;
    // OK on a read-only dialog still returns true, but leaves the line, the shared type and the
    // picker untouched.
    if (fieldsreadonly(readonly))
        return true;
    line.width = float(number(*width_, line.width));
    line.storedflag = visible_->isChecked() ? 1 : 0;
    line.patterned = double_->isChecked() ? 1 : 0;
    // The chosen type is not put into the line here. It goes to edittypes() and the toolbar
    // picker, where the caller and the next dialog find it. With nothing selected the earlier type
    // stands.
    if (type_->currentIndex() >= 0) {
        const int type = type_->currentData().toInt();
        edittypes().linetype = type;
        if (pickers)
            pickers->SetLineType(type);
    }
    return true;
}

// ---- Sign ----

TznakDlg::TznakDlg(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(w("Условен знак"_w));
    auto *form = new QFormLayout;
    x_ = new QLineEdit(this);
    y_ = new QLineEdit(this);
    direction_ = new QLineEdit(this);
    type_ = new QComboBox(this);
    type_->setMinimumWidth(260);
    type_->setIconSize(QSize(20, 20));
    form->addRow("X =", x_);
    form->addRow("Y =", y_);
    form->addRow(w("Посока"_w), direction_);
    form->addRow(type_);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons(this));
}

void TznakDlg::sethook(void (*hook)(TznakDlg &))
{
    signhook = hook;
}

// x0 and y0 are the map origin: the sign holds offsets from it, while the fields show full
// coordinates. Until run returns true the sign is only read.
bool TznakDlg::Execute(tsign &sign, double x0, double y0, tpickers *pickers)
{
    copypicker(*type_, pickers, tpickerkind::sign, edittypes().signtype);
    x_->setText(coordinate(sign.x() + x0));
    y_->setText(coordinate(sign.y() + y0));
    direction_->setText(QString::asprintf("%.2f", double(sign.angle()) * 180 / std::numbers::pi));
    if (!run(*this, signhook))
        return false;
    // The fallback passed to number is the full coordinate too, so the subtraction is right in
    // both cases. With x0 = 500000, a typed 500120.50 gives 120.50, and unreadable text gives back
    // sign.x().
    const double x = number(*x_, sign.x() + x0) - x0;
    const double y = number(*y_, sign.y() + y0) - y0;
    sign.MoveTo(float(x), float(y));
    // Degrees become radians, so 90 is stored as about 1.5708. Unlike the coordinates, text that
    // is not a number counts as 0 here.
    sign.SetAngle(float(number(*direction_, 0) * std::numbers::pi / 180));
    if (type_->currentIndex() >= 0) {
        const int type = type_->currentData().toInt();
        edittypes().signtype = type;
        if (pickers)
            pickers->SetUzType(type);
    }
    return true;
}

// ---- Fraction label ----

TDrobDlg::TDrobDlg(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(w("Нова дроб"_w));
    auto *form = new QFormLayout;
    numerator_ = new QLineEdit(this);
    denominator_ = new QLineEdit(this);
    x_ = new QLineEdit(this);
    y_ = new QLineEdit(this);
    form->addRow(w("Числител"_w), numerator_);
    form->addRow(w("Знаменател"_w), denominator_);
    form->addRow("X =", x_);
    form->addRow("Y =", y_);
    auto *typerow = new QHBoxLayout;
    typenumber_ = new QLineEdit(this);
    typenumber_->setMaximumWidth(50);
    addkeyfilter(typenumber_, kfDigit);
    // The typed number is checked when the field loses focus, which eventFilter sees.
    typenumber_->installEventFilter(this);
    type_ = new QComboBox(this);
    type_->setMinimumWidth(220);
    typerow->addWidget(typenumber_);
    typerow->addWidget(type_, 1);
    form->addRow(w("Тип"_w), typerow);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons(this));
    // activated fires for a choice made by the user, not for setCurrentIndex. Selecting a type
    // from numberleft therefore does not rewrite the number just typed.
    connect(type_, &QComboBox::activated, this, [this](int index) {
        typenumber_->setText(QString::asprintf("%2d", type_->itemData(index).toInt()));
    });
}

void TDrobDlg::sethook(void (*hook)(TDrobDlg &))
{
    drobhook = hook;
}

// Brings the list in line with the typed type number. Empty text leaves the selection alone, a
// number above 10 is refused with a message and the focus returned, and a number that no item
// carries clears the selection.
bool TDrobDlg::numberleft()
{
    const QString text = typenumber_->text().trimmed();
    if (text.isEmpty())
        return true;
    const int number = text.toInt();
    if (number > 10) {
        QMessageBox::information(this, QString(), w("Моля въведете по-малка стойност за тип на дроб."_w));
        typenumber_->setFocus();
        return false;
    }
    type_->setCurrentIndex(type_->findData(number));
    return true;
}

bool TDrobDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == typenumber_ && event->type() == QEvent::FocusOut)
        numberleft();
    // The event is passed on in either case, so the field still does its own focus handling.
    return QDialog::eventFilter(watched, event);
}

bool TDrobDlg::Execute(tdrob &label, double x0, double y0, tpickers *pickers)
{
    return run(label, x0, y0, pickers, true);
}

bool TDrobDlg::edit(tdrob &label, double x0, double y0, tpickers *pickers)
{
    // The dialog is kept and used again, so the title for new labels must be put back once the
    // edit is over.
    const QString caption = windowTitle();
    setWindowTitle(w(" Редакция на дроб"_w));
    const bool result = run(label, x0, y0, pickers, false);
    setWindowTitle(caption);
    return result;
}

bool TDrobDlg::run(tdrob &label, double x0, double y0, tpickers *pickers, bool newlabel)
{
    // A new label starts from the type used last, an existing one from its own type.
    copypicker(*type_, pickers, tpickerkind::drob, newlabel ? edittypes().drobtype : label.drobtype());
    typenumber_->setText(QString::asprintf("%2d", label.drobtype()));
    numerator_->setText(w(label.numerator()).trimmed());
    denominator_->setText(w(label.denominator()).trimmed());
    x_->setText(coordinate(label.x() + x0));
    y_->setText(coordinate(label.y() + y0));
    // The global qualifier is needed: inside the class the plain name finds the member run, which
    // hides the template that shows the dialog.
    if (!::run(*this, drobhook))
        return false;
    const double x = number(*x_, label.x() + x0) - x0;
    const double y = number(*y_, label.y() + y0) - y0;
    label.MoveTo(float(x), float(y));
    // The selection is stored in edittypes() first and the label then takes its type from there,
    // so the next new label and the toolbar start from the same type.
    if (type_->currentIndex() >= 0) {
        edittypes().drobtype = type_->currentData().toInt();
        if (pickers)
            pickers->SetDrobType(edittypes().drobtype);
    }
    label.setdrobtype(uint8_t(edittypes().drobtype));
    // Both parts are stored trimmed and in Windows-1251. Input made of blanks thus becomes empty,
    // which newelementdialog tests for.
    label.setnumerator(towin(numerator_->text().trimmed()));
    label.setdenominator(towin(denominator_->text().trimmed()));
    return true;
}

// ---- Text ----

namespace
{
double degrees(float radians)
{
    return double(radians) * 180 / std::numbers::pi;
}

// The lowest byte is red, the next green and the third blue, as in a Windows colour value:
// 0xFF8000 gives red 0, green 128, blue 255. Higher bits are ignored.
QColor qcolour(unsigned colour)
{
    return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

// Alignment in the placement's row of three.
int alignmentof(uint8_t placement)
{
    // Placement 5 is row 1, position 2, and so selects the third entry, right alignment. The row
    // is put back when run stores the choice.
    return placement % 3;
}
} // namespace

// ownfont_ holds the font offered to a new text of type 0. It starts as the style of type 1 and is
// replaced each time a text with its own style is confirmed.
Ttextdialog::Ttextdialog(QWidget *parent) : QDialog(parent), ownfont_(texttypes()[1].style)
{
    setWindowTitle(w("Въведете текст"_w));
    auto *form = new QFormLayout;
    string_ = new QComboBox(this);
    string_->setEditable(true);
    string_->setInsertPolicy(QComboBox::NoInsert);
    string_->setMinimumWidth(300);
    form->addRow(string_);
    auto *typerow = new QHBoxLayout;
    typenumber_ = new QLineEdit(this);
    typenumber_->setMaximumWidth(50);
    addkeyfilter(typenumber_, kfDigit);
    typenumber_->installEventFilter(this);
    type_ = new QComboBox(this);
    type_->setMinimumWidth(240);
    typerow->addWidget(typenumber_);
    typerow->addWidget(type_, 1);
    form->addRow(w("Тип"_w), typerow);
    spacing_ = new QLineEdit(this);
    form->addRow(w("Разстояние между буквите:"_w), spacing_);
    direction_ = new QLineEdit(this);
    form->addRow(w("Посока"_w), direction_);
    x_ = new QLineEdit(this);
    y_ = new QLineEdit(this);
    form->addRow("X=", x_);
    form->addRow("Y=", y_);
    alignment_ = new QComboBox(this);
    alignment_->addItems({w("Ляво"_w), w("Център"_w), w("Дясно"_w)});
    form->addRow(w("Подравняване"_w), alignment_);
    height_ = new QLineEdit(this);
    width_ = new QLineEdit(this);
    slant_ = new QLineEdit(this);
    rotation_ = new QLineEdit(this);
    font_ = new QLineEdit(this);
    font_->setValidator(new QIntValidator(1, 4, font_));
    colour_ = new QPushButton(this);
    colour_->setFlat(false);
    colour_->setText(w("Цвят"_w));
    form->addRow(w("Височина"_w), height_);
    form->addRow(w("Ширина"_w), width_);
    form->addRow(w("Наклон"_w), slant_);
    form->addRow(w("Завъртане"_w), rotation_);
    form->addRow(w("Шрифт:"_w), font_);
    form->addRow(colour_);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons(this));

    // A type picked by the user replaces the font fields at once. No own style is passed, so type
    // 0 shows the table's entry for 0 and unlocks the fields for editing.
    connect(type_, &QComboBox::activated, this, [this](int index) {
        const int type = type_->itemData(index).toInt();
        typenumber_->setText(QString::asprintf("%3d", type));
        showfont(type, nullptr);
    });
    connect(colour_, &QPushButton::clicked, this, [this] {
        const QColor chosen = QColorDialog::getColor(qcolour(colourvalue_), this);
        // Cancelling the colour dialog returns an invalid colour, and the present one stays.
        if (!chosen.isValid())
            return;
        colourvalue_ = unsigned(rgbcolor(chosen.red(), chosen.green(), chosen.blue()));
        colour_->setStyleSheet(QString("background-color: %1").arg(chosen.name()));
    });
}

void Ttextdialog::sethook(void (*hook)(Ttextdialog &))
{
    texthook = hook;
}

// Type 0 with an own style shows that style; otherwise the table's style for the type is shown.
// The font fields can be edited for type 0 only, as run stores them for no other type.
void Ttextdialog::showfont(int type, const ttextstyle *own)
{
    const ttextstyle &style = type == 0 && own ? *own : texttypes()[size_t(type)].style;
    height_->setText(QString::asprintf("%2.2f", double(style.height)));
    width_->setText(QString::asprintf("%2.2f", double(style.width)));
    slant_->setText(QString::asprintf("%2.2f", degrees(style.slant)));
    rotation_->setText(QString::asprintf("%2.2f", degrees(style.angle2)));
    // Keeps the number within the 1 to 4 that the field's validator accepts, even if the style
    // holds something else.
    font_->setText(QString::number(std::clamp(int(style.font), 1, 4)));
    colourvalue_ = unsigned(style.color);
    colour_->setStyleSheet(QString("background-color: %1").arg(qcolour(colourvalue_).name()));
    for (QWidget *field :
         std::initializer_list<QWidget *>{height_, width_, slant_, rotation_, font_, colour_})
        field->setEnabled(type == 0);
}

// Like the check in the fraction dialog, with a limit of 250. showfont has to be called here
// because setCurrentIndex does not raise the activated signal that normally updates the font
// fields. For a number not in the list they keep their contents.
bool Ttextdialog::numberleft()
{
    const QString text = typenumber_->text().trimmed();
    if (text.isEmpty())
        return true;
    const int number = text.toInt();
    if (number > 250) {
        QMessageBox::information(this, QString(), w("Моля въведете по-малка стойност за тип текст."_w));
        typenumber_->setFocus();
        return false;
    }
    const int index = type_->findData(number);
    type_->setCurrentIndex(index);
    if (index >= 0)
        showfont(number, nullptr);
    return true;
}

bool Ttextdialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == typenumber_ && event->type() == QEvent::FocusOut)
        numberleft();
    return QDialog::eventFilter(watched, event);
}

bool Ttextdialog::execute(ttext &text, double x0, double y0, tpickers *pickers)
{
    return run(text, x0, y0, pickers, true);
}

bool Ttextdialog::Edit(ttext &text, double x0, double y0, tpickers *pickers)
{
    const QString caption = windowTitle();
    setWindowTitle(w(" Редакция на текст"_w));
    const bool result = run(text, x0, y0, pickers, false);
    setWindowTitle(caption);
    return result;
}

bool Ttextdialog::run(ttext &text, double x0, double y0, tpickers *pickers, bool newtext)
{
    // For a text without content the box is left alone. Since the dialog is reused, it then still
    // offers the string from the last showing.
    if (!text.text().empty())
        string_->setEditText(w(text.text()));
    if (pickers)
        pickers->SetTextType(text.texttype());
    copypicker(*type_, pickers, tpickerkind::text, text.texttype());
    alignment_->setCurrentIndex(alignmentof(text.placement()));
    spacing_->setText(QString::asprintf("%2.2f", double(text.spacing())));
    // The full coordinates are kept as doubles, to serve as fallback if a field cannot be read on
    // OK.
    oldx_ = text.x() + x0;
    oldy_ = text.y() + y0;
    x_->setText(coordinate(oldx_));
    y_->setText(coordinate(oldy_));
    direction_->setText(QString::asprintf("%.1f", degrees(text.angle())));
    typenumber_->setText(QString::asprintf("%3d", int(text.texttype())));
    // Must come before showfont, which displays the own style: a new text of type 0 thereby opens
    // with the font confirmed last. An existing text keeps its own.
    if (newtext && text.texttype() == 0 && text.ownstyle())
        *text.ownstyle() = ownfont_;
    showfont(text.texttype(), text.ownstyle());
    if (!::run(*this, texthook))
        return false;

    // Texts and fraction labels are kept in Windows-1251, as the exchange
    // reader files them and the painter draws them.
    const std::string string = towin(string_->currentText());
    // An unchanged string is not set again. A new one goes to the top of the drop-down list unless
    // it is already there, so the list serves as a history without repeats.
    if (string != text.text()) {
        text.settext(string);
        if (string_->findText(string_->currentText()) < 0)
            string_->insertItem(0, string_->currentText());
    }
    text.setspacing(float(number(*spacing_, text.spacing())));
    // The fallback is converted to degrees first, because the result is turned into radians as a
    // whole.
    text.SetAngle(float(number(*direction_, degrees(text.angle())) * std::numbers::pi / 180));
    text.MoveTo(float(number(*x_, oldx_) - x0), float(number(*y_, oldy_) - y0));
    // The integer division keeps the row and replaces the position within it: placement 7 with
    // left chosen gives 7 / 3 * 3 + 0 = 6.
    if (alignment_->currentIndex() >= 0)
        text.setplacement(uint8_t(text.placement() / 3 * 3 + alignment_->currentIndex()));
    if (type_->currentIndex() >= 0) {
        edittypes().texttype = type_->currentData().toInt();
        if (pickers)
            pickers->SetTextType(edittypes().texttype);
    }
    // Taken from the shared value, which the lines above have just set if a type is selected.
    const int current = edittypes().texttype;
    if (current != text.texttype())
        text.settexttype(uint8_t(current));
    // The own style is asked for after settexttype, when the text has its final type. For a type
    // other than 0 the font fields are not read.
    if (current == 0 && text.ownstyle()) {
        ttextstyle &style = *text.ownstyle();
        // height and width keep the typed size, while sheight and swidth hold it multiplied by the
        // map scale over 1000. At scale 2000 a height of 2.5 gives a sheight of 5, so both must be
        // updated together.
        const float scale = mapscale() / 1000;
        style.color = tcolor(colourvalue_);
        style.height = float(number(*height_, style.height));
        style.sheight = style.height * scale;
        style.width = float(number(*width_, style.width));
        style.swidth = style.width * scale;
        style.slant = float(number(*slant_, degrees(style.slant)) * std::numbers::pi / 180);
        style.angle2 = float(number(*rotation_, degrees(style.angle2)) * std::numbers::pi / 180);
        // Empty text converts to 0 and is raised to 1, so the font stays in range even though the
        // validator lets the field be empty while typing.
        style.font = uint8_t(std::clamp(font_->text().toInt(), 1, 4));
        // Remembered as the starting font for the next new text of type 0.
        ownfont_ = style;
    }
    return true;
}

// ---- Vertex ----

Tfeditpoint::Tfeditpoint(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(w("Редакция на точка"_w));
    auto *form = new QFormLayout;
    north_ = new QLineEdit(this);
    east_ = new QLineEdit(this);
    full_ = new QCheckBox(w("Пълни координати"_w), this);
    form->addRow(w("Север"_w), north_);
    form->addRow(w("Изток"_w), east_);
    form->addRow(full_);
    auto *box = new QDialogButtonBox(this);
    box->addButton(w("ОК"_w), QDialogButtonBox::AcceptRole);
    box->addButton("Escape", QDialogButtonBox::RejectRole);
    // Help has nothing to show.
    box->addButton("Help", QDialogButtonBox::HelpRole)->setEnabled(false);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(box);
    // Switching goes straight into the shared options, so it holds for later openings and is not
    // undone by Cancel. showpoint then rewrites both fields from the stored point, which replaces
    // anything typed so far. clicked is not raised by the setChecked in Execute.
    connect(full_, &QCheckBox::clicked, this, [this](bool checked) {
        shelloptions().fullcoord = checked;
        showpoint();
    });
}

void Tfeditpoint::sethook(void (*hook)(Tfeditpoint &))
{
    pointhook = hook;
}

// North comes from y and East from x. The origin is added only in full mode, and the padding of
// the format is trimmed away.
void Tfeditpoint::showpoint()
{
    const bool full = shelloptions().fullcoord;
    north_->setText(QString::asprintf("%10.2f", y_ + (full ? y0_ : 0)).trimmed());
    east_->setText(QString::asprintf("%10.2f", x_ + (full ? x0_ : 0)).trimmed());
}

// x and y are offsets from the map origin both on entry and on return, whichever way the fields
// show them. They are written only after OK.
bool Tfeditpoint::Execute(float &x, float &y, double x0, double y0)
{
    x_ = x;
    y_ = y;
    x0_ = x0;
    y0_ = y0;
    full_->setChecked(shelloptions().fullcoord);
    showpoint();
    if (!run(*this, pointhook))
        return false;
    // The option is read again after the dialog closes, because the user may have switched it
    // meanwhile and the fields follow the latest setting. With an origin of 4700000, a North of
    // 4700345.67 in full mode and 345.67 in short mode both store 345.67.
    const bool full = shelloptions().fullcoord;
    const double ox = full ? x0 : 0, oy = full ? y0 : 0;
    x = float(number(*east_, x_ + ox) - ox);
    y = float(number(*north_, y_ + oy) - oy);
    return true;
}

// ---- Opening them from a map window ----

namespace
{
// One dialog of each kind for the main window, kept for the run.
template <class D> D &dialogof(QWidget &window)
{
    // Looks among the direct children of the top-level window and creates the dialog on first use.
    // The window is its parent and deletes it. Keeping the instance is what preserves the text
    // history and the last own font between openings.
    QWidget *top = window.window();
    for (QObject *child : top->children())
        if (auto *dialog = dynamic_cast<D *>(child))
            return *dialog;
    return *new D(top);
}

// Gives null when the top-level window is not a TMainForm or has no toolbars yet. The dialogs
// accept that and build their type lists from the tables.
tpickers *pickersof(QWidget &window)
{
    auto *form = dynamic_cast<TMainForm *>(window.window());
    return form && form->toolbars() ? &form->toolbars()->pickers() : nullptr;
}
} // namespace

// True for the five targets that have a dialog here. The point target is among them although
// openelementdialog does not serve it: a vertex needs its line and index, which openpointdialog
// takes.
bool elementdialog(tmaptarget target)
{
    return target == tmaptarget::textdialog || target == tmaptarget::pointdialog ||
           target == tmaptarget::linedialog || target == tmaptarget::signdialog ||
           target == tmaptarget::fractiondialog;
}

// The result tells whether element and target belong together and a dialog was offered, not
// whether the user confirmed. A null element or a mismatched pair gives false, since each
// dynamic_cast is tested along with its target.
bool openelementdialog(tmapview &view, QWidget &window, tmaptarget target, tafile &map, tgobject *element)
{
    tpickers *pickers = pickersof(window);
    if (auto *line = dynamic_cast<tline *>(element); line && target == tmaptarget::linedialog) {
        // The callback works on the line handed to it and returns whether OK was pressed; what
        // follows from that is left to editline. Its number parameter stays unused, because the
        // dialog writes the chosen type into edittypes() itself.
        editline(view, map, *line, edittypes().linetype, [&](tline &copy, int32_t &, bool readonly) {
            if (pickers)
                pickers->SetLineType(edittypes().linetype);
            const bool ok = dialogof<TLineDlg>(window).Execute(copy, readonly, pickers);
            // The toolbar's number box is refreshed after Cancel too, and then shows the unchanged
            // type.
            if (pickers)
                pickers->numberfield(tpickerkind::line)
                    ->setText(QString::asprintf("%3d", edittypes().linetype));
            return ok;
        });
        return true;
    }
    if (auto *sign = dynamic_cast<tsign *>(element); sign && target == tmaptarget::signdialog) {
        // The origin comes in through the callback and is passed on, so that the dialog can show
        // full coordinates. The picker is set to the current sign type before its items are
        // copied.
        editsign(view, map, *sign, edittypes().signtype, [&](tsign &copy, int32_t &, double x0, double y0) {
            if (pickers)
                pickers->SetUzType(edittypes().signtype);
            return dialogof<TznakDlg>(window).Execute(copy, x0, y0, pickers);
        });
        return true;
    }
    if (auto *text = dynamic_cast<ttext *>(element); text && target == tmaptarget::textdialog) {
        // Calls Edit rather than execute, which gives the editing title and leaves the text's own
        // font in place.
        edittext(view, map, *text, edittypes().texttype, [&](ttext &copy, int32_t &, double x0, double y0) {
            return dialogof<Ttextdialog>(window).Edit(copy, x0, y0, pickers);
        });
        return true;
    }
    if (auto *label = dynamic_cast<tdrob *>(element); label && target == tmaptarget::fractiondialog) {
        editfraction(view, map, *label, edittypes().drobtype,
                     [&](tdrob &copy, int32_t &, double x0, double y0) {
                         return dialogof<TDrobDlg>(window).edit(copy, x0, y0, pickers);
                     });
        return true;
    }
    return false;
}

// Hands the vertex to the dialog by reference, with the map's origin for the full display. The
// return value is that of editpoint.
bool openpointdialog(tmapview &view, QWidget &window, tafile &map, tline &line, int32_t index)
{
    return editpoint(view, map, line, index, [&](float &x, float &y) {
        return dialogof<Tfeditpoint>(window).Execute(x, y, map.originx, map.originy);
    });
}

// Creates a text or fraction label at the given map-relative point and passes ownership to the
// caller. Null means that the user cancelled, that a required string was left empty, or that the
// target is of another kind.
std::unique_ptr<tgobject> newelementdialog(QWidget &window, tmaptarget target, tafile &map, float x, float y)
{
    tpickers *pickers = pickersof(window);
    if (target == tmaptarget::textdialog) {
        auto text = std::make_unique<ttext>(uint8_t(edittypes().texttype));
        // The position is set before the dialog opens, so its fields show the chosen point and the
        // user can still correct it.
        text->MoveTo(x, y);
        if (!dialogof<Ttextdialog>(window).execute(*text, map.originx, map.originy, pickers) ||
            text->text().empty())
            return nullptr;
        // The bounds are computed last, once string, font and position have their final values.
        text->CalcBounds();
        return text;
    }
    if (target == tmaptarget::fractiondialog) {
        auto label = std::make_unique<tdrob>(uint8_t(edittypes().drobtype));
        label->MoveTo(x, y);
        // Both parts are required. When either is empty after trimming, the label is dropped
        // although OK was pressed, and the unique_ptr frees it.
        if (!dialogof<TDrobDlg>(window).Execute(*label, map.originx, map.originy, pickers) ||
            label->numerator().empty() || label->denominator().empty())
            return nullptr;
        label->CalcBounds();
        return label;
    }
    return nullptr;
}

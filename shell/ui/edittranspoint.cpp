// The point-pair editor of the transformation dialog and the reference-point
// editor of a raster: every field is checked before anything is stored, a
// text that is not a number keeps the dialog open on that field.
#include "shell/ui/edittranspoint.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/numtext.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/keyfilters.h"
#include "foundation/ui/params.h"
#include "shell/edittrans.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>
#include <utility>

namespace
{

// Lets the user correct one point in a modal dialog, either four coordinates of a pair or the map
// position of a raster point. The static functions build the dialog on the stack, run it and
// report whether OK was accepted. Values reach the fields as text, and on OK fieldnumber turns
// them back into numbers, with the results held in locals until the last field has passed. The
// pair dialog also keeps its window placement in a settings section that its constructor applies
// and its destructor captures.
constexpr const char *pairsection = "fEditTransPoint";

// Finds the section by name in the shared parameter list and creates it on the first call, so
// later calls get the same object. The dynamic_cast passes over list entries of other kinds.
tformparams &pairplacement()
{
    tcollection &list = paramslist();
    for (int32_t i = 0; i < list.count(); ++i)
        if (auto *p = dynamic_cast<tformparams *>(list.at<tbaseobj>(i)); p && p->section() == pairsection)
            return *p;
    return *new tformparams(pairsection); // the list owns it
}

// In the list from the start, so that the settings file's placement reaches it.
[[maybe_unused]] const bool pairsectionmade = (pairplacement(), true);

// Both dialogs build their number boxes here. The width is measured from sixteen zeros in the
// field's own font, so long full coordinates fit at any font size.
QLineEdit *numberfield(QWidget *parent, const char *name)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setAlignment(Qt::AlignRight);
    field->setMinimumWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("0000000000000000")));
    return field;
}

// "%5.3f" in the decimal separator the key filter lets the user type.
QString shownpair(double value)
{
    // With a comma as separator, 1234.5 becomes "1234.500" and then "1234,500". A value left with
    // a point would not match what the user is able to type.
    std::string text = doubletostr(value, 5, 3);
    for (char &c : text)
        if (c == '.')
            c = formatsettings.decimalseparator;
    return fromwin(text);
}

// The field's number, or the system's message with the focus on the field.
bool fieldnumber(QLineEdit &field, double &value)
{
    // Blanks around the number are dropped before the check, and the message quotes the trimmed
    // text. On failure the whole field is selected, so the next key replaces the bad entry.
    // Callers must stop at false and leave their data alone.
    const std::string text = trimblanks(towin(field.text()));
    if (transnumber(text, value))
        return true;
    showmsgdlg(notanumbermessage(text), mtError, mbOK, 0);
    field.setFocus();
    field.selectAll();
    return false;
}

} // namespace

TfEditTransPoint::TfEditTransPoint(QWidget *parent) : QDialog(parent)
{
    setObjectName("fEditTransPoint");
    setWindowTitle(QString::fromUtf8("Редакция на параметри на точка"));
    auto *group = new QGroupBox(QString::fromUtf8("Параметри"), this);
    Edit1 = numberfield(group, "Edit1");
    Edit2 = numberfield(group, "Edit2");
    Edit3 = numberfield(group, "Edit3");
    Edit4 = numberfield(group, "Edit4");
    auto *form = new QFormLayout(group);
    form->addRow(QString::fromUtf8("Стар Север"), Edit1);
    form->addRow(QString::fromUtf8("Стар Изток"), Edit2);
    form->addRow(QString::fromUtf8("Нов Север"), Edit3);
    form->addRow(QString::fromUtf8("Нов Изток"), Edit4);
    for (QLineEdit *field : {Edit1, Edit2, Edit3, Edit4})
        addkeyfilter(field, kfDecimal);

    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName("Button1");
    Button1->setDefault(true);
    BitBtn1 = new QPushButton(QString::fromUtf8("Отказ"), this);
    BitBtn1->setObjectName("BitBtn1");
    connect(Button1, &QPushButton::clicked, this, &TfEditTransPoint::Button1Click);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(BitBtn1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    // Comes last, when the child widgets and layouts exist, so the stored placement is applied to
    // the finished dialog.
    pairplacement().apply(this);
}

TfEditTransPoint::~TfEditTransPoint()
{
    // Runs however the dialog was closed, so a moved window is remembered after Cancel as well as
    // after OK.
    pairplacement().capture(this);
}

bool TfEditTransPoint::editpair(double &oldnorth, double &oldeast, double &newnorth, double &neweast,
                                QWidget *parent)
{
    // The members must be set before exec(), because showEvent fills the fields from them.
    // Button1Click writes them back only after all the checks, so on acceptance they hold four
    // converted numbers.
    TfEditTransPoint dialog(parent);
    dialog.oldnorth = oldnorth;
    dialog.oldeast = oldeast;
    dialog.newnorth = newnorth;
    dialog.neweast = neweast;
    if (dialog.exec() != QDialog::Accepted)
        return false;
    oldnorth = dialog.oldnorth;
    oldeast = dialog.oldeast;
    newnorth = dialog.newnorth;
    neweast = dialog.neweast;
    return true;
}

// The fields are filled here and not in the constructor, since the caller sets the four members
// after construction. Each showing therefore starts from the members, and typing starts in the new
// North, with its old text selected.
void TfEditTransPoint::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    Edit1->setText(shownpair(oldnorth));
    Edit2->setText(shownpair(oldeast));
    Edit3->setText(shownpair(newnorth));
    Edit4->setText(shownpair(neweast));
    Edit3->setFocus();
    Edit3->selectAll();
}

void TfEditTransPoint::Button1Click()
{
    // Empty fields are looked for first, in the order shown on screen, so that a blank gets the
    // request to fill in everything instead of the message about a wrong number.
    for (QLineEdit *field : {Edit1, Edit2, Edit3, Edit4})
        if (trimblanks(towin(field->text())).empty()) {
            plainmessage("Моля попълнете всички полета или натиснете бутона \"ОТКАЗ\"."_w);
            field->setFocus();
            return;
        }
    // Every field converts before the pair takes any of them.
    std::array<double, 4> values{};
    // The check runs old North, new North, old East, new East, which differs from the order on
    // screen. If Edit2 and Edit3 are both wrong, Edit3 is reported first. The indexes in values
    // follow this order, so the assignments below must change together with it.
    const std::array<std::pair<QLineEdit *, double *>, 4> fields = {
        {{Edit1, &values[0]}, {Edit3, &values[1]}, {Edit2, &values[2]}, {Edit4, &values[3]}}};
    for (const auto &[field, value] : fields)
        if (!fieldnumber(*field, *value))
            return;
    oldnorth = values[0];
    newnorth = values[1];
    oldeast = values[2];
    neweast = values[3];
    accept();
}

// Keeps a reference to the caller's point, which must outlive the dialog. The point is written in
// BitBtn1Click only, so closing the dialog any other way leaves it as it was.
Tfeditref::Tfeditref(trefpointfields &refpoint, double origineast, double originnorth, QWidget *parent)
    : QDialog(parent), refpoint_(refpoint), origineast_(origineast), originnorth_(originnorth)
{
    setObjectName("feditref");
    setWindowTitle(QString::fromUtf8("Точка за трансформация"));
    Label1 = new QLabel(fromwin(std::string("точка "_w) + intstr(refpoint.number, 0)), this);
    Label1->setObjectName("Label1");
    LabeledEdit1 = numberfield(this, "LabeledEdit1");
    LabeledEdit2 = numberfield(this, "LabeledEdit2");
    LabeledEdit3 = numberfield(this, "LabeledEdit3");
    LabeledEdit4 = numberfield(this, "LabeledEdit4");
    LabeledEdit1->setText(fromwin(intstr(refpoint.column, 12)));
    LabeledEdit2->setText(fromwin(intstr(refpoint.row, 12)));
    // The pixel identifies the point in the raster and is not written back, so both fields are
    // locked and greyed.
    for (QLineEdit *pixel : {LabeledEdit1, LabeledEdit2}) {
        pixel->setReadOnly(true);
        pixel->setEnabled(false);
    }
    // The sum is formed in double, because a single cannot hold a full coordinate to the
    // centimetre.
    LabeledEdit3->setText(fromwin(doubletostr(double(refpoint.east) + origineast, 12, 2)));
    LabeledEdit4->setText(fromwin(doubletostr(double(refpoint.north) + originnorth, 12, 2)));

    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("Escape"), this);
    BitBtn2->setObjectName("BitBtn2");
    BitBtn3 = new QPushButton(QStringLiteral("Help"), this);
    BitBtn3->setObjectName("BitBtn3");
    // There is no help page to open.
    BitBtn3->setEnabled(false);
    connect(BitBtn1, &QPushButton::clicked, this, &Tfeditref::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

    auto *form = new QFormLayout;
    form->addRow(Label1);
    form->addRow(QString::fromUtf8("X растер"), LabeledEdit1);
    form->addRow(QString::fromUtf8("Y растер"), LabeledEdit2);
    form->addRow(QString::fromUtf8("Изток"), LabeledEdit3);
    form->addRow(QString::fromUtf8("Север"), LabeledEdit4);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn3);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
}

bool Tfeditref::editref(trefpointfields &refpoint, double origineast, double originnorth, QWidget *parent)
{
    Tfeditref dialog(refpoint, origineast, originnorth, parent);
    return dialog.exec() == QDialog::Accepted;
}

void Tfeditref::BitBtn1Click()
{
    // Both numbers are read into locals first, so a bad North does not leave the point with a new
    // East. The || stops at the first failure, which gives one message at a time.
    double east = 0, north = 0;
    if (!fieldnumber(*LabeledEdit3, east) || !fieldnumber(*LabeledEdit4, north))
        return;
    // The point keeps singles relative to the origin.
    refpoint_.east = static_cast<float>(east - origineast_);
    // The origin is subtracted in double and only the small remainder is narrowed. With an origin
    // of 4712000, a typed 4712345.67 is stored as 345.67, whereas singles near 4.7 million lie
    // half a unit apart.
    refpoint_.north = static_cast<float>(north - originnorth_);
    accept();
}

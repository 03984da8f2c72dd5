/*
 * Edits one tree species record in a modal dialog. editdvrec hands the record to Tfdv, which
 * writes it into text fields and at once runs Button3Click: that reads the fields back, passes
 * them to dvcheck and shows the result as labels and coloured fields. The same pass fills inputs_,
 * from which Button4 opens its own dialog. The three lookups only display the name for a code, and
 * the text fields are what record() reads. The caller's record changes only after OK.
 */
#include "forest/ui/dv.h"

#include "forest/ui/searchedit.h"
#include "foundation/cp1251.h"
#include "foundation/numtext.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/keyfilters.h"
#include "foundation/ui/params.h"
#include "platform/db/dbf.h"
#include "project/tables/dmnom.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

// Entered when the unit starts, so that the settings file's values reach it.
[[maybe_unused]] const tformparams &entered = Tfdv::placement();

constexpr QColor fuchsia(255, 0, 255), red(255, 0, 0);

} // namespace

namespace dvedits
{

// Zero stands for no value and leaves the field empty; showEvent relies on this to tell a new
// record from a numbered one.
QString codetext(int32_t value)
{
    return value == 0 ? QString() : QString::number(value);
}

QString intext(int32_t value)
{
    return fromwin(intstr(value, 6));
}

QString decimaltext(double value, int width, int decimals)
{
    return fromwin(doubletostr(value, width, decimals));
}

int32_t intof(const QLineEdit *edit)
{
    return valint(towin(edit->text()));
}

// A decimal comma is accepted: "12,5" becomes "12.5" before the conversion. An empty field gives 0
// without reaching valdouble.
double decimalof(const QLineEdit *edit)
{
    std::string text = trimspaces(towin(edit->text()));
    replacechar(text, ',', '.');
    return text.empty() ? 0 : valdouble(text);
}

void colour(QLineEdit *edit, tdvmark mark)
{
    // Leaves the present colour alone and does not reset it, so a clean result does not wipe out
    // an earlier mark.
    if (mark == tdvmark::none)
        return;
    QPalette p = edit->palette();
    p.setColor(QPalette::Base, mark == tdvmark::red ? red : fuchsia);
    edit->setPalette(p);
}

} // namespace dvedits

using namespace dvedits;

// ---- tnomlookup

tnomlookup::tnomlookup(QWidget *parent, const char *name, std::string_view component,
                       std::initializer_list<std::string_view> fields)
    : QComboBox(parent)
{
    setObjectName(name);
    // Keeps a long name from widening the dialog: the width follows the 16 characters set below
    // and not the longest item.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(16);
    T_dmNom *nom = _dmNom();
    db::Table *t = nom ? nom->table(component) : nullptr;
    // Without the module or the table the list stays empty, and setcode then finds no item to
    // show.
    if (!t)
        return;
    // The table is shared and the loop moves its cursor, so the position is noted first.
    const uint32_t at = t->recno();
    for (t->first(); !t->eof() && !t->empty(); t->next()) {
        QStringList texts;
        int32_t code = 0;
        bool first = true;
        for (std::string_view f : fields) {
            const int i = t->findfield(f);
            // A field the table lacks, or a null value, becomes an empty text, so the row still
            // gets its item.
            const std::string value = i < 0 || t->isnull(i) ? std::string() : trimspaces(t->asstring(i));
            // The first field named by the caller is the code and becomes the item's data. With
            // DV, NAME and SNAME, a row holding 7, A and B gives the item "7  A  B" with data 7,
            // which setcode searches for.
            if (first)
                code = valint(value);
            first = false;
            texts << fromwin(value);
        }
        addItem(texts.join("  "), code);
    }
    // The module's other users find the table where it was.
    t->first();
    // Walks from the start to the noted record. Without a noted number the cursor stays on the
    // first record, and a number no longer found ends the walk at the end of the table.
    while (at != 0 && !t->eof() && t->recno() != at)
        t->next();
    // Adding the first item to an empty combo box selects it, which would show a code the record
    // does not have.
    setCurrentIndex(-1);
}

// An unknown code gives index -1, which shows nothing, while code_ still keeps the value asked
// for.
void tnomlookup::setcode(int32_t code)
{
    code_ = code;
    setCurrentIndex(findData(code));
}

// ---- Tfdv

Tfdv::Tfdv(QWidget *owner, const trecdv &rec, const tafile *map) : QDialog(owner), rec_(rec), map_(map)
{
    setObjectName("fdv");
    setWindowTitle(QString::fromUtf8("Информация за дървесен вид"));

    Edit1 = edit("Edit1");
    Edit2 = edit("Edit2");
    Edit1->setReadOnly(true);
    Edit2->setReadOnly(true);
    Edit3 = edit("Edit3");
    Edit4 = edit("Edit4");
    Edit5 = edit("Edit5");
    Edit6 = edit("Edit6");
    Edit7 = edit("Edit7");
    Edit8 = edit("Edit8");
    Edit9 = edit("Edit9");
    Edit10 = edit("Edit10");
    Edit11 = edit("Edit11");
    Edit12 = edit("Edit12");
    Edit13 = edit("Edit13");
    Edit14 = edit("Edit14");
    Edit15 = edit("Edit15");
    Edit16 = edit("Edit16");
    Edit17 = edit("Edit17");
    Edit18 = edit("Edit18");
    Edit19 = edit("Edit19");
    Edit20 = edit("Edit20");
    for (QLineEdit *e : {Edit3, Edit4, Edit5, Edit6, Edit7, Edit8, Edit9, Edit11, Edit12, Edit13, Edit14,
                         Edit15, Edit16, Edit18, Edit19})
        addkeyfilter(e, kfDigit);
    addkeyfilter(Edit10, kfDecimal);
    addkeyfilter(Edit17, kfDecimal);
    for (QLineEdit *e : {Edit1, Edit2, Edit20})
        addkeyfilter(e, kfEnter);
    // Only the three code fields have a lookup beside them, so only they are watched for losing
    // the focus.
    for (QLineEdit *e : {Edit4, Edit5, Edit7})
        e->installEventFilter(this);

    DBLookupComboBox1 = new tnomlookup(this, "DBLookupComboBox1", "tNDV", {"DV", "NAME", "SNAME"});
    DBLookupComboBox2 = new tnomlookup(this, "DBLookupComboBox2", "tNPROIZ", {"PROIZ", "NAME"});
    DBLookupComboBox3 = new tnomlookup(this, "DBLookupComboBox3", "tNETAJDV", {"ETAJ", "NAME"});
    // Undoes the user's pick: the box returns to the code of rec_ and the text field is not
    // touched. activated comes only from the user, so the setCurrentIndex inside setcode does not
    // call this again.
    connect(DBLookupComboBox1, &QComboBox::activated, this, [this] { DBLookupComboBox1->setcode(rec_.DV); });
    connect(DBLookupComboBox2, &QComboBox::activated, this, [this] { DBLookupComboBox2->setcode(rec_.PR); });
    connect(DBLookupComboBox3, &QComboBox::activated, this, [this] { DBLookupComboBox3->setcode(rec_.ET); });
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName("SpeedButton1");
    SpeedButton1->setText("...");
    connect(SpeedButton1, &QToolButton::clicked, this, &Tfdv::SpeedButton1Click);

    StockLabel = new QLabel(this);
    StockLabel->setObjectName("StockLabel");
    SiteLabel = new QLabel(this);
    SiteLabel->setObjectName("SiteLabel");
    FormulaLabel = new QLabel(this);
    FormulaLabel->setObjectName("FormulaLabel");
    HeightLabel = new QLabel(this);
    HeightLabel->setObjectName("HeightLabel");

    Button1 = new QPushButton(QString::fromUtf8("OK"), this);
    Button1->setObjectName("Button1");
    Button1->setDefault(true);
    Button2 = new QPushButton(QString::fromUtf8("Отказ"), this);
    Button2->setObjectName("Button2");
    Button3 = new QPushButton(QString::fromUtf8("Запас"), this);
    Button3->setObjectName("Button3");
    // The check runs once, when the dialog opens.
    Button3->setVisible(false);
    Button4 = new QPushButton(QString::fromUtf8("Данни дендробиометрия"), this);
    Button4->setObjectName("Button4");
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button3, &QPushButton::clicked, this, &Tfdv::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &Tfdv::Button4Click);

    auto label = [this](const char *text) { return new QLabel(QString::fromUtf8(text), this); };
    auto *grid = new QGridLayout;
    grid->addWidget(label("Отдел:"), 0, 0);
    grid->addWidget(Edit1, 0, 1);
    grid->addWidget(label("Подотдел:"), 0, 2);
    grid->addWidget(Edit2, 0, 3);
    grid->addWidget(label("Номер"), 0, 4);
    grid->addWidget(Edit3, 0, 5);
    // The label and the field take columns 0 and 1; the lookup, with its button if there is one,
    // spans the remaining four.
    const auto codeline = [&](int row, const char *text, QLineEdit *e, QWidget *lookup, QWidget *button) {
        grid->addWidget(label(text), row, 0);
        grid->addWidget(e, row, 1);
        auto *line = new QHBoxLayout;
        line->addWidget(lookup, 1);
        if (button)
            line->addWidget(button);
        grid->addLayout(line, row, 2, 1, 4);
    };
    codeline(1, "Дървесен вид", Edit4, DBLookupComboBox1, SpeedButton1);
    codeline(2, "Произход", Edit5, DBLookupComboBox2, nullptr);
    codeline(3, "Етаж", Edit7, DBLookupComboBox3, nullptr);
    struct tfield {
        const char *text;
        QLineEdit *edit;
    };
    const tfield fields[] = {
        {"Участие", Edit6},        {"Възраст", Edit8},
        {"Пълнота", Edit9},        {"Височина", Edit10},
        {"Бонитет", Edit11},       {"Диаметър", Edit12},
        {"Запас", Edit13},         {"Запас на ха", Edit14},
        {"Запас с клони", Edit15}, {"Метод на опр. на запаса", Edit16},
        {"Ползване", Edit17},      {"Ползване с клони", Edit18},
        {"Повреда", Edit19},       {"Степен на повреда", Edit20},
    };
    for (int i = 0; i < int(std::size(fields)); ++i) {
        // Three label and field pairs to a row, below the four rows already used. For i = 7 this
        // gives row 4 + 2 = 6 and column 1 * 2 = 2, with the field in column 3.
        const int row = 4 + i / 3, column = (i % 3) * 2;
        grid->addWidget(label(fields[i].text), row, column);
        grid->addWidget(fields[i].edit, row, column + 1);
    }
    for (int column : {1, 3, 5})
        grid->setColumnStretch(column, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Button4);
    buttons->addStretch();
    buttons->addWidget(Button3);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    for (QLabel *l : {StockLabel, SiteLabel, FormulaLabel, HeightLabel})
        layout->addWidget(l);
    layout->addStretch();
    layout->addLayout(buttons);

    Edit1->setText(fromwin(rec_.OTDEL));
    Edit2->setText(fromwin(rec_.POD));
    Edit3->setText(codetext(rec_.NUMBER));
    Edit4->setText(codetext(rec_.DV));
    Edit5->setText(codetext(rec_.PR));
    Edit7->setText(intext(rec_.ET));
    Edit6->setText(intext(rec_.U));
    Edit8->setText(intext(rec_.W));
    Edit9->setText(intext(rec_.P));
    Edit10->setText(decimaltext(rec_.H, 6, 1));
    Edit11->setText(intext(rec_.B));
    Edit12->setText(intext(rec_.D));
    Edit13->setText(intext(rec_.HOARD));
    Edit14->setText(intext(rec_.HOARDH));
    Edit15->setText(intext(rec_.HOARDK));
    Edit16->setText(intext(rec_.HOARDM));
    Edit17->setText(decimaltext(rec_.USAGE, 6, 0));
    Edit18->setText(intext(rec_.USAGEK));
    Edit19->setText(intext(rec_.DAMAGE));
    Edit20->setText(fromwin(rec_.DAMRANGE));
    DBLookupComboBox1->setcode(rec_.DV);
    DBLookupComboBox2->setcode(rec_.PR);
    DBLookupComboBox3->setcode(rec_.ET);

    // Comes last because the check reads the text fields and not rec_. It also gives inputs_ its
    // values before Button4 can be pressed.
    Button3Click();
}

QLineEdit *Tfdv::edit(const char *name)
{
    auto *e = new QLineEdit(this);
    e->setObjectName(name);
    // Values are written right-aligned in 6: room for them whole.
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QString(9, u'0')));
    return e;
}

// Starts from a copy of rec_, so values without an editable field, such as OTDEL, POD, XA and
// LAREA, come back unchanged.
trecdv Tfdv::record() const
{
    trecdv r = rec_;
    r.NUMBER = intof(Edit3);
    r.DV = intof(Edit4);
    r.PR = intof(Edit5);
    r.ET = intof(Edit7);
    r.U = intof(Edit6);
    r.W = intof(Edit8);
    r.P = intof(Edit9);
    r.H = decimalof(Edit10);
    r.B = intof(Edit11);
    r.D = intof(Edit12);
    r.HOARD = intof(Edit13);
    r.HOARDH = intof(Edit14);
    r.HOARDK = intof(Edit15);
    r.HOARDM = intof(Edit16);
    r.USAGE = decimalof(Edit17);
    r.USAGEK = intof(Edit18);
    r.DAMAGE = intof(Edit19);
    r.DAMRANGE = towin(Edit20->text());
    return r;
}

void Tfdv::Button3Click()
{
    tdvcheckinput in;
    in.dv = intof(Edit4);
    in.pr = intof(Edit5);
    in.h = decimalof(Edit10);
    in.u = intof(Edit6);
    in.hoardm = intof(Edit16);
    in.p = intof(Edit9);
    in.w = intof(Edit8);
    in.d = intof(Edit12);
    in.et = intof(Edit7);
    in.b = intof(Edit11);
    in.hoard = intof(Edit13);
    in.hoardh = intof(Edit14);
    in.hoardk = intof(Edit15);
    // These two have no field in the dialog, so they come from the record and not from a text.
    in.xa = rec_.XA;
    in.larea = rec_.LAREA;
    result_ = dvcheck(in);

    // Starts from an empty set, so nothing of an earlier check remains. The group and the two
    // tables come from the result, the rest from the values that were checked.
    inputs_ = tdvinputs{};
    inputs_.group = result_.group;
    inputs_.stocktable = result_.stocktable;
    inputs_.yieldtable = result_.yieldtable;
    inputs_.pr = in.pr;
    inputs_.p = in.p;
    inputs_.u = in.u;
    inputs_.w = in.w;
    inputs_.d = in.d;
    inputs_.h = in.h;

    StockLabel->setText(fromwin(result_.stocklabel));
    FormulaLabel->setText(fromwin(result_.formulalabel));
    SiteLabel->setText(fromwin(result_.sitelabel));
    HeightLabel->setText(fromwin(result_.heightlabel));
    // A mark stays until the dialog closes.
    colour(Edit10, result_.h);
    colour(Edit8, result_.w);
    colour(Edit11, result_.b);
    colour(Edit14, result_.hoardh);
    colour(Edit13, result_.hoard);
    colour(Edit15, result_.hoardk);
    colour(Edit6, result_.u);
}

void Tfdv::Button4Click()
{
    // Passes the values of the last check, not what has been typed into the fields since.
    showdvdialog(this, inputs_);
}

void Tfdv::SpeedButton1Click()
{
    // The chooser only shows the species; its choice is not taken over.
    std::string code = trimspaces(towin(Edit4->text())), second;
    choosenom(this, map_, 10, code, second);
}

void Tfdv::Edit4Exit()
{
    DBLookupComboBox1->setcode(intof(Edit4));
}

void Tfdv::Edit5Exit()
{
    DBLookupComboBox2->setcode(intof(Edit5));
}

void Tfdv::Edit7Exit()
{
    DBLookupComboBox3->setcode(intof(Edit7));
}

// Brings the lookup beside a code field in line with the typed code once the field is left. The
// event is passed on, because the line edit needs its own focus handling too.
bool Tfdv::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut) {
        if (watched == Edit4)
            Edit4Exit();
        else if (watched == Edit5)
            Edit5Exit();
        else if (watched == Edit7)
            Edit7Exit();
    }
    return QDialog::eventFilter(watched, event);
}

// Returns the one entry for this section, creating it at the first call. Later calls find it in
// the list, so applying and capturing work on the same object.
tformparams &Tfdv::placement()
{
    tcollection &list = paramslist();
    // The list holds other kinds of objects too; the cast gives null for those and they are
    // skipped.
    for (int32_t i = 0; i < list.count(); ++i)
        if (auto *p = dynamic_cast<tformparams *>(list.at<tbaseobj>(i)); p && p->section() == "fdv")
            return *p;
    return *new tformparams("fdv"); // the list owns it
}

void Tfdv::showEvent(QShowEvent *event)
{
    placement().apply(this);
    // The number can be entered only while it is missing: NUMBER 0 was written as an empty text
    // and leaves the field open, while NUMBER 5 locks it.
    Edit3->setEnabled(trimspaces(towin(Edit3->text())).empty());
    QDialog::showEvent(event);
}

void Tfdv::done(int result)
{
    // Taken on OK and on cancel alike, and before QDialog::done hides the window.
    placement().capture(this);
    QDialog::done(result);
}

// On a cancel rec is left untouched, so the caller can go on using it.
bool editdvrec(QWidget *owner, trecdv &rec, const tafile *map)
{
    Tfdv dialog(owner, rec, map);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    rec = dialog.record();
    return true;
}

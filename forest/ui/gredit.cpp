/*
 * Builds and runs the dialog that sets chosen codes on many sub-compartments or compartments at
 * once. The constructor creates a tgroupedit, lays out one field for each code parameter and fills
 * the lists beside them from tgroupedit::listrows; clicks on a list, the chooser button and
 * leaving a field keep field and list in step. "Редактирай" gathers the controls into a
 * tgreditrequest, passes it to tgroupedit::run and shows the message that comes back. The two
 * functions at the end return openers that run one variant of the form modally over a map file.
 */
#include "forest/ui/gredit.h"

#include "forest/ui/pickerlists.h"
#include "forest/ui/searchedit.h"
#include "foundation/ask.h"
#include "foundation/files.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/keyfilters.h"
#include "foundation/ui/params.h"
#include "foundation/utils.h"
#include "mapdoc/services/shellsvc.h"
#include "project/tables/dmdata.h"
#include "project/tables/dmnom.h"
#include "shell/projreg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace
{

// Joins a field of the form to its parameter. The widget number and the parameter index are
// independent: {3, 1, 8} builds Edit3 for parameter 1 and gives its list eight rows.
struct tcontrol {
    int edit;     // the number of the code field, EditN
    size_t param; // in greditparams(kind)
    int rows;     // rows the list shows
};

// The code fields in the order the form shows them.
const std::vector<tcontrol> podcontrols = {{3, 0, 9}, {4, 1, 13}, {5, 2, 10}, {6, 3, 8}};
// Parameter 1 (VT) is shown before parameter 0 (TU), so a position on the screen must not be used
// as an index into the codes. Parameter 3 has no list, and its row count of 0 goes unread.
const std::vector<tcontrol> otdelcontrols = {{3, 1, 8}, {7, 0, 8}, {8, 2, 8}, {9, 3, 0}};

// The code must stay in column 0: the click handler copies text(0) into the field and selectkey
// searches by it.
QTreeWidget *lookuplist(QWidget *parent, int number, int rows, const tgroupedit::tlistrows &items)
{
    auto *list = new QTreeWidget(parent);
    list->setObjectName(QString("DBLookupListBox%1").arg(number));
    list->setColumnCount(2);
    list->setHeaderHidden(true);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    for (const auto &[code, name] : items)
        new QTreeWidgetItem(list, {fromwin(code), fromwin(name)});
    list->resizeColumnToContents(0);
    list->header()->setStretchLastSection(true);
    const int row = list->fontMetrics().height() + 4;
    // The height is fixed from the font, so the list shows about the wanted number of rows. With a
    // font height of 16 and a frame of 1, nine rows give 20 * 9 + 2 + 2 = 184 pixels.
    list->setFixedHeight(row * rows + 2 * list->frameWidth() + 2);
    list->setMinimumWidth(260);
    return list;
}

} // namespace

Tfgredit::Tfgredit(QWidget *owner, tgreditkind kind, tafile *map, const tprojectplace &project,
                   const std::string &programfolder, bool writable)
    : QDialog(owner), map_(map)
{
    const bool pod = kind == tgreditkind::pod;
    // Must exist before the fields are built, because the loop below asks it for the rows of each
    // list.
    edit_ = std::make_unique<tgroupedit>(kind, project, programfolder, map, writable);
    // Points to a string literal, so it is still valid when the destructor uses it.
    section_ = pod ? "fgreditpod" : "fgreditotdel";
    setObjectName(pod ? "fgreditpod" : "fgreditotdel");
    setWindowTitle(QString::fromUtf8(pod ? "Групова редакция на параметри за подотдел"
                                         : "Групова редакция на параметри за отдел"));

    auto *RadioGroup1 = new QGroupBox(this);
    RadioGroup1->setObjectName("RadioGroup1");
    all_ = new QRadioButton(QString::fromUtf8("За всички"), RadioGroup1);
    all_->setObjectName("RadioGroup1_0");
    range_ = new QRadioButton(QString::fromUtf8("От отдел"), RadioGroup1);
    range_->setObjectName("RadioGroup1_1");
    all_->setChecked(true);
    Edit1 = new QLineEdit(RadioGroup1);
    Edit1->setObjectName("Edit1");
    Edit2 = new QLineEdit(RadioGroup1);
    Edit2->setObjectName("Edit2");
    for (QLineEdit *e : {Edit1, Edit2}) {
        addkeyfilter(e, kfDigit);
        e->setMaxLength(5);
        e->setFixedWidth(70);
    }
    auto *radios = new QGridLayout(RadioGroup1);
    radios->addWidget(all_, 0, 0, 1, 4);
    radios->addWidget(range_, 1, 0);
    radios->addWidget(Edit1, 1, 1);
    radios->addWidget(new QLabel(QString::fromUtf8("до отдел"), RadioGroup1), 1, 2);
    radios->addWidget(Edit2, 1, 3);
    radios->setColumnStretch(4, 1);

    CheckBox1 = new QCheckBox(QString::fromUtf8("Само за текущия файл"), this);
    CheckBox1->setObjectName("CheckBox1");
    CheckBox1->setChecked(true);

    const std::vector<tgreditparam> &params = greditparams(kind);
    // Sized in advance because the loop fills the entries by parameter index and not in screen
    // order.
    coupled_.resize(params.size());
    auto *grid = new QGridLayout;
    int cell = 0;
    for (const tcontrol &c : pod ? podcontrols : otdelcontrols) {
        tcoupled &k = coupled_[c.param];
        k.edit = new QLineEdit(this);
        k.edit->setObjectName(QString("Edit%1").arg(c.edit));
        k.edit->setFixedWidth(70);
        addkeyfilter(k.edit, kfDigit);
        auto *label = new QLabel(QString::fromUtf8(params[c.param].label), this);
        label->setBuddy(k.edit);
        auto *box = new QVBoxLayout;
        box->addWidget(label);
        auto *line = new QHBoxLayout;
        line->addWidget(k.edit);
        // Parameter 0 of the compartment form is the only one with a chooser button; on the other
        // form unitbutton_ stays null.
        if (!pod && c.param == 0) {
            unitbutton_ = new QToolButton(this);
            unitbutton_->setObjectName("SpeedButton1");
            unitbutton_->setText("...");
            line->addWidget(unitbutton_);
            connect(unitbutton_, &QToolButton::clicked, this, [this] { unitbutton(); });
        }
        line->addStretch();
        box->addLayout(line);
        // A parameter without a list leaves k.list null, which codeleft takes as nothing to
        // select.
        if (params[c.param].list) {
            k.list = lookuplist(this, c.edit, c.rows, edit_->listrows(c.param));
            box->addWidget(k.list);
            // The lambda holds a copy of the two pointers in k, so both must be set before it is
            // connected. The same goes for the editingFinished connection below.
            connect(k.list, &QTreeWidget::itemClicked, this, [this, k](QTreeWidgetItem *item) {
                if (item)
                    k.edit->setText(item->text(0));
            });
        }
        box->addStretch();
        // Two fields to a row: cell 0 goes to row 0, column 0 and cell 3 to row 1, column 1.
        grid->addLayout(box, cell / 2, cell % 2);
        connect(k.edit, &QLineEdit::editingFinished, this, [this, k] { codeleft(k); });
        ++cell;
    }

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(RadioGroup1);
    layout->addWidget(CheckBox1);
    layout->addLayout(grid);
    if (pod) {
        CheckBox2 = new QCheckBox(QString::fromUtf8("Натура 2000 за птици"), this);
        CheckBox2->setObjectName("CheckBox2");
        CheckBox3 = new QCheckBox(QString::fromUtf8("Натура 2000 за местообитание"), this);
        CheckBox3->setObjectName("CheckBox3");
        for (QCheckBox *b : {CheckBox2, CheckBox3}) {
            // The grey third state stands for "leave the column alone". Starting there means that
            // an untouched box changes nothing.
            b->setTristate(true);
            b->setCheckState(Qt::PartiallyChecked);
            layout->addWidget(b);
        }
    }
    Button2 = new QPushButton(QString::fromUtf8("Редактирай"), this);
    Button2->setObjectName("Button2");
    // Without this, Enter in one of the fields could press a button of the dialog and start the
    // edit.
    Button2->setAutoDefault(false);
    Button1 = new QPushButton(QString::fromUtf8("Изход"), this);
    Button1->setObjectName("Button1");
    Button1->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button2);
    buttons->addWidget(Button1);
    layout->addLayout(buttons);

    connect(all_, &QRadioButton::clicked, this, [this] { RadioGroup1Click(); });
    connect(range_, &QRadioButton::clicked, this, [this] { RadioGroup1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button1, &QPushButton::clicked, this, [this] { reject(); });
    RadioGroup1Click();
}

Tfgredit::~Tfgredit()
{
    // Runs however the form was closed, while the widget part of the object still exists and its
    // geometry can be read.
    pickerplacement(section_).capture(this);
}

void Tfgredit::showEvent(QShowEvent *event)
{
    pickerplacement(section_).apply(this);
    RadioGroup1Click();
    QDialog::showEvent(event);
}

void Tfgredit::RadioGroup1Click()
{
    const bool ranged = range_->isChecked();
    Edit1->setEnabled(ranged);
    Edit2->setEnabled(ranged);
}

// Compares the text exactly: key "5" marks a row whose code is "5" but not one whose code is "05".
// An empty or unknown key leaves the list with no selection.
void Tfgredit::selectkey(QTreeWidget *list, const QString &key)
{
    list->clearSelection();
    // The current item is dropped as well as the selection, so the row of the previous code does
    // not stay current when the new one is not found.
    list->setCurrentItem(nullptr);
    if (key.isEmpty())
        return;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (QTreeWidgetItem *item = list->topLevelItem(i); item->text(0) == key) {
            list->setCurrentItem(item);
            list->scrollToItem(item);
            return;
        }
}

// Makes the list follow a typed code. On the compartment form an emptied field also clears the
// selection, since selectkey gets an empty key.
void Tfgredit::codeleft(const tcoupled &c)
{
    if (!c.list)
        return;
    const QString key = c.edit->text().trimmed();
    // The sub-compartment form keeps the list as it was for an empty field.
    if (key.isEmpty() && edit_->kind() == tgreditkind::pod)
        return;
    selectkey(c.list, key);
}

void Tfgredit::unitbutton()
{
    // Only the compartment form connects this, and there parameter 0 has a list; selectkey relies
    // on that, as it does not test for null.
    tcoupled &unit = coupled_[0];
    // Carries the typed code into the chooser and the chosen one back. When the chooser returns
    // false the field keeps its text.
    std::string code = towin(unit.edit->text().trimmed()), second;
    if (!choosenom(this, map_, 1, code, second))
        return;
    unit.edit->setText(fromwin(code));
    selectkey(unit.list, unit.edit->text().trimmed());
}

tgreditrequest Tfgredit::request() const
{
    tgreditrequest r;
    // coupled_ is indexed by parameter, so the codes come out in the order that run expects,
    // whatever the screen order. Trimming is left to run.
    for (const tcoupled &c : coupled_)
        r.codes.push_back(towin(c.edit->text()));
    // A box that was not created counts as grey, so the compartment form sends -1 for both flags.
    auto state = [](const QCheckBox *b) {
        if (!b || b->checkState() == Qt::PartiallyChecked)
            return -1;
        return b->checkState() == Qt::Checked ? 1 : 0;
    };
    r.naturab = state(CheckBox2);
    r.naturah = state(CheckBox3);
    r.ranged = range_->isChecked();
    r.from = towin(Edit1->text());
    r.to = towin(Edit2->text());
    r.currentfile = CheckBox1->isChecked();
    return r;
}

void Tfgredit::Button2Click()
{
    // The outcome's message is the only part used here. When no row of the range is drawn in the
    // map file it is empty, and nothing is shown.
    const tgreditoutcome out = edit_->run(request());
    if (!out.message.empty())
        showmsg(out.message);
}

namespace
{

template <class T> void showgroupedit(tafile &map, QWidget *owner)
{
    // The national lists are looked up in the folder of the loaded nomenclature module or, without
    // one, in the program folder. Editing needs both the general permission and a project that is
    // being worked on.
    T_dmNom *nom = _dmNom();
    const std::string folder = nom ? nom->folder() : enginepath(programfolder());
    T form(owner, &map, projectplace(map), folder, editpermitted() && projectworking(map));
    form.exec();
}

} // namespace

void Tfgreditpod::groupeditpod(tafile &map, QWidget *owner)
{
    showgroupedit<Tfgreditpod>(map, owner);
}

void Tfgreditotdel::groupeditotdel(tafile &map, QWidget *owner)
{
    showgroupedit<Tfgreditotdel>(map, owner);
}

tforestforms::tshow greditpodform()
{
    pickerplacement("fgreditpod");
    // The cast gives null if the map window is not a QWidget; the form then opens without an
    // owner.
    return [](tmapwindow &owner, tafile &map, int32_t) {
        Tfgreditpod::groupeditpod(map, dynamic_cast<QWidget *>(&owner));
    };
}

tforestforms::tshow greditotdelform()
{
    pickerplacement("fgreditotdel");
    return [](tmapwindow &owner, tafile &map, int32_t) {
        Tfgreditotdel::groupeditotdel(map, dynamic_cast<QWidget *>(&owner));
    };
}

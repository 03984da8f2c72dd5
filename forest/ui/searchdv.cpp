/*
 * Shows the window of the species search: it gathers the criteria from the widgets, runs the
 * search object and lists what it found. Button3Click goes through criteria() to the search and
 * then showrows, which copies the found rows to the grid in their own order. A grid row number is
 * therefore an index into the search result, and Button2Click relies on that to open a card.
 * Marking works on the whole result, not on the selected row. The window runs its own event loop,
 * because it hides itself while a card is open.
 */
#include "forest/ui/searchdv.h"

#include "forest/ui/pickerlists.h"
#include "forest/ui/searchedit.h"
#include "forest/ui/textrows.h"
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/keyfilters.h"
#include "foundation/ui/params.h"
#include "foundation/utils.h"
#include "mapdoc/services/shellsvc.h"
#include "project/tables/dmnom.h"
#include "shell/cardsvc.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace
{

tformparams &placement()
{
    return pickerplacement("fSearchDV");
}

std::filesystem::path nomfolder()
{
    // The folder of the loaded nomenclature module comes first; the program folder serves when
    // there is no such module.
    if (T_dmNom *nom = _dmNom())
        return nativepath(nom->folder());
    return programfolder();
}

QWidget *widgetof(tmapwindow &owner)
{
    // The map window is handed over as an interface, so its widget is reached by a cross cast. An
    // owner that is no widget gives null, and the dialog then has no parent.
    return dynamic_cast<QWidget *>(&owner);
}

} // namespace

TfSearchDV::TfSearchDV(tmapwindow &owner, tafile &map)
    : TfSearchDV(owner, map, projectplace(map), nomfolder())
{
}

TfSearchDV::TfSearchDV(tmapwindow &owner, tafile &map, const tprojectplace &project,
                       const std::filesystem::path &nomfolder)
    : QDialog(widgetof(owner)), owner_(owner), map_(map), search_(project, nomfolder)
{
    setObjectName("fSearchDV");
    setWindowTitle(QString::fromUtf8("Търсене на подотдели"));
    build();
    // A failure here is reported and the window still opens; codes can be typed without the lists.
    // The species are filled first, so they stay if the cuttings cannot be read.
    try {
        fillcodes(*dvlist_, search_.species());
        const std::vector<tcodename> cuttings = search_.cuttings();
        fillcodes(*sech1list_, cuttings);
        fillcodes(*sech2list_, cuttings);
    } catch (const std::exception &e) {
        stdmsgdlg(e.what(), mtError, mbOK, 0);
    }
}

TfSearchDV::~TfSearchDV()
{
    // Runs while the window and its geometry still exist, as the base class is destroyed after
    // this body.
    placement().capture(this);
}

void TfSearchDV::build()
{
    auto *top = new QVBoxLayout(this);
    auto *group = new QGroupBox(QString::fromUtf8("Параметри"), this);
    auto *grid = new QGridLayout(group);
    auto edit = [&](const char *name, tkeyfilterkind kind) {
        auto *e = new QLineEdit(this);
        e->setObjectName(name);
        e->setMaximumWidth(80);
        addkeyfilter(e, kind);
        return e;
    };
    dvfield_ = edit("Edit1", kfDigit);
    dvlist_ = new QComboBox(this);
    dvlist_->setObjectName("ComboBox1");
    dvlist_->setMinimumWidth(220);
    auto *choose = new QPushButton("...", this);
    choose->setObjectName("Button1");
    choose->setFixedWidth(30);
    grid->addWidget(new QLabel(QString::fromUtf8("Дървесен вид"), this), 0, 0);
    grid->addWidget(dvfield_, 0, 1);
    grid->addWidget(dvlist_, 0, 2, 1, 3);
    grid->addWidget(choose, 0, 5);
    grid->setColumnStretch(4, 1);
    const char *captions[] = {"Участие от",  "Бонитет от",  "Възраст от",
                              "Диаметър от", "Височина от", "Сеч в % от"};
    // Six ranges in the order of rows_. The field names run on from Edit1: row 0 gets Edit2 and
    // Edit3, row 5 gets Edit12 and Edit13.
    for (int i = 0; i < 6; ++i) {
        trow &row = rows_[size_t(i)];
        row.box = new QCheckBox(QString::fromUtf8(captions[i]), this);
        row.box->setObjectName(QString("CheckBox%1").arg(i + 1));
        // Height, at index 4, is the one range that takes a decimal number.
        const tkeyfilterkind kind = i == 4 ? kfDecimal : kfDigit;
        row.low = edit(QString("Edit%1").arg(2 + 2 * i).toLatin1().constData(), kind);
        row.high = edit(QString("Edit%1").arg(3 + 2 * i).toLatin1().constData(), kind);
        connect(row.box, &QCheckBox::toggled, this, [this, i](bool on) { enablerow(rows_[size_t(i)], on); });
        // A new box is unticked and sends no toggled signal for that, so the fields are disabled
        // by hand to match it.
        enablerow(row, false);
        // The last range is not placed in the grid; it goes into the strip below, beside the two
        // cutting codes.
        if (i == 5)
            continue;
        grid->addWidget(row.box, i + 1, 0);
        grid->addWidget(row.low, i + 1, 1);
        grid->addWidget(new QLabel(QString::fromUtf8("до"), this), i + 1, 2);
        grid->addWidget(row.high, i + 1, 3);
    }
    top->addWidget(group);

    auto *strip = new QHBoxLayout;
    const trow &sech = rows_[5];
    strip->addWidget(sech.box);
    strip->addWidget(sech.low);
    strip->addWidget(new QLabel(QString::fromUtf8("до"), this));
    strip->addWidget(sech.high);
    sech1field_ = edit("Edit14", kfDigit);
    sech2field_ = edit("Edit15", kfDigit);
    sech1list_ = new QComboBox(this);
    sech1list_->setObjectName("ComboBox2");
    sech2list_ = new QComboBox(this);
    sech2list_->setObjectName("ComboBox3");
    for (auto [caption, field, list] :
         {std::tuple{"Сеч 1", sech1field_, sech1list_}, {"Сеч 2", sech2field_, sech2list_}}) {
        list->setMinimumWidth(150);
        strip->addSpacing(12);
        strip->addWidget(new QLabel(QString::fromUtf8(caption), this));
        strip->addWidget(field);
        strip->addWidget(list, 1);
    }
    top->addLayout(strip);

    grid_ = new QTableView(this);
    grid_->setObjectName("DBGrid1");
    std::vector<const char *> titles;
    // Titles are taken in column number order, which the texts of a found row have to follow too.
    for (int c = 0; c < dvcolumncount; ++c)
        titles.push_back(tdvsearch::title(tdvcolumn(c)));
    model_ = new ttextrowsmodel(titles, {dcSech, dcU, dcH, dcB, dcW, dcD, dcLarea}, this);
    grid_->setModel(model_);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 6);
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    top->addWidget(grid_, 1);
    new twheeltoarrows(grid_);

    menu_ = new QMenu(this);
    menu_->setObjectName("PopupMenu1");
    QAction *show = menu_->addAction(QString::fromUtf8("Покажи подотдел"));
    QAction *mark = menu_->addAction(QString::fromUtf8("Маркирай резултатите в графиката"));
    QAction *unmark = menu_->addAction(QString::fromUtf8("Размаркирай резултатите в графиката"));
    connect(show, &QAction::triggered, this, &TfSearchDV::Button2Click);
    connect(mark, &QAction::triggered, this, [this] { setmarks(true); });
    connect(unmark, &QAction::triggered, this, [this] { setmarks(false); });
    connect(grid_, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // The state is set each time the menu opens, because the number of rows changes with every
        // search.
        for (QAction *a : menu_->actions())
            a->setEnabled(model_->rowCount() > 0);
        menu_->popup(grid_->viewport()->mapToGlobal(at));
    });
    connect(grid_, &QAbstractItemView::doubleClicked, this, [this] { Button2Click(); });

    auto *buttons = new QHBoxLayout;
    auto *searchbutton = new QPushButton(QString::fromUtf8("Търсене"), this);
    searchbutton->setObjectName("Button3");
    auto *cardbutton = new QPushButton(QString::fromUtf8("Покажи подотдел"), this);
    cardbutton->setObjectName("Button2");
    auto *exitbutton = new QPushButton(QString::fromUtf8("Изход"), this);
    exitbutton->setObjectName("Button4");
    buttons->addWidget(searchbutton);
    buttons->addWidget(cardbutton);
    buttons->addStretch(1);
    buttons->addWidget(exitbutton);
    top->addLayout(buttons);
    connect(searchbutton, &QPushButton::clicked, this, &TfSearchDV::Button3Click);
    connect(cardbutton, &QPushButton::clicked, this, &TfSearchDV::Button2Click);
    // reject ends in the finished signal, which is what stops the loop in execute.
    connect(exitbutton, &QPushButton::clicked, this, &QDialog::reject);
    connect(choose, &QPushButton::clicked, this, &TfSearchDV::choosespecies);
    linkcode(*dvfield_, *dvlist_);
    linkcode(*sech1field_, *sech1list_);
    linkcode(*sech2field_, *sech2list_);

    // Enter walks the criteria in this order; the lists and the rest follow.
    std::vector<QWidget *> order = {dvfield_};
    for (const trow &row : rows_) {
        order.push_back(row.box);
        order.push_back(row.low);
        order.push_back(row.high);
    }
    for (QWidget *w :
         std::initializer_list<QWidget *>{sech1field_, sech2field_, searchbutton, cardbutton, exitbutton,
                                          grid_, dvlist_, choose, sech1list_, sech2list_})
        order.push_back(w);
    // setTabOrder places its second widget right after its first, so the chain is built pair by
    // pair from the front.
    for (size_t i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    resize(900, 560);
}

void TfSearchDV::enablerow(const trow &row, bool on)
{
    for (QLineEdit *field : {row.low, row.high}) {
        field->setEnabled(on);
        QPalette p = field->palette();
        // A closed field takes the dialog's button colour as its background, so it looks like part
        // of the surface.
        p.setColor(QPalette::Base, on ? QColor(Qt::white) : palette().color(QPalette::Button));
        field->setPalette(p);
    }
}

void TfSearchDV::fillcodes(QComboBox &combo, const std::vector<tcodename> &list)
{
    combo.clear();
    // The code is kept as item data, and linkcode and choosespecies find an item by it, not by its
    // position or name.
    for (const tcodename &item : list)
        combo.addItem(fromwin(item.name), qlonglong(item.code));
    // Qt selects the first item added to an empty list; -1 leaves the list blank until a code is
    // given.
    combo.setCurrentIndex(-1);
}

// Leaving the field sets the list to the code typed; choosing in the list
// writes its code into the field.
void TfSearchDV::linkcode(QLineEdit &field, QComboBox &combo)
{
    connect(&field, &QLineEdit::editingFinished, this, [&field, &combo] {
        // Codes are compared as numbers, so "007" finds the item with code 7. An empty field or an
        // unknown code blanks the list.
        const QString code = field.text().trimmed();
        combo.setCurrentIndex(code.isEmpty() ? -1 : combo.findData(code.toLongLong()));
    });
    // activated is sent for a choice by the user and not for setCurrentIndex, so the two handlers
    // do not set each other off.
    connect(&combo, &QComboBox::activated, this, [&field, &combo](int index) {
        field.setText(QString::number(combo.itemData(index).toLongLong()));
    });
}

void TfSearchDV::choosespecies()
{
    // Kind 10 is the tree species table. The second text is required by the call and is not used
    // here.
    std::string code = towin(dvfield_->text().trimmed()), second;
    if (!choosenom(this, &map_, 10, code, second))
        return;
    dvfield_->setText(fromwin(trimspaces(code)));
    // setText does not send editingFinished, so the handler in linkcode stays silent and the list
    // has to be set here as well.
    dvlist_->setCurrentIndex(dvlist_->findData(QString::fromStdString(trimspaces(code)).toLongLong()));
}

void TfSearchDV::showEvent(QShowEvent *event)
{
    // Runs before the base handler, and again when the window comes back after a card.
    placement().apply(this);
    QDialog::showEvent(event);
}

void TfSearchDV::execute()
{
    setWindowModality(Qt::ApplicationModal);
    // QDialog::exec would return as soon as Button2Click hides the window. This loop waits for
    // finished, which hide() does not send, so the search survives the visit to a card.
    QEventLoop loop;
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    show();
    loop.exec(QEventLoop::DialogExec);
}

tdvcriteria TfSearchDV::criteria() const
{
    tdvcriteria c;
    c.dv = towin(dvfield_->text());
    // The order must match rows_: the loop pairs them by index, and a swap would send one range's
    // limits to another. The texts go along even when the box is unticked; the flag tells the
    // search whether they count.
    trangecriterion *ranges[] = {&c.u, &c.b, &c.w, &c.d, &c.h, &c.sech};
    for (size_t i = 0; i < rows_.size(); ++i)
        *ranges[i] = {rows_[i].box->isChecked(), towin(rows_[i].low->text()), towin(rows_[i].high->text())};
    c.sech1 = towin(sech1field_->text());
    c.sech2 = towin(sech2field_->text());
    return c;
}

void TfSearchDV::Button3Click()
{
    try {
        search_.search(criteria());
    } catch (const std::exception &e) {
        // After a failure the old result is dropped too, so the grid does not show rows that
        // belong to other criteria.
        search_.clear();
        showrows();
        stdmsgdlg(e.what(), mtError, mbOK, 0);
        return;
    }
    showrows();
}

void TfSearchDV::showrows()
{
    std::vector<std::vector<std::string>> texts;
    for (const tdvfound &row : search_.rows())
        texts.push_back(row.texts);
    model_->setrows(std::move(texts));
    // The first row is made current so that the card button works straight after a search.
    if (model_->rowCount() > 0)
        grid_->selectRow(0);
    grid_->resizeColumnsToContents();
}

void TfSearchDV::Button2Click()
{
    // With nothing current the row is -1, so this covers an empty grid as well as an index beyond
    // the result.
    const int row = grid_->currentIndex().row();
    if (row < 0 || size_t(row) >= search_.rows().size())
        return;
    const tdvfound &found = search_.rows()[size_t(row)];
    // A card needs both parts of the number; when one is blank, or no card service is present, the
    // click does nothing.
    const std::string otdel = trimspaces(found.otdel), pod = trimspaces(found.pod);
    tcardservice *cards = cardservice();
    if (otdel.empty() || pod.empty() || !cards)
        return;
    hide();
    try {
        // The first part is padded on the left to five characters, so "12" gets three in front.
        cards->podotdelcard(owner_, map_, leftpad(otdel, 5), pod, "");
    } catch (const std::exception &e) {
        stdmsgdlg(e.what(), mtError, mbOK, 0);
    }
    show();
}

void TfSearchDV::setmarks(bool mark)
{
    if (search_.rows().empty())
        return;
    search_.markcontours(map_, mark);
}

std::function<void(tmapwindow &owner, tafile &map, int32_t page)> searchdvform()
{
    // Called for its effect: the section of this window is entered at start-up, before a window is
    // opened.
    placement();
    // A placement section of a search window the program does not build:
    // the settings file keeps it all the same.
    if (tcollection &list = paramslist(); [&] {
            // The list is searched first, so the section is not added when it is already there.
            for (int32_t i = 0; i < list.count(); ++i)
                if (auto *p = dynamic_cast<tformparams *>(list.at<tbaseobj>(i));
                    p && p->section() == "fSearch")
                    return false;
            return true;
        }())
        new tpageformparams("fSearch");
    // The page number is not used. execute blocks until the window is closed, so the form can live
    // on the stack.
    return [](tmapwindow &owner, tafile &map, int32_t) {
        TfSearchDV form(owner, map);
        form.execute();
    };
}

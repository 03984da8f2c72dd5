/*
 * Searches a cadastre's properties by the criteria typed into a dialog and lists them in a grid,
 * from which they can be marked in the drawing or opened in a card. search gathers the edits
 * through criteria, runs the statement under the wait box and hands the rows to showresults, which
 * turns codes into names through data_. Grid rows and results_ share one order, and editcurrent
 * goes back to results_ by row index. folder_, ekatte_ and file_ describe the map's current
 * cadastre and change together in zemlchanged, which also drops the old results.
 */
#include "cadastre/register/ui/searchall.h"

#include "cadastre/files/afilec.h"
#include "cadastre/register/cadformats.h"
#include "cadastre/register/dmcaddata.h"
#include "cadastre/register/ui/cardlinks.h"
#include "cadastre/register/ui/relax.h"
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/numtext.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/keyfilters.h"
#include "foundation/ui/msgdialog.h"
#include "foundation/ui/params.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/services/cadids.h"
#include "mapdoc/services/cadsvc.h"
#include "project/tables/dmnom.h"
#include "shell/ui/mapwinif.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace
{

QString w(std::string_view text)
{
    return fromwin(text);
}

// The folder keeps its last separator, of either kind: "a\b\c.dat" gives "a\b\", and a bare file
// name gives an empty string.
std::string folderof(const std::string &path)
{
    const size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

QLineEdit *codeedit(QWidget *parent, int length, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setMaxLength(length);
    e->setObjectName(name);
    e->setFixedWidth(60);
    return e;
}

QLineEdit *nameedit(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setReadOnly(true);
    e->setObjectName(name);
    e->setFocusPolicy(Qt::NoFocus);
    return e;
}

// Without the nomenclature picker a picker button does nothing and shows so.
QPushButton *pickerbutton(QWidget *parent, const char *name)
{
    auto *b = new QPushButton(QStringLiteral("..."), parent);
    b->setObjectName(name);
    b->setFixedWidth(24);
    // Push buttons in a dialog are auto-default, so without this Enter in an edit could press a
    // picker.
    b->setAutoDefault(false);
    b->setEnabled(bool(cadcards::nomenclaturepicker()));
    return b;
}

} // namespace

TfSearchALL::TfSearchALL(tmapchild &owner, tafile &map, T_dmCadData &data)
    : QDialog(&owner), owner_(owner), map_(map), data_(data)
{
    setWindowTitle(QStringLiteral("Търсене"));
    setObjectName("fSearchAll");
    // file_ is null when there is no current cadastre or it is of another class, and markresults
    // then does nothing. With no cadastre at all ekatte_ stays empty too, and search stops before
    // it runs a statement.
    file_ = dynamic_cast<cadfiles::tafilec *>(map.curcadastre);
    if (map.curcadastre) {
        folder_ = folderof(map.curcadastre->name());
        ekatte_ = map.curcadastre->zemlcode();
    }
    build();
}

TfSearchALL::~TfSearchALL() = default;

// Returns the first entry of the shared list that has this section, or a new one when none
// matches. showEvent applies it to the window and done captures the window into it.
tpageformparams &TfSearchALL::placement()
{
    tcollection &list = paramslist();
    for (int32_t i = 0; i < list.count(); ++i)
        if (auto *p = dynamic_cast<tpageformparams *>(list.at<tbaseobj>(i));
            p && p->section() == "fSearchAll")
            return *p;
    return *new tpageformparams("fSearchAll"); // the list owns it
}

// Creates the widgets and their connections but reads no table; the lists get their contents in
// showEvent. row is the running line of the criteria layout, and coderow moves it on by itself.
void TfSearchALL::build()
{
    auto *layout = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    layout->addWidget(PageControl1);
    auto *page = new QWidget(PageControl1);
    PageControl1->addTab(page, QStringLiteral("Търсене имот"));
    auto *pagelayout = new QVBoxLayout(page);

    auto *criteria = new QGroupBox(page);
    auto *g = new QGridLayout(criteria);
    pagelayout->addWidget(criteria);

    int row = 0;
    zemlcombo = new QComboBox(criteria);
    zemlcombo->setObjectName("zemlcombo");
    g->addWidget(new QLabel(QStringLiteral("Землище"), criteria), row, 0);
    g->addWidget(zemlcombo, row, 1, 1, 3);
    ++row;
    fromedit = codeedit(criteria, 17, "fromedit");
    toedit = codeedit(criteria, 17, "toedit");
    fromedit->setFixedWidth(120);
    toedit->setFixedWidth(120);
    addkeyfilter(fromedit, kfDot);
    addkeyfilter(toedit, kfDot);
    g->addWidget(new QLabel(QStringLiteral("Oт номер"), criteria), row, 0);
    g->addWidget(fromedit, row, 1);
    g->addWidget(new QLabel(QStringLiteral("До номер"), criteria), row, 2);
    g->addWidget(toedit, row, 3);
    ++row;

    // Adds one line of caption, code edit, optional picker button and optional name field. The
    // edit and shown parameters set the member pointers, so the members are valid only after the
    // call. A pickermode of 0 means no button; another value is passed on to the picker by pick.
    const auto coderow = [&](const QString &caption, QLineEdit *&edit, int length, const char *name,
                             QLineEdit **shown, const char *shownname, int pickermode) {
        edit = codeedit(criteria, length, name);
        g->addWidget(new QLabel(caption, criteria), row, 0);
        g->addWidget(edit, row, 1);
        if (pickermode) {
            QPushButton *b = pickerbutton(criteria, (std::string(name) + "picker").c_str());
            QLineEdit *e = edit;
            connect(b, &QPushButton::clicked, this, [this, e, pickermode] { pick(e, pickermode); });
            g->addWidget(b, row, 2);
        }
        if (shown) {
            *shown = nameedit(criteria, shownname);
            g->addWidget(*shown, row, 3);
        }
        ++row;
    };
    coderow(QStringLiteral("НТП"), ntpedit, 4, "ntpedit", &ntpname, "ntpname", 25);
    coderow(QStringLiteral("Нов НТП"), ntpnewedit, 4, "ntpnewedit", &ntpnewname, "ntpnewname", 2);
    coderow(QStringLiteral("Вид територия "), vtedit, 1, "vtedit", &vtname, "vtname", 3);
    coderow(QStringLiteral("Тр. предназнач."), vtnewedit, 1, "vtnewedit", &vtnewname, "vtnewname", 4);
    coderow(QStringLiteral("Вид на собств."), vsedit, 2, "vsedit", nullptr, nullptr, 0);
    vslist = new QComboBox(criteria);
    vslist->setObjectName("vslist");
    // coderow has already stepped row, so the list goes on row - 1 to stand beside its edit.
    g->addWidget(vslist, row - 1, 3);
    coderow(QStringLiteral("Начин на възст."), wastedit, 1, "wastedit", nullptr, nullptr, 0);
    wastlist = new QComboBox(criteria);
    wastlist->setObjectName("wastlist");
    g->addWidget(wastlist, row - 1, 3);
    coderow(QStringLiteral("Местност"), mesedit, 4, "mesedit", &mesname, "mesname", 7);
    coderow(QStringLiteral("Улица"), streetedit, 5, "streetedit", &streetname, "streetname", 6);
    coderow(QStringLiteral("Номер"), numberedit, 6, "numberedit", nullptr, nullptr, 0);
    oldnumberedit = codeedit(criteria, 30, "oldnumberedit");
    oldparceledit = codeedit(criteria, 30, "oldparceledit");
    oldquarteredit = codeedit(criteria, 10, "oldquarteredit");
    categoryedit = codeedit(criteria, 10, "categoryedit");
    g->addWidget(new QLabel(QStringLiteral("Стар пл. номер"), criteria), row, 0);
    g->addWidget(oldnumberedit, row, 1);
    g->addWidget(new QLabel(QStringLiteral("Стар парцел"), criteria), row, 2);
    g->addWidget(oldparceledit, row, 3);
    ++row;
    g->addWidget(new QLabel(QStringLiteral("Стар квартал"), criteria), row, 0);
    g->addWidget(oldquarteredit, row, 1);
    g->addWidget(new QLabel(QStringLiteral("Категория"), criteria), row, 2);
    g->addWidget(categoryedit, row, 3);
    ++row;
    datatypelist = new QComboBox(criteria);
    datatypelist->setObjectName("datatypelist");
    datatypelist->addItems(
        {QString(), QStringLiteral("Проектни"), QStringLiteral("Нормални"), QStringLiteral("Исторически")});
    g->addWidget(new QLabel(QStringLiteral("Тип на данните"), criteria), row, 0);
    g->addWidget(datatypelist, row, 1, 1, 2);

    // These edits hold codes: eventFilter limits what can be typed into them, and leavecode shows
    // the matching name or list entry once editing ends.
    for (QLineEdit *e : {ntpedit, ntpnewedit, vtedit, vtnewedit, vsedit, wastedit, mesedit, streetedit}) {
        e->installEventFilter(this);
        connect(e, &QLineEdit::editingFinished, this, [this, e] { leavecode(e); });
    }
    // numberedit gets the filter just for Enter to move on; its characters are not restricted.
    numberedit->installEventFilter(this);
    // The items begin with a code two characters wide, so left(2) is the code itself, " 5" for a
    // single 5. activated comes from the user's choice alone, so setCurrentIndex in leavecode does
    // not write back into the edit.
    connect(vslist, &QComboBox::activated, this,
            [this](int i) { vsedit->setText(vslist->itemText(i).left(2)); });
    connect(wastlist, &QComboBox::activated, this,
            [this](int i) { wastedit->setText(wastlist->itemText(i).left(1).trimmed()); });
    // Since activated ignores changes made by code, fillzemls can select the current entry without
    // switching the cadastre or clearing the results.
    connect(zemlcombo, &QComboBox::activated, this, [this](int i) { zemlchanged(i); });

    grid = new QTableWidget(page);
    grid->setObjectName("grid");
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    grid->verticalHeader()->setDefaultSectionSize(20);
    new twheeltoarrows(grid);
    markaction = new QAction(QStringLiteral("Маркирай резултатите в графиката"), grid);
    unmarkaction = new QAction(QStringLiteral("Размаркирай резултатите в графиката"), grid);
    grid->addAction(markaction);
    grid->addAction(unmarkaction);
    connect(markaction, &QAction::triggered, this, [this] { markresults(1); });
    connect(unmarkaction, &QAction::triggered, this, [this] { markresults(0); });
    connect(grid, &QTableWidget::currentCellChanged, this, [this] { currentrowchanged(); });
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this] { editcurrent(); });
    pagelayout->addWidget(grid, 1);
    countlabel = new QLabel(page);
    countlabel->setObjectName("countlabel");
    pagelayout->addWidget(countlabel);

    auto *buttons = new QHBoxLayout;
    searchbutton = new QPushButton(QStringLiteral("Търсене"), this);
    editbutton = new QPushButton(QStringLiteral("Редакция"), this);
    exitbutton = new QPushButton(QStringLiteral("Изход"), this);
    searchbutton->setObjectName("searchbutton");
    editbutton->setObjectName("editbutton");
    // No row is current yet; currentrowchanged enables the button later.
    editbutton->setEnabled(false);
    buttons->addWidget(searchbutton);
    buttons->addWidget(editbutton);
    buttons->addStretch();
    buttons->addWidget(exitbutton);
    layout->addLayout(buttons);
    connect(searchbutton, &QPushButton::clicked, this, [this] { search(); });
    connect(editbutton, &QPushButton::clicked, this, [this] { editcurrent(); });
    connect(exitbutton, &QPushButton::clicked, this, &QDialog::reject);
    resize(820, 640);
}

// Watches key presses in the code edits and in numberedit. Returning true swallows the key, false
// lets the edit handle it. Enter moves along the criteria; a printable character that is not
// allowed is refused with a message.
bool TfSearchALL::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    auto *edit = qobject_cast<QLineEdit *>(watched);
    if (!edit)
        return QDialog::eventFilter(watched, event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        // Along the criteria in the order the user fills them.
        const std::vector<QLineEdit *> chain = {ntpedit,  ntpnewedit, vtedit,     vtnewedit,    vsedit,
                                                wastedit, streetedit, numberedit, oldnumberedit};
        QLineEdit *next = nullptr;
        // mesedit is not in the chain: Enter in wastedit goes past it straight to streetedit, and
        // Enter in mesedit leads to streetedit as well.
        if (edit == mesedit) {
            next = streetedit;
        } else {
            // The bound stops one short of the end, since the last edit has no successor to move
            // to.
            for (size_t i = 0; i + 1 < chain.size(); ++i)
                if (chain[i] == edit)
                    next = chain[i + 1];
        }
        if (next) {
            // The Enter is swallowed below and never reaches the edit, so the code is resolved
            // here. A second call when the focus leaves gives the same result.
            leavecode(edit);
            next->setFocus();
            return true;
        }
        return QDialog::eventFilter(watched, event);
    }
    if (edit == numberedit)
        return false;
    const QString text = key->text();
    // Keys without text, such as the arrows, and Ctrl shortcuts go through to the edit.
    if (text.isEmpty() || key->modifiers() & Qt::ControlModifier)
        return false;
    const QChar c = text.front();
    // 8 and 27 are Backspace and Escape, which do carry a text. A blank is accepted in streetedit
    // alone.
    const bool accepted = c.isDigit() || c == QChar(8) || c == QChar(27) || (edit == streetedit && c == u' ');
    if (accepted || c.category() == QChar::Other_Control)
        return false;
    // The message comes up before the edit has seen the key, so the focus is set again afterwards
    // and true keeps the character out.
    okbeep();
    showmsg(std::string("Полето не може да садържа стойности букви или символи!"_w));
    edit->setFocus();
    return true;
}

// Resolves the code in one edit: a name field is filled by a table lookup, while vsedit and
// wastedit select their list entry instead. An empty or unknown code empties the name or the
// selection. Other edits, such as numberedit, match no branch and stay as they are.
void TfSearchALL::leavecode(QLineEdit *edit)
{
    const std::string typed = trimblanks(towin(edit->text()));
    const auto named = [&](QLineEdit *shown, const char *table, const char *key, const std::string &code,
                           const char *result, bool withcode) {
        const std::string name = code.empty() ? std::string() : data_.lookup(table, key, code, result);
        shown->setText(name.empty() ? QString() : withcode ? w(code + "  " + name) : w(name));
    };
    if (edit == ntpedit || edit == ntpnewedit) {
        // The edit keeps what was typed; the name is that of the full code.
        const std::string code = typed.empty() ? std::string() : padright(typed, 4).substr(0, 4);
        // The lookup key has its blanks turned into zeros: a typed "12" is padded to four
        // characters and looked up as "1200".
        std::string full = code;
        for (char &ch : full)
            if (ch == ' ')
                ch = '0';
        named(edit == ntpedit ? ntpname : ntpnewname, edit == ntpedit ? "tNntp" : "tNntpnew", "NTP", full,
              "NAME", true);
    } else if (edit == vtedit || edit == vtnewedit) {
        named(edit == vtedit ? vtname : vtnewname, edit == vtedit ? "tNVT" : "tNvtnew", "VT", typed, "NAME",
              true);
    } else if (edit == vsedit) {
        // The code is widened to two characters to line up with the list built in filllists, where
        // a typed 5 has to match an item starting with " 5". An index of -1 clears the selection.
        const QString code = typed.empty() ? QString() : w(padleft(typed, 2));
        vsedit->setText(code);
        const int at = code.isEmpty() ? -1 : vslist->findText(code, Qt::MatchStartsWith);
        vslist->setCurrentIndex(at);
    } else if (edit == wastedit) {
        const QString code = w(typed);
        // The blank after the code stops a prefix match: "1" must not select an item that begins
        // with "10".
        const int at =
            code.isEmpty() ? -1 : wastlist->findText(code + QStringLiteral(" "), Qt::MatchStartsWith);
        wastlist->setCurrentIndex(at);
    } else if (edit == mesedit) {
        named(mesname, "tNomME", "MES", typed, "IME", false);
    } else if (edit == streetedit) {
        // The code is widened to five characters and written back, so the edit, the lookup and the
        // later search use the same form.
        const std::string code = typed.empty() ? std::string() : padleft(typed, 5);
        streetedit->setText(w(code));
        named(streetname, "tNomUl", "NOMUL", code, "ulime", false);
    }
}

// Loads the two code lists from the nomenclature tables. Without the nomenclature both stay empty,
// and the codes can still be typed.
void TfSearchALL::filllists()
{
    vslist->clear();
    wastlist->clear();
    T_dmNom *nom = _dmNom();
    if (!nom)
        return;
    if (db::Table *t = nom->table("tNVS")) {
        // The loop moves the table's current record, which other users of the table may rely on,
        // so its number is kept and restored. When it is 0 or can't be found again, the table goes
        // to its first record.
        const uint32_t keep = t->recno();
        for (t->first(); !t->eof(); t->next()) {
            std::string code = trimspaces(t->asstring("VS"));
            // One-character codes get a leading blank, so that each code taken from the item's
            // first two characters fits what leavecode looks for.
            if (code.size() == 1)
                code = " " + code;
            vslist->addItem(w(code + "  |  " + t->asstring("NAME")));
        }
        if (keep == 0 || !t->moveto(keep))
            t->first();
    }
    if (db::Table *t = nom->table("tNzem")) {
        const uint32_t keep = t->recno();
        for (t->first(); !t->eof(); t->next())
            wastlist->addItem(w(trimspaces(t->asstring("NOMER")) + "  |  " + t->asstring("NAME")));
        if (keep == 0 || !t->moveto(keep))
            t->first();
    }
    // A combo box selects its first item when it is filled from empty; -1 removes that, so no code
    // appears chosen before the user picks one.
    vslist->setCurrentIndex(-1);
    wastlist->setCurrentIndex(-1);
}

void TfSearchALL::fillzemls()
{
    zemlcombo->clear();
    const tafileccollection &files = map_.cadastres();
    // One item is added per file without skipping, because zemlchanged uses the combo index as the
    // index into the map's files. A file without a current zeml shows just its code.
    for (int32_t i = 0; i < files.count(); ++i) {
        ::tafilec *f = files.at(i);
        std::string name;
        if (auto *c = dynamic_cast<cadfiles::tafilec *>(f); c && c->currentzeml())
            name = c->currentzeml()->name;
        zemlcombo->addItem(w(f->zemlcode() + " " + name));
        if (f == map_.curcadastre)
            zemlcombo->setCurrentIndex(i);
    }
}

// Switches the whole map, not just this window, to the chosen cadastre. The members taken from it
// in the constructor are set again, and data_ is pointed at the new folder and code so that later
// lookups read the right tables.
void TfSearchALL::zemlchanged(int index)
{
    const tafileccollection &files = map_.cadastres();
    if (index < 0 || index >= files.count())
        return;
    ::tafilec *chosen = files.at(index);
    map_.curcadastre = chosen;
    file_ = dynamic_cast<cadfiles::tafilec *>(chosen);
    folder_ = folderof(chosen->name());
    ekatte_ = chosen->zemlcode();
    data_.SetDirEknm(folder_, ekatte_);
    // The old rows must go: markresults would look their numbers up in the new file under the new
    // ekatte_.
    clearresults();
}

// The lists and the saved placement are loaded on the first show alone, so showing the window
// again keeps the criteria and results.
void TfSearchALL::showEvent(QShowEvent *event)
{
    if (!shownonce_) {
        shownonce_ = true;
        countlabel->hide();
        filllists();
        clearresults();
        fillzemls();
        placement().apply(this, PageControl1);
    }
    QDialog::showEvent(event);
}

// Both the exit button and Escape arrive here through reject, so this is where the placement is
// captured, before the dialog hides.
void TfSearchALL::done(int result)
{
    placement().capture(this, PageControl1);
    QDialog::done(result);
}

// The texts go over as typed, without trimming, converted to the Windows code page.
tpropertycriteria TfSearchALL::criteria() const
{
    tpropertycriteria c;
    const auto t = [](const QLineEdit *e) { return towin(e->text()); };
    c.fromnumber = t(fromedit);
    c.tonumber = t(toedit);
    c.ntp = t(ntpedit);
    c.ntpnew = t(ntpnewedit);
    c.vt = t(vtedit);
    c.vtnew = t(vtnewedit);
    c.vs = t(vsedit);
    c.wast = t(wastedit);
    c.mes = t(mesedit);
    c.street = t(streetedit);
    c.number = t(numberedit);
    c.oldnumber = t(oldnumberedit);
    c.oldparcel = t(oldparceledit);
    c.oldquarter = t(oldquarteredit);
    c.category = t(categoryedit);
    using tdatatype = tpropertycriteria::tdatatype;
    // The indexes follow the order of the items added in build. The blank first item and no
    // selection leave the datatype at its default.
    switch (datatypelist->currentIndex()) {
    case 1:
        c.datatype = tdatatype::project;
        break;
    case 2:
        c.datatype = tdatatype::normal;
        break;
    case 3:
        c.datatype = tdatatype::historic;
        break;
    default:
        break;
    }
    return c;
}

// Empties the rows and the grid together, so that no grid row outlives its entry in results_. The
// explicit call at the end turns off the buttons and actions even when the grid sends no change of
// cell.
void TfSearchALL::clearresults()
{
    results_.clear();
    grid->clear();
    grid->setRowCount(0);
    grid->setColumnCount(0);
    currentrowchanged();
}

void TfSearchALL::search()
{
    clearresults();
    const tpropertycriteria c = criteria();
    // Decides the column set in showresults; it is taken from the same criteria as the statement,
    // so the two agree.
    const bool former = c.formerplan();
    if (ekatte_.empty())
        return;
    const tsearchstatement statement = propertysearch(ekatte_, c);
    // The worker uses this copy and the local rows, so it touches neither the window's members nor
    // its widgets.
    const std::string folder = folder_;
    std::vector<tfoundproperty> rows;
    try {
        runwithwaitbox(this, QStringLiteral("Търсене на имоти"),
                       [&rows, &folder, &statement] { rows = runpropertysearch(folder, statement); });
    } catch (const std::exception &e) {
        // The district's tables could not be read; the message says why.
        showmsg(std::string("Грешка "_w) + e.what());
        return;
    }
    // Reached only after the wait box has returned without an exception; a failed search leaves
    // the grid empty as cleared above.
    results_ = std::move(rows);
    showresults(former);
}

void TfSearchALL::showresults(bool former)
{
    const QStringList plain = {QStringLiteral("Номер на имот"),
                               QStringLiteral("Площ в кв. м"),
                               QStringLiteral("Адрес"),
                               QStringLiteral("НТП"),
                               QStringLiteral("Ново НТП"),
                               QStringLiteral("Вид територия"),
                               QStringLiteral("Нов начин на тр. ползв."),
                               QStringLiteral("Име на местност"),
                               QStringLiteral("Вид собственост"),
                               QStringLiteral("Начин на възст."),
                               QStringLiteral("Тип на данните")};
    const QStringList plan = {QStringLiteral("Номер"),           QStringLiteral("Площ"),
                              QStringLiteral("Адрес"),           QStringLiteral("НТП"),
                              QStringLiteral("Нов НТП"),         QStringLiteral("Вид територия"),
                              QStringLiteral("Предназначение"),  QStringLiteral("Местност"),
                              QStringLiteral("Вид собственост"), QStringLiteral("Начин на възстановяване"),
                              QStringLiteral("Тип на данните"),  QStringLiteral("Стар парцел"),
                              QStringLiteral("Стар квартал")};
    const QStringList &captions = former ? plan : plain;
    grid->setColumnCount(int(captions.size()));
    grid->setHorizontalHeaderLabels(captions);
    grid->setRowCount(int(results_.size()));
    // Row r of the grid is entry r of results_, and editcurrent depends on that. Sorting the grid
    // on its own would open the wrong property.
    for (int r = 0; r < int(results_.size()); ++r) {
        const tfoundproperty &p = results_[size_t(r)];
        const std::string street = data_.lookup("tNomUl", "NOMUL", p.nomul, "ulime");
        // A street of blanks counts as none, and the house number is added only if it isn't blank.
        // The literal is in the Windows code page because the cell passes through w later.
        std::string address = trimblanks(street).empty() ? std::string() : street;
        if (!trimblanks(p.nom).empty())
            address += " \xB9 " + p.nom;
        // The order must match both caption lists. There are 13 cells: the plain layout has 11
        // captions and shows the first 11, while the former plan also shows the parcel and the
        // quarter.
        const std::vector<std::string> cells = {
            cadidstr(0, true, p.nomke),
            doubletostr(p.plost, 1, 2),
            address,
            former ? p.ntp : data_.lookup("tNntp", "NTP", p.ntp, "NAME"),
            data_.lookup("tNntpnew", "NTP", p.ntpnew, "NAME"),
            data_.lookup("tNVT", "VT", p.vt, "NAME"),
            data_.lookup("tNvtnew", "VT", p.vtnew, "NAME"),
            data_.lookup("tNomME", "MES", p.mes, "IME"),
            data_.lookup("tNVS", "VS", p.vs, "NAME"),
            data_.lookup("tNzem", "NOMER", p.wast, "NAME"),
            p.nomke == 0 ? std::string() : datatypename(p.datatype),
            p.parcel,
            p.kw,
        };
        for (int col = 0; col < grid->columnCount(); ++col) {
            auto *item = new QTableWidgetItem(w(cells[size_t(col)]));
            if (col == 1)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grid->setItem(r, col, item);
        }
    }
    grid->resizeColumnsToContents();
    // Selecting the first row is done after the cells exist, since currentrowchanged reads the
    // text of the first one.
    if (!results_.empty())
        grid->setCurrentCell(0, 0);
    const size_t n = results_.size();
    countlabel->setText(n == 1 ? QStringLiteral("Намерен e 1 запис")
                               : QStringLiteral("Намерени са %1 записа").arg(qulonglong(n)));
    countlabel->show();
    currentrowchanged();
}

// Sets hasresult_ and what depends on it. A row counts as a result only if its first cell has
// text, and editing also needs a registered property card.
void TfSearchALL::currentrowchanged()
{
    const QTableWidgetItem *first =
        grid->rowCount() > 0 && grid->currentRow() >= 0 ? grid->item(grid->currentRow(), 0) : nullptr;
    hasresult_ = first && !first->text().isEmpty();
    editbutton->setEnabled(hasresult_ && bool(cadcards::propertycard()));
    markaction->setEnabled(hasresult_);
    unmarkaction->setEnabled(hasresult_);
}

// Works on all the results, not just the current row: a mark of 1 selects their contours, another
// value deselects them.
void TfSearchALL::markresults(int mark)
{
    if (!file_ || !hasresult_)
        return;
    const int row = grid->currentRow();
    for (const tfoundproperty &p : results_) {
        tcontour *contour = nullptr;
        // Numbers with a building part are passed over, and so are properties for which the file
        // finds no contour.
        if (nomkebuilding(p.nomke) == 0 &&
            file_->findpropertycontour(ekatte_, nomkeregion(p.nomke), nomkeproperty(p.nomke), contour) &&
            contour)
            contour->selected = mark == 1 ? 1 : 0;
    }
    grid->setCurrentCell(row, 0);
}

// Opens the nomenclature picker for one edit and takes over its code and name. The mode comes from
// the edit's coderow call in build.
void TfSearchALL::pick(QLineEdit *edit, int32_t mode)
{
    const cadcards::tpickeropener &picker = cadcards::nomenclaturepicker();
    if (!picker)
        return;
    const std::string typed = trimblanks(towin(edit->text()));
    struct ttarget {
        QLineEdit *edit, *shown;
        const char *table, *key;
        bool trimmed, onchange;
    };
    // trimmed strips the blanks from the code before it goes into the edit; onchange leaves the
    // edit and its name alone if the same code is picked again.
    const ttarget targets[] = {
        {ntpedit, ntpname, "tNntp", "NTP", true, false},
        {ntpnewedit, ntpnewname, "tNntpnew", "NTP", false, false},
        {vtedit, vtname, "tNVT", "VT", false, true},
        {vtnewedit, vtnewname, "tNvtnew", "VT", true, true},
        {streetedit, streetname, "tNomUl", "NOMUL", false, true},
        {mesedit, mesname, "tNomME", "MES", false, true},
    };
    const ttarget *t = nullptr;
    for (const ttarget &candidate : targets)
        if (candidate.edit == edit)
            t = &candidate;
    if (!t)
        return;
    // The picker opens on the code in the edit.
    db::Table *table = data_.table(t->table);
    // The tables of data_ come first and the common nomenclature is the fallback. If neither has
    // the table, the picker still opens, without being positioned.
    if (!table && _dmNom())
        table = _dmNom()->table(t->table);
    if (table && !typed.empty()) {
        std::string key = typed;
        if (edit == streetedit)
            key = padleft(typed, 5);
        try {
            // A code that isn't found puts the table back on the record kept here, so the failed
            // seek doesn't decide where the picker opens.
            const uint32_t keep = table->recno();
            if (!table->findkey({key}) && keep != 0)
                table->moveto(keep);
        } catch (const std::exception &) {
            // A code its table cannot seek leaves it where it was.
        }
    }
    std::string code, name;
    if (!picker(this, mode, file_, std::string(), code, name))
        return;
    // The comparison ignores outer blanks: with "3" typed, a picked "3 " is no change.
    if (t->onchange && trimblanks(code) == typed)
        return;
    edit->setText(w(t->trimmed ? trimblanks(code) : code));
    // setText does not emit editingFinished, so leavecode won't run for the new code and the
    // picker's name is shown directly.
    t->shown->setText(w(name));
}

void TfSearchALL::editcurrent()
{
    const cadcards::tcardopener &open = cadcards::propertycard();
    const int row = grid->currentRow();
    // A double click comes here as well, whatever the state of the edit button, so the opener and
    // the row are checked again.
    if (!open || !hasresult_ || row < 0 || row >= int(results_.size()))
        return;
    const int64_t nomke = results_[size_t(row)].nomke;
    // Only numbers that stand for a property can open the card; other rows are ignored without a
    // message.
    if (!cadreg::isproperty(nomke))
        return;
    // The window stays up under the modal card: hiding it would end its own modal run.
    try {
        open(this, std::to_string(nomke), file_);
    } catch (const std::exception &e) {
        showmsg(std::string("Грешка "_w) + e.what());
    }
}

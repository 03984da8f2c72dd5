/*
 * Fills two read-only lists for one sub-compartment card, the tree species and the future
 * composition, and runs the add, delete and edit commands on their rows. pages() has to come
 * first, since it builds the models, grids and buttons that the rest works on. show() then keeps
 * the card row in row_, which the later commands read, and loads both lists through the data
 * module's queries. A command takes the current row from the model, passes a copy through a dialog
 * where one is needed, stores it through a tcardedit and reloads both lists, so the grids show
 * what the tables hold and not what was typed.
 */
#include "forest/ui/podspecies.h"

#include "forest/ui/dv.h"
#include "forest/ui/futcomp.h"
#include "forest/ui/insmethod.h"
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/listsel.h"
#include "foundation/numtext.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "platform/db/sql.h"
#include "project/tables/dmnom.h"
#include "shell/projreg.h"
#include "shell/ui/mainform.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace
{

QStringList titles(std::initializer_list<const char *> texts)
{
    QStringList list;
    for (const char *t : texts)
        list << QString::fromUtf8(t);
    return list;
}

// Gives the display name of a nomenclature code, or an empty cell text when the nomenclature
// module is not there.
QString nomname(std::string_view component, int32_t code)
{
    const T_dmNom *nom = _dmNom();
    return nom ? fromwin(nom->codename(component, code)) : QString();
}

QString field(const tdmquery &q, std::string_view name)
{
    return fromwin(q.asstring(name));
}

// The query on the project's table of the suffix, rows of the compartment
// (right-aligned in 5) and the sub-compartment by NUMBER; false when either
// is blank.
bool openrows(tdmquery &q, const std::string &code, const char *suffix, const std::string &otdel,
              const std::string &pod)
{
    // Checked before the query is touched, so on a blank key it stays as it was and the caller
    // returns with its list unchanged.
    if (trimspaces(otdel).empty() || trimspaces(pod).empty())
        return false;
    q.close();
    // A table name cannot be a bound parameter, so it is joined from the project code and the
    // suffix and quoted as an identifier; the key values are bound.
    q.setsql("select * from " + db::quoteidentifier(code + suffix) +
             " where OTDEL = :otdel and POD = :pod order by NUMBER");
    // Trimming first makes the width independent of how the caller padded the value: both "12" and
    // " 12" end as three spaces and "12". The sub-compartment is bound exactly as passed.
    q.setparam(":otdel", padwith(trimspaces(otdel), 5, " "));
    q.setparam(":pod", pod);
    q.open();
    return true;
}

QTableView *newgrid(QWidget *parent, const char *name, QAbstractItemModel *model)
{
    auto *grid = new QTableView(parent);
    grid->setObjectName(name);
    grid->setModel(model);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    return grid;
}

QPushButton *newbutton(QWidget *parent, const char *name, const char *text, bool enabled)
{
    auto *b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(name);
    b->setEnabled(enabled);
    return b;
}

// The list with its three buttons under it.
QWidget *newpage(QWidget *parent, QTableView *grid, QPushButton *add, QPushButton *remove, QPushButton *edit)
{
    auto *page = new QWidget(parent);
    grid->setParent(page);
    add->setParent(page);
    remove->setParent(page);
    edit->setParent(page);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addWidget(edit);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(grid);
    layout->addLayout(buttons);
    return page;
}

// Falls back to the first row when the grid has no current one, and gives -1 for an empty list or
// no grid. The model's record() answers -1 with null, which is how the commands notice that there
// is nothing to work on.
int currentrow(const QTableView *grid)
{
    const QModelIndex i = grid ? grid->currentIndex() : QModelIndex();
    return i.isValid() ? i.row() : (grid && grid->model()->rowCount() > 0 ? 0 : -1);
}

} // namespace

tpodspecies::tpodspecies(T_DMData *data) : data_(data) {}

T_DMData *tpodspecies::data() const
{
    return data_ ? data_ : DMData();
}

// The window is looked up at each call, because the grid may be placed in its final window only
// after pages() has returned.
QWidget *tpodspecies::owner() const
{
    return DBGrid1 ? DBGrid1->window() : nullptr;
}

std::vector<std::pair<QString, QWidget *>> tpodspecies::pages(QWidget *parent)
{
    // The titles are matched to the cell texts by position alone: the 17 here must keep the order
    // in which setdv() appends its 17 texts, and the five below that of setfuturemembers(). A
    // column added or moved in one place has to be changed in the other.
    dvmodel_ = new tpodlistmodel<trecdv>(
        titles({"Дървесен вид", "Етаж", "Участие", "Произход", "Възраст", "Височина", "Пълнота", "Бонитет",
                "Диаметър", "Запас", "Запас/ха", "Метод...", "Запас с клони", "Ползване", "Ползване с клони",
                "Степен на повреда", "Повреда"}),
        parent);
    comodel_ = new tpodlistmodel<trecco>(
        titles({"Дървесен вид", "Участие", "Бонитет", "Площ в ха", "Схема на залесяване"}), parent);
    DBGrid1 = newgrid(parent, "DBGrid1", dvmodel_);
    DBGrid2 = newgrid(parent, "DBGrid2", comodel_);
    // Adding and deleting rows come with the editable row.
    Button7 = newbutton(parent, "Button7", "Нов", false);
    Button8 = newbutton(parent, "Button8", "Изтриване", false);
    Button9 = newbutton(parent, "Button9", "Редакция", true);
    Button10 = newbutton(parent, "Button10", "Нов", false);
    Button12 = newbutton(parent, "Button12", "Изтриване", false);
    Button11 = newbutton(parent, "Button11", "Редакция", true);
    // The button is the context object, so the connection ends with it; the lambda holds a bare
    // this, so this object must live as long as the buttons can be clicked.
    QObject::connect(Button7, &QPushButton::clicked, Button7, [this] { Button7Click(); });
    QObject::connect(Button8, &QPushButton::clicked, Button8, [this] { Button8Click(); });
    QObject::connect(Button10, &QPushButton::clicked, Button10, [this] { Button10Click(); });
    QObject::connect(Button12, &QPushButton::clicked, Button12, [this] { Button12Click(); });
    QObject::connect(Button9, &QPushButton::clicked, Button9, [this] { Button9Click(); });
    QObject::connect(Button11, &QPushButton::clicked, Button11, [this] { Button11Click(); });
    QObject::connect(DBGrid1, &QTableView::doubleClicked, DBGrid1, [this] { Button9Click(); });
    QObject::connect(DBGrid2, &QTableView::doubleClicked, DBGrid2, [this] { Button11Click(); });
    return {{QString::fromUtf8("Дървесен вид"), newpage(parent, DBGrid1, Button7, Button8, Button9)},
            {QString::fromUtf8("Бъдещ състав"), newpage(parent, DBGrid2, Button10, Button12, Button11)}};
}

void tpodspecies::show(const tpodcardrow &row)
{
    // Kept before anything is loaded, since the commands and reopen() take their keys, map and
    // editability from it.
    row_ = row;
    // Both the row and the general permission must allow it. The two "Редакция" buttons are not
    // switched here, so the dialogs can still be opened on a card that is not editable.
    const bool adding = row.editable && editpermitted();
    for (QPushButton *b : {Button7, Button8, Button10, Button12})
        if (b)
            b->setEnabled(adding);
    try {
        setdv(row.otdel, row.pod);
        setfuturemembers(row.otdel, row.pod);
    } catch (const std::exception &e) {
        showmsg(e.what());
    }
}

void tpodspecies::setdv(const std::string &otdel, const std::string &pod)
{
    T_DMData *dm = data();
    tdmquery *q = dm ? dm->query("qDV") : nullptr;
    if (!q || !openrows(*q, dm->code(), "dv.dbf", otdel, pod))
        return;
    // Rows are gathered here and handed to the model only after the whole read, so an exception on
    // the way leaves the former list on screen.
    std::vector<std::pair<QStringList, trecdv>> rows;
    for (; !q->eof(); q->next()) {
        trecdv rec;
        readtrecdv(rec, q);
        QStringList texts;
        // One text for each column, in title order. The GetText calls take no row argument, so
        // they belong inside the loop, while the query stands on this record.
        texts << nomname("tNDV", rec.DV) << nomname("tNETAJDV", rec.ET) << field(*q, "U")
              << nomname("tNPROIZ", rec.PR) << fromwin(dm->qDVWGetText()) << fromwin(dm->qDVHGetText())
              << fromwin(dm->qDVPGetText()) << field(*q, "B") << fromwin(dm->qDVDGetText())
              << field(*q, "HOARD") << field(*q, "HOARDH") << field(*q, "HOARDM") << field(*q, "HOARDK")
              << field(*q, "USAGE") << field(*q, "USAGEK") << field(*q, "DAMRANGE")
              << nomname("tNPOVREDI", rec.DAMAGE);
        rows.emplace_back(texts, rec);
    }
    if (dvmodel_) {
        // The model reset drops the grid's current index, so the first row is made current again
        // below; after each reload the selection is back at the top.
        dvmodel_->setrows(std::move(rows));
        DBGrid1->resizeColumnsToContents();
        if (DBGrid1 && dvmodel_->rowCount() > 0)
            DBGrid1->setCurrentIndex(dvmodel_->index(0, 0));
    }
}

// Works as setdv() does, on the composition table and with five columns.
void tpodspecies::setfuturemembers(const std::string &otdel, const std::string &pod)
{
    T_DMData *dm = data();
    tdmquery *q = dm ? dm->query("qCO") : nullptr;
    if (!q || !openrows(*q, dm->code(), "co.dbf", otdel, pod))
        return;
    std::vector<std::pair<QStringList, trecco>> rows;
    for (; !q->eof(); q->next()) {
        trecco rec;
        readtrecco(rec, q);
        QStringList texts;
        texts << nomname("tNDV", rec.DV) << field(*q, "U") << field(*q, "B") << field(*q, "AR")
              << field(*q, "SHEMAL");
        rows.emplace_back(texts, rec);
    }
    if (comodel_) {
        comodel_->setrows(std::move(rows));
        DBGrid2->resizeColumnsToContents();
        if (DBGrid2 && comodel_->rowCount() > 0)
            DBGrid2->setCurrentIndex(comodel_->index(0, 0));
    }
}

bool tpodspecies::editspecies(trecdv &rec)
{
    const trecdv *current = dvmodel_ ? dvmodel_->record(currentrow(DBGrid1)) : nullptr;
    if (!current)
        return false;
    cleartrecdv(rec);
    rec = *current;
    // These two come from the card row, not from the species record, and must follow the copy,
    // which would overwrite them.
    rec.XA = row_.xa;
    rec.LAREA = row_.larea;
    return editdvrec(owner(), rec, row_.map);
}

bool tpodspecies::editcomposition(trecco &rec)
{
    const trecco *current = comodel_ ? comodel_->record(currentrow(DBGrid2)) : nullptr;
    if (!current)
        return false;
    cleartrecco(rec);
    rec = *current;
    return editcorec(owner(), rec, row_.map);
}

// Built anew for each command, so it takes the project place, map and working flag as they are at
// that moment.
tcardedit tpodspecies::editor() const
{
    T_DMData *dm = data();
    const tprojectplace place = dm ? cardplace(*dm) : tprojectplace{};
    return tcardedit(place, row_.map, row_.map ? projectworking(*row_.map) : row_.editable);
}

// Reloads by the keys kept in row_ and leaves the buttons as show() set them.
void tpodspecies::reopen()
{
    try {
        setdv(row_.otdel, row_.pod);
        setfuturemembers(row_.otdel, row_.pod);
    } catch (const std::exception &e) {
        showmsg(e.what());
    }
}

namespace
{

// Runs a storing command and turns its exception into a message. It then returns normally, so the
// caller goes on to reopen().
template <class F> void storing(F &&change)
{
    try {
        change();
    } catch (const std::exception &e) {
        showmsg(std::string("Промените не са записани: "_w) + e.what());
    }
}

// The numbers are in display order, so the position from currentrow() is also an index into this
// list; insertplan() is given both.
template <class trec> std::vector<int32_t> numbers(const tpodlistmodel<trec> &rows)
{
    std::vector<int32_t> list;
    for (int i = 0; i < rows.rowCount(); ++i)
        list.push_back(rows.record(i)->NUMBER);
    return list;
}

} // namespace

void tpodspecies::Button7Click()
{
    int32_t method = 0;
    // The insertion method is asked for only when there is a list and the card has a
    // sub-compartment; cancelling that question ends the command with nothing changed.
    if (!dvmodel_ || trimspaces(row_.pod).empty() || !askinsmethod(owner(), method))
        return;
    // The plan is made before the dialog opens, so the new record already carries its number
    // there. With an empty list the position passed is -1.
    const tinsertplan plan = insertplan(method, numbers(*dvmodel_), currentrow(DBGrid1));
    trecdv rec;
    cleartrecdv(rec);
    rec.OTDEL = row_.otdel;
    rec.POD = row_.pod;
    rec.NUMBER = plan.number;
    if (!editdvrec(owner(), rec, row_.map))
        return;
    // The key is set again after the dialog, so the row is stored under the card's own compartment
    // and sub-compartment whatever the dialog left in these fields.
    rec.OTDEL = row_.otdel;
    rec.POD = row_.pod;
    storing([&] { editor().insertdv(rec, plan); });
    reopen();
}

void tpodspecies::Button8Click()
{
    const trecdv *current = dvmodel_ ? dvmodel_->record(currentrow(DBGrid1)) : nullptr;
    if (!current)
        return;
    // Copied out because current points into the model's rows, which reopen() replaces.
    const int32_t number = current->NUMBER;
    storing([&] { editor().deletedv(row_.otdel, row_.pod, number); });
    reopen();
}

void tpodspecies::Button9Click()
{
    const trecdv *current = dvmodel_ ? dvmodel_->record(currentrow(DBGrid1)) : nullptr;
    if (!current)
        return;
    // Taken before the dialog, which works on a separate copy: the update gets the number the row
    // had in the list, even if rec.NUMBER comes back different.
    const int32_t number = current->NUMBER;
    trecdv rec;
    if (!editspecies(rec))
        return;
    rec.OTDEL = row_.otdel;
    rec.POD = row_.pod;
    storing([&] { editor().updatedv(rec, number); });
    reopen();
}

// The same steps as Button7Click(), with the plan made from the composition list and its own
// current row.
void tpodspecies::Button10Click()
{
    int32_t method = 0;
    if (!comodel_ || trimspaces(row_.pod).empty() || !askinsmethod(owner(), method))
        return;
    const tinsertplan plan = insertplan(method, numbers(*comodel_), currentrow(DBGrid2));
    trecco rec;
    cleartrecco(rec);
    rec.OTDEL = row_.otdel;
    rec.POD = row_.pod;
    rec.NUMBER = plan.number;
    if (!editcorec(owner(), rec, row_.map))
        return;
    rec.OTDEL = row_.otdel;
    rec.POD = row_.pod;
    storing([&] { editor().insertco(rec, plan); });
    reopen();
}

void tpodspecies::Button12Click()
{
    const trecco *current = comodel_ ? comodel_->record(currentrow(DBGrid2)) : nullptr;
    if (!current)
        return;
    const int32_t number = current->NUMBER;
    storing([&] { editor().deleteco(row_.otdel, row_.pod, number); });
    reopen();
}

// Also reached by a double click on the composition grid. As with the species, a cancelled dialog
// returns before anything is stored or reloaded.
void tpodspecies::Button11Click()
{
    const trecco *current = comodel_ ? comodel_->record(currentrow(DBGrid2)) : nullptr;
    if (!current)
        return;
    const int32_t number = current->NUMBER;
    trecco rec;
    if (!editcomposition(rec))
        return;
    rec.OTDEL = row_.otdel;
    rec.POD = row_.pod;
    storing([&] { editor().updateco(rec, number); });
    reopen();
}

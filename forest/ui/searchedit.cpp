/*
 * Lets the user pick a code from a nomenclature table and, for two kinds, change the project's own
 * rows. A kind number selects the table and its texts; tsearchedit does the work on the table,
 * TfSearchEdit shows it and sends its commands through guarded, and choosenom opens the window and
 * returns the choice. The table belongs to a data module, and its current record is the choice, so
 * grid and table must stay on the same row. Inserts and updates go through SQL on the project
 * folder, after which the record is looked up again.
 */
#include "forest/ui/searchedit.h"

#include "forest/ui/pickerlists.h"
#include "forest/ui/tehnuch.h"
#include "forest/ui/zemledit.h"
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/numtext.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/keyfilters.h"
#include "foundation/ui/params.h"
#include "foundation/utils.h"
#include "platform/db/dbf.h"
#include "project/tables/dmdata.h"
#include "project/tables/dmnom.h"
#include "project/ui/wordprint.h"
#include "shell/ui/mainform.h"
#include "shell/ui/mapwinif.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

#include <array>

namespace
{

// nomkind uses the kind as an index, so an entry's place must equal its first number. The first
// flag sends the lookup to the project's tables instead of the nomenclature ones, as for kinds 1
// and 11; the last flag shows the search strip. The captions begin with a space because they are
// joined straight to the words before them.
constexpr std::array<tnomkind, nomkindcount> kinds = {{
    {0, false, "tNGS", "GS", " горски стопанства"_w, "ngs.rtf", false},
    {1, true, "tTU", "TU", " горско-стопански участъци"_w, "nltu.rtf", false},
    {2, false, "tNVP", "VP", " вид подотдел"_w, "nvp.rtf", false},
    {3, false, "tNSECH", "SECH", " вид сеч"_w, "nsech.rtf", false},
    {4, false, "tNKLAS", "KLAS", " стопански класове"_w, "nstopkl.rtf", false},
    {5, false, "tNMESTO", "MESTORASTE", " месторастене"_w, "nmesto.rtf", false},
    {6, false, "tNPRED", "PRED", " предназначения"_w, "predn.rtf", false},
    {7, false, "tNPPOD", "PODG", " почвоподготовка"_w, "pochvopod.rtf", false},
    {8, false, "tNOSS", "OSS", " вид основна скала"_w, "oskala.rtf", false},
    {9, false, "tNPOCHVA", "POCHVA", " вид почва"_w, "poch.rtf", false},
    {10, false, "tNDV", "DV", " дървесен вид"_w, "ndv.rtf", false},
    {11, true, "tZE", "ZEML", " землища"_w, "nzeml.rtf", false},
    {12, false, "tNZEML", "EKNM", " землища"_w, "nzemls.rtf", true},
    {13, false, "tNN2kH", "COD", " зони за местообитание по натура 2000"_w, "nn2kh.rtf", true},
    {14, false, "tNN2kB", "COD", " зони за птици по натура 2000"_w, "nn2kb.rtf", true},
    {15, false, "tnnatob", "MESTOOB", " местообитание"_w, "mestoob.rtf", true},
    {16, false, "tNVT", "VT", " вид територия"_w, "vidter.rtf", true},
    {17, false, "tNVG", "VG", " вид гори"_w, "vidgori.rtf", true},
    {18, false, "tNVS", "VS", " вид собственост"_w, "vidsobs.rtf", true},
    {19, false, "tNCELZA", "CEL", " цел на произв."_w, "celproizv.rtf", true},
    {20, false, "tNSMES", "SMES", " смесване"_w, "smesvane.rtf", true},
    {21, false, "tNVIDERO", "EROZIA", " вид ерозия"_w, "vid_erozia.rtf", true},
    {22, false, "tNPASHA", "PASHA", " паша"_w, "pasha.rtf", true},
    {23, false, "tNBOG", "BOG", " богатство"_w, "bogatstvo.rtf", true},
    {24, false, "tNEROZIA", "EROZIA", " ерозия"_w, "erozia.rtf", true},
    {25, false, "tNVL", "VLAGA", " влажност"_w, "vlajnost.rtf", true},
    {26, false, "tNDEPTH", "DEPTH", " дълбочина"_w, "depth.rtf", true},
    {27, false, "tNKAMEN", "KAMEN", " каменливост"_w, "kamenlivost.rtf", true},
    {28, false, "tNMEHSAST", "SASTAV", " мех. състав"_w, "meh_sust.rtf", true},
    {29, false, "tNSTROEJ", "STROEJ", " строеж"_w, "stroej.rtf", true},
    {30, false, "tNSAST", "SAST", " състояние"_w, "state.rtf", true},
    {31, false, "tNRELEF", "RELEF", " релеф"_w, "relef.rtf", true},
    {32, false, "tNIZL", "IZL", " изложение"_w, "izl.rtf", true},
    {33, false, "tNPODPOAS", "PODPOAS", " подпояс"_w, "podpoas.rtf", true},
    {34, false, "tNOBLAST", "OBLAST", " област"_w, "oblast.rtf", true},
    {35, false, "tnvidd", "VIDD", " вид дивеч"_w, "vid_divech.rtf", true},
}};

const char *const placementsection = "fSearchEdit";

// A field as the chooser hands it back: numbers without their padding.
std::string fieldtext(const db::Table &t, int field)
{
    // A null number and a null text both come back as an empty text.
    if (t.isnull(field))
        return {};
    const db::FieldType type = t.fields()[size_t(field)].type;
    std::string text = t.asstring(field);
    return type == db::FieldType::Numeric || type == db::FieldType::Float ? trimspaces(text) : text;
}

// A text matched as the beginning of a value: LIKE's wildcards in it stand
// for themselves.
std::string prefixpattern(std::string_view text)
{
    std::string pattern;
    for (char c : text) {
        // The backslash is escaped too, as it is the escape character named in the search
        // statement. The text a_b becomes a\_b%, which matches values beginning with a_b and not
        // those beginning with axb.
        if (c == '\\' || c == '%' || c == '_')
            pattern += '\\';
        pattern += c;
    }
    return pattern + "%";
}

// The data module opens the project read-only while editing is not allowed;
// the permission is asked again, as it may have gone since.
bool refusedreadonly(const db::Table *table)
{
    // A missing table counts as refused. The message is shown here, so callers just return.
    if (editpermitted() && table && !table->readonly())
        return false;
    showmsg("Записът не може да бъде променен: таблицата е само за четене."_w);
    return true;
}

} // namespace

const tnomkind *nomkind(int32_t kind)
{
    // A number outside the table gives null, which tsearchedit takes as a kind without a table.
    return kind >= 0 && kind < nomkindcount ? &kinds[size_t(kind)] : nullptr;
}

// ---- tsearchedit

tsearchedit::tsearchedit(const tnomsources &sources, int32_t kind, const std::string &code)
    : sources_(sources), kind_(kind), def_(nomkind(kind))
{
    // The object stays usable without a table: it counts 0 records, has nothing to choose and
    // refuses to sort or edit.
    if (!def_)
        return;
    // Either data module may be absent; the table is then null, the same as for an unknown kind.
    if (def_->project)
        table_ = sources_.data ? sources_.data->table(def_->component) : nullptr;
    else
        table_ = sources_.nom ? sources_.nom->table(def_->component) : nullptr;
    if (!table_)
        return;
    // Kept before sortby or search can change the order, because the table outlives this window
    // and restoreindex has to give it back as it was.
    remembered_ = table_->indexname();
    positionon(code);
}

bool tsearchedit::positionon(const std::string &key)
{
    // findkey works through the index in force, so without one there is nothing to look in.
    if (!table_ || table_->indexname().empty())
        return false;
    try {
        return table_->findkey({trimspaces(key)});
    } catch (const db::Error &) {
        // A code that does not fit the key finds nothing.
        return false;
    }
}

std::string tsearchedit::caption() const
{
    return std::string("Избор на"_w) + (def_ ? std::string(def_->suffix) : std::string());
}

std::string tsearchedit::printtitle() const
{
    return std::string("Списък на"_w) + (def_ ? std::string(def_->suffix) : std::string());
}

std::string tsearchedit::printfile() const
{
    return def_ ? std::string(def_->printfile) : std::string();
}

bool tsearchedit::searchvisible() const
{
    return def_ && def_->search;
}

tnomactions tsearchedit::actions() const
{
    tnomactions a;
    a.ok = a.cancel = true;
    // The list prints through the reports' table print, into the map's folder.
    a.print = sources_.map && wordprinter();
    // Changing rows from the buttons and the menu is for the project's land districts, kind 11.
    // Units, kind 1, are edited by a double click when the window belongs to a map.
    a.insert = a.edit = a.remove = a.changenom = kind_ == 11;
    return a;
}

std::string tsearchedit::recordcounttext() const
{
    return std::string("Бр. записи "_w) + std::to_string(table_ ? table_->recordcount() : 0);
}

bool tsearchedit::chosen(std::string &code, std::string &second) const
{
    // The first two fields are the answer, so a table with fewer cannot give one. On false both
    // outputs keep what they held.
    if (!table_ || table_->empty() || table_->fields().size() < 2)
        return false;
    code = fieldtext(*table_, 0);
    second = fieldtext(*table_, 1);
    return true;
}

bool tsearchedit::sortby(std::string_view field)
{
    if (!table_)
        return false;
    // A table can be ordered just by a field that has an index tag of the same name. For other
    // columns nothing changes and the result is false.
    for (const std::string &tag : table_->tags())
        if (cp1251::sametext(tag, field)) {
            table_->setindex(tag);
            return true;
        }
    return false;
}

void tsearchedit::restoreindex()
{
    // The index is set again only if it differs, so closing a window that was not sorted leaves
    // the table alone.
    if (table_ && table_->indexname() != remembered_)
        table_->setindex(remembered_);
}

tsearchedit::tsearch tsearchedit::search(const std::string &ekatte, const std::string &name)
{
    const std::string code = trimspaces(ekatte);
    const std::string ime = trimspaces(name);
    // Two blank fields are no search: the row stays where it is and no message appears.
    if (kind_ != 12 || (code.empty() && ime.empty()))
        return tsearch::nothing;
    db::Database base(nativepath(sources_.programfolder.empty() ? std::string(".") : sources_.programfolder));
    std::string sql = "SELECT EKNM FROM " + db::quoteidentifier("nzeml.dbf") + " WHERE ";
    // Both conditions match beginnings: a code typed as 68 finds those that start with 68. With
    // both fields filled a row has to meet both.
    if (!code.empty())
        sql += "UPPER(EKNM) LIKE UPPER(?) ESCAPE '\\'";
    if (!code.empty() && !ime.empty())
        sql += " AND ";
    if (!ime.empty())
        sql += "UPPER(IME) LIKE UPPER(?) ESCAPE '\\'";
    db::Query q(base, sql);
    // Parameters are numbered in the order the conditions were written. With both texts the name
    // is parameter 2; with the name alone it is parameter 1.
    int position = 1;
    if (!code.empty())
        q.bind(position++, prefixpattern(code));
    if (!ime.empty())
        q.bind(position++, prefixpattern(ime));
    // The first row is enough, as the aim is to move the grid to a match and not to list the
    // matches.
    if (!q.step()) {
        showmsg("Няма намерени записи."_w);
        return tsearch::notfound;
    }
    const std::string found = q.asstring(0);
    if (table_) {
        // findkey searches the index in force, so the table has to be ordered by EKNM before the
        // code is looked up. The order stays until the user sorts again or the window closes.
        if (!cp1251::sametext(table_->indexname(), "EKNM"))
            sortby("EKNM");
        table_->findkey({found});
    }
    return tsearch::found;
}

int32_t tsearchedit::proposednumber()
{
    tprojectsql sql(sources_.project);
    db::Query q(sql.database(), "SELECT MAX(ZEML) FROM " + sql.table("ze"));
    // MAX over an empty table still returns one row, holding null, so the first number is 1. With
    // 14 as the highest number the proposal is 15.
    return q.step() && !q.isnull(0) ? int32_t(q.asinteger(0)) + 1 : 1;
}

bool tsearchedit::newdistrict(const tzemleditor &edit)
{
    // The permission is checked before the dialog opens, so the user does not fill in a row that
    // cannot be saved.
    if (kind_ != 11 || refusedreadonly(table_))
        return false;
    trecze rec;
    cleartrecze(rec);
    // Just a proposal: what is inserted is the number in rec after the dialog, and nothing is
    // written if the dialog is cancelled.
    rec.ZEML = std::to_string(proposednumber());
    if (!edit(rec, false))
        return false;
    tprojectsql sql(sources_.project);
    db::Query q(sql.database(), "INSERT INTO " + sql.table("ze") + " (ZEML, NAME, EKNM) VALUES (?, ?, ?)");
    q.bind(1, int64_t(valint(rec.ZEML)));
    q.bind(2, rec.NAME);
    q.bind(3, rec.EKNM);
    q.exec();
    // The row was added through SQL, not through the open table, so the table is moved to it for
    // the grid to show.
    positionon(rec.ZEML);
    return true;
}

bool tsearchedit::editrow(const tzemleditor &zeml, const tuniteditor &unit)
{
    // Two kinds have an editor, the land districts (11) and the units (1); the rest end here.
    if (!table_ || table_->empty() || (kind_ != 11 && kind_ != 1))
        return false;
    if (refusedreadonly(table_))
        return false;
    if (kind_ == 11) {
        trecze rec;
        // The record is cleared first and then filled from the table's current row, which is the
        // row selected in the grid.
        cleartrecze(rec);
        readtrecze(rec, table_);
        // Kept before the dialog gets the record, because the update and the lookup after it both
        // need the number the row has in the table.
        const std::string number = rec.ZEML;
        // The row is there, so its number stays, with or without an EKATTE.
        if (!zeml(rec, true))
            return false;
        tprojectsql sql(sources_.project);
        db::Query q(sql.database(),
                    "UPDATE " + sql.table("ze") + " SET ZEML = ?, NAME = ?, EKNM = ? WHERE ZEML = ?");
        // The old number is written back as it is. A new number has to reach the sub-compartments
        // as well, and that is the work of renumber.
        q.bind(1, int64_t(valint(number)));
        q.bind(2, rec.NAME);
        q.bind(3, rec.EKNM);
        q.bind(4, int64_t(valint(number)));
        q.exec();
        positionon(number);
        return true;
    }
    if (kind_ == 1) {
        trectu rec;
        cleartrectu(rec);
        readtrectu(rec, table_);
        const int32_t number = rec.TU;
        // Kept for comparison: a dialog closed with OK writes nothing if the name differs by outer
        // spaces alone.
        const std::string before = rec.NAME;
        // A unit without a name is a row all the same: it gets one here.
        if (!unit(rec, true) || trimspaces(rec.NAME) == trimspaces(before))
            return false;
        tprojectsql sql(sources_.project);
        db::Query q(sql.database(), "UPDATE " + sql.table("tu") + " SET TU = ?, NAME = ? WHERE TU = ?");
        q.bind(1, int64_t(number));
        q.bind(2, rec.NAME);
        q.bind(3, int64_t(number));
        q.exec();
        // Looked up by number, which the update leaves alone, so the same unit is current
        // afterwards.
        positionon(std::to_string(number));
        return true;
    }
    return false;
}

bool tsearchedit::deletedistrict()
{
    if (kind_ != 11 || !table_ || table_->empty())
        return false;
    // Both texts are read before the question, which names the row about to go.
    const std::string number = fieldtext(*table_, table_->fieldindex("ZEML"));
    const std::string name = table_->asstring("NAME");
    if (showmsgdlg(std::string("Сигурни ли сте че искате да изтриете записа за землище "_w) + number + " " +
                       name + "?",
                   mtConfirmation, mbYesNo, 0) != mrYes)
        return false;
    // A district that sub-compartments still refer to must stay, or their ZEML would name a
    // missing row. This is checked after the user has confirmed.
    if (tprojectsql(sources_.project).hasrow("po", "ZEML", valint(number))) {
        showmsg("Записът не може да бъде изтрит."_w);
        return false;
    }
    // The data module opens the project read-only while editing is not allowed.
    if (table_->readonly()) {
        showmsg("Записът не може да бъде изтрит: таблицата е само за четене."_w);
        return false;
    }
    // Deleted through the open table, unlike inserts and updates, so it acts on the current record
    // and needs no lookup by number.
    table_->remove();
    return true;
}

bool tsearchedit::renumber(const trenumberer &ask)
{
    if (kind_ != 11 || !table_ || table_->empty() || refusedreadonly(table_))
        return false;
    const std::string old = fieldtext(*table_, table_->fieldindex("ZEML"));
    // The dialog starts from the present number and changes this copy; the old one is still needed
    // to find the rows.
    std::string number = old;
    if (!ask(number, table_->asstring("NAME")))
        return false;
    tprojectsql sql(sources_.project);
    // Both tables or neither: sub-compartments must not name a district
    // number the district table lacks.
    db::Transaction transaction(sql.database());
    // The same statement runs on both tables. Going from 3 to 7, the sub-compartments with ZEML 3
    // get 7 first, then the district itself.
    for (const char *suffix : {"po", "ze"}) {
        db::Query q(sql.database(), "UPDATE " + sql.table(suffix) + " SET ZEML = ? WHERE ZEML = ?");
        q.bind(1, int64_t(valint(number)));
        q.bind(2, int64_t(valint(old)));
        q.exec();
    }
    // Reached after both updates have run; an exception in either leaves the method before the
    // commit.
    transaction.commit();
    positionon(number);
    return true;
}

// ---- TfSearchEdit

TfSearchEdit::TfSearchEdit(QWidget *owner, const tnomsources &sources, int32_t kind, const std::string &code,
                           bool ownerismap)
    : QDialog(owner), ownerismap_(ownerismap)
{
    setObjectName("fSearchEdit");
    setWindowTitle(QString::fromUtf8("Избор на"));
    model_ = new ttablemodel(this);

    strip_ = new QWidget(this);
    strip_->setObjectName("SearchPanel");
    ekatte_ = new QLineEdit(strip_);
    ekatte_->setObjectName("Edit1");
    name_ = new QLineEdit(strip_);
    name_->setObjectName("Edit2");
    searchbutton_ = new QPushButton(QString::fromUtf8("Търсене"), strip_);
    searchbutton_->setObjectName("SearchButton");
    // A dialog makes its buttons react to Enter by default. This is switched off here and for the
    // buttons below, so Enter in a field does not press one of them.
    searchbutton_->setAutoDefault(false);
    auto *striplayout = new QHBoxLayout(strip_);
    striplayout->setContentsMargins(0, 0, 0, 0);
    auto *ekattelabel = new QLabel(QString::fromUtf8("ЕКАТТЕ"), strip_);
    ekattelabel->setBuddy(ekatte_);
    auto *namelabel = new QLabel(QString::fromUtf8("Име"), strip_);
    namelabel->setBuddy(name_);
    striplayout->addWidget(ekattelabel);
    striplayout->addWidget(ekatte_, 1);
    striplayout->addWidget(namelabel);
    striplayout->addWidget(name_, 2);
    striplayout->addWidget(searchbutton_);

    InfoGrid = new QTableView(this);
    InfoGrid->setObjectName("InfoGrid");
    InfoGrid->setModel(model_);
    InfoGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    InfoGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    InfoGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    InfoGrid->verticalHeader()->hide();
    InfoGrid->verticalHeader()->setDefaultSectionSize(InfoGrid->fontMetrics().height() + 6);
    InfoGrid->horizontalHeader()->setSectionsClickable(true);
    InfoGrid->horizontalHeader()->setHighlightSections(false);
    InfoGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    InfoGrid->setWordWrap(false);

    // The buttons and the menu work through these actions, so a command is enabled or disabled in
    // one place.
    aInsert = action("aInsert", "Нов");
    aEdit = action("aEdit", "Редакция");
    aDelete = action("aDelete", "Изтриване");
    aPrint = action("aPrint", "Печат");
    aOK = action("aOK", "OK");
    aCancel = action("aCancel", "Отказ");
    aChangeNOM = action("aChangeNOM", "Смяна на номер");

    auto *buttons = new QHBoxLayout;
    for (QAction *a : {aInsert, aEdit, aDelete, aPrint}) {
        auto *b = new QPushButton(a->text(), this);
        // The button takes the action's name with the first letter changed: aInsert gives bInsert.
        b->setObjectName(QStringLiteral("b") + a->objectName().mid(1));
        b->setAutoDefault(false);
        b->setEnabled(a->isEnabled());
        // The actions get their final state further down, after the buttons exist, so the button
        // has to follow the changes.
        connect(a, &QAction::changed, b, [a, b] { b->setEnabled(a->isEnabled()); });
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    // OK and cancel are allowed for every kind, so these two buttons do not follow their actions'
    // state.
    for (QAction *a : {aOK, aCancel}) {
        auto *b = new QPushButton(a->text(), this);
        b->setObjectName(QStringLiteral("b") + a->objectName().mid(1));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        buttons->addWidget(b);
    }

    popup_ = new QMenu(this);
    popup_->addActions({aInsert, aEdit, aDelete, aPrint});
    popup_->addSeparator();
    popup_->addAction(aChangeNOM);

    status_ = new QStatusBar(this);
    status_->setSizeGripEnabled(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 0);
    layout->addWidget(strip_);
    layout->addWidget(InfoGrid, 1);
    layout->addLayout(buttons);
    layout->addWidget(status_);
    resize(620, 440);
    new twheeltoarrows(this);

    // setdataset
    strip_->hide();
    // Creating the controller already moves the table to the given code; the grid is brought to
    // that row at the end.
    edit_ = std::make_unique<tsearchedit>(sources, kind, code);
    // Without a table the model gets no data and the window opens with an empty grid.
    if (db::Table *table = edit_->table())
        model_->settable(table, ttablemodel::fieldcolumns(*table));
    if (edit_->searchvisible()) {
        strip_->show();
        // Only the national land districts can be searched.
        strip_->setEnabled(kind == 12);
    }
    // An unknown kind keeps the plain title set above.
    if (nomkind(kind))
        setWindowTitle(fromwin(edit_->caption()));

    // setactions
    const tnomactions a = edit_->actions();
    aInsert->setEnabled(a.insert);
    aEdit->setEnabled(a.edit);
    aDelete->setEnabled(a.remove);
    aChangeNOM->setEnabled(a.changenom);
    aPrint->setEnabled(a.print);
    aOK->setEnabled(a.ok);
    aCancel->setEnabled(a.cancel);

    connect(aInsert, &QAction::triggered, this, [this] { aInsertExecute(); });
    connect(aEdit, &QAction::triggered, this, [this] { aEditExecute(); });
    connect(aDelete, &QAction::triggered, this, [this] { aDeleteExecute(); });
    connect(aChangeNOM, &QAction::triggered, this, [this] { aChangeNOMExecute(); });
    connect(aPrint, &QAction::triggered, this, [this] { aPrintExecute(); });
    connect(aOK, &QAction::triggered, this, [this] { accept(); });
    connect(aCancel, &QAction::triggered, this, [this] { reject(); });
    connect(searchbutton_, &QPushButton::clicked, this, [this] { searchclicked(); });
    connect(InfoGrid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { titleclicked(column); });
    connect(InfoGrid, &QTableView::doubleClicked, this, [this] { rowdoubleclicked(); });
    connect(InfoGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { popup_->popup(InfoGrid->viewport()->mapToGlobal(p)); });
    // Keeps the table on the row selected in the grid, which is what chosen and the editing
    // commands read. The selection model is created by setModel, so this connection has to come
    // after it.
    connect(InfoGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (current.isValid())
                    model_->movetorow(current.row());
            });
    // Comes after the model has its table, so that there is a current row to show.
    showcurrent();
    InfoGrid->setFocus();
}

TfSearchEdit::~TfSearchEdit()
{
    pickerplacement(placementsection).capture(this);
    // An exception leaving a destructor would end the program, so a failure to put the index back
    // is swallowed.
    try {
        edit_->restoreindex();
    } catch (const std::exception &) {
        // The table keeps the order it has; the window goes all the same.
    }
}

QAction *TfSearchEdit::action(const char *name, const char *text)
{
    auto *a = new QAction(QString::fromUtf8(text), this);
    a->setObjectName(name);
    // Added to the window as well as to the buttons and the menu, so the action belongs to the
    // dialog itself.
    addAction(a);
    return a;
}

void TfSearchEdit::showEvent(QShowEvent *event)
{
    pickerplacement(placementsection).apply(this);
    // Counted on showing, as the constructor leaves the status line empty.
    updatecount();
    InfoGrid->resizeColumnsToContents();
    QDialog::showEvent(event);
}

void TfSearchEdit::guarded(const std::function<void()> &command)
{
    // Commands run from Qt signals, and an exception must not pass through Qt's event handling. It
    // is shown as a message instead.
    try {
        command();
    } catch (const std::exception &e) {
        showmsg(e.what());
    }
    // Done after a failure too: the command may have moved or changed the table before it threw,
    // and the grid must show what is there now.
    model_->refresh();
    showcurrent();
}

void TfSearchEdit::showcurrent()
{
    const int row = model_->currentrow();
    // With no current record the selection is left as it is.
    if (row < 0)
        return;
    const QModelIndex index = model_->index(row, 0);
    InfoGrid->setCurrentIndex(index);
    InfoGrid->scrollTo(index);
}

void TfSearchEdit::updatecount()
{
    status_->showMessage(fromwin(edit_->recordcounttext()));
}

void TfSearchEdit::aInsertExecute()
{
    guarded([this] {
        // The controller decides when to ask and what to store; the window supplies the dialog,
        // with itself as the parent.
        edit_->newdistrict(
            [this](trecze &rec, bool existing) { return editzeml(rec, edit_->project(), existing, this); });
    });
    // Inserting and deleting change the number of rows, so these two commands renew the count and
    // the others do not.
    updatecount();
}

void TfSearchEdit::aEditExecute()
{
    guarded([this] {
        // Both dialogs are handed over and editrow uses the one for its kind, so the window need
        // not know which row type it shows.
        edit_->editrow(
            [this](trecze &rec, bool existing) { return editzeml(rec, edit_->project(), existing, this); },
            [this](trectu &rec, bool existing) {
                return edittehnuch(rec, edit_->project(), existing, this);
            });
    });
}

void TfSearchEdit::aDeleteExecute()
{
    guarded([this] { edit_->deletedistrict(); });
    updatecount();
}

void TfSearchEdit::aChangeNOMExecute()
{
    guarded([this] {
        edit_->renumber([this](std::string &number, const std::string &name) {
            return renumbertu(edit_->project(), number, name, trenumberkind::district, this);
        });
    });
}

void TfSearchEdit::searchclicked()
{
    // The result is not needed here: search moves the table itself and tells the user when nothing
    // is found, and guarded then brings the grid to the row.
    guarded([this] { edit_->search(towin(ekatte_->text()), towin(name_->text())); });
}

void TfSearchEdit::titleclicked(int column)
{
    // A click on a column without an index leaves the order alone, and no message is shown.
    guarded([this, column] { edit_->sortby(model_->columnfield(column)); });
}

void TfSearchEdit::rowdoubleclicked()
{
    // Opened from a form, the window is there to pick a value, so a double click means OK. Opened
    // from the map it serves for editing.
    if (!ownerismap_) {
        aOK->trigger();
        return;
    }
    // Called directly and not through the action, whose disabled state would stop it for kind 1.
    // For kinds without an editor editrow returns false and nothing opens.
    aEditExecute();
}

// ---- choosenom

void TfSearchEdit::aPrintExecute()
{
    const twordprinter &print = wordprinter();
    const tafile *map = edit_->sources().map;
    // Checked again although the action is disabled in these cases, since both are needed below.
    if (!print || !map)
        return;
    // Remembered so that the same row can be made current again after printing.
    const int row = model_->currentrow();
    // Closed while the rows are gathered and printed. guarded catches a failure of the print, so
    // the grid is opened again below.
    InfoGrid->setEnabled(false);
    guarded([&] {
        db::Table *table = model_->table();
        // The data set is named after the table's file without its extension, so nzeml.dbf gives
        // nzeml; without a table the name is empty.
        const tworddataset data = gridwordrecords(*InfoGrid, table ? table->path().stem().string() : std::string(), {});
        // Kind 12 has the date line alone in its header.
        print(this, *map, edit_->printfile(), data, edit_->printtitle(), edit_->kind() != 12);
    });
    InfoGrid->setEnabled(true);
    // The row is put back only if it still exists in the refreshed model.
    if (row >= 0 && row < model_->rowCount()) {
        model_->movetorow(row);
        showcurrent();
    }
}

bool choosenom(QWidget *owner, const tnomsources &sources, int32_t kind, std::string &code,
               std::string &second)
{
    // Whether the owner is a map window decides what a double click does.
    TfSearchEdit window(owner, sources, kind, code, dynamic_cast<tmapchild *>(owner) != nullptr);
    // On cancel both of the caller's texts stay as they were.
    if (window.exec() != QDialog::Accepted)
        return false;
    // An empty table hands back empty texts.
    std::string chosencode, chosensecond;
    // The result is not checked: with nothing to choose the two local texts stay empty, and they
    // overwrite the caller's.
    window.controller().chosen(chosencode, chosensecond);
    code = chosencode;
    second = chosensecond;
    return true;
}

bool choosenom(QWidget *owner, const tafile *map, int32_t kind, std::string &code, std::string &second)
{
    tnomsources sources;
    sources.nom = _dmNom();
    sources.data = DMData();
    // Without a map the project place stays empty, as there is no project file to take it from.
    if (map)
        sources.project = projectplace(*map);
    sources.map = map;
    // The search statement reads its table from this folder, so the nomenclature module's own
    // folder is preferred and the program folder is used when there is no module.
    sources.programfolder = sources.nom ? sources.nom->folder() : enginepath(programfolder());
    return choosenom(owner, sources, kind, code, second);
}

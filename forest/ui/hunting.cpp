/*
 * Shows hunting regions, grounds and contours as cards over the project's tables, and edits them
 * together with a region's game species. A thuntcard does the work on the data: it finds the row,
 * keeps a snapshot of it, asks before changes are left behind and reads the lists of the level
 * below by SQL. Tfhuntcard is the window around it; it collects the typed fields before each move
 * or save and reloads everything after a move. From a list the user opens the card one level down,
 * or the small Tfdivech dialog for a species. The functions at the end point the shared data
 * module at the map's project and then run a card modally.
 */
#include "forest/ui/hunting.h"

#include "forest/ui/dv.h"
#include "forest/ui/podspecies.h"
#include "forest/ui/searchedit.h"
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/listsel.h"
#include "foundation/numtext.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/keyfilters.h"
#include "foundation/ui/params.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/services/shellsvc.h"
#include "platform/db/dbf.h"
#include "platform/db/sql.h"
#include "project/tables/dmnom.h"
#include "shell/projreg.h"
#include "shell/ui/mainform.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace
{

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// Any state other than browse counts as editing; a missing table does not.
bool editing(const db::Table *t)
{
    return t && t->state() != db::Table::State::browse;
}

// Names the table component of a level. The contour case leaves the switch, so the function ends
// with a return whatever the value.
const char *componentof(thuntlevel level)
{
    switch (level) {
    case thuntlevel::region:
        return "tlovenrajon";
    case thuntlevel::ground:
        return "tlovishte";
    case thuntlevel::contour:
        break;
    }
    return "tlovencontur";
}

std::string number(int32_t n)
{
    return std::to_string(n);
}

// A number with the settings' decimal separator.
std::string decimaltext(double value, int decimals)
{
    // Formats with a point and then swaps in the separator of the settings: 12.5 with one decimal
    // reads "12,5" where that is a comma.
    std::string text = trimspaces(doubletostr(value, 0, decimals));
    replacechar(text, '.', formatsettings.decimalseparator);
    return text;
}

std::string blankordecimal(double value)
{
    std::string text = floatorblank(value);
    replacechar(text, '.', formatsettings.decimalseparator);
    return text;
}

// The digits of a typed number with one decimal separator ("," or "."),
// up to the first character that belongs to neither.
double decimalvalue(std::string_view text)
{
    // Reading stops at the first character that does not fit: "1,5 x" gives 1.5 and "1,2,3" gives
    // 1.2. A minus sign is such a character, so "-5" gives 0, as do an empty text and a lone
    // separator.
    std::string plain;
    bool separator = false;
    for (char c : trimspaces(text)) {
        if (c >= '0' && c <= '9') {
            plain += c;
        } else if (!separator && (c == ',' || c == '.' || c == formatsettings.decimalseparator)) {
            separator = true;
            plain += '.';
        } else {
            break;
        }
    }
    return plain.empty() || plain == "." ? 0 : valdouble(plain);
}

int32_t intcolumn(db::Query &q, int column)
{
    // Read as a floating number and cut to its whole part, so 12.9 becomes 12. A null gives 0,
    // which the cards treat as a number that is not given.
    return q.isnull(column) ? 0 : int32_t(q.asfloat(column));
}

double floatcolumn(db::Query &q, int column)
{
    return q.isnull(column) ? 0 : q.asfloat(column);
}

std::string textcolumn(db::Query &q, int column)
{
    return q.isnull(column) ? std::string() : trimright(q.asstring(column));
}

} // namespace

// ---- thuntcard

thuntcard::thuntcard(T_DMData &data, T_dmNom *nom, tafile *map, thuntlevel level, const thuntkeys &keys,
                     bool writable)
    : data_(data), nom_(nom), map_(map), level_(level), writable_(writable)
{
    // The data module hands out the table and may have none for this level. The other methods then
    // see no rows, which is why they go through hasrows or test table_.
    table_ = data_.table(componentof(level));
    row_.settable(table_);
    if (!table_)
        return;
    record_ = std::make_unique<ttablerecord>(*table_);
    // A key below 1 counts as not given.
    const auto counts = [](int32_t n) { return n >= 1; };
    std::string fields;
    std::vector<std::string> values;
    // Chooses the columns to search by from the keys that are given. The complex is optional: for
    // a ground, region 3, complex 0 and ground 5 search NOMERR;NOMERL for 3 and 5. If another
    // needed key is missing, fields stays empty and the card opens on the first row.
    switch (level) {
    case thuntlevel::region:
        if (counts(keys.region) && counts(keys.complex)) {
            fields = "NOMERR;NOMERC";
            values = {number(keys.region), number(keys.complex)};
        } else if (counts(keys.region)) {
            fields = "NOMERR";
            values = {number(keys.region)};
        }
        break;
    case thuntlevel::ground:
        if (counts(keys.region) && counts(keys.complex) && counts(keys.ground)) {
            fields = "NOMERR;NOMERC;NOMERL";
            values = {number(keys.region), number(keys.complex), number(keys.ground)};
        } else if (counts(keys.region) && counts(keys.ground)) {
            fields = "NOMERR;NOMERL";
            values = {number(keys.region), number(keys.ground)};
        }
        break;
    case thuntlevel::contour:
        if (counts(keys.region) && counts(keys.complex) && counts(keys.ground) && counts(keys.contour)) {
            fields = "NOMERR;NOMERC;NOMERL;NOMERLC";
            values = {number(keys.region), number(keys.complex), number(keys.ground), number(keys.contour)};
        } else if (counts(keys.region) && counts(keys.ground) && counts(keys.contour)) {
            fields = "NOMERR;NOMERL;NOMERLC";
            values = {number(keys.region), number(keys.ground), number(keys.contour)};
        }
        break;
    }
    if (fields.empty()) {
        table_->first();
        return;
    }
    try {
        table_->locate(fields, values);
    } catch (const db::Error &) {
        // A table without the key columns finds nothing: it stays.
    }
}

thuntcard::~thuntcard()
{
    // The table belongs to the data module and outlives the card, so a pending edit must not be
    // left in it.
    leave();
}

bool thuntcard::hasrows() const
{
    return table_ && !table_->empty();
}

// Four conditions must hold together: the project is writable, editing is permitted, there is a
// row, and the table was not opened read-only.
bool thuntcard::editable() const
{
    return writable_ && editpermitted() && hasrows() && !table_->readonly();
}

tprojectplace thuntcard::place() const
{
    // The map file's project comes first. Without a map the place is put together from the data
    // module's folder and code, so the lists can still be read.
    if (map_)
        return projectplace(*map_);
    return {data_.tablefolder(componentof(level_)), data_.code()};
}

// Takes the keys from the current row, not from those the card was opened with, so they follow
// each move. A missing column, a null or an unreadable value gives 0, and so do keys below the
// card's level.
void thuntcard::readkeys()
{
    keys_ = {};
    if (!hasrows())
        return;
    const auto key = [this](const char *field) -> int32_t {
        const int f = table_->findfield(field);
        if (f < 0 || table_->isnull(f))
            return 0;
        try {
            return int32_t(table_->asfloat(f));
        } catch (const db::Error &) {
            return 0;
        }
    };
    keys_.region = key("NOMERR");
    keys_.complex = key("NOMERC");
    if (level_ != thuntlevel::region)
        keys_.ground = key("NOMERL");
    if (level_ == thuntlevel::contour)
        keys_.contour = key("NOMERLC");
}

// Call it after each change of row: it rebinds row_, takes a new snapshot and reads the keys. The
// lists and the question in beforemove depend on these.
thuntview thuntcard::showrow()
{
    row_.settable(table_);
    // The snapshot is the state that changed compares with and that the answer "No" restores.
    snapshot_.clear();
    if (record_ && hasrows())
        rowtoarray(*record_, snapshot_);
    readkeys();
    thuntview v;
    v.keys = keys_;
    if (hasrows()) {
        v.region = number(keys_.region);
        v.complex = number(keys_.complex);
        if (level_ != thuntlevel::region)
            v.ground = number(keys_.ground);
        if (level_ == thuntlevel::contour)
            v.contour = number(keys_.contour);
    }
    switch (level_) {
    case thuntlevel::region:
        v.caption = std::string("Информация за ловен район "_w) + v.region;
        break;
    case thuntlevel::ground:
        v.caption = std::string("Информация за ловище"_w);
        break;
    case thuntlevel::contour:
        v.caption = std::string("Информация за ловен контур "_w) + v.contour;
        v.kind = huntcontourkindname(valint(row_.stored("TYPEL")));
        break;
    }
    // Keys below the card's level are 0 here: a region card for region 3, complex 1 passes 3, 1,
    // 0, 0.
    if (map_ && hasrows())
        map_->showhuntcontour(keys_.region, keys_.complex, keys_.ground, keys_.contour, false);
    return v;
}

// Looks in two places: row_ holds typed values that are not yet posted, while the comparison with
// the snapshot finds changes already in the table's record.
bool thuntcard::changed() const
{
    return hasrows() && (row_.modified() || (record_ && rowdiffers(snapshot_, *record_)));
}

bool thuntcard::post()
{
    // A card that may not be edited drops its values and reports success, so that moving and
    // closing are not held up.
    if (!editable()) {
        row_.discard();
        return true;
    }
    std::string message;
    // When posting fails the message is shown and row_ is not discarded here, so the user can
    // correct the entry.
    if (!row_.post(message)) {
        showmsg(message);
        return false;
    }
    return true;
}

// Decides whether the card may leave its row. "Yes" allows it only if the post succeeds, "No"
// after the changes are taken back, and any other answer keeps the card where it is.
bool thuntcard::beforemove()
{
    if (!changed()) {
        row_.discard();
        return true;
    }
    const char *question =
        level_ == thuntlevel::region ? "Желаете ли да запазите направените промени в ловен район %s?"
        : level_ == thuntlevel::ground ? "Желаете ли да запазите направените промени в ловище %s?"
                                       : "Желаете ли да запазите направените промени в ловен контур %s?";
    const int32_t own = level_ == thuntlevel::region   ? keys_.region
                        : level_ == thuntlevel::ground ? keys_.ground
                                                       : keys_.contour;
    std::string text = cp1251::fromutf8(question);
    // Each of the three questions contains one %s; a new text must have it too, since the result
    // of find is not tested.
    text.replace(text.find("%s"), 2, number(own));
    switch (showmsgdlg(text, mtConfirmation, mbYesNoCancel, 0)) {
    case mrYes:
        return post();
    case mrNo:
        // Undoes in three steps: the unposted values, then an open edit of the table, then any
        // values that already reached the record and differ from the snapshot.
        row_.discard();
        if (editing(table_))
            table_->cancel();
        if (record_ && rowdiffers(snapshot_, *record_)) {
            try {
                arraytorow(snapshot_, *record_);
            } catch (const std::exception &e) {
                // If the old values cannot be written back, the table is taken out of its edit
                // state and the error is shown. The move still goes ahead.
                if (editing(table_))
                    table_->cancel();
                showmsg(e.what());
            }
        }
        return true;
    default:
        return false;
    }
}

// Returns false only when the row must not be left, and enabling is then untouched. Without a
// table it returns true and also leaves enabling as the caller filled it.
bool thuntcard::move(tmove how, tnavenabling &enabling)
{
    if (!beforemove())
        return false;
    if (!table_)
        return true;
    switch (how) {
    case mvfirst:
        table_->first();
        enabling = {false, false, true, true};
        break;
    case mvprior:
        table_->prior();
        // Stepping back makes the two forward buttons usable; the backward ones depend on whether
        // the table now reports its beginning. The case for the next row mirrors this.
        enabling.first = enabling.prior = !table_->bof();
        enabling.next = enabling.last = true;
        break;
    case mvnext:
        table_->next();
        enabling.first = enabling.prior = true;
        enabling.next = enabling.last = !table_->eof();
        break;
    case mvlast:
        table_->last();
        enabling = {true, true, false, false};
        break;
    }
    return true;
}

bool thuntcard::save()
{
    if (!post())
        return false;
    // The saved values become the new starting point, so changed does not report them again and a
    // later "No" does not undo them.
    snapshot_.clear();
    if (record_ && hasrows())
        rowtoarray(*record_, snapshot_);
    return true;
}

// Drops only what has not been posted. Values already in the table stay, since the snapshot is not
// written back here.
void thuntcard::leave()
{
    row_.discard();
    if (editing(table_))
        table_->cancel();
}

// Reads the grounds of the card's region, narrowed to its complex if there is one. It uses the
// keys of the last showrow, so that must have run before.
std::vector<thuntlistrow> thuntcard::grounds()
{
    std::vector<thuntlistrow> rows;
    const std::string failed =
        std::string("Грешка при извеждане на данни за ловища за ловен район "_w) + number(keys_.region);
    if (keys_.region < 1) {
        showmsg(failed);
        return rows;
    }
    try {
        tprojectsql sql(place());
        std::string text = "SELECT NOMERR, NOMERC, NOMERL, TYPER, NAMELOV, AREA, XA FROM " +
                           sql.table("lov") + " WHERE NOMERR = :r";
        // The parameter :c exists only under this condition, and the bind below repeats the test.
        // The two must stay the same.
        if (keys_.complex >= 1)
            text += " AND NOMERC = :c";
        text += " ORDER BY NOMERR, NOMERC, NOMERL";
        db::Query q(sql.database(), text);
        q.bind(":r", int64_t(keys_.region));
        if (keys_.complex >= 1)
            q.bind(":c", int64_t(keys_.complex));
        while (q.step()) {
            thuntlistrow row;
            row.keys = {intcolumn(q, 0), intcolumn(q, 1), intcolumn(q, 2), 0};
            // The order must match the titles given to list1_ in Tfhuntcard::build: number, type,
            // name and the two areas. Null areas show as blank and not as 0.
            row.texts = {number(row.keys.ground), textcolumn(q, 3), textcolumn(q, 4),
                         q.isnull(5) ? std::string() : number(intcolumn(q, 5)),
                         q.isnull(6) ? std::string() : decimaltext(floatcolumn(q, 6), 1)};
            rows.push_back(std::move(row));
        }
    } catch (const std::exception &) {
        // A list that breaks off half-way is emptied, so the user does not take a part for the
        // whole.
        rows.clear();
        showmsg(failed);
    }
    return rows;
}

std::vector<thuntlistrow> thuntcard::games()
{
    std::vector<thuntlistrow> rows;
    const std::string failed =
        std::string("Грешка при извеждане на данни за дивеч за ловен район "_w) + number(keys_.region);
    if (keys_.region < 1) {
        showmsg(failed);
        return rows;
    }
    try {
        tprojectsql sql(place());
        std::string text = "SELECT rowid, NOMERR, NOMERC, VIDD, BONITET, HOARD FROM " + sql.table("VD") +
                           " WHERE NOMERR = :r";
        if (keys_.complex >= 1)
            text += " AND NOMERC = :c";
        text += " ORDER BY NOMERR, NOMERC, VIDD";
        db::Query q(sql.database(), text);
        q.bind(":r", int64_t(keys_.region));
        if (keys_.complex >= 1)
            q.bind(":c", int64_t(keys_.complex));
        while (q.step()) {
            thuntlistrow row;
            // The row id and the original record travel with the list row; editgame needs both to
            // find the same row again.
            row.recno = q.asinteger(0);
            row.game.NOMERR = intcolumn(q, 1);
            row.game.NOMERC = intcolumn(q, 2);
            row.game.VIDD = intcolumn(q, 3);
            row.game.BONITET = floatcolumn(q, 4);
            row.game.HOARD = floatcolumn(q, 5);
            row.keys = {row.game.NOMERR, row.game.NOMERC, 0, 0};
            // Without the nomenclature module the species name stays blank, while the code is
            // still kept in row.game.
            row.texts = {nom_ ? nom_->codename("tnvidd", row.game.VIDD) : std::string(),
                         blankordecimal(row.game.BONITET), blankordecimal(row.game.HOARD)};
            rows.push_back(std::move(row));
        }
    } catch (const std::exception &) {
        rows.clear();
        showmsg(failed);
    }
    return rows;
}

std::vector<thuntlistrow> thuntcard::contours()
{
    std::vector<thuntlistrow> rows;
    const std::string failed =
        std::string("Грешка при извеждане на данни за ловни контури за ловен район "_w) +
        number(keys_.region);
    // Region and ground are required, the complex only narrows the result. Keys 3, 0, 5 read every
    // contour with NOMERR 3 and NOMERL 5, whatever its NOMERC.
    const bool all = keys_.region >= 1 && keys_.complex >= 1 && keys_.ground >= 1;
    if (!all && !(keys_.region >= 1 && keys_.ground >= 1)) {
        showmsg(failed);
        return rows;
    }
    try {
        tprojectsql sql(place());
        std::string text = "SELECT NOMERR, NOMERC, NOMERL, NOMERLC, TYPER, TYPEL, AREA, XA, NAMELC FROM " +
                           sql.table("lc") + " WHERE NOMERR = :r AND NOMERL = :l";
        if (all)
            text += " AND NOMERC = :c";
        text += " ORDER BY NOMERR, NOMERC, NOMERL, NOMERLC";
        db::Query q(sql.database(), text);
        q.bind(":r", int64_t(keys_.region));
        q.bind(":l", int64_t(keys_.ground));
        if (all)
            q.bind(":c", int64_t(keys_.complex));
        while (q.step()) {
            thuntlistrow row;
            row.keys = {intcolumn(q, 0), intcolumn(q, 1), intcolumn(q, 2), intcolumn(q, 3)};
            const std::string typel = textcolumn(q, 5);
            // Seven texts for the seven titles of the ground card's list. The kind appears twice,
            // as the stored code and as its name.
            row.texts = {number(row.keys.contour),
                         textcolumn(q, 4),
                         typel,
                         huntcontourkindname(valint(typel)),
                         q.isnull(6) ? std::string() : number(intcolumn(q, 6)),
                         q.isnull(7) ? std::string() : decimaltext(floatcolumn(q, 7), 1),
                         textcolumn(q, 8)};
            rows.push_back(std::move(row));
        }
    } catch (const std::exception &) {
        rows.clear();
        showmsg(failed);
    }
    return rows;
}

// Lets the editor change a copy and writes it to the species table. Returns true only when a row
// was really updated; a cancelled or unchanged edit, a missing permission, a species already
// present and a database error all give false.
bool thuntcard::editgame(const thuntlistrow &row, const tgameeditor &editor)
{
    tgamerec rec = row.game;
    if (!editor || !editor(rec))
        return false;
    // Tested after the editor has run, so the dialog also opens for viewing where nothing may be
    // written.
    if (!writable_ || !editpermitted())
        return false;
    try {
        tprojectsql sql(place());
        const std::string table = sql.table("VD");
        // Only a changed species is looked up; with the same one the query would find the very row
        // being edited.
        if (rec.VIDD != row.game.VIDD) {
            // One row per species of a region: a species it has already is
            // edited on its own row.
            db::Query same(sql.database(), "SELECT 1 FROM " + table +
                                               " WHERE NOMERR = ? AND NOMERC = ? AND VIDD = ? LIMIT 1");
            same.bind(1, int64_t(row.game.NOMERR));
            same.bind(2, int64_t(row.game.NOMERC));
            same.bind(3, int64_t(rec.VIDD));
            if (same.step()) {
                std::string name = nom_ ? nom_->codename("tnvidd", rec.VIDD) : std::string();
                showmsg(std::string("Вид дивеч "_w) + number(rec.VIDD) + (name.empty() ? "" : " " + name) +
                        std::string(" вече е въведен за ловен район "_w) + number(row.game.NOMERR) +
                        std::string(". Промяната не е записана."_w));
                return false;
            }
        }
        // The old keys stand beside the row id, so the update hits the row only if it still holds
        // the species that the list showed. If it does not, no row is updated and the result is
        // false.
        db::Query update(sql.database(), "UPDATE " + table +
                                             " SET VIDD = ?, HOARD = ?, BONITET = ? WHERE rowid = ? AND "
                                             "NOMERR = ? AND NOMERC = ? AND VIDD = ?");
        update.bind(1, int64_t(rec.VIDD));
        // HOARD comes before BONITET in this statement, the reverse of the order in the list and
        // in the dialog.
        update.bind(2, rec.HOARD);
        update.bind(3, rec.BONITET);
        update.bind(4, row.recno);
        update.bind(5, int64_t(row.game.NOMERR));
        update.bind(6, int64_t(row.game.NOMERC));
        update.bind(7, int64_t(row.game.VIDD));
        return update.exec() > 0;
    } catch (const std::exception &e) {
        showmsg(std::string("Видът дивеч не е записан: "_w) + e.what());
        return false;
    }
}

// ---- the game-species fields

tgamefields gamefieldsof(const tgamerec &rec)
{
    // A species code of 0 is shown as an empty field.
    return {rec.VIDD != 0 ? number(rec.VIDD) : std::string(), blankordecimal(rec.BONITET),
            blankordecimal(rec.HOARD)};
}

// Overwrites all three numbers in rec and tells whether one of them differs from before. It
// compares values and not texts, so "1,50" in place of "1,5" is no change.
bool gamefieldsto(const tgamefields &fields, tgamerec &rec)
{
    const tgamerec before = rec;
    rec.VIDD = valint(fields.vidd);
    rec.BONITET = decimalvalue(fields.bonitet);
    rec.HOARD = decimalvalue(fields.hoard);
    return rec.VIDD != before.VIDD || rec.BONITET != before.BONITET || rec.HOARD != before.HOARD;
}

// ---- the windows

namespace
{

// Returns the one placement object of a section, creating it on the first call. Later calls find
// it in the list, so the reference can be asked for again at any time.
template <class tparams> tparams &placementof(const char *section)
{
    tcollection &list = paramslist();
    for (int32_t i = 0; i < list.count(); ++i)
        if (auto *p = dynamic_cast<tparams *>(list.at<tbaseobj>(i)); p && p->section() == section)
            return *p;
    return *new tparams(section); // the list owns it
}

QPushButton *button(QWidget *parent, const char *name, const char *caption)
{
    auto *b = new QPushButton(u(caption), parent);
    b->setObjectName(name);
    // Keeps Enter in a field from pressing the button; the species dialog makes its "ОК" the
    // default explicitly.
    b->setAutoDefault(false);
    return b;
}

QLineEdit *lineedit(QWidget *parent, const char *name, int width, bool readonly)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    // A width of 0 means no limit.
    if (width > 0)
        e->setMaximumWidth(width);
    e->setReadOnly(readonly);
    return e;
}

QTableView *grid(QWidget *parent, const char *name, QAbstractItemModel *model)
{
    auto *g = new QTableView(parent);
    g->setObjectName(name);
    g->setModel(model);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells cannot be edited in place: a double click is used to open the row's own window.
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->verticalHeader()->hide();
    g->horizontalHeader()->setStretchLastSection(true);
    return g;
}

// A database error inside a command of a card is reported and the card goes on.
void guarded(const std::function<void()> &command)
{
    // Commands run from Qt signals, and an exception must not travel through Qt's event handling,
    // so it ends here.
    try {
        command();
    } catch (const std::exception &e) {
        showmsg(e.what());
    }
}

QStringList titles(std::initializer_list<const char *> texts)
{
    QStringList list;
    for (const char *t : texts)
        list << u(t);
    return list;
}

// Pairs the texts to show with the whole record, so that a selected line leads straight back to
// its keys.
std::vector<std::pair<QStringList, thuntlistrow>> listrows(const std::vector<thuntlistrow> &rows)
{
    std::vector<std::pair<QStringList, thuntlistrow>> out;
    for (const thuntlistrow &r : rows) {
        QStringList texts;
        for (const std::string &t : r.texts)
            texts << fromwin(t);
        out.emplace_back(texts, r);
    }
    return out;
}

} // namespace

Tfhuntcard::Tfhuntcard(QWidget *owner, T_DMData &data, T_dmNom *nom, tafile *map, thuntlevel level,
                       const thuntkeys &keys, bool writable)
    : QDialog(owner), card_(std::make_unique<thuntcard>(data, nom, map, level, keys, writable)),
      binding_(card_->row())
{
    // Only creates the controls. The row is loaded at the first showEvent.
    build();
}

Tfhuntcard::~Tfhuntcard()
{
    // DBEdit4 is a child widget and is destroyed after this destructor, by the base class.
    // Removing the filter first keeps its last events away from a card that is already half gone.
    if (DBEdit4)
        DBEdit4->removeEventFilter(this);
}

// Creates only the controls that the level has. Edit3, Edit4, DBEdit4, ComboBox1 and the grids
// exist on some cards only, so the other methods test them or the level before use.
void Tfhuntcard::build()
{
    const thuntlevel level = card_->level();
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto *head = new QGridLayout;
    auto *numbers = new QHBoxLayout;
    const auto numberfield = [&](QLineEdit *&edit, const char *name, const char *caption) {
        edit = lineedit(this, name, 60, true);
        // Only shown: the tab goes to the fields that take edits.
        edit->setFocusPolicy(Qt::ClickFocus);
        numbers->addWidget(new QLabel(u(caption), this));
        numbers->addWidget(edit);
    };
    numberfield(Edit1, "Edit1", "Район номер");
    numberfield(Edit2, "Edit2", "Комплекс номер");
    if (level != thuntlevel::region)
        numberfield(Edit3, "Edit3", "Ловище номер");
    if (level == thuntlevel::contour)
        numberfield(Edit4, "Edit4", "Контур номер");
    numbers->addStretch();
    head->addLayout(numbers, 0, 0, 1, 3);

    int line = 1;
    DBEdit1 = lineedit(this, "DBEdit1", 0, false);
    head->addWidget(new QLabel(u("Наименование"), this), line, 0);
    head->addWidget(DBEdit1, line++, 1, 1, 2);
    // The name is held in a different column of each level's table, and the binding needs the
    // right one.
    const char *namefield = level == thuntlevel::region   ? "NAMELR"
                            : level == thuntlevel::ground ? "NAMELOV"
                                                          : "NAMELC";
    binding_.bind(DBEdit1, namefield);
    if (level == thuntlevel::region) {
        DBEdit2 = lineedit(this, "DBEdit2", 0, false);
        head->addWidget(new QLabel(u("Ползвател"), this), line, 0);
        head->addWidget(DBEdit2, line++, 1, 1, 2);
        binding_.bind(DBEdit2, "USERLR");
    }
    DBEdit3 = lineedit(this, "DBEdit3", 40, false);
    head->addWidget(new QLabel(u("Тип на района"), this), line, 0);
    head->addWidget(DBEdit3, line++, 1);
    binding_.bind(DBEdit3, "TYPER");
    if (level == thuntlevel::contour) {
        DBEdit4 = lineedit(this, "DBEdit4", 40, false);
        addkeyfilter(DBEdit4, kfDigit);
        // Leaving the field makes the kind box follow the typed code, through eventFilter.
        DBEdit4->installEventFilter(this);
        binding_.bind(DBEdit4, "TYPEL");
        ComboBox1 = new QComboBox(this);
        ComboBox1->setObjectName("ComboBox1");
        // The item index equals the kind, 0 to 7; showkind relies on it when it sets the current
        // index.
        for (int64_t kind = 0; kind <= 7; ++kind)
            ComboBox1->addItem(fromwin(huntcontourkindname(kind)));
        // The box only shows the kind of the row's TYPEL.
        ComboBox1->setEnabled(false);
        ComboBox1->setMinimumContentsLength(30);
        auto *kind = new QHBoxLayout;
        kind->addWidget(DBEdit4);
        kind->addWidget(ComboBox1, 1);
        head->addWidget(new QLabel(u("Тип л. контур"), this), line, 0);
        head->addLayout(kind, line++, 1, 1, 2);
    }
    // The two area fields are read-only and not bound: showrow fills them from the stored values,
    // so collect has nothing to take from them.
    DBEdit5 = lineedit(this, "DBEdit5", 110, true);
    DBEdit6 = lineedit(this, "DBEdit6", 80, true);
    auto *areas = new QHBoxLayout;
    areas->addWidget(DBEdit5);
    areas->addWidget(new QLabel(u("кв. м"), this));
    areas->addWidget(DBEdit6);
    areas->addWidget(new QLabel(u("ха"), this));
    areas->addStretch();
    head->addWidget(new QLabel(u("Площ"), this), line, 0);
    head->addLayout(areas, line++, 1, 1, 2);
    head->setColumnStretch(2, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(head);

    // Puts a list and its button on one page. It uses PageControl1 as parent, so it may be called
    // only after that has been created.
    const auto page = [this](QTableView *view, QPushButton *show) {
        auto *w = new QWidget(PageControl1);
        auto *l = new QVBoxLayout(w);
        l->addWidget(view, 1);
        auto *b = new QHBoxLayout;
        b->addStretch();
        b->addWidget(show);
        l->addLayout(b);
        return w;
    };
    // The contour is the lowest level and has nothing to list below it.
    if (level != thuntlevel::contour) {
        PageControl1 = new QTabWidget(this);
        PageControl1->setObjectName("PageControl1");
        if (level == thuntlevel::region) {
            // The titles must stay in step with the texts that thuntcard fills in: five for
            // grounds, seven for contours and three for species.
            list1_ = new tpodlistmodel<thuntlistrow>(
                titles({"Номер на ловище", "Тип", "Наименование", "Площ", "Площ ха."}), this);
            list2_ = new tpodlistmodel<thuntlistrow>(titles({"вид дивеч", "Бонитет", "Запас"}), this);
        } else {
            list1_ =
                new tpodlistmodel<thuntlistrow>(titles({"Номер л. контур", "Тип", "Вид", "Тип на контура",
                                                        "Площ", "Площ ха.", "Наименование"}),
                                                this);
        }
        DBGrid1 = grid(PageControl1, "DBGrid1", list1_);
        Button3 = button(PageControl1, "Button3", "покажи");
        PageControl1->addTab(page(DBGrid1, Button3),
                             u(level == thuntlevel::region ? "Ловища" : "Ловни контури"));
        connect(DBGrid1, &QTableView::doubleClicked, this, [this] { guarded([this] { showlistrow(); }); });
        connect(Button3, &QPushButton::clicked, this, [this] { guarded([this] { showlistrow(); }); });
        if (list2_) {
            DBGrid2 = grid(PageControl1, "DBGrid2", list2_);
            Button4 = button(PageControl1, "Button4", "покажи");
            PageControl1->addTab(page(DBGrid2, Button4), u("Видове дивеч"));
            connect(DBGrid2, &QTableView::doubleClicked, this,
                    [this] { guarded([this] { editgamerow(); }); });
            connect(Button4, &QPushButton::clicked, this, [this] { guarded([this] { editgamerow(); }); });
        }
        layout->addWidget(PageControl1, 1);
        new twheeltoarrows(this);
    } else {
        layout->addStretch();
    }

    BitBtn11 = button(this, "BitBtn11", "|<");
    BitBtn12 = button(this, "BitBtn12", "<");
    BitBtn13 = button(this, "BitBtn13", ">");
    BitBtn14 = button(this, "BitBtn14", ">|");
    BitBtn11->setToolTip(u("Първи"));
    BitBtn12->setToolTip(u("Предишен"));
    BitBtn13->setToolTip(u("Следващ"));
    BitBtn14->setToolTip(u("Последен"));
    Button2 = button(this, "Button2", "Запис");
    Button1 = button(this, "Button1", "Изход");
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {BitBtn11, BitBtn12, BitBtn13, BitBtn14}) {
        b->setMaximumWidth(48);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    buttons->addWidget(Button2);
    buttons->addWidget(Button1);
    layout->addLayout(buttons);

    connect(BitBtn11, &QPushButton::clicked, this, [this] { guarded([this] { BitBtn11Click(); }); });
    connect(BitBtn12, &QPushButton::clicked, this, [this] { guarded([this] { BitBtn12Click(); }); });
    connect(BitBtn13, &QPushButton::clicked, this, [this] { guarded([this] { BitBtn13Click(); }); });
    connect(BitBtn14, &QPushButton::clicked, this, [this] { guarded([this] { BitBtn14Click(); }); });
    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { guarded([this] { Button2Click(); }); });
    resize(level == thuntlevel::contour ? 560 : 680, level == thuntlevel::contour ? 260 : 460);
}

void Tfhuntcard::showEvent(QShowEvent *event)
{
    // Each kind of card keeps its own placement. The region's also gets the page control, here and
    // when it is captured in done.
    switch (card_->level()) {
    case thuntlevel::region:
        Tflrajon::placement().apply(this, PageControl1);
        break;
    case thuntlevel::ground:
        Tflovishte::placement().apply(this);
        break;
    case thuntlevel::contour:
        Tflcontur::placement().apply(this);
        break;
    }
    QDialog::showEvent(event);
    // A show event can come more than once for the same window. Without the flag a later one would
    // load the row again over what was typed.
    if (firstshow_) {
        firstshow_ = false;
        showrow();
        // With no rows there is nowhere to move, so all four buttons are switched off.
        if (!card_->hasrows())
            setnavigation({false, false, false, false});
        DBEdit1->setFocus();
    }
}

// Accepting, the exit button and closing the window all end here, which makes it the one place to
// store the placement. After an accept there is nothing to drop, since Button2Click has saved
// already.
void Tfhuntcard::done(int result)
{
    // Whatever was typed and not saved goes with the card.
    if (result != QDialog::Accepted)
        card_->leave();
    switch (card_->level()) {
    case thuntlevel::region:
        Tflrajon::placement().capture(this, PageControl1);
        break;
    case thuntlevel::ground:
        Tflovishte::placement().capture(this);
        break;
    case thuntlevel::contour:
        Tflcontur::placement().capture(this);
        break;
    }
    QDialog::done(result);
}

void Tfhuntcard::showrow()
{
    // Must come first: it sets the row and keys that the rest reads. Loading the binding must in
    // turn come before showkind, which reads the text of DBEdit4.
    const thuntview v = card_->showrow();
    setWindowTitle(fromwin(v.caption));
    Edit1->setText(fromwin(v.region));
    Edit2->setText(fromwin(v.complex));
    if (Edit3)
        Edit3->setText(fromwin(v.ground));
    if (Edit4)
        Edit4->setText(fromwin(v.contour));
    binding_.load(card_->editable());
    DBEdit5->setText(fromwin(card_->row().stored("AREA")));
    std::string xa = card_->row().stored("XA");
    // Changes the decimal point only in the text shown; the stored value keeps its own form.
    replacechar(xa, '.', formatsettings.decimalseparator);
    DBEdit6->setText(fromwin(xa));
    showkind();
    filllists();
}

void Tfhuntcard::showkind()
{
    if (!ComboBox1)
        return;
    // Taken from the text in the field and not from the stored value, so it also follows an entry
    // that is not yet saved. A number outside 0 to 7 leaves the box blank.
    const int32_t kind = valint(towin(DBEdit4->text()));
    ComboBox1->setCurrentIndex(kind >= 0 && kind <= 7 ? kind : -1);
}

// Reads the lists again for the current keys and selects the first row, so that the show buttons
// have a row to act on. A contour card has no grids, and the loop skips the null pointers.
void Tfhuntcard::filllists()
{
    if (card_->level() == thuntlevel::region) {
        list1_->setrows(listrows(card_->grounds()));
        list2_->setrows(listrows(card_->games()));
    } else if (card_->level() == thuntlevel::ground) {
        list1_->setrows(listrows(card_->contours()));
    }
    for (QTableView *g : {DBGrid1, DBGrid2})
        if (g) {
            g->resizeColumnsToContents();
            if (g->model()->rowCount() > 0)
                g->selectRow(0);
        }
}

void Tfhuntcard::setnavigation(const tnavenabling &e)
{
    BitBtn11->setEnabled(e.first);
    BitBtn12->setEnabled(e.prior);
    BitBtn13->setEnabled(e.next);
    BitBtn14->setEnabled(e.last);
}

void Tfhuntcard::navigate(thuntcard::tmove how)
{
    // The typed texts must be in the row before move runs, otherwise beforemove would see no
    // change and they would be lost without a question.
    binding_.collect();
    // Starts from the present state of the buttons, because move sets only what it knows and may
    // leave the rest as it is.
    tnavenabling e{BitBtn11->isEnabled(), BitBtn12->isEnabled(), BitBtn13->isEnabled(),
                   BitBtn14->isEnabled()};
    if (!card_->move(how, e))
        return;
    setnavigation(e);
    showrow();
}

void Tfhuntcard::BitBtn11Click()
{
    navigate(thuntcard::mvfirst);
}

void Tfhuntcard::BitBtn12Click()
{
    navigate(thuntcard::mvprior);
}

void Tfhuntcard::BitBtn13Click()
{
    navigate(thuntcard::mvnext);
}

void Tfhuntcard::BitBtn14Click()
{
    navigate(thuntcard::mvlast);
}

void Tfhuntcard::Button1Click()
{
    // Leads to done with a rejected result, which discards unsaved entries without the question
    // that moving asks.
    reject();
}

void Tfhuntcard::Button2Click()
{
    binding_.collect();
    // A refusal is reported and the card stays with what was typed.
    if (card_->save())
        accept();
}

void Tfhuntcard::showlistrow()
{
    if (!DBGrid1 || !list1_)
        return;
    const thuntlistrow *row = list1_->record(DBGrid1->currentIndex().row());
    // With no row selected all keys are 0, and the card below then opens on the first row of its
    // table.
    const thuntkeys keys = row ? row->keys : thuntkeys{};
    thuntcard &c = *card_;
    hide();
    // Whatever happens below, this card shows again.
    guarded([&] {
        if (c.level() == thuntlevel::region) {
            Tflovishte ground(parentWidget(), c.data(), c.nom(), c.map(), keys.region, keys.complex,
                              keys.ground, c.writable());
            ground.exec();
        } else {
            Tflcontur contour(parentWidget(), c.data(), c.nom(), c.map(), keys.region, keys.complex,
                              keys.ground, keys.contour, c.writable());
            contour.exec();
        }
    });
    show();
    // The card below may have changed what the lists show.
    filllists();
}

void Tfhuntcard::editgamerow()
{
    if (!DBGrid2 || !list2_)
        return;
    const thuntlistrow *row = list2_->record(DBGrid2->currentIndex().row());
    if (!row)
        return;
    // A copy, since the pointer leads into the model and the dialog runs for some time before the
    // record is used.
    const thuntlistrow chosen = *row;
    const bool writable = card_->writable();
    const tafile *map = card_->map();
    // The leading :: is needed: inside the class the plain name means this method and would hide
    // the function that opens the dialog.
    card_->editgame(chosen,
                    [this, map, writable](tgamerec &rec) { return ::editgamerow(this, rec, map, writable); });
    // The list is read again whatever the result. Without a valid region games would only show its
    // error message, hence the test.
    if (card_->keys().region >= 1)
        list2_->setrows(listrows(card_->games()));
}

// Reacts to the loss of focus and passes the event on, so the field still handles it as usual.
bool Tfhuntcard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == DBEdit4 && event->type() == QEvent::FocusOut)
        showkind();
    return QDialog::eventFilter(watched, event);
}

// ---- the three cards

Tflrajon::Tflrajon(QWidget *owner, tafile &map, int32_t region, int32_t complex)
    : Tflrajon(owner, *DMData(), _dmNom(), &map, region, complex, projectworking(map))
{
}

// The keys for ground and contour are 0, which the data side reads as not given. This constructor
// takes its data module from the caller, while the one above uses the shared one.
Tflrajon::Tflrajon(QWidget *owner, T_DMData &data, T_dmNom *nom, tafile *map, int32_t region, int32_t complex,
                   bool writable)
    : Tfhuntcard(owner, data, nom, map, thuntlevel::region, {region, complex, 0, 0}, writable)
{
    setObjectName("flrajon");
}

// The type differs from the other cards' because the placement of this window also takes in its
// page control.
tpageformparams &Tflrajon::placement()
{
    return placementof<tpageformparams>("flrajon");
}

Tflovishte::Tflovishte(QWidget *owner, tafile &map, int32_t region, int32_t complex, int32_t ground)
    : Tflovishte(owner, *DMData(), _dmNom(), &map, region, complex, ground, projectworking(map))
{
}

Tflovishte::Tflovishte(QWidget *owner, T_DMData &data, T_dmNom *nom, tafile *map, int32_t region,
                       int32_t complex, int32_t ground, bool writable)
    : Tfhuntcard(owner, data, nom, map, thuntlevel::ground, {region, complex, ground, 0}, writable)
{
    setObjectName("flovishte");
}

tformparams &Tflovishte::placement()
{
    return placementof<tformparams>("flovishte");
}

Tflcontur::Tflcontur(QWidget *owner, tafile &map, int32_t region, int32_t complex, int32_t ground,
                     int32_t contour)
    : Tflcontur(owner, *DMData(), _dmNom(), &map, region, complex, ground, contour, projectworking(map))
{
}

Tflcontur::Tflcontur(QWidget *owner, T_DMData &data, T_dmNom *nom, tafile *map, int32_t region,
                     int32_t complex, int32_t ground, int32_t contour, bool writable)
    : Tfhuntcard(owner, data, nom, map, thuntlevel::contour, {region, complex, ground, contour}, writable)
{
    setObjectName("flcontur");
}

tformparams &Tflcontur::placement()
{
    return placementof<tformparams>("flcontur");
}

// ---- Tfdivech

Tfdivech::Tfdivech(QWidget *owner, const tgamerec &rec, const tafile *map, bool writable)
    : QDialog(owner), map_(map), writable_(writable)
{
    setObjectName("fdivech");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    Edit1 = lineedit(this, "Edit1", 60, false);
    Edit2 = lineedit(this, "Edit2", 120, false);
    Edit3 = lineedit(this, "Edit3", 120, false);
    addkeyfilter(Edit1, kfDigit);
    addkeyfilter(Edit2, kfDecimal);
    addkeyfilter(Edit3, kfDecimal);
    Edit1->installEventFilter(this);
    DBLookupComboBox1 = new tnomlookup(this, "DBLookupComboBox1", "tnvidd", {"VIDD", "NAME"});
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName("SpeedButton1");
    SpeedButton1->setText("...");
    Button1 = button(this, "Button1", "ОК");
    Button1->setDefault(true);
    Button2 = button(this, "Button2", "Изход");

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(u("Вид дивеч"), this), 0, 0);
    auto *species = new QHBoxLayout;
    species->addWidget(Edit1);
    species->addWidget(DBLookupComboBox1, 1);
    species->addWidget(SpeedButton1);
    grid->addLayout(species, 0, 1);
    grid->addWidget(new QLabel(u("Бонитет"), this), 1, 0);
    grid->addWidget(Edit2, 1, 1, Qt::AlignLeft);
    grid->addWidget(new QLabel(u("Запас"), this), 2, 0);
    grid->addWidget(Edit3, 2, 1, Qt::AlignLeft);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(buttons);
    resize(460, 170);

    const tgamefields f = gamefieldsof(rec);
    Edit1->setText(fromwin(f.vidd));
    Edit2->setText(fromwin(f.bonitet));
    Edit3->setText(fromwin(f.hoard));

    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    // Qt sends activated only for a choice by the user, so setting the code from Edit1Exit does
    // not come back here.
    connect(DBLookupComboBox1, &QComboBox::activated, this,
            [this] { guarded([this] { DBLookupComboBox1Click(); }); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { guarded([this] { SpeedButton1Click(); }); });
}

tgamefields Tfdivech::fields() const
{
    return {towin(Edit1->text()), towin(Edit2->text()), towin(Edit3->text())};
}

// Makes the species box show the number typed in Edit1. Called at each show, when the field loses
// focus and after the chooser has filled it.
void Tfdivech::Edit1Exit()
{
    DBLookupComboBox1->setcode(valint(towin(Edit1->text())));
}

void Tfdivech::DBLookupComboBox1Click()
{
    // Puts the box back to the number in the field, so the two cannot drift apart where nothing
    // may be changed.
    if (!writable_) {
        Edit1Exit();
        return;
    }
    const int32_t code = DBLookupComboBox1->currentData().toInt();
    Edit1->setText(QString::number(code));
    DBLookupComboBox1->setcode(code);
}

void Tfdivech::SpeedButton1Click()
{
    std::string code = trimspaces(towin(Edit1->text())), second;
    // The chooser opens even where writing is not allowed, so the list can be looked through; the
    // chosen code is then ignored.
    if (!choosenom(this, map_, 35, code, second) || !writable_)
        return;
    Edit1->setText(fromwin(trimspaces(code)));
    Edit1Exit();
}

tformparams &Tfdivech::placement()
{
    return placementof<tformparams>("fdivech");
}

void Tfdivech::showEvent(QShowEvent *event)
{
    setWindowTitle(u("Редакция на вид дивеч"));
    placement().apply(this);
    Edit1Exit();
    // The fields are made read-only and not disabled, so their text can still be selected and
    // copied.
    if (!writable_) {
        for (QLineEdit *e : {Edit1, Edit2, Edit3})
            e->setReadOnly(true);
        DBLookupComboBox1->setEnabled(false);
    }
    QDialog::showEvent(event);
}

void Tfdivech::done(int result)
{
    placement().capture(this);
    QDialog::done(result);
}

bool Tfdivech::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Edit1 && event->type() == QEvent::FocusOut)
        Edit1Exit();
    return QDialog::eventFilter(watched, event);
}

// Returns true only if the dialog was accepted and a number really changed. After a cancel rec is
// untouched; after an accept it holds the numbers read from the fields.
bool editgamerow(QWidget *owner, tgamerec &rec, const tafile *map, bool writable)
{
    Tfdivech dialog(owner, rec, map, writable);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    return gamefieldsto(dialog.fields(), rec);
}

bool editgamerow(tgamerec &rec, tafile &map)
{
    // Uses the application's active window as owner, for callers that have no window at hand.
    return editgamerow(QApplication::activeWindow(), rec, &map, projectworking(map));
}

// ---- opened from the map window

namespace
{

// The extra arguments are the keys, passed on in the order of the card's constructor.
template <class tcard, class... targs> void showcard(QWidget *owner, tafile &map, targs... args)
{
    // The card constructor used below dereferences the shared data module, so its absence must be
    // caught here.
    T_DMData *data = DMData();
    if (!data)
        return;
    const tprojectplace place = projectplace(map);
    // Must happen before the card is created, because the constructor takes its table from the
    // data module and would otherwise show the project set earlier.
    data->SetDirEknm(place.folder, place.code);
    guarded([&] {
        // The map's own window serves as owner if the caller gives none. Creating the card inside
        // guarded also reports errors from its constructor.
        tcard card(owner ? owner : dynamic_cast<QWidget *>(map.owner), map, args...);
        card.exec();
    });
}

} // namespace

void showlrajon(QWidget *owner, tafile &map, int32_t region, int32_t complex)
{
    showcard<Tflrajon>(owner, map, region, complex);
}

void showlovishte(QWidget *owner, tafile &map, int32_t region, int32_t complex, int32_t ground)
{
    showcard<Tflovishte>(owner, map, region, complex, ground);
}

void showlcontur(QWidget *owner, tafile &map, int32_t region, int32_t complex, int32_t ground,
                 int32_t contour)
{
    showcard<Tflcontur>(owner, map, region, complex, ground, contour);
}

// The calls are made for their effect: each enters its section in the list of parameters, so that
// it is known before the window is first opened.
void huntingplacements()
{
    Tflrajon::placement();
    Tflovishte::placement();
    Tflcontur::placement();
    Tfdivech::placement();
}

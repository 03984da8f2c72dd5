/*
 * Fills three read-only pages of a card from its current row: the points come from the open map,
 * the other two lists from table files. tpodextras reads a table whole, groups its rows by
 * compartment and sub-compartment and keeps them until the file's stamp changes; tpodextratabs
 * turns the rows it finds into texts for the Qt models. pages() must run before show(), which
 * stores the row, marks both lists stale and refills the points, while showcurrent() reads a stale
 * list when its page is in front. Texts stay in Windows-1251 until fromwin() makes QStrings of
 * them, and the exports work from the same grid and rows.
 */
#include "forest/ui/podtabs.h"

#include "exports/gridtext.h"
#include "exports/ui/gridword.h"
#include "exports/ui/xlsbooks.h"
#include "foundation/ask.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/listsel.h"
#include "foundation/numtext.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/services/cadids.h"
#include "mapdoc/services/shellsvc.h"
#include "platform/db/dbf.h"
#include "platform/db/sql.h"
#include "project/checks/checkrun.h"
#include "project/findings/errdbfile.h"
#include "project/findings/errlist.h"
#include "project/tables/dmnom.h"
#include "shell/ui/saveas.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QColor>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <system_error>

// The texts of a grid's rows, a row in red when asked.
class tpodrowsmodel : public QAbstractTableModel
{
  public:
    // The right-aligned columns are given by zero-based index, so inserting a title before them
    // means renumbering the list.
    tpodrowsmodel(QStringList titles, std::vector<int> rightaligned, QObject *parent)
        : QAbstractTableModel(parent), titles_(std::move(titles)), right_(std::move(rightaligned))
    {
    }
    // Replaces the whole content at once; the second of each pair asks for red. The reset makes
    // the view drop its current cell, so callers choose a current row again afterwards.
    void setrows(std::vector<std::pair<QStringList, bool>> rows)
    {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }
    bool red(int row) const { return row >= 0 && row < int(rows_.size()) && rows_[size_t(row)].second; }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        // A table model has no children, so a valid parent must report no rows; the same holds for
        // columns.
        return parent.isValid() ? 0 : int(rows_.size());
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(titles_.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= int(rows_.size()))
            return {};
        const auto &[texts, red] = rows_[size_t(index.row())];
        switch (role) {
        case Qt::DisplayRole:
            // A row with fewer texts than there are titles shows blanks in the missing columns.
            return index.column() < texts.size() ? texts[index.column()] : QString();
        case Qt::ForegroundRole:
            return red ? QVariant(QColor(Qt::red)) : QVariant();
        case Qt::TextAlignmentRole:
            return std::find(right_.begin(), right_.end(), index.column()) != right_.end()
                       ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter))
                       : QVariant();
        default:
            return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section >= 0 &&
            section < titles_.size())
            return titles_[section];
        return QAbstractTableModel::headerData(section, orientation, role);
    }

  private:
    QStringList titles_;
    std::vector<int> right_;
    std::vector<std::pair<QStringList, bool>> rows_;
};

// The point grid the map file fills, measured in the view's font; its header
// row is the view's header.
class tpodpointsmodel : public QAbstractTableModel
{
  public:
    // The view is both the Qt parent, which deletes this model, and the source of the font the
    // grid measures with, so it must not be null.
    explicit tpodpointsmodel(QWidget *view) : QAbstractTableModel(view), grid_(view) {}
    tpointsgrid &grid() { return grid_; }
    // The grid is filled from outside through grid(), where the model cannot see the change. Call
    // this after the filling, or the view keeps the old counts and header.
    void reset()
    {
        beginResetModel();
        endResetModel();
    }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        // Grid row 0 serves as the header, so model row r is grid row r + 1: a grid of 5 rows
        // gives 4 model rows, 0 to 3. The max keeps a grid without rows at 0 instead of -1.
        return parent.isValid() ? 0 : std::max(0, grid_.rowcount() - 1);
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : grid_.colcount();
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // The bound is tested with the header counted in: with 5 grid rows, model row 3 reads grid
        // row 4 and model row 4 is refused.
        if (!index.isValid() || index.row() + 1 >= grid_.rowcount() || index.column() >= grid_.colcount())
            return {};
        if (role == Qt::DisplayRole)
            return fromwin(trimblanks(grid_.cell(index.column(), index.row() + 1)));
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section < grid_.colcount() &&
            grid_.rowcount() > 0)
            return fromwin(trimblanks(grid_.cell(section, 0)));
        return QAbstractTableModel::headerData(section, orientation, role);
    }

  private:
    // Supplies the text measures the point grid leaves to its user. Text is converted before it is
    // measured, because the font's advance depends on the characters shown and not on the
    // Windows-1251 bytes.
    class tgrid : public tpointsgrid
    {
      public:
        explicit tgrid(QWidget *view) : view_(view) {}
        int32_t textwidth(std::string_view text) const override
        {
            return view_->fontMetrics().horizontalAdvance(fromwin(text));
        }
        int32_t textheight(std::string_view) const override { return view_->fontMetrics().height(); }

      private:
        QWidget *view_;
    };
    tgrid grid_;
};

namespace
{

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

QStringList titles(std::initializer_list<const char *> texts)
{
    QStringList list;
    for (const char *t : texts)
        list << u(t);
    return list;
}

// A field of a nomenclature table found on one of its tags; the table's own
// tag is put back, as other forms read it in their order.
std::string nomlookup(const char *component, const char *tag, const std::string &key, const char *field)
{
    T_dmNom *nom = _dmNom();
    db::Table *t = nom ? nom->table(component) : nullptr;
    // A missing module, a missing table or a blank key all give an empty name, and the table is
    // not touched.
    if (!t || key.empty())
        return {};
    // The active tag is noted before the search, and it is put back outside the first try so that
    // a failed search also restores it.
    const std::string was = t->indexname();
    std::string value;
    try {
        t->setindex(tag);
        if (t->findkey({key}))
            value = trimright(t->asstring(field));
    } catch (const db::Error &) {
        // A key the table cannot hold names nothing.
    }
    try {
        t->setindex(was);
    } catch (const db::Error &) {
        // The tag was there a moment ago.
    }
    return value;
}

std::string numbertext(double value)
{
    // The padding is cut off so that one text serves both the grid cell and the workbook value.
    return trimspaces(doubletostr(value, 12, 0));
}

bool fileexists(const std::string &engine)
{
    std::error_code ec;
    // The error code form returns false for a path that cannot be examined instead of throwing; an
    // empty name is refused before findfile sees it.
    return !engine.empty() && std::filesystem::is_regular_file(findfile(engine), ec);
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

QPushButton *newbutton(QWidget *parent, const char *name, const char *text)
{
    auto *b = new QPushButton(u(text), parent);
    b->setObjectName(name);
    // In a dialog a push button is otherwise an automatic default, and Enter pressed elsewhere
    // could start an export.
    b->setAutoDefault(false);
    return b;
}

} // namespace

std::string secadnumber(int32_t masiv, int32_t imot)
{
    return cadidtext(makenomketext(masiv, imot, 0), 0, false);
}

bool isfindingproperty(const tserow &row, const std::vector<tfindingproperty> &properties)
{
    const std::string ekatte = trimspaces(row.ekatte);
    // Region, property and settlement code must all agree, since the same region and property
    // numbers may occur in another settlement. Blanks around the code are ignored on both sides.
    for (const tfindingproperty &p : properties)
        if (p.region == row.masiv && p.property == row.imot && trimspaces(p.ekatte) == ekatte)
            return true;
    return false;
}

std::optional<tfindingproperty> findingproperty(const terror &finding)
{
    // The code is tested first because SPARA is read as a cadastral number only for these
    // findings.
    if (!ispropertyfinding(finding.cod))
        return std::nullopt;
    tfindingproperty p;
    int32_t unit = 0;
    // The call also fills p.ekatte and the unit; the unit is required by the call but dropped, as
    // the result names a property and not a part of it.
    const std::optional<int64_t> nomke = fullcadidtonomke(finding.spara, p.ekatte, unit);
    if (!nomke)
        return std::nullopt;
    p.region = int32_t(nomkeregion(*nomke));
    p.property = int32_t(nomkeproperty(*nomke));
    p.cod = finding.cod;
    return p;
}

std::string errcounttext(int64_t count)
{
    return std::string("Бр. грешки: "_w) + std::to_string(count);
}

std::string pointsclipboard(const tpointsgrid &grid, int32_t currentrow)
{
    std::string text;
    // currentrow counts grid rows with the header included. With one fixed row, 0 is the header
    // and gives an empty text, while 1 or any later data row gives all data rows, not just the
    // current one.
    if (currentrow < grid.fixedrows() || currentrow >= grid.rowcount())
        return text;
    for (int32_t row = grid.fixedrows(); row < grid.rowcount(); ++row) {
        // A grid with fewer than four columns gives shorter lines. Cells go out as the grid holds
        // them, without the trimming the view applies.
        for (int32_t col = 0; col < 4 && col < grid.colcount(); ++col) {
            if (col > 0)
                text += '\t';
            text += grid.cell(col, row);
        }
        text += "\r\n";
    }
    return text;
}

std::string pointstitle(const std::string &otdel, const std::string &pod)
{
    return std::string("Координати на точки за отдел "_w) + otdel + std::string(" подотдел номер "_w) + pod;
}

std::string pointsxlsname(const std::string &code, const std::string &otdel, const std::string &pod)
{
    std::string o = otdel, p = pod;
    // Windows does not accept "*" in a file name. The trimming comes after the replacement, so a
    // mark at the end leaves no gap: code "K1", compartment "12*" and sub-compartment "a" give
    // "K1o12pacoor".
    std::replace(o.begin(), o.end(), '*', ' ');
    std::replace(p.begin(), p.end(), '*', ' ');
    return code + "o" + trimblanks(o) + "p" + trimblanks(p) + "coor";
}

std::string pointsxlstitle(const std::string &otdel, const std::string &pod, const std::string &enterprise)
{
    std::string o = otdel, p = pod;
    std::replace(o.begin(), o.end(), '*', ' ');
    std::replace(p.begin(), p.end(), '*', ' ');
    // Unlike the file name, the title is not trimmed after the replacement, so the caller passes
    // trimmed parts and a "*" still leaves its blank.
    return std::string("Координати на точки за отдел номер "_w) + o + std::string(" подотдел "_w) + p +
           std::string(" в "_w) + enterprise;
}

exports::tdataset sedataset(const std::vector<tserow> &rows)
{
    using exports::tfieldkind;
    exports::tdataset d;
    d.name = "qSE";
    // This list, the names below and the values of each record are matched by position alone. A
    // column added, removed or moved in one has to change in all three, and in the grid's titles
    // to keep the two alike.
    const std::pair<const char *, tfieldkind> fields[] = {
        {"EKATTE", tfieldkind::string},  {"Име на землище", tfieldkind::string},
        {"Кад. номер", tfieldkind::string}, {"Площ сеч. кв. м", tfieldkind::floating},
        {"Начин на трайно ползване", tfieldkind::string}, {"Вид собственост", tfieldkind::string},
        {"Вид територия", tfieldkind::string}, {"Площ им. кв.м.", tfieldkind::floating}};
    const char *names[] = {"EKATTE", "ZEMNAME", "CADNUM", "AREA", "NTPNAME", "VSNAME", "VTNAME", "PLOST"};
    for (size_t i = 0; i < std::size(fields); ++i) {
        exports::tdatasetfield f;
        f.name = names[i];
        // The literals are UTF-8 while the record texts are Windows-1251, so the captions are
        // converted to match them.
        f.displayname = cp1251::fromutf8(fields[i].first);
        f.kind = fields[i].second;
        f.displaywidth = f.kind == tfieldkind::floating ? 12 : 20;
        d.fields.push_back(std::move(f));
    }
    for (const tserow &r : rows) {
        const auto text = [](const std::string &t) { return exports::tdatasetvalue{t, 0}; };
        // A number carries both its shown text and the unrounded value.
        const auto number = [](double v) { return exports::tdatasetvalue{numbertext(v), v}; };
        d.records.push_back({text(r.ekatte), text(r.zemname), text(r.cadnum), number(r.area), text(r.ntpname),
                             text(r.vsname), text(r.vtname), number(r.plost)});
    }
    return d;
}

// Only stores the names; no file is opened before setcad or seterr.
tpodextras::tpodextras(tprojectplace place, std::string errtable)
    : place_(std::move(place)), errtable_(std::move(errtable))
{
}

// The map is needed only during construction: the folder, code and table name are taken from it
// and no reference to it is kept.
tpodextras::tpodextras(const tafile &map)
    : tpodextras(projectplace(map), Terrdbfile::tablefile(errortableowner(map)))
{
}

namespace
{

// The comparison of dBase text fields: trailing blanks do not count.
std::string textkey(std::string_view text)
{
    // Only trailing blanks go. Leading ones are part of the value, so "   12 " becomes "   12" and
    // stays different from "12".
    size_t n = text.size();
    while (n > 0 && text[n - 1] == ' ')
        --n;
    return std::string(text.substr(0, n));
}

// A cache read from a file holds while the file's size and time do.
std::string filestamp(const std::string &file)
{
    std::error_code error;
    const std::filesystem::path path = findfile(file);
    // Both calls report through the error code, so a file that vanishes after the existence test
    // does not throw here. The text is only compared for equality, never parsed back.
    const auto size = std::filesystem::file_size(path, error);
    const auto time = std::filesystem::last_write_time(path, error);
    return std::to_string(size) + ":" + std::to_string(time.time_since_epoch().count());
}

} // namespace

template <typename T>
const std::vector<T> *tpodextras::tcache<T>::find(const std::string &otdel, const std::string &pod) const
{
    // The compartment is brought to the table's right-aligned form, so "7" is looked up as four
    // blanks and "7"; the sub-compartment loses only trailing blanks. The pointer returned leads
    // into the cache and is good only until the cache is emptied.
    const auto at = rows.find({textkey(padwith(trimspaces(otdel), 5, " ")), textkey(pod)});
    return at == rows.end() ? nullptr : &at->second;
}

void tpodextras::setcad(const std::string &otdel, const std::string &pod)
{
    if (trimspaces(otdel).empty() || trimspaces(pod).empty())
        return;
    // Cleared before anything can fail: a missing file or a read error leaves no rows of the
    // previous sub-compartment behind.
    serows_.clear();
    seopen_ = false;
    // A project whose properties were never intersected has no table: no rows.
    const std::string file = place_.folder + place_.code + "se.dbf";
    if (!fileexists(file))
        return;
    // The table is read once for the card, and again only when it changes:
    // a move looks its rows up instead of reading the table.
    if (const std::string stamp = filestamp(file); !secache_.loaded || secache_.stamp != stamp) {
        // Emptying also sets loaded to false, and it turns true only after the last row. A read
        // broken off midway is therefore started again at the next call.
        secache_ = {};
        tprojectsql sql(place_);
        db::Query q(sql.database(), "SELECT OTDEL, POD, EKATTE, MASIV, IMOT, AREA, NTP, VT, VS, PLOST FROM " +
                                        sql.table("se") + " ORDER BY EKATTE");
        // A null field becomes an empty text, and in the numeric reader below a zero, so the rows
        // need no separate null state.
        const auto text = [&q](int column) {
            return q.isnull(column) ? std::string() : trimright(q.asstring(column));
        };
        const auto number = [&q](int column) { return q.isnull(column) ? 0.0 : q.asfloat(column); };
        while (q.step()) {
            tserow r;
            // Trimmed on the right only, because the leading blanks of the compartment take part
            // in the key.
            r.otdel = text(0);
            r.pod = text(1);
            r.ekatte = text(2);
            r.masiv = int32_t(number(3));
            r.imot = int32_t(number(4));
            r.area = number(5);
            r.ntp = trimspaces(text(6));
            r.vt = trimspaces(text(7));
            r.vs = trimspaces(text(8));
            r.plost = number(9);
            // The key is built as separate strings before push_back moves the row away. Rows of
            // one key keep the query's order by settlement code.
            secache_.rows[{textkey(r.otdel), textkey(r.pod)}].push_back(std::move(r));
        }
        // The stamp was taken before the reading, so a file changed meanwhile no longer matches it
        // and is read again next time.
        secache_.stamp = stamp;
        secache_.loaded = true;
    }
    if (const std::vector<tserow> *rows = secache_.find(otdel, pod))
        for (tserow r : *rows) {
            // The loop works on a copy, so the names stay out of the cache. They are looked up at
            // each call and only for the rows shown, and an edited nomenclature appears without
            // rereading the intersections.
            r.zemname = nomlookup("tNZEML", "EKNM", trimspaces(r.ekatte), "IME");
            r.cadnum = secadnumber(r.masiv, r.imot);
            r.ntpname = nomlookup("tNntp", "NTP", r.ntp, "NAME");
            r.vsname = nomlookup("tNVS", "VS", r.vs, "NAME");
            r.vtname = nomlookup("tNVT", "VT", r.vt, "NAME");
            serows_.push_back(std::move(r));
        }
    // Set even when the key has no rows: open and empty differs from a table that was absent.
    seopen_ = true;
}

void tpodextras::seterr(const std::string &otdel, const std::string &pod)
{
    // Tested before the blank check, so the label reports the missing file for a blank row too.
    if (!fileexists(errtable_)) {
        errlabel_ = std::string("Няма файл с грешки!"_w);
        return;
    }
    if (!trimspaces(otdel).empty() && !trimspaces(pod).empty()) {
        errrows_.clear();
        erropen_ = false;
        try {
            if (const std::string stamp = filestamp(errtable_);
                !errcache_.loaded || errcache_.stamp != stamp) {
                errcache_ = {};
                std::string folder, name, extension;
                splitfilename(errtable_, folder, name, extension);
                // The database is a folder and the table a file in it. A table name without a
                // folder needs ".", the current one.
                db::Database base(findfile(folder.empty() ? "." : folder));
                db::Query q(base,
                            R"(SELECT "COD", "OTDEL", "POD", "LINE", "TABLE", "IPARA", "RPARA", "NOM", )"
                            R"("OTDEL1", "POD1", "SPARA", "ERRTYPE" FROM )" +
                                db::quoteidentifier(name + extension));
                const auto number = [&q](int column) {
                    return q.isnull(column) ? 0 : int32_t(q.asinteger(column));
                };
                const auto text = [&q](int column) {
                    return q.isnull(column) ? std::string() : q.asstring(column);
                };
                while (q.step()) {
                    terrview v;
                    // The arguments do not follow the order of the query: SPARA, column 10, goes
                    // in before OTDEL1 and POD1, columns 8 and 9. A change to the selected fields
                    // must be followed through these indexes.
                    v.finding.init(number(0), text(1), text(2), number(3), number(4), number(5),
                                   q.isnull(6) ? 0.0 : q.asfloat(6), number(7), trimright(text(10)), text(8),
                                   text(9));
                    v.errtype = number(11);
                    errcache_.rows[{textkey(text(1)), textkey(text(2))}].push_back(std::move(v));
                }
                errcache_.stamp = stamp;
                errcache_.loaded = true;
            }
            if (const std::vector<terrview> *rows = errcache_.find(otdel, pod))
                errrows_ = *rows;
            erropen_ = true;
        } catch (const tgeneralerror &) {
            // The partly read cache goes as well as the rows, and the label is set to zero before
            // the error is passed on, so a caller that reports it and carries on finds a
            // consistent empty state.
            errcache_ = {};
            errrows_.clear();
            erropen_ = false;
            errlabel_ = errcounttext(0);
            throw;
        }
    }
    // For a blank row the block above is skipped, and this counts the rows kept from before.
    errlabel_ = errcounttext(erropen_ ? int64_t(errrows_.size()) : 0);
}

tpodextratabs::tpodextratabs(tpodcardcontext &context) : c_(context) {}

// The page-change handler holds this object's pointer, and a page switched after its destruction
// would call through it.
tpodextratabs::~tpodextratabs()
{
    // The card's widgets outlive its groups.
    QObject::disconnect(pagechanged_);
}

// The window that export dialogs belong to; null until pages() has made the grid.
QWidget *tpodextratabs::owner() const
{
    return StringGrid1 ? StringGrid1->window() : nullptr;
}

// Creates the widgets and models that show() and the handlers use without testing them, so it has
// to be called first. Qt parents own what is made here; the members are plain pointers to it.
std::vector<std::pair<QString, QWidget *>> tpodextratabs::pages(QWidget *parent)
{
    // "Координати".
    auto *coords = new QWidget(parent);
    StringGrid1 = new QTableView(coords);
    StringGrid1->setObjectName("StringGrid1");
    points_ = new tpodpointsmodel(StringGrid1);
    StringGrid1->setModel(points_);
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->verticalHeader()->hide();
    StringGrid1->verticalHeader()->setDefaultSectionSize(StringGrid1->fontMetrics().height() + 6);
    StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    pmCoordinati = new QMenu(StringGrid1);
    pmCoordinati->setObjectName("pmCoordinati");
    const auto item = [this](const char *name, const char *text, bool enabled) {
        QAction *a = pmCoordinati->addAction(u(text));
        a->setObjectName(name);
        a->setEnabled(enabled);
        return a;
    };
    // KML waits for the KML view of a contour.
    item("Redakcia1", "Редакция", false);
    QAction *word = item("WORD1", "Експорт към  WORD", true);
    QAction *excel = item("EXCEL1", "Експорт към  EXCEL", true);
    QAction *txt = item("N9", "Експорт в *.txt", true);
    item("KML1", "KML", false)->setVisible(false);
    QAction *copy = item("CopytoClipboard1", "Copy to Clipboard", true);
    QObject::connect(txt, &QAction::triggered, StringGrid1, [this] { N9Click(); });
    QObject::connect(word, &QAction::triggered, StringGrid1, [this] { WORD1Click(); });
    QObject::connect(excel, &QAction::triggered, StringGrid1, [this] { EXCEL1Click(); });
    QObject::connect(copy, &QAction::triggered, StringGrid1, [this] { CopytoClipboard1Click(); });
    // For a scroll area the requested position is relative to the viewport, so it is mapped
    // through the viewport; through the grid itself the menu would open off by the header.
    QObject::connect(
        StringGrid1, &QWidget::customContextMenuRequested, StringGrid1,
        [this](const QPoint &at) { pmCoordinati->popup(StringGrid1->viewport()->mapToGlobal(at)); });
    CheckBox5 = new QCheckBox(u("Географски координати"), coords);
    CheckBox5->setObjectName("CheckBox5");
    // clicked comes only from the user, while toggled would also follow the setChecked in
    // fillpoints and write the setting back.
    QObject::connect(CheckBox5, &QCheckBox::clicked, CheckBox5, [this] { CheckBox5Click(); });
    auto *coordbuttons = new QHBoxLayout;
    coordbuttons->addWidget(CheckBox5);
    coordbuttons->addStretch();
    QPushButton *toexcel = newbutton(coords, "Button15", "Експорт към EXCEL");
    QPushButton *toword = newbutton(coords, "Button16", "Експорт към WORD");
    QObject::connect(toexcel, &QPushButton::clicked, toexcel, [this] { Button15Click(); });
    QObject::connect(toword, &QPushButton::clicked, toword, [this] { Button16Click(); });
    coordbuttons->addWidget(toexcel);
    coordbuttons->addWidget(toword);
    auto *coordlayout = new QVBoxLayout(coords);
    coordlayout->addWidget(StringGrid1);
    coordlayout->addLayout(coordbuttons);

    // "Сечения с имоти".
    auto *cad = new QWidget(parent);
    se_ = new tpodrowsmodel(
        titles({"EKATTE", "Име на землище", "Кад. номер", "Площ сеч. кв. м", "Начин на трайно ползване",
                "Вид собственост", "Вид територия", "Площ им. кв.м."}),
        {3, 7}, cad);
    DBGrid3 = newgrid(cad, "DBGrid3", se_);
    // Properties are found in the cadastral files, which cannot be searched yet.
    QPushButton *showse = newbutton(cad, "Button17", "Покажи имот");
    showse->setEnabled(false);
    QPushButton *toxls = newbutton(cad, "Button24", "Експорт към Excel");
    QObject::connect(toxls, &QPushButton::clicked, toxls, [this] { Button24Click(); });
    auto *cadbuttons = new QHBoxLayout;
    cadbuttons->addWidget(showse);
    cadbuttons->addWidget(toxls);
    cadbuttons->addStretch();
    auto *cadlayout = new QVBoxLayout(cad);
    cadlayout->addWidget(DBGrid3);
    cadlayout->addLayout(cadbuttons);

    // "Грешки за подотдела".
    auto *errs = new QWidget(parent);
    // Columns 3 to 6, from the line to the second value, are the numeric ones and are aligned
    // right.
    err_ = new tpodrowsmodel(titles({"Грешка", "Отдел", "Подотдел", "Ред", "Таблица", "Стойност",
                                     "Стойност 1", "Стойност 3", "Тип на грешката"}),
                             {3, 4, 5, 6}, errs);
    DBGrid4 = newgrid(errs, "DBGrid4", err_);
    errcount_ = new QLabel(errs);
    errcount_->setObjectName("Label1");
    QPushButton *showerr = newbutton(errs, "Button19", "Покажи имот");
    showerr->setEnabled(false);
    auto *errbuttons = new QHBoxLayout;
    errbuttons->addWidget(showerr);
    errbuttons->addStretch();
    auto *errlayout = new QVBoxLayout(errs);
    errlayout->addWidget(errcount_);
    errlayout->addWidget(DBGrid4);
    errlayout->addLayout(errbuttons);

    cadpage_ = cad;
    errpage_ = errs;
    // When the parent is no tab widget this is null, no page change is followed, and showcurrent
    // reads both tables at once.
    tabs_ = qobject_cast<QTabWidget *>(parent);
    // A tab widget can report a current page while pages are still being added, before any row was
    // shown; the handler therefore waits until extras_ exists. The connection also ends with the
    // page given as its context.
    if (tabs_)
        pagechanged_ = QObject::connect(tabs_, &QTabWidget::currentChanged, cad, [this] {
            if (extras_)
                showcurrent();
        });
    return {{u("Координати"), coords}, {u("Сечения с имоти"), cad}, {u("Грешки за подотдела"), errs}};
}

void tpodextratabs::show(const tpodcardrow &row)
{
    // Stored before the map is tested, so that the handlers, which test row_.map themselves, do
    // not act on the previous row.
    row_ = row;
    if (!row.map)
        return;
    // Built once, from the first row that has a map, so the table caches survive the moves from
    // row to row.
    if (!extras_)
        extras_ = std::make_unique<tpodextras>(*row.map);
    // Both lists are marked even though only one may be in front; the other is read when its page
    // is opened. The points come from the map in memory and are refilled at each move.
    cadstale_ = errstale_ = true;
    showcurrent();
    fillpoints();
}

void tpodextratabs::showcurrent()
{
    // The two tables are read for the page the user looks at: a move through
    // a large project does not read them again behind other pages.
    QWidget *shown = tabs_ ? tabs_->currentWidget() : nullptr;
    // The mark is cleared before the reading, so a table that fails gives its message once per row
    // and not again at each return to the page.
    if (cadstale_ && (!tabs_ || shown == cadpage_)) {
        cadstale_ = false;
        setcad();
    }
    if (errstale_ && (!tabs_ || shown == errpage_)) {
        errstale_ = false;
        seterr();
    }
}

void tpodextratabs::setcad()
{
    // An error is shown and the filling goes on: the rows were cleared by then, so the grid turns
    // empty instead of keeping the last sub-compartment's.
    try {
        extras_->setcad(row_.otdel, row_.pod);
    } catch (const std::exception &e) {
        showmsg(e.what());
    }
    std::vector<std::pair<QStringList, bool>> rows;
    for (const tserow &r : extras_->serows()) {
        QStringList texts;
        texts << fromwin(r.ekatte) << fromwin(r.zemname) << fromwin(r.cadnum) << fromwin(numbertext(r.area))
              << fromwin(r.ntpname) << fromwin(r.vsname) << fromwin(r.vtname) << fromwin(numbertext(r.plost));
        // The red mark is settled here, from the card's properties at this moment; a later change
        // of them shows only after the next filling.
        rows.emplace_back(texts, isfindingproperty(r, c_.card.properties()));
    }
    se_->setrows(std::move(rows));
    DBGrid3->resizeColumnsToContents();
    // The reset left no current row, so the first one is chosen when there is one.
    if (se_->rowCount() > 0)
        DBGrid3->setCurrentIndex(se_->index(0, 0));
}

void tpodextratabs::seterr()
{
    try {
        extras_->seterr(row_.otdel, row_.pod);
    } catch (const std::exception &e) {
        showmsg(e.what());
    }
    // Set after a failure too, when the label holds the count of zero.
    errcount_->setText(fromwin(extras_->errlabel()));
    std::vector<std::pair<QStringList, bool>> rows;
    for (const terrview &v : extras_->errrows()) {
        const terror &f = v.finding;
        QStringList texts;
        texts << fromwin(f.message()) << fromwin(trimspaces(f.otdel)) << fromwin(trimspaces(f.pod))
              << QString::number(f.line) << QString::number(f.table) << QString::number(f.ipara)
              << fromwin(errvaluetext(f.rpara)) << fromwin(f.spara) << fromwin(errtypetext(v.errtype));
        rows.emplace_back(texts, false);
    }
    err_->setrows(std::move(rows));
    // The columns are fitted first and the first one is then capped: 900 pixels become 420, while
    // 200 stay 200.
    DBGrid4->resizeColumnsToContents();
    // The message may be long: it keeps a readable width and shows whole as the hint.
    DBGrid4->setColumnWidth(0, std::min(DBGrid4->columnWidth(0), 420));
    if (err_->rowCount() > 0)
        DBGrid4->setCurrentIndex(err_->index(0, 0));
}

void tpodextratabs::fillpoints()
{
    // The setting is shared by the shell, so it is read again at each filling and the box follows
    // it, even if it was changed elsewhere.
    const bool geographic = shellsettings().geographiccoords;
    {
        const QSignalBlocker block(CheckBox5);
        CheckBox5->setChecked(geographic);
    }
    if (!row_.map)
        return;
    // The sub-compartment is converted with wintomik for the map only; row_ keeps the Windows-1251
    // text for titles and file names.
    row_.map->fillpointgrid(row_.otdel, wintomik(trimblanks(row_.pod)), geographic, points_->grid());
    // Must follow the filling and precede the widths, which are set on columns the view knows only
    // after the reset.
    points_->reset();
    // The grid's own measured width gets 12 pixels of room for the cell margins, so 60 becomes 72.
    for (int col = 0; col < points_->grid().colcount(); ++col)
        StringGrid1->setColumnWidth(col, points_->grid().colwidth(col) + 12);
    // As the grid of the form: the cursor on the first point, ready to copy.
    if (points_->rowCount() > 0)
        StringGrid1->setCurrentIndex(points_->index(0, 0));
}

void tpodextratabs::CheckBox5Click()
{
    // Written first, because fillpoints takes the choice from the settings and not from the box.
    shellsettings().geographiccoords = CheckBox5->isChecked();
    fillpoints();
}

void tpodextratabs::CopytoClipboard1Click()
{
    const QModelIndex current = StringGrid1->currentIndex();
    // The model leaves out the header, so its row 0 is grid row 1. Without a current cell 0 is
    // passed, which stands for the header and yields no text, and the clipboard keeps what it had.
    const std::string text = pointsclipboard(points_->grid(), current.isValid() ? current.row() + 1 : 0);
    if (!text.empty())
        QApplication::clipboard()->setText(fromwin(text));
}

void tpodextratabs::N9Click()
{
    if (!row_.map)
        return;
    // Exports the grid as fillpoints left it, so the coordinates are geographic exactly when the
    // last filling was.
    exports::gridtotxt(owner(), projectplace(*row_.map).folder, "pod_coo.txt", exports::gridrows(points_->grid()),
                       {1, 2, 3, 4}, pointstitle(trimspaces(row_.otdel), trimspaces(row_.pod)));
}

void tpodextratabs::WORD1Click()
{
    if (!row_.map)
        return;
    exports::gridtoword(owner(), exports::gridrows(points_->grid()), exports::gridwidths(points_->grid()),
                        pointstitle(trimspaces(row_.otdel), trimspaces(row_.pod)));
}

void tpodextratabs::EXCEL1Click()
{
    if (!row_.map)
        return;
    const tprojectplace place = projectplace(*row_.map);
    exports::gridtoxls(owner(), exports::gridrows(points_->grid()), exports::gridwidths(points_->grid()),
                       pointsxlsname(place.code, row_.otdel, row_.pod), row_.map,
                       pointsxlstitle(trimspaces(row_.otdel), trimspaces(row_.pod), row_.map->gs().name()));
}

void tpodextratabs::Button24Click()
{
    if (!row_.map || !extras_)
        return;
    // The list may still belong to an earlier row. Reading it first keeps the exported rows in
    // step with the title, which is made from row_.
    if (cadstale_) {
        cadstale_ = false;
        setcad();
    }
    // Also reached after a failed read, which leaves no rows: a message then takes the place of an
    // empty workbook.
    if (extras_->serows().empty()) {
        showmsg("Няма данни за експорт"_w);
        return;
    }
    exports::datasettoxls(owner(), sedataset(extras_->serows()), "", "imoti_list.xls", row_.map,
                          std::string("Списък на имотите със сечение с отдел "_w) + trimspaces(row_.otdel) +
                              std::string(" подотдел "_w) + trimspaces(row_.pod));
}

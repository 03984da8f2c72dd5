/*
 * Lets the user pick a code, with its name where the mode has one, from a modal grid over a
 * reference table. The mode number chooses an entry of modedefs; from it bind takes either a live
 * table of a data module or rows read by an SQL statement. With a live table the grid and the
 * table's cursor move together, and OK reads the record under the cursor; statement rows are read
 * from rows_. Searching and sorting may move the table's index and cursor, so done puts both back,
 * after Button6Click has copied the result.
 */
#include "cadastre/register/ui/fsearchcad.h"

#include "cadastre/files/afilec.h"
#include "cadastre/files/zeml.h"
#include "cadastre/register/dmcaddata.h"
#include "cadastre/register/ui/cardlinks.h"
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/keyfilters.h"
#include "foundation/ui/params.h"
#include "platform/db/dbf.h"
#include "platform/db/sql.h"
#include "project/tables/dmnom.h"
#include "project/tables/projects.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace
{

QString w(std::string_view text)
{
    return fromwin(text);
}

// One picker mode: what the window is called, where its rows come from and which fields of the
// chosen row go back to the caller. bind copies what it needs into the dialog's members.
struct tmodedef {
    int32_t mode;
    const char *caption; // UTF-8
    bool titled;         // the district title follows the caption
    const char *component;
    // True takes the table from the district's data module, false from the shared nomenclatures of
    // _dmNom. It also decides where column titles and cell texts come from.
    bool cad;
    // Fields Button6Click reads from the chosen row. They need not be among the shown columns;
    // with an empty name field chosenname stays empty.
    const char *code, *name;
    // Zero sets no help context on the dialog.
    int32_t help;
    bool panel; // the search panel is shown
};

// Several modes may share a component and differ in caption or returned fields, as 16, 18 and 26
// do with tNfunc, so a mode can't be found back from its component. The list has a gap at 27; bind
// lets such a number open a window that picks nothing.
constexpr tmodedef modedefs[] = {
    {1, "Избор на начин на трайно ползване за - ", true, "qNNtp", false, "NTP", "", 0, true},
    {2, "Избор на нов начин на трайно ползване за - ", true, "tNntpnew", false, "NTP", "NAME", 0, true},
    {3, "Вид територия за - ", true, "qNVT", false, "VT", "NAME", 0, false},
    {4, "Избор на начин на трайно предназначение за - ", true, "tNvtnew", false, "VT", "NAME", 0, false},
    {5, "Номенклатура планове и заповеди за - ", true, "tNomPlanove", true, "PLAN", "", 0, true},
    {6, "Номенклатура улици за - ", true, "tNomUl", true, "NOMUL", "IME", 12550, true},
    {7, "Номенклатура местности за - ", true, "tNomME", true, "MES", "IME", 12600, true},
    {8, "Населено място", false, "tNZEML", false, "EKNM", "OBS", 0, true},
    {9, "Държава", false, "tNstr", false, "KODSTR", "", 0, true},
    {10, "Физ. и юрид. лица за - ", true, "tFizIUridLica", true, "EGN", "IME", 11750, true},
    {11, "Номенклатура издатели за - ", true, "tNomIz", true, "COD", "", 12700, true},
    {12, "Номенклатура документи за - ", true, "tNdok", false, "VIDDOK", "", 0, true},
    {13, "Номенклатура на свързаните лица за - ", true, "tNomSvLic", true, "EGN", "", 0, true},
    {14, "Избор на ограничение за - ", true, "tNopp", false, "NOMER", "", 0, true},
    {15, "Избор на конструкция за сграда в ", true, "tNconst", false, "CONST", "", 0, true},
    {16, "Избор на функционално предназначение за сграда в ", true, "tNfunc", false, "FUNCP", "NAME", 0,
     true},
    {17, "Избор на предназначение на сграда в ", true, "tNfpNew", false, "FUNCP", "NAME", 0, true},
    {18, "Избор на функционално предназначение за СО в ", true, "tNfunc", false, "FUNCP", "NAME", 0, true},
    {19, "Избор на предназначение за СО в ", true, "tNfpNew", false, "FUNCP", "NAME", 0, true},
    {20, "Избор на държавно лесничейство", false, "tNGS", false, "GS", "", 0, true},
    {21, "Избор на вид подотдел", false, "tNVP", false, "VP", "", 0, true},
    {22, "Избор на вид гори", false, "tNVG", false, "VG", "", 0, true},
    {23, "Избор на предназначение", false, "tNPRED", false, "PRED", "", 0, true},
    {24, "Избор на дървесен вид", false, "tNDV", false, "DV", "", 0, true},
    {25, "Избор на начин на трайно ползване за - ", true, "tNntp", false, "NTP", "NAME", 0, true},
    {26, "Избор на функционално предназначение за сграда в ", true, "tNfunc", false, "FUNCP", "NAME", 0,
     true},
    {28, "Номенклатура планове и заповеди за - ", true, "qPlanove", true, "PLAN", "", 0, true},
    {29, "Избор на употреба на документ", false, "tNza", false, "N1", "", 0, true},
};

// Null for a number without an entry; the caller must check, as bind does.
const tmodedef *modedef(int32_t mode)
{
    for (const tmodedef &d : modedefs)
        if (d.mode == mode)
            return &d;
    return nullptr;
}

// Columns the grids of the pickers give their data sets; the others show
// every field under its name, or the columns the district's module gives.
struct tcolumndef {
    // Compared with the component of the mode, so the two texts must be spelled alike, case
    // included.
    const char *component;
    std::vector<std::pair<const char *, const char *>> columns; // field, UTF-8 title
};

// A component listed here takes its columns from here before the district module is asked. A field
// may be a computed one the table doesn't store: izdname of qPlanove is looked up by loadquery.
const std::vector<tcolumndef> &columndefs()
{
    static const std::vector<tcolumndef> defs = {
        {"tNntp", {{"NTP", "Номер"}, {"NAME", "Име"}, {"NTPNEW", "Нов номер"}}},
        {"tNntpnew", {{"NTP", "Номер"}, {"NAME", "Наименование"}}},
        {"qNVT", {{"VT", "Номер"}, {"NAME", "Наименование"}, {"SNAME", "Кр. наименование"}}},
        {"tNvtnew", {{"VT", "Номер"}, {"NAME", "Име"}, {"SNAME", "Кр. име"}}},
        {"tFizIUridLica",
         {{"EGN", "ЕГН"}, {"persname1", "Име"}, {"fulladress", "Адрес"}, {"VIDSname", "VIDSname"}}},
        {"qPlanove",
         {{"PLAN", "Номер"},
          {"NAME", "Наименование"},
          {"ZAPN", "Номер на зап."},
          {"ZAPD", "Дата на зап."},
          {"izdname", "Издател"}}},
    };
    return defs;
}

// Folds by the Windows-1251 code page, so Cyrillic letters compare without case too.
std::string upper(std::string_view text)
{
    return cp1251::uppercase(text);
}

// Blanks around the stored value are dropped first, so a right-aligned "   123" starts with "12".
// The prefix isn't trimmed here, and an empty one matches everything.
bool startswithnocase(std::string_view value, std::string_view prefix)
{
    return upper(trimblanks(value)).rfind(upper(prefix), 0) == 0;
}

// "dd.mm.yyyy" as the statements compare dates (yyyymmdd); empty when no date.
std::string sqldate(const std::string &text)
{
    int d = 0, m = 0, y = 0;
    char s1 = 0, s2 = 0;
    // The five parts must all be read and both separators be the program's own. With a dot as
    // separator, 05.03.2024 gives 20240305.
    if (std::sscanf(text.c_str(), "%d%c%d%c%d", &d, &s1, &m, &s2, &y) != 5 || s1 != dateseparator ||
        s2 != dateseparator || y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31)
        return {};
    // February has 29 here; the leap year is tested apart, just below. So 29.02.2000 passes and
    // 29.02.1900 does not, as 1900 divides by 100 but not by 400.
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (d > days[m - 1] || (m == 2 && d == 29 && !(y % 4 == 0 && (y % 100 != 0 || y % 400 == 0))))
        return {};
    char out[16];
    std::snprintf(out, sizeof out, "%04d%02d%02d", y, m, d);
    return out;
}

// The way back from sqldate: 20240305 becomes 05.03.2024. A text that isn't eight characters long,
// an empty date among them, comes back unchanged.
std::string shownsqldate(const std::string &d)
{
    return d.size() == 8 ? d.substr(6, 2) + "." + d.substr(4, 2) + "." + d.substr(0, 4) : d;
}

// A typed text as the start of a LIKE pattern: its own wildcards stand for themselves.
std::string likeprefix(const std::string &text)
{
    // The typed text 5%_ becomes 5\%\_% : two escaped signs and one real wildcard at the end. The
    // backslash itself is escaped as well. This holds only in statements that name the backslash
    // in their ESCAPE clause, as searchsql and searchplan do.
    std::string out;
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "%";
}

// One section for the dialog whatever its mode, so the modes share one stored placement.
tformparams &placement()
{
    return formplacement("fSearchEditCad");
}

} // namespace

// A field as the text the grid and the callers use. A negative index, as for a field that wasn't
// found, and a null both give an empty text, so callers can pass the result of findfield straight
// in.
std::string fieldvalue(const db::Table &t, int field)
{
    if (field < 0 || t.isnull(field))
        return {};
    const db::FieldType type = t.fields()[size_t(field)].type;
    // Numbers lose their padding here, so a code can be compared and handed back without blanks;
    // character fields keep theirs.
    if (type == db::FieldType::Numeric || type == db::FieldType::Float)
        return trimspaces(t.asstring(field));
    if (type == db::FieldType::Date)
        return getdatefield(t, field);
    if (type == db::FieldType::Logical)
        return t.asboolean(field) ? "T" : "F";
    return t.asstring(field);
}

tformparams &formplacement(const std::string &section)
{
    tcollection &list = paramslist();
    // The list holds other kinds of objects too; the cast passes over them. The returned reference
    // points into the list, so it is good while the list keeps the object.
    for (int32_t i = 0; i < list.count(); ++i)
        if (auto *p = dynamic_cast<tformparams *>(list.at<tbaseobj>(i)); p && p->section() == section)
            return *p;
    return *new tformparams(section); // the list owns it
}

// Puts a searched text in front, so the newest stands first. A text already in the history is not
// added again and keeps its place.
void addelement(std::vector<std::string> &history, const std::string &text)
{
    constexpr size_t limit = 15;
    // Room is made before the insertion: 15 lines are cut to 14, and the new one brings them back
    // to 15.
    if (history.size() >= limit)
        history.resize(limit - 1);
    if (std::find(history.begin(), history.end(), text) == history.end())
        history.insert(history.begin(), text);
}

// A list that opens below an edit box and writes the clicked line into it. It is a plain child of
// the dialog, not a window of its own, which is why drop has to place and raise it by hand.
thistorydrop::thistorydrop(QWidget *parent, QLineEdit *box) : QListWidget(parent), box_(box)
{
    hide();
    // The box has its new text before picked runs, so the callback may read either the box or its
    // argument. The callback is optional and gets the line in Windows-1251.
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        box_->setText(item->text());
        hide();
        box_->setFocus();
        if (picked)
            picked(towin(item->text()));
    });
}

void thistorydrop::setitems(const std::vector<std::string> &texts)
{
    clear();
    for (const std::string &t : texts)
        addItem(w(t));
}

// The lines in their shown order, back in Windows-1251; FormClose stores them as the history.
std::vector<std::string> thistorydrop::items() const
{
    std::vector<std::string> out;
    for (int i = 0; i < count(); ++i)
        out.push_back(towin(item(i)->text()));
    return out;
}

// Works as a switch: a second call closes the open list, and an empty list doesn't open at all.
void thistorydrop::drop()
{
    if (isVisible() || count() == 0) {
        hide();
        return;
    }
    // The row hint may be zero or negative; the font height then stands in. Five rows of 17 pixels
    // give a height of 5 * 17 + 4 = 89.
    const int itemheight = sizeHintForRow(0) > 0 ? sizeHintForRow(0) : fontMetrics().height();
    // mapTo needs the list's parent to be an ancestor of the box, so the list must be created on
    // the dialog that holds the box.
    const QPoint below = box_->mapTo(parentWidget(), QPoint(0, box_->height()));
    setGeometry(below.x(), below.y(), box_->width(), itemheight * count() + 4);
    raise();
    show();
    // Without the focus the list would get no focusOutEvent and would stay open when the user goes
    // elsewhere.
    setFocus();
}

void thistorydrop::focusOutEvent(QFocusEvent *event)
{
    QListWidget::focusOutEvent(event);
    hide();
}

// The texts searched in the left box. They are static, so they outlive the dialog and are offered
// again in the next picker, even one of another mode.
std::vector<std::string> &TfSearchCad::codehistory()
{
    static std::vector<std::string> history;
    return history;
}

std::vector<std::string> &TfSearchCad::namehistory()
{
    static std::vector<std::string> history;
    return history;
}

// The title is taken before bind, which adds it to the caption. build has to come before bind,
// since bind fills and disables the widgets build creates.
TfSearchCad::TfSearchCad(QWidget *owner, int32_t mode, cadfiles::tafilec *file, const std::string &plan,
                         T_dmCadData &data)
    : QDialog(owner), mode_(mode), file_(file), data_(data), plan_(plan)
{
    setObjectName("fSearchEditCad");
    if (file_ && file_->currentzeml())
        title_ = file_->currentzeml()->title();
    else
        title_ = "Няма землище"_w;
    build();
    bind();
}

TfSearchCad::~TfSearchCad() = default;

void TfSearchCad::build()
{
    auto *layout = new QVBoxLayout(this);
    toppanel = new QWidget(this);
    auto *top = new QHBoxLayout(toppanel);
    top->setContentsMargins(0, 0, 0, 0);
    Edit2 = new QLineEdit(toppanel);
    Edit2->setObjectName("Edit2");
    SpeedButton8 = new QToolButton(toppanel);
    SpeedButton8->setObjectName("SpeedButton8");
    SpeedButton8->setArrowType(Qt::DownArrow);
    Edit1 = new QLineEdit(toppanel);
    Edit1->setObjectName("Edit1");
    SpeedButton1 = new QToolButton(toppanel);
    SpeedButton1->setObjectName("SpeedButton1");
    SpeedButton1->setArrowType(Qt::DownArrow);
    bSearch = new QPushButton(QStringLiteral("Търсене"), toppanel);
    bSearch->setObjectName("bSearch");
    // In a QDialog an auto-default button would be pressed by Enter in an edit box. Enter is
    // handled in eventFilter instead, so the three buttons give this up.
    bSearch->setAutoDefault(false);
    top->addWidget(Edit2, 1);
    top->addWidget(SpeedButton8);
    top->addWidget(Edit1, 2);
    top->addWidget(SpeedButton1);
    top->addWidget(bSearch);
    layout->addWidget(toppanel);

    InfoGrid = new QTableWidget(this);
    InfoGrid->setObjectName("InfoGrid");
    InfoGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    InfoGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    InfoGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    InfoGrid->verticalHeader()->hide();
    InfoGrid->verticalHeader()->setDefaultSectionSize(20);
    InfoGrid->installEventFilter(this);
    new twheeltoarrows(InfoGrid);
    layout->addWidget(InfoGrid, 1);

    auto *buttons = new QHBoxLayout;
    Button6 = new QPushButton(QStringLiteral("OK"), this);
    Button7 = new QPushButton(QStringLiteral("Отказ"), this);
    Button6->setObjectName("Button6");
    Button7->setObjectName("Button7");
    Button6->setAutoDefault(false);
    Button7->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(Button6);
    buttons->addWidget(Button7);
    layout->addLayout(buttons);
    StatusBar1 = new QLabel(this);
    StatusBar1->setObjectName("StatusBar1");
    StatusBar1->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(StatusBar1);

    // The lists float over the grid, below their boxes.
    ListBox1 = new thistorydrop(this, Edit2);
    ListBox2 = new thistorydrop(this, Edit1);
    ListBox1->setObjectName("ListBox1");
    ListBox2->setObjectName("ListBox2");

    // Lets eventFilter see Enter in both boxes and the loss of focus that starts the date check of
    // mode 28.
    Edit1->installEventFilter(this);
    Edit2->installEventFilter(this);
    connect(SpeedButton8, &QToolButton::clicked, this, [this] { ListBox1->drop(); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { ListBox2->drop(); });
    connect(bSearch, &QPushButton::clicked, this, [this] { bSearchClick(); });
    connect(Button6, &QPushButton::clicked, this, [this] { Button6Click(); });
    connect(Button7, &QPushButton::clicked, this, &QDialog::reject);
    connect(InfoGrid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { InfoGridTitleClick(column); });
    // A header click sets the flag and a click on a cell clears it, so a double click picks a row
    // only when the last click was on the rows.
    connect(InfoGrid, &QTableWidget::cellClicked, this, [this] { titleclicked_ = false; });
    connect(InfoGrid, &QTableWidget::cellDoubleClicked, this, [this] {
        if (!titleclicked_)
            Button6Click();
    });
    // Keeps the table's cursor on the current grid row, which Button6Click relies on. The row is
    // checked because the signal also comes with -1 when there is no current cell.
    connect(InfoGrid, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (table_ && row >= 0 && row < int(rows_.size()))
            table_->moveto(rows_[size_t(row)].recno);
    });
    resize(640, 480);
}

// Sets the dialog up for its mode: the source of the rows, the columns and the first filling of
// the grid. Columns come from the first source that has some: columndefs, then the district
// module's list, then the fields of the table itself.
void TfSearchCad::bind()
{
    const tmodedef *def = modedef(mode_);
    if (!def) {
        // A mode without a data set picks nothing.
        Button6->setEnabled(false);
        bSearch->setEnabled(false);
        return;
    }
    setWindowTitle(QString::fromUtf8(def->caption) + (def->titled ? w(title_) : QString()));
    component_ = def->component;
    cad_ = def->cad;
    codeof_ = def->code;
    nameof_ = def->name;
    // These three have no live table: table_ stays null for them, and the other methods use that
    // to tell the two kinds apart.
    query_ = component_ == "qNNtp" || component_ == "qNVT" || component_ == "qPlanove";
    toppanel->setVisible(def->panel);
    if (def->help)
        setProperty("helpcontext", def->help);
    if (mode_ == 1)
        Edit1->clear();
    Edit1->setToolTip({});
    Edit2->setToolTip({});

    for (const tcolumndef &c : columndefs())
        if (component_ == c.component)
            for (const auto &[field, title] : c.columns)
                columns_.push_back({field, towin(QString::fromUtf8(title))});
    if (!query_) {
        // Null when there is no nomenclature module or the module has no such table. The grid then
        // stays without rows and OK is disabled at the end.
        table_ = cad_ ? data_.table(component_) : (_dmNom() ? _dmNom()->table(component_) : nullptr);
        if (table_) {
            for (const db::Field &f : table_->fields())
                fieldnames_.push_back(f.name);
            if (columns_.empty() && cad_)
                for (const tcadcolumn &c : T_dmCadData::columns(component_))
                    columns_.push_back({std::string(c.field), std::string(c.caption)});
            // The whole table, under the labels the district's tables give.
            if (columns_.empty())
                for (const db::Field &f : table_->fields()) {
                    // Hidden fields get no column but stay in fieldnames_, so rawvalue and the
                    // searches can still read them.
                    if (cad_ && T_dmCadData::hiddenfield(component_, f.name))
                        continue;
                    const std::string label =
                        cad_ ? T_dmCadData::displaylabel(component_, f.name) : std::string();
                    columns_.push_back({f.name, label.empty() ? f.name : label});
                }
            // Taken before the user can sort or search; FormHide puts both back, as the table
            // belongs to the data module and others use it too.
            savedindex_ = table_->indexname();
            savedrecno_ = table_->recno();
        }
        fillgrid();
    } else if (component_ == "qNNtp") {
        loadquery("select * from nntp order by NTP");
    } else if (component_ == "qNVT") {
        loadquery("select * from NVT");
    } else {
        loadquery(plansql("order by ZAPD desc"));
        // Starts on the caller's plan: the first row, newest date first, whose PLAN begins with
        // the given number.
        if (!trimblanks(plan_).empty())
            for (size_t r = 0; r < rows_.size(); ++r)
                if (trimblanks(rawvalue(int(r), "PLAN")).rfind(trimblanks(plan_), 0) == 0) {
                    selectrow(int(r));
                    break;
                }
        // False means descending, the order just loaded. The first click on a header turns its
        // flag and so sorts ascending.
        std::fill(std::begin(sortflags_), std::end(sortflags_), false);
        Edit2->setToolTip(QStringLiteral("Номер на заповед"));
        Edit1->setToolTip(QStringLiteral("Дата на заповед"));
        addkeyfilter(Edit1, kfDate);
    }
    Button6->setEnabled(table_ || query_);
}

// The plans table is named after the district's code. The argument is put at the end as it stands,
// so it may be an order or a condition; values typed by the user must be bound, not written into
// it.
std::string TfSearchCad::plansql(const std::string &order) const
{
    return "select * from " + db::quoteidentifier(data_.code() + "np.dbf") + " " + order;
}

// Runs a statement and fills rows_ and the grid from it. The values follow fieldnames_ and the
// shown texts follow columns_, so neither list may change without the rows being read again.
void TfSearchCad::loadquery(const std::string &sql)
{
    rows_.clear();
    const bool plans = component_ == "qPlanove";
    const std::string folder = plans ? data_.folder() : (_dmNom() ? _dmNom()->folder() : std::string());
    try {
        // A missing folder or district code is thrown so that it ends in the same message as a
        // failed statement.
        if (folder.empty() || (plans && data_.code().empty()))
            throw db::SqlError("no tables");
        db::Database database(folder);
        db::Query q(database, sql);
        bool first = true;
        while (q.step()) {
            // Field names are taken with the first row, so a result without rows leaves the
            // earlier ones in place.
            if (first) {
                fieldnames_.clear();
                for (int c = 0; c < q.columncount(); ++c)
                    fieldnames_.push_back(q.columnname(c));
                first = false;
            }
            trowdata row;
            for (int c = 0; c < q.columncount(); ++c) {
                std::string v = q.isnull(c) ? std::string() : q.asstring(c);
                // The date is turned round already in the stored values, so rawvalue gives ZAPD as
                // dd.mm.yyyy and not as the statements compare it.
                if (plans && cp1251::sametext(fieldnames_[size_t(c)], "ZAPD"))
                    v = shownsqldate(v);
                row.values.push_back(v);
            }
            rows_.push_back(std::move(row));
        }
    } catch (const std::exception &e) {
        // The user is told and the method goes on: rows read before the failure are still shown.
        showmsg(std::string("Грешка "_w) + e.what());
    }
    // Happens on the first filling only, if at all; once columns are set, later loads keep them.
    if (columns_.empty())
        for (const std::string &f : fieldnames_)
            columns_.push_back({f, f});
    for (size_t r = 0; r < rows_.size(); ++r)
        for (const tcolumn &c : columns_) {
            // The plans table holds the issuer's code in IZD; the name shown comes from the tNomIz
            // table.
            if (plans && c.field == "izdname")
                rows_[r].shown.push_back(data_.lookup("tNomIz", "COD", rawvalue(int(r), "IZD"), "IME"));
            else
                rows_[r].shown.push_back(rawvalue(int(r), c.field));
        }
    fillgrid();
}

// A stored value of a row by field name, in either case. An unknown row or field gives an empty
// text, so callers need no check of their own; computed columns such as izdname aren't found here.
std::string TfSearchCad::rawvalue(int row, const std::string &field) const
{
    if (row < 0 || row >= int(rows_.size()))
        return {};
    const trowdata &r = rows_[size_t(row)];
    for (size_t i = 0; i < fieldnames_.size() && i < r.values.size(); ++i)
        if (cp1251::sametext(fieldnames_[i], field))
            return r.values[i];
    return {};
}

// Draws the grid from rows_, reading them anew first when there is a live table. It must follow
// each change of the table's index, since the grid shows the order of the last reading.
void TfSearchCad::fillgrid()
{
    if (table_) {
        // The rows in the table's order; the cursor goes back where it was.
        rows_.clear();
        const uint32_t keep = table_->recno();
        for (table_->first(); !table_->eof(); table_->next()) {
            trowdata row;
            row.recno = table_->recno();
            for (size_t f = 0; f < fieldnames_.size(); ++f)
                row.values.push_back(fieldvalue(*table_, int(f)));
            // fieldtext gets no record number, so the texts have to be read while the cursor
            // stands on the row.
            for (const tcolumn &c : columns_)
                row.shown.push_back(cad_ ? data_.fieldtext(component_, c.field)
                                         : fieldvalue(*table_, table_->findfield(c.field)));
            rows_.push_back(std::move(row));
        }
        // A record number of 0 means the table stood on no record; then, or when the record can't
        // be reached, the first one becomes current.
        if (keep == 0 || !table_->moveto(keep))
            table_->first();
    }
    // Without the block, setting cells and the current row would send currentCellChanged and move
    // the table's cursor during the filling.
    const QSignalBlocker block(InfoGrid);
    InfoGrid->clear();
    InfoGrid->setColumnCount(int(columns_.size()));
    QStringList titles;
    for (const tcolumn &c : columns_)
        titles << w(c.title);
    InfoGrid->setHorizontalHeaderLabels(titles);
    InfoGrid->setRowCount(int(rows_.size()));
    for (int r = 0; r < int(rows_.size()); ++r)
        for (int c = 0; c < int(columns_.size()); ++c)
            InfoGrid->setItem(r, c, new QTableWidgetItem(w(rows_[size_t(r)].shown[size_t(c)])));
    InfoGrid->resizeColumnsToContents();
    // After a change of order the same record sits on another row, so it is looked up by record
    // number. With no match the first row becomes current.
    int current = 0;
    if (table_)
        for (int r = 0; r < int(rows_.size()); ++r)
            if (rows_[size_t(r)].recno == table_->recno())
                current = r;
    if (!rows_.empty())
        InfoGrid->setCurrentCell(current, 0);
}

// Rows out of range are ignored, so search may pass size minus one, which is -1 for an empty grid.
void TfSearchCad::selectrow(int row)
{
    if (row < 0 || row >= int(rows_.size()))
        return;
    InfoGrid->setCurrentCell(row, 0);
    // The signal moves the cursor only when the current cell changes; this call covers a row that
    // was current already.
    if (table_)
        table_->moveto(rows_[size_t(row)].recno);
}

int TfSearchCad::currentrowindex() const
{
    return InfoGrid->currentRow();
}

void TfSearchCad::showEvent(QShowEvent *event)
{
    placement().apply(this);
    int count = -1;
    // A count that fails is shown as 0 and doesn't keep the window from opening.
    try {
        count = table_ ? table_->recordcount() : int(rows_.size());
    } catch (const std::exception &) {
        count = 0;
    }
    StatusBar1->setText(QStringLiteral("Брой записи : ") + QString::number(std::max(count, 0)));
    InfoGrid->setFocus();
    ListBox1->setitems(codehistory());
    ListBox2->setitems(namehistory());
    // The search fields are set here and not in bind, so bSearchClick and searchchar need the
    // dialog to have been shown. As a rule the first column is the code and the second the name.
    codefield_ = columns_.empty() ? std::string() : columns_[0].field;
    // Two tables differ: the street list has its name in the third column, and for tFizIUridLica
    // the shown persname1 gives way to the field IME, as it does in InfoGridTitleClick.
    if (component_ == "tNomUl")
        namefield_ = columns_.size() > 2 ? columns_[2].field : std::string();
    else if (component_ == "tFizIUridLica")
        namefield_ = "IME";
    else
        namefield_ = columns_.size() > 1 ? columns_[1].field : std::string();
    QDialog::showEvent(event);
}

// Remembers the typed texts, then searches in one of three ways: persons through searchsql, plans
// through searchplan, the rest by going over the rows. The boxes may both be empty; then nothing
// is reported as not found.
void TfSearchCad::bSearchClick()
{
    const std::string code = trimblanks(towin(Edit2->text()));
    const std::string name = trimblanks(towin(Edit1->text()));
    if (!code.empty()) {
        addelement(codehistory(), code);
        ListBox1->setitems(codehistory());
    }
    if (!name.empty()) {
        addelement(namehistory(), name);
        ListBox2->setitems(namehistory());
    }
    if (component_ == "tFizIUridLica" || component_ == "tNomSvLic") {
        const std::string found = searchsql(code, name);
        if (table_) {
            const std::string remembered = table_->indexname();
            // findkey looks in the current index, so the EGN order has to be set before it.
            selecttag("EGN");
            if (!found.empty() && table_->findkey({found})) {
                const uint32_t at = table_->recno();
                // The order left behind follows what was typed: a code alone keeps EGN, a name
                // alone goes to IME, both together return to the order from before the search.
                if (!code.empty() && name.empty()) {
                    // the code order stays
                } else if (code.empty() && !name.empty()) {
                    selecttag("IME");
                } else {
                    table_->setindex(remembered);
                }
                // The record is set again after the change of index, and fillgrid then makes it
                // the current row.
                table_->moveto(at);
                fillgrid();
            } else {
                table_->setindex(remembered);
                fillgrid();
                if (!code.empty() || !name.empty())
                    showmsg(std::string("Няма намерени записи"_w));
            }
        }
    } else if (component_ == "qPlanove") {
        if (!code.empty() || !name.empty()) {
            const std::string found = searchplan(code, name);
            // The list is loaded afresh, newest first, and the match is selected in it; the search
            // doesn't narrow the rows down.
            loadquery(plansql("order by ZAPD desc"));
            bool located = false;
            if (!found.empty())
                for (size_t r = 0; r < rows_.size() && !located; ++r)
                    if (trimblanks(rawvalue(int(r), "PLAN")).rfind(found, 0) == 0) {
                        selectrow(int(r));
                        located = true;
                    }
            if (!located)
                showmsg(std::string("Няма намерени записи"_w));
        }
    } else if (!code.empty() || !name.empty()) {
        search(code, name);
    }
    InfoGrid->setFocus();
}

// Sets the index named like the field, in either case. Without such a tag the order stays as it
// was and the caller isn't told.
void TfSearchCad::selecttag(const std::string &field)
{
    if (!table_ || field.empty())
        return;
    for (const std::string &tag : table_->tags())
        if (cp1251::sametext(tag, field)) {
            table_->setindex(tag);
            return;
        }
}

// Selects the first row whose code and name begin with the typed texts. It starts at the top, so
// repeating the same search finds the same row.
void TfSearchCad::search(const std::string &code, const std::string &name)
{
    if (!table_)
        return; // the query-backed modes have no scan
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // With one text the table is put in the order of that field, so the rows after the hit are its
    // neighbours. With both the order stays.
    if (code.empty() || name.empty()) {
        selecttag(code.empty() ? namefield_ : codefield_);
        fillgrid();
    }
    int found = -1;
    for (int r = 0; r < int(rows_.size()) && found < 0; ++r) {
        // An empty text matches every row, so a single typed text decides alone.
        const bool codeok = code.empty() || startswithnocase(rawvalue(r, codefield_), code);
        const bool nameok = name.empty() || startswithnocase(rawvalue(r, namefield_), name);
        if (codeok && nameok)
            found = r;
    }
    QApplication::restoreOverrideCursor();
    if (found >= 0) {
        selectrow(found);
        return;
    }
    // A failed search leaves the last row selected, not the one the user came from.
    selectrow(int(rows_.size()) - 1);
    showmsg(std::string("Не е намерен такъв запис"_w));
}

// Returns the EGN of the first matching person, empty when there is none or the statement fails.
// bSearchClick then looks that key up in the live table.
std::string TfSearchCad::searchsql(const std::string &egn, const std::string &name)
{
    if (egn.empty() && name.empty())
        return {};
    const std::string table = db::quoteidentifier(data_.code() + "so.dbf");
    try {
        if (data_.code().empty())
            return {};
        db::Database database(data_.folder());
        const auto first = [&](const std::string &typedegn) -> std::string {
            // The statement is built from the parts that were typed, and the bindings below repeat
            // the same conditions: a parameter is bound exactly when its text is in the statement.
            std::string sql = "select EGN from " + table + " where ";
            if (!name.empty())
                sql += "upper(IME) like upper(:name) escape '\\'";
            if (!name.empty() && !typedegn.empty())
                sql += " and ";
            if (!typedegn.empty())
                sql += "upper(EGN) like upper(:egn) escape '\\'";
            if (name.empty())
                sql += " order by EGN";
            else if (typedegn.empty())
                sql += " order by IME";
            db::Query q(database, sql);
            if (!name.empty())
                q.bind(":name", likeprefix(name));
            if (!typedegn.empty())
                q.bind(":egn", likeprefix(typedegn));
            return q.step() ? q.asstring(0) : std::string();
        };
        std::string found = first(egn);
        if (name.empty()) {
            // Identifiers are stored right-aligned: blanks in front are tried too.
            for (std::string padded = egn; found.empty() && padded.size() <= 10;) {
                padded = " " + padded;
                found = first(padded);
            }
        }
        return found;
    } catch (const std::exception &e) {
        showmsg(std::string("Грешка "_w) + e.what());
        return {};
    }
}

// Returns the PLAN of the first matching order. At least one argument must be given, or the
// statement would end at its "where"; bSearchClick sees to that.
std::string TfSearchCad::searchplan(const std::string &number, const std::string &date)
{
    try {
        db::Database database(data_.folder());
        std::string sql = plansql("where ");
        if (!number.empty())
            sql += "upper(ZAPN) like upper(:n) escape '\\'";
        if (!number.empty() && !date.empty())
            sql += " and ";
        if (!date.empty())
            sql += "ZAPD = :d";
        db::Query q(database, sql);
        if (!number.empty())
            q.bind(":n", likeprefix(number));
        if (!date.empty())
            q.bind(":d", sqldate(date));
        // Column 0 of the starred select has to be PLAN, because bSearchClick compares the result
        // with that field.
        return q.step() ? trimblanks(q.asstring(0)) : std::string();
    } catch (const std::exception &e) {
        showmsg(std::string("Грешка при търсене на планове/заповеди."_w) + "\n" + e.what());
        return {};
    }
}

// A digit looks in the code field, another character in the name field. The scan begins below the
// current row, so typing the same letter again goes on to the next match; it doesn't wrap round to
// the top.
void TfSearchCad::searchchar(QChar typed)
{
    if (!table_)
        return;
    const std::string c = towin(QString(typed));
    const std::string &field = typed.isDigit() ? codefield_ : namefield_;
    for (int r = currentrowindex() + 1; r < int(rows_.size()); ++r)
        if (startswithnocase(rawvalue(r, field), c)) {
            selectrow(r);
            return;
        }
    showmsg(std::string("Не е намерен такъв запис"_w));
}

// Sorts by the clicked column. A live table can do so only by an index it has: a column without a
// tag changes nothing.
void TfSearchCad::InfoGridTitleClick(int column)
{
    titleclicked_ = true;
    if (column < 0 || column >= int(columns_.size()))
        return;
    const std::string field = columns_[size_t(column)].field;
    if (table_) {
        // persname1 is a shown column of this table; its order is that of the index IME.
        const std::string tag = component_ == "tFizIUridLica" && field == "persname1" ? "IME" : field;
        for (const std::string &t : table_->tags())
            if (cp1251::sametext(t, tag)) {
                table_->setindex(t);
                fillgrid();
                return;
            }
        return;
    }
    if (component_ == "qNNtp") {
        loadquery("select * from nntp order by " + db::quoteidentifier(field));
    } else if (component_ == "qNVT") {
        loadquery("select * from NVT");
    } else if (component_ == "qPlanove" && column < 4) {
        // The limit leaves out izdname, the fifth column, which is looked up and can't be sorted
        // by the statement. Clicks on one column alternate between ascending and descending.
        sortflags_[column] = !sortflags_[column];
        loadquery(
            plansql("order by " + db::quoteidentifier(field) + (sortflags_[column] ? " asc" : " desc")));
    }
}

bool TfSearchCad::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (watched == InfoGrid) {
            if (enter) {
                // Enter on a row moves to OK and doesn't pick yet; a second Enter there confirms.
                Button6->setFocus();
                return true;
            }
            const QString text = key->text();
            if (!text.isEmpty() && !(key->modifiers() & Qt::ControlModifier)) {
                const QChar c = text.front();
                const std::string b = towin(QString(c));
                // Codes above 191 are the Cyrillic letters of Windows-1251, from А (192) to я
                // (255). Latin letters are left to the grid.
                if (c.isDigit() || (b.size() == 1 && uint8_t(b[0]) > 191)) {
                    searchchar(c);
                    // The key ends here, or the grid's own keyboard search would move the
                    // selection as well.
                    return true;
                }
            }
        } else if (enter && (watched == Edit2 || (watched == Edit1 && mode_ != 28))) {
            bSearchClick();
            return true;
        }
    } else if (event->type() == QEvent::FocusOut && watched == Edit1 && mode_ == 28) {
        const std::string typed = trimblanks(towin(Edit1->text()));
        if (!typed.empty()) {
            const std::string d = sqldate(typed);
            if (d.empty()) {
                showmsg(std::string("Моля въведете валидна дата във формата "_w) + "dd.mm.yyyy");
                // The focus is still on its way to another widget during this event, so it is
                // asked back through the queue, once the change is over.
                QMetaObject::invokeMethod(
                    Edit1, [this] { Edit1->setFocus(); }, Qt::QueuedConnection);
            } else {
                Edit1->setText(w(shownsqldate(d)));
            }
        }
    }
    // The loss of focus is passed on even after a wrong date; the box needs the event for itself.
    return QDialog::eventFilter(watched, event);
}

// Copies the chosen code and name before accept, because accept runs done, and done moves the
// table's cursor back. A live table is read at its cursor, not by the grid row; an empty one gives
// two empty texts and still ends with OK.
void TfSearchCad::Button6Click()
{
    const int row = currentrowindex();
    chosencode.clear();
    chosenname.clear();
    if (table_) {
        if (!table_->empty()) {
            chosencode = fieldvalue(*table_, table_->findfield(codeof_));
            if (!nameof_.empty())
                chosenname = fieldvalue(*table_, table_->findfield(nameof_));
        }
    } else if (row >= 0) {
        chosencode = rawvalue(row, codeof_);
        if (!nameof_.empty())
            chosenname = rawvalue(row, nameof_);
    }
    accept();
}

// Returns the table to the index and record bind found. hidden_ makes a second call do nothing, so
// a position set by others afterwards isn't overwritten.
void TfSearchCad::FormHide()
{
    if (hidden_)
        return;
    hidden_ = true;
    if (!table_)
        return; // the query-backed modes read rows of their own
    try {
        // The index goes first: the record is then set within the restored order.
        table_->setindex(savedindex_);
        if (savedrecno_ == 0 || !table_->moveto(savedrecno_))
            table_->first();
    } catch (const std::exception &) {
        // The picker always hides.
    }
}

// The lists replace the run's histories. They were filled by showEvent, so this counts on the
// dialog having been shown.
void TfSearchCad::FormClose()
{
    codehistory() = ListBox1->items();
    namehistory() = ListBox2->items();
    placement().capture(this);
}

// accept, reject and closing the window all come through here, so the table is put back and the
// placement kept whichever way the user leaves.
void TfSearchCad::done(int result)
{
    FormHide();
    FormClose();
    QDialog::done(result);
}

// Makes this dialog the picker the cards call. The function holds a reference to data, so the
// module must live as long as the function may be called.
void installnomenclaturepicker(T_dmCadData &data)
{
    cadcards::nomenclaturepicker() = [&data](QWidget *owner, int32_t mode, cadfiles::tafilec *file,
                                             const std::string &plan, std::string &code, std::string &name) {
        TfSearchCad picker(owner, mode, file, plan, data);
        // On a refusal code and name are left as the caller passed them.
        if (picker.exec() != QDialog::Accepted)
            return false;
        code = picker.chosencode;
        name = picker.chosenname;
        return true;
    };
}

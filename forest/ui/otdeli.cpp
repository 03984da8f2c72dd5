/*
 * Runs the compartment card: walking through a project's compartments, editing three of their
 * fields, and adding, deleting or renumbering them. totdelicard holds the row logic over the data
 * module's tables, and TfOtdeli is the window that turns clicks and focus changes into calls to
 * it. Typed text goes from a field into the row editor edits_ and reaches the table when that is
 * posted. Commands that leave the row first commit the fields, then settle pending edits, then
 * act, and the window is redrawn through otdeliscroll. The table cursors are shared with other
 * cards, so the row is settled before one of those opens.
 */
#include "forest/ui/otdeli.h"

#include "shell/reportsvc.h"
#include "shell/sketchparams.h"

#include "exports/kml.h"
#include "forest/ui/cardedit.h"
#include "forest/ui/newotdel.h"
#include "forest/ui/projectsql.h"
#include "forest/ui/rowedit.h"
#include "forest/ui/searchedit.h"
#include "foundation/ask.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/listsel.h"
#include "foundation/numtext.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/keyfilters.h"
#include "foundation/ui/params.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/document/gs.h"
#include "mapdoc/elements/otdels.h"
#include "platform/db/dbf.h"
#include "project/tables/dmdata.h"
#include "project/tables/dmnom.h"
#include "shell/cardsvc.h"
#include "shell/projreg.h"
#include "shell/ui/mainform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace
{

// Gives the form in which OTDEL is looked up and compared: trimmed, then filled with blanks to 5
// places, so 12 gets three of them.
std::string paddedotdel(const std::string &text)
{
    return padwith(trimblanks(text), 5, " ");
}

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

// ---- totdelicard

std::string &totdelicard::lastotdel()
{
    // One string for the whole run of the program. otdeliscroll puts the shown number here, so it
    // outlasts the card that showed it.
    static std::string last;
    return last;
}

totdelicard::totdelicard(T_DMData &data, T_dmNom *nom, tafile *map, const std::string &otdel, bool writable)
    : data_(data), nom_(nom), map_(map), writable_(writable)
{
    otdeli_ = data_.table("tOtdeli");
    otpod_ = data_.table("tOTPOD");
    edits_.settable(otdeli_);

    bool hunting = false;
    if (db::Table *ngs = nom_ ? nom_->table("tNGS") : nullptr; ngs && map_) {
        try {
            // Only VID 1 in the enterprise's row of tNGS gives the hunting wording; without the
            // nomenclature, the map or that row the ordinary wording stays.
            hunting = ngs->locate("GS", {map_->gs().code()}) && ngs->asinteger("VID") == 1;
        } catch (const db::Error &) {
            // A row the table cannot read names an ordinary enterprise.
        }
    }
    kindtext_ =
        hunting ? std::string("държавна ловно стопанство"_w) : std::string("държавно горско стопанство"_w);

    // kindtext_ is set before this exit because the caption uses it even when there is no
    // compartment table; names_ then stays empty.
    if (!otdeli_)
        return;
    fillcb();
    if (!trimblanks(otdel).empty()) {
        try {
            otdeli_->findkey({paddedotdel(otdel)});
        } catch (const db::Error &) {
            // A key that does not fit finds nothing: the table stays.
        }
    } else {
        otdeli_->first();
    }
    data_.followotdeli();
}

totdelicard::~totdelicard()
{
    // Whatever the card leaves unconfirmed is not written.
    edits_.discard();
}

std::vector<std::string> totdelicard::fillcb()
{
    // Cleared first because reopen calls this again after a row was added, deleted or renumbered;
    // otherwise the numbers would be listed twice.
    names_.clear();
    if (!otdeli_ || otdeli_->empty())
        return names_;
    // The walk must leave the card's row where it is; the row's edits wait
    // in the row editor meanwhile.
    const std::string here = otdeli_->asstring("OTDEL");
    for (otdeli_->first(); !otdeli_->eof(); otdeli_->next())
        names_.push_back(otdeli_->asstring("OTDEL"));
    otdeli_->findkey({here});
    return names_;
}

std::string totdelicard::currentotdel() const
{
    return hasrows() ? otdeli_->asstring("OTDEL") : std::string();
}

bool totdelicard::hasrows() const
{
    return otdeli_ && !otdeli_->empty();
}

// Collects what the window shows for the current row. It is called for its side effects too: it
// records the number in lastotdel and has the map show the compartment, so it belongs after a move
// and not before one.
totdeliview totdelicard::otdeliscroll()
{
    totdeliview v;
    v.editcommands = writable_;
    // Comes before the count is read below, so that the sub-compartment table has been brought to
    // this compartment when its records are counted.
    data_.followotdeli();
    if (hasrows())
        v.otdel = otdeli_->asstring("OTDEL");
    std::string enterprise;
    if (map_) {
        const tgs &gs = map_->gs();
        enterprise = gs.code() + "  " + gs.name() + std::string(" РУГ: "_w) + gs.rdgname();
    }
    v.caption = std::string("Информация за отдел "_w) + v.otdel + "  " + kindtext_ + ": " + enterprise;
    v.podcount = otpod_ ? otpod_->recordcount() : 0;
    lastotdel() = v.otdel;
    // Keep this order: the check mark in the next statement is read from the map's current
    // compartment after the map was told to show this one.
    showonmap();
    v.selected = map_ && map_->curotdel && map_->curotdel->selected != 0;
    // A number with a star, such as 12*, has no such sheet, and the window leaves its button
    // disabled.
    v.prevsheet = v.otdel.find('*') == std::string::npos;
    return v;
}

// The check mark is not part of the row. It goes straight to the map's current compartment, past
// the row editor, so no question covers it and Cancel does not take it back.
void totdelicard::writeselected(bool selected)
{
    if (map_ && map_->curotdel)
        map_->curotdel->selected = selected ? 1 : 0;
}

// The gate before whatever leaves the row: true lets the caller go on, false means it must stay. A
// row without pending edits, or an empty table, passes without a question, but the check mark has
// been written by then in either case.
bool totdelicard::otdelibeforescroll(bool selected)
{
    writeselected(selected);
    if (!hasrows() || !edits_.modified())
        return true;
    const std::string text = std::string("Желаете ли да запазите направените промени в отдел номер "_w) +
                             otdeli_->asstring("OTDEL") + "?";
    switch (showmsgdlg(text, mtConfirmation, mbYesNoCancel, 0)) {
    case mrYes:
        postedits();
        return true;
    case mrNo:
        undoeditotdel();
        return true;
    // An answer other than Yes or No leaves the edits waiting in edits_, and the caller must not
    // touch the cursor.
    default:
        return false;
    }
}

void totdelicard::undoeditotdel()
{
    // Nothing reached the table before it was confirmed.
    edits_.discard();
}

// Reports a refusal itself, with the number of the compartment, and hands no result to its
// callers.
void totdelicard::postedits()
{
    std::string message;
    if (!edits_.post(message))
        showmsg(std::string("Промените в отдел "_w) + currentotdel() + std::string(" не са записани: "_w) +
                message);
}

void totdelicard::save()
{
    postedits();
}

void totdelicard::showonmap()
{
    if (map_ && hasrows())
        map_->showpodotdel(wintomik(trimblanks(otdeli_->asstring("OTDEL"))), "", false);
}

tprojectplace totdelicard::place() const
{
    return cardplace(data_);
}

// Reads the names anew, as the set of compartments may have changed, and then looks for the given
// number. A number the table does not have leads to the first row.
void totdelicard::reopen(const std::string &otdel)
{
    if (!otdeli_)
        return;
    fillcb();
    if (otdeli_->empty() || !otdeli_->findkey({paddedotdel(otdel)}))
        otdeli_->first();
    data_.followotdeli();
}

namespace
{

// Runs one change and turns an exception into a message and false. The three commands below
// therefore reach reopen either way and leave the card on a definite row.
template <class F> bool changing(F &&change)
{
    try {
        return change();
    } catch (const std::exception &e) {
        showmsg(std::string("Промените не са записани: "_w) + e.what());
        return false;
    }
}

} // namespace

bool totdelicard::newotdel(const std::string &otdel, bool selected)
{
    // The row is settled before the change because reopen moves the table afterwards, while edits
    // still waiting in edits_ belong to the row being left.
    if (!writable_ || !otdelibeforescroll(selected))
        return false;
    const std::string here = currentotdel();
    const bool added = changing([&] { return tcardedit(place(), map_, writable_).newotdel(otdel); });
    // The card shows the new compartment: its row, combo, caption and count.
    reopen(added ? otdel : here);
    return added;
}

bool totdelicard::deleteotdel(bool selected)
{
    if (!writable_ || !hasrows() || !otdelibeforescroll(selected))
        return false;
    const std::string here = currentotdel();
    const bool deleted = changing([&] { return tcardedit(place(), map_, writable_).deleteotdel(here); });
    // After a deletion the old number has no row any more, so none is given and the card goes to
    // the first row; after a failure it returns to the row it had.
    reopen(deleted ? std::string() : here);
    return deleted;
}

bool totdelicard::renameotdel(const std::string &otdel, bool selected)
{
    if (!writable_ || !hasrows() || !otdelibeforescroll(selected))
        return false;
    const std::string here = currentotdel();
    // renumbered is the one outcome that counts as success; with another one the card returns to
    // the old number.
    const bool renamed = changing([&] {
        return tcardedit(place(), map_, writable_).renameotdel(here, otdel) == tcardedit::renumbered;
    });
    reopen(renamed ? otdel : here);
    return renamed;
}

// enabling comes in as the buttons stand and is rewritten only when a move is made. When the card
// stays, or has no table, it goes back unchanged.
bool totdelicard::move(tmove how, bool selected, tnavenabling &enabling)
{
    if (!otdelibeforescroll(selected))
        return false;
    if (!otdeli_)
        return true;
    // The two ends set the buttons without asking the table, while the single steps ask bof or eof
    // after the move. A step forward from the last row makes eof true, so both forward buttons go
    // off and both backward ones on.
    switch (how) {
    case mvfirst:
        otdeli_->first();
        enabling = {false, false, true, true};
        break;
    case mvprior:
        otdeli_->prior();
        enabling.first = enabling.prior = !otdeli_->bof();
        enabling.next = enabling.last = true;
        break;
    case mvnext:
        otdeli_->next();
        enabling.first = enabling.prior = true;
        enabling.next = enabling.last = !otdeli_->eof();
        break;
    case mvlast:
        otdeli_->last();
        enabling = {true, true, false, false};
        break;
    }
    return true;
}

bool totdelicard::combopick(const std::string &text)
{
    if (!hasrows())
        return false;
    // An emptied box falls back to combotext_, so clearing the box and leaving it does not search
    // for a blank number. Typing 12 while compartment 12 is shown pads to the key already there
    // and ends just below.
    const std::string key = paddedotdel(trimblanks(text).empty() ? combotext_ : text);
    // Staying on the row, or a compartment that is not there, writes nothing
    // and keeps what the row holds.
    if (key == otdeli_->asstring("OTDEL") || std::find(names_.begin(), names_.end(), key) == names_.end())
        return false;
    // Unlike the navigation buttons, a pick does not ask: pending edits are posted at once, and
    // this must come before findkey leaves their row.
    postedits();
    try {
        otdeli_->findkey({key});
    } catch (const db::Error &) {
        // A key that does not fit finds nothing: the table stays.
    }
    return true;
}

bool totdelicard::editable() const
{
    return editpermitted() && otdeli_ && !otdeli_->readonly() && hasrows();
}

// Reads through the row editor and not straight from the table, so a field shows what setfield has
// just accepted though it is not posted yet. No row or an unknown field gives an empty text.
std::string totdelicard::fieldtext(const char *field) const
{
    if (!hasrows() || otdeli_->findfield(field) < 0)
        return {};
    return trimspaces(edits_.text(field));
}

bool totdelicard::setfield(const char *field, const std::string &text)
{
    if (!editable() || otdeli_->findfield(field) < 0)
        return false;
    // Text that differs only in outer spaces counts as done without reaching the editor, so merely
    // passing through a field does not raise the question about saving.
    if (fieldtext(field) == trimspaces(text))
        return true;
    std::string message;
    // Tested before the text enters the editor, so an unsuitable value is reported as the user
    // leaves the field and not at a later post.
    if (!edits_.fits(field, trimspaces(text), message)) {
        showmsg(std::string("Стойността \""_w) + trimspaces(text) +
                std::string("\" не може да бъде записана в отдел "_w) + otdeli_->asstring("OTDEL") + ": " +
                message);
        return false;
    }
    edits_.set(field, trimspaces(text));
    return true;
}

std::string totdelicard::vtname(const std::string &code) const
{
    // Text that is no number becomes -1 and leaves by the same way as a negative code, with an
    // empty name.
    const int32_t n = safestrtoint(trimspaces(code), -1);
    if (!nom_ || n < 0)
        return {};
    return nom_->codename("tNVT", n);
}

std::string totdelicard::tuname(const std::string &code) const
{
    db::Table *tu = data_.table("tTU");
    if (!tu || trimspaces(code).empty())
        return {};
    // The unit chooser shows this table's cursor and hands back its row:
    // the look-up leaves the cursor where it was.
    const uint32_t back = tu->recno();
    std::string name;
    try {
        if (tu->locate("TU", {trimspaces(code)}))
            name = tu->asstring("NAME");
    } catch (const db::Error &) {
        // A code the field cannot hold names nothing.
        name.clear();
    }
    // A record number of 0 is taken as no row to return to.
    if (back)
        tu->moveto(back);
    return name;
}

tnomsources totdelicard::nomsources() const
{
    tnomsources s;
    s.nom = nom_;
    s.data = &data_;
    // Without a map the project's place is put together from the folder of tTU and the module's
    // code, so the chooser can still be given one.
    s.project = map_ ? projectplace(*map_) : tprojectplace{data_.tablefolder("tTU"), data_.code()};
    s.programfolder = nom_ ? nom_->folder() : std::string();
    return s;
}

// Moves the cursor to the chosen list row and reads the numbers from the record, as the list's own
// texts are partly reformatted for display. A row of -1, which an invalid index gives, returns
// false before anything moves.
bool totdelicard::podof(int row, ttablemodel &model, std::string &otdel, std::string &pod) const
{
    if (!otpod_ || row < 0 || row >= model.rowCount())
        return false;
    model.movetorow(row);
    if (otpod_->empty())
        return false;
    otdel = paddedotdel(otpod_->asstring("OTDEL"));
    pod = otpod_->asstring("POD");
    return true;
}

// ---- TfOtdeli

namespace
{

// The sub-compartment list with the display texts of the data module.
class totpodmodel : public ttablemodel
{
  public:
    using ttablemodel::ttablemodel;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override
    {
        QVariant value = ttablemodel::data(index, role);
        // Only the display texts are dressed up below; the other roles pass through as the base
        // model gives them.
        if (role != Qt::DisplayRole)
            return value;
        const std::string field = columnfield(index.column());
        const std::string text = towin(value.toString());
        // An empty value stays empty instead of showing a lone percent sign; 15 becomes "15 %".
        if (field == "SECH")
            return trimspaces(text).empty() ? value : fromwin(trimspaces(text) + " %");
        if (field == "LAREA") {
            std::string area = doubletostr(valdouble(text), 10, 1);
            replacechar(area, '.', formatsettings.decimalseparator);
            return fromwin(area + std::string(" ха"_w));
        }
        return value;
    }
};

QPushButton *button(QWidget *parent, const char *name, const char *caption)
{
    auto *b = new QPushButton(u(caption), parent);
    b->setObjectName(name);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a field would
    // then press one of them.
    b->setAutoDefault(false);
    return b;
}

QLineEdit *edit(QWidget *parent, const char *name, int width, bool readonly)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setMaximumWidth(width);
    e->setReadOnly(readonly);
    return e;
}

} // namespace

TfOtdeli::TfOtdeli(QWidget *owner, tafile &map, const std::string &otdel)
    : TfOtdeli(owner, *DMData(), _dmNom(), &map, otdel, projectworking(map))
{
}

TfOtdeli::TfOtdeli(QWidget *owner, T_DMData &data, T_dmNom *nom, tafile *map, const std::string &otdel,
                   bool writable)
    : QDialog(owner)
{
    setObjectName("fOtdeli");
    // The widgets come before the card, so eventFilter can run while card_ is still null and has
    // to test for it. The names and the list's table come from the card and are filled in
    // afterwards.
    build();
    card_ = std::make_unique<totdelicard>(data, nom, map, otdel, writable);
    for (const std::string &name : card_->names())
        ComboBox1->addItem(fromwin(name));
    model_->settable(card_->otpod(), {{"POD", std::string("Подотдел"_w)},
                                      {"VG18", std::string("Вид гори"_w)},
                                      {"VP", std::string("Вид подотдел"_w)},
                                      {"SECH", std::string("Сеч"_w)},
                                      {"LAREA", std::string("Площ по док."_w)},
                                      {"VT", std::string("Вид територия"_w)}});
}

TfOtdeli::~TfOtdeli()
{
    // The children outlive this part of the card: their focus changes must
    // not reach it.
    for (QObject *watched :
         std::initializer_list<QObject *>{ComboBox1, ComboBox1->lineEdit(), DBEdit5, DBEdit6, DBEdit7})
        watched->removeEventFilter(this);
    ComboBox1->disconnect(this);
    DBGrid1->disconnect(this);
    // card_ and the check box both still exist in the body of the destructor; the members and the
    // child widgets are destroyed after it.
    card_->writeselected(CheckBox1->isChecked());
}

void TfOtdeli::build()
{
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setMinimumWidth(90);
    // Focus events can arrive at the box or at its line edit, so the filter sits on both, and
    // eventFilter treats the two as one field.
    ComboBox1->installEventFilter(this);
    ComboBox1->lineEdit()->installEventFilter(this);
    DBEdit1 = edit(this, "DBEdit1", 110, true);
    DBEdit2 = edit(this, "DBEdit2", 80, true);
    DBEdit5 = edit(this, "DBEdit5", 50, false);
    DBEdit6 = edit(this, "DBEdit6", 50, false);
    DBEdit7 = edit(this, "DBEdit7", 50, false);
    Edit1 = edit(this, "Edit1", 50, true);
    vtname_ = new QLineEdit(this);
    vtname_->setObjectName("vtname");
    vtname_->setReadOnly(true);
    vtname_->setFocusPolicy(Qt::NoFocus);
    tuname_ = new QLineEdit(this);
    tuname_->setObjectName("TEHNUNAME");
    tuname_->setReadOnly(true);
    tuname_->setFocusPolicy(Qt::NoFocus);
    for (QLineEdit *e : {DBEdit5, DBEdit6, DBEdit7})
        addkeyfilter(e, kfDigit);
    DBEdit5->installEventFilter(this);
    DBEdit6->installEventFilter(this);
    DBEdit7->installEventFilter(this);
    CheckBox1 = new QCheckBox(u("Избран"), this);
    CheckBox1->setObjectName("CheckBox1");
    SpeedButton1 = button(this, "SpeedButton1", "KML");
    SpeedButton2 = button(this, "SpeedButton2", "...");
    SpeedButton2->setMaximumWidth(32);

    auto *head = new QGridLayout;
    head->addWidget(new QLabel(u("Oтдел"), this), 0, 0);
    head->addWidget(ComboBox1, 0, 1);
    head->addWidget(new QLabel(u("Площ"), this), 0, 2);
    auto *areas = new QHBoxLayout;
    areas->addWidget(DBEdit1);
    areas->addWidget(new QLabel(u("кв. м"), this));
    areas->addWidget(DBEdit2);
    areas->addWidget(new QLabel(u("ха"), this));
    areas->addWidget(SpeedButton1);
    areas->addStretch();
    areas->addWidget(CheckBox1);
    head->addLayout(areas, 0, 3, 1, 3);
    head->addWidget(new QLabel(u("Вид територия"), this), 1, 0);
    head->addWidget(DBEdit5, 1, 1);
    head->addWidget(vtname_, 1, 2, 1, 4);
    head->addWidget(new QLabel(u("Горско-стопански участък"), this), 2, 0);
    head->addWidget(DBEdit6, 2, 1);
    auto *unit = new QHBoxLayout;
    unit->addWidget(SpeedButton2);
    unit->addWidget(tuname_);
    head->addLayout(unit, 2, 2, 1, 4);
    head->addWidget(new QLabel(u("Стоп. лист"), this), 3, 0);
    head->addWidget(DBEdit7, 3, 1);
    head->addWidget(new QLabel(u("Брой подотдели"), this), 3, 2);
    head->addWidget(Edit1, 3, 3);
    head->setColumnStretch(5, 1);

    model_ = new totpodmodel(this);
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName("DBGrid1");
    DBGrid1->setModel(model_);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    connect(DBGrid1, &QTableView::doubleClicked, this, [this] { DBGrid1DblClick(); });
    new twheeltoarrows(this);

    BitBtn11 = button(this, "BitBtn11", "Първи");
    BitBtn12 = button(this, "BitBtn12", "Предишен");
    BitBtn13 = button(this, "BitBtn13", "Следващ");
    BitBtn14 = button(this, "BitBtn14", "Последен");
    Button1 = button(this, "Button1", "Изход");
    Button2 = button(this, "Button2", "Предотделен лист");
    Button3 = button(this, "Button3", "Извеждане отдел");
    Button4 = button(this, "Button4", "Схема");
    Button6 = button(this, "Button6", "Нов");
    Button7 = button(this, "Button7", "Изтриване");
    Button8 = button(this, "Button8", "Преномериране");
    Button9 = button(this, "Button9", "Запис");
    Button10 = button(this, "Button10", "Планиметражна ведомост");
    // The reports once installed; KML for a compartment the map holds.
    for (QPushButton *b : {Button2, Button4, Button10, SpeedButton1})
        b->setEnabled(false);

    auto *nav = new QHBoxLayout;
    for (QPushButton *b : {BitBtn11, BitBtn12, BitBtn13, BitBtn14})
        nav->addWidget(b);
    nav->addStretch();
    nav->addWidget(Button3);
    nav->addWidget(Button2);
    nav->addWidget(Button4);
    auto *commands = new QHBoxLayout;
    for (QPushButton *b : {Button6, Button7, Button8})
        commands->addWidget(b);
    commands->addStretch();
    commands->addWidget(Button10);
    commands->addWidget(Button9);
    commands->addWidget(Button1);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(nav);
    layout->addLayout(commands);
    resize(900, 480);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    connect(BitBtn11, &QPushButton::clicked, this, [this] { BitBtn11Click(); });
    connect(BitBtn12, &QPushButton::clicked, this, [this] { BitBtn12Click(); });
    connect(BitBtn13, &QPushButton::clicked, this, [this] { BitBtn13Click(); });
    connect(BitBtn14, &QPushButton::clicked, this, [this] { BitBtn14Click(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { runcardreport(11); });
    connect(Button10, &QPushButton::clicked, this, [this] { runcardreport(15); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(Button9, &QPushButton::clicked, this, [this] { Button9Click(); });
    connect(Button6, &QPushButton::clicked, this, [this] { Button6Click(); });
    connect(Button7, &QPushButton::clicked, this, [this] { Button7Click(); });
    connect(Button8, &QPushButton::clicked, this, [this] { Button8Click(); });
    // activated is emitted for a choice by the user only, so filling the box or setting its text
    // from code does not come back as a pick.
    connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Click(); });
    connect(SpeedButton2, &QPushButton::clicked, this, [this] {
        // The chooser opens on a card that takes no edits too, as a plain look-up, and its answer
        // is then dropped. On an editable card the chosen code goes through fieldexit like typed
        // text, which checks it and refreshes the name beside it.
        std::string code = towin(DBEdit6->text()), second;
        if (choosenom(this, card_->nomsources(), 1, code, second) && card_->editable()) {
            DBEdit6->setText(fromwin(trimspaces(code)));
            fieldexit(DBEdit6, "TU");
        }
    });
}

// Searches by section name so that showing and closing the card use the very object that the
// initialiser below has entered in the list.
tformparams &TfOtdeli::placement()
{
    tcollection &list = paramslist();
    for (int32_t i = 0; i < list.count(); ++i)
        if (auto *p = dynamic_cast<tformparams *>(list.at<tbaseobj>(i)); p && p->section() == "fOtdeli")
            return *p;
    return *new tformparams("fOtdeli"); // the list owns it
}

namespace
{
// The section is in the list before the settings file is read.
[[maybe_unused]] const tformparams &entered = TfOtdeli::placement();
} // namespace

void TfOtdeli::showEvent(QShowEvent *event)
{
    placement().apply(this);
    QDialog::showEvent(event);
    // Show events come again, for instance when a minimised window is restored. Filling the card
    // then would overwrite text that is still being typed.
    if (firstshow_) {
        firstshow_ = false;
        otdeliscroll();
        // The navigation buttons start out enabled, so a card without rows has to switch them off
        // itself.
        if (!card_->hasrows())
            setnavigation({false, false, false, false});
    }
}

// Both buttons that close the card, and Escape, end here. Accepted comes from Button9Click, which
// has already saved, so the question is put for other results only; returning without
// QDialog::done keeps the window open.
void TfOtdeli::done(int result)
{
    commitedits();
    if (result != QDialog::Accepted && !card_->otdelibeforescroll(CheckBox1->isChecked()))
        return;
    placement().capture(this);
    // Leaving the fields as the card hides must not take their texts again.
    closing_ = true;
    QDialog::done(result);
}

// Takes over the text of a field that still has the focus. Escape, for one, closes the dialog
// without a FocusOut first, and the last typed text would be missed without this.
void TfOtdeli::commitedits()
{
    fieldexit(DBEdit5, "VT");
    fieldexit(DBEdit6, "TU");
    fieldexit(DBEdit7, "SL");
}

// "Предотделен лист" and "Планиметражна ведомост" name the card's compartment.
void TfOtdeli::runcardreport(uint8_t number)
{
    treportservice *reports = reportservice();
    if (!reports || !card_->map() || !card_->hasrows())
        return;
    cardcompartment() = card_->currentotdel();
    reports->run(number, *card_->map(), cardcompartment(), {});
}

// "Схема": the compartment layout, the card's compartment.
void TfOtdeli::Button4Click()
{
    treportservice *reports = reportservice();
    if (!reports || !card_->map() || !card_->hasrows())
        return;
    sketchparams().chosen = 0;
    reports->run(13, *card_->map(), card_->currentotdel(), {});
}

// The map's compartment of the card's row, or null.
totdel *TfOtdeli::mapcompartment() const
{
    tafile *map = card_->map();
    totdel *entry = nullptr;
    if (!map || !card_->hasrows())
        return nullptr;
    const std::string otdel = card_->currentotdel();
    // Tried first as the row stores the number and then trimmed, so an entry the map keeps in
    // either form is found.
    if (!map->findotdel(otdel, entry) && !map->findotdeltrim(trimblanks(otdel), entry))
        return nullptr;
    return entry;
}

// KML: every contour of the compartment in the desktop's globe viewer.
void TfOtdeli::SpeedButton1Click()
{
    totdel *compartment = mapcompartment();
    if (!compartment)
        return;
    const tafile &map = *card_->map();
    // Qt does not support exceptions that pass through its event loop, so a failure has to end in
    // a message inside the handler.
    try {
        exports::showcompartmentkml(*compartment, map.csystem, map.originx, map.originy);
    } catch (const std::exception &e) {
        showmsg(e.what());
    }
}

// Redraws the whole window from the row the tables stand on. It moves nothing between compartments
// itself, so call it after the card has changed its row or its data.
void TfOtdeli::otdeliscroll()
{
    // This call comes first: the list refreshed below reads the table it has just brought in line.
    const totdeliview v = card_->otdeliscroll();
    ComboBox1->setEditText(fromwin(v.otdel));
    setWindowTitle(fromwin(cardcaption(v.caption, v.editcommands)));
    Edit1->setText(QString::number(v.podcount));
    CheckBox1->setChecked(v.selected);
    for (QPushButton *b : {Button6, Button7, Button8})
        b->setEnabled(v.editcommands);
    // The same two conditions runcardreport and Button4Click test; without a map or a row those
    // would return at once, so their buttons are off.
    const bool reports = card_->map() && card_->hasrows();
    Button2->setEnabled(reports && v.prevsheet && reportready(11));
    Button10->setEnabled(reports && reportready(15));
    Button4->setEnabled(reports && reportready(13));
    SpeedButton1->setEnabled(mapcompartment() != nullptr);
    model_->refresh();
    DBGrid1->resizeColumnsToContents();
    const int row = model_->currentrow();
    if (row >= 0)
        DBGrid1->selectRow(row);
    showfields();
}

void TfOtdeli::showfields()
{
    DBEdit1->setText(fromwin(card_->fieldtext("AREA")));
    // The value is shown with the separator of the settings. DBEdit2 is read-only and its text is
    // never taken back, so no conversion the other way is needed.
    std::string xa = card_->fieldtext("XA");
    replacechar(xa, '.', formatsettings.decimalseparator);
    DBEdit2->setText(fromwin(xa));
    DBEdit5->setText(fromwin(card_->fieldtext("VT")));
    DBEdit6->setText(fromwin(card_->fieldtext("TU")));
    DBEdit7->setText(fromwin(card_->fieldtext("SL")));
    vtname_->setText(fromwin(card_->vtname(card_->fieldtext("VT"))));
    tuname_->setText(fromwin(card_->tuname(card_->fieldtext("TU"))));
    const bool editable = card_->editable();
    for (QLineEdit *e : {DBEdit5, DBEdit6, DBEdit7})
        e->setReadOnly(!editable);
    SpeedButton2->setEnabled(card_->hasrows());
}

// Hands the field's text to the row editor and then writes back what the editor holds: a refused
// text is replaced by the former value, an accepted one appears trimmed. Nothing is posted here.
void TfOtdeli::fieldexit(QLineEdit *edit, const char *field)
{
    // showfields makes the fields read-only when the row takes no edits, so such a field is left
    // alone and setfield reports nothing.
    if (edit->isReadOnly())
        return;
    const std::string typed = trimspaces(towin(edit->text()));
    if (typed != card_->fieldtext(field))
        card_->setfield(field, typed);
    edit->setText(fromwin(card_->fieldtext(field)));
    // The names beside the codes are worked out and not bound to the row, so they have to follow
    // each change of their code.
    if (edit == DBEdit5)
        vtname_->setText(fromwin(card_->vtname(card_->fieldtext("VT"))));
    else if (edit == DBEdit6)
        tuname_->setText(fromwin(card_->tuname(card_->fieldtext("TU"))));
}

void TfOtdeli::setnavigation(const tnavenabling &e)
{
    BitBtn11->setEnabled(e.first);
    BitBtn12->setEnabled(e.prior);
    BitBtn13->setEnabled(e.next);
    BitBtn14->setEnabled(e.last);
}

void TfOtdeli::navigate(int how)
{
    // Committed first, so that text in the focused field counts as a change when move asks its
    // question.
    commitedits();
    // Starts from the buttons' present state, so a move that leaves the enabling alone does not
    // alter them.
    tnavenabling e{BitBtn11->isEnabled(), BitBtn12->isEnabled(), BitBtn13->isEnabled(),
                   BitBtn14->isEnabled()};
    if (!card_->move(totdelicard::tmove(how), CheckBox1->isChecked(), e))
        return;
    setnavigation(e);
    otdeliscroll();
}

void TfOtdeli::BitBtn11Click()
{
    navigate(totdelicard::mvfirst);
}

void TfOtdeli::BitBtn12Click()
{
    navigate(totdelicard::mvprior);
}

void TfOtdeli::BitBtn13Click()
{
    navigate(totdelicard::mvnext);
}

void TfOtdeli::BitBtn14Click()
{
    navigate(totdelicard::mvlast);
}

void TfOtdeli::ComboBox1Click()
{
    commitedits();
    // When nothing was picked, the box gets the current number back; a typed number the project
    // does not have would otherwise stay above another compartment's data.
    if (card_->combopick(towin(ComboBox1->currentText())))
        otdeliscroll();
    else
        ComboBox1->setEditText(fromwin(card_->currentotdel()));
}

void TfOtdeli::ComboBox1Exit()
{
    ComboBox1Click();
}

void TfOtdeli::DBGrid1DblClick()
{
    tafile *map = card_->map();
    tcardservice *cards = cardservice();
    std::string otdel, pod;
    // podof stands last in the chain because it moves the list's cursor, which should happen only
    // when a card can really be opened. The numbers it gives are copies and outlast the question
    // below.
    if (!cards || !map || !map->owner || !card_->podof(DBGrid1->currentIndex().row(), *model_, otdel, pod))
        return;
    // The card of the sub-compartment moves the same tables: what this card
    // holds is settled first, as before a move.
    commitedits();
    if (!card_->otdelibeforescroll(CheckBox1->isChecked()))
        return;
    try {
        cards->podotdelcard(*map->owner, *map, otdel, pod, std::string());
    } catch (const std::exception &e) {
        showmsg(e.what());
    }
    // The other card may have left the tables on another row, so this one is redrawn from where
    // they now stand, after an error as well.
    otdeliscroll();
}

void TfOtdeli::Button1Click()
{
    card_->writeselected(CheckBox1->isChecked());
    // reject leads to done, which may ask about pending edits and keep the window open.
    reject();
}

void TfOtdeli::Button3Click()
{
    card_->showonmap();
}

void TfOtdeli::Button6Click()
{
    commitedits();
    std::string otdel;
    if (!asknewotdel(this, otdel))
        return;
    card_->newotdel(otdel, CheckBox1->isChecked());
    // Refilled even when nothing was added, because a failed change has re-read the names and set
    // the row anew too.
    refill();
}

void TfOtdeli::Button7Click()
{
    commitedits();
    card_->deleteotdel(CheckBox1->isChecked());
    refill();
}

void TfOtdeli::Button8Click()
{
    commitedits();
    // The dialog starts from the present number, which asknewotdel replaces after OK; the card
    // still knows the old one from its row.
    std::string otdel = card_->currentotdel();
    if (!asknewotdel(this, otdel))
        return;
    card_->renameotdel(otdel, CheckBox1->isChecked());
    refill();
}

void TfOtdeli::refill()
{
    {
        // Clearing and refilling changes the current item and its text, and the blocker keeps the
        // box silent meanwhile. It ends with the inner block, before the redraw.
        const QSignalBlocker block(ComboBox1);
        ComboBox1->clear();
        for (const std::string &name : card_->names())
            ComboBox1->addItem(fromwin(name));
    }
    otdeliscroll();
}

void TfOtdeli::Button9Click()
{
    commitedits();
    card_->save();
    accept();
}

bool TfOtdeli::eventFilter(QObject *watched, QEvent *event)
{
    // Focus events also arrive before the card exists and while the window closes; in both cases
    // they must not reach the card.
    if (closing_ || !card_)
        return QDialog::eventFilter(watched, event);
    const bool combo = watched == ComboBox1 || watched == ComboBox1->lineEdit();
    if (combo && event->type() == QEvent::FocusIn) {
        // Unfolding the list moves the focus with PopupFocusReason. This branch and the next
        // ignore it, so opening the list is neither a new entry nor a departure from the box.
        if (static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason)
            card_->comboenter(towin(ComboBox1->currentText()));
    } else if (combo && event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // hasFocus covers focus that merely passes between the box and its line edit, and
        // isVisible a window that is being hidden; neither is a pick.
        if (reason != Qt::PopupFocusReason && !ComboBox1->hasFocus() && isVisible())
            ComboBox1Exit();
    } else if (watched == ComboBox1->lineEdit() && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Moving the focus to DBEdit5 makes the box lose it, and that FocusOut does the pick.
        // Returning true keeps Enter from reaching the dialog.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            DBEdit5->setFocus(Qt::TabFocusReason);
            return true;
        }
        const QString text = key->text();
        // Digits and the blank pass, as do Ctrl combinations and keys without printable text such
        // as Backspace; a letter is swallowed with a message, after which the focus returns to the
        // box.
        if (!(key->modifiers() & Qt::ControlModifier) && text.size() == 1 && text[0].isPrint() &&
            !(text[0] >= u'0' && text[0] <= u'9') && text[0] != u' ') {
            plainmessage(std::string("Това поле може да съдържа само цифри (0 - 9)"_w));
            ComboBox1->setFocus(Qt::OtherFocusReason);
            return true;
        }
    } else if (event->type() == QEvent::FocusOut) {
        if (watched == DBEdit5)
            fieldexit(DBEdit5, "VT");
        else if (watched == DBEdit6)
            fieldexit(DBEdit6, "TU");
        else if (watched == DBEdit7)
            fieldexit(DBEdit7, "SL");
    }
    return QDialog::eventFilter(watched, event);
}

void showotdelcard(QWidget *owner, tafile &map, const std::string &otdel)
{
    T_DMData *data = DMData();
    // The constructor used below dereferences DMData(), so a missing module has to end here.
    if (!data)
        return;
    const tprojectplace place = projectplace(map);
    // The data module is pointed at the map's project before the card is built, because the card
    // takes its tables and reads their rows in its constructor.
    data->SetDirEknm(place.folder, place.code);
    TfOtdeli card(owner, map, otdel);
    card.exec();
}

/*
 * Lets the user pick a land district by going from region to municipality to district. The chooser
 * holds the state and reads the three national tables; choosing on one level refills the level
 * below and takes its first item, down to the five-character code that is the result. The dialog
 * only passes the user's row to the chooser and then redraws all three lists from it. Setting a
 * current code changes no list by itself: the chooser must rebuild its lists and the dialog must
 * redraw them, in that order.
 */
#include "forest/ui/zeml.h"

#include "forest/ui/pickerlists.h"
#include "forest/ui/searchedit.h"
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/params.h"
#include "foundation/utils.h"
#include "platform/db/dbf.h"
#include "project/tables/dmnom.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace
{

const char *const placementsection = "fZeml";

std::unique_ptr<db::Table> opennational(const std::string &folder, const char *name)
{
    return std::make_unique<db::Table>(findfile(folder + "/" + name), db::Table::Mode::readonly);
}

std::string allregions()
{
    return std::string("Всички..."_w);
}

} // namespace

// Finds the municipality code of a district through the EKNM index. The result is empty when there
// is no nomenclature or table, the code is blank or no record has it.
std::string findobst(const std::string &ekatte)
{
    T_dmNom *nom = _dmNom();
    db::Table *t = nom ? nom->table("tNZEML") : nullptr;
    const std::string key = trimspaces(ekatte);
    if (!t || key.empty())
        return {};
    const std::string index = t->indexname();
    std::string obs;
    try {
        t->setindex("EKNM");
        if (t->findkey({key}))
            obs = t->asstring("OBS");
        t->setindex(index);
    } catch (const db::Error &) {
        // A code that does not fit the key is not in the list.
        obs.clear();
    }
    return obs;
}

// ---- tzemlchooser

tzemlchooser::tzemlchooser(const std::string &programfolder, const std::string &ekatte, tfindobst find)
    : find_(std::move(find))
{
    obl_table_ = opennational(programfolder, "Nobl.DBF");
    obs_table_ = opennational(programfolder, "Nobs.DBF");
    zeml_table_ = opennational(programfolder, "NZEML.DBF");
    // Sets only the codes; the lists stay empty until show().
    setcurrent(ekatte);
}

tzemlchooser::~tzemlchooser() = default;

// Derives the upper levels from the district: a municipality code "2246" gives the region "22". A
// blank code changes nothing. A code without a municipality clears obs_ but leaves obl_ as it was.
void tzemlchooser::setcurrent(const std::string &ekatte)
{
    if (trimspaces(ekatte).empty())
        return;
    ekatte_ = trimspaces(ekatte);
    obs_ = find_ ? trimspaces(find_(ekatte_)) : std::string();
    if (!obs_.empty())
        obl_ = obs_.substr(0, 2);
}

// Goes from the top down, because each select call refills the level below and resets its choice.
// The current municipality and district are therefore selected only after the level above them has
// been set.
void tzemlchooser::show()
{
    // Regions in the order of their names.
    std::vector<std::string> names;
    db::Table &obl = *obl_table_;
    std::string currentname;
    for (obl.first(); !obl.eof() && !obl.empty(); obl.next()) {
        names.push_back(trimspaces(obl.asstring("IME")));
        // The tables are tied by code but the list shows names, so the name of the current region
        // is kept to find its row after sorting.
        if (!obl_.empty() && trimspaces(obl.asstring("OBL")) == obl_)
            currentname = names.back();
    }
    std::stable_sort(names.begin(), names.end());
    regions_ = {allregions()};
    regions_.insert(regions_.end(), names.begin(), names.end());
    fillmunicipalities();

    int item = 0;
    // Starts after the first entry, which stands for all regions; a name that is not found leaves
    // item at 0, that entry.
    if (!currentname.empty())
        if (auto it = std::find(regions_.begin() + 1, regions_.end(), currentname); it != regions_.end())
            item = int(it - regions_.begin());
    selectregion(item);
    // The index is -1 when the current code is not in the list; the first item is taken then.
    selectmunicipality(std::max(currentmunicipality_, 0));
    selectdistrict(std::max(currentdistrict_, 0));
}

// Filters by the start of the code: region "22" takes "2246", and an empty obl_ takes every
// municipality. The code must stay first in the text, in four characters, since
// selectmunicipality() cuts it from there.
void tzemlchooser::fillmunicipalities()
{
    municipalities_.clear();
    db::Table &obs = *obs_table_;
    for (obs.first(); !obs.eof() && !obs.empty(); obs.next()) {
        const std::string code = obs.asstring("OBS");
        if (obl_.empty() || code.compare(0, obl_.size(), obl_) == 0)
            municipalities_.push_back(code + " | " + trimspaces(obs.asstring("IME")));
    }
    std::sort(municipalities_.begin(), municipalities_.end());
    // Looked up after the sort, as sorting moves the rows. A match needs obs_ to be exactly the
    // first four characters.
    currentmunicipality_ = -1;
    for (size_t i = 0; i < municipalities_.size(); ++i)
        if (!obs_.empty() && municipalities_[i].compare(0, 4, obs_) == 0 && obs_.size() <= 4)
            currentmunicipality_ = int(i);
}

// Reads the whole table for the districts of one municipality. Each text starts with the code,
// which gives the sort order and from which selectdistrict() cuts five characters.
void tzemlchooser::filldistricts(const std::string &obs)
{
    districts_.clear();
    db::Table &zeml = *zeml_table_;
    for (zeml.first(); !zeml.eof() && !zeml.empty(); zeml.next())
        if (zeml.asstring("OBS") == obs)
            districts_.push_back(zeml.asstring("EKNM") + " | " + zeml.asstring("SELO") + " " +
                                 trimspaces(zeml.asstring("IME")));
    std::sort(districts_.begin(), districts_.end());
    currentdistrict_ = -1;
    for (size_t i = 0; i < districts_.size(); ++i)
        if (!ekatte_.empty() && districts_[i].compare(0, 5, ekatte_) == 0 && ekatte_.size() <= 5)
            currentdistrict_ = int(i);
}

void tzemlchooser::selectregion(int item)
{
    // Covers the -1 a list gives when it has no current row; such a call means all regions.
    if (item < 0 || item >= int(regions_.size()))
        item = 0;
    region_ = item;
    if (item == 0) {
        // An empty region code makes fillmunicipalities() list all of them.
        obl_.clear();
    } else if (obl_table_->locate("IME", {regions_[size_t(item)]})) {
        obl_ = trimspaces(obl_table_->asstring("OBL"));
    } else {
        showmsg("Не е намерена такава област..."_w);
    }
    // Cleared before the refill, so a region without municipalities leaves no district chosen from
    // the earlier one.
    districts_.clear();
    district_ = -1;
    chosen_.clear();
    fillmunicipalities();
    selectmunicipality(0);
}

void tzemlchooser::selectmunicipality(int item)
{
    // Here -1 means nothing to select; the districts stay empty and ok() will refuse.
    if (municipalities_.empty())
        item = -1;
    else if (item < 0 || item >= int(municipalities_.size()))
        item = 0;
    municipality_ = item;
    districts_.clear();
    if (item >= 0) {
        // From "2246 | name" this takes "2246".
        const std::string code = municipalities_[size_t(item)].substr(0, 4);
        if (obs_table_->locate("OBS", {code}))
            filldistricts(code);
    }
    // Must come before selectdistrict(), which returns early on an empty list and would leave the
    // old code in place.
    chosen_.clear();
    selectdistrict(0);
}

void tzemlchooser::selectdistrict(int item)
{
    if (districts_.empty()) {
        district_ = -1;
        return;
    }
    // A row out of range, -1 included, becomes the first district.
    district_ = item >= 0 && item < int(districts_.size()) ? item : 0;
    chosen_ = districts_[size_t(district_)].substr(0, 5);
}

// Takes the code again from the district already selected, for Enter in the last list.
void tzemlchooser::takedistrict()
{
    selectdistrict(district_);
}

// Shows the message itself, so the caller only has to stay open on false.
bool tzemlchooser::ok() const
{
    if (!trimspaces(chosen_).empty())
        return true;
    showmsg("Моля изберете землище"_w);
    return false;
}

// ---- TfZeml

TfZeml::TfZeml(QWidget *owner, const std::string &ekatte, const tafile *map) : QDialog(owner), map_(map)
{
    setObjectName("fZeml");
    setWindowTitle(QString::fromUtf8("Землища"));
    setProperty("helpcontext", helpcontext);
    T_dmNom *nom = _dmNom();
    // The tables come from the nomenclature's folder when there is one, otherwise from the
    // program's.
    chooser_ = std::make_unique<tzemlchooser>(nom ? nom->folder() : enginepath(programfolder()), ekatte);

    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName("ListBox1");
    ListBox2 = new QListWidget(this);
    ListBox2->setObjectName("ListBox2");
    ListBox3 = new QListWidget(this);
    ListBox3->setObjectName("ListBox3");
    Button1 = new QPushButton(QString::fromUtf8("ОК"), this);
    Button1->setObjectName("Button1");
    Button2 = new QPushButton(QString::fromUtf8("Отказ"), this);
    Button2->setObjectName("Button2");
    Button3 = new QPushButton(QString::fromUtf8("Търсене"), this);
    Button3->setObjectName("Button3");
    // Otherwise Enter could press a button of the dialog, while here it moves through the lists.
    for (QPushButton *b : {Button1, Button2, Button3})
        b->setAutoDefault(false);

    auto *grid = new QGridLayout;
    const char *const titles[] = {"Област", "Община", "Населено място"};
    QListWidget *const lists[] = {ListBox1, ListBox2, ListBox3};
    for (int i = 0; i < 3; ++i) {
        auto *label = new QLabel(QString::fromUtf8(titles[i]), this);
        label->setBuddy(lists[i]);
        grid->addWidget(label, 0, i);
        grid->addWidget(lists[i], 1, i);
        lists[i]->installEventFilter(this);
        lists[i]->setMinimumWidth(i == 0 ? 150 : 220);
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Button3);
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid, 1);
    layout->addLayout(buttons);
    resize(700, 420);

    // itemClicked comes from the mouse only; eventFilter() applies changes made with the keys.
    connect(ListBox1, &QListWidget::itemClicked, this, [this] {
        chooser_->selectregion(ListBox1->currentRow());
        showlists();
    });
    connect(ListBox2, &QListWidget::itemClicked, this, [this] {
        chooser_->selectmunicipality(ListBox2->currentRow());
        showlists();
    });
    connect(ListBox3, &QListWidget::itemClicked, this, [this] {
        chooser_->selectdistrict(ListBox3->currentRow());
        showlists();
    });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { reject(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    // Kept in focus_ so that the destructor can cut it.
    focus_ =
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { colours(now); });

    chooser_->show();
    showlists();
    ListBox1->setFocus();
    colours(ListBox1);
}

TfZeml::~TfZeml()
{
    // Destroying the child widgets can move the focus, and colours() would then run on lists that
    // are going away.
    disconnect(focus_);
    pickerplacement(placementsection).capture(this);
}

void TfZeml::showEvent(QShowEvent *event)
{
    pickerplacement(placementsection).apply(this);
    QDialog::showEvent(event);
}

// The lists as the chooser has them, without signals: only the user's own
// changes apply an item.
void TfZeml::showlists()
{
    // The three arrays run in parallel, region first, as do the lists.
    const std::vector<std::string> *const items[] = {&chooser_->regions(), &chooser_->municipalities(),
                                                     &chooser_->districts()};
    const int rows[] = {chooser_->region(), chooser_->municipality(), chooser_->district()};
    QListWidget *const lists[] = {ListBox1, ListBox2, ListBox3};
    for (int i = 0; i < 3; ++i) {
        QSignalBlocker block(lists[i]);
        QStringList texts;
        for (const std::string &item : *items[i])
            texts << fromwin(item);
        // Lists whose texts are unchanged are not rebuilt. This matters because the call comes
        // from inside a list's own click signal, and clear() would delete the item just clicked.
        bool same = lists[i]->count() == texts.size();
        for (int r = 0; same && r < texts.size(); ++r)
            same = lists[i]->item(r)->text() == texts[r];
        if (!same) {
            lists[i]->clear();
            lists[i]->addItems(texts);
        }
        lists[i]->setCurrentRow(rows[i]);
        // Row -1 has no item to scroll to.
        if (rows[i] >= 0)
            lists[i]->scrollToItem(lists[i]->item(rows[i]));
    }
}

// The focused list in the window colour, the others in the info colour.
void TfZeml::colours(const QWidget *focused)
{
    // When the focus is on a button, or nowhere in the program, focused matches no list and all
    // three get the info colour.
    for (QListWidget *list : {ListBox1, ListBox2, ListBox3}) {
        QPalette p = list->palette();
        p.setColor(QPalette::Base, list == focused ? palette().color(QPalette::Base)
                                                   : palette().color(QPalette::ToolTipBase));
        list->setPalette(p);
    }
}

bool TfZeml::eventFilter(QObject *watched, QEvent *event)
{
    QListWidget *const lists[] = {ListBox1, ListBox2, ListBox3};
    // Gives 3 for an object that is none of the lists.
    const int at = int(std::find(std::begin(lists), std::end(lists), watched) - std::begin(lists));
    if (at >= 3 || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease))
        return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (key == Qt::Key_Right || key == Qt::Key_Left || enter) {
        // The press has already moved the focus, so the release may arrive at the next list. It is
        // swallowed to keep it from applying a row there.
        if (event->type() == QEvent::KeyRelease)
            return true;
        if (key == Qt::Key_Right && at < 2)
            lists[at + 1]->setFocus();
        else if (key == Qt::Key_Left && at > 0)
            lists[at - 1]->setFocus();
        else if (enter && at < 2)
            lists[at + 1]->setFocus();
        else if (enter) {
            // Takes the district last applied by a click or a key release, then goes the same way
            // as a click on the button, with the check in ok().
            chooser_->takedistrict();
            Button1->click();
        }
        // Right in the last list and Left in the first do nothing, but are swallowed as well.
        return true;
    }
    // Any other key moves in the list first; its release applies the item.
    if (event->type() == QEvent::KeyRelease) {
        const int row = lists[at]->currentRow();
        if (at == 0)
            chooser_->selectregion(row);
        else if (at == 1)
            chooser_->selectmunicipality(row);
        else
            chooser_->selectdistrict(row);
        showlists();
    }
    return QDialog::eventFilter(watched, event);
}

void TfZeml::Button1Click()
{
    if (chooser_->ok())
        accept();
}

void TfZeml::Button3Click()
{
    // The search starts from the chosen code and gives its answer in second; when it returns false
    // the dialog stays as it is.
    std::string code = chooser_->chosen(), second;
    if (!choosenom(this, map_, 12, code, second))
        return;
    chooser_->setcurrent(second);
    // Builds the lists anew around the found code, because setcurrent() has changed only the
    // codes.
    chooser_->show();
    showlists();
    ListBox1->setFocus();
}

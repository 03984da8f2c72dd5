// The sub-compartment card's form: the header with the compartment and
// sub-compartment combos, the panel of general data, the tab groups and the
// buttons, over tpodotdeli.
#include "exports/kml.h"
#include "forest/ui/cardedit.h"
#include "forest/ui/mesto.h"
#include "forest/ui/newpod.h"
#include "forest/ui/podotdeli.h"
#include "forest/ui/podspecies.h"
#include "forest/ui/podtabs.h"

#include "forest/ui/searchedit.h"
#include "foundation/ask.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/keyfilters.h"
#include "foundation/ui/params.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "project/checks/sitetypes.h"
#include "project/tables/dmdata.h"
#include "project/tables/dmnom.h"
#include "project/tables/projdbfile.h"
#include "shell/cardsvc.h"
#include "shell/reportsvc.h"
#include "shell/sketchparams.h"

#include <algorithm>
#include <iterator>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <cstdlib>

namespace
{

// Literals of this source are UTF-8, while the tables' and the controller's strings are
// Windows-1251 and pass through fromwin and towin. A caption sent through the wrong one of the two
// comes out garbled.
QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Finds the card's section in the shared parameter list and makes it at the first call, so
// podotdeliplacement, showEvent and done work on one object. The cast passes over entries of other
// types; the section name tells this card from other page forms.
tpageformparams &placement()
{
    tcollection &list = paramslist();
    for (int32_t i = 0; i < list.count(); ++i)
        if (auto *p = dynamic_cast<tpageformparams *>(list.at<tbaseobj>(i));
            p && p->section() == "fPodotdeli")
            return *p;
    return *new tpageformparams("fPodotdeli"); // the list owns it
}

// A field of a grid: its caption, its field, a unit after it, and whether a
// nomenclature name stands beside the code.
struct tfieldspec {
    const char *label;
    std::string field;
    // Read for uncoded fields alone. A null unit adds nothing, while an empty string still adds an
    // empty label and narrows the edit to 90.
    const char *unit = nullptr;
    // On by default, so a two-value entry such as {"Вид подотдел", "VP"} gets the digit filter,
    // the name box and a place in the lookups.
    bool coded = true;
};

// Makes the edit and binds it under its field name. That name is the key by which the form later
// finds it through binding_.edit, and the binding is what load and collect work on.
QLineEdit *fieldedit(tpodcardcontext &c, QWidget *parent, const tfieldspec &f)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromStdString(f.field));
    c.fields.bind(edit, f.field);
    if (f.field == "SHEMAL" || f.field == "SHEMA")
        addkeyfilter(edit, kfEnter);
    else if (f.coded)
        addkeyfilter(edit, kfDigit);
    // The zones' codes are numbers of five places in the table.
    if (f.field == "ZONANH" || f.field == "ZONANB")
        edit->setMaxLength(5);
    return edit;
}

// The chooser kind of a field's nomenclature button; 0 for none.
int32_t nomkind(const std::string &field)
{
    // Whole field names are compared here; the numbered families are matched by prefix below. The
    // number travels as a property of the button to choosecode and on to choosenom.
    static const std::pair<const char *, int32_t> kinds[] = {
        {"VP", 2},     {"KLAS", 4},  {"MESTORASTE", 5}, {"PCP1", 7},    {"PCP2", 7},     {"OSNSKALA", 8},
        {"POCHVA", 9}, {"ZEML", 11}, {"ZONANH", 13},    {"ZONANB", 14}, {"MESTOOB", 15},
    };
    for (const auto &[name, kind] : kinds)
        if (field == name)
            return kind;
    // SECH1 to SECH10 pass and give 3. "SECH" itself, the percentage, stops at the length test,
    // and SECHGOD, the year, is named as an exception; both fall through to 0 and get no button.
    if (field.rfind("SECH", 0) == 0 && field.size() > 4 && field != "SECHGOD")
        return 3;
    if (field.rfind("PRED", 0) == 0)
        return 6;
    return 0;
}

// Label, code edit, name (or unit) and nomenclature button in rows, in as
// many column groups as asked.
QWidget *fieldgrid(tpodcardcontext &c, QWidget *parent, const std::vector<tfieldspec> &fields, int columns)
{
    // Fields run down the first column group and then down the next. A group is four grid columns
    // wide: label, edit, name or unit, chooser button. Callers rely on this layout when they add
    // their own widgets to the page.
    auto *page = new QWidget(parent);
    auto *grid = new QGridLayout(page);
    // Rounded up, so an odd field still gets a row: 12 fields in 2 groups give (12 + 1) / 2 = 6
    // rows.
    const int rows = (int(fields.size()) + columns - 1) / columns;
    for (size_t i = 0; i < fields.size(); ++i) {
        const tfieldspec &f = fields[i];
        // With 12 fields in 6 rows, field 7 goes to row 7 % 6 = 1 and column 7 / 6 * 4 = 4, the
        // label column of the second group. The division has to come before the multiplication.
        const int row = int(i) % rows, col = int(i) / rows * 4;
        grid->addWidget(new QLabel(u(f.label), page), row, col);
        QLineEdit *edit = fieldedit(c, page, f);
        grid->addWidget(edit, row, col + 1);
        if (f.coded) {
            edit->setMaximumWidth(70);
            auto *name = new QLineEdit(page);
            name->setObjectName(QString::fromStdString(f.field) + "name");
            name->setReadOnly(true);
            name->setFocusPolicy(Qt::NoFocus);
            name->setMinimumWidth(150);
            grid->addWidget(name, row, col + 2);
            // Registers the name box so that showlookups fills it whenever a row is shown; the
            // connection below covers codes typed in between.
            c.lookups.emplace_back(name, f.field);
            tpodotdeli *card = &c.card;
            // Copied for the lambda: f refers into the caller's list, which is gone by the time
            // the edit is used.
            const std::string field = f.field;
            QObject::connect(edit, &QLineEdit::editingFinished, name, [card, edit, name, field] {
                // Looks up the text in the edit and not the row's own code, because what was just
                // typed has not been collected into the row yet.
                name->setText(fromwin(card->codename(field, towin(edit->text()))));
                name->setCursorPosition(0);
            });
        } else if (f.unit) {
            edit->setMaximumWidth(90);
            grid->addWidget(new QLabel(u(f.unit), page), row, col + 2);
        }
        // Depends on the field name alone, not on whether the field is coded.
        if (const int32_t kind = nomkind(f.field)) {
            // The card connects the buttons to its chooser once its pages are made.
            auto *choose = new QToolButton(page);
            choose->setText("...");
            choose->setObjectName(QString::fromStdString(f.field) + "choose");
            choose->setProperty("nomfield", QString::fromStdString(f.field));
            choose->setProperty("nomkind", kind);
            choose->setFocusPolicy(Qt::NoFocus);
            grid->addWidget(choose, row, col + 3);
        }
    }
    // Two rows spare under the fields for what a page adds.
    grid->setRowStretch(rows + 2, 1);
    // The third column of a group, with the name or the unit, takes the spare width; labels, edits
    // and buttons keep theirs.
    for (int col = 0; col < columns; ++col)
        grid->setColumnStretch(col * 4 + 2, 1);
    return page;
}

// Typed text is brought to the normal form before it is compared with the row's sub-compartment,
// so another spelling of the same one does not count as a move.
std::string normpodtext(const QString &text)
{
    return normpod(towin(text));
}

// The KML button made here is enabled by podotdeliscroll when the map has a current contour.
QPushButton *disabledbutton(QWidget *parent, const char *caption, const char *name)
{
    auto *b = new QPushButton(u(caption), parent);
    b->setObjectName(name);
    b->setEnabled(false);
    return b;
}

// "Сечи".
class tpodcuttings : public tpodcardtabs
{
  public:
    explicit tpodcuttings(tpodcardcontext &c) : c_(c) {}
    std::vector<std::pair<QString, QWidget *>> pages(QWidget *parent) override
    {
        std::vector<tfieldspec> fields = {{"Сеч в %", "SECH", "%", false},
                                          {"Година на сечта", "SECHGOD", "", false}};
        static const char *const labels[] = {"Сеч 1", "Сеч 2", "Сеч 3", "Сеч 4", "Сеч 5",
                                             "Сеч 6", "Сеч 7", "Сеч 8", "Сеч 9", "Сеч 10"};
        // Adds SECH1 to SECH10 as coded fields, for which nomkind gives chooser kind 3. With the
        // two fields above they make 12, so SECH5 to SECH10 fill the right-hand group.
        for (int i = 0; i < 10; ++i)
            fields.push_back({labels[i], "SECH" + std::to_string(i + 1)});
        return {{u("Сечи"), fieldgrid(c_, parent, fields, 2)}};
    }
    // The fields are bound to the row: the card's binding shows them at each move.
    void show(const tpodcardrow &) override {}

  private:
    // A reference to the form's own context_, so a group must not be used after its form is gone.
    tpodcardcontext &c_;
};

// "Предназначение", "Почви", "Други данни".
class tpoddescription : public tpodcardtabs
{
  public:
    explicit tpoddescription(tpodcardcontext &c) : c_(c) {}
    std::vector<std::pair<QString, QWidget *>> pages(QWidget *parent) override
    {
        std::vector<tfieldspec> purposes;
        static const char *const labels[] = {"Предназначение 1", "Предназначение 2", "Предназначение 3",
                                             "Предназначение 4", "Предназначение 5", "Предназначение 6",
                                             "Предназначение 7", "Предназначение 8", "Предназначение 9",
                                             "Предназначение 10"};
        // PRED1 to PRED10 get chooser kind 6 by their prefix and stand in two groups of five rows.
        for (int i = 0; i < 10; ++i)
            purposes.push_back({labels[i], "PRED" + std::to_string(i + 1)});
        // Made ahead of the returned list because a row of buttons is still to be added to its
        // layout.
        QWidget *soils = fieldgrid(c_, parent,
                                   {{"Почва", "POCHVA"},
                                    {"Мех. състав", "MEHS"},
                                    {"Каменливост", "KAMEN"},
                                    {"Плътност", "PLATNOST"},
                                    {"Влажност", "WLAJNOST"},
                                    {"Eрозия", "EROZIA"},
                                    {"Осн. скала", "OSNSKALA"},
                                    {"Нелесопригодност", "NELESO", "%", false},
                                    {"Богатство", "BOGAT"},
                                    {"Дълбочина", "DEPTH"},
                                    {"Вид ерозия1", "EROSION1"},
                                    {"Пояснение на ероз.1", "EXPLAN1", "", false},
                                    {"Вид ерозия2", "EROSION2"},
                                    {"Пояснение на ероз.2", "EXPLAN2", "", false},
                                    {"Почвоподг. 1", "PCP1"},
                                    {"Площ почв. 1", "PCPAREA1", "ха", false},
                                    {"Почвоподг. 2", "PCP2"},
                                    {"Площ почв. 2", "PCPAREA2", "ха", false}},
                                   2);
        auto *tables = new QHBoxLayout;
        tables->addWidget(disabledbutton(soils, "Таблица 7/Пр.4", "Button20"));
        tables->addWidget(disabledbutton(soils, "Таблица 8/Пр.6", "Button21"));
        tables->addWidget(disabledbutton(soils, "Таблица 9/Пр.7", "Button22"));
        tables->addStretch();
        // The cast holds because fieldgrid gives its page a QGridLayout.
        auto *grid = static_cast<QGridLayout *>(soils->layout());
        // Goes below the stretch row set by fieldgrid, across the full width. For 18 fields in two
        // groups there are 9 field rows, the stretch is at row 11 and the buttons land in row 12.
        grid->addLayout(tables, grid->rowCount(), 0, 1, grid->columnCount());
        // ZONANH and ZONANB have to stay on one page, with ZONANB last in its column: build puts
        // the two Natura check boxes into the spare rows right under ZONANB.
        QWidget *other = fieldgrid(c_, parent,
                                   {{"Паша", "PASHA"},
                                    {"Охранителен участък", "SECSECT", "", false},
                                    {"Цел на произв.", "PURPOS"},
                                    {"Смесване", "MERGE"},
                                    {"Схема на залесяване", "SHEMAL", "", false},
                                    {"Правостъбленост", "STALK", "%", false},
                                    {"Схема на сегашен състав", "SHEMA", "", false},
                                    {"Насока на залесяване", "NASOKA"},
                                    {"Местообитание", "MESTOOB"},
                                    {"Пож. опасност", "PO"},
                                    {"Натура 2000 местообитания", "ZONANH"},
                                    {"Натура 2000 птици", "ZONANB"}},
                                   2);
        // The order here does not decide the order of tabs; build sorts the pages by caption.
        return {{u("Предназначение"), fieldgrid(c_, parent, purposes, 2)},
                {u("Почви"), soils},
                {u("Други данни"), other}};
    }
    // As for "Сечи": the card's binding shows the bound fields at each move.
    void show(const tpodcardrow &) override {}

  private:
    tpodcardcontext &c_;
};

} // namespace

void podotdeliplacement()
{
    placement();
}

std::vector<tpodtabfactory> podcardgroups()
{
    // The order here is the order in which groups are shown and asked to leave, and the first
    // group that refuses stops the rest. The order of the tabs is set separately in build.
    return {
        [](tpodcardcontext &c) { return std::make_unique<tpodcuttings>(c); },
        [](tpodcardcontext &c) { return std::make_unique<tpoddescription>(c); },
        [](tpodcardcontext &c) { return std::make_unique<tpodspecies>(&c.card.data()); },
        [](tpodcardcontext &c) { return std::make_unique<tpodextratabs>(c); },
    };
}

// Members are initialised in the order the class declares them: card_ before binding_, which works
// on its edits, and both of them and names_ before context_, which refers to all three. Keep that
// order when adding members.
TfPodotdeli::TfPodotdeli(QWidget *owner, tafile *map, const std::string &otdel, const std::string &pod,
                         T_DMData &data, std::vector<tpodtabfactory> groups)
    : QDialog(owner), card_(data, map), binding_(card_.edits()), context_{card_, binding_, names_}
{
    setObjectName("fPodotdeli");
    // A missing requested row does not stop the card: it opens on the first row, and the message
    // is held back until the widgets are built.
    card_.open(otdel, pod, message_);
    build(groups);
    new twheeltoarrows(this);
    if (!message_.empty())
        showmsg(message_);
}

TfPodotdeli::~TfPodotdeli()
{
    // The check boxes still exist here, since Qt deletes child widgets in the base destructor
    // after this body. The map is written to as well, so it must outlive the card.
    writecontourflags();
}

// Makes the widgets and connections once; the values come at the first show. The order counts: the
// tab widget exists before the groups make their pages, and the pages exist before the zone edits
// are looked up and the chooser buttons are searched for.
void TfPodotdeli::build(std::vector<tpodtabfactory> &groups)
{
    auto *layout = new QVBoxLayout(this);

    // Header.
    auto *header = new QHBoxLayout;
    cbo_ = new QComboBox(this);
    cbo_->setObjectName("cbo");
    cbo_->setEditable(true);
    cbo_->setMinimumWidth(90);
    cbpo_ = new QComboBox(this);
    cbpo_->setObjectName("cbpo");
    cbpo_->setEditable(true);
    cbpo_->setMinimumWidth(110);
    header->addWidget(new QLabel(u("Отдел"), this));
    header->addWidget(cbo_);
    header->addWidget(new QLabel(u("Подотдел"), this));
    header->addWidget(cbpo_);
    auto number = [&](const char *label, const char *field, const char *unit, bool readonly) {
        header->addWidget(new QLabel(u(label), this));
        auto *edit = new QLineEdit(this);
        edit->setObjectName(field);
        edit->setMaximumWidth(100);
        binding_.bind(edit, field);
        // AREA and XA are remembered here because loading the binding sets the edits by the row's
        // permission, after which these two have to be locked again.
        if (readonly)
            readonly_.push_back(edit);
        header->addWidget(edit);
        header->addWidget(new QLabel(u(unit), this));
    };
    number("Площ", "AREA", "кв. м", true);
    number("", "XA", "ха", true);
    number("Площ по док.", "LAREA", "ха", false);
    // The map's current contour in the desktop's globe viewer.
    kml_ = disabledbutton(this, "KML", "SpeedButton29");
    connect(kml_, &QPushButton::clicked, this, [this] {
        // Map and contour are read at the click, not when the button is made, because the current
        // contour changes as the card moves.
        tafile *map = card_.map();
        if (!map || !map->curcontour)
            return;
        // An exception must not leave a slot and run through Qt's event loop, so it ends here as a
        // message.
        try {
            exports::showcontourkml(*map->curcontour, map->csystem, map->originx, map->originy);
        } catch (const std::exception &e) {
            showmsg(e.what());
        }
    });
    header->addWidget(kml_);
    // This box and the next show flags of the map's current contour, not fields of the row. They
    // are read in podotdeliscroll and written back by writecontourflags.
    selected_ = new QCheckBox(u("Избран"), this);
    selected_->setObjectName("CheckBox1");
    arealabel_ = new QCheckBox(u("Площ на подотдела"), this);
    arealabel_->setObjectName("CheckBox2");
    header->addWidget(selected_);
    header->addWidget(arealabel_);
    header->addStretch();
    layout->addLayout(header);

    // General data.
    auto *general = new QGroupBox(this);
    auto *g = new QGridLayout(general);
    // For texts that are not bound to a field of the row; showlookups fills them from the
    // controller. Without focus, the Tab key passes over them.
    auto lookup = [&](const char *name) {
        auto *e = new QLineEdit(general);
        e->setObjectName(name);
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
        return e;
    };
    tehnuna_ = lookup("tehnuna");
    tucod_ = lookup("TUcod");
    tucod_->setMaximumWidth(60);
    stoplist_ = lookup("stoplist");
    stoplist_->setMaximumWidth(60);
    auto *unitrow = new QHBoxLayout;
    unitrow->addWidget(new QLabel(u("Горско-стопански участък"), general));
    unitrow->addWidget(tucod_);
    unitrow->addWidget(tehnuna_, 1);
    unitrow->addWidget(new QLabel(u("Стопански лист"), general));
    unitrow->addWidget(stoplist_);
    g->addLayout(unitrow, 0, 0, 1, 3);
    g->addWidget(fieldgrid(context_, general,
                           {{"Вид територия", "VT"},
                            {"Вид собств.", "VS"},
                            {"Землище", "ZEML"},
                            {"Група гори", "VG"},
                            {"Вид подотдел", "VP"},
                            {"Вид гори", "VG18"}},
                           1),
                 1, 0);
    QWidget *relief = fieldgrid(context_, general,
                                {{"Релеф", "RELEF"},
                                 {"Наклон", "NAKLON", "", false},
                                 {"Месторастене", "MESTORASTE"},
                                 {"Строеж", "STROEJ"},
                                 {"Състояние", "STATUS"}},
                                1);
    {
        auto *grid = static_cast<QGridLayout *>(relief->layout());
        slope_ = new QLineEdit(relief);
        slope_->setObjectName("slopename");
        slope_->setReadOnly(true);
        slope_->setFocusPolicy(Qt::NoFocus);
        // Row 1 is NAKLON's, the second field of this one-group grid, and column 2 is where a
        // coded field has its name. If NAKLON moves in the list above, this row number must
        // follow.
        grid->addWidget(slope_, 1, 2);
        // The national tables' recommendations for the row's site type in its sub-region.
        auto *scheme = new QPushButton(u("Класификационна схема"), relief);
        scheme->setObjectName("Button23");
        QObject::connect(scheme, &QPushButton::clicked, this, [this] {
            const db::Table *po = card_.data().table("tpo");
            if (!po || !card_.hasrow())
                return;
            // A field the table lacks gives 0, the same as a value that cannot be read. The
            // numbers come from the table, not from the edits on the screen.
            const auto number = [po](const char *field) {
                const int f = po->findfield(field);
                try {
                    return f < 0 ? 0 : int32_t(po->asinteger(f));
                } catch (const db::Error &) {
                    return 0; // a damaged value names no site type
                }
            };
            showsitetype(this, number("OBLAST"), number("MESTORASTE"));
        });
        // Row 5 is the first free one under the five fields; the button spans label, edit and
        // name.
        grid->addWidget(scheme, 5, 0, 1, 3);
    }
    g->addWidget(relief, 1, 1);
    g->addWidget(fieldgrid(context_, general,
                           {{"Стоп. клас", "KLAS"},
                            {"Подобласт", "OBLAST"},
                            {"Подпояс", "PODPOAS"},
                            {"Надм. височина", "WISO", "м", false},
                            {"Изложение", "IZL"},
                            {"Нас. стоп.", "nasokist"}},
                           1),
                 1, 2);
    layout->addWidget(general);

    // Pages in the card's own order of tabs, whichever group brings them.
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName("PageControl1");
    static const char *const taborder[] = {"Сечи",           "Дървесен вид",    "Бъдещ състав",
                                           "Предназначение", "Почви",           "Други данни",
                                           "Координати",     "Сечения с имоти", "Грешки за подотдела"};
    // A caption missing from the list gets the list's length, 9, and so sorts after the known
    // ones.
    const auto place = [](const QString &caption) {
        const auto at = std::find_if(std::begin(taborder), std::end(taborder),
                                     [&](const char *c) { return caption == QString::fromUtf8(c); });
        return std::distance(std::begin(taborder), at);
    };
    std::vector<std::pair<QString, QWidget *>> made;
    for (tpodtabfactory &make : groups) {
        // A group makes its pages once and is then kept in groups_, because show and leave are
        // called on it for as long as the card lives.
        std::unique_ptr<tpodcardtabs> group = make(context_);
        for (auto &page : group->pages(tabs_))
            made.push_back(page);
        groups_.push_back(std::move(group));
    }
    // The sort is stable, so pages with unlisted captions keep the order in which their groups
    // brought them.
    std::stable_sort(made.begin(), made.end(),
                     [&](const auto &a, const auto &b) { return place(a.first) < place(b.first); });
    for (auto &[caption, page] : made)
        tabs_->addTab(page, caption);
    // The keys are Windows-1251 captions of tabs that really exist, all marked as shown. refresh
    // changes these marks for the row, and showtabs carries them over to the widget.
    for (int i = 0; i < tabs_->count(); ++i)
        tabstate_.visible[towin(tabs_->tabText(i))] = true;
    // Starts out as shown when the tab exists, so a first row that hides it is reported by refresh
    // as a change.
    tabstate_.future = tabstate_.has(std::string("Бъдещ състав"_w));
    // A card built with other groups may have no zone edits. Then both boxes stay null, and the
    // methods that use them test for that.
    if (QLineEdit *h = binding_.edit("ZONANH")) {
        naturah_ = new QCheckBox(u("Натура 2000 за местообитание"), h->parentWidget());
        naturah_->setObjectName("CheckBox3");
        naturab_ = new QCheckBox(u("Натура 2000 за птици"), h->parentWidget());
        naturab_->setObjectName("CheckBox4");
        // Under the zones.
        auto *grid = static_cast<QGridLayout *>(h->parentWidget()->layout());
        int row = 0, column = 0, span = 0;
        // The box positions are derived from ZONANB's edit. In the standard page it sits at row 5,
        // column 5, so the boxes go to rows 6 and 7 from column 4, the label column. The spans are
        // not needed, hence the same variable twice.
        grid->getItemPosition(grid->indexOf(binding_.edit("ZONANB")), &row, &column, &span, &span);
        grid->addWidget(naturah_, row + 1, column - 1, 1, 3);
        grid->addWidget(naturab_, row + 2, column - 1, 1, 3);
        connect(h, &QLineEdit::editingFinished, this, [this] { setcheckboxes(); });
        if (QLineEdit *b = binding_.edit("ZONANB"))
            connect(b, &QLineEdit::editingFinished, this, [this] { setcheckboxes(); });
    }
    layout->addWidget(tabs_, 1);
    // Runs after all pages are made, so one search finds the choosers of the general panel and of
    // the tabs. Tool buttons without the "nomfield" property belong to something else and are
    // skipped.
    for (QToolButton *choose : findChildren<QToolButton *>()) {
        const QVariant field = choose->property("nomfield");
        if (!field.isValid())
            continue;
        connect(choose, &QToolButton::clicked, this,
                [this, f = field.toString().toStdString(), k = choose->property("nomkind").toInt()] {
                    choosecode(f, k);
                });
    }

    // Buttons.
    auto *buttons = new QHBoxLayout;
    auto button = [&](const char *caption, const char *name, auto handler) {
        auto *b = new QPushButton(u(caption), this);
        b->setObjectName(name);
        // Push buttons in a QDialog are auto-default; left so, Enter in an edit could press one of
        // these, for instance "Изтриване".
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, handler);
        buttons->addWidget(b);
        return b;
    };
    QPushButton *otdel = button("Отдел", "Button14", [this] { Button14Click(); });
    // Without a card service, or with one that has no compartment card, the button stays off.
    otdel->setEnabled(cardservice() && cardservice()->hasotdelcard());
    button("Покажи подотдел", "Button1", [this] { Button1Click(); });
    button("Изход", "Button2", [this] { Button2Click(); });
    // The description report once installed.
    QPushButton *description = button("Таксационно описание", "Button3", [this] {
        treportservice *reports = reportservice();
        if (reports && card_.map())
            reports->run(12, *card_.map(), {}, {});
    });
    description->setEnabled(card_.map() && reportready(12));
    // A braced list is evaluated from left to right, and each call adds its button to the row at
    // once, so this order is also the order on the screen.
    editbuttons_ = {button("Нов", "Button4", [this] { Button4Click(); }),
                    button("Изтриване", "Button5", [this] { Button5Click(); }),
                    button("Преномериране", "Button6", [this] { Button6Click(); }),
                    button("Запис", "Button13", [this] { Button13Click(); })};
    // "Схема": the sub-compartment layout unless another than the compartment's is chosen.
    QPushButton *sketch = button("Схема", "Button18", [this] {
        treportservice *reports = reportservice();
        const tpodcardrow &row = card_.row();
        if (!reports || !row.map || !card_.hasrow())
            return;
        // 0 is replaced by 1 and stays so in the shared parameters; another choice made earlier is
        // kept.
        if (sketchparams().chosen == 0)
            sketchparams().chosen = 1;
        reports->run(13, *row.map, card_.table()->asstring("OTDEL"), wintomik(trimblanks(row.pod)));
    });
    sketch->setEnabled(card_.map() && reportready(13));
    buttons->addStretch();
    const std::pair<const char *, const char *> navs[] = {
        {"Първи", "BitBtn11"}, {"Предишен", "BitBtn12"}, {"Следващ", "BitBtn13"}, {"Последен", "BitBtn14"}};
    // Handlers, captions and symbols are matched by index. The same index is used in nav_, where
    // navigate takes 0 and 1 as back and 2 and 3 as forward.
    const std::array<void (TfPodotdeli::*)(), 4> handlers = {
        &TfPodotdeli::BitBtn11Click, &TfPodotdeli::BitBtn12Click, &TfPodotdeli::BitBtn13Click,
        &TfPodotdeli::BitBtn14Click};
    const char *const symbols[] = {"|<", "<", ">", ">|"};
    for (int i = 0; i < 4; ++i) {
        auto *b = button(symbols[i], navs[i].second, [this, h = handlers[size_t(i)]] { (this->*h)(); });
        b->setToolTip(u(navs[i].first));
        b->setMaximumWidth(40);
        nav_.push_back(b);
    }
    layout->addLayout(buttons);

    connect(cbo_, &QComboBox::activated, this, [this] { cboClick(); });
    // editingFinished also comes when the edit merely loses focus. Comparing with the row first
    // keeps a plain pass through the field from posting the edits and reading the row again.
    connect(cbo_->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (towin(cbo_->currentText()) != card_.row().otdel)
            cboClick();
    });
    connect(cbo_->lineEdit(), &QLineEdit::returnPressed, this, [this] { cbpo_->setFocus(); });
    connect(cbpo_, &QComboBox::activated, this, [this] { cbpoClick(); });
    connect(cbpo_->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (normpodtext(cbpo_->currentText()) != card_.row().pod)
            cbpoClick();
    });
    resize(1100, 720);
}

void TfPodotdeli::showcard(QWidget *owner, tafile *map, const std::string &otdel, const std::string &pod,
                           const std::string &page, T_DMData &data)
{
    TfPodotdeli card(owner, map, otdel, pod, data);
    // Can be set after the constructor because showEvent is what reads it, and that runs inside
    // exec. The caption is in Windows-1251, as selectpage compares it.
    card.startpage_ = page;
    card.exec();
}

// A caption that is unknown, or whose tab is hidden for this row, leaves the current page as it
// is.
void TfPodotdeli::selectpage(const std::string &caption)
{
    for (int i = 0; i < tabs_->count(); ++i)
        if (towin(tabs_->tabText(i)) == caption && tabs_->isTabVisible(i)) {
            tabs_->setCurrentIndex(i);
            return;
        }
}

void TfPodotdeli::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A dialog can be shown again, for instance after being minimised; the filling and the
    // placement below belong to the first time.
    if (shown_)
        return;
    shown_ = true;
    fillcompartments();
    // Comes before the placement and the page checks below, which need the tabs already shown or
    // hidden for the row.
    podotdeliscroll();
    if (!card_.hasrow())
        for (QPushButton *b : nav_)
            b->setEnabled(false);
    placement().apply(this, tabs_);
    // A page index not below the number of visible tabs falls back to the first page: with 6 of 9
    // visible, index 7 becomes 0. A smaller index may still point at a hidden tab, which
    // stepvisible corrects.
    int visible = 0;
    for (int i = 0; i < tabs_->count(); ++i)
        visible += tabs_->isTabVisible(i) ? 1 : 0;
    if (tabs_->currentIndex() >= visible)
        tabs_->setCurrentIndex(0);
    stepvisible();
    // Comes last, so a page asked for by the caller wins over the remembered one and the one from
    // the settings.
    if (!startpage_.empty())
        selectpage(startpage_);
}

// Moves from a hidden page to the next visible one, and past the last tab starts again from the
// first. If pages 4 to 8 are hidden and 4 is current, the search runs to 9, restarts at 0 and
// stops at the first visible tab. With none visible the page stays.
void TfPodotdeli::stepvisible()
{
    int i = tabs_->currentIndex();
    while (i >= 0 && i < tabs_->count() && !tabs_->isTabVisible(i))
        ++i;
    if (i >= tabs_->count())
        for (i = 0; i < tabs_->count() && !tabs_->isTabVisible(i);)
            ++i;
    if (i >= 0 && i < tabs_->count())
        tabs_->setCurrentIndex(i);
}

void TfPodotdeli::showtabs()
{
    for (int i = 0; i < tabs_->count(); ++i)
        tabs_->setTabVisible(i, tabstate_.shown(towin(tabs_->tabText(i))));
}

// The showing half of a change of row. Handlers first post through podotdelibeforescroll, then
// move the controller, then call this to fill the form from the new row. It is also called when a
// command is cancelled, since the row may have been posted by then.
void TfPodotdeli::podotdeliscroll()
{
    // Remembered per kind of row: the page of a forest row while "Сечи" shows.
    bool forest = false;
    for (int i = 0; i < tabs_->count(); ++i)
        if (towin(tabs_->tabText(i)) == std::string("Сечи"_w))
            forest = tabs_->isTabVisible(i);
    // Has to come before refresh and showtabs: until then the visible tabs still describe the row
    // that was shown before.
    rememberedpage(forest) = tabs_->currentIndex();

    const bool changed = card_.refresh(tabstate_);
    const tpodcardrow &row = card_.row();
    {
        const QSignalBlocker block1(cbo_), block2(cbpo_);
        cbo_->setCurrentText(fromwin(row.otdel));
        cbpo_->clear();
        for (const std::string &pod : card_.subcompartments())
            cbpo_->addItem(fromwin(pod));
        cbpo_->setCurrentText(fromwin(trimright(row.pod)));
    }
    showtabs();
    // The future composition's tab tells the kinds of row apart; a card
    // without it goes by the cuttings' tab.
    const bool forestnow = tabstate_.shown(std::string("Сечи"_w));
    // Between rows of the same kind the user's page is kept. When the kind changes, the page
    // remembered for the new kind is taken, and stepvisible moves on if that page is hidden for
    // this row.
    if (changed || forestnow != forest) {
        tabs_->setCurrentIndex(
            rememberedpage(tabstate_.has(std::string("Бъдещ състав"_w)) ? tabstate_.future : forestnow));
        stepvisible();
    }
    for (auto &group : groups_)
        group->show(row);

    binding_.load(row.editable);
    // The load just above opens or locks the edits by the row's permission, so the area fields are
    // locked again after it.
    for (QLineEdit *e : readonly_)
        e->setReadOnly(true);
    showlookups();

    // Without a map or a current contour both boxes are cleared and the KML button is disabled.
    tcontour *contour = row.map ? row.map->curcontour : nullptr;
    kml_->setEnabled(contour != nullptr);
    selected_->setChecked(contour && contour->selected);
    arealabel_->setChecked(contour && contour->arealabel);
    if (naturab_) {
        // Just "1" counts as ticked; "0", blanks and a missing field leave the box empty.
        naturab_->setChecked(trimspaces(card_.text("NATURAB")) == "1");
        naturah_->setChecked(trimspaces(card_.text("NATURAH")) == "1");
        // The state to compare with in naturaflags, taken right after the boxes are set, so that a
        // later difference means a change made on the card.
        naturabshown_ = naturab_->isChecked();
        naturahshown_ = naturah_->isChecked();
        naturab_->setEnabled(row.editable);
        naturah_->setEnabled(row.editable);
    }
    // The sub-compartment commands go by the editing permission at every refresh.
    for (QPushButton *b : editbuttons_)
        b->setEnabled(editpermitted());
    setWindowTitle(fromwin(cardcaption(card_.caption(), editpermitted())));
    const std::string naklon = trimspaces(card_.text("NAKLON"));
    // An empty slope shows no class at all instead of the class of 0; text that is not a number is
    // read by atoi as 0.
    slope_->setText(naklon.empty() ? QString() : fromwin(slopename(slopeclass(std::atoi(naklon.c_str())))));
    setfieldscolour();
}

// Uses the codes stored in the row, not the text in the edits. It therefore fits after a load;
// codes being typed are handled by the connection made in fieldgrid.
void TfPodotdeli::showlookups()
{
    tucod_->setText(fromwin(card_.tucod()));
    tehnuna_->setText(fromwin(card_.tehnuna()));
    stoplist_->setText(fromwin(card_.stoplist()));
    for (auto &[name, field] : names_) {
        name->setText(fromwin(card_.codename(field)));
        // A long name shows its beginning, and whole as the hint.
        name->setCursorPosition(0);
        name->setToolTip(name->text());
    }
}

void TfPodotdeli::setfieldscolour()
{
    for (const auto &[field, colour] : card_.colours()) {
        QLineEdit *e = binding_.edit(field);
        if (!e)
            continue;
        QPalette p = e->palette();
        // White has to be painted too: a palette stays with its edit, so a field that was red for
        // the last row would otherwise stay red.
        p.setColor(QPalette::Base, colour == tfieldcolour::red       ? QColor(Qt::red)
                                   : colour == tfieldcolour::fuchsia ? QColor(Qt::magenta)
                                                                     : QColor(Qt::white));
        e->setPalette(p);
    }
}

// Ticks a box when its zone code is above zero, and does not untick one. "12" ticks it; "0", an
// empty edit or text that is no number leaves the user's choice alone.
void TfPodotdeli::setcheckboxes()
{
    auto positive = [this](const char *field, QCheckBox *box) {
        if (QLineEdit *e = binding_.edit(field); e && box && std::atoi(towin(e->text()).c_str()) > 0)
            box->setChecked(true);
    };
    positive("ZONANH", naturah_);
    positive("ZONANB", naturab_);
}

// Writes straight to the map's contour, outside the row's edits, so it does not depend on the
// editing permission. It must run before a move, because refresh makes another contour current and
// the boxes would then be written to the wrong one.
void TfPodotdeli::writecontourflags()
{
    tafile *map = card_.map();
    if (!map || !map->curcontour)
        return;
    map->curcontour->selected = selected_->isChecked() ? 1 : 0;
    map->curcontour->arealabel = arealabel_->isChecked() ? 1 : 0;
}

// The posting half of a change of row. False means that a tab group refused and the caller must
// stay on the row. A refusal by the table is different: it is reported, the fields are put back
// and the move goes on.
bool TfPodotdeli::podotdelibeforescroll()
{
    writecontourflags();
    for (auto &group : groups_) {
        QString message;
        if (!group->leave(message)) {
            if (!message.isEmpty())
                showmsg(towin(message));
            return false;
        }
    }
    // Collecting comes before naturaflags, which asks whether the edits were modified, and both
    // come before leave, which posts them.
    binding_.collect();
    naturaflags(false);
    std::string message;
    if (!card_.leave(message)) {
        showmsg(message);
        // The row is as it was; so are its fields.
        reloadfields();
    }
    return true;
}

// Only the bound fields and their names are shown again; the page, the tabs, the colours and the
// check boxes stay as they are.
void TfPodotdeli::reloadfields()
{
    binding_.load(card_.row().editable);
    for (QLineEdit *e : readonly_)
        e->setReadOnly(true);
    showlookups();
}

void TfPodotdeli::naturaflags(bool always)
{
    if (!naturab_ || !card_.editable())
        return;
    const bool changed = naturab_->isChecked() != naturabshown_ || naturah_->isChecked() != naturahshown_;
    // A move over a row nobody changed writes nothing.
    if (!always && !changed && !card_.edits().modified())
        return;
    // Prefers what stands in the edit, since a zone just typed may not be in the table yet; the
    // stored value serves when there is no such edit.
    const auto zone = [this](const char *field) {
        const QLineEdit *e = binding_.edit(field);
        return e ? towin(e->text()) : card_.text(field);
    };
    card_.edits().set("NATURAB", std::to_string(naturaflag(naturab_->isChecked(), zone("ZONANB"))));
    card_.edits().set("NATURAH", std::to_string(naturaflag(naturah_->isChecked(), zone("ZONANH"))));
}

// Needed at the first show and after commands that may add or remove a compartment. Refilling
// disturbs the combo's text, so podotdeliscroll has to follow and set it to the row's compartment.
void TfPodotdeli::fillcompartments()
{
    const QSignalBlocker block(cbo_);
    cbo_->clear();
    for (const std::string &otdel : card_.compartments())
        cbo_->addItem(fromwin(otdel));
}

// A refused leave ends here before the table moves, so the row and the fields on the screen stay
// together. The buttons then follow the edges the move reported.
void TfPodotdeli::navigate(tpodnav how)
{
    if (!podotdelibeforescroll())
        return;
    const tnavenabled on = card_.move(how);
    nav_[0]->setEnabled(on.back);
    nav_[1]->setEnabled(on.back);
    nav_[2]->setEnabled(on.forward);
    nav_[3]->setEnabled(on.forward);
    podotdeliscroll();
}

void TfPodotdeli::BitBtn11Click()
{
    navigate(tpodnav::first);
}

void TfPodotdeli::BitBtn12Click()
{
    navigate(tpodnav::prior);
}

void TfPodotdeli::BitBtn13Click()
{
    navigate(tpodnav::next);
}

void TfPodotdeli::BitBtn14Click()
{
    navigate(tpodnav::last);
}

void TfPodotdeli::cboClick()
{
    if (!podotdelibeforescroll())
        return;
    // The result can be ignored: when the compartment is not found the card keeps its row, and
    // podotdeliscroll puts that row's number back into the combo.
    card_.gotootdel(towin(cbo_->currentText()));
    podotdeliscroll();
}

void TfPodotdeli::cbpoClick()
{
    if (!podotdelibeforescroll())
        return;
    // The compartment is taken from the row, not from the text in the other combo, which may be
    // half typed.
    card_.gotopod(card_.row().otdel, towin(cbpo_->currentText()));
    podotdeliscroll();
}

void TfPodotdeli::Button1Click()
{
    const tpodcardrow &row = card_.row();
    if (row.map && card_.hasrow())
        row.map->showpodotdel(card_.table()->asstring("OTDEL"), wintomik(trimblanks(row.pod)), true);
}

void TfPodotdeli::Button2Click()
{
    writecontourflags();
    // reject leads to done, where the row's edits are posted, so leaving by this button keeps
    // them. A tab group that refuses holds the card open.
    reject();
}

void TfPodotdeli::Button14Click()
{
    tcardservice *cards = cardservice();
    tafile *map = card_.map();
    if (!cards || !cards->hasotdelcard() || !map || !map->owner || !card_.hasrow())
        return;
    // The compartment card reads the same tables: what this row holds goes first.
    if (!podotdelibeforescroll())
        return;
    // Copies, because the row is read again below and the keys are needed to find the way back.
    const std::string otdel = card_.row().otdel, pod = card_.row().pod;
    // The card stays shown under the compartment card: hiding a modal dialog ends it.
    try {
        cards->otdelcard(*map->owner, *map, normotdel(otdel));
    } catch (const std::exception &e) {
        showmsg(e.what());
    }
    // The other card works on the same tables and may have moved or changed them. If the row is
    // gone, the card shows the row the table stands on.
    card_.gotopod(otdel, pod);
    podotdeliscroll();
}

void TfPodotdeli::done(int result)
{
    if (!closing_) {
        // "Запис" has already posted before it accepts; any other way of closing posts here.
        // Returning without the base call keeps the dialog open when a tab group refuses.
        if (result != QDialog::Accepted && !podotdelibeforescroll())
            return;
        // Set once the closing is certain, so a second call neither posts nor captures the
        // placement again.
        closing_ = true;
        placement().capture(this, tabs_);
    }
    QDialog::done(result);
}

namespace
{

// Runs a command's change; a refusal of the tables is said in the system's
// words, and the card shows what the tables hold afterwards either way.
template <class F> void guarded(F &&change)
{
    // The caller is not told of a failure. One that has to know keeps its own flag, like deleted
    // in Button5Click, which stays false when the change throws.
    try {
        change();
    } catch (const std::exception &e) {
        showmsg(std::string("Промените не са записани: "_w) + e.what());
    }
}

} // namespace

void TfPodotdeli::Button4Click()
{
    if (!editpermitted() || !podotdelibeforescroll())
        return;
    // The dialog starts with the current compartment and an empty sub-compartment.
    std::string otdel = card_.row().otdel, pod;
    if (!TfNewPod::asknumber(this, otdel, pod, false, nullptr)) {
        podotdeliscroll();
        return;
    }
    guarded([&] {
        tcardedit edit(card_.place(), card_.map(), false);
        const tcardedit::tadded added = edit.newpod(otdel, pod);
        // Without an added sub-compartment the card does not look for the new number and shows its
        // row again.
        if (added.pod)
            card_.gotopod(otdel, pod);
    });
    fillcompartments();
    podotdeliscroll();
}

void TfPodotdeli::Button5Click()
{
    if (!editpermitted() || !card_.hasrow() || !podotdelibeforescroll())
        return;
    // Asked before the deletion, while the row still has a place in the table. Of rows 1, 2 and 3,
    // deleting 2 leads to 3 and deleting 3 leads to 2.
    const auto [nextotdel, nextpod] = card_.neighbour();
    const std::string otdel = card_.row().otdel, pod = card_.row().pod;
    bool deleted = false;
    // deleted takes the result when the command returns; an exception leaves it false, and the
    // card goes back to the row's own keys.
    guarded([&] { deleted = tcardedit(card_.place(), card_.map(), false).deletepod(otdel, pod); });
    // Not deleted (or refused by the tables): the card stays on its row.
    if (!card_.gotopod(deleted ? nextotdel : otdel, deleted ? nextpod : pod) && card_.table())
        card_.table()->first();
    fillcompartments();
    podotdeliscroll();
}

void TfPodotdeli::Button6Click()
{
    if (!editpermitted() || !card_.hasrow() || !podotdelibeforescroll())
        return;
    std::string otdel = card_.row().otdel, pod = card_.row().pod;
    if (!TfNewPod::asknumber(this, otdel, pod, false, nullptr)) {
        podotdeliscroll();
        return;
    }
    // The dialog may have changed otdel and pod, but the card's row has not been read again since,
    // so it still gives the old number.
    const std::string oldotdel = card_.row().otdel, oldpod = card_.row().pod;
    guarded([&] {
        if (tcardedit(card_.place(), card_.map(), false).renamepod(oldotdel, oldpod, otdel, pod) !=
            tcardedit::unchanged)
            card_.gotopod(otdel, pod);
    });
    // Tries the new number first; if no such row exists, as after a refused change, the card
    // returns to the old one.
    if (!card_.gotopod(otdel, pod))
        card_.gotopod(oldotdel, oldpod);
    fillcompartments();
    podotdeliscroll();
}

// Saves and closes. Unlike a move, a refusal by the table keeps both the row and the typed text.
// Without the editing permission the contour flags are still written and the groups still asked,
// but the row's fields are not posted.
void TfPodotdeli::Button13Click()
{
    writecontourflags();
    for (auto &group : groups_) {
        QString message;
        if (!group->leave(message)) {
            if (!message.isEmpty())
                showmsg(towin(message));
            return;
        }
    }
    if (editpermitted()) {
        binding_.collect();
        // Writes both flags even when nothing was changed, so the saved row has them in agreement
        // with its zones.
        naturaflags(true);
        std::string message;
        if (!card_.leave(message)) {
            // The card stays open with what was typed, so it can be put right.
            showmsg(message);
            return;
        }
    }
    accept();
}

void TfPodotdeli::choosecode(const std::string &field, int32_t kind)
{
    QLineEdit *edit = binding_.edit(field);
    // The chooser starts from the code on the screen, typed or stored; a field without an edit
    // gives the row's value.
    std::string code = edit ? towin(edit->text()) : card_.text(field), second;
    // Over the card's own modules and project.
    tnomsources sources;
    sources.nom = _dmNom();
    sources.data = &card_.data();
    sources.project = card_.place();
    sources.programfolder = sources.nom ? sources.nom->folder() : std::string();
    if (!choosenom(this, sources, kind, code, second))
        return;
    // The nomenclature can be looked through on a row that may not be edited; the chosen code is
    // then dropped.
    if (!editpermitted() || !card_.editable())
        return;
    // Collecting comes first, so that the old text still in this field's edit does not overwrite
    // the chosen code. Other fields typed so far are posted along with it.
    binding_.collect();
    card_.edits().set(field, trimspaces(code));
    std::string message;
    if (!card_.leave(message))
        showmsg(message);
    // Needed in both cases: after a post it shows the new code and its name, after a refusal it
    // brings back the stored values.
    reloadfields();
    // Text set by the program does not raise editingFinished, so the boxes are brought up to date
    // by hand. Their flags reach the row at the next move or save.
    if (field == "ZONANH" || field == "ZONANB")
        setcheckboxes();
}

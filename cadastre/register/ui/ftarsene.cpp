/*
 * Runs a modal search for one register key by region, property and, for buildings, building
 * number. The district's rows are read once from its table into rows_; the filter fields then
 * narrow them in memory to keys_, which the grid mirrors row for row. A change in a field updates
 * region_, property_ or building_, refilters, and where needed rebuilds the drop-down of the next
 * part from keys_, so the refilter has to come first. Confirming builds a key from the typed
 * numbers or falls back on a grid row, and the caller gets it together with the file, which a
 * switch of district may have replaced.
 */
#include "cadastre/register/ui/ftarsene.h"

#include "cadastre/files/afilec.h"
#include "cadastre/register/dmcaddata.h"
#include "cadastre/register/ui/fimoti.h"
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/numtext.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/keyfilters.h"
#include "foundation/ui/listhelpers.h"
#include "foundation/ui/msgdialog.h"
#include "foundation/ui/params.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/services/cadids.h"
#include "platform/db/dbf.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace
{

QString w(std::string_view text)
{
    return fromwin(text);
}

QComboBox *numbercombo(QWidget *parent, const char *name)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(name);
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setMinimumWidth(80);
    return c;
}

QLabel *dot(QWidget *parent)
{
    auto *l = new QLabel(QStringLiteral("."), parent);
    QFont f = l->font();
    f.setPointSize(f.pointSize() * 2);
    f.setBold(true);
    l->setFont(f);
    return l;
}

// The kind picks the table and datatypeindex the entry. The index is used unchecked, so it has to
// stay within 0 to 2. The literals are UTF-8 and go out in the code page, which is what w()
// expects back.
std::string datatypetext(int32_t kind, std::string_view datatype)
{
    static const char *const properties[] = {"Нормален имот", "Проектен имот", "Исторически имот"};
    static const char *const buildings[] = {"Нормална сграда", "Проектна сграда", "Историческа сграда"};
    const int i = datatypeindex(datatype);
    return towin(QString::fromUtf8(kind == 2 ? buildings[i] : properties[i]));
}

// The number of a list's text; -1 when it holds none.
int64_t numberof(const QComboBox *combo)
{
    // Digits are the sole characters let through, so "12" gives 12 while "12a", "-5" and an empty
    // field all give -1. Callers can thus test for a sign instead of parsing again.
    const std::string text = trimblanks(towin(combo->currentText()));
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return valint64(text);
}

} // namespace

// Any kind but 2 is taken as 1. The widgets must exist before the lists are filled, and the rows
// must be read before the filter runs. Setting combo texts from code does not emit activated, so
// the handlers stay quiet here and the parts are set by hand.
TfTarsene::TfTarsene(QWidget *owner, T_dmCadData &data, int64_t key, int32_t kind, cadfiles::tafilec *file,
                     tafile *map)
    : QDialog(owner), data_(data), kind_(kind == 2 ? 2 : 1), file_(file), map_(map)
{
    setObjectName("fTarsene");
    build();
    // 1. The districts of the map file.
    if (map_) {
        const tafileccollection &files = map_->cadastres();
        for (int32_t i = 0; i < files.count(); ++i) {
            ::tafilec *f = files.at(i);
            std::string name;
            // The name needs the derived file type and a current district; without either the
            // entry shows the code alone.
            if (auto *c = dynamic_cast<cadfiles::tafilec *>(f); c && c->currentzeml())
                name = c->currentzeml()->name;
            // Entries go in the order of cadastres(), because districtchanged uses the list index
            // to find the file.
            zemlcombo->addItem(w(f->zemlcode() + " " + name));
            if (f == file_)
                zemlcombo->setCurrentIndex(i);
        }
    } else if (file_) {
        zemlcombo->addItem(w(file_->zemlcode() + " " + (file_->currentzeml() ? file_->currentzeml()->name : "")));
    }
    // 2. Buildings have a third part.
    const std::string title = file_ && file_->currentzeml() ? file_->currentzeml()->title() : std::string();
    if (kind_ == 1) {
        buildinglabel->hide();
        buildingcombo->hide();
        buildingdot->hide();
        setWindowTitle(w(std::string("Търсене на имот в  "_w) + title));
    } else {
        setWindowTitle(w(std::string("Търсене на сграда в  "_w) + title));
    }
    // 3. and 4.
    opensearch();
    region_ = nomkeregion(key);
    regioncombo->setCurrentText(QString::number(region_));
    // For a property search property_ stays 0, so the grid starts with the whole region; a
    // building search starts with the buildings of the caller's property.
    if (kind_ == 2)
        property_ = nomkeproperty(key);
    refilter();
    fillproperties();
    if (kind_ == 2) {
        propertycombo->setCurrentText(QString::number(property_));
        fillbuildings();
    }
}

TfTarsene::~TfTarsene() = default;

void TfTarsene::build()
{
    auto *layout = new QVBoxLayout(this);
    auto *top = new QGridLayout;
    layout->addLayout(top);
    zemlcombo = new QComboBox(this);
    zemlcombo->setObjectName("zemlcombo");
    top->addWidget(new QLabel(QStringLiteral("Землище"), this), 0, 0);
    top->addWidget(zemlcombo, 0, 1, 1, 5);
    regioncombo = numbercombo(this, "regioncombo");
    propertycombo = numbercombo(this, "propertycombo");
    buildingcombo = numbercombo(this, "buildingcombo");
    top->addWidget(new QLabel(QStringLiteral("Номер на район"), this), 1, 0);
    top->addWidget(new QLabel(QStringLiteral("Номер на имот"), this), 1, 2);
    buildinglabel = new QLabel(QStringLiteral("Номер на сграда"), this);
    top->addWidget(buildinglabel, 1, 4);
    top->addWidget(regioncombo, 2, 0);
    top->addWidget(dot(this), 2, 1);
    top->addWidget(propertycombo, 2, 2);
    buildingdot = dot(this);
    top->addWidget(buildingdot, 2, 3);
    top->addWidget(buildingcombo, 2, 4);
    top->setColumnStretch(5, 1);

    grid = new QTableWidget(this);
    grid->setObjectName("grid");
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(20);
    grid->setColumnCount(2);
    grid->setHorizontalHeaderLabels({QStringLiteral("Номер"), QStringLiteral("Тип на имота")});
    grid->horizontalHeader()->setStretchLastSection(true);
    new twheeltoarrows(grid);
    layout->addWidget(grid, 1);

    auto *buttons = new QHBoxLayout;
    okbutton = new QPushButton(QStringLiteral("ОК"), this);
    cancelbutton = new QPushButton(QStringLiteral("Отказ"), this);
    okbutton->setObjectName("okbutton");
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter would then press
    // one of them. With this off on both, Enter can serve to move between the fields.
    okbutton->setAutoDefault(false);
    cancelbutton->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(okbutton);
    buttons->addWidget(cancelbutton);
    layout->addLayout(buttons);

    for (QComboBox *c : {regioncombo, propertycombo, buildingcombo})
        c->lineEdit()->installEventFilter(this);
    // Both a pick from the list and typed text that is left lead to the same handler. One change
    // may raise both signals, so the handlers compare with the value they hold before redoing the
    // work.
    connect(regioncombo, &QComboBox::activated, this, [this] { regionchanged(); });
    connect(regioncombo->lineEdit(), &QLineEdit::editingFinished, this, [this] { regionchanged(); });
    connect(propertycombo, &QComboBox::activated, this, [this] { propertychanged(); });
    connect(propertycombo->lineEdit(), &QLineEdit::editingFinished, this, [this] { propertychanged(); });
    connect(buildingcombo, &QComboBox::activated, this, [this] { buildingchanged(); });
    connect(buildingcombo->lineEdit(), &QLineEdit::editingFinished, this, [this] { buildingchanged(); });
    connect(zemlcombo, &QComboBox::activated, this, [this](int i) { districtchanged(i); });
    connect(grid, &QTableWidget::cellClicked, this, [this](int row) { rowclicked(row); });
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this](int row) {
        rowclicked(row);
        confirm();
    });
    connect(okbutton, &QPushButton::clicked, this, [this] { confirm(); });
    connect(cancelbutton, &QPushButton::clicked, this, &QDialog::reject);
    resize(420, 460);
}

// Replaces rows_ with the rows of file_'s table, so file_ must be set beforehand. With no file or
// an empty code rows_ stays empty. A failure while reading is shown to the user, and the rows read
// up to then are kept and listed.
void TfTarsene::opensearch()
{
    rows_.clear();
    ekatte_ = file_ ? file_->zemlcode() : std::string();
    if (!file_ || ekatte_.empty())
        return;
    try {
        // Read-only: the search never writes the district's table.
        db::Table search(findfile(cadfolderof(file_->name()) + ekatte_ + "ke.dbf"), db::Table::Mode::readonly);
        // The NOMKE index puts the rows in key order, which fillregions and fillproperties need to
        // drop repeats by looking at the previous value alone.
        search.addindex("NOMKE");
        search.setindex("NOMKE");
        const int f = search.findfield("NOMKE");
        const int d = search.findfield("DATATYPE");
        // The key is read as a floating-point number, so it is rounded, not cut: 5012299.9999
        // becomes 5012300. A table without DATATYPE gives an empty type text.
        for (search.first(); !search.eof(); search.next())
            rows_.emplace_back(std::llround(search.asfloat(f)), d >= 0 ? search.asstring(d) : std::string());
    } catch (const std::exception &e) {
        showmsg(e.what());
    }
    fillregions();
}

// The last two digits of a key are the building part, and 00 there marks a property. A region_
// below 0 passes all keys of the searched kind, and 0 in property_ or building_ means that part is
// not filtered.
bool TfTarsene::accept(int64_t t) const
{
    if (kind_ == 1) {
        // 5012300 passes as a property; 5012302 has building part 2, and 5000000 has nothing below
        // the region, so both are refused.
        if (t % 100 != 0 || t % 1000000 == 0)
            return false;
        if (region_ < 0)
            return true;
        return nomkeregion(t) == region_ && (property_ == 0 || nomkeproperty(t) == property_);
    }
    if (t % 100 <= 0)
        return false;
    if (region_ < 0)
        return true;
    // The building number counts only together with a property, since the same number can occur on
    // many properties.
    return nomkeregion(t) == region_ && (property_ == 0 || nomkeproperty(t) == property_) &&
           (property_ == 0 || building_ == 0 || nomkebuilding(t) == building_);
}

// Rebuilds keys_ and the grid in one pass, so that grid row r always stands for keys_[r];
// rowclicked and confirm rely on this, and sorting the grid by itself would break it. The pointers
// in shown stay valid because rows_ is not touched here.
void TfTarsene::refilter()
{
    keys_.clear();
    std::vector<const std::pair<int64_t, std::string> *> shown;
    for (const auto &row : rows_)
        if (accept(row.first)) {
            keys_.push_back(row.first);
            shown.push_back(&row);
        }
    grid->setRowCount(int(shown.size()));
    for (int r = 0; r < int(shown.size()); ++r) {
        const QColor colour = datatypecolour(shown[size_t(r)]->second);
        auto *number = new QTableWidgetItem(w(cadidstr(0, true, shown[size_t(r)]->first)));
        auto *type = new QTableWidgetItem(w(datatypetext(kind_, shown[size_t(r)]->second)));
        // Type index 0 keeps the grid's own text colour; the others take the colour of their type.
        if (datatypeindex(shown[size_t(r)]->second) != 0) {
            number->setForeground(colour);
            type->setForeground(colour);
        }
        // The grid takes ownership of the items and deletes those they replace.
        grid->setItem(r, 0, number);
        grid->setItem(r, 1, type);
    }
    // Selecting from code emits no cellClicked, so the first row becomes the fallback of confirm
    // without setting chosen_.
    if (!shown.empty())
        grid->setCurrentCell(0, 0);
}

void TfTarsene::fillregions()
{
    // clear() also empties the edit field, and the first item added to an empty list becomes its
    // text, so the user's text is saved here and put back after the fill.
    const QString text = regioncombo->currentText();
    regioncombo->clear();
    int64_t last = -1;
    for (const auto &row : rows_)
        if (const int64_t r = nomkeregion(row.first); r != last) {
            // Key order keeps a region's rows together.
            regioncombo->addItem(QString::number(r));
            last = r;
        }
    regioncombo->setCurrentText(text);
    fitcombodropdown(*regioncombo);
}

// Works on keys_, so it must follow refilter. Neighbours are compared: properties 3, 3, 7 give the
// entries 3 and 7, which holds because keys_ keeps the key order of rows_.
void TfTarsene::fillproperties()
{
    const QString text = propertycombo->currentText();
    propertycombo->clear();
    int64_t last = -1;
    for (int64_t key : keys_)
        if (nomkeregion(key) == region_)
            if (const int64_t p = nomkeproperty(key); p != last) {
                propertycombo->addItem(QString::number(p));
                last = p;
            }
    propertycombo->setCurrentText(text);
    fitcombodropdown(*propertycombo);
}

void TfTarsene::fillbuildings()
{
    buildingcombo->clear();
    for (int64_t key : keys_)
        if (nomkeregion(key) == region_ && nomkeproperty(key) == property_)
            buildingcombo->addItem(QString::number(nomkebuilding(key)));
    // Leaves the field blank, as the first item added would otherwise show as if the user had
    // picked that building.
    buildingcombo->setCurrentText(QString());
    fitcombodropdown(*buildingcombo);
}

// An empty field lifts the region filter and lists the whole district. A new number resets the
// lower parts, which belonged to the old region. Text that is no number, or the number already
// set, changes nothing.
void TfTarsene::regionchanged()
{
    const int64_t r = numberof(regioncombo);
    if (trimblanks(towin(regioncombo->currentText())).empty()) {
        // The mark for no region is -1 and not 0, because 0 is accepted as a typed region number.
        region_ = -1;
        property_ = 0;
        building_ = 0;
    } else if (r >= 0 && r != region_) {
        region_ = r;
        propertycombo->clear();
        propertycombo->setCurrentText(QString());
        buildingcombo->clear();
        buildingcombo->setCurrentText(QString());
        property_ = 0;
        building_ = 0;
        // The filter runs with property_ at 0, so keys_ holds the whole region when the property
        // list is built from it.
        refilter();
        fillproperties();
        return;
    } else {
        return;
    }
    refilter();
}

// Without a valid number or a region the property filter is dropped. For properties the drop-down
// is left as it is, so the region's other numbers can still be picked after the grid has shrunk to
// one.
void TfTarsene::propertychanged()
{
    const int64_t p = numberof(propertycombo);
    if (p < 0 || region_ < 0) {
        if (property_ == 0 && building_ == 0)
            return;
        property_ = 0;
        building_ = 0;
    } else {
        if (p == property_)
            return;
        property_ = p;
        if (kind_ == 2) {
            // Cleared before the refilter; an old building number would otherwise thin out keys_
            // and with it the new building list.
            building_ = 0;
            refilter();
            fillbuildings();
            return;
        }
    }
    refilter();
}

void TfTarsene::buildingchanged()
{
    const int64_t b = numberof(buildingcombo);
    // Text that is no number, or a missing region, counts as 0, which means any building.
    const int64_t wanted = b < 0 || region_ < 0 ? 0 : b;
    if (wanted == building_)
        return;
    building_ = wanted;
    refilter();
}

void TfTarsene::rowclicked(int row)
{
    if (row < 0 || row >= int(keys_.size()) || grid->item(row, 0)->text().isEmpty())
        return;
    const int64_t key = keys_[size_t(row)];
    // The texts follow the row without filtering the grid down to it.
    const QSignalBlocker p(propertycombo), b(buildingcombo), pe(propertycombo->lineEdit()),
        be(buildingcombo->lineEdit());
    propertycombo->setCurrentText(QString::number(nomkeproperty(key)));
    if (kind_ == 2)
        buildingcombo->setCurrentText(QString::number(nomkebuilding(key)));
    // The click is remembered apart from the texts. With the region field empty, confirm cannot
    // build a key from the numbers, and this one is what it returns.
    chosen_ = key;
}

// Complete numbers in the fields win over a clicked row, and the key made of them is not looked up
// in rows_, so the caller may get one that the district lacks.
void TfTarsene::confirm()
{
    const int64_t r = numberof(regioncombo), p = numberof(propertycombo), b = numberof(buildingcombo);
    if (kind_ == 1 && r >= 0 && p >= 0)
        chosen_ = makenomke(r, p, 0);
    else if (kind_ == 2 && r >= 0 && p >= 0 && b >= 0)
        chosen_ = makenomke(r, p, b);
    // currentRow() is -1 when no cell is current; the lower bound turns that into the first row.
    // With no rows listed chosen_ stays 0.
    if (chosen_ == 0 && !keys_.empty())
        chosen_ = keys_[size_t(std::max(0, grid->currentRow()))];
    // The base class must be named, because the filter's accept(int64_t) hides the dialog's own.
    QDialog::accept();
}

void TfTarsene::districtchanged(int index)
{
    if (!map_ || index < 0 || index >= map_->cadastres().count())
        return;
    ::tafilec *chosen = map_->cadastres().at(index);
    auto *file = dynamic_cast<cadfiles::tafilec *>(chosen);
    if (!file || file == file_)
        return;
    // The switch reaches the map and data_ at once, not on OK. file_ must change before
    // opensearch, which takes the folder and the code from it; region_ and property_ carry over as
    // the filter in the new district.
    map_->curcadastre = chosen;
    file_ = file;
    data_.SetDirEknm(cadfolderof(file_->name()), file_->zemlcode());
    opensearch();
    refilter();
    fillproperties();
}

bool TfTarsene::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    QComboBox *combo = nullptr;
    for (QComboBox *c : {regioncombo, propertycombo, buildingcombo})
        if (c->lineEdit() == watched)
            combo = c;
    if (!combo)
        return QDialog::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // Region leads to property, property to building or, in a property search, straight to the
    // grid.
    QWidget *next = combo == regioncombo ? static_cast<QWidget *>(propertycombo)
                    : combo == propertycombo && kind_ == 2 ? static_cast<QWidget *>(buildingcombo)
                                                           : static_cast<QWidget *>(grid);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        // Moving the focus makes the field that is left emit editingFinished, which applies its
        // number.
        next->setFocus();
        return true;
    }
    const QString text = key->text();
    // Keys without text, such as the arrows, and Ctrl shortcuts such as copy and paste go on to
    // the field.
    if (text.isEmpty() || key->modifiers() & Qt::ControlModifier)
        return false;
    const QChar c = text.front();
    if (c == u'.') {
        // The point parts the numbers: it moves on instead of being typed.
        next->setFocus();
        return true;
    }
    // Digits, backspace, tab and other control characters pass; whatever is left is swallowed
    // after the message, so it never reaches the text.
    if (c.isDigit() || c == QChar(8) || c == QChar(9) || c.category() == QChar::Other_Control)
        return false;
    okbeep();
    showmsg("Това поле може да съдържа само цифри (0 - 9)"_w);
    combo->setFocus();
    return true;
}

void TfTarsene::showEvent(QShowEvent *event)
{
    // The stored form settings are applied on the first show alone, so a later show does not undo
    // what the user changed meanwhile.
    if (!shownonce_) {
        shownonce_ = true;
        formparams("fTarsene").apply(this);
    }
    QDialog::showEvent(event);
}

// Accept and reject both end here, so the form settings are captured on OK and on cancel alike.
void TfTarsene::done(int result)
{
    formparams("fTarsene").capture(this);
    QDialog::done(result);
}

bool FindCadastralNumber(QWidget *owner, T_dmCadData &data, cadfiles::tafilec *&file, int32_t kind, int64_t &key,
                         tafile *map)
{
    // key and file are written only after OK, so on cancel the caller's variables keep their
    // values.
    TfTarsene dialog(owner, data, key, kind, file, map);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    key = dialog.chosen();
    file = dialog.file();
    return true;
}

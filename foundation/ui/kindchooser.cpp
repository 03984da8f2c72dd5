/*
 * Lets the user give one numeric code, typed or picked from a list of keys and names. The edit
 * field and the combo box are kept in step: leaving the field selects the row with the same key,
 * and picking a row writes its key into the field. The field alone holds the answer, which the
 * static choosekindcode converts once the dialog is accepted. The constructor reads the list once,
 * so setkindlistsource must have run before a dialog is built.
 */
#include "foundation/ui/kindchooser.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/numtext.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/keyfilters.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>

namespace
{
// The caption and label are UTF-8 texts for the screen; the other three go to the list source as
// they stand.
struct tkind {
    const char *caption;
    const char *label;
    std::string_view table;
    std::string_view keyfield;
    std::string_view namefield;
};
// The list source is the data module's table; the list shows the key and the name.
const tkind kinds[2] = {
    {"Избор на вид собственост", "Вид собств.", "tNVS", "VS", "name"},
    {"Избор на вид територия", "Вид терит.", "tNVT", "VT", "name"},
};

// A static inside a function is built at its first use, so a source can be registered even while
// other files' globals are being initialised.
tkindlistsource &listsource()
{
    static tkindlistsource source;
    return source;
}

// The key typed and the key of an entry: equal as texts, or as numbers when
// both are whole numbers (the key field is numeric).
bool samekey(const std::string &typed, const std::string &key)
{
    const std::string a = trimblanks(typed);
    const std::string b = trimblanks(key);
    if (a == b)
        return true;
    // Stands for a text that is no number. "07" and "7" differ as texts but match as 7; "x" and
    // "y" would both give this value, and the test of x keeps them from counting as equal.
    constexpr int32_t notanumber = INT32_MIN;
    const int32_t x = safestrtoint(a, notanumber);
    return x != notanumber && x == safestrtoint(b, notanumber);
}
} // namespace

void setkindlistsource(tkindlistsource source)
{
    listsource() = std::move(source);
}

Tfselkriterii::Tfselkriterii(bool territory, QWidget *parent) : QDialog(parent)
{
    const tkind &kind = kinds[territory ? 1 : 0];
    setObjectName("fselkriterii");
    setWindowTitle(QString::fromUtf8(kind.caption));

    Label1 = new QLabel(QString::fromUtf8(kind.label), this);
    Label1->setObjectName("Label1");
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    Edit1->setMaximumWidth(60);
    addkeyfilter(Edit1, kfDigit);
    Label1->setBuddy(Edit1);

    list_ = new QStandardItemModel(0, 2, this);
    // The source is tested first because calling an empty std::function throws.
    if (const tkindlistsource &source = listsource())
        for (const tkindentry &entry : source(kind.table, kind.keyfield, kind.namefield))
            list_->appendRow({new QStandardItem(fromwin(entry.key)), new QStandardItem(fromwin(entry.name))});

    DBLookupComboBox2 = new QComboBox(this);
    DBLookupComboBox2->setObjectName("DBLookupComboBox2");
    auto *view = new QTableView(DBLookupComboBox2);
    view->horizontalHeader()->hide();
    view->verticalHeader()->hide();
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setShowGrid(false);
    DBLookupComboBox2->setModel(list_);
    // The view gets its model from the combo box here, so the columns can be measured only after
    // this call. The list shows both columns, the closed box just the name in column 1.
    DBLookupComboBox2->setView(view);
    DBLookupComboBox2->setModelColumn(1);
    view->resizeColumnsToContents();
    view->horizontalHeader()->setStretchLastSection(true);
    DBLookupComboBox2->setMinimumWidth(220);
    // Without this the box would start on its first row while the field is still empty.
    DBLookupComboBox2->setCurrentIndex(-1);

    Button1 = new QPushButton(QString::fromUtf8("ОК"), this);
    Button1->setObjectName("Button1");
    Button1->setDefault(true);
    Button2 = new QPushButton(QString::fromUtf8("Изход"), this);
    Button2->setObjectName("Button2");

    auto *fields = new QGridLayout;
    fields->addWidget(Label1, 0, 0);
    fields->addWidget(Edit1, 0, 1);
    fields->addWidget(DBLookupComboBox2, 0, 2);
    fields->setColumnStretch(2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);

    connect(Edit1, &QLineEdit::editingFinished, this, [this] { Edit1Exit(); });
    // activated is emitted for the user's own choice, not for setCurrentIndex. Edit1Exit can
    // therefore select a row without its key replacing the typed text: "07" stays "07" beside the
    // row of key 7.
    connect(DBLookupComboBox2, &QComboBox::activated, this,
            [this](int index) { DBLookupComboBox2Click(index); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    // Esc rejects a dialog by itself.
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

Tfselkriterii::~Tfselkriterii()
{
    // The field loses the focus while the dialog goes: no handler may run on
    // what is left of it then.
    disconnect(Edit1, nullptr, this, nullptr);
    disconnect(DBLookupComboBox2, nullptr, this, nullptr);
}

// The first matching row wins. A key that isn't in the list clears the selection but stays in the
// field, and Button1Click accepts it.
void Tfselkriterii::Edit1Exit()
{
    const std::string typed = towin(Edit1->text());
    for (int row = 0; row < list_->rowCount(); ++row)
        if (samekey(typed, towin(list_->item(row, 0)->text()))) {
            DBLookupComboBox2->setCurrentIndex(row);
            return;
        }
    DBLookupComboBox2->setCurrentIndex(-1);
}

void Tfselkriterii::DBLookupComboBox2Click(int index)
{
    if (index >= 0 && index < list_->rowCount())
        Edit1->setText(list_->item(index, 0)->text());
}

void Tfselkriterii::Button1Click()
{
    // Blanks alone would pass as the code 0, which nobody typed.
    if (Edit1->text().trimmed().isEmpty()) {
        plainmessage("Моля въведете стойност или натиснете бутона изход"_w);
        Edit1->setFocus();
        return;
    }
    accept();
}

bool Tfselkriterii::choosekindcode(int32_t &code, bool territory)
{
    Tfselkriterii dialog(territory, QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Converts the field's text and not the key of the selected row, so a code that has no row is
    // returned too.
    code = valint(trimspaces(towin(dialog.Edit1->text())));
    return true;
}

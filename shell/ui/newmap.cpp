// The user layer's field and name: the coded columns of the sub-compartment
// table by caption, the caption proposed as the name, and "ОК" only once a
// field is chosen.
#include "shell/ui/newmap.h"

#include "foundation/cp1251.h"
#include "foundation/ui/codepageqt.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{
// One row of the table below, kept as plain literals so that the whole table is a compile-time
// constant. The captions are UTF-8 here and are converted to Windows-1251 in themefields().
struct tfieldsource {
    const char *field;
    const char *caption; // UTF-8
};

// The integer columns of the forest queries' field table from the land
// district on, with the captions the queries show.
constexpr tfieldsource fieldsources[] = {
    {"ZEML", "код на землище"},
    {"VT", "вид територия"},
    {"VG", "група гори"},
    {"VG18", "вид гори"},
    {"VP", "вид подотдел"},
    {"KLAS", "стопански клас"},
    {"PRED1", "Предназначение1"},
    {"PRED2", "Предназначение2"},
    {"PRED3", "Предназначение3"},
    {"PRED4", "Предназначение4"},
    {"PRED5", "Предназначение5"},
    {"PRED6", "Предназначение6"},
    {"PRED7", "Предназначение7"},
    {"PRED8", "Предназначение8"},
    {"PRED9", "Предназначение9"},
    {"PRED10", "Предназначение10"},
    {"OBLAST", "Област"},
    {"PODPOAS", "подпояс"},
    {"WISO", "надморска височина"},
    {"IZL", "изложение"},
    {"RELEF", "релеф"},
    {"NAKLON", "наклон в %"},
    {"MESTORASTE", "месторастене"},
    {"STROEJ", "Строеж"},
    {"STATUS", "Статус"},
    {"POCHVA", "почва"},
    {"MEHS", "механичен състев на почвата"},
    {"KAMEN", "Каменливост"},
    {"PLATNOST", "Плътност"},
    {"DEPTH", "Дулбочина"},
    {"WLAJNOST", "Влажност"},
    {"EROZIA", "Ерозия"},
    {"OSNSKALA", "основна скала"},
    {"NELESO", "нелесопригодност в %"},
    {"BOGAT", "Богатство"},
    {"PASHA", "паша"},
    {"SECH", "Сеч в %"},
    {"SECHGOD", "Година на сечта"},
    {"SECH1", "Сеч 1"},
    {"SECH2", "Сеч 2"},
    {"SECH3", "Сеч 3"},
    {"SECH4", "Сеч 4"},
    {"SECH5", "Сеч 5"},
    {"SECH6", "Сеч 6"},
    {"SECH7", "Сеч 7"},
    {"SECH8", "Сеч 8"},
    {"SECH9", "Сеч 9"},
    {"SECH10", "Сеч 10"},
    {"LR", "ловен участък"},
    {"STALK", "Правостъбленост"},
    {"EROSION1", "еросия 1"},
    {"EROSION2", "еросия 2"},
    {"NASOKA", "насока"},
    {"PCP1", "почвоподготовка 1"},
    {"PCP2", "почвоподготовка 2"},
    {"MERGE", "смесване"},
    {"PURPOS", "цел"},
    {"VS", "вид собственост"},
};
} // namespace

// Converted once, at the first call, and shared afterwards. The position of a row is also its
// index in ComboBox1, so the dialog goes from index to field and back without storing anything in
// the items.
const std::vector<tthemefield> &themefields()
{
    static const std::vector<tthemefield> table = [] {
        std::vector<tthemefield> rows;
        // The field is a view of a string literal, so it stays valid for the whole run. Only the
        // caption needs a string of its own.
        for (const tfieldsource &s : fieldsources)
            rows.push_back({s.field, cp1251::fromutf8(s.caption)});
        return rows;
    }();
    return table;
}

Tfnewmap::Tfnewmap(QWidget *owner) : QDialog(owner)
{
    setObjectName("fnewmap");
    setWindowTitle(fromwin("Тематична карта"_w));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->setMaxVisibleItems(20);
    for (const tthemefield &f : themefields())
        ComboBox1->addItem(fromwin(f.caption));
    // Adding the first item to an empty combo box selects it. The selection is cleared here so
    // that the dialog opens with no field chosen, in step with the disabled button.
    ComboBox1->setCurrentIndex(-1);
    LabeledEdit1 = new QLineEdit(this);
    LabeledEdit1->setObjectName("LabeledEdit1");
    LabeledEdit1->setMinimumWidth(260);
    Button1 = new QPushButton(fromwin("ОК"_w), this);
    Button1->setObjectName("Button1");
    Button1->setDefault(true);
    // A layer needs its field.
    Button1->setEnabled(false);
    Button2 = new QPushButton(QStringLiteral("Escape"), this);
    Button2->setObjectName("Button2");

    auto *form = new QFormLayout;
    form->addRow(fromwin("Поле"_w), ComboBox1);
    form->addRow(fromwin("Наименование"_w), LabeledEdit1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    // The activated signal comes only from the user's choice, not from setCurrentIndex. That is
    // why showmap can select an entry without ComboBox1Change replacing the given name by the
    // caption.
    connect(ComboBox1, &QComboBox::activated, this, [this](int index) { ComboBox1Change(index); });
    // The field is tested again at the click, so the dialog is not accepted without one whatever
    // the state of the button.
    connect(Button1, &QPushButton::clicked, this, [this] {
        if (!field().empty())
            accept();
    });
    connect(Button2, &QPushButton::clicked, this, [this] { reject(); });
}

// Finds the entry by its exact field name. A name that is not in the table leaves chosen at -1:
// nothing is selected and the button is disabled until the user picks a field, while the given
// name is shown all the same.
void Tfnewmap::showmap(std::string_view field, std::string_view name)
{
    int chosen = -1;
    const std::vector<tthemefield> &fields = themefields();
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].field == field)
            chosen = int(i);
    ComboBox1->setCurrentIndex(chosen);
    Button1->setEnabled(chosen >= 0);
    LabeledEdit1->setText(fromwin(name));
}

// Each choice puts the field's caption in place of the name, including a name the user has typed.
// A name of one's own is therefore typed after the field is chosen.
void Tfnewmap::ComboBox1Change(int index)
{
    const std::vector<tthemefield> &fields = themefields();
    if (index < 0 || size_t(index) >= fields.size())
        return;
    LabeledEdit1->setText(fromwin(fields[size_t(index)].caption));
    Button1->setEnabled(true);
}

// The index is checked against the table before use, so an empty combo selection (-1) gives an
// empty string.
std::string Tfnewmap::field() const
{
    const int index = ComboBox1->currentIndex();
    const std::vector<tthemefield> &fields = themefields();
    return index >= 0 && size_t(index) < fields.size() ? std::string(fields[size_t(index)].field)
                                                       : std::string();
}

// The text is returned in Windows-1251 as typed, neither trimmed nor checked, so it may be empty.
std::string Tfnewmap::name() const
{
    return towin(LabeledEdit1->text());
}

bool asknewmap(std::string &field, std::string &name, bool change)
{
    // An open modal dialog is preferred as owner, so that this one lies above it. Otherwise the
    // active window owns it.
    Tfnewmap dialog(QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                      : QApplication::activeWindow());
    if (change)
        dialog.showmap(field, name);
    // On cancel both strings keep the values they came with, and the caller can go on using them.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    field = dialog.field();
    name = dialog.name();
    return true;
}

// The acceptance protocol's settings, its settings dialog and its output
// dialog.
#include "reports/ui/protfirm.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/ui/codepageqt.h"
#include "platform/ini/inifile.h"
#include "reports/protfirm.h"
#include "reports/rvrpts.h"

#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace
{
// Holds one shared set of texts for the acceptance protocol, lets the user edit it and supplies it
// to the report. createprotfirmsettings() has to run first: it creates the object kept here and
// installs the function through which the report fetches the texts. The settings dialog copies the
// texts into its fields when shown and back only on its save button, converting between Qt strings
// and the engine's encoding. The output dialog adds a button that opens the settings dialog, so
// texts can be changed just before the report is made.
tprotfirmparams *&instance()
{
    static tprotfirmparams *object = nullptr;
    return object;
}

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

template <class T> T *named(T *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}
} // namespace

// The date text is worked out once, when the object is created. The Priel text set here lasts
// until Load() assigns the one it read.
tprotfirmparams::tprotfirmparams()
    : tparams("ProtFirm"), Priel(std::string("ВЕМ - "_w)), datetext(reports::protocoldatetext())
{
}

// Writes four of the six texts; firmrepresentative and datetext are not stored and last only as
// long as the object. A failure passes to the caller.
void tprotfirmparams::Save(ini::IniFile &ini)
{
    ini.writestring(section(), "TestSTR", TestSTR);
    ini.writestring(section(), "Priel", Priel);
    ini.writestring(section(), "PrielIme", PrielIme);
    ini.writestring(section(), "Predal", Predal);
}

// A failure is shown and not passed on; texts read before it keep their new values and the rest
// their old ones.
void tprotfirmparams::Load(ini::IniFile &ini)
{
    try {
        TestSTR = ini.readstring(section(), "TestSTR", "");
        Priel = ini.readstring(section(), "Priel", "");
        PrielIme = ini.readstring(section(), "PrielIme", "");
        Predal = ini.readstring(section(), "Predal", "");
    } catch (const std::exception &e) {
        showmsg(e.what());
    }
}

// The first call creates the object, resets the selected-only flag and installs the text provider.
// Later calls return the same object and leave the flag alone.
tprotfirmparams *createprotfirmsettings()
{
    if (!instance()) {
        instance() = new tprotfirmparams();
        reports::reportcells().selectedonly = false;
        // Captures nothing and looks the settings up on each call, so an edit made in the dialog
        // is in the next set of texts requested. The values are listed by position and must follow
        // the field order of tprotfirmtexts.
        reports::protfirmtexts() = [] {
            const tprotfirmparams *s = protfirmsettings();
            if (!s)
                return reports::defaultprotfirmtexts();
            return reports::tprotfirmtexts{
                s->TestSTR, s->Priel, s->PrielIme, s->Predal, s->firmrepresentative, s->datetext};
        };
    }
    return instance();
}

// Null until createprotfirmsettings() has run; callers have to check.
tprotfirmparams *protfirmsettings()
{
    return instance();
}

TfNastrProt::TfNastrProt(QWidget *owner, tafile *map) : QDialog(owner), map_(map)
{
    setObjectName("NastrProt");
    setWindowTitle(u("Допълнителни настройки по протокола за прием  на данни от фирма"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    // A group of two labelled edits of at most 35 characters.
    struct tfield {
        const char *label, *labelname, *editname;
        QLineEdit **edit;
    };
    // Creates the edits and stores each one in the dialog's member through the pointer in its
    // field entry, so Edit1 to Edit4 are valid only after both groups are built.
    const auto group = [this](const char *title, const char *name, std::initializer_list<tfield> fields) {
        auto *box = named(new QGroupBox(u(title), this), name);
        auto *grid = new QGridLayout(box);
        int row = 0;
        for (const tfield &f : fields) {
            *f.edit = named(new QLineEdit(box), f.editname);
            (*f.edit)->setMaxLength(35);
            (*f.edit)->setMinimumWidth(260);
            grid->addWidget(named(new QLabel(u(f.label), box), f.labelname), row, 0);
            grid->addWidget(*f.edit, row++, 1);
        }
        return box;
    };
    QGroupBox *handed = group(
        "Предал", "GroupBox1",
        {{"Име на фирма:", "Label3", "Edit3", &Edit3}, {"Представител на фирма", "Label4", "Edit4", &Edit4}});
    QGroupBox *taken =
        group("Приел", "GroupBox2",
              {{"Приел ", "Label1", "Edit1", &Edit1}, {"Представител на ВЕМ", "Label2", "Edit2", &Edit2}});

    ComboBox1 = named(new QComboBox(this), "ComboBox1");
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    // The empty last entry lets the user choose no text at all; other wording can be typed, and
    // NoInsert keeps it out of the list.
    ComboBox1->addItems({u("второ лесоустройствено съвещание"), u("приемане на проекта от ТИС"), QString()});
    Edit5 = named(new QLineEdit(this), "Edit5");

    Button1 = named(new QPushButton(u("Запис"), this), "Button1");
    Button2 = named(new QPushButton(u("Изход"), this), "Button2");
    // Enter moves between the fields instead of pressing a button.
    for (QPushButton *b : {Button1, Button2}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    auto *other = new QGridLayout;
    other->addWidget(named(new QLabel(u("Тестването е направено преди "), this), "Label5"), 0, 0);
    other->addWidget(ComboBox1, 0, 1);
    other->addWidget(named(new QLabel(u("Дата на приемане:"), this), "Label6"), 1, 0);
    other->addWidget(Edit5, 1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(handed);
    layout->addWidget(taken);
    layout->addLayout(other);
    layout->addLayout(buttons);

    // Edit1KeyPress .. Edit4KeyPress: Enter goes on in the order of the form.
    const std::pair<QLineEdit *, QWidget *> order[] = {
        {Edit3, Edit4}, {Edit4, Edit1}, {Edit1, Edit2}, {Edit2, ComboBox1}};
    // The target is copied into the lambda by name because a structured binding cannot be captured
    // directly in C++17. The chain runs Edit3, Edit4, Edit1, Edit2 and ends in the combo box.
    for (const auto &[from, to] : order)
        connect(from, &QLineEdit::returnPressed, to, [to = to] { to->setFocus(Qt::TabFocusReason); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    setFixedSize(sizeHint());
}

// The fields are filled before the base class handles the event, and again at each showing, so
// edits abandoned earlier don't come back.
void TfNastrProt::showEvent(QShowEvent *event)
{
    FormShow();
    QDialog::showEvent(event);
}

// Exceptions are caught here because they must not escape through Qt's event handling.
void TfNastrProt::FormShow()
{
    try {
        const tprotfirmparams *s = protfirmsettings();
        if (!s)
            return;
        Edit3->setText(fromwin(s->Predal));
        Edit4->setText(fromwin(s->firmrepresentative));
        Edit1->setText(fromwin(s->Priel));
        Edit2->setText(fromwin(s->PrielIme));
        ComboBox1->setEditText(fromwin(s->TestSTR));
        Edit5->setText(fromwin(s->datetext));
    } catch (const std::exception &e) {
        showmsg(e.what());
    }
}

// Changes only the settings in memory; the ini file is written by Save(). Without a settings
// object the dialog still closes as accepted, with nothing stored.
void TfNastrProt::Button1Click()
{
    if (tprotfirmparams *s = protfirmsettings()) {
        s->Predal = towin(Edit3->text());
        s->firmrepresentative = towin(Edit4->text());
        s->Priel = towin(Edit1->text());
        s->PrielIme = towin(Edit2->text());
        s->TestSTR = towin(ComboBox1->currentText());
        s->datetext = towin(Edit5->text());
    }
    accept();
}

TfBGSetupProtFirm::TfBGSetupProtFirm(QWidget *owner) : TBGSetup(owner)
{
    setObjectName("BGSetupProtFirm");
    Button1 = named(new QPushButton(u("Параметри"), this), "Button1");
    Button1->setAutoDefault(false);
    // Beside the place of "към WORD", which this dialog hides.
    if (auto *outer = qobject_cast<QVBoxLayout *>(layout()))
        if (QLayoutItem *last = outer->itemAt(outer->count() - 1))
            if (auto *buttons = qobject_cast<QHBoxLayout *>(last->layout()))
                buttons->insertWidget(1, Button1);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    // Measured again because the new button can widen the row. A hint of 380 becomes 460, while
    // 520 stays as it is.
    setFixedSize(sizeHint().expandedTo(QSize(460, 0)));
}

void TfBGSetupProtFirm::showEvent(QShowEvent *event)
{
    TBGSetup::showEvent(event);
    // Button2 belongs to the base class and is hidden after the base has handled the event, so its
    // preparation of the controls comes first.
    Button2->hide();
}

void TfBGSetupProtFirm::Button1Click()
{
    TfNastrProt dialog(this, reports::reportcells().mapfile);
    dialog.exec();
}

// Runs the output dialog in place of the usual one and returns true only if it was accepted. The
// pending flag is cleared before the dialog opens, so it is off after a cancel too.
bool rptProtFirmOverrideSetup(reports::TfRVRPTS &module, reports::treportsystem &system, QWidget *owner)
{
    TfBGSetupProtFirm dialog(owner);
    dialog.setWindowTitle(u("Настройки за печата"));
    dialog.system = &system;
    dialog.setFont(QFont(QStringLiteral("MS Sans Serif")));
    dialog.pagerangemode = false;
    module.setuppending = false;
    return dialog.exec() == QDialog::Accepted;
}

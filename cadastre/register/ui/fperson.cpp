/*
 * Shows one right over a cadastral object together with the person or body that holds it, and
 * writes both back to the register. Each box is tied to a field of either the right or the
 * subject, and loading fills the boxes while keeping a snapshot of the stored texts. Leaving a
 * box, or choosing in its list, runs the rule of that field, and leaving the EGN box can swap the
 * whole subject. The tables stay unchanged until the save button compares the boxes with the
 * snapshots and posts what differs, the subject before the right. The boxes have to be built
 * before anything is loaded into them.
 */
#include "cadastre/register/ui/fperson.h"

#include "cadastre/files/afilec.h"
#include "cadastre/files/zeml.h"
#include "cadastre/register/dmcaddata.h"
#include "cadastre/register/ui/cardlinks.h"
#include "cadastre/register/ui/fsearchcad.h"
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/numtext.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/keyfilters.h"
#include "foundation/ui/params.h"
#include "foundation/utils.h"
#include "platform/db/dbf.h"
#include "project/tables/dmdata.h"
#include "project/tables/dmnom.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QVBoxLayout>

#include <cmath>

namespace
{

// Table values travel here as Windows code page bytes and the widgets hold QString; this is the
// way in, towin the way back.
QString w(std::string_view text)
{
    return fromwin(text);
}

// The kind picks the key filter that addbox puts on a box; bkText gets none, and bkDate also fixes
// the length and the least width.
enum tboxkind { bkText, bkEnter, bkDigits, bkDate, bkDecimal };

// The fields of the right's document, in the order of a history line.
constexpr std::string_view documentfields[] = {"NOMDOK", "DATDOK", "VIDDOK", "TOM",    "REG",    "DELO",
                                               "IZ",     "NOMZAV", "DATZAV", "TOMzav", "REGzav", "DELOzav"};

// One settings object serves both ends of the card's life: showEvent applies it and done captures
// into it.
tformparams &placement()
{
    return formplacement("fPerson");
}

// The whole part of a typed number, with a decimal comma taken as a point and the rest cut towards
// zero: "12,7" gives 12 and "-1,5" gives -1.
int64_t wholeof(const std::string &text)
{
    std::string t = trimblanks(text);
    replacechar(t, ',', '.');
    return int64_t(std::trunc(textdouble(t)));
}

} // namespace

// The list lives as long as the program and is shared by every card, so a document entered for one
// right can be picked again for the next.
std::vector<std::string> &TfPerson::documenthistory()
{
    static std::vector<std::string> lines;
    return lines;
}

// Shared by the cards like the history; 0 means that no kind has been left yet, and a new right
// then starts with kind 1.
int32_t &TfPerson::lastrightkind()
{
    static int32_t kind = 0;
    return kind;
}

// An identifier with a blank EGN opens a new right if the card may write; otherwise the card shows
// the current row of the right's dataset, so the caller has to position that dataset first.
TfPerson::TfPerson(QWidget *owner, const std::string &identifier, const std::string &egn,
                   cadfiles::tafilec *file, int32_t kind, const std::string &datatype,
                   int32_t acquisitionkind, int32_t unitnumber, T_dmCadData &data)
    : QDialog(owner), file_(file), data_(data), identifier_(trimblanks(identifier)), egn_(egn),
      datatype_(datatype), kind_(kind), acquisitionkind_(acquisitionkind), unitnumber_(unitnumber)
{
    setObjectName("fPerson");
    setProperty("helpcontext", 11950);
    // Kind 2 reads from its own pair of datasets. Writing does not depend on this choice: write
    // goes to tOtnSobst and tFizIUridLica for each kind.
    rightset_ = kind_ == 2 ? "tOtSgradi" : "tSobstLookUp";
    subjectset_ = kind_ == 2 ? "tLicSgr" : "tLicIm";
    if (file_) {
        ekatte_ = file_->zemlcode();
        if (file_->currentzeml())
            title_ = file_->currentzeml()->title();
    }
    const db::Table *rights = data_.table("tOtnSobst");
    const db::Table *subjects = data_.table("tFizIUridLica");
    // One missing condition makes the whole card read-only: the user's permission, a writable
    // cadastral file, and both base tables present and writable, since a save may touch the two of
    // them.
    writable_ = editpermitted() && file_ && !file_->readonly && rights && !rights->readonly() && subjects &&
                !subjects->readonly();
    setWindowTitle(QStringLiteral("Собственост/Права") + QStringLiteral(" за - ") + w(title_));
    // The boxes must exist before loadright, which puts the values straight into them.
    build();
    loadright();
}

TfPerson::~TfPerson() = default;

// Creates the edit of one field and registers it in boxes_, the table that loading, comparing and
// saving walk through. A field without an entry there is neither shown nor stored by those loops.
QLineEdit *TfPerson::addbox(QWidget *parent, const std::string &field, bool subject, int kind, int length)
{
    auto *e = new QLineEdit(parent);
    // The prefix keeps the two sides apart in the object names, for example r_NOM... for the right
    // and s_NOM... for the subject.
    e->setObjectName(QString::fromStdString((subject ? "s_" : "r_") + field));
    if (length > 0)
        e->setMaxLength(length);
    switch (kind) {
    case bkEnter:
        addkeyfilter(e, kfEnter);
        break;
    case bkDigits:
        addkeyfilter(e, kfDigit);
        break;
    case bkDate:
        addkeyfilter(e, kfDate);
        e->setMaxLength(10);
        // Measured on a text one digit longer than the ten characters allowed, so that a full date
        // is not cut at the edge.
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("00.00.00000")) + 12);
        break;
    case bkDecimal:
        addkeyfilter(e, kfDecimal);
        break;
    default:
        break;
    }
    // The focus events that drive the field rules arrive through this filter; a box without it
    // would never run its rule.
    e->installEventFilter(this);
    // The list is still null here; addlist fills it in when the field has one.
    boxes_.push_back({field, subject, e, nullptr});
    return e;
}

// Builds the list of codes beside a box. It has to be called after addbox for the same field,
// because it attaches itself to the entry already in boxes_. The flag cad chooses the cadastral
// data module, otherwise the nomenclature module is asked.
QComboBox *TfPerson::addlist(QWidget *parent, const std::string &field, bool subject, std::string_view source,
                             bool cad, std::string_view code, std::string_view name)
{
    auto *list = new QComboBox(parent);
    // Named after the data source of its rows (dsNdok, dsNVS, dsNZEML ...).
    list->setObjectName(QStringLiteral("ds") + QString::fromLatin1(source.substr(1)));
    list->setMinimumWidth(160);
    db::Table *t = cad ? data_.table(source) : (_dmNom() ? _dmNom()->table(source) : nullptr);
    // Row 0 stays blank and stands for "no code" or a code the list does not know; syncfromedit
    // and showvalues rely on that.
    list->addItem(QString(), QString());
    // Without the table or one of its two fields the list keeps just its blank row, and the code
    // can still be typed in the box.
    if (t && t->findfield(code) >= 0 && t->findfield(name) >= 0) {
        // Other parts of the program share this table and its cursor, so the row is noted before
        // the walk and restored after it, with the first row as the fallback.
        const uint32_t keep = t->recno();
        for (t->first(); !t->eof(); t->next()) {
            const std::string c = trimblanks(fieldvalue(*t, t->findfield(code)));
            // The name is what the user sees, the trimmed code is the item's data, by which
            // syncfromedit finds the row and syncfromlist fills the box.
            list->addItem(w(trimblanks(fieldvalue(*t, t->findfield(name)))), w(c));
        }
        if (keep == 0 || !t->moveto(keep))
            t->first();
    }
    for (tbox &b : boxes_)
        if (b.field == field && b.subject == subject)
            b.list = list;
    list->installEventFilter(this);
    return list;
}

// Finds the entry by field and side, null when there is none. The pointer leads into boxes_ itself
// and would dangle if the vector grew afterwards.
const TfPerson::tbox *TfPerson::box(const std::string &field, bool subject) const
{
    for (const tbox &b : boxes_)
        if (b.subject == subject && cp1251::sametext(b.field, field))
            return &b;
    return nullptr;
}

QLineEdit *TfPerson::edit(const std::string &field, bool subject) const
{
    const tbox *b = box(field, subject);
    return b ? b->edit : nullptr;
}

QComboBox *TfPerson::list(const std::string &field, bool subject) const
{
    const tbox *b = box(field, subject);
    return b ? b->list : nullptr;
}

// Lays out the right's group, the subject's group and the buttons, then connects the signals.
// Within each row the box comes before its list, as addlist needs, and the connections come last
// because they refer to finished entries of boxes_.
void TfPerson::build()
{
    auto *layout = new QVBoxLayout(this);
    statusline = new QLabel(this);
    statusline->setObjectName("statusline");
    layout->addWidget(statusline);

    auto *right = new QGroupBox(this);
    auto *g = new QGridLayout(right);
    layout->addWidget(right);
    const auto label = [](QWidget *parent, const char *text) {
        return new QLabel(QString::fromUtf8(text), parent);
    };
    int row = 0;
    g->addWidget(label(right, "ЕГН/БУЛСТАТ"), row, 0);
    g->addWidget(addbox(right, "EGN", false, bkEnter, 13), row, 1);
    g->addWidget(label(right, "Документ вид"), row, 2);
    g->addWidget(addbox(right, "VIDDOK", false, bkDigits, 3), row, 3);
    g->addWidget(addlist(right, "VIDDOK", false, "tNdok", false, "VIDDOK", "NAME"), row, 4, 1, 2);
    ++row;
    g->addWidget(label(right, "Номер"), row, 0);
    auto *nomdok = new QWidget(right);
    auto *nd = new QHBoxLayout(nomdok);
    nd->setContentsMargins(0, 0, 0, 0);
    nd->addWidget(addbox(nomdok, "NOMDOK", false, bkEnter, 10));
    historybutton = new QPushButton(QStringLiteral("..."), nomdok);
    historybutton->setObjectName("historybutton");
    historybutton->setFixedWidth(24);
    historybutton->setAutoDefault(false);
    nd->addWidget(historybutton);
    g->addWidget(nomdok, row, 1);
    g->addWidget(label(right, "Дата"), row, 2);
    g->addWidget(addbox(right, "DATDOK", false, bkDate, 10), row, 3);
    ++row;
    g->addWidget(label(right, "Ид. части"), row, 0);
    auto *idp = new QWidget(right);
    auto *il = new QHBoxLayout(idp);
    il->setContentsMargins(0, 0, 0, 0);
    il->addWidget(addbox(idp, "IDP1", false, bkDigits, 4));
    il->addWidget(new QLabel(QStringLiteral("/"), idp));
    il->addWidget(addbox(idp, "IDP2", false, bkDecimal, 10));
    idpkind = new QComboBox(idp);
    idpkind->setObjectName("idpkind");
    // The order matters: showidpkind sets the row by index, and leaveidp2 takes index 1 as
    // percent.
    idpkind->addItems({QStringLiteral("Дроб"), QStringLiteral("%"), QStringLiteral("Площ")});
    // It shows the kind the values give; choosing in it changes nothing.
    idpkind->setEnabled(false);
    il->addWidget(idpkind);
    g->addWidget(idp, row, 1);
    g->addWidget(label(right, "Площ по док."), row, 2);
    g->addWidget(addbox(right, "DOCAREA", false, bkDecimal, 12), row, 3);
    g->addWidget(label(right, "кв.м"), row, 4);
    ++row;
    g->addWidget(label(right, "Издател"), row, 0);
    g->addWidget(addbox(right, "IZ", false, bkDigits, 4), row, 1);
    g->addWidget(addlist(right, "IZ", false, "tNomIz", true, "COD", "IME"), row, 2, 1, 4);
    ++row;
    g->addWidget(label(right, "Вид на правото"), row, 0);
    g->addWidget(addbox(right, "VPR", false, bkDigits, 2), row, 1);
    g->addWidget(addlist(right, "VPR", false, "tNvpr", false, "VPR", "NAME"), row, 2, 1, 4);
    ++row;
    g->addWidget(label(right, "Дата на рег"), row, 0);
    g->addWidget(addbox(right, "REGDATE", false, bkDate, 10), row, 1);
    g->addWidget(label(right, "Дата на прекр. на рег."), row, 2);
    g->addWidget(addbox(right, "ENDDATE", false, bkDate, 10), row, 3);
    ++row;
    g->addWidget(label(right, "Начин на придобиване"), row, 0);
    g->addWidget(addbox(right, "PTYPE", false, bkDigits, 2), row, 1);
    g->addWidget(addlist(right, "PTYPE", false, "tNprid", false, "COD", "IME"), row, 2, 1, 4);
    ++row;
    g->addWidget(label(right, "Срок"), row, 0);
    g->addWidget(addbox(right, "SROK", false, bkDate, 10), row, 1);
    g->addWidget(label(right, "г."), row, 2);
    ++row;
    g->addWidget(label(right, "Вид на собствеността"), row, 0);
    g->addWidget(addbox(right, "VIDS", false, bkDigits, 2), row, 1);
    g->addWidget(addlist(right, "VIDS", false, "tNVS", false, "VS", "NAME"), row, 2, 1, 4);
    ++row;
    parcellabel = label(right, "Парцел");
    g->addWidget(parcellabel, row, 0);
    g->addWidget(addbox(right, "PARCEL", false, bkDigits, 12), row, 1);
    // The parcel belongs to kind 1. For the other kinds the box is merely hidden, so its value is
    // still loaded, compared and written like the rest.
    if (kind_ != 1) {
        parcellabel->hide();
        edit("PARCEL", false)->hide();
    }
    ++row;
    g->addWidget(label(right, "Заверка в СВ №"), row, 0);
    g->addWidget(addbox(right, "NOMZAV", false, bkDigits, 6), row, 1);
    g->addWidget(label(right, "Дата"), row, 2);
    g->addWidget(addbox(right, "DATZAV", false, bkDate, 10), row, 3);
    ++row;
    g->addWidget(label(right, "Том СВ"), row, 0);
    g->addWidget(addbox(right, "TOMzav", false, bkText, 12), row, 1);
    g->addWidget(label(right, "Регистър СВ"), row, 2);
    g->addWidget(addbox(right, "REGzav", false, bkDigits, 6), row, 3);
    g->addWidget(label(right, "Дело СВ"), row, 4);
    g->addWidget(addbox(right, "DELOzav", false, bkDigits, 6), row, 5);
    ++row;
    g->addWidget(label(right, "Том"), row, 0);
    g->addWidget(addbox(right, "TOM", false, bkText, 12), row, 1);
    g->addWidget(label(right, "Регистър"), row, 2);
    g->addWidget(addbox(right, "REG", false, bkDigits, 6), row, 3);
    g->addWidget(label(right, "Дело"), row, 4);
    g->addWidget(addbox(right, "DELO", false, bkDigits, 6), row, 5);
    ++row;
    dopdoc = new QCheckBox(QStringLiteral("Доп. документ"), right);
    dopdoc->setObjectName("dopdoc");
    g->addWidget(dopdoc, row, 0, 1, 2);
    scanned = new QPushButton(QStringLiteral("Добавяне на сканиран документ"), right);
    g->addWidget(scanned, row, 2, 1, 4);

    auto *subject = new QGroupBox(this);
    auto *s = new QGridLayout(subject);
    layout->addWidget(subject);
    row = 0;
    s->addWidget(label(subject, "Име"), row, 0);
    s->addWidget(addbox(subject, "IME", true, bkEnter, 45), row, 1, 1, 5);
    ++row;
    s->addWidget(label(subject, "Вид на субекта"), row, 0);
    s->addWidget(addbox(subject, "VID", true, bkDigits, 2), row, 1);
    s->addWidget(addlist(subject, "VID", true, "tNvids", false, "VIDS", "NAME"), row, 2, 1, 2);
    nasle = new QCheckBox(QStringLiteral("Починал"), subject);
    nasle->setObjectName("nasle");
    s->addWidget(nasle, row, 4);
    grao = new QPushButton(QStringLiteral("ГРАО"), subject);
    s->addWidget(grao, row, 5);
    ++row;
    s->addWidget(label(subject, "Адрес на собственик"), row, 0, 1, 2);
    ++row;
    s->addWidget(label(subject, "Държава"), row, 0);
    s->addWidget(addbox(subject, "KODSTR", true, bkEnter, 2), row, 1);
    s->addWidget(addlist(subject, "KODSTR", true, "tNstr", false, "KODSTR", "NAME"), row, 2, 1, 4);
    ++row;
    s->addWidget(label(subject, "Населено място"), row, 0);
    s->addWidget(addbox(subject, "EKNM", true, bkDigits, 5), row, 1);
    s->addWidget(addlist(subject, "EKNM", true, "tNZEML", false, "EKNM", "IME"), row, 2, 1, 4);
    ++row;
    s->addWidget(label(subject, "Улица"), row, 0);
    s->addWidget(addbox(subject, "NOMUL", true, bkDigits, 5), row, 1);
    s->addWidget(addlist(subject, "NOMUL", true, "tNomUl", true, "NOMUL", "IME"), row, 2, 1, 2);
    s->addWidget(label(subject, "Номер"), row, 4);
    s->addWidget(addbox(subject, "NOM", true, bkText, 6), row, 5);
    ++row;
    s->addWidget(label(subject, "Блок"), row, 0);
    s->addWidget(addbox(subject, "BLOK", true, bkText, 4), row, 1);
    s->addWidget(label(subject, "Вход"), row, 2);
    s->addWidget(addbox(subject, "VHOD", true, bkText, 4), row, 3);
    s->addWidget(label(subject, "Етаж"), row, 4);
    s->addWidget(addbox(subject, "ETAJ", true, bkDigits, 4), row, 5);
    ++row;
    s->addWidget(label(subject, "ап."), row, 0);
    s->addWidget(addbox(subject, "NOMAP", true, bkText, 3), row, 1);
    s->addWidget(label(subject, "Пощ.код"), row, 2);
    s->addWidget(addbox(subject, "PCOD", true, bkDigits, 4), row, 3);

    auto *buttons = new QHBoxLayout;
    otherdata = new QPushButton(QStringLiteral("Други данни"), this);
    Button1 = new QPushButton(QStringLiteral("Запис"), this);
    Button2 = new QPushButton(QStringLiteral("Отказ"), this);
    Button1->setObjectName("Button1");
    Button2->setObjectName("Button2");
    // Without this, Enter pressed in a box could trigger one of these buttons, as QDialog makes
    // push buttons auto-default.
    for (QPushButton *b : {otherdata, Button1, Button2, scanned, grao})
        b->setAutoDefault(false);
    // Nothing of theirs is there to do: the subject's other data are written
    // with the card, and the scanned documents and the population register
    // have no side here.
    otherdata->setEnabled(false);
    scanned->setEnabled(false);
    grao->setEnabled(false);
    buttons->addWidget(otherdata);
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    layout->addLayout(buttons);

    // The history list hangs on the document number's box, so that box has to exist by now.
    history = new thistorydrop(this, edit("NOMDOK", false));
    history->setObjectName("history");
    history->picked = [this](const std::string &line) { choosehistory(line); };

    // The first lambda keeps a reference to the entry, so boxes_ must not grow or be reordered
    // from here on.
    for (const tbox &b : boxes_) {
        // textEdited comes from typing alone, not from setText. A choice in the list can therefore
        // fill the box without the box answering back to the list.
        connect(b.edit, &QLineEdit::textEdited, this, [this, &b] { syncfromedit(b); });
        if (b.list)
            connect(b.list, &QComboBox::activated, this, [this, field = b.field, subject = b.subject] {
                // The entry is looked up again from copies of its field and side, so this handler
                // holds no reference into boxes_.
                const tbox *bb = box(field, subject);
                syncfromlist(*bb);
                // The focus rules watch the edits and not the lists, so a choice in these three
                // lists has to run the rule of its field itself.
                if (field == "VID")
                    choosesubjectkind();
                else if (field == "VPR")
                    leaverightkind();
                else if (field == "EKNM")
                    leavesettlement();
            });
    }
    connect(historybutton, &QPushButton::clicked, this, [this] { history->drop(); });
    // textChanged also fires for values set by the program, so the kind follows a loaded right as
    // well as a typed one.
    connect(edit("IDP1", false), &QLineEdit::textChanged, this, [this] { showidpkind(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

// Moves the list to the code in the box. A code that is not in the list shows as the blank row,
// while the box keeps what was typed.
void TfPerson::syncfromedit(const tbox &b)
{
    if (!b.list)
        return;
    const QString code = b.edit->text().trimmed();
    const int at = code.isEmpty() ? 0 : b.list->findData(code);
    b.list->setCurrentIndex(at < 0 ? 0 : at);
}

// The blank row carries an empty code, so choosing it clears the box.
void TfPerson::syncfromlist(const tbox &b)
{
    b.edit->setText(b.list->currentData().toString());
}

// Takes the right first and then its subject. The snapshot rightstored_ made on the way is what
// write later compares with, so its texts must have the same form as those of boxvalues.
void TfPerson::loadright()
{
    // Switches off the focus-out rules while the boxes are being filled; otherwise a half-loaded
    // card could ask about its EGN.
    loading_ = true;
    db::Table *rights = data_.table(rightset_);
    const bool hasright = rights && !rights->empty();
    rightstored_.clear();
    if (hasright) {
        // The record number is kept because the cursor may stand elsewhere by the time of saving.
        rightrecno_ = rights->recno();
        for (const tbox &b : boxes_)
            if (!b.subject)
                rightstored_.emplace_back(b.field, fieldvalue(*rights, rights->findfield(b.field)));
        // Reduced to "1" or "0" as boxvalues gives it; a blank in the table would otherwise look
        // like a change the user made.
        rightstored_.emplace_back("DOPDOC", trimblanks(rights->asstring("DOPDOC")) == "1" ? "1" : "0");
        rightstored_.emplace_back("DATATYPE", rights->asstring("DATATYPE"));
        // A stored -1 means that no way of acquisition is given. It shows as an empty box, and
        // write turns the empty box back into -1.
        for (auto &[field, value] : rightstored_)
            if (field == "PTYPE" && value == "-1")
                value.clear();
    }
    if (!identifier_.empty() && trimblanks(egn_).empty() && writable_) {
        // A new right of the identifier, kept in the boxes until "Запис".
        newright_ = true;
        // The current row belongs to some other right, so its number and its snapshot are dropped
        // before the defaults go in.
        rightrecno_ = 0;
        rightstored_.clear();
        // Defaults of a new right: if the last kind left in a card was 3, VPR starts with 3, and
        // with none so far it starts with 1. An acquisition kind of -1 leaves PTYPE empty.
        tvalues v = {{"VPR", std::to_string(lastrightkind() != 0 ? lastrightkind() : 1)},
                     {"REGDATE", towin(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")))},
                     {"PTYPE", acquisitionkind_ == -1 ? std::string() : std::to_string(acquisitionkind_)},
                     {"DATATYPE", datatype_},
                     {"DOPDOC", ""}};
        showvalues(false, v);
    } else {
        showvalues(false, rightstored_);
    }
    const std::string egn = trimblanks(egn_).empty() ? std::string() : egn_;
    uint32_t recno = 0;
    if (db::Table *subjects = data_.table("tFizIUridLica"); subjects && !egn.empty()) {
        // The lookup moves the cursor of the shared table, so the row is put back below whether or
        // not the key was found.
        const uint32_t keep = subjects->recno();
        try {
            if (subjects->findkey({egn}))
                recno = subjects->recno();
        } catch (const db::Error &e) {
            showmsg(std::string("Грешка "_w) + e.what());
        }
        if (keep == 0 || !subjects->moveto(keep))
            subjects->first();
    }
    loadsubject(recno);
    // A number without a subject still appears in the box, so that leaving the box can offer to
    // add the person.
    if (recno == 0 && !egn.empty())
        setrighttext("EGN", egn);
    // The EGN to fall back to when the user declines to add a new subject.
    heldegn_ = righttext("EGN");
    loading_ = false;
}

// Fills the subject's boxes and their snapshot from a row of the table. Record 0 empties both,
// which write reads as a subject still to be appended.
void TfPerson::loadsubject(uint32_t recno)
{
    subjectrecno_ = recno;
    subjectstored_.clear();
    db::Table *subjects = data_.table("tFizIUridLica");
    if (subjects && recno != 0) {
        const uint32_t keep = subjects->recno();
        if (subjects->moveto(recno)) {
            for (const tbox &b : boxes_)
                if (b.subject)
                    subjectstored_.emplace_back(b.field, fieldvalue(*subjects, subjects->findfield(b.field)));
            // Anything other than "T" counts as "F", the same two values that boxvalues makes from
            // the check box.
            subjectstored_.emplace_back(
                "NASLE", fieldvalue(*subjects, subjects->findfield("NASLE")) == "T" ? "T" : "F");
        } else {
            // The row could not be reached, so the card treats the subject as absent and does not
            // keep a dead record number.
            subjectrecno_ = 0;
        }
        if (keep == 0 || !subjects->moveto(keep))
            subjects->first();
    }
    showvalues(true, subjectstored_);
}

// Replaces one side of the card. Its boxes, lists and check box are cleared first, so a field
// missing from the values ends up empty and keeps nothing of the previous row.
void TfPerson::showvalues(bool subject, const tvalues &values)
{
    for (const tbox &b : boxes_)
        if (b.subject == subject) {
            b.edit->clear();
            if (b.list)
                b.list->setCurrentIndex(0);
        }
    if (subject)
        nasle->setChecked(false);
    else
        dopdoc->setChecked(false);
    for (const auto &[field, value] : values) {
        if (subject && field == "NASLE") {
            nasle->setChecked(value == "T");
        } else if (!subject && field == "DOPDOC") {
            dopdoc->setChecked(value == "1");
        } else if (!subject && field == "DATATYPE") {
            // The data type has no box of its own; it rides on the status label as a property,
            // from which showstatus reads it.
            statusline->setProperty("datatype", w(value));
        } else if (const tbox *b = box(field, subject)) {
            b->edit->setText(w(value));
            syncfromedit(*b);
        }
    }
    // What depends on the values is refreshed afterwards: the status and the share kind for the
    // right, the deceased box for the subject.
    if (!subject) {
        showstatus();
        showidpkind();
    } else {
        updatedeceased();
    }
}

// The present content of one side, field by field, in the form of the stored snapshots. DATATYPE
// is left out, since the user cannot edit it here.
TfPerson::tvalues TfPerson::boxvalues(bool subject) const
{
    tvalues v;
    for (const tbox &b : boxes_)
        if (b.subject == subject)
            v.emplace_back(b.field, towin(b.edit->text()));
    if (subject)
        v.emplace_back("NASLE", nasle->isChecked() ? "T" : "F");
    else
        v.emplace_back("DOPDOC", dopdoc->isChecked() ? "1" : "0");
    return v;
}

std::string TfPerson::righttext(const std::string &field) const
{
    const QLineEdit *e = edit(field, false);
    return e ? towin(e->text()) : std::string();
}

std::string TfPerson::subjecttext(const std::string &field) const
{
    const QLineEdit *e = edit(field, true);
    return e ? towin(e->text()) : std::string();
}

// setText sends no textEdited, so the list has to be brought into step by hand.
void TfPerson::setrighttext(const std::string &field, const std::string &text)
{
    if (const tbox *b = box(field, false)) {
        b->edit->setText(w(text));
        syncfromedit(*b);
    }
}

void TfPerson::setsubjecttext(const std::string &field, const std::string &text)
{
    if (const tbox *b = box(field, true)) {
        b->edit->setText(w(text));
        syncfromedit(*b);
    }
}

// Data type "1" reads as a project owner in green and "5" as a historical one in red; another code
// is shown as it stands, in black.
void TfPerson::showstatus()
{
    const QString code = statusline->property("datatype").toString();
    QString text = code;
    QString colour = QStringLiteral("black");
    if (code == QStringLiteral("1")) {
        text = QStringLiteral("Проектен собственик");
        colour = QStringLiteral("green");
    } else if (code == QStringLiteral("5")) {
        text = QStringLiteral("Исторически собственик");
        colour = QStringLiteral("red");
    }
    statusline->setText(text);
    statusline->setStyleSheet(QStringLiteral("color: %1").arg(colour));
}

// IDP1 doubles as a marker: -1 means that IDP2 is a percentage, -2 that it is an area, and other
// values make it the numerator of a fraction. With IDP1 = -1 and IDP2 = 25 the share is 25 %, and
// the IDP1 box is hidden, since the marker is no number for the user.
void TfPerson::showidpkind()
{
    const int64_t idp1 = wholeof(righttext("IDP1"));
    const int kind = idp1 == -1 ? 1 : idp1 == -2 ? 2 : 0;
    idpkind->setCurrentIndex(kind);
    edit("IDP1", false)->setVisible(kind == 0);
}

// Subject kinds 1 and 5 count as persons; the deceased box is available for these two.
bool TfPerson::personkind() const
{
    const std::string kind = trimblanks(subjecttext("VID"));
    return kind == "1" || kind == "5";
}

void TfPerson::updatedeceased()
{
    nasle->setEnabled(personkind() && writable_);
}

std::string TfPerson::postcode(const std::string &settlement) const
{
    return trimblanks(data_.lookup("tNZEML", "EKNM", settlement, "PCODE"));
}

// Brings the kind of ownership in line with the kind of subject. Kinds 2 and 4 allow several
// ownership kinds and keep a fitting one; the others copy their own number. With VID 2 a VIDS of
// 12 stays but 5 becomes 2, and with VID 1 a VIDS of 3 becomes 1.
void TfPerson::ownershipkind()
{
    const std::string vid = trimblanks(subjecttext("VID"));
    if (vid.empty())
        return;
    const int64_t kind = wholeof(vid);
    const int64_t vids = wholeof(righttext("VIDS"));
    int64_t result = kind;
    // A subject kind of -1 or an empty one says nothing about the ownership, so VIDS stays as it
    // was.
    if (kind == -1)
        return;
    if (kind == 2)
        result = (vids == 1 || vids == 2 || vids == 12 || vids == 97 || vids == 98) ? vids : 2;
    else if (kind == 4)
        result = (vids == 3 || vids == 4 || vids == 99) ? vids : 4;
    setrighttext("VIDS", std::to_string(result));
}

// Runs both when the VID box is left and when its list is used. A read-only card skips the changes
// and just refreshes the deceased box.
void TfPerson::choosesubjectkind()
{
    if (writable_) {
        ownershipkind();
        // Only persons leave heirs.
        if (!personkind())
            nasle->setChecked(false);
    }
    updatedeceased();
}

// Remembers the kind as the default of the next new right; an empty box leaves the remembered one
// alone.
void TfPerson::leaverightkind()
{
    const std::string kind = trimblanks(righttext("VPR"));
    if (!kind.empty())
        lastrightkind() = int32_t(wholeof(kind));
}

// The postal code follows the settlement and replaces one typed before it.
void TfPerson::leavesettlement()
{
    if (!writable_)
        return;
    setsubjecttext("PCOD", postcode(trimblanks(subjecttext("EKNM"))));
}

// Keeps the name for leaveegn: a new subject clears the subject's boxes, and a name typed before
// the number would be lost without this copy.
void TfPerson::leavename()
{
    lastname_ = trimblanks(subjecttext("IME"));
}

// Checks the share by its kind: a percentage has to lie within 0 to 100, a fraction's denominator
// or an area must not be negative. The text is kept and the focus goes back to the box, so that
// the user can correct it.
void TfPerson::leaveidp2()
{
    const std::string text = trimblanks(righttext("IDP2"));
    if (text.empty())
        return;
    const int64_t value = wholeof(text);
    const bool percent = idpkind->currentIndex() == 1;
    if (percent && (value < 0 || value > 100)) {
        showmsg(std::string("Моля въведете стойност в интервала (0-100)"_w));
        edit("IDP2", false)->setFocus();
    } else if (!percent && value < 0) {
        showmsg(std::string("Моля въведете стойност >=0"_w));
        edit("IDP2", false)->setFocus();
    }
}

// Ties the subject to the number just entered. A known number loads its subject, an unknown one
// asks whether to add a new subject, and a refusal restores the earlier number. A blank number or
// a read-only card leaves the subject as it is.
void TfPerson::leaveegn()
{
    const std::string egn = righttext("EGN");
    if (!writable_ || trimblanks(egn).empty()) {
        updatedeceased();
        return;
    }
    uint32_t recno = 0;
    if (db::Table *subjects = data_.table("tFizIUridLica")) {
        const uint32_t keep = subjects->recno();
        try {
            if (subjects->findkey({egn}))
                recno = subjects->recno();
        } catch (const db::Error &) {
        }
        if (keep == 0 || !subjects->moveto(keep))
            subjects->first();
    }
    if (recno != 0) {
        // The subject follows the right's EGN.
        if (recno != subjectrecno_) {
            newsubject_ = false;
            loadsubject(recno);
        }
    } else if (newsubject_ && trimblanks(subjecttext("EGN")) == trimblanks(egn)) {
        // Already the new subject of this EGN.
    } else {
        const std::string question =
            std::string("Желаете ли да добавите ново физ./ юрид. лице с ЕГН/Булстат  "_w) + trimblanks(egn) +
            "?";
        if (showmsgdlg(question, mtConfirmation, mbYesNo, 0) == mrYes) {
            // A new subject, written with the card.
            newsubject_ = true;
            // Record 0 with an empty snapshot makes write append a row and store each subject
            // field.
            subjectrecno_ = 0;
            subjectstored_.clear();
            // The new subject starts as a person of kind 1 in Bulgaria, with the name remembered
            // by leavename.
            showvalues(true, {{"IME", lastname_}, {"VID", "1"}, {"KODSTR", "BG"}, {"NASLE", "F"}});
            edit("IME", true)->setFocus();
        } else {
            // Refused: the number goes back to the one held when the box was entered, and the name
            // kept for a new subject is dropped.
            lastname_.clear();
            setrighttext("EGN", heldegn_);
            edit("EGN", false)->setFocus();
        }
    }
    // The accepted or restored number becomes the one to fall back to next time.
    heldegn_ = righttext("EGN");
    updatedeceased();
}

// Spreads a line made by documentline over the document's boxes by position, in the order of
// documentfields.
void TfPerson::choosehistory(const std::string &line)
{
    if (!writable_)
        return;
    std::vector<std::string> parts;
    size_t from = 0;
    // "12;01.02.2003;5" is cut at each semicolon into "12" and "01.02.2003", and the rest, "5", is
    // added after the loop; they go to NOMDOK, DATDOK and VIDDOK.
    for (size_t at; (at = line.find(';', from)) != std::string::npos; from = at + 1)
        parts.push_back(line.substr(from, at - from));
    parts.push_back(line.substr(from));
    // Ends at the shorter of the two lists: a short line leaves the remaining boxes untouched, and
    // surplus parts are ignored.
    for (size_t i = 0; i < std::size(documentfields) && i < parts.size(); ++i) {
        std::string value = parts[i];
        // This number goes in as a whole number, so "15,0" arrives as "15"; an empty part stays
        // empty and does not become 0.
        if (documentfields[i] == "NOMZAV" && !trimblanks(value).empty())
            value = std::to_string(wholeof(value));
        setrighttext(std::string(documentfields[i]), value);
    }
}

// Empty fields keep their place, so the twelve fields always give eleven separators and
// choosehistory can go by position.
std::string TfPerson::documentline() const
{
    std::string line;
    for (size_t i = 0; i < std::size(documentfields); ++i)
        line += (i == 0 ? "" : ";") + righttext(std::string(documentfields[i]));
    return line;
}

// Locks the card when it cannot write. The boxes become read-only and not disabled, so their text
// can still be selected and copied.
void TfPerson::applyreadonly()
{
    if (writable_)
        return;
    for (const tbox &b : boxes_) {
        b.edit->setReadOnly(true);
        if (b.list)
            b.list->setEnabled(false);
    }
    dopdoc->setEnabled(false);
    nasle->setEnabled(false);
    for (QPushButton *b : findChildren<QPushButton *>())
        b->setEnabled(false);
    // The loop above has disabled this button too; it comes back because Button1Click accepts a
    // read-only card without writing.
    Button1->setEnabled(true);
}

void TfPerson::showEvent(QShowEvent *event)
{
    placement().apply(this);
    // Taken afresh at each showing, as other cards may have added lines in the meantime.
    history->setitems(documenthistory());
    // A number without a name means a subject still to be entered, so the card starts in the name
    // box.
    if (!trimblanks(righttext("EGN")).empty() && trimblanks(subjecttext("IME")).empty())
        edit("IME", true)->setFocus();
    updatedeceased();
    showstatus();
    applyreadonly();
    showidpkind();
    QDialog::showEvent(event);
}

// Runs the rule of a field when its box loses the focus, and notes the EGN when its box gains it.
// Each event is passed on to the base class, so the boxes behave as usual.
bool TfPerson::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        if (watched == edit("EGN", false))
            heldegn_ = righttext("EGN");
    } else if (event->type() == QEvent::FocusOut && !loading_ && !leaving_) {
        // A message or another window taking the focus is no leaving of the box.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            return QDialog::eventFilter(watched, event);
        // The rules may open a message or move the focus, which sends more focus-out events; the
        // guard ignores those and is released on each way out of the block.
        const QScopedValueRollback guard(leaving_, true);
        // Qt has already set the new focus widget when the old one gets its focus-out, so this is
        // where the user is going.
        QWidget *to = QApplication::focusWidget();
        // On the way to the cancel button neither the question about the number nor, below, the
        // share check is run, so they cannot hold up the cancelling.
        if (watched == edit("EGN", false) && to != Button2)
            leaveegn();
        else if (watched == edit("IME", true))
            leavename();
        else if (watched == edit("IDP2", false) && to != Button2 && to != idpkind)
            leaveidp2();
        else if (watched == edit("IDP1", false))
            showidpkind();
        else if (watched == edit("VID", true))
            choosesubjectkind();
        else if (watched == edit("VPR", false))
            leaverightkind();
        else if (watched == edit("EKNM", true))
            leavesettlement();
    }
    return QDialog::eventFilter(watched, event);
}

// Stores the subject and the right, each only if something in it changed or it is new. Gives
// false, with the card left as it is, when a table is absent or a step fails, and true also when
// there was nothing to write.
bool TfPerson::write()
{
    db::Table *rights = data_.table("tOtnSobst");
    db::Table *subjects = data_.table("tFizIUridLica");
    if (!rights || !subjects)
        return false;
    // Compares a field's present text with its snapshot. A field the snapshot lacks counts as
    // empty before, so an empty box is then no change.
    const auto changed = [](const tvalues &now, const tvalues &stored, const std::string &field) {
        std::string before;
        for (const auto &[f, v] : stored)
            if (f == field)
                before = v;
        for (const auto &[f, v] : now)
            if (f == field)
                return v != before;
        return false;
    };
    // Sets one field of the row being edited. The table and the component name must mean the same
    // table, since most values go through the module by name; a field the table lacks is passed
    // over.
    const auto store = [this](db::Table &t, std::string_view component, const std::string &field,
                              const std::string &value) {
        const int f = t.findfield(field);
        if (f < 0)
            return;
        bool ok = true;
        // An empty PTYPE is stored as -1, the counterpart of loadright showing -1 as empty.
        if (field == "PTYPE")
            t.setinteger(f, trimblanks(value).empty() ? -1 : wholeof(value));
        else if (field == "NASLE")
            t.setboolean(f, value == "T");
        else
            ok = data_.setfieldtext(component, field, value);
        // A text the field does not accept ends the whole save; the handler below cancels the open
        // row and shows the field with its value.
        if (!ok)
            throw db::Error(db::Error::Code::field, field + " '" + value + "'");
    };
    const tvalues subjectnow = boxvalues(true);
    tvalues rightnow = boxvalues(false);
    // The subject first: the right names it by its EGN.
    try {
        // A subject without a row is written even if its boxes equal the snapshot, because the
        // right would otherwise name a number with no subject behind it.
        bool subjectdirty = newsubject_ || subjectrecno_ == 0;
        for (const auto &[f, v] : subjectnow)
            subjectdirty = subjectdirty || changed(subjectnow, subjectstored_, f);
        if (subjectdirty) {
            if (subjectrecno_ != 0) {
                // The cursor is not to be relied on after lookups and list moves, so the row is
                // found again by its record number.
                if (!subjects->moveto(subjectrecno_))
                    throw db::Error(db::Error::Code::state, "EGN");
                subjects->edit();
            } else {
                subjects->append();
                // The subject's side has no EGN box; a new row takes the number from the right's
                // box, which keeps the two rows linked.
                store(*subjects, "tFizIUridLica", "EGN", righttext("EGN"));
            }
            // A new row gets each box, an existing one just those that changed, so its other
            // fields keep their stored values.
            for (const auto &[f, v] : subjectnow)
                if (subjectrecno_ == 0 || changed(subjectnow, subjectstored_, f))
                    store(*subjects, "tFizIUridLica", f, v);
            subjects->post();
            // Noted at once: if the right fails afterwards and the user saves again, the subject
            // is found as stored and not appended a second time.
            subjectrecno_ = subjects->recno();
            subjectstored_ = subjectnow;
            newsubject_ = false;
        }
        if (newright_) {
            rights->append();
            // The identifier, unit number, object type and data type have no boxes; they come from
            // the card's opening and are set on a new right alone.
            store(*rights, "tOtnSobst", "NOMKE", identifier_);
            // Unit number 0 means that no unit is given and leaves the field unset; others are
            // padded to three characters.
            if (unitnumber_ != 0)
                store(*rights, "tOtnSobst", "NOMAP", padleft(std::to_string(unitnumber_), 3));
            rights->setinteger("IMTYPE", kind_ == 2 ? 3 : 2);
            rights->setstring("DATATYPE", datatype_);
            for (const auto &[f, v] : rightnow)
                store(*rights, "tOtnSobst", f, v);
            rights->post();
            rightrecno_ = rights->recno();
            newright_ = false;
        } else {
            bool dirty = false;
            // An unchanged right is not put into edit, so opening a card and saving it leaves the
            // row untouched.
            for (const auto &[f, v] : rightnow)
                dirty = dirty || changed(rightnow, rightstored_, f);
            if (dirty) {
                if (rightrecno_ == 0 || !rights->moveto(rightrecno_))
                    throw db::Error(db::Error::Code::state, "NOMKE");
                rights->edit();
                for (const auto &[f, v] : rightnow)
                    if (changed(rightnow, rightstored_, f))
                        store(*rights, "tOtnSobst", f, v);
                rights->post();
            }
        }
        rightstored_ = rightnow;
    } catch (const std::exception &e) {
        // A table left in edit or append would block later work on it, so an open row is dropped.
        // A subject already posted stays, even if the right failed after it.
        if (subjects->state() != db::Table::State::browse)
            subjects->cancel();
        if (rights->state() != db::Table::State::browse)
            rights->cancel();
        showmsg(std::string("Грешка "_w) + e.what());
        return false;
    }
    // The callers' lists follow the rows written.
    data_.afterscroll(kind_ == 2 ? "tNomKESgradi" : "tNomKE");
    return true;
}

// The save button asks for both the number and the name before anything else, then closes the card
// if the writing succeeded or was not called for.
void TfPerson::Button1Click()
{
    if (trimblanks(righttext("EGN")).empty() || trimblanks(subjecttext("IME")).empty()) {
        showmsg(std::string("Моля въведете информация в полетата ИМЕ и ЕГН/ЕИК... "_w));
        edit("EGN", false)->setFocus();
        return;
    }
    // Remembered ahead of the writing, so the document's data are in the history even if the save
    // fails.
    addelement(documenthistory(), documentline());
    // After a failed save the card stays open with its entries, ready for another try.
    if (writable_ && !write())
        return;
    accept();
}

// Accepting and rejecting both end here, so the window's placement is kept whichever way the card
// is closed.
void TfPerson::done(int result)
{
    placement().capture(this);
    QDialog::done(result);
}

// Puts the card behind the hook in cadcards, through which other cards can open it without knowing
// this class. The module is held by reference and has to outlive the hook.
void installrightcard(T_dmCadData &data)
{
    cadcards::rightcard() = [&data](QWidget *owner, const cadcards::trightcardrequest &r) {
        // A data type of 0 in the request means none and becomes an empty text; the card runs
        // modally, and its result is not handed back.
        TfPerson card(owner, r.identifier, r.egn, r.file, r.kind,
                      r.datatype == 0 ? "" : std::to_string(r.datatype), r.acquisitionkind, r.unitnumber,
                      data);
        card.exec();
    };
}

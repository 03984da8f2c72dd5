// The drawing parameters dialog over its controller: the kind's page, the
// shared values shown, every typed value checked before any is written.
#include "shell/ui/graphparams.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/keyfilters.h"
#include "shell/ui/editcolor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>

tcolorpanel::tcolorpanel(QWidget *parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setMinimumSize(60, 22);
}

void tcolorpanel::setcolor(tcolor color)
{
    color_ = color;
    update();
}

void tcolorpanel::paintEvent(QPaintEvent *event)
{
    {
        // The inner block ends this painter before QFrame::paintEvent starts its own, because Qt
        // allows one active painter on a widget at a time.
        QPainter painter(this);
        const QRect inside = contentsRect();
        // -1 means there is no colour to show; the hatch keeps it apart from a real colour that
        // happens to match the window background.
        if (color_ == -1) {
            painter.fillRect(inside, palette().window());
            painter.fillRect(inside, QBrush(palette().windowText().color(), Qt::BDiagPattern));
        } else {
            painter.fillRect(inside, qcolor(color_));
        }
    }
    QFrame::paintEvent(event);
}

void tcolorpanel::mouseDoubleClickEvent(QMouseEvent *)
{
    // The panel leaves editing to its owner, which sets this callback; while none is set, a double
    // click does nothing.
    if (doubleclicked)
        doubleclicked();
}

namespace
{
QString w(std::string_view text)
{
    return fromwin(text);
}

QLineEdit *edit(QWidget *parent, const char *name, tkeyfilterkind filter)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setMaximumWidth(90);
    field->setAlignment(Qt::AlignRight);
    addkeyfilter(field, filter);
    return field;
}

QWidget *page(QStackedWidget *pages, const char *name)
{
    auto *p = new QWidget(pages);
    p->setObjectName(QString::fromLatin1(name));
    pages->addWidget(p);
    return p;
}
} // namespace

Tfgraphparams::Tfgraphparams(QWidget *owner, int32_t current, int32_t kind, const std::vector<bool> &flags,
                             tnomcopy &tables)
    : QDialog(owner), params_(tables, current, kind, flags)
{
    setObjectName("fgraphparams");
    setWindowTitle(w("Редакция на параметри"_w));
    Label12 = new QLabel(this);
    Label12->setObjectName("Label12");
    QFont bold = Label12->font();
    bold.setBold(true);
    Label12->setFont(bold);

    Panel2 = new tcolorpanel(this);
    Panel2->setObjectName("Panel2");
    Panel3 = new tcolorpanel(this);
    Panel3->setObjectName("Panel3");
    // Both panels share one handler, so each callback passes its own panel to say which colour is
    // edited.
    Panel2->doubleclicked = [this] { Panel2DblClick(Panel2); };
    Panel3->doubleclicked = [this] { Panel2DblClick(Panel3); };
    Edit3 = edit(this, "Edit3", kfDecimal);
    CheckBox1 = new QCheckBox(w("Видим"_w), this);
    CheckBox1->setObjectName("CheckBox1");
    auto *common = new QFormLayout;
    common->addRow(w("Цвят за екран"_w), Panel2);
    common->addRow(w("Цвят за плотер"_w), Panel3);
    common->addRow(w("Дебелина"_w), Edit3);
    common->addRow(QString(), CheckBox1);

    pages_ = new QStackedWidget(this);
    tbuz = page(pages_, "tbuz");
    Edit7 = edit(tbuz, "Edit7", kfDecimal);
    auto *signs = new QFormLayout(tbuz);
    signs->addRow(w("Размер"_w), Edit7);

    tbtext = page(pages_, "tbtext");
    ComboBox1 = new QComboBox(tbtext);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->setEditable(true);
    // These are suggestions only: the box is editable, so other text can be typed and it is left
    // to validate to judge it.
    ComboBox1->addItems({"1", "2", "3", "4"});
    ComboBox1->setMaximumWidth(90);
    Edit9 = edit(tbtext, "Edit9", kfDecimal);
    Edit10 = edit(tbtext, "Edit10", kfDecimal);
    Edit11 = edit(tbtext, "Edit11", kfDecimal);
    auto *texts = new QFormLayout(tbtext);
    texts->addRow(w("Шрифт(1-4)"_w), ComboBox1);
    texts->addRow(w("Височина"_w), Edit9);
    texts->addRow(w("Ширина"_w), Edit10);
    texts->addRow(w("Наклон"_w), Edit11);

    // This page stays empty because kind 3 uses just the common fields above the stack, among them
    // the check box.
    tbline = page(pages_, "tbline");

    tbdrob = page(pages_, "tbdrob");
    Edit1 = edit(tbdrob, "Edit1", kfDigit);
    Edit2 = edit(tbdrob, "Edit2", kfDigit);
    Edit4 = edit(tbdrob, "Edit4", kfDigit);
    auto *drobs = new QFormLayout(tbdrob);
    drobs->addRow(w("№ текст числител"_w), Edit1);
    drobs->addRow(w("№ текст знаменател"_w), Edit2);
    drobs->addRow(w("№  тип линия"_w), Edit4);

    Button1 = new QPushButton(w("ОК"_w), this);
    Button1->setObjectName("Button1");
    Button1->setDefault(true);
    Button2 = new QPushButton(w("ИЗХОД"_w), this);
    Button2->setObjectName("Button2");
    // OK goes through Button1Click rather than straight to accept, so the dialog stays open when a
    // value is refused.
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label12);
    layout->addLayout(common);
    layout->addWidget(pages_);
    layout->addStretch();
    layout->addLayout(buttons);

    // The kind's page shows at once; an unknown kind shows none.
    switch (kind) {
    case 1:
        pages_->setCurrentWidget(tbuz);
        break;
    case 2:
        pages_->setCurrentWidget(tbtext);
        break;
    case 3:
        pages_->setCurrentWidget(tbline);
        break;
    case 10:
        pages_->setCurrentWidget(tbdrob);
        break;
    default:
        // A stacked widget makes its first added page current by itself, so without hiding the
        // stack an unknown kind would show the size field of tbuz.
        pages_->hide();
        break;
    }
    CheckBox1->setEnabled(false);
    // This has to come last, since it writes to widgets of all the pages and sets the state of the
    // check box and the OK button.
    FormShow();
}

void Tfgraphparams::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (shown_)
        return;
    // Show events can come again, for instance after hiding; the flag keeps a later one from
    // moving a dialog the user has placed elsewhere.
    shown_ = true;
    // Centred on the desktop; the placement is not kept.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void Tfgraphparams::FormShow()
{
    params_.getproperties();
    const tgraphvalues v = params_.setproperties();
    setWindowTitle(
        fromwin(params_.caption().empty() ? std::string("Редакция на параметри"_w) : params_.caption()));
    Label12->setText(fromwin(params_.label()));
    Panel2->setcolor(v.color);
    Panel3->setcolor(v.plotcolor);
    for (int f = gfthickness; f < gffieldcount; ++f) {
        const auto field = tgraphfield(f);
        // These two have no line edit: the check box is set further down, and the font sits in a
        // combo box, which the cast below must not receive.
        if (field == gfvisible || field == gffont)
            continue;
        if (auto *e = static_cast<QLineEdit *>(control(field)))
            e->setText(fromwin(v.texts[field]));
    }
    const int font = ComboBox1->findText(fromwin(v.texts[gffont]));
    ComboBox1->setCurrentIndex(v.texts[gffont].empty() ? -1 : font);
    // In an editable box the typed text is separate from the chosen item, so an empty font needs
    // the text cleared as well as the index.
    if (v.texts[gffont].empty())
        ComboBox1->clearEditText();
    // The visible box means something for line types only, and only when they agree.
    const bool lines = params_.kind() == 3;
    CheckBox1->setEnabled(lines && params_.shared(gfvisible));
    CheckBox1->setChecked(lines && v.visible);
    // Without entries nothing can be written.
    Button1->setEnabled(!params_.selected().empty());
}

// Gives the widget that holds a field's text, or null for a field without one, such as gfvisible.
// Button1Click uses the result for a rejected field without a null test, so each field that
// validate can report needs a case here.
QWidget *Tfgraphparams::control(tgraphfield field) const
{
    switch (field) {
    case gfthickness:
        return Edit3;
    case gfsize:
        return Edit7;
    case gffont:
        return ComboBox1;
    case gfheight:
        return Edit9;
    case gfwidth:
        return Edit10;
    case gfslant:
        return Edit11;
    case gfnumtype:
        return Edit1;
    case gfdentype:
        return Edit2;
    case gflinetype:
        return Edit4;
    default:
        return nullptr;
    }
}

// Reads the fields of the hidden pages too; those still hold what FormShow put there. The font is
// taken from the box's text and not its index, so a typed value counts.
tgraphvalues Tfgraphparams::values() const
{
    tgraphvalues v;
    v.color = Panel2->color();
    v.plotcolor = Panel3->color();
    for (int f = gfthickness; f < gffieldcount; ++f) {
        const auto field = tgraphfield(f);
        if (field == gfvisible)
            continue;
        if (field == gffont)
            v.texts[field] = towin(ComboBox1->currentText());
        else if (auto *e = static_cast<QLineEdit *>(control(field)))
            v.texts[field] = towin(e->text());
    }
    v.visible = CheckBox1->isChecked();
    return v;
}

void Tfgraphparams::Button1Click()
{
    const tgraphvalues v = values();
    std::string message;
    const tgraphfield bad = params_.validate(v, message);
    // gffieldcount is one past the last field and stands here for "nothing wrong"; any other
    // answer names the first widget to correct.
    if (bad != gffieldcount) {
        showmsgdlg(message, mtError, mbOK, 0);
        QWidget *field = control(bad);
        field->setFocus();
        // The refused text is selected so that typing replaces it. The widget may be a line edit
        // or the font box, whose text lies in an inner line edit, hence the two casts.
        if (auto *e = qobject_cast<QLineEdit *>(field))
            e->selectAll();
        else if (auto *c = qobject_cast<QComboBox *>(field); c && c->lineEdit())
            c->lineEdit()->selectAll();
        return;
    }
    params_.setvalues(v);
    accept();
}

void Tfgraphparams::Panel2DblClick(tcolorpanel *panel)
{
    tcolor color = panel->color();
    // When editcolor returns false the panel keeps its colour, -1 included. Otherwise -1 is stored
    // as 0, so a hatched panel confirmed with -1 unchanged turns into a plain fill of colour 0.
    if (editcolor(this, color))
        panel->setcolor(color == -1 ? 0 : color);
}

// The pages "Общи", "Видимости" and "Картни листове" of the options dialog:
// the widgets over tgeneralvalues. Nothing is taken before apply, apart from
// the scale the dialog's caption shows and the plan-square grid that
// " Гнерация на мрежата" adds to the map file at once.
#include "shell/ui/optgeneral.h"

#include "shell/ui/editcolor.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/realcanvas.h"
#include "foundation/ui/codepageqt.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/paint/paint.h"
#include "mapdoc/services/shellsvc.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace
{

// Literals here are UTF-8, while the settings' own strings are in the Windows code page and go
// through fromwin and towin instead; mixing the two garbles Cyrillic. The length is passed along,
// so the view needs no closing zero.
QString u(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The hook lives in a function-local static and is returned by reference, so setcolourdialoghook
// writes the same object that colourdialog later tests and calls.
tcolourdialoghook &colourhook()
{
    static tcolourdialoghook hook;
    return hook;
}

// An installed hook replaces editcolor entirely. Either way the colour comes back through the
// reference, and false tells the caller to leave its own value alone.
bool colourdialog(QWidget &parent, tcolor &colour)
{
    if (colourhook())
        return colourhook()(parent, colour);
    return editcolor(&parent, colour);
}

// A tcolor keeps red in its lowest byte, then green, then blue, the reverse of the #rrggbb order a
// style sheet expects. For 0xFF8040 the three shifts give red 0x40, green 0x80 and blue 0xFF, so
// the name is "#4080ff".
QString colourname(tcolor colour)
{
    return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF)).name();
}

// Enter in the scale edit moves on to the next field and goes no further.
class tentermoves : public QObject
{
  public:
    // Being a child of the object passed as parent, the filter is deleted with it and needs no
    // other owner.
    tentermoves(QObject *parent, QWidget *next) : QObject(parent), next_(next) {}

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // Moving the focus makes the line edit emit editingFinished, so scaleexit still
                // takes the typed scale although the edit itself never sees the key.
                next_->setFocus();
                // Returning true swallows the key press; passed on, Enter would also reach the
                // dialog and could press its default button.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    // Not owned. It has to live as long as the watched edit, which holds here because both edits
    // are children of the same page.
    QWidget *next_;
};

QLineEdit *edit(QWidget *parent, const char *name, int width)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setAlignment(Qt::AlignRight);
    e->setFixedWidth(width);
    return e;
}

// A box of a group, set in under the group's own box.
QLayout *indented(QCheckBox *box)
{
    // The row has no parent yet; the addLayout call in visibilitypage takes it over.
    auto *row = new QHBoxLayout;
    row->addSpacing(20);
    row->addWidget(box);
    return row;
}

} // namespace

void setcolourdialoghook(tcolourdialoghook hook)
{
    // An empty hook brings editcolor back, since colourdialog tests the hook before each call.
    colourhook() = std::move(hook);
}

// The way in to the colour choice for code outside this file, so that an installed hook serves
// those callers too.
bool optionscolour(QWidget &parent, tcolor &colour)
{
    return colourdialog(parent, colour);
}

// The context is kept by reference and must outlive this object. No widget exists until pages has
// run, so fill, values, validate and apply may be called only after it.
toptiongeneralpages::toptiongeneralpages(toptionscontext &context) : context_(context) {}

QCheckBox *toptiongeneralpages::box(QWidget *parent, const char *name, std::string_view caption)
{
    auto *b = new QCheckBox(u(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

std::vector<std::pair<QString, QWidget *>> toptiongeneralpages::pages(QWidget *parent)
{
    // This page is built first because it creates scale_, which the connection below uses as its
    // context object, and because the lambda compares the current tab with this pointer.
    QWidget *general = generalpage(parent);
    // The order of the pairs is the order in which the pages are handed to the dialog.
    std::vector<std::pair<QString, QWidget *>> made = {{u("Общи"), general},
                                                       {u("Видимости"), visibilitypage(parent)},
                                                       {u("Картни листове"), sheetspage(parent)}};
    // Coming back to "Общи" shows the scale "Схема" may have set meanwhile;
    // a scale typed here and not yet left stays.
    if (auto *tabs = qobject_cast<QTabWidget *>(parent))
        QObject::connect(tabs, &QTabWidget::currentChanged, scale_, [this, tabs, general](int index) {
            // The modified flag tells typing from text set by the program: setText leaves it off,
            // a keystroke sets it, and scaleexit clears it once the scale is taken. A refused
            // entry keeps the flag, so it is still there to correct after a change of tabs.
            if (tabs->widget(index) == general && !scale_->isModified())
                scale_->setText(u(scaletext(context_.scale)));
        });
    return made;
}

QWidget *toptiongeneralpages::generalpage(QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setObjectName("TabSheet1");
    auto *top = new QGridLayout;
    scale_ = edit(page, "Edit1", 90);
    undo_ = edit(page, "undo", 60);
    auto *scalelabel = new QLabel(u("&Мащаб:"), page);
    scalelabel->setBuddy(scale_);
    top->addWidget(scalelabel, 0, 0);
    top->addWidget(scale_, 0, 1);
    top->addWidget(new QLabel(u("Брой Undo"), page), 0, 2, Qt::AlignRight);
    top->addWidget(undo_, 0, 3);
    secondclick_ = box(page, "dragwindow", "Прозорец и движение на второ чукване");
    loadlastfile_ = box(page, "loadlastfile", "Зареждане на последния файл");
    top->addWidget(secondclick_, 1, 0, 1, 4);
    top->addWidget(loadlastfile_, 2, 0, 1, 4);
    datadir_ = new QLineEdit(page);
    datadir_->setObjectName("datadir");
    top->addWidget(new QLabel(u("Директория с данни"), page), 3, 0);
    top->addWidget(datadir_, 3, 1, 1, 3);
    top->setColumnStretch(4, 1);
    // The filter needs both edits, so it can be installed only after undo_ has been made.
    scale_->installEventFilter(new tentermoves(scale_, undo_));
    // With scale_ as the context object the connection ends when the edit is destroyed, so the
    // lambda is not called after that.
    QObject::connect(scale_, &QLineEdit::editingFinished, scale_, [this] { scaleexit(); });

    auto *tolerances = new QGroupBox(u("Допуски"), page);
    auto *tg = new QGridLayout(tolerances);
    // Each row holds a reference to a member pointer, so the loop below both builds the widget and
    // stores it in the right member. A new tolerance needs a row here and its lines in fill,
    // values and fieldof.
    const struct {
        QLineEdit *&field;
        const char *name;
        const char *caption;
        const char *unit;
    } rows[] = {
        {dopusk_, "dopusk", "Отворени подотдели", "м."},
        {dopuskednakvi_, "dopuskednakvi", "Отдалечени контури", "м."},
        {maxarea_, "maxarea", "Максимална площ на подотдел", "xa"},
        {mincrossarea_, "mincrossarea", "Мимимална площ на  застъпване", "кв.м."},
        {closepoints_, "closepoints", "Близки точки", "м."},
        {mincrossareaimot_, "mincrossareaimot", "Мимимална площ на  застъпване с имот", "кв.м."},
        {naturaarea_, "naturaminarea", "Мимимална площ за Натура 2000", "кв.м."},
        {naturapercent_, "naturaminpercent", "Мимимален процент за Натура 2000", "%"},
    };
    int row = 0;
    for (const auto &r : rows) {
        r.field = edit(tolerances, r.name, 70);
        tg->addWidget(new QLabel(u(r.caption), tolerances), row, 0);
        tg->addWidget(r.field, row, 1);
        // The row number moves on in the last of the three cells, so label, edit and unit share
        // one line of the grid.
        tg->addWidget(new QLabel(u(r.unit), tolerances), row++, 2);
    }

    auto *colours = new QGroupBox(u("Цветове"), page);
    auto *cg = new QGridLayout(colours);
    // Captions, names, swatches_ and colours_ are matched by position alone. The arrays are sized
    // by gccount, so a new colour without its two strings would leave null pointers, which u and
    // the object name cannot take.
    const std::array<const char *, gccount> captions = {"Избран елемент", "Указан елемент", "Фон на екрана",
                                                        "Граници на подотдели", "Граници на имоти"};
    const std::array<const char *, gccount> names = {"redcolor", "pointedcolor", "scrcolor", "boundcolor",
                                                     "imotboundcolor"};
    for (int i = 0; i < gccount; ++i) {
        auto *swatch = new QPushButton(colours);
        swatch->setObjectName(QString::fromLatin1(names[size_t(i)]));
        swatch->setFixedSize(40, 20);
        swatches_[size_t(i)] = swatch;
        cg->addWidget(swatch, i, 0);
        cg->addWidget(new QLabel(u(captions[size_t(i)]), colours), i, 1);
        // The index is captured by value, because the loop variable is gone by the time a swatch
        // is clicked.
        QObject::connect(swatch, &QPushButton::clicked, swatch, [this, i] { editcolour(i); });
    }
    cg->setRowStretch(gccount, 1);

    auto *groups = new QHBoxLayout;
    groups->addWidget(tolerances);
    groups->addWidget(colours);
    auto *layout = new QVBoxLayout(page);
    layout->addLayout(top);
    layout->addLayout(groups);
    layout->addStretch(1);
    return page;
}

QWidget *toptiongeneralpages::visibilitypage(QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setObjectName("TabSheet7");

    auto *labels = new QGroupBox(u("Надписи"), page);
    auto *lg = new QVBoxLayout(labels);
    plotasdrob_ = box(labels, "plotasdrob", "Площ на подотдел");
    plototdelasdrob_ = box(labels, "plototdelasdrob", "Площ на отдел");
    plotnomerb_ = box(labels, "plotnomerb", "Номер на подотдел");
    plototdelnomerb_ = box(labels, "plototdelnomerb", "Номер на отдел");
    plotnomers_ = box(labels, "plotnomers", "Номера на имоти");
    // The setting is the position in this list, from 0 for "ОКЕ" to 3 for "Р.И". Reordering the
    // items would change the meaning of values already stored.
    plotokenomer_ = new QComboBox(labels);
    plotokenomer_->setObjectName("plotokenomer");
    for (const char *item : {"ОКЕ", "44", "КВС", "Р.И"})
        plotokenomer_->addItem(u(item));
    for (QWidget *w : std::initializer_list<QWidget *>{plotasdrob_, plototdelasdrob_, plotnomerb_,
                                                       plototdelnomerb_, plotnomers_, plotokenomer_})
        lg->addWidget(w);

    auto *levels = new QGroupBox(u("Нива"), page);
    auto *vg = new QVBoxLayout(levels);
    // Box b stands for levels[b] of the values, so the captions must keep this order, and there
    // must be one for each of the drawlevelboxes.
    const std::array<const char *, drawlevelboxes> levelcaptions = {
        "Линии неграници",           "Граници на подотдели",    "Граници на отдели",
        "Граници на горски фонд",    "Граници на ловни райони", "Граници на ловища",
        "Граници на ловни територии"};
    for (int b = 0; b < drawlevelboxes; ++b) {
        // Gives the object names "level0", "level1" and so on; box copies the text, so the
        // temporary string may go at the end of the pass.
        const std::string name = "level" + std::to_string(b);
        levels_[size_t(b)] = box(levels, name.c_str(), levelcaptions[size_t(b)]);
        vg->addWidget(levels_[size_t(b)]);
    }

    auto *elements = new QGroupBox(u("Елементи"), page);
    auto *eg = new QVBoxLayout(elements);
    eg->setSpacing(2);
    forest_ = box(elements, "forestvisible", "Лесоустройство");
    plotlinesb_ = box(elements, "plotlinesb", "Линии");
    plottextsb_ = box(elements, "plottextsb", "Текст");
    Plotpoints_ = box(elements, "Plotpoints", "Подробни точки");
    plotuzsb_ = box(elements, "plotuzsb", "Усл. знаци");
    plotdrobsb_ = box(elements, "plotdrobsb", "Дроби");
    plotlabel_ = box(elements, "plotlabel", "Етикет");
    cadastre_ = box(elements, "cadastreisvisible", "Кадастър");
    masivi_ = box(elements, "masivi", "Масиви");
    imoti_ = box(elements, "imoti", "Имоти");
    sgradi_ = box(elements, "sgradi", "Сгради");
    sloyleso_ = box(elements, "sloyleso", "Слой Лесо");
    cadlines_ = box(elements, "plotlinesc", "Линии");
    cadtext_ = box(elements, "plottextsc", "Текст");
    caduz_ = box(elements, "plotuzsc", "условни знаци");
    lov_ = box(elements, "lovisvisible", "Лов");
    lovlines_ = box(elements, "lovlines", "Линии");
    lovtext_ = box(elements, "lovtext", "текст");
    lovuz_ = box(elements, "lovuz", "условни знаци");
    rasters_ = box(elements, "rasterisvisible", "Растери");
    // The four main boxes stand in the order shown, each followed by its own indented children;
    // rasters_ has none. The grouping is one of layout: nothing here ticks or disables the
    // children when the main box changes.
    for (QCheckBox *parentbox : {forest_, cadastre_, lov_, rasters_}) {
        eg->addWidget(parentbox);
        const std::vector<QCheckBox *> children =
            parentbox == forest_ ? std::vector<QCheckBox *>{plotlinesb_, plottextsb_, Plotpoints_,
                                                            plotuzsb_,   plotdrobsb_, plotlabel_}
            : parentbox == cadastre_
                ? std::vector<QCheckBox *>{masivi_, imoti_, sgradi_, sloyleso_, cadlines_, cadtext_, caduz_}
            : parentbox == lov_ ? std::vector<QCheckBox *>{lovlines_, lovtext_, lovuz_}
                                : std::vector<QCheckBox *>{};
        for (QCheckBox *child : children)
            eg->addLayout(indented(child));
    }
    // One setting behind both boxes: they move together.
    for (auto [a, b] :
         {std::pair{cadlines_, lovlines_}, std::pair{cadtext_, lovtext_}, std::pair{caduz_, lovuz_}}) {
        // The two connections do not chase each other, because toggled is emitted only on a real
        // change. Ticking a ticks b, b then asks a to be ticked, a already is, and the exchange
        // stops there.
        QObject::connect(a, &QCheckBox::toggled, b, &QCheckBox::setChecked);
        QObject::connect(b, &QCheckBox::toggled, a, &QCheckBox::setChecked);
    }
    eg->addStretch(1);

    auto *others = new QGroupBox(u("Други"), page);
    auto *og = new QVBoxLayout(others);
    thinlines_ = box(others, "thinlines", "Тънки линии на екрана");
    plotnet_ = box(others, "plotnet", "Планквадратна мрежа");
    fullcoord_ = box(others, "fullcoord", "Пълни координати");
    masscr_ = box(others, "masscr", "Генерализация");
    drawfilebox_ = box(others, "drawfilebox", "чертане на прозореца на файла");
    plotel_ = box(others, "plotel", "линиите на ел.проводи");
    fillcurcontur_ = box(others, "fillcurcontur", "Запълване на тек, кунтур");
    generate_ = new QPushButton(u(" Гнерация на мрежата"), others);
    generate_->setObjectName("SpeedButton3");
    // Without a map there is nothing to add a grid to.
    generate_->setEnabled(context_.map != nullptr);
    QObject::connect(generate_, &QPushButton::clicked, generate_, [this] { SpeedButton3Click(); });
    for (QWidget *w : std::initializer_list<QWidget *>{thinlines_, plotnet_, fullcoord_, masscr_,
                                                       drawfilebox_, plotel_, fillcurcontur_, generate_})
        og->addWidget(w);

    auto *left = new QVBoxLayout;
    left->addWidget(labels);
    left->addWidget(levels);
    left->addStretch(1);
    auto *right = new QVBoxLayout;
    right->addWidget(others);
    right->addStretch(1);
    auto *layout = new QHBoxLayout(page);
    layout->addLayout(left);
    layout->addWidget(elements);
    layout->addLayout(right);
    return page;
}

QWidget *toptiongeneralpages::sheetspage(QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setObjectName("TabSheet9");
    zonelabel_ = new QLabel(u("Зона"), page);
    zone_ = new QComboBox(page);
    zone_->setObjectName("zone");
    // The combo's index is the index into sheetzones, and that number is what fill sets and values
    // returns.
    for (std::string_view z : sheetzones)
        zone_->addItem(u(z));
    // The zone belongs to a map file.
    zonelabel_->setVisible(context_.map != nullptr);
    // The combo is hidden rather than left out, so fill and values can use it without asking
    // whether there is a map.
    zone_->setVisible(context_.map != nullptr);
    frames_ = new QListWidget(page);
    frames_->setObjectName("frames");
    // Row i of the list belongs to sheetframes[i]. Both fill and values rely on this, so the list
    // must not be sorted or filtered.
    for (const tsheetframe &f : sheetframes) {
        auto *item = new QListWidgetItem(u(f.caption), frames_);
        // Leaving out the selectable flag means a row can be ticked but not highlighted, so the
        // tick is the one state a row shows.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    frames_->setFixedWidth(160);
    frames_->setSpacing(1);
    plotiseknet_ = box(page, "plotiseknet", "Мрежата на ИСЕК");
    // Nothing reads it.
    QCheckBox *plotframes = box(page, "plotframes", "чертане на рамките на плотер/принтер");
    plotframes->setEnabled(false);

    auto *zonerow = new QHBoxLayout;
    zonerow->addWidget(zonelabel_);
    zonerow->addWidget(zone_);
    zonerow->addStretch(1);
    auto *layout = new QVBoxLayout(page);
    layout->addLayout(zonerow);
    layout->addWidget(new QLabel(u("Картни листове"), page));
    layout->addWidget(frames_);
    layout->addWidget(plotiseknet_);
    layout->addWidget(plotframes);
    layout->addStretch(1);
    return page;
}

void toptiongeneralpages::fill()
{
    const tgeneralvalues v = readgeneral(context_.map, context_.scale);
    // The values as read are kept as the base for values(), which overwrites what the widgets
    // hold.
    shown_ = v;
    // The modified flag must be off after filling, since scaleexit, apply and the return to the
    // first tab all take a set flag as a scale typed by the user.
    auto text = [](QLineEdit *e, const std::string &t) {
        e->setText(fromwin(t));
        e->setModified(false);
    };
    text(scale_, v.scale);
    text(undo_, v.undo);
    text(datadir_, v.datadir);
    text(dopusk_, v.dopusk);
    text(dopuskednakvi_, v.dopuskednakvi);
    text(maxarea_, v.maxarea);
    text(mincrossarea_, v.mincrossarea);
    text(closepoints_, v.closepoints);
    text(mincrossareaimot_, v.mincrossareaimot);
    text(naturaarea_, v.naturaarea);
    text(naturapercent_, v.naturapercent);
    secondclick_->setChecked(v.secondclick);
    loadlastfile_->setChecked(v.loadlastfile);
    // The working copy of the colours. The swatches show it and editcolour changes it, while the
    // stored settings wait for apply.
    colours_ = v.colours;
    for (int i = 0; i < gccount; ++i)
        showcolour(i);

    plotasdrob_->setChecked(v.plotasdrob);
    plototdelasdrob_->setChecked(v.plototdelasdrob);
    plotnomerb_->setChecked(v.plotnomerb);
    plototdelnomerb_->setChecked(v.plototdelnomerb);
    plotnomers_->setChecked(v.plotnomers);
    plotokenomer_->setCurrentIndex(v.plotokenomer);
    forest_->setChecked(v.forest);
    plotlinesb_->setChecked(v.plotlinesb);
    plottextsb_->setChecked(v.plottextsb);
    Plotpoints_->setChecked(v.Plotpoints);
    plotuzsb_->setChecked(v.plotuzsb);
    plotdrobsb_->setChecked(v.plotdrobsb);
    plotlabel_->setChecked(v.plotlabel);
    cadastre_->setChecked(v.cadastre);
    masivi_->setChecked(v.masivi);
    imoti_->setChecked(v.imoti);
    sgradi_->setChecked(v.sgradi);
    sloyleso_->setChecked(v.sloyleso);
    // This and the next two boxes also set lovlines_, lovtext_ and lovuz_ through the paired
    // connections, which is why those three have no lines of their own here. Both boxes of a pair
    // start unticked, so they agree even when no change is signalled.
    cadlines_->setChecked(v.cadlines);
    cadtext_->setChecked(v.cadtext);
    caduz_->setChecked(v.caduz);
    lov_->setChecked(v.lov);
    rasters_->setChecked(v.rasters);
    thinlines_->setChecked(v.thinlines);
    plotnet_->setChecked(v.plotnet);
    fullcoord_->setChecked(v.fullcoord);
    masscr_->setChecked(v.masscr);
    drawfilebox_->setChecked(v.drawfilebox);
    plotel_->setChecked(v.plotel);
    fillcurcontur_->setChecked(v.fillcurcontur);
    for (int b = 0; b < drawlevelboxes; ++b)
        levels_[size_t(b)]->setChecked(v.levels[size_t(b)]);

    zone_->setCurrentIndex(v.zone);
    // ramki is a set of bits, one per frame. If the table's first three bits were 1, 2 and 4, a
    // value of 5 would tick the first and third rows and clear the second.
    for (size_t i = 0; i < sheetframes.size(); ++i)
        frames_->item(int(i))->setCheckState((v.ramki & sheetframes[i].bit) ? Qt::Checked : Qt::Unchecked);
    plotiseknet_->setChecked(v.plotiseknet);
}

tgeneralvalues toptiongeneralpages::values() const
{
    // Starting from what was read keeps any value that has no widget on these pages; a fresh
    // object would reset it on OK.
    tgeneralvalues v = shown_;
    // The texts are passed on as typed, without being converted to numbers, so that checkgeneral
    // can judge them and a refusal can point at the field.
    v.scale = towin(scale_->text());
    v.undo = towin(undo_->text());
    v.datadir = towin(datadir_->text());
    v.dopusk = towin(dopusk_->text());
    v.dopuskednakvi = towin(dopuskednakvi_->text());
    v.maxarea = towin(maxarea_->text());
    v.mincrossarea = towin(mincrossarea_->text());
    v.closepoints = towin(closepoints_->text());
    v.mincrossareaimot = towin(mincrossareaimot_->text());
    v.naturaarea = towin(naturaarea_->text());
    v.naturapercent = towin(naturapercent_->text());
    v.secondclick = secondclick_->isChecked();
    v.loadlastfile = loadlastfile_->isChecked();
    v.colours = colours_;

    v.plotasdrob = plotasdrob_->isChecked();
    v.plototdelasdrob = plototdelasdrob_->isChecked();
    v.plotnomerb = plotnomerb_->isChecked();
    v.plototdelnomerb = plototdelnomerb_->isChecked();
    v.plotnomers = plotnomers_->isChecked();
    v.plotokenomer = plotokenomer_->currentIndex();
    v.forest = forest_->isChecked();
    v.plotlinesb = plotlinesb_->isChecked();
    v.plottextsb = plottextsb_->isChecked();
    v.Plotpoints = Plotpoints_->isChecked();
    v.plotuzsb = plotuzsb_->isChecked();
    v.plotdrobsb = plotdrobsb_->isChecked();
    v.plotlabel = plotlabel_->isChecked();
    v.cadastre = cadastre_->isChecked();
    v.masivi = masivi_->isChecked();
    v.imoti = imoti_->isChecked();
    v.sgradi = sgradi_->isChecked();
    v.sloyleso = sloyleso_->isChecked();
    v.cadlines = cadlines_->isChecked();
    v.cadtext = cadtext_->isChecked();
    v.caduz = caduz_->isChecked();
    v.lov = lov_->isChecked();
    v.lovlines = lovlines_->isChecked();
    v.lovtext = lovtext_->isChecked();
    v.lovuz = lovuz_->isChecked();
    v.rasters = rasters_->isChecked();
    v.thinlines = thinlines_->isChecked();
    v.plotnet = plotnet_->isChecked();
    v.fullcoord = fullcoord_->isChecked();
    v.masscr = masscr_->isChecked();
    v.drawfilebox = drawfilebox_->isChecked();
    v.plotel = plotel_->isChecked();
    v.fillcurcontur = fillcurcontur_->isChecked();
    for (int b = 0; b < drawlevelboxes; ++b)
        v.levels[size_t(b)] = levels_[size_t(b)]->isChecked();

    v.zone = zone_->currentIndex();
    // The mask is rebuilt from zero so that an unticked frame loses its bit. With ticks on bits 1
    // and 4 the loop gives 0, then 1, then 5.
    v.ramki = 0;
    for (size_t i = 0; i < sheetframes.size(); ++i)
        if (frames_->item(int(i))->checkState() == Qt::Checked)
            v.ramki |= sheetframes[i].bit;
    v.plotiseknet = plotiseknet_->isChecked();
    return v;
}

// Maps the field named in a refusal to its edit. A value without a case, such as none, gives null,
// so a field that checkgeneral starts to refuse needs a case here if the focus is to land on it.
QLineEdit *toptiongeneralpages::fieldof(tgeneralfield field) const
{
    switch (field) {
    case tgeneralfield::scale:
        return scale_;
    case tgeneralfield::undo:
        return undo_;
    case tgeneralfield::dopusk:
        return dopusk_;
    case tgeneralfield::dopuskednakvi:
        return dopuskednakvi_;
    case tgeneralfield::maxarea:
        return maxarea_;
    case tgeneralfield::mincrossarea:
        return mincrossarea_;
    case tgeneralfield::closepoints:
        return closepoints_;
    case tgeneralfield::mincrossareaimot:
        return mincrossareaimot_;
    case tgeneralfield::naturaarea:
        return naturaarea_;
    case tgeneralfield::naturapercent:
        return naturapercent_;
    default:
        return nullptr;
    }
}

// Checks the very values apply would store. An empty result means they are accepted, and field is
// then left as the caller had it; otherwise the result is the message to show and field is the
// edit it concerns.
QString toptiongeneralpages::validate(QWidget *&field)
{
    const tgeneralrefusal refusal = checkgeneral(values());
    if (refusal.field == tgeneralfield::none)
        return {};
    field = fieldof(refusal.field);
    return fromwin(refusal.message);
}

void toptiongeneralpages::apply()
{
    // The values are gathered while the scale edit still holds the user's text.
    applygeneral(values(), context_.map, context_.nomchanged);
    float scale = 0;
    // Catches a scale that was typed but not yet taken by scaleexit. typedscale returns a message
    // on failure and an empty string on success, so a text it refuses leaves the context's scale
    // as it was.
    if (scale_->isModified() && typedscale(towin(scale_->text()), scale).empty())
        context_.scale = scale;
    // Read back after storing, and after the scale is set, so that a later values() starts from
    // the settings as they now stand.
    shown_ = readgeneral(context_.map, context_.scale);
    scale_->setModified(false);
}

// Takes the scale when the edit is left. Text that typedscale refuses stays in place and still
// marked as modified, so it is not overwritten on a change of tabs and validate sees it on OK.
void toptiongeneralpages::scaleexit()
{
    float scale = 0;
    if (!scale_->isModified() || !typedscale(towin(scale_->text()), scale).empty())
        return;
    // Cleared before the comparison, so that typing the current scale again also counts as taken
    // and the edit can be refreshed later.
    scale_->setModified(false);
    if (scale == context_.scale)
        return;
    // The context is set before the callback runs, so a caption built from it shows the new scale.
    // The callback is optional.
    context_.scale = scale;
    if (context_.captionchanged)
        context_.captionchanged();
}

// The swatch is painted by its style sheet; the gray border keeps it visible when its colour
// matches the dialog's background.
void toptiongeneralpages::showcolour(int which)
{
    swatches_[size_t(which)]->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid gray")
                                                .arg(colourname(colours_[size_t(which)])));
}

void toptiongeneralpages::editcolour(int which)
{
    // The dialog works on a copy, so a cancelled choice changes neither colours_ nor the swatch.
    tcolor colour = colours_[size_t(which)];
    if (!colourdialog(*swatches_[size_t(which)]->window(), colour))
        return;
    colours_[size_t(which)] = colour;
    showcolour(which);
}

void toptiongeneralpages::SpeedButton3Click()
{
    tafile *map = context_.map;
    // The null test comes first, so the question is never asked without a map. Any answer other
    // than yes leaves the map as it is.
    if (!map || showmsgdlg("Желаете ли да генерирам плаквадратната мрежа в текущия файл? "_w, mtConfirmation,
                           mbYesNo, 0) != mrYes)
        return;
    // The canvas covers the whole map, its extents laid over a 100 by 100 device rectangle, so the
    // crosses are not limited to the part now on the screen.
    trealcanvas canvas(nullptr, tdevicerect{0, 0, 100, 100}, map->extents);
    const bool never = false;
    // The crosses are made only while the grid is on; the setting itself is
    // the box's, taken on OK.
    tshellsettings &s = shellsettings();
    // These settings are shared by the program, so the old value is saved and put back on both
    // ways out, after the drawing and in the catch block. Without the second, a failure would
    // leave the grid switched on.
    const bool plotnet = s.plotnet;
    s.plotnet = true;
    // The number of lines before drawing is how the method learns whether crosses were added. With
    // 120 before and 184 after, the map is marked as changed and redrawn; with 120 both times it
    // is not marked.
    const int32_t before = map->linecount();
    try {
        drawgridcrosses(map, never, canvas, 0, mapscale(), map->originx, map->originy);
    } catch (...) {
        s.plotnet = plotnet;
        // The exception goes on to the caller, so the map is not marked as changed and the grid
        // box keeps its tick.
        throw;
    }
    s.plotnet = plotnet;
    if (map->linecount() != before) {
        map->markchanged();
        // A map need not have an owner, and then there is nothing to redraw.
        if (map->owner)
            map->owner->redraw();
    }
    // The grid is part of the map now.
    plotnet_->setChecked(false);
}

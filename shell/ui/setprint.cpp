// The print set-up dialog: a copy of the window's frame edited field by field
// as each edit is left, taken whole on OK or "Разглеждане" once every field
// reads as a number, shown against the current printer's page.
#include "shell/ui/setprint.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/numtext.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/params.h"
#include "foundation/ui/printerpage.h"
#include "mapdoc/document/afile.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>
#include <limits>
#include <string>

namespace
{

// The section name is the key by which placement() finds its entry in the shared list.
constexpr const char *placementsection = "fsetprint";

// A static inside the function is built on first use, so a hook can be set at any time without
// depending on the order in which other statics start.
tprintersetuphook &printerhook()
{
    static tprintersetuphook hook;
    return hook;
}

// Finds the dialog's placement entry in the shared parameter list, or makes it on the first call.
// Later calls get the same object by its section name, so registerprintsetup, showEvent and
// hideEvent all work on one entry. The list may hold objects of other types, hence the checked
// cast.
tformparams &placement()
{
    tcollection &list = paramslist();
    for (int32_t i = 0; i < list.count(); ++i)
        if (auto *p = dynamic_cast<tformparams *>(list.at<tbaseobj>(i));
            p && p->section() == placementsection)
            return *p;
    return *new tformparams(placementsection); // the list owns it
}

// The captions run parallel to the frame's labels array: three lines for each corner or centre,
// upper row first. Index 4 is "Горе Център 2" and belongs to labels[4], so reordering the captions
// would attach the texts to other places on the sheet.
const std::array<std::string_view, framelabelcount> labelkeys = {
    "Горе Ляво 1"_w,   "Горе Ляво 2"_w,  "Горе Ляво 3"_w,   "Горе Център 1"_w, "Горе Център 2"_w,
    "Горе Център 3"_w, "Горе Дясно 1"_w, "Горе Дясно 2"_w,  "Горе Дясно 3"_w,  "Долу Ляво 1"_w,
    "Долу Ляво 2"_w,   "Долу Ляво 3"_w,  "Долу Център 1"_w, "Долу Център 2"_w, "Долу Център 3"_w,
    "Долу Дясно 1"_w,  "Долу Дясно 2"_w, "Долу Дясно 3"_w,
};

QString shown(double value, int decimals)
{
    return QString::fromStdString(doubletostr(value, 0, decimals));
}

// A number as typed, with "." or "," before its decimals.
bool typednumber(const QLineEdit &field, double &value)
{
    // Both marks become the separator the parser expects, so "12,5" and "12.5" read alike. The
    // value is written only on success; a refused text leaves the caller's variable alone.
    std::string text = towin(field.text());
    for (char &c : text)
        if (c == '.' || c == ',')
            c = formatsettings.decimalseparator;
    // NaN serves as the fallback because no number a user types can equal it, whereas 0 or -1
    // would be mistaken for real input.
    const double v = safestrtodouble(text, std::numeric_limits<double>::quiet_NaN());
    if (std::isnan(v))
        return false;
    value = v;
    return true;
}

// A number that a single holds, as the box and the margins are kept.
bool typedsingle(const QLineEdit &field, float &value)
{
    // The range is checked while the value is still a double: 1e39 parses well but lies beyond the
    // largest float, about 3.4e38, and the conversion must not be reached with it.
    double v = 0;
    if (!typednumber(field, v) || std::fabs(v) > std::numeric_limits<float>::max())
        return false;
    value = float(v);
    return true;
}

bool typedinteger(const QLineEdit &field, int32_t &value)
{
    // For "12" both calls give 12 and the value is taken; for "x" they give 0 and 1, differ, and
    // the text is refused. A typed 0 gives 0 twice, so it still counts as a number.
    const std::string text = trimblanks(towin(field.text()));
    // Two fallbacks tell a typed value from a refused one.
    const int32_t a = safestrtoint(text, 0), b = safestrtoint(text, 1);
    if (a != b)
        return false;
    value = a;
    return true;
}

// Focus is set after the message box has closed, so the user lands back in the refused field with
// its text selected for retyping. Callers must return without taking the value.
void refuse(QLineEdit &field, const std::string &message)
{
    showmsgdlg(message, mtError, mbOK, 0);
    field.setFocus();
    field.selectAll();
}

// The typed text goes through towin first, so that it is in the same encoding as the _w literals
// it is joined to.
void notanumber(QLineEdit &field, bool integer)
{
    refuse(field, "'" + towin(field.text()) +
                      std::string(integer ? "' не е правилно цяло число."_w : "' не е правилно число."_w));
}

// One text for both places that test the scale, scaleexit and takevalues.
const std::string &badscale()
{
    static const std::string text("Мащабът трябва да е по-голям от 0."_w);
    return text;
}

// The paint rectangle of the current printer in centimetres.
void pagesize(double &width, double &height)
{
    // The printer's sizes come in millimetres and the dialog compares centimetres: 210 becomes 21.
    // The caps are asked for anew on each call, because the printer or its orientation may have
    // changed since the last one.
    const tprintercaps caps = printercaps(currentprinter());
    width = caps.horzsize / 10;
    height = caps.vertsize / 10;
}

// Red marks a need greater than the page; a frame that fits exactly stays black. Both numbers must
// be in centimetres. The comparison uses the full value, not the one decimal shown, so a need of
// 21.04 on a page of 21 reads "21.0" in red.
void showneed(QLabel &label, double need, double page)
{
    label.setText(shown(need, 1));
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, need > page ? Qt::red : Qt::black);
    label.setPalette(palette);
}

} // namespace

void setprintersetuphook(tprintersetuphook hook)
{
    printerhook() = std::move(hook);
}

// A hook replaces the platform dialog completely, and its answer is returned as it is. Otherwise
// the dialog works directly on the printer passed in, not on a copy.
bool printersetupdialog(QWidget &parent, QPrinter &printer)
{
    if (printerhook())
        return printerhook()(parent, printer);
    QPrintDialog dialog(&printer, &parent);
    dialog.setOptions(QAbstractPrintDialog::PrintShowPageSize);
    // The button box is looked up among the dialog's children, and both pointers are tested
    // because a platform's print dialog need not be built from these widgets. Without them the
    // caption simply stays as it was.
    dialog.setWindowTitle(fromwin("Настройка на принтера"_w));
    // Set-up only: nothing is printed from here.
    if (auto *buttons = dialog.findChild<QDialogButtonBox *>())
        if (QPushButton *ok = buttons->button(QDialogButtonBox::Ok))
            ok->setText(QStringLiteral("OK"));
    return dialog.exec() == QDialog::Accepted;
}

// Makes a right-aligned number field with the given object name. The dialog is its first parent; a
// layout set on a group box later moves it under that box.
QLineEdit *TprintDlg::edit(const char *name, int width)
{
    auto *field = new QLineEdit(this);
    field->setObjectName(QString::fromLatin1(name));
    field->setAlignment(Qt::AlignRight);
    field->setMaximumWidth(width);
    return field;
}

// The frame is held by reference and written when the dialog takes its values, so it must outlive
// the dialog. The copy is filled before any widget is built because the label table reads its
// texts from it, and showframe comes last because it writes to nearly all the fields.
TprintDlg::TprintDlg(QWidget *owner, tafile *map, bool loop, tmapframe &frame)
    : QDialog(owner), frame_(frame), map_(map)
{
    setObjectName("printDlg");
    setWindowTitle(fromwin("Настойка на Принтера"_w));
    copy_.InitCopy(frame);

    auto label = [this](std::string_view text) { return new QLabel(fromwin(text), this); };
    auto *left = new QGridLayout;
    int row = 0;
    kind_ = new QComboBox(this);
    kind_->setObjectName("frametype");
    // Kinds are added in the order of frametypes, so the combo box index is the frame's type
    // number; showframe, kindchange and takevalues rely on that.
    for (std::string_view kind : frametypes)
        kind_->addItem(fromwin(kind));
    left->addWidget(label("Рамка"_w), row, 0);
    left->addWidget(kind_, row++, 1);
    scale_ = edit("scale");
    left->addWidget(label("Мащаб"_w), row, 0);
    left->addWidget(scale_, row++, 1);
    sheet_ = edit("sheetnumber");
    left->addWidget(label("Номер на картен лист"_w), row, 0);
    left->addWidget(sheet_, row++, 1);
    // Nothing reads it.
    QLineEdit *section = edit("sectionheight");
    section->setEnabled(false);
    left->addWidget(label("Височина на сечението"_w), row, 0);
    left->addWidget(section, row++, 1);

    auto *window = new QGroupBox(fromwin("Прозорец"_w), this);
    auto *wg = new QGridLayout(window);
    xmin_ = edit("xmin", 100);
    ymin_ = edit("ymin", 100);
    xmax_ = edit("xmax", 100);
    ymax_ = edit("ymax", 100);
    boxwidth_ = edit("boxwidth");
    boxheight_ = edit("boxheight");
    wg->addWidget(label("Xmin"), 0, 0);
    wg->addWidget(xmin_, 0, 1);
    wg->addWidget(label("Ymin"), 0, 2);
    wg->addWidget(ymin_, 0, 3);
    wg->addWidget(label("Xmax"), 1, 0);
    wg->addWidget(xmax_, 1, 1);
    wg->addWidget(label("Ymax"), 1, 2);
    wg->addWidget(ymax_, 1, 3);
    wg->addWidget(label("Ширина"_w), 2, 0);
    wg->addWidget(boxwidth_, 2, 1);
    wg->addWidget(label("Дължина"_w), 2, 2);
    wg->addWidget(boxheight_, 2, 3);
    framebutton_ = new QPushButton(fromwin("Рамка"_w), window);
    framebutton_->setObjectName("Button3");
    // The box by two corners can be asked for only when the caller passes loop as true.
    framebutton_->setEnabled(loop);
    auto *move = new QPushButton(fromwin("Движение"_w), window);
    move->setObjectName("Button6");
    wg->addWidget(framebutton_, 3, 1);
    wg->addWidget(move, 3, 3);
    left->addWidget(window, row++, 0, 1, 2);

    auto *paper = new QGroupBox(fromwin("Размер на листа-необходим"_w), this);
    auto *pg = new QGridLayout(paper);
    pagewidth_ = edit("pagewidth");
    pageheight_ = edit("pageheight");
    pagewidth_->setReadOnly(true);
    pageheight_->setReadOnly(true);
    needwidth_ = new QLabel(paper);
    needwidth_->setObjectName("needwidth");
    needheight_ = new QLabel(paper);
    needheight_->setObjectName("needheight");
    pg->addWidget(label("Ширина"_w), 0, 0);
    pg->addWidget(pagewidth_, 0, 1);
    pg->addWidget(needwidth_, 0, 2);
    pg->addWidget(label("Дължина"_w), 1, 0);
    pg->addWidget(pageheight_, 1, 1);
    pg->addWidget(needheight_, 1, 2);
    left->addWidget(paper, row++, 0, 1, 2);

    marginx_ = edit("marginx");
    marginy_ = edit("marginy");
    left->addWidget(label("Поле по X"_w), row, 0);
    left->addWidget(marginx_, row++, 1);
    left->addWidget(label("Поле по Y"_w), row, 0);
    left->addWidget(marginy_, row++, 1);
    centre_ = new QCheckBox(fromwin("Центриране"_w), this);
    centre_->setObjectName("centre");
    left->addWidget(centre_, row++, 0, 1, 2);

    auto *orientation = new QGroupBox(fromwin("Ориентация"_w), this);
    auto *og = new QHBoxLayout(orientation);
    portrait_ = new QRadioButton(fromwin("Портрет"_w), orientation);
    portrait_->setObjectName("portrait");
    landscape_ = new QRadioButton(fromwin("Пейзаж"_w), orientation);
    landscape_->setObjectName("landscape");
    og->addWidget(portrait_);
    og->addWidget(landscape_);
    left->addWidget(orientation, row++, 0, 1, 2);

    labels_ = new QTableWidget(framelabelcount, 2, this);
    labels_->setObjectName("labels");
    labels_->horizontalHeader()->hide();
    labels_->verticalHeader()->hide();
    labels_->horizontalHeader()->setStretchLastSection(true);
    for (int i = 0; i < framelabelcount; ++i) {
        auto *key = new QTableWidgetItem(fromwin(labelkeys[size_t(i)]));
        // Enabled alone, without the editable and selectable flags, keeps the caption column fixed
        // while the text beside it can be edited.
        key->setFlags(Qt::ItemIsEnabled);
        labels_->setItem(i, 0, key);
        labels_->setItem(i, 1, new QTableWidgetItem(fromwin(copy_.labels[size_t(i)])));
    }
    // The first column is sized from the caption at index 4 plus a space and 8 pixels, measured in
    // the table's own font; the second column stretches over the rest.
    labels_->setColumnWidth(
        0, QFontMetrics(labels_->font()).horizontalAdvance(fromwin(std::string(labelkeys[4]) + " ")) + 8);
    labels_->setMinimumWidth(360);

    auto button = [this](std::string_view caption, const char *name) {
        auto *b = new QPushButton(fromwin(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    QPushButton *ok = button("OK", "OKBtn");
    ok->setDefault(true);
    QPushButton *cancel = button("Отказ"_w, "CancelBtn");
    QPushButton *preview = button("Разглеждане"_w, "Button4");
    QPushButton *whole = button("Цял"_w, "Button2");
    QPushButton *printer = button("Принтер"_w, "Button1");
    generate_ = button("Генерация"_w, "Button5");
    // Button5Click draws into the map file, so without one the button stays disabled.
    generate_->setEnabled(map_ != nullptr);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {printer, whole, generate_, preview})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto *columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addWidget(labels_, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &TprintDlg::OKBtnClick);
    connect(cancel, &QPushButton::clicked, this, &TprintDlg::reject);
    connect(framebutton_, &QPushButton::clicked, this, &TprintDlg::Button3Click);
    connect(move, &QPushButton::clicked, this, &TprintDlg::Button6Click);
    connect(preview, &QPushButton::clicked, this, &TprintDlg::Button4Click);
    connect(whole, &QPushButton::clicked, this, &TprintDlg::Button2Click);
    connect(printer, &QPushButton::clicked, this, &TprintDlg::Button1Click);
    connect(generate_, &QPushButton::clicked, this, &TprintDlg::Button5Click);
    connect(portrait_, &QRadioButton::clicked, this, &TprintDlg::orientationclick);
    connect(landscape_, &QRadioButton::clicked, this, &TprintDlg::orientationclick);
    connect(kind_, &QComboBox::activated, this, &TprintDlg::kindchange);
    // A field left because the dialog closes is not checked: nothing of it
    // is taken then.
    auto onleave = [this](QLineEdit *field, std::function<void()> check) {
        // The check is captured by value, since the parameter is gone by the time the signal
        // comes. The margins, the centring box and the corner texts have no check here: they are
        // read from their widgets in takevalues.
        connect(field, &QLineEdit::editingFinished, this, [this, check] {
            if (!closing_)
                check();
        });
    };
    onleave(xmin_, [this] { minexit(xmin_, copy_.west); });
    onleave(ymin_, [this] { minexit(ymin_, copy_.south); });
    onleave(xmax_, [this] { maxexit(xmax_, copy_.east); });
    onleave(ymax_, [this] { maxexit(ymax_, copy_.north); });
    onleave(scale_, [this] { scaleexit(); });
    onleave(boxwidth_, [this] { sizeexit(boxwidth_, true); });
    onleave(boxheight_, [this] { sizeexit(boxheight_, false); });
    onleave(sheet_, [this] { sheetexit(); });

    showframe();
}

// Lets the owner reuse the dialog after the frame was changed outside it. The texts are written
// here because showframe does not touch the table; edits that were not taken are lost.
void TprintDlg::setr(const tmapframe &frame)
{
    copy_.InitCopy(frame);
    for (int i = 0; i < framelabelcount; ++i)
        labels_->item(i, 1)->setText(fromwin(copy_.labels[size_t(i)]));
    showframe();
}

// accept, reject and the three special results all come through here. The flag must be set before
// the base call, which hides the dialog and can take the focus from a field, and so would start
// that field's check.
void TprintDlg::done(int result)
{
    closing_ = true;
    QDialog::done(result);
}

void TprintDlg::showEvent(QShowEvent *event)
{
    // The dialog can be shown again after it closed, so the checks on leaving a field are switched
    // back on here; otherwise they would stay off after the first closing.
    closing_ = false;
    placement().apply(this);
    QDialog::showEvent(event);
}

void TprintDlg::hideEvent(QHideEvent *event)
{
    // The placement is captured before the base handler runs, and on each hide, so it is kept
    // whichever button closed the dialog.
    placement().capture(this);
    QDialog::hideEvent(event);
}

// Writes the whole copy into the widgets except the corner texts. The signals connected in the
// constructor come from the user's actions and not from these setters, so filling the fields
// starts no checks. It overwrites what is typed, which showpapersize does not.
void TprintDlg::showframe()
{
    copy_.calcbounds();
    // A type beyond the list is shown as the first kind. The copy keeps its own number until
    // takevalues stores the index shown.
    kind_->setCurrentIndex(copy_.type < frametypes.size() ? copy_.type : 0);
    scale_->setText(shown(copy_.scale, 0));
    sheet_->setText(QString::number(copy_.sheetnumber));
    xmin_->setText(shown(copy_.west, 0));
    ymin_->setText(shown(copy_.south, 0));
    xmax_->setText(shown(copy_.east, 0));
    ymax_->setText(shown(copy_.north, 0));
    const double scale = copy_.scale > 0 ? copy_.scale : 1;
    // Map units over the scale, times 100, give centimetres on paper: a box 500 wide at scale 1000
    // shows 50.0. The sides are floats, so the subtraction is done in double to add no further
    // rounding. A scale of 0 or less counts as 1 here to keep the division defined.
    boxwidth_->setText(shown((double(copy_.east) - copy_.west) / scale * 100, 1));
    boxheight_->setText(shown((double(copy_.north) - copy_.south) / scale * 100, 1));
    marginx_->setText(shown(copy_.marginx, 1));
    marginy_->setText(shown(copy_.marginy, 1));
    centre_->setChecked(copy_.centre != 0);
    double width = 0, height = 0;
    pagesize(width, height);
    pagewidth_->setText(shown(width, 2));
    pageheight_->setText(shown(height, 2));
    const bool upright = currentprinter().pageLayout().orientation() == QPageLayout::Portrait;
    portrait_->setChecked(upright);
    landscape_->setChecked(!upright);
    // The paper the frame needs is what it draws, border and texts included,
    // as the paper-size refresh shows it.
    const tfloatrect &e = copy_.bounds;
    showneed(*needwidth_, (double(e.Right) - e.Left) / scale * 100, width);
    showneed(*needheight_, (double(e.Bottom) - e.Top) / scale * 100, height);
}

// Refreshes what depends on the printer and on the frame's bounds: page size, needed size,
// orientation and title. The editable fields are left alone, so it can run after any edit without
// disturbing the others. The bounds are recomputed first, since the needed size is taken from them
// and an edit may just have moved a side.
void TprintDlg::showpapersize()
{
    copy_.calcbounds();
    const double scale = copy_.scale > 0 ? copy_.scale : 1;
    double width = 0, height = 0;
    pagesize(width, height);
    pagewidth_->setText(shown(width, 2));
    pageheight_->setText(shown(height, 2));
    const tfloatrect &e = copy_.bounds;
    showneed(*needwidth_, (double(e.Right) - e.Left) / scale * 100, width);
    showneed(*needheight_, (double(e.Bottom) - e.Top) / scale * 100, height);
    const QPrinter &printer = currentprinter();
    const bool upright = printer.pageLayout().orientation() == QPageLayout::Portrait;
    portrait_->setChecked(upright);
    landscape_->setChecked(!upright);
    QString name = printer.printerName();
    // A printer that writes PDF can have an empty name, so the title names the format instead.
    if (name.isEmpty() && printer.outputFormat() == QPrinter::PdfFormat)
        name = QStringLiteral("PDF");
    setWindowTitle(fromwin("Настройка на печата - "_w) + name);
}

bool TprintDlg::takevalues()
{
    // Everything is read into locals first, so a refusal halfway leaves both the copy and the
    // window's frame unchanged. Checking stops at the first bad field, so the user gets one
    // message and the focus goes to that field.
    float west = 0, south = 0, east = 0, north = 0, marginx = 0, marginy = 0;
    double scale = 0;
    int32_t sheet = 0;
    const std::pair<QLineEdit *, float *> singles[] = {{xmin_, &west},       {ymin_, &south},
                                                       {xmax_, &east},       {ymax_, &north},
                                                       {marginx_, &marginx}, {marginy_, &marginy}};
    for (const auto &[field, value] : singles)
        if (!typedsingle(*field, *value)) {
            notanumber(*field, false);
            return false;
        }
    if (!typednumber(*scale_, scale)) {
        notanumber(*scale_, false);
        return false;
    }
    // Written as a negated "greater than" so that a NaN would be refused too, as well as 0 and
    // negative scales.
    if (!(scale > 0)) {
        refuse(*scale_, badscale());
        return false;
    }
    if (!typedinteger(*sheet_, sheet)) {
        notanumber(*sheet_, true);
        return false;
    }
    copy_.west = west;
    copy_.south = south;
    copy_.east = east;
    copy_.north = north;
    for (int i = 0; i < framelabelcount; ++i) {
        std::string text = towin(labels_->item(i, 1)->text());
        // The length is cut after towin, so the limit counts the bytes of the converted text and
        // not the characters of the QString.
        if (text.size() > framelabellength)
            text.resize(framelabellength);
        copy_.labels[size_t(i)] = std::move(text);
    }
    copy_.scale = scale;
    copy_.marginx = marginx;
    copy_.marginy = marginy;
    copy_.centre = centre_->isChecked() ? 1 : 0;
    if (kind_->currentIndex() >= 0)
        copy_.type = uint8_t(kind_->currentIndex());
    copy_.sheetnumber = sheet;
    // The paper size is the box alone, in centimetres: 300 map units at scale 500 give 60. The
    // width and height fields are not read here; an edit in them has already moved east or north
    // through sizeexit.
    copy_.paperwidth = float((double(east) - west) / scale * 100);
    copy_.paperheight = float((double(north) - south) / scale * 100);
    // Only now does the window's frame change. Its bounds are derived from the values just copied,
    // so they are computed again before the caller uses the frame.
    frame_.InitCopy(copy_);
    frame_.calcbounds();
    return true;
}

void TprintDlg::OKBtnClick()
{
    if (takevalues())
        accept();
}

// Closes without takevalues: the frame gets the copy as the finished edits have left it, and no
// field is checked. The result code tells the owner to ask for the two corners.
void TprintDlg::Button3Click()
{
    frame_.InitCopy(copy_);
    frame_.calcbounds();
    done(frameonpointsresult);
}

// Hands over the copy in the same way as Button3Click, with the code for moving the frame.
void TprintDlg::Button6Click()
{
    frame_.InitCopy(copy_);
    frame_.calcbounds();
    done(moveframeresult);
}

// The preview draws from the window's frame, so it needs the same full check as OK; on a refusal
// the dialog stays open.
void TprintDlg::Button4Click()
{
    if (takevalues())
        done(previewresult);
}

void TprintDlg::Button2Click()
{
    showpapersize();
}

void TprintDlg::Button1Click()
{
    // The answer is not needed: refreshing after a cancel only shows the current printer's values
    // again.
    printersetupdialog(*this, currentprinter());
    showpapersize();
}

void TprintDlg::Button5Click()
{
    // The map is tested before the question, so nothing is asked when there is nowhere to draw.
    if (!map_ || showmsgdlg("Да генерирам ли рамката ?"_w, mtConfirmation, mbYesNo, 0) != mrYes)
        return;
    frame_.type = 0;
    // The copy's kind becomes 0 only after generate, which therefore still sees the chosen kind.
    // Closing goes through accept and not OKBtnClick, so takevalues does not run.
    copy_.generate(*map_);
    copy_.type = 0;
    kind_->setCurrentIndex(0);
    showpapersize();
    accept();
}

// Both radio buttons lead here, and since one excludes the other, portrait_ alone decides. The
// orientation is set on the current printer at once and is not part of the copy, so "Отказ" does
// not undo it.
void TprintDlg::orientationclick()
{
    currentprinter().setPageOrientation(portrait_->isChecked() ? QPageLayout::Portrait
                                                               : QPageLayout::Landscape);
    showpapersize();
}

// The signal behind this comes only from a choice by the user. The paper size is refreshed even
// for an unchanged kind, because bounds cover the border and texts as well as the box.
void TprintDlg::kindchange(int index)
{
    if (index >= 0 && index != copy_.type)
        copy_.type = uint8_t(index);
    showpapersize();
}

// The side keeps its last good value while the field keeps the bad text, which takevalues will
// refuse by name if it is still there on OK.
void TprintDlg::minexit(QLineEdit *field, float &side)
{
    // A minimum that is no number is passed over without a word.
    float value = 0;
    if (typedsingle(*field, value))
        side = value;
    showpapersize();
}

// Unlike minexit, a bad text is reported at once, and the paper size is not refreshed because no
// side has changed.
void TprintDlg::maxexit(QLineEdit *field, float &side)
{
    float value = 0;
    if (!typedsingle(*field, value)) {
        notanumber(*field, false);
        return;
    }
    side = value;
    showpapersize();
}

void TprintDlg::scaleexit()
{
    double value = 0;
    if (!typednumber(*scale_, value)) {
        notanumber(*scale_, false);
        return;
    }
    // Every size on paper divides by the scale.
    if (!(value > 0)) {
        refuse(*scale_, badscale());
        return;
    }
    // The box keeps its map coordinates, so a new scale changes the paper it needs: 500 units take
    // 50 cm at 1000 and 25 cm at 2000.
    copy_.scale = value;
    showpapersize();
}

void TprintDlg::sizeexit(QLineEdit *field, bool width)
{
    double value = 0;
    if (!typednumber(*field, value)) {
        notanumber(*field, false);
        return;
    }
    // The west and south sides stay put and the opposite side moves. With west 1000, scale 1000
    // and a width of 50, east becomes 1000 + 50 * 1000 / 100 = 1500. A size of 0 or less changes
    // nothing.
    if (value > 0) {
        if (width)
            copy_.east = float(copy_.west + value * copy_.scale / 100);
        else
            copy_.north = float(copy_.south + value * copy_.scale / 100);
    }
    showpapersize();
    // The full redisplay is needed here because the edit moved a side shown in another field,
    // xmax_ or ymax_; it also replaces a size that was not accepted with the real one.
    showframe();
}

void TprintDlg::sheetexit()
{
    int32_t value = 0;
    if (!typedinteger(*sheet_, value)) {
        notanumber(*sheet_, true);
        return;
    }
    if (value != copy_.sheetnumber)
        copy_.sheetnumber = value;
    showpapersize();
}

// Calling placement() for its side effect is enough: the entry is created in the list, and the
// dialog later finds that same one.
void registerprintsetup()
{
    placement();
}

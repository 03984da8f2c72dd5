// The transformation dialog: its pages over the controller of shell/, the
// point-pair grid with its menu, and the point-list page embedded as page 5.
// The page fields are taken only when the user has confirmed a
// transformation; the pair commands change the window's pairs at once.
#include "shell/ui/edittrans.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/hourglass.h"
#include "foundation/ui/params.h"
#include "geodesy/affine.h"
#include "geodesy/csystem.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/edit/maptrans.h"
#include "platform/ini/inifile.h"
#include "shell/ui/childwin.h"
#include "shell/ui/edittranspoint.h"
#include "shell/ui/openfiles.h"
#include "shell/ui/projpage.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace
{

constexpr const char *placementsection = "fEditTrans";

// The placement and, after it, the last target system.
class tedittransparams : public tformparams
{
  public:
    using tformparams::tformparams;

    void Save(ini::IniFile &ini) override
    {
        tformparams::Save(ini);
        ini.writeinteger(section(), "murvcs2", lastdstsys());
    }
    void Load(ini::IniFile &ini) override
    {
        tformparams::Load(ini);
        // The current value serves as the default, so a settings file without this key changes
        // nothing.
        lastdstsys() = ini.readinteger(section(), "murvcs2", lastdstsys());
    }
};

// Looks the entry up in the shared list by type and section name and makes it on the first call,
// so the settings code, the constructor and the destructor all work on one object.
tedittransparams &placement()
{
    tcollection &list = paramslist();
    for (int32_t i = 0; i < list.count(); ++i)
        if (auto *p = dynamic_cast<tedittransparams *>(list.at<tbaseobj>(i));
            p && p->section() == placementsection)
            return *p;
    return *new tedittransparams(placementsection); // the list owns it
}

// In the list from the start, so that the settings file's values reach it.
[[maybe_unused]] const bool sectionmade = (placement(), true);

// For the UTF-8 literals of this file; texts that come from the controller are converted with
// fromwin instead.
QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// The least width of each column in pixels; fillgrid makes a column wider when its contents ask
// for more.
constexpr int gridwidths[tedittrans::gridcolumns] = {64, 47, 70, 67, 71, 70, 64, 64};

} // namespace

// Builds the five pages first, then fills them from work_ and the remembered options. The signals
// that act on the whole dialog are connected late, once the widgets they touch exist.
Tfedittrans::Tfedittrans(tafile &map, taffinetrans &trans, QWidget *parent)
    : QDialog(parent), work_(map, trans)
{
    setObjectName("fEditTrans");
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");

    // Page 1: the fit of the point pairs.
    auto *sheet1 = new QWidget;
    sheet1->setObjectName("TabSheet1");
    auto *kinds = new QGroupBox(u("Вид"), sheet1);
    kinds->setObjectName("RadioGroup1");
    RadioGroup1 = new QButtonGroup(this);
    auto *kindlayout = new QVBoxLayout(kinds);
    // Each button's id is the kind itself, so a clicked id can go straight to setkind and a kind
    // finds its button without a table.
    for (uint8_t k : {taffinetrans::affine, taffinetrans::helmert}) {
        auto *button = new QRadioButton(fromwin(transkindname(k)), kinds);
        button->setObjectName(QStringLiteral("RadioGroup1_%1").arg(k));
        RadioGroup1->addButton(button, k);
        kindlayout->addWidget(button);
    }
    // "Ko" in Latin letters, as the form has always spelt it.
    auto *coefficients = new QGroupBox(QStringLiteral("Ko") + u("ефициенти"), sheet1);
    coefficients->setObjectName("GroupBox1");
    auto *coeflayout = new QGridLayout(coefficients);
    for (int i = 0; i < 6; ++i) {
        labels_[size_t(i)] = new QLabel(coefficients);
        labels_[size_t(i)]->setObjectName(QStringLiteral("Label%1").arg(i + 2));
        labels_[size_t(i)]->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // a1 a2 / b1 b2 / c1 c2
        coeflayout->addWidget(labels_[size_t(i)], i / 2, i % 2);
    }
    drawgrid = new QTableWidget(0, tedittrans::gridcolumns, sheet1);
    drawgrid->setObjectName("drawgrid");
    drawgrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    drawgrid->setSelectionMode(QAbstractItemView::SingleSelection);
    drawgrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    drawgrid->verticalHeader()->hide();
    drawgrid->verticalHeader()->setDefaultSectionSize(drawgrid->fontMetrics().height() + 6);
    QStringList header;
    for (const std::string &h : tedittrans::gridheader())
        header << fromwin(h);
    drawgrid->setHorizontalHeaderLabels(header);
    drawgrid->setContextMenuPolicy(Qt::CustomContextMenu);
    // Keys arrive at the table but mouse events at its viewport, so the filter has to sit on both.
    drawgrid->installEventFilter(this);
    drawgrid->viewport()->installEventFilter(this);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    auto item = [this](const char *name, const char *caption) {
        QAction *a = PopupMenu1->addAction(u(caption));
        a->setObjectName(name);
        return a;
    };
    connect(item("N3", "Нова"), &QAction::triggered, this, &Tfedittrans::N3Click);
    connect(item("N5", "Редакция"), &QAction::triggered, this, &Tfedittrans::N5Click);
    connect(item("N4", "Изтриване"), &QAction::triggered, this, &Tfedittrans::N4Click);
    // Showing the dialog again is all a reference point choice would do.
    item("N7", "Избор на опорна точка")->setEnabled(false);
    // Result 102 closes the dialog without restoring the kind and makes transform keep it for the
    // next call.
    connect(item("N6", "Указване на точка"), &QAction::triggered, this, [this] { done(102); });
    connect(item("N1", "Четене от файл"), &QAction::triggered, this, &Tfedittrans::N1Click);
    item("N2", "Запис във файл")->setEnabled(false);
    // A scrolling view reports this position in its viewport's coordinates, so it is the viewport
    // that maps it to the screen.
    connect(drawgrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu1->exec(drawgrid->viewport()->mapToGlobal(p)); });

    auto *left = new QVBoxLayout;
    left->addWidget(kinds);
    left->addWidget(coefficients);
    left->addStretch();
    auto *page1 = new QHBoxLayout(sheet1);
    page1->addLayout(left);
    page1->addWidget(drawgrid, 1);

    // Pages 2 to 4: the number fields.
    const char *captions[transfieldcount] = {
        "Отместване Север", "Отместване Изток", "Център  Север", "Център Изток", "Ъгъл",
        "Център  Север",    "Център Изток",     "Мащаб Север",   "Мащаб Изток"};
    std::array<QWidget *, transpagecount> sheets{sheet1};
    std::array<QFormLayout *, transpagecount> forms{};
    // Slot 0 already holds page 1, so the loop makes only the pages with number fields. Page
    // indexes count from 0 and object names from 1.
    for (int32_t p = transpagetranslation; p <= transpagescaling; ++p) {
        sheets[size_t(p)] = new QWidget;
        sheets[size_t(p)]->setObjectName(QStringLiteral("TabSheet%1").arg(p + 1));
        forms[size_t(p)] = new QFormLayout(sheets[size_t(p)]);
        forms[size_t(p)]->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    }
    // One index f names the field, picks its caption and its page, and later finds its text for
    // the controller, so the captions must keep the order of the field indexes.
    for (int32_t f = 0; f < transfieldcount; ++f) {
        const int32_t p = transfieldpage(f);
        auto *field = new QLineEdit(sheets[size_t(p)]);
        field->setObjectName(QStringLiteral("LabeledEdit%1").arg(f + 1));
        field->setMinimumWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("00000000000000000")));
        fields_[size_t(f)] = field;
        if (f == tfangle) {
            auto *row = new QHBoxLayout;
            row->addWidget(field);
            row->addWidget(new QLabel(u("градуса"), sheets[size_t(p)]));
            row->addStretch();
            forms[size_t(p)]->addRow(u(captions[f]), row);
        } else {
            forms[size_t(p)]->addRow(u(captions[f]), field);
        }
    }
    // The rotation and the scaling turn about one centre: both pages show it.
    for (auto [a, b] :
         {std::pair{tfrotatenorth, tfscalecentrenorth}, std::pair{tfrotateeast, tfscalecentreeast}}) {
        QLineEdit *x = fields_[size_t(a)], *y = fields_[size_t(b)];
        // textEdited comes only from the user's typing and not from setText, so the two
        // connections cannot set each other off in a loop. A fill from code is not copied across
        // either, which is why both pages get their own text below.
        connect(x, &QLineEdit::textEdited, y, &QLineEdit::setText);
        connect(y, &QLineEdit::textEdited, x, &QLineEdit::setText);
    }
    // The centre is always shown in full coordinates.
    CheckBox2 = new QCheckBox(u("Пълни координати"), sheets[transpagescaling]);
    CheckBox2->setObjectName("CheckBox2");
    CheckBox2->setChecked(true);
    CheckBox2->setEnabled(false);
    forms[transpagescaling]->addRow(CheckBox2);

    // Page 5: the point lists and the systems.
    sheets[transpagesystems] = new QWidget;
    sheets[transpagesystems]->setObjectName("TabSheet5");
    projpage_ = new tprojpage(sheets[transpagesystems]);
    auto *page5 = new QVBoxLayout(sheets[transpagesystems]);
    page5->setContentsMargins(0, 0, 0, 0);
    page5->addWidget(projpage_);

    const char *tabs[transpagecount] = {"афинна/хелмертова", "Транслация", "Въртене", "Мащабиране",
                                        "Проекции"};
    for (int32_t p = 0; p < transpagecount; ++p)
        PageControl1->addTab(sheets[size_t(p)], u(tabs[p]));

    CheckBox1 = new QCheckBox(u("Лесоустройство"), this);
    CheckBox1->setObjectName("CheckBox1");
    CheckBox4 = new QCheckBox(u("Кадастър"), this);
    CheckBox4->setObjectName("CheckBox4");
    whynot_ = new QLabel(this);
    whynot_->setObjectName("mapwhynot");
    whynot_->setWordWrap(true);
    QPalette palette = whynot_->palette();
    palette.setColor(QPalette::WindowText, Qt::darkRed);
    whynot_->setPalette(palette);
    Button3 = new QPushButton(u("Трансформация"), this);
    Button3->setObjectName("Button3");
    Button3->setToolTip(u("ТРансформация на файла"));
    // Its caption follows the page; the button keeps its size.
    Button3->setMinimumWidth(Button3->fontMetrics().horizontalAdvance(u("Трансформация на файла")) + 24);
    Button2 = new QPushButton(u("Затвори"), this);
    Button2->setObjectName("Button2");
    connect(Button3, &QPushButton::clicked, this, &Tfedittrans::Button3Click);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(CheckBox1);
    bottom->addWidget(CheckBox4);
    bottom->addWidget(whynot_, 1);
    bottom->addWidget(Button3);
    bottom->addWidget(Button2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(bottom);
    // Wide enough for the grid's eight columns of full coordinates.
    resize(940, 460);

    // CreateTrans.
    if (QAbstractButton *b = RadioGroup1->button(trans.kind))
        b->setChecked(true);
    // idClicked reports the user's clicks only; checking a button from code, as done does after a
    // restore, does not come back to setkind.
    connect(RadioGroup1, &QButtonGroup::idClicked, this, [this](int id) {
        work_.setkind(uint8_t(id));
        setlabels();
        fillgrid();
    });
    const ttransfieldtexts texts = work_.fieldtexts();
    for (int32_t f = 0; f < transfieldcount; ++f)
        fields_[size_t(f)]->setText(fromwin(texts[size_t(f)]));
    projpage_->changed = [this] { systemschanged(); };
    // The remembered index may come from the settings file, so one outside the known systems is
    // ignored rather than handed to the page.
    if (lastdstsys() >= 0 && lastdstsys() < coordsyscount)
        projpage_->setlastdstsys(lastdstsys());
    projpage_->enter(map.csystem);
    CheckBox1->setChecked(maptransoptions().transforestry);
    CheckBox4->setChecked(maptransoptions().transcadastre);
    // Connected only now because adding the first tab already emits currentChanged, and pageshown
    // uses check boxes, a label and a button that are created after the tabs.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int p) { pageshown(p); });
    placement().apply(this);
}

Tfedittrans::~Tfedittrans()
{
    // The page is a child widget, which Qt deletes only after this body and the dialog's own
    // members are gone. Without the reset a late call of changed would reach a dialog already half
    // destroyed.
    projpage_->changed = nullptr;
    placement().capture(this);
}

// Runs the dialog modally and returns its result: 100 after a transformation, 101 or 102 when the
// dialog is to come back, anything else when it was closed. A kept dialog returns with its page
// and typed fields as they were, so the page argument counts only for a new one.
int Tfedittrans::transform(TMDIChild &owner, tafile &map, taffinetrans &trans, int32_t page)
{
    // The dialog that asked for a point shows again as it was left.
    static QPointer<Tfedittrans> kept;
    // The unique_ptr takes over the kept dialog and kept is emptied at once, so there is one
    // holder at a time. If the parent window has deleted the dialog meanwhile, the QPointer is
    // already null and a new one is made.
    std::unique_ptr<Tfedittrans> dialog(kept.data());
    kept = nullptr;
    // A dialog is tied to the map and the transformation it was made with, so it is reused only
    // when both are the very same objects, compared by address.
    if (dialog && (&dialog->work_.map() != &map || &dialog->work_.trans() != &trans))
        dialog.reset();
    if (!dialog) {
        dialog = std::make_unique<Tfedittrans>(map, trans, &owner);
        dialog->setpage(page);
    }
    const int result = dialog->exec();
    // release stops the unique_ptr from deleting the hidden dialog; until the next call its Qt
    // parent still owns it.
    if (result == 101 || result == 102)
        kept = dialog.release();
    return result;
}

void Tfedittrans::setpage(int32_t page)
{
    if (page >= 0 && page < transpagecount)
        PageControl1->setCurrentIndex(page);
    // Needed even after setCurrentIndex, because currentChanged stays silent when the page is
    // already in front, as page 0 is in a new dialog.
    pageshown(PageControl1->currentIndex());
}

int32_t Tfedittrans::page() const
{
    return PageControl1->currentIndex();
}

void Tfedittrans::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The window may have added a pair while the dialog was hidden.
    fillgrid();
    pageshown(page());
}

// The Close button and Escape end here too, since reject calls done. 100, 101 and 102 skip the
// restore: after the first the chosen kind has been used, after the other two the dialog comes
// back and the choice must still stand.
void Tfedittrans::done(int result)
{
    // Closed without transforming: the transformation keeps its own kind.
    if (result != 100 && result != 101 && result != 102) {
        work_.restore();
        if (QAbstractButton *b = RadioGroup1->button(work_.trans().kind))
            b->setChecked(true);
    }
    QDialog::done(result);
}

// Fits the pairs anew and shows the six coefficients. Nothing else in this class calls fit, so
// whatever changes the pairs, their used flags or the kind has to come through here.
void Tfedittrans::setlabels()
{
    work_.fit();
    const std::array<std::string, 6> texts = work_.labels();
    for (size_t i = 0; i < texts.size(); ++i)
        labels_[i]->setText(fromwin(texts[i]));
    // Other pages set titles of their own, so the caption of the fit may replace the title only
    // while its page is in front.
    if (page() == transpageaffine)
        setWindowTitle(fromwin(work_.caption()));
}

// Rebuilds every cell from the controller, so the grid holds no state of its own apart from the
// current row. Row r is pair r, and setItem deletes the cell it replaces.
void Tfedittrans::fillgrid()
{
    const taffinetrans &trans = work_.trans();
    // Taken before the rows are rebuilt, so that the same pair can be made current again at the
    // end.
    const int32_t selected = selectedpair();
    drawgrid->setRowCount(trans.points.count());
    for (int32_t r = 0; r < trans.points.count(); ++r)
        for (int32_t c = 0; c < tedittrans::gridcolumns; ++c) {
            auto *cell = new QTableWidgetItem(fromwin(work_.cell(r, c)));
            // Without the user-checkable flag the box in column 1 only displays the state; the
            // click is handled in eventFilter, which changes the pair itself.
            cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            if (c == 1)
                cell->setData(Qt::CheckStateRole, trans.point(r)->used ? Qt::Checked : Qt::Unchecked);
            else if (c >= 2)
                cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            drawgrid->setItem(r, c, cell);
        }
    // Column 1, for example, is at least 47 wide: contents that need 30 leave it at 47, contents
    // that need 60 make it 60.
    for (int c = 0; c < tedittrans::gridcolumns; ++c) {
        drawgrid->resizeColumnToContents(c);
        drawgrid->setColumnWidth(c, std::max(drawgrid->columnWidth(c), gridwidths[c]));
    }
    if (selected >= 0)
        selectpair(std::min(selected, trans.points.count() - 1));
}

// Fits the title, the action button and the check boxes to the page. It runs on a tab change, from
// setpage and whenever the dialog is shown, so it must bear being repeated for the same page.
void Tfedittrans::pageshown(int32_t page)
{
    const bool systems = page == transpagesystems;
    CheckBox1->setEnabled(systems);
    // Cadastral files are converted only where their subsystem can.
    CheckBox4->setEnabled(systems && cadtransformer() != nullptr);
    // The reason concerns the conversion of the map file and would mislead beside the other pages'
    // button.
    if (!systems)
        whynot_->clear();
    if (page == transpageaffine) {
        Button3->setText(u("Трансформация"));
        Button3->setEnabled(true);
        setlabels();
    } else if (systems) {
        Button3->setText(u("Трансформация на файла"));
        setWindowTitle(u("Координатни системи"));
        projpage_->enter(work_.map().csystem);
        systemschanged();
    } else {
        // The tab's text doubles as title and button caption, so renaming a tab renames both.
        setWindowTitle(PageControl1->tabText(page));
        Button3->setText(windowTitle());
        Button3->setEnabled(true);
    }
}

void Tfedittrans::systemschanged()
{
    // The button is shared by all pages, so a call from the systems page must not disable it while
    // another page is in front.
    if (page() != transpagesystems)
        return;
    const bool can = projpage_->canconvertmap();
    Button3->setEnabled(can);
    // Said once: the page may show the same reason for its points.
    const QString why = can ? QString() : projpage_->whynot();
    bool said = false;
    // isVisibleTo asks whether the label would show once the page does, so the search works before
    // the dialog is on screen too. An empty reason may match an empty label, but the result is
    // blank either way.
    for (const QLabel *label : projpage_->findChildren<QLabel *>())
        said = said || (label->isVisibleTo(projpage_) && label->text() == why);
    whynot_->setText(said ? QString() : why);
}

// Gives -1 when no row is current and also when the row lies beyond the pairs, which can happen
// between a change of the list and the next fillgrid.
int32_t Tfedittrans::selectedpair() const
{
    const int32_t row = drawgrid->currentRow();
    return row >= 0 && row < work_.trans().points.count() ? row : -1;
}

void Tfedittrans::selectpair(int32_t pair)
{
    // The bound is the number of grid rows, not of pairs, so a new pair cannot be selected until
    // fillgrid has given it a row.
    if (pair >= 0 && pair < drawgrid->rowCount())
        drawgrid->setCurrentCell(pair, 0);
}

bool Tfedittrans::eventFilter(QObject *watched, QEvent *event)
{
    // Handled keys return true and go no further. Otherwise Enter could travel on to the dialog,
    // which answers it by pressing its default button.
    if (watched == drawgrid && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Insert:
            N3Click();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            N5Click();
            return true;
        case Qt::Key_Delete:
            N4Click();
            return true;
        default:
            break;
        }
    } else if (watched == drawgrid->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QModelIndex index = drawgrid->indexAt(mouse->position().toPoint());
        mousecol_ = index.isValid() ? index.column() : -1;
        if (mouse->button() == Qt::LeftButton) {
            // A column of 1 implies a valid index, so the row is never -1 here; the test against
            // the count guards against a row whose pair is gone.
            if (mousecol_ == 1 && index.row() < work_.trans().points.count())
                work_.toggleused(index.row());
            // The press is not consumed, so after this refresh the table still makes the clicked
            // row current in its usual way.
            setlabels();
            fillgrid();
        }
    } else if (watched == drawgrid->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const QModelIndex index = drawgrid->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint());
        // Column 1 is left out because clicks there switch the pair on or off. Elsewhere the row
        // is made current first, since N5Click edits the current pair and not the one under the
        // mouse.
        if (index.isValid() && index.column() != 1) {
            selectpair(index.row());
            N5Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Edits the current pair in full coordinates through four local numbers, which go back to the
// controller only if the point dialog is confirmed. The refresh runs in both cases, so N3Click can
// rely on it for the pair it has just added.
void Tfedittrans::editpoint()
{
    const int32_t pair = selectedpair();
    if (pair < 0)
        return;
    double oldnorth = 0, oldeast = 0, newnorth = 0, neweast = 0;
    work_.fullpair(pair, oldnorth, oldeast, newnorth, neweast);
    if (TfEditTransPoint::editpair(oldnorth, oldeast, newnorth, neweast, this))
        work_.setfullpair(pair, oldnorth, oldeast, newnorth, neweast);
    setlabels();
    fillgrid();
}

void Tfedittrans::N3Click()
{
    // The pair is in the list before it is edited, so declining the point dialog leaves it there
    // as newpair made it. The grid has to be filled before the row can be selected, and editpoint
    // works on the selected row.
    const int32_t pair = work_.newpair();
    fillgrid();
    selectpair(pair);
    editpoint();
}

void Tfedittrans::N5Click()
{
    if (work_.trans().points.count() > 0)
        editpoint();
}

void Tfedittrans::N4Click()
{
    // Grid and coefficients are redone only when deletepair reports success.
    if (work_.deletepair(selectedpair())) {
        fillgrid();
        setlabels();
    }
}

void Tfedittrans::N1Click()
{
    // Only the folder is used: the file dialog opens beside the map file. A cancelled choice gives
    // an empty list and changes nothing.
    std::string folder, name, extension;
    splitfilename(work_.map().name, folder, name, extension);
    tfiledialog request;
    request.filter = dialogfilter("*.txt|*.txt");
    request.folder = folder;
    const std::vector<std::string> chosen = choosefiles(*this, request);
    if (chosen.empty())
        return;
    work_.readpairs(chosen.front());
    fillgrid();
    setlabels();
}

// Gives the texts by field index, trimmed and in the Windows code page, the reverse of the
// constructor's fill. Numbers are not checked here; that is left to validate.
ttransfieldtexts Tfedittrans::fieldtexts() const
{
    ttransfieldtexts texts;
    for (int32_t f = 0; f < transfieldcount; ++f)
        texts[size_t(f)] = trimblanks(towin(fields_[size_t(f)]->text()));
    return texts;
}

// A snapshot of the systems page and the two check boxes. Button3Click takes it on every page and
// passes it with the page index, so confirm and apply get the same choice.
tsystemschoice Tfedittrans::systems() const
{
    tsystemschoice s;
    s.entry = projpage_->cstrans();
    s.source = projpage_->srcindex();
    s.target = projpage_->dstindex();
    s.targetposition = projpage_->ComboBox2()->currentIndex();
    s.forestry = CheckBox1->isChecked();
    s.cadastre = CheckBox4->isChecked();
    return s;
}

// The order matters: validate all fields, ask, take the texts, apply, close. Each return before
// take leaves the transformation without the typed values, and the dialog stays open for another
// try.
void Tfedittrans::Button3Click()
{
    const int32_t p = page();
    if (p == transpagesystems && !projpage_->canconvertmap())
        return;
    // Every field converts before anything is taken.
    const ttransfieldtexts texts = fieldtexts();
    std::string message;
    // validate answers with the index of a field that does not convert, or a negative number when
    // all do. All pages are checked, so a bad angle stops a translation as well.
    if (const int32_t bad = work_.validate(texts, message); bad >= 0) {
        showmsgdlg(message, mtError, mbOK, 0);
        QLineEdit *field = fields_[size_t(bad)];
        // The field may be on another page, which has to come to the front before the field can
        // take the focus.
        PageControl1->setCurrentIndex(transfieldpage(bad));
        field->setFocus();
        field->selectAll();
        return;
    }
    const tsystemschoice choice = systems();
    // Declined: nothing is transformed and the view stays where it is.
    if (!work_.confirm(p, choice))
        return;
    work_.take(texts, p);
    {
        // The block limits the life of wait to the work itself, so it ends before the dialog
        // closes.
        thourglass wait;
        work_.apply(p, choice);
    }
    // 100 tells done to skip the restore, so the kind just used stays in the transformation.
    done(100);
}

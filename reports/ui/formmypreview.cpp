// The report preview window.
#include "reports/ui/formmypreview.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/objects.h"
#include "foundation/ui/codepageqt.h"
#include "platform/report/render.h"
#include "platform/report/renderers.h"
#include "platform/report/snapshot.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace
{

// Shows a finished report one page at a time, as a picture rendered at the current zoom, and
// prints it, saves it or replaces it with a snapshot file. start() and opensnapshot() fill
// document_ and bytes_, then showpage() moves page_, renders and refreshes the toolbar, while
// setzoom() renders the same page again at another size. Menu actions, keys caught by the event
// filter and the two toolbar edits lead to these same methods, so limits on page and zoom are
// applied there. The creator sets the public fields first and then calls start(); before that
// page_ is 0 and nothing is rendered.
constexpr int shadowdepth = 2;
// Margin on each side of the picture, in percent of the page's width; top and bottom use the same
// width-based amount.
constexpr double marginpercent = 5;
constexpr double minzoom = 10;
// A page is rendered whole into one picture: this keeps it within reason.
constexpr double maxzoom = 400;

// Offered by both file dialogs. In the save dialog it must stay the first entry, because
// saveexecute() takes index 0 for a snapshot.
const QString snapshotfilter = QStringLiteral("Report Snapshot Files (*.ndr)");

// A wait cursor for the life of a save, also when it fails.
class WaitCursor
{
  public:
    // Qt keeps override cursors on a stack, so each push here needs exactly one pop in the
    // destructor. Copying is deleted because a copy would pop a second time.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// Reads the whole file in binary mode, because newline translation would change the bytes that a
// later save has to reproduce. An empty file gives an empty string, and it is left to
// readsnapshot() to judge it.
std::string readbytes(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw tgeneralerror(std::string("Файлът не може да се отвори: "_w) + enginepath(file));
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Builds a Qt name filter: Qt separates the patterns inside the brackets by spaces, so "*.a;*.b"
// becomes "(*.a *.b)".
QString rendererfilter(const report::Renderer &r)
{
    QString patterns = QString::fromStdString(r.pattern);
    patterns.replace(';', ' ');
    return QString::fromStdString(r.name) + " (" + patterns + ")";
}

} // namespace

// The page area's content: the current page's picture with its margin and
// shadow, rendered when the page or the zoom changes.
class TfMyPreview::PageView : public QWidget
{
  public:
    explicit PageView(QWidget *parent) : QWidget(parent) {}

    // The widget's fixed size is what the scroll area scrolls over, so it has to follow each new
    // picture. A picture of 800 x 1000 with a margin of 40 gives 800 + 80 + 2 = 882 by 1082. A
    // null picture shrinks the widget to nothing.
    void setpicture(QImage picture, int margin)
    {
        picture_ = std::move(picture);
        margin_ = margin;
        const QSize size = picture_.isNull()
                               ? QSize(0, 0)
                               : picture_.size() + QSize(2 * margin + shadowdepth, 2 * margin + shadowdepth);
        setFixedSize(size);
        update();
    }
    const QImage &picture() const { return picture_; }

  protected:
    void paintEvent(QPaintEvent *) override
    {
        if (picture_.isNull())
            return;
        QPainter p(this);
        // The shadow is a full black rectangle moved by shadowdepth; the picture drawn next covers
        // all but a strip at the right and the bottom. Painting them in the other order would hide
        // the page.
        p.fillRect(QRect(QPoint(margin_ + shadowdepth, margin_ + shadowdepth), picture_.size()), Qt::black);
        p.drawImage(QPoint(margin_, margin_), picture_);
        p.setPen(Qt::black);
        // drawRect() with a thin pen reaches one pixel beyond the rectangle's width and height, so
        // both are cut by one to keep the frame on the picture's edge.
        p.drawRect(QRect(QPoint(margin_, margin_), picture_.size()).adjusted(0, 0, -1, -1));
    }

  private:
    QImage picture_;
    int margin_ = 0;
};

TfMyPreview::TfMyPreview(QWidget *owner) : QDialog(owner)
{
    setObjectName("fMyPreview");
    setWindowTitle(QStringLiteral("Report Preview"));
    // Closing only hides the window; the object and its loaded report stay until the owner deletes
    // it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(800, 600);

    printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);

    // Adding the action to the window itself, besides the menu and toolbar, puts it in actions(),
    // the list that eventFilter() compares with pressed keys.
    const auto action = [&](const char *name, const QString &caption, const QKeySequence &key) {
        auto *a = new QAction(caption, this);
        a->setObjectName(name);
        a->setToolTip(caption);
        if (!key.isEmpty())
            a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        return a;
    };
    open_ = action("actnFile_Open", "Отвори", QKeySequence("Ctrl+O"));
    save_ = action("actnFile_Save", "Запиши като", QKeySequence("Ctrl+S"));
    print_ = action("actnFile_Print", "Печат", QKeySequence("Ctrl+P"));
    exit_ = action("actnFile_Exit", "Изход", {});
    first_ = action("actnPage_First", "Първа", QKeySequence("Ctrl+Home"));
    previous_ = action("actnPage_Previous", "Предишна", QKeySequence("Ctrl+PgUp"));
    next_ = action("actnPage_Next", "Следваща", QKeySequence("Ctrl+PgDown"));
    last_ = action("actnPage_Last", "Последна", QKeySequence("Ctrl+End"));
    zoomin_ = action("actnZoom_In", "Приближаване (+)", {});
    zoomout_ = action("actnZoom_Out", "Отдалечаване (-)", {});
    pagewidth_ = action("actnZoom_PageWidth", "Цял", QKeySequence("Ctrl+W"));
    wholepage_ = action("actnZoom_Page", "Цял", QKeySequence("Ctrl+F"));
    wholepage_->setToolTip("Цял ");
    gotopage_ = action("GotoPage1", "Скочи на стр. #", QKeySequence("Ctrl+G"));
    gotopage_->setToolTip("Go to specified page");

    auto *menu = new QMenuBar(this);
    menu->setObjectName("MainMenu1");
    QMenu *file = menu->addMenu("Файл");
    file->addActions({open_, save_, print_});
    file->addSeparator();
    file->addAction(exit_);
    QMenu *pages = menu->addMenu("Страница");
    pages->addActions({first_, previous_, next_, last_});
    pages->addSeparator();
    pages->addAction(gotopage_);
    QMenu *zoommenu = menu->addMenu("Лупа");
    zoommenu->addActions({zoomin_, zoomout_, wholepage_, pagewidth_});

    auto *tools = new QToolBar(this);
    tools->setObjectName("ToolBar1");
    tools->addActions({open_, save_, print_});
    tools->addSeparator();
    tools->addActions({first_, previous_, next_, last_});
    tools->addSeparator();
    const auto panel = [&](const char *name, const QString &text) {
        auto *l = new QLabel(text, tools);
        l->setObjectName(name);
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Raised);
        tools->addWidget(l);
        return l;
    };
    panel("Panel1", "Стр.");
    pageedit_ = new QLineEdit(tools);
    pageedit_->setObjectName("PageEdit");
    pageedit_->setFixedWidth(48);
    tools->addWidget(pageedit_);
    pagelabel_ = new QLabel(tools);
    pagelabel_->setObjectName("PageLabel");
    tools->addWidget(pagelabel_);
    tools->addSeparator();
    panel("Panel3", "Лупа");
    zoomedit_ = new QLineEdit("100.0", tools);
    zoomedit_->setObjectName("ZoomEdit");
    zoomedit_->setFixedWidth(56);
    tools->addWidget(zoomedit_);
    panel("Panel2", "%");
    tools->addSeparator();
    tools->addActions({zoomin_, zoomout_, wholepage_, pagewidth_});

    scrollbox_ = new QScrollArea(this);
    scrollbox_->setObjectName("ScrollBox1");
    scrollbox_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scrollbox_->setBackgroundRole(QPalette::Dark);
    view_ = new PageView(scrollbox_);
    scrollbox_->setWidget(view_);
    // The view keeps the size set by setpicture(); a resizable widget would be stretched to the
    // viewport.
    scrollbox_->setWidgetResizable(false);
    // PopupMenu1: zoom in and out.
    scrollbox_->setContextMenuPolicy(Qt::ActionsContextMenu);
    scrollbox_->addActions({zoomin_, zoomout_});

    status_ = new QStatusBar(this);
    status_->setObjectName("sbarMain");
    status_->setSizeGripEnabled(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // A QDialog has no menu bar of its own, so the layout places it above the other widgets.
    layout->setMenuBar(menu);
    layout->addWidget(tools);
    layout->addWidget(scrollbox_, 1);
    layout->addWidget(status_);

    dlogopen_ = new QFileDialog(this, QStringLiteral("Open File"));
    dlogopen_->setObjectName("dlogOpen");
    dlogopen_->setOption(QFileDialog::DontUseNativeDialog, true);
    dlogopen_->setFileMode(QFileDialog::ExistingFile);
    dlogopen_->setNameFilters({snapshotfilter, QStringLiteral("All Files (*)")});
    dlogsave_ = new QFileDialog(this, QStringLiteral("Save File"));
    dlogsave_->setObjectName("dlogSave");
    dlogsave_->setOption(QFileDialog::DontUseNativeDialog, true);
    dlogsave_->setAcceptMode(QFileDialog::AcceptSave);
    dlogsave_->setFileMode(QFileDialog::AnyFile);

    connect(open_, &QAction::triggered, this, [this] { openexecute(); });
    connect(save_, &QAction::triggered, this, [this] { saveexecute(); });
    connect(print_, &QAction::triggered, this, [this] { printexecute(); });
    connect(exit_, &QAction::triggered, this, [this] { close(); });
    connect(first_, &QAction::triggered, this, [this] { showpage(1); });
    // Stepping below 1 or past the end needs no check here, since showpage() brings the number
    // into range.
    connect(previous_, &QAction::triggered, this, [this] { showpage(page_ - 1); });
    connect(next_, &QAction::triggered, this, [this] { showpage(page_ + 1); });
    connect(last_, &QAction::triggered, this, [this] { showpage(pagecount()); });
    connect(zoomin_, &QAction::triggered, this, [this] { setzoom(zoom_ + zoomstep); });
    connect(zoomout_, &QAction::triggered, this, [this] { setzoom(zoom_ - zoomstep); });
    connect(pagewidth_, &QAction::triggered, this, [this] { zoomtopagewidth(); });
    connect(wholepage_, &QAction::triggered, this, [this] { zoomtopage(); });
    connect(gotopage_, &QAction::triggered, this, [this] { gotopageexecute(); });

    // Key preview: the window sees the keys of its controls first.
    for (QObject *o :
         std::initializer_list<QObject *>{this, pageedit_, zoomedit_, scrollbox_, scrollbox_->viewport()})
        o->installEventFilter(this);
    // With no document loaded the page is 0 and the count 0, so the four page actions start
    // disabled.
    updateactions();
}

TfMyPreview::~TfMyPreview() = default;

// A file name takes precedence over the memory stream; with neither, empty bytes go to
// readsnapshot(). Exceptions pass to the caller, unlike in opensnapshot(), which reports them
// itself.
void TfMyPreview::start()
{
    if (!folder.empty())
        for (QFileDialog *dialog : {dlogopen_, dlogsave_})
            dialog->setDirectory(QString::fromStdString(folder.string()));
    if (!snapshotfile.empty())
        bytes_ = readbytes(snapshotfile);
    else if (snapshotstream)
        bytes_ = *snapshotstream;
    else
        bytes_.clear();
    document_ = report::readsnapshot(bytes_);
    // Page 0 matches no real page, so showpage(1) cannot return early as "already shown" when an
    // earlier document also stood on page 1.
    page_ = 0;
    showpage(1);
    if (onpreviewshow)
        onpreviewshow(*this);
}

// Reading and parsing go into local variables first, and the members change only after both have
// succeeded. A failure in either therefore leaves the shown report, its bytes and the window title
// as they were.
void TfMyPreview::opensnapshot(const std::filesystem::path &file)
{
    try {
        std::string bytes = readbytes(file);
        report::Document document = report::readsnapshot(bytes);
        snapshotfile = file;
        // The file is now the source; clearing the stream keeps the two fields from naming
        // different reports.
        snapshotstream = nullptr;
        bytes_ = std::move(bytes);
        document_ = std::move(document);
    } catch (const tgeneralerror &e) {
        msgdlg(e.what(), mtError, mbOK, 0, -1, -1, "");
        return;
    }
    setWindowTitle(QStringLiteral("Kvellorn - [ ") + QString::fromStdString(file.filename().string()) +
                   QStringLiteral(" ]"));
    page_ = 0;
    showpage(1);
}

void TfMyPreview::showpage(int page)
{
    // With 5 pages, 0 becomes 1 and 12 becomes 5. The inner max keeps the upper bound at 1 or more
    // for an empty document, as std::clamp needs its bounds in order; page_ is then 1 and render()
    // shows an empty view.
    page = std::clamp(page, 1, std::max(1, pagecount()));
    if (page == page_)
        return;
    page_ = page;
    render();
    // A new page starts at its top. Callers that want its bottom must scroll after showpage(), not
    // before.
    setscroll(0);
    pagechanged();
}

void TfMyPreview::setzoom(double percent)
{
    if (!std::isfinite(percent))
        return;
    zoom_ = std::clamp(percent, minzoom, maxzoom);
    zoomchanged();
}

int TfMyPreview::scrollx() const
{
    return scrollbox_->horizontalScrollBar()->value();
}

int TfMyPreview::scrolly() const
{
    return scrollbox_->verticalScrollBar()->value();
}

// Draws page_ at the screen's resolution times the zoom: at 96 dpi and 150 % the picture is made
// at 144 dpi. The margin is taken from the finished picture, so 800 pixels of width give 40 on
// each side. It leaves the scroll position to its callers.
void TfMyPreview::render()
{
    if (page_ < 1 || page_ > pagecount()) {
        view_->setpicture(QImage(), 0);
        return;
    }
    const report::Page &page = document_.pages[size_t(page_ - 1)];
    const double dpi = logicalDpiX() * zoom_ / 100;
    const QImage picture = report::renderpage(page, dpi);
    view_->setpicture(picture, int(std::lround(picture.width() * marginpercent / 100)));
}

void TfMyPreview::pagechanged()
{
    pageedit_->setText(QString::number(page_));
    pagelabel_->setText("of " + QString::number(pagecount()));
    pagelabel_->setFixedWidth(pagelabel_->fontMetrics().horizontalAdvance(pagelabel_->text()) + 8);
    status_->showMessage("Page " + QString::number(page_) + " of " + QString::number(pagecount()));
    updateactions();
}

// Before start() a new zoom is only stored and shown in the edit; the first render() then uses it.
void TfMyPreview::zoomchanged()
{
    zoomedit_->setText(QString::number(zoom_, 'f', 1));
    if (page_ >= 1) {
        // Keep the same part of the page in view, as far as the new size allows.
        const double fx = scrollbox_->horizontalScrollBar()->maximum() > 0
                              ? double(scrollx()) / scrollbox_->horizontalScrollBar()->maximum()
                              : 0;
        // The position is kept as a share of the scroll range and applied to the range after
        // rendering. At 300 of 600 the share is 0.5, and if the new range is 1500 the view goes to
        // 750. A range of 0 means that all is visible and would otherwise divide by zero.
        const double fy = scrollmax() > 0 ? double(scrolly()) / scrollmax() : 0;
        render();
        scrollbox_->horizontalScrollBar()->setValue(int(fx * scrollbox_->horizontalScrollBar()->maximum()));
        setscroll(int(fy * scrollmax()));
    }
    updateactions();
}

void TfMyPreview::updateactions()
{
    first_->setEnabled(page_ > 1);
    previous_->setEnabled(page_ > 1);
    next_->setEnabled(page_ < pagecount());
    last_->setEnabled(page_ < pagecount());
}

// With the text of both edits selected, the next digit typed replaces the old number instead of
// extending it.
void TfMyPreview::selectedits()
{
    pageedit_->selectAll();
    zoomedit_->selectAll();
}

// Zero when the page fits the viewport's height. Top and bottom then coincide, which lets the
// paging keys change the page at once.
int TfMyPreview::scrollmax() const
{
    return scrollbox_->verticalScrollBar()->maximum();
}

void TfMyPreview::setscroll(int y)
{
    scrollbox_->verticalScrollBar()->setValue(std::clamp(y, 0, scrollmax()));
}

// Works out the page's width in pixels at 100 % with both margins, then scales it to the viewport.
// A width of 210 mm at 96 dpi is 793.7 pixels, or 873 with the margins; 600 usable pixels give a
// zoom of about 68.7. The shadow doesn't grow with the zoom, so it comes off the viewport first.
void TfMyPreview::zoomtopagewidth()
{
    if (page_ < 1)
        return;
    const report::Page &page = document_.pages[size_t(page_ - 1)];
    const double area = scrollbox_->viewport()->width() - shadowdepth - 1;
    const double full = page.width / 25.4 * logicalDpiX() * (1 + 2 * marginpercent / 100);
    setzoom(100 * area / full);
}

// Computes the zoom that fits the width and the one that fits the height, and takes the smaller,
// so that neither direction is cut off. For 210 x 297 mm the height counts as 297 + 21 = 318 mm.
void TfMyPreview::zoomtopage()
{
    if (page_ < 1)
        return;
    const report::Page &page = document_.pages[size_t(page_ - 1)];
    const double grow = 1 + 2 * marginpercent / 100;
    const double w =
        (scrollbox_->viewport()->width() - shadowdepth - 1) / (page.width / 25.4 * logicalDpiX() * grow);
    // The margin follows the picture's width, so the height grows by it too.
    const double h = (scrollbox_->viewport()->height() - shadowdepth - 1) /
                     ((page.height + page.width * 2 * marginpercent / 100) / 25.4 * logicalDpiY());
    setzoom(100 * std::min(w, h));
}

// Runs on Enter and when the edit loses focus. The text is rewritten even after showpage(),
// because that returns early when the clamped page is the current one: 99 typed on the last page
// of 5 would otherwise stay in the edit.
void TfMyPreview::pageeditexit()
{
    bool ok = false;
    const int page = pageedit_->text().trimmed().toInt(&ok);
    if (ok && page != page_)
        showpage(page);
    // An unreadable text changes nothing; the edit shows the page again.
    pageedit_->setText(QString::number(page_));
}

// setzoom() rewrites the edit with the value it accepted, so 900 typed here ends as 400.0. Text
// that isn't a number is replaced by the current zoom.
void TfMyPreview::zoomeditexit()
{
    bool ok = false;
    const double zoom = zoomedit_->text().trimmed().toDouble(&ok);
    if (ok && zoom != zoom_)
        setzoom(zoom);
    else
        zoomedit_->setText(QString::number(zoom_, 'f', 1));
}

// Handles the scrolling and paging keys for the whole window. True means the key is used up; false
// passes it to formkeypress() and then to the focused control.
bool TfMyPreview::formkeydown(QKeyEvent *key)
{
    const Qt::KeyboardModifiers mods =
        key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    // Ctrl counts as plain because Ctrl+Home, Ctrl+End and the Ctrl+Page keys arrive here when
    // their page action is disabled; they then scroll within the page.
    const bool plain = mods == Qt::NoModifier || mods == Qt::ControlModifier;
    const int height = scrollbox_->viewport()->height();
    const int step = scrollbox_->verticalScrollBar()->singleStep();
    QScrollBar *h = scrollbox_->horizontalScrollBar();
    switch (key->key()) {
    case Qt::Key_PageUp:
        if (!plain)
            return false;
        // Scrolls up one viewport, unless a later page is already at its top: then the previous
        // page appears at its bottom, so that reading backwards goes on without a gap.
        if (scrolly() > 0 || page_ <= 1) {
            setscroll(scrolly() - height);
        } else {
            showpage(page_ - 1);
            setscroll(scrollmax());
        }
        return true;
    case Qt::Key_PageDown:
        if (!plain)
            return false;
        // At the end of a page with another after it: that page's top.
        if (scrolly() >= scrollmax() && page_ < pagecount())
            showpage(page_ + 1);
        else
            setscroll(scrolly() + height);
        return true;
    case Qt::Key_Home:
        if (!plain)
            return false;
        setscroll(0);
        return true;
    case Qt::Key_End:
        if (!plain)
            return false;
        setscroll(scrollmax());
        return true;
    case Qt::Key_Up:
        if (!plain)
            return false;
        // The same crossing as with Page Up, but by single steps.
        if (scrolly() == 0 && page_ > 1) {
            showpage(page_ - 1);
            setscroll(scrollmax());
        } else {
            setscroll(scrolly() - step);
        }
        return true;
    case Qt::Key_Down: {
        if (!plain)
            return false;
        // The end of the page is recognised by the scroll bar not moving. A last partial step
        // still counts as movement, so the page changes only on the next press.
        const int before = scrolly();
        setscroll(before + step);
        if (scrolly() == before && page_ < pagecount())
            showpage(page_ + 1);
        return true;
    }
    case Qt::Key_Left:
    case Qt::Key_Right: {
        // Without Ctrl the arrows stay with the edits for moving the cursor. Ctrl moves the page
        // area sideways by one step, and Shift in addition by a full viewport width.
        if (!(mods & Qt::ControlModifier) || (mods & Qt::AltModifier))
            return false;
        const int by = (mods & Qt::ShiftModifier) ? scrollbox_->viewport()->width() : h->singleStep();
        h->setValue(h->value() + (key->key() == Qt::Key_Left ? -by : by));
        return true;
    }
    default:
        return false;
    }
}

// Turns single characters into commands. It runs after formkeydown() and returns true for a
// character that is used or dropped, false for one the focused edit should receive.
bool TfMyPreview::formkeypress(QKeyEvent *key)
{
    if (key->key() == Qt::Key_Escape) {
        exit_->trigger();
        return true;
    }
    const QString text = key->text();
    // Keys without text, such as the function keys, are not commands; Enter, backspace and control
    // characters are passed on below for the same reason.
    if (text.size() != 1)
        return false;
    const QChar c = text[0];
    if (c == '\r' || c == '\n' || c == '\b')
        return false;
    if (c.unicode() < 0x20 || c.unicode() == 0x7F)
        return false;
    if (c == 'x') {
        exit_->trigger();
        return true;
    }
    static const QString accepted = QStringLiteral("eEbBwWfFnNpP+-01234567890.");
    if (!accepted.contains(c))
        return true; // dropped
    switch (c.toLower().unicode()) {
    case '+':
        zoomin_->trigger();
        break;
    case '-':
        zoomout_->trigger();
        break;
    case 'b':
        showpage(1);
        break;
    case 'e':
        showpage(pagecount());
        break;
    case 'f':
        zoomtopage();
        break;
    case 'w':
        zoomtopagewidth();
        break;
    case 'n':
        if (page_ < pagecount())
            showpage(page_ + 1);
        break;
    case 'p':
        if (page_ > 1)
            showpage(page_ - 1);
        break;
    default:
        return false; // digits and the point go on to the focused edit
    }
    // Reached only after a command; digits and the point have already returned, so typing a number
    // isn't disturbed by a new selection.
    selectedits();
    return true;
}

// Sees the events of the window, both edits, the scroll area and its viewport before they do.
// Returning true keeps an event from its receiver.
bool TfMyPreview::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // The page actions' short cuts come before the edits' own keys.
        auto *key = static_cast<QKeyEvent *>(event);
        const QKeySequence pressed(key->keyCombination());
        for (QAction *a : actions())
            if (!a->shortcut().isEmpty() && a->shortcut() == pressed) {
                // An edit that accepts this event claims the key for itself, and the shortcut
                // would not fire. Ignoring it and returning true keeps it from the edit, so Qt
                // goes on to the action.
                event->ignore();
                return true;
            }
        return false;
    }
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (formkeydown(key) || formkeypress(key))
            return true;
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (watched == pageedit_) {
            // Page numbers are whole, so the point is dropped here although formkeypress() lets it
            // through for the zoom edit.
            if (key->text() == ".")
                return true;
            if (enter) {
                pageeditexit();
                pageedit_->selectAll();
                return true;
            }
        } else if (watched == zoomedit_) {
            const QString t = zoomedit_->text();
            const qsizetype point = t.indexOf('.');
            // Allows one decimal: in "100.0" another digit is dropped, wherever the cursor stands,
            // while "100." still takes one. Selected text lifts the limit, as typing replaces it.
            if (key->text().size() == 1 && key->text()[0].isDigit() && !zoomedit_->hasSelectedText() &&
                point >= 0 && point + 1 < t.size())
                return true;
            if (enter) {
                // Enter is used up here, so the dialog doesn't also act on it.
                zoomeditexit();
                zoomedit_->selectAll();
                return true;
            }
        }
        return false;
    }
    case QEvent::FocusOut:
        if (watched == pageedit_)
            pageeditexit();
        else if (watched == zoomedit_)
            zoomeditexit();
        // The edit still has to receive the event to update its own focus state.
        return false;
    case QEvent::Wheel:
        if (watched == scrollbox_->viewport()) {
            auto *wheel = static_cast<QWheelEvent *>(event);
            const int dy = wheel->angleDelta().y();
            // Each wheel event moves 10 pixels, whatever its angle. All wheel events on the
            // viewport are consumed, otherwise the scroll area would add its own scrolling.
            if (dy != 0)
                setscroll(scrolly() + (dy > 0 ? -10 : 10));
            return true;
        }
        return false;
    default:
        return QDialog::eventFilter(watched, event);
    }
}

void TfMyPreview::gotopageexecute()
{
    bool ok = false;
    const QString text =
        QInputDialog::getText(this, QStringLiteral("Go to Page"), QStringLiteral("Enter page to move to:"),
                              QLineEdit::Normal, QString::number(page_), &ok);
    if (!ok)
        return;
    bool number = false;
    const int page = text.trimmed().toInt(&number);
    // 0 is accepted and leads to page 1, a number above the count leads to the last page, and a
    // negative one is ignored.
    if (number && page >= 0 && page != page_)
        showpage(page);
}

void TfMyPreview::openexecute()
{
    if (dlogopen_->exec() != QDialog::Accepted || dlogopen_->selectedFiles().isEmpty())
        return;
    opensnapshot(std::filesystem::path(dlogopen_->selectedFiles().front().toStdString()));
}

void TfMyPreview::saveexecute()
{
    // The list starts with the snapshot and continues with the renderers in their own order, so
    // filter index i stands for renderer i - 1. The lookup after the dialog depends on this order.
    QStringList filters{snapshotfilter};
    for (const report::Renderer &r : report::renderers())
        filters << rendererfilter(r);
    dlogsave_->setNameFilters(filters);
    if (dlogsave_->exec() != QDialog::Accepted || dlogsave_->selectedFiles().isEmpty())
        return;
    const std::filesystem::path file(dlogsave_->selectedFiles().front().toStdString());
    const qsizetype entry = filters.indexOf(dlogsave_->selectedNameFilter());
    WaitCursor wait;
    try {
        // An index of -1, a filter not found in the list, is also saved as a snapshot.
        if (entry <= 0) {
            // The snapshot is copied byte for byte, as it was read.
            std::string error;
            if (!writefileatomic(file, bytes_, error))
                throw tgeneralerror(std::string("Файлът не може да се запише: "_w) + enginepath(file) + " (" +
                                    error + ")");
        } else {
            report::renderers().at(size_t(entry - 1)).write(document_, file);
        }
    } catch (const tgeneralerror &e) {
        msgdlg(e.what(), mtError, mbOK, 0, -1, -1, "");
    }
}

// Asks for the job through printsetup, if allowed, and prints the pages the job selects. It ends
// without printing if printing is not allowed, the report has no pages, the set-up is cancelled or
// the selection is empty.
void TfMyPreview::printexecute()
{
    if (!allowprint || pagecount() == 0)
        return;
    report::PrintJob job;
    job.lastpage = 9999;
    if (allowsetup && printsetup && !printsetup(job, pagecount()))
        return;
    const std::vector<size_t> pages = job.pages(size_t(pagecount()));
    if (pages.empty())
        return;
    QPrinter &p = *printer_;
    // Puts the origin at the corner of the paper instead of the printable area.
    p.setFullPage(true);
    p.setCollateCopies(job.collate);
    p.setDuplex(job.duplex == report::PrintJob::Duplex::simplex    ? QPrinter::DuplexNone
                : job.duplex == report::PrintJob::Duplex::vertical ? QPrinter::DuplexLongSide
                                                                   : QPrinter::DuplexShortSide);
    p.setCopyCount(std::max(1, job.copies));
    try {
        // A printer that makes copies itself gets one pass with the copy count. Otherwise the page
        // list is painted once per copy with the count set back to 1, so 3 copies mean three
        // complete passes. Fewer than two copies take the single pass, and the max above turns 0
        // into 1.
        if (p.supportsMultipleCopies() || job.copies < 2) {
            report::paintdocument(p, document_, pages);
        } else {
            p.setCopyCount(1);
            for (int i = 0; i < job.copies; ++i)
                report::paintdocument(p, document_, pages);
        }
    } catch (const tgeneralerror &e) {
        msgdlg(e.what(), mtError, mbOK, 0, -1, -1, "");
    }
}

#include "shell/ui/mainform.h"

#include "shell/lastfiles.h"

#include "foundation/ask.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/params.h"
#include "foundation/undo.h"
#include "foundation/utils.h"
#include "geodesy/transtable.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/services/shellsvc.h"
#include "project/tables/dmdata.h"
#include "shell/ui/mapwinif.h"
#include "shell/ui/options.h"
#include "shell/ui/pickers.h"
#include "shell/ui/saveas.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMdiArea>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QTranslator>

#include <filesystem>

namespace
{
TMainForm *themainform = nullptr;

tmapchildfactory &factorystore()
{
    static tmapchildfactory factory;
    return factory;
}

std::array<bool, targetcount> &targetflags()
{
    // The main window, the map window's own operations, the file dialogs, Save As, the exports and the
    // about box are here; the rest comes with later parts of the system.
    static std::array<bool, targetcount> flags = [] {
        std::array<bool, targetcount> f{};
        f[size_t(ttarget::shell)] = true;
        f[size_t(ttarget::mapwindow)] = true;
        f[size_t(ttarget::files)] = true;
        f[size_t(ttarget::saveas)] = true;
        f[size_t(ttarget::exports)] = true;
        f[size_t(ttarget::about)] = true;
        f[size_t(ttarget::options)] = true;
        return f;
    }();
    return flags;
}

std::string upperkey(std::string_view path)
{
    return cp1251::uppercase(trimblanks(path));
}

std::string folderof(const std::string &path)
{
    std::string folder, name, extension;
    splitpathname(path, folder, name, extension);
    return folder;
}

bool fileisthere(const std::string &path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(findfile(path), error);
}

// Names are compared upper-cased; a file is opened, titled and listed as the
// file system spells it, whatever letters the name came in.
std::string spelledpath(const std::string &path)
{
    return enginepath(findfile(trimblanks(path)));
}

void missingfile(const std::string &path)
{
    plainmessage(std::string("Файлът "_w) + path + std::string(" не съществува."_w));
}
} // namespace

void setmapchildfactory(tmapchildfactory factory)
{
    factorystore() = std::move(factory);
}

const tmapchildfactory &mapchildfactory()
{
    return factorystore();
}

void settargetavailable(ttarget target, bool available)
{
    targetflags()[size_t(target)] = available;
}

bool targetavailable(ttarget target)
{
    return targetflags()[size_t(target)];
}

QTranslator *installqttranslations()
{
    auto *translator = new QTranslator(qApp);
    if (translator->load(QLocale(QLocale::Bulgarian, QLocale::Bulgaria), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(translator))
        return translator;
    delete translator;
    return nullptr;
}

TMainForm *mainform()
{
    return themainform;
}

T_DMData *DMData()
{
    return themainform ? themainform->DMData() : nullptr;
}

// Menu shortcuts come before every key handler of the main window and of the
// map windows; keys on the main window's own controls then go on to the
// active map window.
class TMainForm::tkeyrouter : public QObject
{
  public:
    explicit tkeyrouter(TMainForm &form) : QObject(&form), form_(form) {}

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        bool consumed = false;
        form_.routekey(watched, static_cast<QKeyEvent &>(*event), consumed);
        return consumed;
    }

  private:
    TMainForm &form_;
};

TMainForm::TMainForm(const std::vector<std::string> &arguments)
{
    themainform = this;
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Kvellorn3"));
    mdi_ = new QMdiArea(this);
    mdi_->setBackground(QColor(128, 128, 128));
    setCentralWidget(mdi_);
    createstatusbar();
    createactions();
    createmenus();
    FormCreate(arguments);
}

TMainForm::~TMainForm()
{
    // The list outlives the window; its menu refresh must not call a dead one.
    lastfiles().setonchange(nullptr);
    FormDestroy();
    // The bars hold the shared actions' buttons; they go before the window's children.
    toolbars_.reset();
    if (themainform == this)
        themainform = nullptr;
}

void TMainForm::createstatusbar()
{
    static constexpr int widths[] = {180, 80, 0};
    for (size_t i = 0; i < panels_.size(); ++i) {
        panels_[i] = new QLabel(this);
        panels_[i]->setFrameShape(QFrame::Panel);
        panels_[i]->setFrameShadow(QFrame::Sunken);
        if (widths[i] > 0)
            panels_[i]->setFixedWidth(widths[i]);
        statusBar()->addWidget(panels_[i], widths[i] > 0 ? 0 : 1);
    }
}

void TMainForm::FormCreate(const std::vector<std::string> &arguments)
{
    toolbars_ = std::make_unique<ttoolbars>(*this);
    registeroptions();
    if (!arguments.empty())
        pending_ = enginepath(std::filesystem::path(arguments.front()));
    dmdata_ = std::make_unique<T_DMData>(enginepath(programfolder()), std::string());
    // The first start's size and rows; the settings and toolbars.ini of a
    // later start replace them.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        fitfirststart(screen->availableGeometry());
    readstartsettings();
    toolbars_->loadtoolbars(toolbarsinipath());
    QObject::connect(mdi_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow *) {
        if (!closing_)
            UpdateMenuItems();
    });
    keyrouter_ = new tkeyrouter(*this);
    qApp->installEventFilter(keyrouter_);
    UpdateMenuItems();
}

int TMainForm::menuwidth() const
{
    // The bar's own hint is the width of its first item; laid out wide, its
    // last item ends where the whole menu does.
    QMenuBar &bar = *menuBar();
    const QSize size = bar.size();
    bar.resize(QWIDGETSIZE_MAX / 2, bar.sizeHint().height());
    int width = 0;
    for (QAction *a : bar.actions())
        if (a->isVisible())
            width = std::max(width, bar.actionGeometry(a).right() + 1);
    bar.resize(size);
    return width + 2 * bar.style()->pixelMetric(QStyle::PM_MenuBarPanelWidth, nullptr, &bar) +
           bar.style()->pixelMetric(QStyle::PM_MenuBarHMargin, nullptr, &bar);
}

void TMainForm::fitfirststart(const QRect &screen)
{
    // A client area of at least 790 by 444, centred, as wide as the whole
    // menu; the bars shown at the top go into rows of that width, so that
    // none folds its items away. What does not fit on the screen is maximised.
    std::vector<QToolBar *> bars;
    for (QToolBar *b : findChildren<QToolBar *>(Qt::FindDirectChildrenOnly))
        if (!b->isHidden() && toolBarArea(b) == Qt::TopToolBarArea)
            bars.push_back(b);
    const int spacing = 2 * style()->pixelMetric(QStyle::PM_ToolBarItemSpacing) + 2;
    int width = std::max(790, menuwidth());
    for (QToolBar *b : bars)
        width = std::max(width, b->sizeHint().width() + spacing);
    const bool maximised = width > screen.width();
    width = std::min(width, screen.width());
    int row = 0;
    for (QToolBar *b : bars) {
        if (toolBarBreak(b))
            removeToolBarBreak(b);
        const int w = b->sizeHint().width() + spacing;
        if (row > 0 && row + w > width) {
            insertToolBarBreak(b);
            row = 0;
        }
        row += w;
    }
    const int chrome = sizeHint().height() - mdi_->sizeHint().height();
    resize(width, std::min(screen.height(), 444 + std::max(0, chrome)));
    move(screen.center() - rect().center());
    setWindowState(maximised ? windowState() | Qt::WindowMaximized : windowState() & ~Qt::WindowMaximized);
}

bool TMainForm::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return QMainWindow::event(event);
}

void TMainForm::FormActivate()
{
    UpdateMenuItems();
    if (pending_.empty() || activateopenfile(pending_))
        return;
    // Without a kind of map window the file stays pending.
    if (!mapchildfactory())
        return;
    const std::string path = pending_;
    pending_.clear();
    openinnewwindow(path);
    setloaddir(folderof(path));
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    // The map windows' close queries come first; any of them may refuse.
    for (tmapchild *window : mapwindows())
        if (!window->FormCloseQuery()) {
            event->ignore();
            return;
        }
    FormClose();
    event->accept();
}

void TMainForm::FormClose()
{
    if (tmapchild *window = activemapwindow())
        window->setinter(true);
    storelock();
    std::string error;
    if (!savesettings(error))
        showmsg(error);
}

void TMainForm::FormDestroy()
{
    closing_ = true;
    if (keyrouter_) {
        qApp->removeEventFilter(keyrouter_);
        keyrouter_ = nullptr;
    }
    // The map windows go first: they close the project tables of the module.
    for (QMdiSubWindow *window : mdi_->subWindowList())
        delete window;
    dmdata_.reset();
}

tmapchild *TMainForm::activemapwindow() const
{
    // The current sub-window stays current while another application has the focus.
    return dynamic_cast<tmapchild *>(mdi_->currentSubWindow());
}

std::vector<tmapchild *> TMainForm::mapwindows() const
{
    std::vector<tmapchild *> windows;
    for (QMdiSubWindow *window : mdi_->subWindowList(QMdiArea::CreationOrder))
        if (auto *map = dynamic_cast<tmapchild *>(window))
            windows.push_back(map);
    return windows;
}

tmapchild *TMainForm::newmapwindow()
{
    if (!mapchildfactory())
        return nullptr;
    tmapchild *window = mapchildfactory()();
    if (!window)
        return nullptr;
    window->setAttribute(Qt::WA_DeleteOnClose);
    // A state a window sets before it is in the area is not carried out by
    // the area: it is taken back and applied once the window is in.
    const bool maximized = window->windowState() & Qt::WindowMaximized;
    window->setWindowState(window->windowState() & ~Qt::WindowMaximized);
    mdi_->addSubWindow(window);
    if (maximized)
        window->showMaximized();
    else
        window->show();
    mdi_->setActiveSubWindow(window);
    return window;
}

void TMainForm::openany(const std::string &path)
{
    tmapchild *window = activemapwindow();
    if (!window)
        return;
    if (!fileisthere(path)) {
        missingfile(path);
        return;
    }
    QPointer<tmapchild> guard(window);
    const std::string spelled = spelledpath(path);
    std::string folder, name, extension;
    splitpathname(spelled, folder, name, extension);
    const std::string kind = cp1251::uppercase(extension);
    bool opened = false;
    if (kind == ".A")
        opened = window->FormOpen(spelled);
    else if (kind == ".STL")
        opened = window->FormOpenSTL(spelled);
    // A window that received nothing does not stay open for the file.
    if (guard && (guard->mapfilecount() == 0 || (!opened && kind != ".A" && kind != ".STL")))
        guard->close();
    addlastfile(spelled);
    UpdateMenuItems();
}

void TMainForm::openinnewwindow(const std::string &path)
{
    // No window is left open for a file that is not there.
    if (!fileisthere(path))
        missingfile(path);
    else if (newmapwindow())
        openany(path);
}

void TMainForm::openfile(const std::string &path)
{
    const std::string key = upperkey(path);
    for (tmapchild *window : mapwindows()) {
        const tafile *map = window->curmapfile();
        if (map && upperkey(map->name) == key) {
            mdi_->setActiveSubWindow(window);
            if (isMinimized())
                showNormal();
            return;
        }
    }
    if (!fileisthere(path)) {
        missingfile(path);
        return;
    }
    tmapchild *window = newmapwindow();
    if (!window)
        return;
    QPointer<tmapchild> guard(window);
    const std::string spelled = spelledpath(path);
    if (window->FormOpen(spelled) && guard) {
        std::string folder, name, extension;
        splitpathname(spelled, folder, name, extension);
        addlastfile(folder + name + ".A");
        mdi_->setActiveSubWindow(window);
        UpdateMenuItems();
        setloaddir(folder);
        if (isMinimized())
            showNormal();
    } else if (guard) {
        delete window;
    }
}

bool TMainForm::activateopenfile(const std::string &path)
{
    const std::string key = upperkey(path);
    for (tmapchild *window : mapwindows())
        for (int32_t i = 0; i < window->mapfilecount(); ++i) {
            tafile *map = window->mapfile(i);
            if (!map || upperkey(map->name) != key)
                continue;
            mdi_->setActiveSubWindow(window);
            window->showextents(map->extents);
            setloaddir(folderof(path));
            if (isMinimized())
                showNormal();
            return true;
        }
    return false;
}

void TMainForm::setcolor()
{
    for (tmapchild *window : mapwindows()) {
        window->setbackground(background());
        window->redraw();
    }
}

void TMainForm::setmaxundo()
{
    const int32_t capacity = shellsettings().undocapacity;
    // Every map file of every window, not only the current ones.
    for (tmapchild *window : mapwindows())
        for (int32_t i = 0; i < window->mapfilecount(); ++i)
            if (tafile *map = window->mapfile(i); map && map->undo().capacity() != capacity)
                map->undo().setcapacity(capacity);
}

void TMainForm::setnewcoords(tcoordcache &cache, int32_t mapsystem)
{
    if (mapsystem == cache.code)
        return;
    cache.code = mapsystem;
    // UTM zone 34 for a map in it, zone 35 for every other system.
    cache.target = mapsystem == 8 ? 8 : 9;
    cache.zone = mapsystem == 8 ? 34 : 35;
    cache.transform = transtables().cell(mapsystem, cache.target);
}

void TMainForm::routekey(QObject *receiver, QKeyEvent &event, bool &consumed)
{
    auto *widget = qobject_cast<QWidget *>(receiver);
    if (!widget || widget->window() != this)
        return;
    if (menukey(event.key(), event.modifiers())) {
        consumed = true;
        return;
    }
    // Keys of the map windows reach them directly; the rest is the main
    // window's own controls, seen once by the focused one. A key a control
    // ignores travels on up to the main window: that is the same key.
    const QWidget *focus = QApplication::focusWidget();
    const bool ownfocus = focus && focus != this && focus->window() == this;
    if (widget != focus && (widget != this || ownfocus))
        return;
    for (QWidget *w = widget; w; w = w->parentWidget())
        if (dynamic_cast<tmapchild *>(w))
            return;
    tmapchild *window = activemapwindow();
    if (event.key() == Qt::Key_Escape && window)
        window->setinter(true);
    if (event.key() == Qt::Key_F6 && event.modifiers() == Qt::AltModifier) {
        if (QToolBar *files = toolbars_->bar(tbar::files)) {
            files->show();
            if (auto *list = files->findChild<QComboBox *>())
                list->showPopup();
        }
    }
    if (!window)
        return;
    if (qobject_cast<QLineEdit *>(widget) || qobject_cast<QAbstractSpinBox *>(widget) ||
        (qobject_cast<QComboBox *>(widget) && static_cast<QComboBox *>(widget)->isEditable()))
        return;
    window->FormKeyDown(event);
}

void TMainForm::wheelEvent(QWheelEvent *event)
{
    wheelzoom(*event);
}

// ---- ttoolbarhost

QAction *TMainForm::action(std::string_view name)
{
    for (const auto &[key, action] : actions_)
        if (key == name)
            return action;
    return nullptr;
}

bool TMainForm::hasmapwindow() const
{
    return activemapwindow() != nullptr;
}

int TMainForm::runningcommand() const
{
    const tmapchild *window = activemapwindow();
    return window ? window->currentcommand() : 0;
}

void TMainForm::selectmapcommand(int code)
{
    Setcommand(uint8_t(code));
}

void TMainForm::setpointmethod(int method)
{
    if (tmapchild *window = activemapwindow())
        window->setpointmethod(uint8_t(method));
}

bool TMainForm::operationavailable(ttoolop op) const
{
    switch (op) {
    case ttoolop::showallfiles:
    case ttoolop::closeline:
        return targetavailable(ttarget::mapwindow);
    case ttoolop::signtypes:
    case ttoolop::linetypes:
    case ttoolop::texttypes:
        return targetavailable(ttarget::mapwindow);
    case ttoolop::addandeditrasters:
    case ttoolop::editbm:
        return targetavailable(ttarget::mapwindow);
    case ttoolop::saveas:
        return targetavailable(ttarget::saveas);
    case ttoolop::options:
        return targetavailable(ttarget::options);
    case ttoolop::showchosenpodotdel:
        return targetavailable(ttarget::cards);
    case ttoolop::showchosenotdel:
        return targetavailable(ttarget::otdelcard);
    case ttoolop::querysearchpodotdel:
    case ttoolop::querysearchotdel:
        return targetavailable(ttarget::searches);
    case ttoolop::searchspecies:
        return targetavailable(ttarget::speciessearch);
    case ttoolop::newcontour:
    case ttoolop::autocontour:
    case ttoolop::generatecontour:
    case ttoolop::droplastcontourline:
    case ttoolop::restartcontour:
        return activemapwindow() && activemapwindow()->commandavailable(66);
    case ttoolop::newotdel:
    case ttoolop::renumberotdel:
    case ttoolop::renumberpodotdel:
        return targetavailable(ttarget::choosers) && activemapwindow();
    default:
        // The cadastral file list is not carried by the interface yet.
        return false;
    }
}

void TMainForm::runoperation(ttoolop op)
{
    // The options need no map window.
    if (op == ttoolop::options) {
        if (operationavailable(op))
            ParafileClick(*this);
        UpdateMenuItems();
        return;
    }
    tmapchild *window = activemapwindow();
    if (!window || !operationavailable(op))
        return;
    switch (op) {
    case ttoolop::showallfiles: {
        tfloatrect all{};
        bool first = true;
        for (int32_t i = 0; i < window->mapfilecount(); ++i)
            if (const tafile *map = window->mapfile(i)) {
                if (first)
                    all = map->extents;
                else
                    all.unionwith(map->extents);
                first = false;
            }
        if (!first)
            window->showextents(all);
        break;
    }
    case ttoolop::closeline:
        window->CloselineClick();
        break;
    case ttoolop::signtypes:
        window->signtypes();
        break;
    case ttoolop::linetypes:
        window->linetypes();
        break;
    case ttoolop::texttypes:
        window->texttypes();
        break;
    case ttoolop::addandeditrasters:
        window->addandeditrasters();
        break;
    case ttoolop::editbm:
        window->editbm();
        break;
    case ttoolop::showchosenpodotdel:
        window->showchosenpodotdel();
        break;
    case ttoolop::showchosenotdel:
        window->showchosenotdel();
        break;
    case ttoolop::querysearchpodotdel:
        window->querysearch(0);
        break;
    case ttoolop::querysearchotdel:
        window->querysearch(1);
        break;
    case ttoolop::searchspecies:
        window->searchspecies();
        break;
    case ttoolop::saveas:
        FileSaveAsItemClick(*this, 0);
        break;
    case ttoolop::newcontour:
        window->newcontour();
        break;
    case ttoolop::autocontour:
        window->autocontour();
        break;
    case ttoolop::generatecontour:
        window->generatecontour();
        break;
    case ttoolop::droplastcontourline:
        window->droplastcontourline();
        break;
    case ttoolop::restartcontour:
        window->restartcontour();
        break;
    case ttoolop::newotdel:
        window->newotdel();
        break;
    case ttoolop::renumberotdel:
        window->renumberotdel();
        break;
    case ttoolop::renumberpodotdel:
        window->renumberpodotdel();
        break;
    default:
        break;
    }
    UpdateMenuItems();
}

void TMainForm::redraw()
{
    if (tmapchild *window = activemapwindow())
        window->redraw();
}

void TMainForm::wheelzoom(QWheelEvent &event)
{
    if (toolbars_ && toolbars_->listdroppeddown())
        return;
    // The map window zooms about its cursor point as for its own wheel.
    if (tmapchild *window = activemapwindow(); window && event.angleDelta().y() != 0)
        window->mousewheel(event.angleDelta().y() < 0);
}

tfilelists TMainForm::filelists() const
{
    tfilelists lists;
    const tmapchild *window = activemapwindow();
    if (!window)
        return lists;
    const tafile *current = window->curmapfile();
    for (int32_t i = 0; i < window->mapfilecount(); ++i) {
        const tafile *map = window->mapfile(i);
        lists.mapfiles.push_back(map ? map->name : std::string());
        if (map && map == current)
            lists.currentmap = i;
    }
    // The cadastral files come with the cadastral map files.
    return lists;
}

void TMainForm::choosemapfile(int index)
{
    tmapchild *window = activemapwindow();
    if (!window || index < 0 || index >= window->mapfilecount())
        return;
    window->setcurmapfile(window->mapfile(index));
    UpdateMenuItems();
}

void TMainForm::choosecadfile(int) {}

void TMainForm::setcadfileshown(int, bool) {}

// The main window and the settings file kvellorn3.ini: the partial read of its
// creation, the whole read of start-up, the write when it closes.
#include "foundation/ask.h"
#include "foundation/files.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/params.h"
#include "layers/themelayers.h"
#include "project/tables/dmdata.h"
#include "shell/settings.h"
#include "shell/ui/cadthemes.h"
#include "shell/ui/mainform.h"
#include "shell/ui/pickers.h"

#include <QGuiApplication>
#include <QScreen>

// Lets the shared settings code read and change the main window through a host interface, so that
// code needs no knowledge of the form. readstartsettings creates the bridge. readsettings,
// settingshost and savesettings dereference it unchecked, so they must come later. Window state,
// load folder, map drawing and toolbar movability are kept in shelloptions(), which the form's
// small accessors read or write directly.
class TMainForm::tsettingsbridge : public tsettingshost
{
  public:
    explicit tsettingsbridge(TMainForm &form) : form_(form) {}

    // Clears the flag before the read, so a permission left from earlier does not carry over into
    // it.
    void beginread() override { editpermitted() = false; }

    void readlayers(const ini::IniFile &ini) override
    {
        if (tthemelist *list = themelist())
            list->loadini(ini);
    }

    void writelayers(ini::IniFile &ini) override
    {
        if (tthemelist *list = themelist())
            list->saveini(ini);
    }

    tmainbounds mainbounds() const override
    {
        tmainbounds b;
        // Same coding as applystate: 2 maximized, 1 minimized, 0 normal. Maximized is tested
        // first, so a window with both flags gives 2.
        b.state = form_.isMaximized() ? 2 : form_.isMinimized() ? 1 : 0;
        // The normal geometry is the rectangle a maximized window returns to; storing the current
        // one instead would lose the user's own size. The current geometry serves only while no
        // valid normal one exists.
        const QRect normal = form_.normalGeometry().isValid() ? form_.normalGeometry() : form_.geometry();
        b.left = normal.x();
        b.top = normal.y();
        b.width = normal.width();
        b.height = normal.height();
        return b;
    }

    void applymainstate(int32_t state) override { form_.applystate(state); }

    void applymainbounds(const tmainbounds &b) override
    {
        // A width or height of zero or less discards the whole rectangle, position included.
        if (b.width > 0 && b.height > 0)
            form_.setGeometry(b.left, b.top, b.width, b.height);
    }

    std::string caption() const override { return towin(form_.windowTitle()); }

    tmainplacement placement() const override
    {
        tmainplacement p;
        p.visible = form_.isVisible();
        p.top = form_.y();
        p.left = form_.x();
        p.height = form_.height();
        p.width = form_.width();
        return p;
    }

    // Visibility stays the program's: the message loop shows the main window.
    void applyplacement(const tmainplacement &p) override
    {
        // Each size falls back separately: width 0 with height 600 keeps the present width and
        // sets the height to 600. The position is applied in either case.
        form_.setGeometry(p.left, p.top, p.width > 0 ? p.width : form_.width(),
                          p.height > 0 ? p.height : form_.height());
    }

    int32_t screenwidth() const override
    {
        const QScreen *screen = QGuiApplication::primaryScreen();
        // Without a primary screen the answer is 0.
        return screen ? screen->geometry().width() : 0;
    }

    int32_t screenheight() const override
    {
        const QScreen *screen = QGuiApplication::primaryScreen();
        return screen ? screen->geometry().height() : 0;
    }

    int32_t mdichildcount() const override { return int32_t(form_.mapwindows().size()); }

    void loadplacements(const ini::IniFile &ini) override
    {
        // The list loads through the signature it shares with saving; loading only reads.
        loadparams(const_cast<ini::IniFile &>(ini));
    }

    void saveplacements(ini::IniFile &ini) override { saveparams(ini); }

    void savetoolbars() override
    {
        std::string error;
        // The override returns nothing, so a failed save is reported here.
        if (form_.toolbars_ && !form_.toolbars_->savetoolbars(toolbarssavepath(), error))
            showmsg(error);
    }

    void settingsread(bool) override
    {
        ttoolbars *bars = form_.toolbars_.get();
        if (!bars)
            return;
        bars->pickers().ZnakToolMakebuttons();
        bars->pickers().TextToolMakebuttons();
        bars->pickers().LineToolMakebuttons();
        bars->pickers().DrobToolMakebuttons();
        bars->updatevidimost();
        bars->updatepointmethod(bars->pointmethod());
        // The option says movable and the call takes locked, hence the negation; storelock makes
        // the reverse conversion.
        bars->locktoolbars(!shelloptions().toolbarsmovable);
    }

  private:
    TMainForm &form_;
};

void TMainForm::tsettingsfree::operator()(tsettingsbridge *bridge) const
{
    // The bridge class is defined only in this source file, so the delete has to be here, where
    // the type is complete.
    delete bridge;
}

void TMainForm::readstartsettings()
{
    settings_.reset(new tsettingsbridge(*this));
    // A file without the key keeps the state the window has.
    shelloptions().windowstate = isMaximized() ? 2 : isMinimized() ? 1 : 0;
    // The leading :: selects the free function; the member of the same name would otherwise hide
    // it.
    pending_ = ::readstartsettings(settingsreadpath(), pending_);
    if (tthemelist *list = themelist())
        list->loadini(settingsreadpath());
    if (tcadthemelistif *maps = cadthemelist())
        maps->loadini(userorprogramfile(tuserfolder::config, "maps.ini"));
    // Comes after the read, so a state taken from the file wins over the one seeded above.
    applystate(shelloptions().windowstate);
}

std::string TMainForm::readsettings()
{
    return readini(settingsreadpath(), true, *settings_);
}

tsettingshost &TMainForm::settingshost()
{
    return *settings_;
}

bool TMainForm::savesettings(std::string &error)
{
    // A failure here returns before maps.ini is touched. Without a CAD theme list, this first save
    // alone decides the result.
    if (!saveusersettings(*settings_, error))
        return false;
    tcadthemelistif *maps = cadthemelist();
    return !maps || maps->saveini(userfile(tuserfolder::config, "maps.ini"), error);
}

void TMainForm::applystate(int32_t state)
{
    // Values other than 1 and 2 give a normal window. On a window not yet shown, Qt applies the
    // state when it is shown.
    setWindowState(state == 2 ? Qt::WindowMaximized : state == 1 ? Qt::WindowMinimized : Qt::WindowNoState);
}

const std::string &TMainForm::loaddir() const
{
    return shelloptions().loaddir;
}

void TMainForm::setloaddir(const std::string &folder)
{
    shelloptions().loaddir = folder;
}

void TMainForm::storelock()
{
    // Without toolbars the stored option keeps its value.
    if (toolbars_)
        shelloptions().toolbarsmovable = !toolbars_->locked();
}

tcolor TMainForm::background() const
{
    return shelloptions().scrcolor;
}

bool TMainForm::drawmap() const
{
    return shelloptions().drawmap;
}

void TMainForm::setdrawmap(bool on)
{
    shelloptions().drawmap = on;
}

bool TMainForm::thematiclayeractive() const
{
    return anythemeactive();
}

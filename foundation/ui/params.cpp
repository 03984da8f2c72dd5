/*
 * Carries form placements, tabs, column widths and a flag between widgets, settings objects and
 * the settings file. The tparams constructor enters each object in one global list; loadparams()
 * and saveparams() walk it and call the virtual Load and Save, in which a derived form class
 * handles its base's keys before its own. apply() puts the stored values on a form and capture()
 * takes them from it, and neither touches the file, so captured values reach it only with the next
 * save.
 */
#include "foundation/ui/params.h"

#include "platform/ini/inifile.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QWidget>

namespace
{

// Wider than any screen; the grid adds the columns up in plain integers.
constexpr int32_t maxcolumnwidth = 1 << 16;

// The settings file is anyone's to edit: a position or size no widget can
// have keeps the value there was.
void readextent(const ini::IniFile &ini, const std::string &section, const char *key, int32_t &value)
{
    // The present value is the fallback, so a missing key changes nothing.
    const int32_t v = ini.readinteger(section, key, value);
    // Negative values are let through: a form may start left of or above the origin, and a
    // negative width means that no placement is stored.
    if (v >= -QWIDGETSIZE_MAX && v <= QWIDGETSIZE_MAX)
        value = v;
}

// The vector's size fixes how many keys are read: three widths with the prefix dbg1cw read dbg1cw0
// to dbg1cw2. A missing key gives 0, which applywidths() passes over.
void readwidths(const ini::IniFile &ini, const std::string &section, const std::string &prefix,
                std::vector<int32_t> &widths)
{
    for (size_t i = 0; i < widths.size(); ++i) {
        const int32_t w = ini.readinteger(section, prefix + std::to_string(i), 0);
        // A width over the limit becomes 0, not the limit: 65536 is kept, while 70000 turns into 0
        // and the column keeps the width the grid gave it.
        widths[i] = w <= maxcolumnwidth ? w : 0;
    }
}

void writewidths(ini::IniFile &ini, const std::string &section, const std::string &prefix,
                 const std::vector<int32_t> &widths)
{
    for (size_t i = 0; i < widths.size(); ++i)
        ini.writeinteger(section, prefix + std::to_string(i), widths[i]);
}

// Columns and stored widths are matched by index up to the shorter of the two: with five columns
// and three widths the last two columns are left alone. A grid needs its model set before this
// call.
void applywidths(QTableView *grid, const std::vector<int32_t> &widths)
{
    if (!grid || !grid->model())
        return;
    const int columns = grid->model()->columnCount();
    for (int i = 0; i < columns && i < static_cast<int>(widths.size()); ++i)
        if (widths[i] > 0)
            grid->setColumnWidth(i, widths[i]);
}

// Entries beyond the model's columns keep their earlier values. Qt reports 0 for a hidden column,
// so that is stored, and a later apply leaves the column's width alone.
void capturewidths(const QTableView *grid, std::vector<int32_t> &widths)
{
    if (!grid || !grid->model())
        return;
    const int columns = grid->model()->columnCount();
    for (int i = 0; i < columns && i < static_cast<int>(widths.size()); ++i)
        widths[i] = grid->columnWidth(i);
}

} // namespace

tcollection &paramslist()
{
    // Created on the first call, so a settings object can enter it even during static
    // initialisation.
    static tcollection list(16, 8);
    return list;
}

tparams::tparams(std::string section) : section_(std::move(section))
{
    // As the list owns its entries, the object must be made with new and not deleted by its maker.
    paramslist().insert(this);
}

// The base stores nothing, so a derived class overrides just what it needs.
void tparams::Save(ini::IniFile &) {}

void tparams::Load(ini::IniFile &) {}

void saveparams(ini::IniFile &ini)
{
    tcollection &list = paramslist();
    for (int32_t i = 0; i < list.count(); ++i)
        list.at<tparams>(i)->Save(ini);
}

void loadparams(ini::IniFile &ini)
{
    tcollection &list = paramslist();
    for (int32_t i = 0; i < list.count(); ++i)
        list.at<tparams>(i)->Load(ini);
}

tformparams::tformparams(std::string section) : tparams(std::move(section)) {}

// A dropped placement is written too: its width of -1 comes back as "nothing stored" at the next
// load.
void tformparams::Save(ini::IniFile &ini)
{
    ini.writeinteger(section(), "left", left_);
    ini.writeinteger(section(), "top", top_);
    ini.writeinteger(section(), "height", height_);
    ini.writeinteger(section(), "width", width_);
    ini.writeinteger(section(), "state", state_);
}

void tformparams::Load(ini::IniFile &ini)
{
    readextent(ini, section(), "left", left_);
    readextent(ini, section(), "top", top_);
    readextent(ini, section(), "height", height_);
    readextent(ini, section(), "width", width_);
    // Kept in 32 bits until checked: cast first, 257 would become 1 and pass for fsMinimized.
    const int32_t state = ini.readinteger(section(), "state", state_);
    if (state >= fsNormal && state <= fsMaximized)
        state_ = static_cast<uint8_t>(state);
    // Runs after all four extents are read, as the test needs them together. Without a screen the
    // placement is kept as read.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        fitscreen(screen->size().width(), screen->size().height());
}

// Judges the bottom right corner, so the top left one may lie off the screen. On 1920 x 1080 a
// form of 800 x 600 at left -100, top 0 has its right edge at 700 and fits; at left 1500 the edge
// is at 2300 and it does not.
bool tformparams::placementfits(int32_t left, int32_t top, int32_t width, int32_t height, int32_t screenwidth,
                                int32_t screenheight)
{
    // Sums in 64 bits: the values come from a file anyone may edit.
    const int64_t bottom = int64_t(top) + height;
    const int64_t right = int64_t(left) + width;
    return bottom >= 0 && bottom <= screenheight && right >= 0 && right <= screenwidth && height > 0;
}

void tformparams::fitscreen(int32_t screenwidth, int32_t screenheight)
{
    // Only the width is overwritten; it alone tells apply() whether a placement exists.
    if (!placementfits(left_, top_, width_, height_, screenwidth, screenheight))
        width_ = -1;
}

void tformparams::apply(QWidget *form) const
{
    if (width_ <= 0 || !form)
        return;
    // The normal geometry goes in before the state, so a maximised form has a placement to return
    // to.
    form->move(left_, top_);
    form->resize(width_, height_);
    switch (state_) {
    case fsMinimized:
        form->setWindowState(Qt::WindowMinimized);
        break;
    case fsMaximized:
        form->setWindowState(Qt::WindowMaximized);
        break;
    default:
        form->setWindowState(Qt::WindowNoState);
        break;
    }
}

void tformparams::capture(const QWidget *form)
{
    if (!form)
        return;
    // The state is recorded in every case, the placement only for a normal form. A form captured
    // only while maximised keeps the initial width of -492, and apply() then skips the state as
    // well.
    state_ = form->isMinimized() ? fsMinimized : form->isMaximized() ? fsMaximized : fsNormal;
    if (state_ != fsNormal)
        return;
    // x() and y() include the window frame while height() and width() do not, which matches what
    // move() and resize() take.
    left_ = form->x();
    top_ = form->y();
    height_ = form->height();
    width_ = form->width();
}

void tpageformparams::Save(ini::IniFile &ini)
{
    tformparams::Save(ini);
    ini.writeinteger(section(), "tab", tab_);
}

void tpageformparams::Load(ini::IniFile &ini)
{
    tformparams::Load(ini);
    // Not checked here, since the number of pages is unknown until apply() sees the tab widget.
    tab_ = ini.readinteger(section(), "tab", tab_);
}

void tpageformparams::apply(QWidget *form, QTabWidget *pages) const
{
    tformparams::apply(form);
    // The tab is restored only along with a placement: a form with no stored width opens on its
    // own tab.
    if (width() > 0 && pages && tab_ >= 0 && tab_ < pages->count())
        pages->setCurrentIndex(tab_);
}

void tpageformparams::capture(const QWidget *form, const QTabWidget *pages)
{
    tformparams::capture(form);
    if (pages)
        tab_ = pages->currentIndex();
}

void tshowallformparams::Save(ini::IniFile &ini)
{
    tpageformparams::Save(ini);
    ini.writebool(section(), "showall", showall_);
}

void tshowallformparams::Load(ini::IniFile &ini)
{
    tpageformparams::Load(ini);
    showall_ = ini.readbool(section(), "showall", showall_);
}

void tshowallformparams::apply(QWidget *form, QTabWidget *pages, bool) const
{
    tpageformparams::apply(form, pages);
}

void tshowallformparams::capture(const QWidget *form, const QTabWidget *pages, bool flag)
{
    tpageformparams::capture(form, pages);
    showall_ = flag;
}

// A negative column count is raised to 0, as it would otherwise convert to an enormous vector
// size. The widths start at 0, meaning nothing to apply yet.
tgridformparams::tgridformparams(std::string section, int columns1, int columns2)
    : tformparams(std::move(section)), widths1_(std::max(columns1, 0), 0), widths2_(std::max(columns2, 0), 0)
{
}

void tgridformparams::Save(ini::IniFile &ini)
{
    tformparams::Save(ini);
    writewidths(ini, section(), "dbg1cw", widths1_);
    writewidths(ini, section(), "dbg2cw", widths2_);
    // The widths stay: the settings are saved more than once in a run (the
    // options dialog's "Save Ini", the main window's close), and a form
    // opened after a save takes them, and captures into them, again.
}

void tgridformparams::Load(ini::IniFile &ini)
{
    tformparams::Load(ini);
    readwidths(ini, section(), "dbg1cw", widths1_);
    readwidths(ini, section(), "dbg2cw", widths2_);
}

void tgridformparams::apply(QWidget *form, QTableView *grid1, QTableView *grid2) const
{
    tformparams::apply(form);
    applywidths(grid1, widths1_);
    applywidths(grid2, widths2_);
}

// Column widths are taken even from a minimised or maximised form, for which the placement is left
// as it was.
void tgridformparams::capture(const QWidget *form, const QTableView *grid1, const QTableView *grid2)
{
    tformparams::capture(form);
    capturewidths(grid1, widths1_);
    capturewidths(grid2, widths2_);
}

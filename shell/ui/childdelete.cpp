// The map window's deletions of many elements at once (the selection, by
// window, by sub-compartment contour) and selecting by window.
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/realcanvas.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/readfile.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/edit/areaops.h"
#include "mapdoc/edit/selection.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/services/shellsvc.h"
#include "shell/mapcommands.h"
#include "shell/ui/childtools.h"
#include "shell/ui/childwin.h"
#include "shell/ui/deltypes.h"
#include "shell/ui/mainform.h"
#include "shell/ui/pickers.h"
#include "shell/ui/seltype.h"
#include "shell/ui/toolbars.h"

#include <QGuiApplication>

namespace
{
// Shows the wait cursor for as long as the object lives. The destructor restores it, so an
// exception thrown by the work puts it back too. Copying is barred because a copy would restore an
// override it never set.
class twaitcursor
{
  public:
    twaitcursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~twaitcursor() { QGuiApplication::restoreOverrideCursor(); }
    twaitcursor(const twaitcursor &) = delete;
    twaitcursor &operator=(const twaitcursor &) = delete;
};

// The top-level window is looked up and cast, so the result is null when the widget is null or
// does not sit in a main form; callers have to test it.
TMainForm *mainformof(const QWidget *widget)
{
    return widget ? dynamic_cast<TMainForm *>(widget->window()) : nullptr;
}

// Anything but the Yes button, closing the box included, counts as a refusal.
bool yes(std::string_view question)
{
    return stdmsgdlg(question, mtConfirmation, mbYesNo, 0) == mrYes;
}
} // namespace

void TMDIChild::deleteselected()
{
    tafile *map = curmapfile();
    if (!map || !yes("Сигурни ли сте, че желаете да изтриете избраните елементи?"_w))
        return;
    {
        // The inner block ends before the redraw, so the normal cursor is back by then.
        twaitcursor busy;
        ::deleteselected(*map);
        // The marked contour or compartment may be among them.
        setmarkedcontour(nullptr);
        setmarkedotdel(nullptr);
    }
    redraw();
}

// Indicating the two corners serves as the confirmation here: giving up in askwindow returns
// before anything is deleted, and no yes/no question follows.
void TMDIChild::deleteinwindow(bool inside)
{
    tafile *map = curmapfile();
    tfloatrect rect;
    if (!map || !askwindow(std::string("Въведете прозорец за изтриване "_w) +
                               std::string(inside ? "вътре в него"_w : "извън него"_w),
                           rect))
        return;
    {
        // The gauge refers to the progress window, so it is declared after it and destroyed before
        // it. The block closes both before the map is redrawn.
        Tformprogressbar progresswindow(this);
        progresswindow.setWindowTitle(fromwin("Изтриване..."_w));
        progresswindow.show();
        tmapprogress gauge(progresswindow);
        // The deletion clears the undo history: what it disposes of is gone for good.
        deleteinrect(*map, rect, inside, &gauge);
    }
    // The current contour may have been among the deleted elements, so the pointer is dropped
    // together with both marks, before the redraw can use them.
    map->curcontour = nullptr;
    setmarkedcontour(nullptr);
    setmarkedotdel(nullptr);
    redraw();
}

void TMDIChild::deleteincontour(bool inside)
{
    // The sub-compartment is chosen first, and the choice is then read from the map file's
    // curcontour. That is why the map and its contour are checked only after this call.
    if (!choosepodotdel(*this))
        return;
    tafile *map = curmapfile();
    if (!map || !map->curcontour)
        return;
    const std::string where(inside ? "в"_w : "извън"_w);
    if (!yes(std::string("Сигурни ли сте, че желаете да изтриете данните "_w) + where +
             std::string(" контура?"_w)))
        return;
    {
        Tformprogressbar progresswindow(this);
        progresswindow.setWindowTitle(
            fromwin(std::string("Изтриване "_w) + where + std::string(" контур"_w)));
        progresswindow.show();
        tmapprogress gauge(progresswindow);
        ::deleteincontour(*map, *map->curcontour, inside, &gauge);
    }
    setmarkedcontour(nullptr);
    setmarkedotdel(nullptr);
    redraw();
}

void TMDIChild::selectinwindow()
{
    tafile *map = curmapfile();
    tfloatrect rect;
    if (!map || !askwindow(std::string("Въведете прозорец за избор"_w), rect))
        return;
    // The rectangle is drawn into the finished picture, so it stays visible behind the dialog that
    // follows. While a paint is running, drawonpicture only asks for a new picture and no outline
    // appears.
    drawonpicture([&](trealcanvas &c) {
        c.setcolor(shellsettings().redcolor);
        c.rectoutline(rect);
    });
    int32_t method = 0;
    bool adding = true;
    if (Tfseltype::choose(this, method, adding)) {
        // The dialog answers whether to add to the selection, while the last argument takes the
        // opposite: the default adding = true is passed as false.
        selectinrect(*map, rect, method, !adding);
        redraw();
        if (TMainForm *form = mainformof(this))
            form->UpdateMenuItems();
    }
}

namespace
{
// The type dialog of a kind on the window's current map file; the window
// refreshes when the dialog changed it.
void typesdialog(TMDIChild &window, tdeltypesdialog::tkind kind, tpickerkind picker)
{
    tafile *map = window.curmapfile();
    if (!map)
        return;
    TMainForm *form = mainformof(&window);
    // The picker's list exists only when the window sits in a main form that has toolbars;
    // otherwise the dialog is given null for it.
    const QComboBox *list = form && form->toolbars() ? form->toolbars()->pickers().typelist(picker) : nullptr;
    tdeltypesdialog dialog(kind, *map, list, &window);
    if (dialog.exec() == QDialog::Accepted) {
        window.redraw();
        if (form)
            form->UpdateMenuItems();
    }
}
} // namespace

// Here and in the two methods below, the dialog kind and the picker kind must name the same sort
// of element, or the dialog would be paired with another picker's list.
void TMDIChild::signtypes()
{
    typesdialog(*this, tdeltypesdialog::tkind::sign, tpickerkind::sign);
}

void TMDIChild::linetypes()
{
    typesdialog(*this, tdeltypesdialog::tkind::line, tpickerkind::line);
}

void TMDIChild::texttypes()
{
    typesdialog(*this, tdeltypesdialog::tkind::text, tpickerkind::text);
}

// The map window's print set-up loop and its print preview: the set-up
// dialog hands the window the frame to give by two corners, to move, or to
// preview, and comes back with the frame as it is then.
#include "layers/mapframe.h"
#include "shell/ui/childwin.h"
#include "shell/ui/printpre.h"
#include "shell/ui/setprint.h"

#include <QAction>
#include <QPointer>

void TMDIChild::printsetup()
{
    TprintDlg dialog(this, curmap_, true, *frame_);
    for (;;) {
        const int result = dialog.exec();
        if (result == TprintDlg::frameonpointsresult) {
            // The frame as set up is on the map while its corners are given.
            redraw();
            frameonpoints();
        } else if (result == TprintDlg::moveframeresult) {
            moveframe();
        } else if (result == TprintDlg::previewresult) {
            printpreview();
        } else {
            break;
        }
        redraw();
        // The preview's own set-up may have changed the frame too.
        dialog.setr(*frame_);
    }
    redraw();
}

void TMDIChild::printpreview()
{
    auto *form = dynamic_cast<TMainForm *>(window());
    // "Принт" is the main window's "Печат", while that is there to run.
    QPointer<QAction> print = form ? form->action("Print") : nullptr;
    TPrintpreview::tcallback printcall;
    if (print && print->isEnabled())
        printcall = [print] {
            if (print && print->isEnabled())
                print->trigger();
        };
    TPrintpreview preview(
        form ? static_cast<QWidget *>(form) : this, [this] { printsetup(); }, printcall, *files_, *frame_);
    preview.exec();
}

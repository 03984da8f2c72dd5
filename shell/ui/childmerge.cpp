// The map window's merge of two neighbouring sub-compartments: the command
// body waits for the points, the window asks the merged contour's number.
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "mapdoc/elements/contours.h"
#include "shell/mapcommands.h"
#include "shell/ui/childwin.h"

#include <QInputDialog>

void TMDIChild::mergepodotdeli()
{
    if (!commands_ || !curmapfile())
        return;
    commands_->mergesubcompartments([this](const tcontour &merged, std::string &name) {
        bool ok = false;
        const QString typed =
            QInputDialog::getText(this, fromwin("Нов подотдел"_w),
                                  fromwin(std::string("Отдел "_w) + miktowin(trimblanks(merged.compartment))),
                                  QLineEdit::Normal, QString(), &ok);
        // Typed in Windows-1251, kept in the map's own code page.
        name = trimblanks(wintomik(towin(typed)));
        return ok && !name.empty();
    });
}

// The map window's merge of two neighbouring sub-compartments (the command
// body waits for the points, the window asks the merged contour's number) and
// its dialog of a contour's outside number.
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "mapdoc/edit/numbering.h"
#include "mapdoc/elements/contours.h"
#include "shell/mapcommands.h"
#include "shell/ui/childwin.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QInputDialog>
#include <QLineEdit>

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

bool TMDIChild::outsidenumber(tafile &map, tcontour &contour)
{
    QDialog dialog(this);
    dialog.setWindowTitle(fromwin("Външен контур"_w));
    auto *layout = new QFormLayout(&dialog);
    auto *otdel = new QLineEdit(&dialog);
    auto *pod = new QLineEdit(&dialog);
    otdel->setObjectName("otdel");
    pod->setObjectName("pod");
    for (QLineEdit *field : {otdel, pod})
        field->setMaxLength(tcontour::namecapacity);
    if (contour.parent) {
        otdel->setText(fromwin(miktowin(trimblanks(contour.parent->compartment))));
        pod->setText(fromwin(miktowin(trimblanks(contour.parent->subcompartment))));
    }
    layout->addRow(fromwin("Отдел"_w), otdel);
    layout->addRow(fromwin("Подотдел"_w), pod);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Typed in Windows-1251, kept in the map's own code page.
    setoutsidenumber(map, contour, wintomik(towin(otdel->text())), wintomik(towin(pod->text())));
    return true;
}

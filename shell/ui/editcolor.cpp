// The colour dialog over the run's custom colours.
#include "shell/ui/editcolor.h"

#include "foundation/cp1251.h"
#include "foundation/ui/codepageqt.h"
#include "mapdoc/nomenclature/nomtables.h"

#include <QColorDialog>

#include <vector>

namespace
{
tcolordialoghook &colorhook()
{
    // Built at first use, so a hook can be set whatever the order of static initialization.
    static tcolordialoghook hook;
    return hook;
}
} // namespace

tcolor colorvalue(const QColor &color)
{
    return rgbcolor(uint8_t(color.red()), uint8_t(color.green()), uint8_t(color.blue()));
}

void setcolordialoghook(tcolordialoghook hook)
{
    colorhook() = std::move(hook);
}

bool editcolor(QWidget *parent, tcolor &color)
{
    std::vector<tcolor> &custom = nomtables().customcolors;
    const int count = QColorDialog::customCount();
    // Qt keeps one set of custom colours for the whole application, so they are loaded anew at
    // each opening; slots past the stored list become white.
    for (int i = 0; i < count; ++i)
        QColorDialog::setCustomColor(i, qcolor(size_t(i) < custom.size() ? custom[size_t(i)] : 0xFFFFFF));
    QColorDialog dialog(parent);
    // The platform's own dialog may not show the custom colours given here.
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    dialog.setWindowTitle(fromwin("Цвят"_w));
    dialog.setCurrentColor(qcolor(color == -1 ? 0 : color));
    // With a hook set the dialog is not executed; its answer stands for the user's.
    const bool confirmed = colorhook() ? colorhook()(dialog) : dialog.exec() == QDialog::Accepted;
    // Sized to Qt's slot count first, so the indexes below are valid even when the list was empty.
    custom.assign(size_t(count), 0);
    for (int i = 0; i < count; ++i)
        custom[size_t(i)] = colorvalue(QColorDialog::customColor(i));
    if (!confirmed)
        return false;
    color = colorvalue(dialog.currentColor());
    return true;
}

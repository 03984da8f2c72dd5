// The graphics export dialog: which layers, the two options, and the MIF and
// shapefile exports behind one save dialog.
#include "exports/ui/mifexport.h"

#include "exports/mifwriter.h"
#include "exports/shpexport.h"
#include "foundation/overwrite.h"
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/hourglass.h"
#include "mapdoc/document/afile.h"
#include "shell/ui/mainform.h"
#include "shell/ui/mifexportmenu.h"
#include "shell/ui/openfiles.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>
#include <filesystem>

namespace exports
{

// The shapefile export is called through this variable, so it can be replaced or emptied;
// setbuttons and Button5Click both test it before relying on it.
TfMifExport::tshapewriter TfMifExport::shapewriter = exports::exportshplayer;

namespace
{
QString u(const char *text)
{
    return QString::fromUtf8(text);
}

QCheckBox *box(QWidget *parent, QVBoxLayout *layout, const char *caption)
{
    auto *b = new QCheckBox(u(caption), parent);
    layout->addWidget(b);
    return b;
}
} // namespace

TfMifExport::TfMifExport(QWidget *owner, tafile *map) : QDialog(owner, Qt::Tool), map_(map)
{
    setObjectName(QStringLiteral("fMifExport"));
    setWindowTitle(u("Експорт на графика в MIF и SHP"));
    auto *layout = new QVBoxLayout(this);

    GroupBox1 = new QGroupBox(u("Експорт на"), this);
    auto *layers = new QVBoxLayout(GroupBox1);
    CheckBox1 = box(GroupBox1, layers, "Подотдели всички данни");
    CheckBox2 = box(GroupBox1, layers, "Подотдели тип насаждение");
    CheckBox3 = box(GroupBox1, layers, "Надписи");
    CheckBox4 = box(GroupBox1, layers, "Условни знаци");
    CheckBox5 = box(GroupBox1, layers, "Линии");
    layout->addWidget(GroupBox1);

    GroupBox2 = new QGroupBox(u("Допълнителни настройки"), this);
    auto *options = new QVBoxLayout(GroupBox2);
    CheckBox9 = box(GroupBox2, options, "Само на избраното");
    CheckBox7 = box(GroupBox2, options, "Географски координати");
    layout->addWidget(GroupBox2);

    Panel1 = new QWidget(this);
    auto *buttons = new QHBoxLayout(Panel1);
    buttons->setContentsMargins(0, 0, 0, 0);
    Button2 = new QPushButton(u("Експорт MIF"), Panel1);
    Button5 = new QPushButton(u("Експорт SHP"), Panel1);
    Button1 = new QPushButton(u("Изход"), Panel1);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter would then press
    // one of them and could start an export.
    for (QPushButton *b : {Button2, Button5, Button1})
        b->setAutoDefault(false);
    buttons->addWidget(Button2);
    buttons->addWidget(Button5);
    buttons->addStretch();
    buttons->addWidget(Button1);
    layout->addWidget(Panel1);

    sDlg = new QFileDialog(this);
    sDlg->setAcceptMode(QFileDialog::AcceptSave);
    sDlg->setFileMode(QFileDialog::AnyFile);
    sDlg->setOption(QFileDialog::DontUseNativeDialog, true);
    // Suffix and filter are only starting values here; choosebase sets both again for the format
    // being exported.
    sDlg->setDefaultSuffix(QStringLiteral("mif"));
    sDlg->setNameFilter(dialogfilter("MIFF |*.mif"));

    // clicked comes from the user's action and not from setChecked, so code that ticks a box
    // itself has to call setbuttons afterwards.
    connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
    for (QCheckBox *b : {CheckBox2, CheckBox3, CheckBox4, CheckBox5})
        connect(b, &QCheckBox::clicked, this, [this] { CheckBox2Click(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
    // Needs the layer boxes and both export buttons to exist. No box is ticked yet, so both
    // buttons start disabled.
    setbuttons();
    setFixedSize(sizeHint());
}

void TfMifExport::setbuttons()
{
    // The MIF export writes only the layer of CheckBox1, while the shapefile export takes any of
    // the five. With only CheckBox5 ticked, Button2 stays disabled and Button5 is enabled.
    Button2->setEnabled(CheckBox1->isChecked());
    bool any = false;
    for (QCheckBox *b : {CheckBox1, CheckBox2, CheckBox3, CheckBox4, CheckBox5})
        any = any || b->isChecked();
    // Without the shapefile writers the button has nothing to do.
    Button5->setEnabled(any && bool(shapewriter));
}

void TfMifExport::CheckBox1Click()
{
    setbuttons();
}

void TfMifExport::CheckBox2Click()
{
    setbuttons();
}

void TfMifExport::Button1Click()
{
    close();
}

// Gives the chosen path without its last extension, to which the callers add a layer suffix:
// choosing plan.mif yields a base ending in plan, and Button2Click then writes planpod.mif. The
// dialog starts in the map's own folder with the map's name. On cancel base is left unchanged.
bool TfMifExport::choosebase(const QString &extension, const std::string &filter, std::string &base)
{
    std::string folder, name, ext;
    splitfilename(map_->name, folder, name, ext);
    sDlg->setDirectory(QString::fromStdString(nativepath(folder).string()));
    sDlg->selectFile(fromwin(name));
    sDlg->setDefaultSuffix(extension);
    sDlg->setNameFilter(dialogfilter(filter));
    if (sDlg->exec() != QDialog::Accepted || sDlg->selectedFiles().isEmpty())
        return false;
    const std::filesystem::path chosen(sDlg->selectedFiles().front().toStdString());
    base = enginepath(chosen.parent_path() / chosen.stem());
    return true;
}

void TfMifExport::Button2Click()
{
    // Repeats the condition that enables the button, so a direct call without the layer ticked
    // ends with a message and not with an export.
    if (!CheckBox1->isChecked()) {
        showmsg("Моля изберете елементи за експорт."_w);
        return;
    }
    std::string base;
    // The file written is not the one picked in the dialog, so the question about replacing is
    // asked for the name with the pod suffix. Cancelling the dialog skips that question.
    if (!choosebase(QStringLiteral("mif"), "MIF|*.mif", base) || !overwriteallowed(base + "pod.mif"))
        return;
    tmifwriter writer;
    // CheckBox9 restricts the export to the selected elements, so it is passed negated.
    writer.initpod(base + "pod", map_, CheckBox7->isChecked(), !CheckBox9->isChecked());
    writer.setdata(DMData());
    bool done = false;
    {
        // The hourglass lives only for the export itself and is gone before an error message
        // opens.
        thourglass hourglass;
        done = writer.Export();
    }
    if (!done)
        showmsg(writer.error());
}

void TfMifExport::Button5Click()
{
    std::string base;
    if (shapewriter && choosebase(QStringLiteral("shp"), "SHP|*.shp", base)) {
        base = exports::shpnamebase(base);
        // The layers in this order, each by its writer, which adds its suffix
        // ("nas", "pod", "lines", "sings", "texts") to the base.
        const std::array<std::pair<QCheckBox *, int>, 5> layers = {{
            {CheckBox2, 2},
            {CheckBox1, 1},
            {CheckBox5, 5},
            {CheckBox4, 4},
            {CheckBox3, 3},
        }};
        // One question for the first set of the ticked layers that is there already.
        bool allowed = true;
        // The loop stops at the first existing set, and that one answer holds for all ticked
        // layers. If nas is absent but pod and lines exist, only pod is asked about, and a yes
        // lets lines be replaced too. Inside the loop, box is the pair's check box and hides the
        // helper function of that name.
        for (const auto &[box, layer] : layers)
            if (box->isChecked()) {
                const std::string shp = exports::shplayerbase(layer, base) + ".shp";
                std::error_code ec;
                // The overload with an error code does not throw: a path that cannot be examined
                // counts as absent and brings no question.
                if (std::filesystem::exists(findfile(shp), ec)) {
                    allowed = overwriteallowed(shp);
                    break;
                }
            }
        std::string error;
        // Kept apart from error so that a refused overwrite, where no writer runs, ends without a
        // message.
        bool failed = false;
        if (allowed) {
            thourglass hourglass;
            // The first failure ends the loop with its text in error; sets finished by earlier
            // layers are not taken back here. With nas done and pod failing, nas stays and lines,
            // signs and texts are not attempted.
            for (const auto &[box, layer] : layers)
                // The layers after a failed one are not written either.
                if (box->isChecked() && !shapewriter(layer, base, *map_, CheckBox7->isChecked(),
                                                     !CheckBox9->isChecked(), error)) {
                    failed = true;
                    break;
                }
        }
        if (failed && !error.empty())
            showmsg(error);
    }
    // Reached on every path, including a cancelled file dialog, a refused overwrite and a failure;
    // Button2Click, in contrast, leaves the dialog open.
    close();
}

// Hands the shell a callback that builds the dialog, so it has to run before the menu command can
// open it. The dialog lives on the stack for one modal run and keeps only a pointer to the map,
// which must stay alive until exec returns. Ticked boxes are therefore not remembered between
// openings.
void registermifexport()
{
    setmifexportdialog([](QWidget &owner, tafile &map) {
        TfMifExport dialog(&owner, &map);
        dialog.exec();
    });
}

} // namespace exports

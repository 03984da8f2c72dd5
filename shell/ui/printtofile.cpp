// The plot-file dialog. Sizes are compared as single-precision values, so a
// typed 29.7 matches A4's length exactly; a size that is not a number keeps
// the value it had.
#include "shell/ui/printtofile.h"

#include "foundation/cp1251.h"
#include "foundation/numtext.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "layers/mapframe.h"
#include "mapdoc/document/afile.h"
#include "shell/ui/openfiles.h"
#include "shell/ui/saveas.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cstdio>

namespace
{

// "%.2f" in the program's decimal separator, as the sizes are read back.
QString centimetres(float value)
{
    // The largest float prints as 39 digits before the point, so sign, point, two decimals and the
    // closing zero make 44 characters, which fit in 48.
    char text[48];
    std::snprintf(text, sizeof text, "%.2f", double(value));
    std::string shown = text;
    // With a comma as separator 29.7 is shown as "29,70". Two decimals are enough for the standard
    // sizes: "29.70" read back as a single gives the same value as 29.7f, which the exact
    // comparison in setcombo needs.
    for (char &c : shown)
        if (c == '.')
            c = formatsettings.decimalseparator;
    return QString::fromLatin1(shown.c_str());
}

// A point typed for the decimal separator is read as the separator.
float sizeor(const QLineEdit &edit, float previous)
{
    // The text falls back on previous when it is no number, so a half-typed field cannot spoil the
    // size held so far.
    std::string text = towin(edit.text());
    for (char &c : text)
        if (c == '.' || c == ',')
            c = formatsettings.decimalseparator;
    return safestrtosingle(text, previous);
}

} // namespace

// The edits, boxes and buttons are children of the dialog and are deleted with it. The map and the
// frame are held by reference and must outlive the dialog.
TFprinttofile::TFprinttofile(QWidget *owner, tafile &map, tmapframe &frame, float width, float length,
                             std::string_view filename)
    : QDialog(owner), map_(map), frame_(frame), filename_(filename), width_(width), length_(length)
{
    setObjectName("Fprinttofile");
    setWindowTitle(fromwin("Име на плотерски файл"_w));
    Edit1 = new QLineEdit(fromwin(filename_), this);
    Edit1->setObjectName("Edit1");
    BrowseBtn = new QPushButton(QStringLiteral("..."), this);
    BrowseBtn->setObjectName("BrowseBtn");
    EditW = new QLineEdit(this);
    EditW->setObjectName("EditW");
    EditL = new QLineEdit(this);
    EditL->setObjectName("EditL");
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName("ComboBox1");
    // Entries are added in the order of papersizes, so a box index is also an index into that
    // array; setcombo and ComboBox1Change both rely on it.
    for (const tpapersize &p : papersizes)
        ComboBox1->addItem(QString::fromLatin1(p.name));
    CheckBox1 = new QCheckBox(fromwin("Центриране"_w), this);
    CheckBox1->setObjectName("CheckBox1");
    CheckBox1->setChecked(frame_.centre != 0);
    CheckBox2 = new QCheckBox(QStringLiteral("Landscape"), this);
    CheckBox2->setObjectName("CheckBox2");
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName("Button1");
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Escape"), this);
    Button2->setObjectName("Button2");
    Button3 = new QPushButton(fromwin("Преглед"_w), this);
    Button3->setObjectName("Button3");
    // There is no preview of a plot file.
    Button3->setEnabled(false);

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(fromwin("Име на файл"_w), this), 0, 0);
    grid->addWidget(Edit1, 0, 1, 1, 2);
    grid->addWidget(BrowseBtn, 0, 3);
    grid->addWidget(new QLabel(fromwin("Ширина"_w), this), 1, 0);
    grid->addWidget(EditW, 1, 1);
    grid->addWidget(new QLabel(fromwin("см."_w), this), 1, 2);
    grid->addWidget(ComboBox1, 1, 3);
    grid->addWidget(new QLabel(fromwin("Дължина"_w), this), 2, 0);
    grid->addWidget(EditL, 2, 1);
    grid->addWidget(new QLabel(fromwin("см."_w), this), 2, 2);
    grid->addWidget(CheckBox2, 2, 3);
    grid->addWidget(CheckBox1, 3, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addWidget(Button3);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    setMinimumWidth(440);

    // The edits are filled first because setcombo reads the sizes back from them. A size passed in
    // with more decimals is rounded by this: 10.126 is shown as 10.13 and held as such from then
    // on.
    showsizes();
    setcombo();

    connect(BrowseBtn, &QPushButton::clicked, this, [this] { browse(); });
    // Leaving a size field or pressing Enter in it looks for the matching paper. The box's
    // activated and the check box's clicked signals come from the user and not from
    // setCurrentIndex or setChecked, so setcombo can set both without starting a new round.
    connect(EditW, &QLineEdit::editingFinished, this, [this] { setcombo(); });
    connect(EditL, &QLineEdit::editingFinished, this, [this] { setcombo(); });
    connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Change(); });
    connect(CheckBox2, &QCheckBox::clicked, this, [this] { ComboBox1Change(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

// Runs the dialog modally. The three reference arguments are written only after OK; on Escape they
// keep what the caller put in.
bool TFprinttofile::Execute(QWidget *owner, tafile &map, tmapframe &frame, float &width, float &length,
                            std::string &filename)
{
    TFprinttofile dialog(owner, map, frame, width, length, filename);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    filename = dialog.filename();
    width = dialog.paperwidth();
    length = dialog.paperlength();
    return true;
}

// Each size is its own fallback: with "abc" as the width and 42 as the length, the width stays as
// it was and the length becomes 42.
void TFprinttofile::readsizes()
{
    width_ = sizeor(*EditW, width_);
    length_ = sizeor(*EditL, length_);
}

void TFprinttofile::showsizes()
{
    EditW->setText(centimetres(width_));
    EditL->setText(centimetres(length_));
}

void TFprinttofile::setcombo()
{
    readsizes();
    int chosen = 0;
    bool landscape = CheckBox2->isChecked();
    for (int i = 1; i < int(papersizes.size()); ++i) {
        const tpapersize &p = papersizes[size_t(i)];
        if (width_ == p.length && length_ == p.width) {
            chosen = i;
            landscape = true;
        }
        if (width_ == p.width && length_ == p.length) {
            chosen = i;
            landscape = false;
        }
    }
    const QSignalBlocker blockbox(ComboBox1), blockcheck(CheckBox2);
    ComboBox1->setCurrentIndex(chosen);
    // The check box must agree with the matched orientation before ComboBox1Change runs, as that
    // takes the sizes from the box and the check box together. For 42 by 29.7 it then writes the
    // same sizes again, as "42.00" and "29.70".
    if (chosen > 0 && landscape != CheckBox2->isChecked()) {
        CheckBox2->setChecked(landscape);
        ComboBox1Change();
    }
}

// Index 0 is "Custom" and -1 is no choice; both leave the typed sizes alone, so the 10 by 10 of
// the table's first row is not put into the edits.
void TFprinttofile::ComboBox1Change()
{
    const int i = ComboBox1->currentIndex();
    if (i <= 0 || i >= int(papersizes.size()))
        return;
    const tpapersize &p = papersizes[size_t(i)];
    // Landscape swaps the sides: A4 gives 21 by 29.7 upright and 29.7 by 21 in landscape.
    width_ = CheckBox2->isChecked() ? p.length : p.width;
    length_ = CheckBox2->isChecked() ? p.width : p.length;
    showsizes();
}

void TFprinttofile::browse()
{
    // The proposal is built from the map's own name, with the extension replaced by ".Plt" in the
    // same folder. The choice goes only into the edit; filename_ changes when OK is pressed.
    tsavefiledialog dialog;
    dialog.filter = dialogfilter("PLT(*.plt)|*.plt");
    std::string folder, name, extension;
    splitpathname(map_.name, folder, name, extension);
    dialog.folder = folder;
    dialog.name = folder + name + ".Plt";
    dialog.type = 1;
    if (choosesavefile(*this, dialog))
        Edit1->setText(fromwin(dialog.name));
}

void TFprinttofile::Button1Click()
{
    // Name, sizes and centring are taken over before accept, since Execute reads them as soon as
    // exec returns. The frame is written here and nowhere else in the dialog, so Escape leaves its
    // centring untouched.
    filename_ = towin(Edit1->text().trimmed());
    readsizes();
    frame_.centre = CheckBox1->isChecked() ? 1 : 0;
    accept();
}

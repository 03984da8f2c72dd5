// The options pages "Общи", "Видимости" and "Картни листове": the program-wide
// settings, the display switches and the map-sheet frames, taken on OK.
#pragma once

#include "foundation/devcanvas.h"
#include "shell/optgeneral.h"
#include "shell/ui/optionpage.h"

#include <QString>

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// The colour dialog of the swatches: true, with the colour chosen, when
// confirmed. Tests put their own in place of the platform's.
using tcolourdialoghook = std::function<bool(QWidget &parent, tcolor &colour)>;
void setcolourdialoghook(tcolourdialoghook hook);
// The options pages' colour dialog, or the tests' in its place.
bool optionscolour(QWidget &parent, tcolor &colour);

// The dialog's constructor makes the group and calls pages() once; fill(), validate() and apply()
// come later and may each run several times in one showing. The control pointers start null, so
// nothing may reach through them before pages() has run.
class toptiongeneralpages : public toptionpages
{
  public:
    explicit toptiongeneralpages(toptionscontext &context);

    std::vector<std::pair<QString, QWidget *>> pages(QWidget *parent) override;
    void fill() override;
    // A message needs its field set too: the dialog climbs from the field through its parents to
    // find the tab to bring forward, then focuses it. With a null field only the message appears.
    QString validate(QWidget *&field) override;
    // Has no way to report a refusal, so whatever can fail to convert must be caught in
    // validate(). "Save Ini" runs it as well as OK, so the same showing may apply twice.
    void apply() override;

  private:
    QWidget *generalpage(QWidget *parent);
    QWidget *visibilitypage(QWidget *parent);
    QWidget *sheetspage(QWidget *parent);
    QCheckBox *box(QWidget *parent, const char *name, std::string_view caption);
    tgeneralvalues values() const;
    QLineEdit *fieldof(tgeneralfield field) const;
    void showcolour(int which);
    void editcolour(int which);
    void scaleexit();
    void SpeedButton3Click();

    // Held by reference. The dialog owns the context and declares it before its groups, so it
    // outlives them.
    toptionscontext &context_;
    tgeneralvalues shown_;
    // One colour for each swatch: the array has the same length, gccount, as swatches_, and starts
    // zeroed.
    std::array<tcolor, gccount> colours_{};

    QLineEdit *scale_ = nullptr, *undo_ = nullptr, *datadir_ = nullptr;
    QLineEdit *dopusk_ = nullptr, *dopuskednakvi_ = nullptr, *maxarea_ = nullptr, *mincrossarea_ = nullptr,
              *closepoints_ = nullptr, *mincrossareaimot_ = nullptr, *naturaarea_ = nullptr,
              *naturapercent_ = nullptr;
    QCheckBox *secondclick_ = nullptr, *loadlastfile_ = nullptr;
    std::array<QPushButton *, gccount> swatches_{};

    QCheckBox *plotasdrob_ = nullptr, *plototdelasdrob_ = nullptr, *plotnomerb_ = nullptr,
              *plototdelnomerb_ = nullptr, *plotnomers_ = nullptr;
    QComboBox *plotokenomer_ = nullptr;
    QCheckBox *forest_ = nullptr, *plotlinesb_ = nullptr, *plottextsb_ = nullptr, *Plotpoints_ = nullptr,
              *plotuzsb_ = nullptr, *plotdrobsb_ = nullptr, *plotlabel_ = nullptr;
    QCheckBox *cadastre_ = nullptr, *masivi_ = nullptr, *imoti_ = nullptr, *sgradi_ = nullptr,
              *sloyleso_ = nullptr, *cadlines_ = nullptr, *cadtext_ = nullptr, *caduz_ = nullptr;
    QCheckBox *lov_ = nullptr, *lovlines_ = nullptr, *lovtext_ = nullptr, *lovuz_ = nullptr;
    QCheckBox *rasters_ = nullptr;
    QCheckBox *thinlines_ = nullptr, *plotnet_ = nullptr, *fullcoord_ = nullptr, *masscr_ = nullptr,
              *drawfilebox_ = nullptr, *plotel_ = nullptr, *fillcurcontur_ = nullptr;
    QPushButton *generate_ = nullptr;
    std::array<QCheckBox *, drawlevelboxes> levels_{};

    QLabel *zonelabel_ = nullptr;
    QComboBox *zone_ = nullptr;
    QListWidget *frames_ = nullptr;
    QCheckBox *plotiseknet_ = nullptr;
};

// The print set-up dialog of a map window: the frame's box, scale, margins,
// centring, kind, sheet number and corner texts against the current printer's
// page. Three buttons close it with 100 (the box by two corners), 101 (move
// the frame) and 102 (the preview), after which the window shows it again.
#pragma once

#include "layers/mapframe.h"

#include <QDialog>

#include <array>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QPushButton;
class QRadioButton;
class QTableWidget;
class tafile;

// The printer set-up dialog behind "Принтер"; true when confirmed. Tests put
// their own in place of the platform's.
using tprintersetuphook = std::function<bool(QWidget &parent, QPrinter &printer)>;
void setprintersetuphook(tprintersetuphook hook);
// The platform's dialog, or the hook when one is set.
bool printersetupdialog(QWidget &parent, QPrinter &printer);
// Makes the dialog's placement known before the settings file is read.
void registerprintsetup();

class TprintDlg : public QDialog
{
  public:
    static constexpr int frameonpointsresult = 100;
    static constexpr int moveframeresult = 101;
    static constexpr int previewresult = 102;

    // The dialog works on a copy of the window's frame; the map file is the
    // one "Генерация" draws the frame into (may be null).
    TprintDlg(QWidget *owner, tafile *map, bool loop, tmapframe &frame);

    // The copy made again from the frame and shown.
    void setr(const tmapframe &frame);
    const tmapframe &copy() const { return copy_; }

    void done(int result) override;

  protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

  private:
    QLineEdit *edit(const char *name, int width = 80);
    void showframe();
    void showpapersize();
    // Every field checked before any is taken: false, with the message, when
    // one is not a number or the scale is not above 0.
    bool takevalues();

    void OKBtnClick();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button1Click();
    void orientationclick();
    void kindchange(int index);
    void minexit(QLineEdit *field, float &side);
    void maxexit(QLineEdit *field, float &side);
    void scaleexit();
    void sizeexit(QLineEdit *field, bool width);
    void sheetexit();

    tmapframe &frame_;
    tafile *map_;
    tmapframe copy_;

    QComboBox *kind_ = nullptr;
    QLineEdit *scale_ = nullptr, *sheet_ = nullptr;
    QLineEdit *xmin_ = nullptr, *ymin_ = nullptr, *xmax_ = nullptr, *ymax_ = nullptr;
    QLineEdit *boxwidth_ = nullptr, *boxheight_ = nullptr;
    QLineEdit *pagewidth_ = nullptr, *pageheight_ = nullptr;
    QLabel *needwidth_ = nullptr, *needheight_ = nullptr;
    QLineEdit *marginx_ = nullptr, *marginy_ = nullptr;
    QCheckBox *centre_ = nullptr;
    QRadioButton *portrait_ = nullptr, *landscape_ = nullptr;
    QTableWidget *labels_ = nullptr;
    QPushButton *framebutton_ = nullptr;
    QPushButton *generate_ = nullptr;
    bool closing_ = false;
};

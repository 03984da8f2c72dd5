// The property dialogs of a line, a sign and a fraction label. Each edits a
// working copy of the element and, on OK, the current type of its kind, which
// the main window's picker then shows too.
#pragma once

#include <QDialog>

#include "mapdoc/nomenclature/nomtables.h"

#include <cstdint>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class tdrob;
class tline;
class tpickers;
class tsign;
class ttext;
class QPushButton;

// Type, width, visible and double-road flags of a line; length, number and
// contours shown only.
class TLineDlg : public QDialog
{
  public:
    explicit TLineDlg(QWidget *parent);
    // The picker items come from the main window's line picker when given.
    bool Execute(tline &line, bool readonly, tpickers *pickers);

    QComboBox *typelist() const { return type_; }
    QLineEdit *numberfield() const { return typenumber_; }
    QLineEdit *lengthfield() const { return length_; }
    QLineEdit *widthfield() const { return width_; }
    QCheckBox *visiblebox() const { return visible_; }
    QCheckBox *doublebox() const { return double_; }
    QPlainTextEdit *contourlist() const { return contours_; }
    // Called with the dialog shown, before it waits (tests answer here).
    static void sethook(void (*hook)(TLineDlg &));

  private:
    void enablefields(bool readonly);
    static bool fieldsreadonly(bool readonly);
    QLineEdit *length_, *typenumber_, *number_, *width_;
    QComboBox *type_;
    QCheckBox *visible_, *double_;
    QPlainTextEdit *contours_;
};

// Position, direction and number of a sign.
class TznakDlg : public QDialog
{
  public:
    explicit TznakDlg(QWidget *parent);
    bool Execute(tsign &sign, double x0, double y0, tpickers *pickers);

    QComboBox *typelist() const { return type_; }
    QLineEdit *xfield() const { return x_; }
    QLineEdit *yfield() const { return y_; }
    QLineEdit *directionfield() const { return direction_; }
    static void sethook(void (*hook)(TznakDlg &));

  private:
    QLineEdit *x_, *y_, *direction_;
    QComboBox *type_;
};

// Numerator, denominator, position and type of a fraction label.
class TDrobDlg : public QDialog
{
  public:
    explicit TDrobDlg(QWidget *parent);
    bool Execute(tdrob &label, double x0, double y0, tpickers *pickers);
    bool edit(tdrob &label, double x0, double y0, tpickers *pickers);

    QComboBox *typelist() const { return type_; }
    QLineEdit *numberfield() const { return typenumber_; }
    QLineEdit *numeratorfield() const { return numerator_; }
    QLineEdit *denominatorfield() const { return denominator_; }
    QLineEdit *xfield() const { return x_; }
    QLineEdit *yfield() const { return y_; }
    static void sethook(void (*hook)(TDrobDlg &));

  private:
    bool run(tdrob &label, double x0, double y0, tpickers *pickers, bool newlabel);
    bool numberleft();
    bool eventFilter(QObject *watched, QEvent *event) override;
    QLineEdit *numerator_, *denominator_, *x_, *y_, *typenumber_;
    QComboBox *type_;
};

// A text's string, type, spacing, direction, position, alignment and, for
// type 0, its own font.
class Ttextdialog : public QDialog
{
  public:
    explicit Ttextdialog(QWidget *parent);
    // A new text.
    bool execute(ttext &text, double x0, double y0, tpickers *pickers);
    bool Edit(ttext &text, double x0, double y0, tpickers *pickers);

    QComboBox *textbox() const { return string_; }
    QComboBox *typelist() const { return type_; }
    QLineEdit *numberfield() const { return typenumber_; }
    QLineEdit *spacingfield() const { return spacing_; }
    QLineEdit *directionfield() const { return direction_; }
    QLineEdit *xfield() const { return x_; }
    QLineEdit *yfield() const { return y_; }
    QComboBox *alignmentlist() const { return alignment_; }
    QLineEdit *heightfield() const { return height_; }
    QLineEdit *widthfield() const { return width_; }
    QLineEdit *slantfield() const { return slant_; }
    QLineEdit *rotationfield() const { return rotation_; }
    QLineEdit *fontfield() const { return font_; }
    QPushButton *colourpanel() const { return colour_; }
    static void sethook(void (*hook)(Ttextdialog &));

  private:
    bool run(ttext &text, double x0, double y0, tpickers *pickers, bool newtext);
    void showfont(int type, const ttextstyle *own);
    bool numberleft();
    bool eventFilter(QObject *watched, QEvent *event) override;
    QComboBox *string_, *type_, *alignment_;
    QLineEdit *typenumber_, *spacing_, *direction_, *x_, *y_, *height_, *width_, *slant_, *rotation_, *font_;
    QPushButton *colour_;
    unsigned colourvalue_ = 0;
    // The font a new type-0 text starts with: the last type-0 font confirmed,
    // at first the font of text type 1.
    ttextstyle ownfont_;
    double oldx_ = 0, oldy_ = 0;
};

// The coordinates of one stored point, relative or in full as the setting
// "fullcoord" says; the check box changes the setting at once.
class Tfeditpoint : public QDialog
{
  public:
    explicit Tfeditpoint(QWidget *parent);
    // x, y relative to the origin; on OK the values read back.
    bool Execute(float &x, float &y, double x0, double y0);

    QLineEdit *northfield() const { return north_; }
    QLineEdit *eastfield() const { return east_; }
    QCheckBox *fullbox() const { return full_; }
    static void sethook(void (*hook)(Tfeditpoint &));

  private:
    void showpoint();
    QLineEdit *north_, *east_;
    QCheckBox *full_;
    float x_ = 0, y_ = 0;
    double x0_ = 0, y0_ = 0;
};

class QWidget;
class tafile;
class tgobject;
class tmapview;
enum class tmaptarget : uint8_t;

// The element dialogs a map window opens: whether the target is one of them,
// and opening it on the element (the edit applied as the dialog says).
bool elementdialog(tmaptarget target);
bool openelementdialog(tmapview &view, QWidget &window, tmaptarget target, tafile &map, tgobject *element);
// A new text or fraction label of the current type at the point, as its
// dialog confirmed it; null when cancelled or left empty.
bool openpointdialog(tmapview &view, QWidget &window, tafile &map, tline &line, int32_t index);
std::unique_ptr<tgobject> newelementdialog(QWidget &window, tmaptarget target, tafile &map, float x, float y);

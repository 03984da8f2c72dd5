// The drawing parameters dialog: colours, thickness and the kind's own sizes
// of the entries chosen on a symbology page of the options dialog, written
// into the pages' working copy of the nomenclature on "ОК" only.
#pragma once

#include "shell/graphedit.h"

#include <QDialog>
#include <QFrame>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class tnomcopy;

// A panel that shows a colour, or a hatch for -1 (the entries differ).
class tcolorpanel : public QFrame
{
  public:
    explicit tcolorpanel(QWidget *parent);
    tcolor color() const { return color_; }
    void setcolor(tcolor color);
    std::function<void()> doubleclicked;

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

  private:
    tcolor color_ = -1;
};

class Tfgraphparams : public QDialog
{
  public:
    // kind: 1 sign types, 2 text types, 3 line types, 10 fraction types;
    // flags: one per entry of that table. Accepted when the entries changed.
    Tfgraphparams(QWidget *owner, int32_t current, int32_t kind, const std::vector<bool> &flags,
                  tnomcopy &tables);

    const tgraphparams &params() const { return params_; }

    void Button1Click();
    void Panel2DblClick(tcolorpanel *panel);

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    void FormShow();
    tgraphvalues values() const;
    QWidget *control(tgraphfield field) const;

    tgraphparams params_;
    QLabel *Label12;
    tcolorpanel *Panel2, *Panel3;
    QLineEdit *Edit3, *Edit7, *Edit9, *Edit10, *Edit11, *Edit1, *Edit2, *Edit4;
    QComboBox *ComboBox1;
    QCheckBox *CheckBox1;
    QStackedWidget *pages_;
    QWidget *tbuz, *tbtext, *tbline, *tbdrob;
    QPushButton *Button1, *Button2;
    bool shown_ = false;
};

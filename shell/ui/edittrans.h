// The transformation dialog of a map window: the affine or Helmert fit of the
// window's point pairs, a translation, a rotation, a scaling, or the
// conversion into another coordinate system, applied to the current map file
// when the user confirms. Results: 100 transformed, 102 the user wants to
// indicate a point on the map, anything else closed.
#pragma once

#include "shell/edittrans.h"

#include <QDialog>

#include <array>
#include <cstdint>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QTableWidget;
class TMDIChild;
class taffinetrans;
class tafile;
class tprojpage;

class Tfedittrans : public QDialog
{
  public:
    // CreateTrans: the map file and its window's transformation, not owned.
    Tfedittrans(tafile &map, taffinetrans &trans, QWidget *parent = nullptr);
    ~Tfedittrans() override;

    // What the map window registers: the dialog on a page, kept from one
    // showing to the next while it asks for a point (result 102).
    static int transform(TMDIChild &owner, tafile &map, taffinetrans &trans, int32_t page);

    void setpage(int32_t page);
    int32_t page() const;
    tprojpage *projpage() const { return projpage_; }
    tedittrans &controller() { return work_; }

  protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void setlabels();
    void fillgrid();
    void pageshown(int32_t page);
    void systemschanged();
    int32_t selectedpair() const;
    void selectpair(int32_t pair);
    void editpoint();
    void N3Click();
    void N5Click();
    void N4Click();
    void N1Click();
    void Button3Click();
    ttransfieldtexts fieldtexts() const;
    tsystemschoice systems() const;

    tedittrans work_;
    QTabWidget *PageControl1;
    QButtonGroup *RadioGroup1;
    std::array<QLabel *, 6> labels_{};
    QTableWidget *drawgrid;
    QMenu *PopupMenu1;
    std::array<QLineEdit *, transfieldcount> fields_{};
    QCheckBox *CheckBox1;
    QCheckBox *CheckBox2;
    QCheckBox *CheckBox4;
    QLabel *whynot_;
    QPushButton *Button2;
    QPushButton *Button3;
    tprojpage *projpage_;
    int32_t mousecol_ = -1;
};

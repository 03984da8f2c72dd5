// The dialog of the visibility ranges: up to which map scale each of the ten
// groups of forest-map elements is drawn, and the lines of the map file given
// their visibility from them.
#pragma once

#include <QDialog>

#include <array>

class QCheckBox;
class QComboBox;
class QPushButton;
class tafile;

class Tfvidimost : public QDialog
{
  public:
    Tfvidimost(tafile &map, QWidget *owner = nullptr);

    // The ten ranges into the lists.
    void getmasvi();
    // The ten list selections become the upper limits of the ranges.
    void setmasvi();

    QComboBox *list(int group) const { return lists_.at(size_t(group)); }

  private:
    // "Направи": the limits stored, and on Yes the lines of the map file
    // recomputed; closes with OK either way.
    void Button1Click();
    // "Стандартни": the default limits into the lists; taken with "Направи".
    void Button3Click();

    tafile &map_;
    // "Стандартни" was confirmed: the ranges start from the defaults, lower ends included.
    bool standard_ = false;
    std::array<QComboBox *, 10> lists_{};
    QCheckBox *CheckBox1;
    QPushButton *Button1;
    QPushButton *Button2;
    QPushButton *Button3;
};

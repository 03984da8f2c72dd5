// The dialog that edits the coordinates of one stored point of a map file:
// the vertex moves, and with it every element that shares the point.
#pragma once

#include <QDialog>
#include <cstdint>

class QCheckBox;
class QLineEdit;
class QPushButton;
class tafile;

class Tfeditpoint : public QDialog
{
  public:
    // index: of the point in the map's point store; negative for none.
    Tfeditpoint(QWidget *owner, int32_t index, tafile &map);

    void CheckBox1Click();
    void Button1Click();

  private:
    // The stored point, relative or in full as the setting says.
    void showpoint();

    tafile &map_;
    int32_t index_;
    QLineEdit *LabeledEdit2; // north
    QLineEdit *LabeledEdit3; // east
    QCheckBox *CheckBox1;
    QPushButton *Button1;
    QPushButton *Button2;
    QPushButton *Button3;
};

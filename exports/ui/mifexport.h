// The graphics export dialog of a map file: its sub-compartments as a MIF/MID
// pair, and its sub-compartments, lines, signs and texts as shapefile layers.
#pragma once

#include <QDialog>

#include <functional>
#include <string>

class QCheckBox;
class QFileDialog;
class QGroupBox;
class QPushButton;
class tafile;

namespace exports
{

class TfMifExport : public QDialog
{
  public:
    // The writer of one shapefile layer: 1 "Подотдели всички данни", 2
    // "Подотдели тип насаждение", 3 "Надписи", 4 "Условни знаци", 5 "Линии";
    // base is the chosen name without extension and without the layer's
    // suffix. False, with the reason in error, when the layer failed.
    using tshapewriter = std::function<bool(int layer, const std::string &base, tafile &map, bool geographic,
                                            bool all, std::string &error)>;
    // The shapefile writers by default; while it is empty "Експорт SHP"
    // stays disabled.
    static tshapewriter shapewriter;

    TfMifExport(QWidget *owner, tafile *map);

    void CheckBox1Click();
    void CheckBox2Click();
    void Button1Click();
    void Button2Click();
    void Button5Click();

    QGroupBox *GroupBox1;
    QCheckBox *CheckBox1, *CheckBox2, *CheckBox3, *CheckBox4, *CheckBox5;
    QGroupBox *GroupBox2;
    QCheckBox *CheckBox9, *CheckBox7;
    QWidget *Panel1;
    QPushButton *Button1, *Button2, *Button5;
    QFileDialog *sDlg;

  private:
    void setbuttons();
    // The save dialog in the map file's folder on its name; false when
    // cancelled, otherwise the chosen name without its extension.
    bool choosebase(const QString &extension, const std::string &filter, std::string &base);

    tafile *map_;
};

// The dialog of the main window's "MIF/MID && SHP", shown modally for the map file.
void registermifexport();

} // namespace exports

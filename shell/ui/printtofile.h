// The plot-file dialog: the file name and the paper of a plot file of the
// map page, with the standard paper sizes and the frame's centring.
#pragma once

#include <QDialog>

#include <array>
#include <string>
#include <string_view>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class tafile;
class tmapframe;

struct tpapersize {
    const char *name;
    float width, length; // cm; the width is the shorter side
};
// In the box's order; "Custom" is never matched.
inline constexpr std::array<tpapersize, 7> papersizes = {{{"Custom", 10, 10},
                                                          {"A5", 14.8f, 21},
                                                          {"A4", 21, 29.7f},
                                                          {"A3", 29.7f, 42},
                                                          {"A2", 42, 59.4f},
                                                          {"A1", 59.4f, 84.1f},
                                                          {"A0", 84.1f, 118.9f}}};

class TFprinttofile : public QDialog
{
  public:
    // The window's map file and frame stay the caller's.
    TFprinttofile(QWidget *owner, tafile &map, tmapframe &frame, float width, float length,
                  std::string_view filename);

    // On OK the file name (engine text), width and length in centimetres; the
    // frame's centring is set then too. True on OK.
    static bool Execute(QWidget *owner, tafile &map, tmapframe &frame, float &width, float &length,
                        std::string &filename);

    std::string filename() const { return filename_; }
    float paperwidth() const { return width_; }
    float paperlength() const { return length_; }

    QLineEdit *nameedit() const { return Edit1; }
    QPushButton *browsebutton() const { return BrowseBtn; }
    QLineEdit *widthedit() const { return EditW; }
    QLineEdit *lengthedit() const { return EditL; }
    QComboBox *paperbox() const { return ComboBox1; }
    QCheckBox *centrebox() const { return CheckBox1; }
    QCheckBox *landscapebox() const { return CheckBox2; }
    QPushButton *okbutton() const { return Button1; }
    QPushButton *escapebutton() const { return Button2; }
    QPushButton *previewbutton() const { return Button3; }

    // The size that matches the typed width and length, with its orientation.
    void setcombo();
    void ComboBox1Change();

  private:
    void readsizes();
    void showsizes();
    void browse();
    void Button1Click();

    tafile &map_;
    tmapframe &frame_;
    std::string filename_;
    float width_ = 0, length_ = 0;

    QLineEdit *Edit1;
    QPushButton *BrowseBtn;
    QLineEdit *EditW;
    QLineEdit *EditL;
    QComboBox *ComboBox1;
    QCheckBox *CheckBox1;
    QCheckBox *CheckBox2;
    QPushButton *Button1;
    QPushButton *Button2;
    QPushButton *Button3;
};

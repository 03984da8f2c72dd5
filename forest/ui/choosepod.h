// The sub-compartment picker: a compartment and one of its sub-compartment
// contours chosen from two lists or typed, or in the new mode the number of a
// new sub-compartment typed. It works on the map document directly: the
// choice is the map file's current compartment and contour.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class tafile;
class tcontour;
class tfocuscolours;
class tmapchild;
class totdel;

class Tfchoosepod : public QDialog
{
  public:
    // Over the map (the window's current map file); without a window the map
    // is the only file. Shown modally by the caller: Accepted is OK.
    Tfchoosepod(tmapchild *window, tafile &map, bool newmode, QWidget *parent = nullptr);
    ~Tfchoosepod() override;

    // The sub-compartment field (Windows-1251): the new mode's number.
    std::string podtext() const;

    // The close check: OK without a choice keeps the choose mode open and
    // tells the new mode the number exists; any other close puts the
    // compartment and contour it found back, the new mode's only after
    // "Изход" or a choice (else it stays open).
    void done(int result) override;
    // "Изход" and Esc.
    void reject() override;

  protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

  private:
    void takemap(tafile &map);
    // The compartment's contours into the list, its first contour's name
    // into the sub-compartment field.
    void showotdel(totdel *otdel);
    void otdelclicked();
    void podchanged();
    // The lookups of the fields when they are left for the control to; false
    // when one failed (the field has the focus again) or the picker stays
    // open for a compartment just created.
    bool leaveotdel(const QWidget *to);
    bool leavepod(const QWidget *to);
    void filechosen(int index);
    // Sets the accept flag from the two fields, the choice made current.
    void evaluate();
    void okclicked();
    void focusmoved(QWidget *old, QWidget *now);

    tmapchild *window_;
    tafile *map_;
    totdel *foundotdel_ = nullptr;
    tcontour *foundcontour_ = nullptr;
    const bool newmode_;
    bool accept_ = false;
    // The field whose lookup the click of "ОК" runs.
    QWidget *pending_ = nullptr;
    std::string enteredotdel_;
    std::string enteredpod_;
    QComboBox *ComboBox1;
    QListWidget *ListBox1;
    QListWidget *ListBox2;
    QLineEdit *Edit1;
    QLineEdit *Edit2;
    QPushButton *OKButton;
    QPushButton *ExitButton;
    tfocuscolours *colours_;
    QMetaObject::Connection focus_;
};

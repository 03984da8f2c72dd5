// The compartment picker: a compartment of the map window's map files chosen
// from a list or typed, or in the new mode a new one created. It works on the
// map document directly: the choice is the map file's current compartment.
#pragma once

#include <QDialog>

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

class Tfchooseotd : public QDialog
{
  public:
    // Over the map (the window's current map file); without a window the map
    // is the only file. Shown modally by the caller: Accepted is OK.
    Tfchooseotd(tmapchild *window, tafile &map, bool newmode, QWidget *parent = nullptr);
    ~Tfchooseotd() override;

    // The close check: OK without a choice keeps the choose mode open and
    // ends the new mode unconfirmed; a close without OK puts the compartment
    // it found back.
    void done(int result) override;
    // "Изход" and Esc.
    void reject() override;

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    // The map file in work and its current compartment and contour as found.
    void takemap(tafile &map);
    void otdelclicked();
    // The lookup of the compartment field when it is left for the control
    // to; false when it failed (the field has the focus again) or ended the
    // picker.
    bool leaveotdel(const QWidget *to);
    void filechosen(int index);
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
    std::string entered_;
    QComboBox *ComboBox1;
    QListWidget *ListBox1;
    QLineEdit *Edit1;
    QPushButton *OKButton;
    QPushButton *ExitButton;
    tfocuscolours *colours_;
    QMetaObject::Connection focus_;
};

// The dialogs that delete every line, text or sign of chosen types of one
// map file, or give them all one new type, as one step of its undo history.
#pragma once

#include <QDialog>
#include <cstdint>
#include <vector>

class QComboBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class tafile;

class tdeltypesdialog : public QDialog
{
  public:
    enum class tkind : uint8_t { line, text, sign };

    // The target types are those of the picker (the main window's of the
    // kind), with its selection; without one the list of targets is empty.
    tdeltypesdialog(tkind kind, tafile &map, const QComboBox *picker, QWidget *parent = nullptr);

    // The types of the list, in order.
    std::vector<int32_t> types() const;

    void Button1Click(); // delete
    void Button2Click(); // change type
    void ListBox1Click();
    // The number box left; false when its number was refused.
    bool Edit1Exit();

  private:
    std::vector<int32_t> selectedtypes() const;
    QString question(const char *verb, bool withmark) const;

    tkind kind_;
    tafile &map_;
    QListWidget *ListBox1;
    QComboBox *ComboBox1;
    QLineEdit *Edit1 = nullptr;
    QPushButton *Button1;
    QPushButton *Button2;
    QPushButton *Button3;
    QPushButton *Button4 = nullptr;
    QMenu *PopupMenu1; // "Изтриване", "Смяна"
};

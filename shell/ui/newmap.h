// The field and the name of a user's forest thematic layer, asked for a new
// layer and for changing one.
#pragma once

#include <QDialog>

#include <string>
#include <string_view>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;

// A column of the sub-compartment table a user layer may classify by: its
// name and its caption (Windows-1251).
struct tthemefield {
    std::string_view field;
    std::string caption;
};
// The coded integer columns, in the order the forest queries offer them.
const std::vector<tthemefield> &themefields();

class Tfnewmap : public QDialog
{
  public:
    explicit Tfnewmap(QWidget *owner);

    // The entry of that field name chosen and the name shown.
    void showmap(std::string_view field, std::string_view name);
    // The chosen entry's field name, empty when none is chosen.
    std::string field() const;
    std::string name() const;

    void ComboBox1Change(int index);

  private:
    QComboBox *ComboBox1;
    QLineEdit *LabeledEdit1;
    QPushButton *Button1, *Button2;
};

// Shown modally; true on "ОК" with the chosen field's name and the typed name
// handed back. With change, the dialog opens on the given field and name.
bool asknewmap(std::string &field, std::string &name, bool change);

// The dialog with which a report asks for one code of the national
// nomenclature of ownership kinds or of territory kinds.
#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;

// One entry of a lookup list (Windows-1251).
struct tkindentry {
    std::string key;
    std::string name;
};
// The rows of a nomenclature table (its component in the nomenclature data
// module) as key and name. The project store registers one at start-up;
// without it the list is empty and codes are typed.
using tkindlistsource = std::function<std::vector<tkindentry>(
    std::string_view table, std::string_view keyfield, std::string_view namefield)>;
void setkindlistsource(tkindlistsource source);

class Tfselkriterii : public QDialog
{
  public:
    // Ownership kinds, or territory kinds when territory is set.
    explicit Tfselkriterii(bool territory, QWidget *parent = nullptr);
    ~Tfselkriterii() override;

    // True, with the code, when the user confirmed; the code is left alone otherwise.
    static bool choosekindcode(int32_t &code, bool territory);

    void Edit1Exit();
    void DBLookupComboBox2Click(int index);
    void Button1Click();

  private:
    QLabel *Label1;
    QLineEdit *Edit1;
    QComboBox *DBLookupComboBox2;
    QPushButton *Button1;
    QPushButton *Button2;
    QStandardItemModel *list_;
};

inline bool choosekindcode(int32_t &code, bool territory)
{
    return Tfselkriterii::choosekindcode(code, territory);
}

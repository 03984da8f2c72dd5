// The chooser of a land district of the national list by region,
// municipality and settlement, over its own read-only copies of the program
// folder's Nobl.DBF, Nobs.DBF and NZEML.DBF. tzemlchooser holds the lists and
// what choosing in them does; TfZeml is the window.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QListWidget;
class QPushButton;
class tafile;
namespace db
{
class Table;
}

// The municipality code of a land district, by its EKATTE in the national
// list of the nomenclature module; empty when it is not there.
std::string findobst(const std::string &ekatte);

class tzemlchooser
{
  public:
    using tfindobst = std::function<std::string(const std::string &ekatte)>;

    // The three tables of the folder; the EKATTE, when given, becomes the
    // current one with its municipality and region.
    tzemlchooser(const std::string &programfolder, const std::string &ekatte, tfindobst find = findobst);
    ~tzemlchooser();

    // Texts of the lists (Windows-1251) and the selected items, -1 for none.
    const std::vector<std::string> &regions() const { return regions_; }
    const std::vector<std::string> &municipalities() const { return municipalities_; }
    const std::vector<std::string> &districts() const { return districts_; }
    int region() const { return region_; }
    int municipality() const { return municipality_; }
    int district() const { return district_; }
    const std::string &currentekatte() const { return ekatte_; }
    const std::string &currentmunicipality() const { return obs_; }
    const std::string &currentregion() const { return obl_; }
    // The result: the chosen EKATTE, five characters, or empty.
    const std::string &chosen() const { return chosen_; }

    // Fills the lists and positions them on the current region, municipality
    // and district, the first items where there is none.
    void show();
    // Selecting an item applies it; those of the lists after it follow.
    void selectregion(int item);
    void selectmunicipality(int item);
    void selectdistrict(int item);
    // The district list's Enter: the selected item is the choice.
    void takedistrict();
    // False, said, while nothing is chosen.
    bool ok() const;
    // A district found by the search becomes the current one; the lists follow.
    void setcurrent(const std::string &ekatte);

  private:
    void fillmunicipalities();
    void filldistricts(const std::string &obs);

    std::unique_ptr<db::Table> obl_table_, obs_table_, zeml_table_;
    tfindobst find_;
    std::string ekatte_, obs_, obl_, chosen_;
    std::vector<std::string> regions_, municipalities_, districts_;
    int region_ = -1, municipality_ = -1, district_ = -1;
    // The items of the current municipality and district as the lists were filled.
    int currentmunicipality_ = -1, currentdistrict_ = -1;
};

class TfZeml : public QDialog
{
  public:
    static constexpr int helpcontext = 7200;

    // map: the file whose project the search's chooser serves; may be null.
    TfZeml(QWidget *owner, const std::string &ekatte, const tafile *map);
    ~TfZeml() override;

    tzemlchooser &chooser() { return *chooser_; }
    // The chosen EKATTE after OK (Windows-1251).
    const std::string &chosen() const { return chooser_->chosen(); }

    void Button1Click();
    void Button3Click();

  protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void showlists();
    void colours(const QWidget *focused);

    std::unique_ptr<tzemlchooser> chooser_;
    const tafile *map_;
    QListWidget *ListBox1;
    QListWidget *ListBox2;
    QListWidget *ListBox3;
    QPushButton *Button1;
    QPushButton *Button2;
    QPushButton *Button3;
    QMetaObject::Connection focus_;
};

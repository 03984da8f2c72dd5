// TfSearchDV, the search by tree species ("Търсене на подотдели"): the
// criteria, the list of the species rows found, the card of a found
// sub-compartment and the marks of their contours on the map. tdvsearch
// does the work; this is the window.
#pragma once

#include "forest/ui/dvsearch.h"

#include <QDialog>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;
class tafile;
class tmapwindow;
class ttextrowsmodel;

class TfSearchDV : public QDialog
{
  public:
    // Create: for the map window and its map file; the nomenclature tables of
    // the program folder.
    TfSearchDV(tmapwindow &owner, tafile &map);
    // The same over a project and a nomenclature folder of the caller's.
    TfSearchDV(tmapwindow &owner, tafile &map, const tprojectplace &project,
               const std::filesystem::path &nomfolder);
    ~TfSearchDV() override;

    // Shown modally until "Изход"; the window may hide to show a card and
    // comes back.
    void execute();

    // "Търсене".
    void Button3Click();
    // "Покажи подотдел": the card of the current result.
    void Button2Click();
    // The context items "Маркирай ..." (true) and "Размаркирай ..." (false).
    void setmarks(bool mark);

    const tdvsearch &search() const { return search_; }

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    struct trow {
        QCheckBox *box;
        QLineEdit *low, *high;
    };
    void build();
    tdvcriteria criteria() const;
    void enablerow(const trow &row, bool on);
    void fillcodes(QComboBox &combo, const std::vector<tcodename> &list);
    void linkcode(QLineEdit &field, QComboBox &combo);
    void showrows();
    void choosespecies();

    tmapwindow &owner_;
    tafile &map_;
    tdvsearch search_;
    QLineEdit *dvfield_ = nullptr, *sech1field_ = nullptr, *sech2field_ = nullptr;
    QComboBox *dvlist_ = nullptr, *sech1list_ = nullptr, *sech2list_ = nullptr;
    std::array<trow, 6> rows_{}; // U, B, W, D, H, SECH
    QTableView *grid_ = nullptr;
    ttextrowsmodel *model_ = nullptr;
    QMenu *menu_ = nullptr;
};

// The placement sections of the species search, entered at start-up, and
// the form's show for the form service.
std::function<void(tmapwindow &owner, tafile &map, int32_t page)> searchdvform();

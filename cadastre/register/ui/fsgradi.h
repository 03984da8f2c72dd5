// The building card: the register data of one building of a land district,
// its owners and the coordinates of its outline, read-only, with moves from
// building to building and exports of the outline points.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QTableWidget;
class QToolButton;
class QWidget;
class T_dmCadData;
class tcadpointsmodel;
namespace cadfiles
{
class tafilec;
}

class TfSgradi : public QDialog
{
  public:
    // On the building whose NOMKE text is the identifier; one that the
    // district lacks is told, and the card shows the first building.
    TfSgradi(QWidget *owner, T_dmCadData &data, const std::string &identifier, cadfiles::tafilec *file);
    ~TfSgradi() override;

    int64_t key() const { return key_; }
    void refresh();
    // First (-2), prior (-1), next (1), last (2), re-read (0).
    void move(int step);
    void numberleft();
    void findnumber();
    void showowner();
    void showallowners(bool on);
    void geographic(bool on);
    void exportpointsexcel();
    void exportpointsword();
    void exportpointstxt();
    void copypoints();

    QLineEdit *numberedit = nullptr;
    QToolButton *searchbutton = nullptr;
    QToolButton *firstbutton = nullptr, *priorbutton = nullptr, *nextbutton = nullptr, *lastbutton = nullptr,
                *refreshbutton = nullptr;
    // The building panel: every box by its field.
    std::vector<std::pair<std::string, QLineEdit *>> boxes;
    QWidget *buildingpanel = nullptr;
    QCheckBox *pravocheck = nullptr, *selectedcheck = nullptr;
    QComboBox *statuscombo = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QWidget *ownerspage = nullptr, *coordspage = nullptr, *otherpage = nullptr;
    QTableWidget *ownersgrid = nullptr;
    QPushButton *showownerbutton = nullptr;
    QCheckBox *allownerscheck = nullptr;
    QTableView *pointsview = nullptr;
    tcadpointsmodel *points = nullptr;
    QCheckBox *geographiccheck = nullptr;
    QPushButton *excelbutton = nullptr, *wordbutton = nullptr;
    QAction *wordaction = nullptr, *excelaction = nullptr, *txtaction = nullptr, *clipboardaction = nullptr;
    QPushButton *exitbutton = nullptr;

    QLineEdit *box(std::string_view field) const;

  protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

  private:
    void build();
    void fillboxes();
    void setreadonly();
    std::string identifier() const;
    std::string title() const;
    bool gotobuilding(int64_t key);

    T_dmCadData &data_;
    cadfiles::tafilec *file_ = nullptr;
    std::string ekatte_;
    int64_t key_ = 0;
    QString entered_;
    bool shownonce_ = false;
};

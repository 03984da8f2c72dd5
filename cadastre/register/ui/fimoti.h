// The property card: the register data of one property of a land district,
// its owners and rights, other data, categories and restrictions, buildings,
// boundary points, the forest contours of the cadastre and the project's
// sub-compartments that intersect it, read-only, with moves from property to
// property and exports of its lists. Also the pieces the building card
// shares: the point grid of a cadastral object and the grids over the
// datasets of the data module.
#pragma once

#include "mapdoc/paint/contourpaint.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QTableWidget;
class QToolButton;
class T_dmCadData;
class tafile;
class tformparams;
class tshowallformparams;
namespace cadfiles
{
class tafilec;
}

// The boundary points of a cadastral object as the cadastral file fills
// them; the grid's header row is the view's header.
class tcadpointsmodel : public QAbstractTableModel
{
  public:
    explicit tcadpointsmodel(QWidget *view);
    ~tcadpointsmodel() override;
    tpointsgrid &grid();
    const tpointsgrid &grid() const;
    // After the cadastral file has filled the grid.
    void reset();
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    class tgrid;
    std::unique_ptr<tgrid> grid_;
};

// The data rows of a point grid for the clipboard: columns 1 to 4 of every
// row below the header joined by tabs, each line ended by CR LF; empty while
// the grid has no data row.
std::string cadpointsclipboard(const tpointsgrid &grid);

// Property or building by the register's data type: "1" project, "5"
// historical, anything else normal.
QColor datatypecolour(std::string_view datatype);
int datatypeindex(std::string_view datatype);

// Fills the grid with every row of a dataset of the module (a table in its
// current range or an open query) in the columns the module defines; each
// row's first item keeps the row's NOMKE (Qt::UserRole), EGN (+1) and
// DATATYPE (+2). A table's cursor ends on its first row.
void fillcadgrid(QTableWidget &grid, T_dmCadData &data, std::string_view component);
// Writes the rows in one colour, or each in the colour of its data type.
void colourcadgrid(QTableWidget &grid, const QColor &colour, bool byrow);

// The cards' moves in a dataset of the module: positions it on the key
// (false, and the row kept, when it has none); moves it first (-2), prior
// (-1), next (1, staying on the last), last (2) or back onto the key (0).
// The details follow either way.
bool gotocadkey(T_dmCadData &data, std::string_view component, int64_t key);
void movecadcursor(T_dmCadData &data, std::string_view component, int step, int64_t key);
// The card's opening on the identifier: when the dataset lacks it, the
// message (its "%s" the identifier's dotted text) and the first row.
void opencadkey(T_dmCadData &data, std::string_view component, const std::string &identifier,
                std::string message);
// A read-only box and a tool button of the cards.
QLineEdit *cadshownedit(QWidget *parent, const std::string &name, int width = 0);
QToolButton *cadspeedbutton(QWidget *parent, const QString &text, const QString &hint, const char *name);

// The settings object of a form's section, made on first use (the settings
// list owns it).
tshowallformparams &showallparams(std::string_view section);
tformparams &formparams(std::string_view section);

// The folder of a file name with its separator; empty without one.
std::string cadfolderof(const std::string &path);
// The map file of the window that holds the cadastral file; null when the
// owner is no map window or none of its map files holds it.
tafile *holdingmap(QWidget *owner, const cadfiles::tafilec *file);

class TfImoti : public QDialog
{
  public:
    // On the property whose NOMKE text is the identifier; the data module
    // serves the file's current land district. An identifier that is no
    // property of the district is told, and the card shows the first one.
    TfImoti(QWidget *owner, T_dmCadData &data, const std::string &identifier, cadfiles::tafilec *file);
    ~TfImoti() override;

    // The property shown.
    int64_t key() const { return key_; }
    // Fills every page from the current property.
    void refresh();
    // The navigator: first, prior, next, last, re-read.
    void move(int step);
    // The number box left with its text.
    void numberleft();
    // The number search; its confirmed property is shown.
    void findnumber();
    void showowner();
    void showallowners(bool on);
    void geographic(bool on);
    void exportpointsexcel();
    void exportpointsword();
    void exportpointstxt();
    void copypoints();
    void savekml();
    void showgoogleearth();
    void showonmap();
    // The project sub-compartment list to a workbook; "Няма данни за
    // експорт" when it is empty.
    void exportsubcompartments();

    QLineEdit *numberedit = nullptr, *areaedit = nullptr;
    QLabel *opencontourlabel = nullptr;
    QToolButton *searchbutton = nullptr, *googlebutton = nullptr;
    QToolButton *firstbutton = nullptr, *priorbutton = nullptr, *nextbutton = nullptr, *lastbutton = nullptr,
                *refreshbutton = nullptr;
    QLineEdit *ntpedit = nullptr, *ntpname = nullptr, *ntpnewedit = nullptr, *ntpnewname = nullptr;
    QLineEdit *vtedit = nullptr, *vtname = nullptr, *vtnewedit = nullptr, *vtnewname = nullptr;
    QLineEdit *planedit = nullptr, *planname = nullptr, *streetedit = nullptr, *streetname = nullptr,
              *numberonstreet = nullptr;
    QLineEdit *mesedit = nullptr, *mesname = nullptr, *vsedit = nullptr, *vsname = nullptr;
    QComboBox *scalecombo = nullptr, *datatypecombo = nullptr;
    QCheckBox *selectedcheck = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QTableWidget *ownersgrid = nullptr;
    QPushButton *showownerbutton = nullptr;
    QCheckBox *allownerscheck = nullptr;
    // "Други данни", by field name.
    std::vector<std::pair<std::string, QLineEdit *>> otherdata;
    QCheckBox *vavodcheck = nullptr;
    QLineEdit *katedit = nullptr, *restarea = nullptr, *kat2edit = nullptr, *a2edit = nullptr,
              *kat3edit = nullptr, *a3edit = nullptr;
    QTableWidget *restrictionsgrid = nullptr;
    QLabel *buildingscount = nullptr;
    QTableWidget *buildingsgrid = nullptr;
    QTableView *pointsview = nullptr;
    tcadpointsmodel *points = nullptr;
    QPushButton *excelbutton = nullptr, *wordbutton = nullptr;
    QCheckBox *geographiccheck = nullptr;
    QAction *wordaction = nullptr, *excelaction = nullptr, *txtaction = nullptr, *kmlaction = nullptr,
            *clipboardaction = nullptr;
    QTableWidget *lesgrid = nullptr;
    QTableWidget *sepodgrid = nullptr;
    QAction *sepodexcelaction = nullptr;
    QPushButton *exitbutton = nullptr, *showbutton = nullptr;

  protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

  private:
    void build();
    void fillpanel();
    void fillbuildings();
    void fillforest();
    void fillsubcompartments();
    void setreadonly();
    std::string title() const;
    std::string identifier() const;
    // Positions the property table on a property; false when it has none.
    bool gotoproperty(int64_t key);

    T_dmCadData &data_;
    cadfiles::tafilec *file_ = nullptr;
    std::string ekatte_;
    std::string opened_;
    int64_t key_ = 0;
    QString entered_;
    bool shownonce_ = false;
    // The rows of the project's sub-compartments as the query gave them, for
    // their workbook.
    struct tsepodrow {
        std::string otdel, pod, vpname, vgname, vgname18;
        double area = 0, xa = 0, vg = 0, vg18 = 0, vp = 0;
    };
    std::vector<tsepodrow> sepodrows_;
};

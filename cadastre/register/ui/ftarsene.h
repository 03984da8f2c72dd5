// The number search: a property or a building of a land district picked by
// its parts (region, property, building) with a grid of the matching register
// rows, and a switch to another land district of the same map file.
#pragma once

#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;
class T_dmCadData;
class tafile;
namespace cadfiles
{
class tafilec;
}
namespace db
{
class Table;
}

class TfTarsene : public QDialog
{
  public:
    // kind 1 searches properties, 2 buildings; the key is the object shown
    // by the caller. map is the map file that holds the file (may be null:
    // then the file is the only district).
    TfTarsene(QWidget *owner, T_dmCadData &data, int64_t key, int32_t kind, cadfiles::tafilec *file, tafile *map);
    ~TfTarsene() override;

    int64_t chosen() const { return chosen_; }
    cadfiles::tafilec *file() const { return file_; }
    int64_t region() const { return region_; }
    int64_t property() const { return property_; }
    int64_t building() const { return building_; }
    // The keys the grid lists, in its order.
    const std::vector<int64_t> &listed() const { return keys_; }

    // The parts as the user sets them (chosen, or typed and left).
    void regionchanged();
    void propertychanged();
    void buildingchanged();
    // A grid row clicked.
    void rowclicked(int row);
    // "ОК" or a double click on the grid.
    void confirm();
    void districtchanged(int index);

    QComboBox *zemlcombo = nullptr, *regioncombo = nullptr, *propertycombo = nullptr, *buildingcombo = nullptr;
    QLabel *buildinglabel = nullptr, *buildingdot = nullptr;
    QTableWidget *grid = nullptr;
    QPushButton *okbutton = nullptr, *cancelbutton = nullptr;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

  private:
    void build();
    void opensearch();
    bool accept(int64_t key) const;
    // The rows the filter lets through, into the grid.
    void refilter();
    void fillregions();
    void fillproperties();
    void fillbuildings();

    T_dmCadData &data_;
    int32_t kind_ = 1;
    cadfiles::tafilec *file_ = nullptr;
    tafile *map_ = nullptr;
    std::string ekatte_;
    int64_t region_ = -1, property_ = 0, building_ = 0;
    int64_t chosen_ = 0;
    // The district's register rows: key and data type, in key order.
    std::vector<std::pair<int64_t, std::string>> rows_;
    std::vector<int64_t> keys_;
    bool shownonce_ = false;
};

// The dialog on the caller's object; on OK the key and the file (which the
// user may have switched) come back and the answer is true.
bool FindCadastralNumber(QWidget *owner, T_dmCadData &data, cadfiles::tafilec *&file, int32_t kind, int64_t &key,
                         tafile *map);

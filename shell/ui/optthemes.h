// The options dialog's page "Тем.карти лесо": the forest thematic layers in a
// check list that switches them, the classes of the selected layer in a grid
// drawn with each class's fill, the boxes of its pen mode, fill kind and brush
// style, user layers made, changed and deleted, classes edited, added,
// deleted and loaded from the nomenclature. Every change is made in the list
// of layers at once: nothing here waits for OK, and Cancel undoes none of it.
#pragma once

#include "shell/ui/optionpage.h"

#include <QComboBox>
#include <QListWidget>
#include <QPointer>
#include <QTableView>

#include <cstdint>

class QMenu;
class tordinalmap;
class tthemegridmodel;

class toptionthemepages : public toptionpages
{
  public:
    explicit toptionthemepages(toptionscontext &context);
    ~toptionthemepages() override;

    std::vector<std::pair<QString, QWidget *>> pages(QWidget *parent) override;
    // Refills a page on show (after "Load Ini").
    void fill() override;
    QString validate(QWidget *&field) override;
    void apply() override;

    // The layer whose classes the grid shows, or none.
    tordinalmap *layer() const { return layer_; }
    // The class row of the grid's current cell, from 0; -1 on the headings.
    int32_t currentclass() const;

    void TabSheet6Show();
    void TabSheet6Exit();
    void CheckListBox1ClickCheck(int row);
    void CheckListBox1Click(int row);
    void DrawGrid5SelectCell(int32_t item);
    void penmodechange(int index);
    void fillkindchange(int index);
    void brushstylechange(int index);
    // The check list's menu: "Нова", "Редакция", "Изтриване".
    void newlayer();
    void editlayer();
    void deletelayer();
    // The grid's menu: "Редакция" (also a double click), "Нова", "Изтриване
    // последна", "Зареждане от номенклатура".
    void editclass();
    void newclass();
    void deletelastclass();
    void loadnames();
    // Enter in the colour column.
    void editclasscolour();

  private:
    class tfilter;
    // The grid over the layer, current at that class (the headings for -1).
    void fillgrid(int32_t current);
    void setwidths();
    void showboxes();

    toptionscontext &context_;
    QPointer<QWidget> page_;
    // The dialog may free its pages before or after the group.
    QPointer<QListWidget> list_;
    QPointer<QTableView> grid_;
    QPointer<tthemegridmodel> model_;
    QPointer<QComboBox> penmode_, fillkind_, brushstyle_;
    QMenu *listmenu_ = nullptr, *gridmenu_ = nullptr;
    tordinalmap *layer_ = nullptr;
    bool filling_ = false;
    tfilter *filter_ = nullptr;
};

// What the main window does after the options dialog: the forest thematic
// layers written into the user's settings file, a message when that fails.
void savethemelayers();

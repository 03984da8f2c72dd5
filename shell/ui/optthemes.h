// The options dialog's thematic map pages. Both show the maps in a check list
// that switches them, the classes of the selected map in a grid drawn with
// each class's fill and the boxes of its pen mode, fill kind and brush style,
// and open the class editor. "Тем.карти лесо" over the forest thematic layers
// also makes, changes and deletes user layers and adds, deletes and loads
// classes; "Тематични карти кадастър" is over the cadastral thematic maps.
// Every change is made in the lists at once: nothing here waits for OK, and
// Cancel undoes none of it.
#pragma once

#include "shell/ui/editmap.h"
#include "shell/ui/optionpage.h"

#include <QComboBox>
#include <QListWidget>
#include <QPointer>
#include <QTableView>

#include <cstdint>
#include <string>

class QMenu;
class tcadthemelistif;
class tordinalmap;
class tthemegridmodel;

// What the two pages share: the check list, the grid, the boxes and the
// grid's menu over a list of maps the page reaches through its hooks.
class tthemepage : public toptionpages
{
  public:
    explicit tthemepage(toptionscontext &context);
    ~tthemepage() override;

    // Refills a page on show (after "Load Ini").
    void fill() override;
    QString validate(QWidget *&field) override;
    void apply() override;

    // The class row of the grid's current cell, from 0; -1 on the headings.
    int32_t currentclass() const;

    // The page shown and left, an item checked and selected, a row selected.
    void TabSheet6Show();
    void TabSheet6Exit();
    void CheckListBox1ClickCheck(int row);
    void CheckListBox1Click(int row);
    void DrawGrid5SelectCell(int32_t item);
    void penmodechange(int index);
    void fillkindchange(int index);
    void brushstylechange(int index);
    // The grid's menu: "Редакция" (also a double click), "Нова", "Изтриване
    // последна", "Зареждане от номенклатура".
    void editclass();
    virtual void newclass() {}
    virtual void deletelastclass() {}
    virtual void loadnames() {}
    // Enter in the colour column.
    void editclasscolour();

    // The selected map's classes, for the grid.
    virtual int32_t classcount() const = 0;
    virtual tthemeclassform::tfields classfields(int32_t item) = 0;

  protected:
    // The controls' object names of one page.
    struct tnames {
        const char *page, *list, *grid, *prefix;
    };
    // The page with its controls, named so.
    QWidget *makepage(QWidget *parent, const tnames &names);
    // The grid over the selected map, current at that class (the headings for -1).
    void fillgrid(int32_t current);

    virtual int32_t mapcount() const = 0;
    virtual std::string mapname(int32_t map) const = 0;
    virtual bool mapshown(int32_t map) const = 0;
    virtual void setmapshown(int32_t map, bool shown) = 0;
    // Makes the map of that row (-1 none) the selected one.
    virtual void selectmap(int32_t map) = 0;
    virtual bool hasmap() const = 0;
    // What "Режим на писеца" shows on that class, and what choosing in it sets.
    virtual uint8_t shownpenmode(int32_t item) = 0;
    virtual void setpenmode(uint8_t mode) = 0;
    // The class editor on that class; true on OK.
    virtual bool editclassdialog(QWidget *owner, int32_t item) = 0;
    // Whether "Нова", "Изтриване последна" and "Зареждане от номенклатура"
    // act on this page.
    virtual bool ownsclasses() const = 0;

    toptionscontext &context_;
    QPointer<QWidget> page_;
    // The dialog may free its pages before or after the group.
    QPointer<QListWidget> list_;
    QPointer<QTableView> grid_;
    QPointer<tthemegridmodel> model_;
    QPointer<QComboBox> penmode_, fillkind_, brushstyle_;
    QMenu *gridmenu_ = nullptr;
    bool filling_ = false;

  private:
    class tfilter;
    void setwidths();
    void showboxes();

    tfilter *filter_ = nullptr;
};

// "Тем.карти лесо" over the run's forest thematic layers.
class toptionthemepages : public tthemepage
{
  public:
    explicit toptionthemepages(toptionscontext &context);

    std::vector<std::pair<QString, QWidget *>> pages(QWidget *parent) override;

    // The layer whose classes the grid shows, or none.
    tordinalmap *layer() const { return layer_; }

    // The check list's menu: "Нова", "Редакция", "Изтриване".
    void newlayer();
    void editlayer();
    void deletelayer();
    void newclass() override;
    void deletelastclass() override;
    void loadnames() override;

    int32_t classcount() const override;
    tthemeclassform::tfields classfields(int32_t item) override;

  protected:
    int32_t mapcount() const override;
    std::string mapname(int32_t map) const override;
    bool mapshown(int32_t map) const override;
    void setmapshown(int32_t map, bool shown) override;
    void selectmap(int32_t map) override;
    bool hasmap() const override { return layer_ != nullptr; }
    uint8_t shownpenmode(int32_t item) override;
    void setpenmode(uint8_t mode) override;
    bool editclassdialog(QWidget *owner, int32_t item) override;
    bool ownsclasses() const override { return true; }

  private:
    QMenu *listmenu_ = nullptr;
    tordinalmap *layer_ = nullptr;
};

// "Тематични карти кадастър" over the registered cadastral thematic maps.
// Their classes are neither added, deleted nor loaded here.
class toptioncadthemepages : public tthemepage
{
  public:
    toptioncadthemepages(toptionscontext &context, tcadthemelistif &list);

    std::vector<std::pair<QString, QWidget *>> pages(QWidget *parent) override;

    int32_t classcount() const override;
    tthemeclassform::tfields classfields(int32_t item) override;

  protected:
    int32_t mapcount() const override;
    std::string mapname(int32_t map) const override;
    bool mapshown(int32_t map) const override;
    void setmapshown(int32_t map, bool shown) override;
    void selectmap(int32_t map) override;
    bool hasmap() const override { return map_ >= 0; }
    uint8_t shownpenmode(int32_t item) override;
    void setpenmode(uint8_t mode) override;
    bool editclassdialog(QWidget *owner, int32_t item) override;
    bool ownsclasses() const override { return false; }

  private:
    tcadthemelistif &maps_;
    int32_t map_ = -1;
};

// What the main window does after the options dialog: the forest thematic
// layers written into the user's settings file, a message when that fails.
void savethemelayers();

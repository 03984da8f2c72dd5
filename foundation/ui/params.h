// Placements of the forms and the settings sections that sit with them in the
// settings file: every object has its own section, all of them sit in one
// list that the main window loads at start and saves at the end.
#pragma once

#include "foundation/objects.h"

#include <cstdint>
#include <string>
#include <vector>

class QHeaderView;
class QTabWidget;
class QTableView;
class QWidget;

namespace ini
{
class IniFile;
}

class tparams : public tbaseobj
{
  public:
    // Enters the global list, which owns the object from then on.
    explicit tparams(std::string section);

    virtual void Save(ini::IniFile &ini);
    virtual void Load(ini::IniFile &ini);

    const std::string &section() const { return section_; }

  private:
    std::string section_;
};

// The owning list of every settings object, in the order they were made.
tcollection &paramslist();
void saveparams(ini::IniFile &ini);
void loadparams(ini::IniFile &ini);

enum tformstate : uint8_t { fsNormal = 0, fsMinimized = 1, fsMaximized = 2 };

class tformparams : public tparams
{
  public:
    explicit tformparams(std::string section);

    void Save(ini::IniFile &ini) override;
    // Reads the placement and drops it (width -1) when it does not fit the
    // primary screen as it is now.
    void Load(ini::IniFile &ini) override;
    void fitscreen(int32_t screenwidth, int32_t screenheight);
    static bool placementfits(int32_t left, int32_t top, int32_t width, int32_t height, int32_t screenwidth,
                              int32_t screenheight);

    // Nothing when no usable placement is stored (width <= 0).
    void apply(QWidget *form) const;
    // A minimised or maximised form keeps its last normal placement.
    void capture(const QWidget *form);

    int32_t height() const { return height_; }
    int32_t width() const { return width_; }
    int32_t top() const { return top_; }
    int32_t left() const { return left_; }
    uint8_t state() const { return state_; }

  private:
    int32_t height_ = 378;
    int32_t width_ = -492;
    int32_t top_ = 0;
    int32_t left_ = 0;
    uint8_t state_ = fsNormal;
};

class tpageformparams : public tformparams
{
  public:
    using tformparams::tformparams;

    void Save(ini::IniFile &ini) override;
    void Load(ini::IniFile &ini) override;
    void apply(QWidget *form, QTabWidget *pages) const;
    void capture(const QWidget *form, const QTabWidget *pages);

    int32_t tab() const { return tab_; }

  private:
    int32_t tab_ = 0;
};

class tshowallformparams : public tpageformparams
{
  public:
    using tpageformparams::tpageformparams;

    void Save(ini::IniFile &ini) override;
    void Load(ini::IniFile &ini) override;
    // The form reads showall itself; the flag is not applied here.
    void apply(QWidget *form, QTabWidget *pages, bool flag) const;
    void capture(const QWidget *form, const QTabWidget *pages, bool flag);

    bool showall() const { return showall_; }

  private:
    bool showall_ = false;
};

class tgridformparams : public tformparams
{
  public:
    tgridformparams(std::string section, int columns1, int columns2);

    void Save(ini::IniFile &ini) override;
    void Load(ini::IniFile &ini) override;
    // Either grid may be null; only positive stored widths are applied.
    void apply(QWidget *form, QTableView *grid1, QTableView *grid2) const;
    void capture(const QWidget *form, const QTableView *grid1, const QTableView *grid2);

    const std::vector<int32_t> &widths1() const { return widths1_; }
    const std::vector<int32_t> &widths2() const { return widths2_; }

  private:
    std::vector<int32_t> widths1_;
    std::vector<int32_t> widths2_;
};

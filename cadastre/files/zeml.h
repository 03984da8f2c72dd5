// A land district of a cadastral map file: its EKATTE and names, its register
// tables, and its six contour layers bound to the property tables.
#pragma once

#include "cadastre/register/zemltables.h"
#include "mapdoc/elements/errmarkers.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class tprogress;
namespace ini
{
class IniFile;
}

namespace cadfiles
{

class tafilec;
class tzeml;

// The six layer kinds, in layer order.
enum : int32_t { lkke = 1, lkrg, lkpm, lkpk, lksk, lkle };
inline constexpr int32_t zemllayercount = 6;

struct tzemllayerkind {
    std::string_view suffix;
    std::string caption;
    std::string shortcaption;
    uint16_t rolemask;
};
// 1-based by layer index.
const tzemllayerkind &zemllayerkind(int32_t index);

// A register property table as the map document reads it.
class timotadapter : public ::timotdbfile
{
  public:
    explicit timotadapter(cadreg::timotdbfile &table) : table_(table) {}
    void setarea(std::string_view id, double area) override { table_.setarea(id, area); }
    bool getimot(std::string_view id, ::timotrec &rec, int16_t unused) override;
    cadreg::timotdbfile &table() { return table_; }

  private:
    cadreg::timotdbfile &table_;
};

class tzemllayer : public tcadlayer
{
  public:
    tzemllayer(tzeml *owner, int32_t kind, std::string_view name);

    // Each contour without a unit gives its own net area (KE and SK); the
    // underground layer writes none; the others sum by identifier.
    void writeareas() override;
    // The contour's identifier in the text style of its kind (zemllabel.cpp).
    void drawlabel(trealcanvas &canvas, tcontour &contour, int32_t argument) override;

    tzeml *owner() const { return owner_; }
    int32_t kind() const { return kind_; }

    // The layer's own point, kept in the A file.
    float pointx = 0, pointy = 0;

  private:
    tzeml *owner_;
    int32_t kind_;
};

class tzeml
{
  public:
    // Opens the tables for the owner's file name.
    tzeml(std::string_view ekatte, tafilec *owner);
    ~tzeml();
    tzeml(const tzeml &) = delete;
    tzeml &operator=(const tzeml &) = delete;

    // Pads the code to five digits; makes the table objects again only when
    // the code or the folder changed. A code that is not five digits then
    // names no table: the message says so and the district keeps no tables.
    void open(std::string_view ekatte, const std::string &folder);
    void reopen(const std::string &folder) { open(ekatte_, folder); }

    // 1 when no layer has the name.
    int32_t layerindex(std::string_view name) const;
    void writeini(ini::IniFile &file) const;
    void readini(const ini::IniFile &file);
    bool isreadonly();
    bool isempty();
    // Stops at the first error, with its message.
    void reindex();
    void zap();
    // Tests and repairs every table's records; nothing without tables.
    void test(tprogress *caption);
    std::string title() const;

    const std::string &ekatte() const { return ekatte_; }
    const std::string &folder() const { return folder_; }
    const std::string &firstlayername() const { return firstlayername_; }
    tafilec *owner() const { return owner_; }
    // 1-based.
    tzemllayer &layer(int32_t index) { return *layers_.at(size_t(index - 1)); }
    const tzemllayer &layer(int32_t index) const { return *layers_.at(size_t(index - 1)); }
    int32_t layercount() const { return zemllayercount; }
    // Null when the code named no tables.
    cadreg::tzemltables *tables() const { return tables_.get(); }
    bool readonly() const { return readonly_; }

    std::string name, obs, obsname, obsname2, oblname, rajon, pcode;
    uint8_t flag = 1;
    int32_t kadplan = 1;
    int32_t regplan = 2;

  private:
    // The eighteen tables in the order of the maintenance operations.
    std::vector<cadreg::tcaddbfile *> ordered() const;

    std::string ekatte_;
    std::string folder_;
    std::string firstlayername_;
    tafilec *owner_;
    bool readonly_ = false;
    std::unique_ptr<cadreg::tzemltables> tables_;
    std::array<std::unique_ptr<timotadapter>, zemllayercount> adapters_;
    std::array<std::unique_ptr<tzemllayer>, zemllayercount> layers_;
};

} // namespace cadfiles

// Compartments and hunting regions: the groups a map file keeps its contours
// in, each owning a chain of contours in name order, and the two sorted lists
// of them.
#pragma once

#include "foundation/devcanvas.h"
#include "foundation/geometry.h"
#include "foundation/gobject.h"
#include "mapdoc/elements/contours.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class tafile;
class trealcanvas;

class totdel : public tgobject
{
  public:
    static constexpr int namecapacity = 10;

    // The name is cut to 10 characters.
    explicit totdel(std::string_view name);
    // Disposes of the chain.
    ~totdel() override;

    void Draw(const bool &abort, trealcanvas &canvas) override;
    void DrawSelected(const bool &abort, trealcanvas &canvas) override;
    void DrawColour(const bool &abort, trealcanvas &canvas, tcolor colour) override;
    void MoveTo(float x, float y) override;
    void GetPos(float &x, float &y) const override;
    void CalcBounds() override;
    bool canrotate() const override { return false; }
    std::string GetName() const override;

    // Sums the sub-compartment areas once; nothing when the area is known.
    void calcarea();
    void selectcontours();
    void paintcontours(const bool &abort, trealcanvas &canvas, tcolor colour);

    // The chain: a contour goes in after prev (null: at the head) and comes
    // out again without being disposed of; count follows both.
    void linkafter(tcontour *prev, tcontour *contour);
    bool unlink(tcontour *contour);

    float labelx = 0, labely = 0;
    std::string name;
    int32_t count = 0;
    int32_t sparelong = 0;
    // Square metres; 0 until known.
    float area = 0;
    tafile *mapfile = nullptr;
    // Head of the chain, linked through tcontour::next; owned.
    tcontour *contours = nullptr;
    // The chain is in name order while only tafile::insertcontour fills it;
    // the contour it put in last lets the next one start its walk there.
    bool ordered = true;
    tcontour *lastinserted = nullptr;
};

class tlovrajon : public totdel
{
  public:
    static constexpr int secondnamecapacity = 15;

    explicit tlovrajon(std::string_view key);

    // At the head of the chain.
    void addcontour(thuntcontour *contour);
    thuntcontour *findcontour(int32_t areanumber, int32_t contournumber) const;
    thuntcontour *regioncontour() const;
    thuntcontour *groundcontour() const;
    thuntcontour *lccontour() const;

    std::string secondname;
};

// The key of a hunting region: the region number right-aligned in 3, ".",
// the sub-number zero-padded to 3.
std::string lovrajonkey(int32_t region, int32_t subnumber);

// A sorted list of names (case ignored, no name twice) and the entries they
// stand for. The list owns its entries.
class totdellist : public tbaseobj
{
  public:
    totdellist() = default;
    ~totdellist() override;

    // False, and the entry stays the caller's, when the name is there already.
    bool add(totdel *entry);
    // Takes the entry out of the list without disposing of it.
    bool remove(totdel *entry);
    int32_t count() const { return static_cast<int32_t>(items_.size()); }
    totdel *at(int32_t index) const { return items_[index].entry; }
    const std::string &nameat(int32_t index) const { return items_[index].name; }
    // Position of the name, case ignored, or -1.
    int32_t indexof(std::string_view name) const;
    // Disposes of every entry.
    void clear();

  private:
    struct titem {
        std::string name;
        totdel *entry;
    };
    // Where the name is or would go.
    bool search(std::string_view name, int32_t &index) const;

    std::vector<titem> items_;
};

class tlovrajonlist : public totdellist
{
  public:
    tlovrajon *region(int32_t index) const { return static_cast<tlovrajon *>(at(index)); }
};

// Records shared by the line and contour code.
tlinelink newlinelink();
std::unique_ptr<tparentref> newparentref();
tcontour *newpodcontour();
thuntcontour *newlovcontour();

// Extents and numbers. contourbounds leaves the rectangle as it is and
// answers false for a contour without lines.
bool contourbounds(const tcontour &contour, tfloatrect &rect);
// The contour and the following parts of its name.
bool podotdelbounds(const tcontour &contour, tfloatrect &rect);
void otdelbounds(const totdel &entry, tfloatrect &rect);
int32_t otdelnumber(const totdel &entry);
// The DL value of the forestry exchange file.
int32_t otdeldl(const totdel &entry);

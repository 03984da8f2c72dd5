// The map files of one map window, sorted by full file name, and the hit tests
// that find what lies under the cursor: per map file over spatial indexes of
// its elements, and over the whole collection keeping the best answer.
#pragma once

#include "foundation/geometry.h"
#include "foundation/objects.h"

#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class tafile;
class tcontour;
class tdrob;
class tgobject;
class tline;
class totdel;
class trealcanvas;
class tsign;
class ttext;

// The line types the program displays; every bit set at start.
std::bitset<256> &displayedlinetypes();

// On the inner side of, or on, each edge of the text's four corners.
bool textcontainspoint(const ttext &text, float x, float y);
// The label's width centred on its x, from its y minus the denominator's depth
// to its y plus the numerator's height.
bool drobcontainspoint(const tdrob &label, float x, float y);

// What the hit tests need of a cadastral file shown with a map. The cadastral
// files implement it beside tafilec; a file that does not takes no part.
class tafilechits
{
  public:
    virtual ~tafilechits() = default;
    // Nearest sign, by the file's own distance.
    virtual bool findsign(float x, float y, double &distance, tsign *&sign) = 0;
    // Nearest contour label.
    virtual bool findcontour(float x, float y, double &distance, tcontour *&contour) = 0;
    // The contour that holds the point.
    virtual bool findcontourat(trealcanvas &canvas, float x, float y, tcontour *&contour) = 0;
    virtual bool findelement(trealcanvas &canvas, float x, float y, double &distance, tgobject *&element) = 0;
    // The element found becomes the file's current sign or object.
    virtual void setcurrent(tgobject *element) = 0;
    // What setcurrent was last given; null before.
    virtual tgobject *foundelement() const = 0;
};

struct tmaphitsindex;

// The hit tests of one map file. Candidates come from spatial indexes built on
// the first question and kept while the map shows no change; answers, ties
// included, are those of a walk over every element in table order.
//
// Changes are noticed through the undo history, the point store, the element
// counters, the saved flag and the map scale. Whoever changes elements without
// any of those (a move outside the undo history, a new nomenclature) calls
// changed().
class tmaphits
{
  public:
    explicit tmaphits(tafile &map);
    ~tmaphits();
    tmaphits(const tmaphits &) = delete;
    tmaphits &operator=(const tmaphits &) = delete;

    tafile &map() const { return map_; }
    // The indexes are built afresh at the next question.
    void changed();

    // Nearest sign by Manhattan distance (only while the forest map is shown);
    // then the visible cadastral files' signs when "cadastreisvisible" and
    // "plotuzsc" are set. The map's current cadastral file is cleared first
    // and names a cadastral winner.
    bool findsign(float x, float y, tsign *&sign, double &distance);
    bool findtextat(float x, float y, ttext *&text);
    bool findfractionat(float x, float y, tdrob *&label);
    bool findotdellabel(float x, float y, totdel *&otdel);
    // Hunting contours take part when "lovisvisible" is set, cadastral files
    // when "cadastreisvisible" is; a cadastral winner becomes the current
    // cadastral file (otdel is then null).
    bool findcontourlabel(float x, float y, tcontour *&contour, totdel *&otdel);
    // Both names empty when nothing or a cadastral object was found.
    bool podotdelat(float x, float y, std::string &otdel, std::string &pod);
    // As tafile::findnearestline, over the index.
    bool findnearestline(trealcanvas &canvas, float x, float y, float &nx, float &ny, int32_t &segment,
                         double &distance, tline *&line);
    // The vertex of a line of the map nearest to (x, y), at any distance;
    // lines taken out of the map (deleted, undone) leave their points in the
    // point store but take no part here.
    bool nearestvertex(float x, float y, float &px, float &py);
    bool nearestboundaryline(trealcanvas &canvas, float x, float y, double &distance, tline *&line,
                             int32_t &segment, float &fx, float &fy);
    bool findcontourat(trealcanvas &canvas, float x, float y, tcontour *&contour, totdel *&otdel);
    // The lines whose box meets the rectangle, in table order. With asbuilt the
    // index is taken as it stands: the caller keeps track of the lines it has
    // made or shortened since (a shortened line keeps its wider box).
    void linesin(const tfloatrect &rect, std::vector<tline *> &lines, bool asbuilt = false);
    // The nearest line that accept takes, by distance to its points; none within start: false.
    // asbuilt as for linesin.
    bool nearestline(float x, float y, const std::function<bool(const tline &)> &accept, double &distance,
                     tline *&line, bool asbuilt = false);
    // A map element that wins becomes the map's found element; a cadastral
    // one becomes its file's current object and the map's current cadastral file.
    bool findelement(trealcanvas &canvas, float x, float y, double &distance);

  private:
    struct tstamp;
    tmaphitsindex &index();
    bool findsignonly(float x, float y, tsign *&sign, double &distance);
    bool findcontourlabelonly(float x, float y, tcontour *&contour, totdel *&otdel, float &best);

    tafile &map_;
    std::unique_ptr<tmaphitsindex> index_;
    std::unique_ptr<tstamp> stamp_;
    // Set while one question runs several searches over an index just checked.
    bool trusted_ = false;
};

class tafilecollection : public tsortedcollection
{
  public:
    tafilecollection();
    ~tafilecollection() override;

    void init(std::string_view name);
    const std::string &name() const { return name_; }

    // The item's name becomes its full path before it is filed.
    int32_t insert(tbaseobj *item) override;
    void disposeitem(tbaseobj *item) override;
    int32_t compare(const void *key1, const void *key2) const override;
    const void *itemkey(tbaseobj *item) const override;

    tafile *file(int32_t index) const;
    // Takes the file out without freeing it; its hit tests go with it.
    void takeout(tafile *file);
    // The hit tests of a file of the collection.
    tmaphits &hits(tafile *file);
    // Drops the indexes of the file (null: of every file).
    void changed(tafile *file = nullptr);

    void paint(const bool &abort, trealcanvas &canvas);
    bool allsaved() const;
    void extents(tfloatrect &rect) const;

    bool findsign(float x, float y, tafile *&file);
    bool findtext(float x, float y, tafile *&file);
    bool findfraction(float x, float y, tafile *&file);
    bool findline(trealcanvas &canvas, float x, float y, tafile *&file, float &footx, float &footy,
                  int32_t &segment);
    bool findelement(trealcanvas &canvas, float x, float y, double &distance, tafile *&file);
    bool findotdel(float x, float y, tafile *&file);
    bool findcontourat(trealcanvas &canvas, float x, float y, tafile *&file);
    bool findcontour(float x, float y, tafile *&file);
    bool findpodotdel(float x, float y, std::string &otdel, std::string &pod, tafile *&file);

  private:
    std::string name_;
    std::unordered_map<const tafile *, std::unique_ptr<tmaphits>> hits_;
};

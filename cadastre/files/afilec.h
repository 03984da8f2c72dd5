// The cadastral map file: its element tables (lines, signs, texts, control
// points), its land districts with their contour layers, opening by the
// file's extension, saving with its backup, and the ini companion written
// when it goes. The readers and the writer of its formats are seams that a
// format's unit fills in; until then opening or saving that format says it
// cannot yet be done.
#pragma once

#include "cadastre/files/insets.h"
#include "cadastre/files/zeml.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/document/afilecoll.h"
#include "mapdoc/elements/errmarkers.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/elements/pnt.h"
#include "mapdoc/elements/signs.h"

#include <array>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class tcstransform;
class tgobject;
class tmapframe;
class tmapwindow;
class tpointsgrid;
class tprogress;
class trasterlist;
class tundohistory;

namespace cadfiles
{

class tafilec;

// The format units of the cadastral map file. An empty one is a format that
// cannot be read or written yet.
struct tcadformats {
    // The A file (also .BAK and .REC).
    std::function<bool(tafilec &file, const std::string &name, tprogress *progress)> reada;
    // The exchange file; oldcadastre reads properties into the SK layer.
    std::function<bool(tafilec &file, const std::string &name, tprogress *progress, bool quiet,
                       bool oldcadastre)>
        readcad;
    std::function<bool(tafilec &file, const std::string &name, tprogress *progress, bool openlog)> readzem;
    // Writes the whole A file under name; false when it failed.
    std::function<bool(tafilec &file, const std::string &name)> writea;
};
tcadformats &cadformats();

// The cadastral thematic maps paint over a shown file; they install this at
// start-up, and while it is empty a file paints no themes.
using tcadthemepainter = std::function<void(const bool &abort, trealcanvas &canvas, tafilec &file)>;
tcadthemepainter &cadthemepainter();

// Lets the map document's conversion between systems convert its cadastral
// files too; registered at start-up.
void registercadtransformer();

// How the inset boxes of a file are drawn: as on the screen, in one colour,
// or in their plotter colours.
enum class tinsetmode { screen, colour, plot };

// The properties of the district's first layers by the left, then the top
// edge of their bounds.
using tpropertyindex = std::map<std::pair<float, float>, std::vector<tcontour *>>;

class tafilec : public tafilecbase, public tafilechits
{
  public:
    static constexpr int32_t linetypecount = 256;
    static constexpr int32_t signcount = 1511;
    static constexpr int32_t textstylecount = 251;
    static constexpr int32_t pointbuckets = 53;

    tafilec(tmapwindow *owner, const tfloatrect &rect);
    // Writes the ini companion (errors ignored), then frees every element.
    ~tafilec() override;

    // ::tafilec
    int32_t csystem() const override { return csystem_; }
    bool shown() const override { return visible; }
    void setshown(bool shown) override { visible = shown; }
    std::string ftype() const override;
    std::string zemlcode() const override { return current_ ? current_->ekatte() : std::string(); }
    void setzeml(std::string_view ekatte) override;
    // In its own colours, or its plotter colours on a print-output canvas;
    // the inset boxes too.
    void paint(const bool &abort, trealcanvas &canvas) override;
    // The cadastral thematic maps over this file (see cadthemepainter).
    void paintthemes(const bool &abort, trealcanvas &canvas) override;
    bool findline(trealcanvas &canvas, float x, float y, float &nx, float &ny, int32_t &segment,
                  double &distance, tline *&line) override;
    bool locateobject(int32_t kind, std::string_view id, int32_t unit) override;
    tcontour *currentcontour() const override { return currentobject; }

    // ::tafilechits, the map window's hit tests (afilecfind.cpp). The
    // contour at a point is looked for in the current layer kind first.
    bool findsign(float x, float y, double &distance, tsign *&sign) override;
    bool findcontour(float x, float y, double &distance, tcontour *&contour) override;
    bool findcontourat(trealcanvas &canvas, float x, float y, tcontour *&contour) override;
    bool findelement(trealcanvas &canvas, float x, float y, double &distance, tgobject *&element) override;
    // A contour becomes the current object, its layer the current kind.
    void setcurrent(tgobject *element) override;
    tgobject *foundelement() const override { return found_; }

    // Painting (afilecdraw.cpp); themes adds the inset boxes.
    void draw(const bool &abort, trealcanvas &canvas, bool themes);
    void drawcolour(const bool &abort, trealcanvas &canvas, bool themes, tcolor colour);
    void drawplot(const bool &abort, trealcanvas &canvas, bool themes);

    // Searches (afilecfind.cpp). Each keeps to the roles of the cadastral
    // level mask, the current level and the first group's visible scales.
    bool findsign(float x, float y, tsign *&sign, double &distance) const;
    bool findtext(float x, float y, ttext *&text, double &distance) const;
    bool findpoint(float x, float y, tpnt *&point, double &distance) const;
    // The contour of the window whose label point is nearest, when nearer
    // than best (which then takes its distance); its district becomes current.
    bool findcontour(const tfloatrect &window, double &best, float x, float y, tcontour *&contour);
    bool findelement(trealcanvas &canvas, float x, float y, tgobject *&element, double &distance);
    // The contour the point lies in; kind enters as the layer kind to try
    // first and leaves as the found contour's layer.
    bool findcontourat(int32_t &kind, float x, float y, tcontour *&contour);
    // The object of the layer kind, unit and NOMKE (right-aligned in ten)
    // becomes the current object, and the owner window brings it into view
    // and marks it; zoom makes the view go to it even when it is in view.
    bool showobject(int32_t kind, bool zoom, int32_t unit, int64_t nomke);
    // The boundary points of the object of the layer kind, unit and NOMKE,
    // which becomes the current object and is shown in the owner window;
    // header and an empty row when it is not found.
    void objectpointsgrid(int32_t kind, tpointsgrid &grid, bool geographic, bool numberedonly, int32_t unit,
                          int64_t nomke);

    // Conversion between coordinate systems (afilecconv.cpp). With shift the
    // origin moves by the entry's shift in whole 100000s, else it becomes
    // (neworiginx, neworiginy).
    void convertsystem(int32_t from, int32_t to, bool shift, double neworiginx, double neworiginy);
    void transform(const tcstransform &entry, bool shift, double neworiginx, double neworiginy);

    // Opening by the upper-cased extension; the loaded flag is 0 while the
    // reader runs and 1 afterwards, also when it fails.
    bool openfile(const std::string &name, tprogress *progress, bool flag);
    bool opencad(const std::string &name, tprogress *progress, bool quiet, bool oldcadastre);
    bool openzem(const std::string &name, tprogress *progress, bool openlog);
    bool opendxf(const std::string &name, tprogress *progress);
    // Every district checks its tables for the new name.
    void setfilename(std::string_view name);
    // The old file becomes the .BAK with backup, else it is replaced; the new
    // one is written beside it first, so a failed save leaves it as it was.
    bool save(const std::string &name, bool backup);
    // Reads the districts' keys from the ini companion.
    void readini();

    // The file's inset boxes; colour is used in tinsetmode::colour.
    void drawinsets(const bool &abort, trealcanvas &canvas, tinsetmode mode, uint32_t colour);
    tinsetboxlist &insets() { return *insets_; }

    // Districts and layers.
    bool findzeml(std::string_view ekatte);
    bool findlayer(std::string_view name, int32_t &index);
    tzemllayer *addlayer(std::string_view name);
    bool findpropertycontour(std::string_view ekatte, int64_t region, int64_t property,
                             tcontour *&contour) override;

    // Filing; each marks the file changed and widens the extents.
    void addline(tline *line, uint8_t linetype);
    // The same at the tail of the type's list, for readers that keep the
    // file's order; the line keeps its own role flags.
    void appendline(tline *line, uint8_t linetype);
    // False, and the element stays the caller's, when an equal one is filed.
    bool addsign(tsign *sign, int32_t number);
    void addtext(ttext *text, int32_t style);
    bool addpoint(tpnt *point, int32_t bucket);
    void addcontour(int32_t layerindex, tcontour *contour);
    // Unlinked elements become the caller's.
    void removeline(tline *line);
    void removetext(ttext *text);
    void removefromlayer(tcontour *contour);
    // An element deleted or unlinked is no longer the found element or the
    // current object; what frees an element of the file itself calls it first.
    void forget(const tgobject *element);
    void unlinkcontour(tcontour *contour, bool removelines);
    void deletecontour(tcontour *contour, bool removelines);

    // Whole-file operations.
    void calcextents(const std::function<bool(const tgobject &)> *filter, bool box);
    void setlevels(bool reset, tprogress *progress);
    void linkcuts();
    void indexproperties(tpropertyindex &tree);
    void calcareas(bool write);
    void testtables(tprogress *caption);
    void guesssystem();
    int32_t linecount() const;
    int32_t textcount() const;
    int32_t contourcount() const;
    int32_t signtotal() const;
    int32_t pointcount() const;

    // Element tables.
    const tlinebucket &lines(int32_t type) const { return lines_.at(size_t(type)); }
    const tbucket<tsign> &signs(int32_t number) const { return signs_.at(size_t(number)); }
    const ttextbucket &texts(int32_t style) const { return texts_.at(size_t(style)); }
    const std::vector<tpnt *> &points(int32_t bucket) const { return points_.at(size_t(bucket)).list; }

    // Districts, sorted by EKATTE.
    const std::vector<std::unique_ptr<tzeml>> &zemls() const { return zemls_; }
    tzeml *currentzeml() const { return current_; }
    tcontour *currentobject = nullptr;
    int32_t currentlayerkind = 1;

    tmapframe &mapframe() { return *mapframe_; }
    trasterlist &rasters() { return *rasters_; }
    tundohistory &undo() { return *undo_; }
    void setcsystem(int32_t value) { csystem_ = value; }
    bool saved() const { return saved_; }
    void markchanged() { saved_ = false; }
    void marksaved() { saved_ = true; }
    const tfloatrect &fullextents() const { return fullextents_; }
    void setfullextents(const tfloatrect &extents) { fullextents_ = extents; }

    tmapwindow *owner = nullptr;
    double originx = 0, originy = 0;
    double shiftx = 0, shifty = 0;
    std::array<std::pair<float, float>, 4> corners{};
    int32_t blockvalue = 1;
    std::string version = "V1.00";
    bool upto611 = false, from617 = false, from621 = false, from622 = false;
    std::array<std::string, 4> headers;
    bool loaded = true;
    bool visible = true;
    bool readonly = false;
    std::time_t filedate = 0;
    float scale = 0;
    float second = 1.0f;
    std::string source;
    // The settings an A file carries: they stay with the file and go back
    // into it unchanged, whatever the program's own settings are.
    float tolerance;
    float pointtolerance = 0;
    uint8_t settingsbyte1 = 0;
    uint8_t settingsbyte2 = 2;

  private:
    struct tpointbucket {
        tpnttree tree;
        std::vector<tpnt *> list;
    };
    void widen(const tfloatrect &bounds);
    // Painting steps shared by the three paints.
    void paintfile(const bool &abort, trealcanvas &canvas, bool themes, tinsetmode mode, tcolor colour);
    void paintlines(const bool &abort, trealcanvas &canvas, tinsetmode mode, tcolor colour);
    void paintlabels(const bool &abort, trealcanvas &canvas, tcolor colour);
    // A reader the program does not have yet.
    bool notbuilt(const std::string &name);
    std::string ininame() const;

    bool saved_ = true;
    int32_t csystem_ = -1;
    tfloatrect fullextents_;
    std::array<tlinebucket, linetypecount> lines_{};
    std::array<tbucket<tsign>, signcount> signs_;
    std::array<tsigntree, signcount> signtrees_;
    std::array<ttextbucket, textstylecount> texts_;
    std::array<tpointbucket, pointbuckets> points_;
    std::vector<std::unique_ptr<tzeml>> zemls_;
    tzeml *current_ = nullptr;
    tgobject *found_ = nullptr;
    std::unique_ptr<tmapframe> mapframe_;
    std::unique_ptr<trasterlist> rasters_;
    std::unique_ptr<tundohistory> undo_;
    // Last: its file boxes hold files of their own.
    std::unique_ptr<tinsetboxlist> insets_;
};

} // namespace cadfiles

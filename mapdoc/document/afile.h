// The map document: one opened map file with every element of the map, the
// point store its lines keep their points in, its undo history, its project
// tables and the companions shown with it. Its member functions live in the
// units of the map document that own them (filing, the file reader and writer,
// the compartment lists, the searches). Whatever refers to its elements beyond
// the command that found them hears when they leave (mapdoc/document/watch.h).
#pragma once

#include "foundation/geometry.h"
#include "foundation/objects.h"
#include "mapdoc/document/gs.h"
#include "mapdoc/document/watch.h"
#include "mapdoc/elements/blocks.h"
#include "mapdoc/elements/drobs.h"
#include "mapdoc/elements/elements.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/elements/signs.h"
#include "mapdoc/elements/texts.h"
#include "mapdoc/services/projectsvc.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <forward_list>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class tafilec;
class tafileccollection;
class tcontour;
class terrmarkerlist;
class tgobject;
class tlovrajon;
class tlovrajonlist;
class tmapwindow;
class totdel;
class totdellist;
class tpointsgrid;
class tpointstore;
class tprogress;
class trasterlist;
class trealcanvas;
class tundohistory;

// An error in the text of a map file, raised by tafile::open with the line it
// was reading; the message of the original error is kept.
class tmapfileerror : public tgeneralerror
{
  public:
    tmapfileerror(const std::string &message, int64_t line) : tgeneralerror(message), line_(line) {}
    // Counted from 1.
    int64_t line() const { return line_; }

  private:
    int64_t line_;
};

// The texts of one text type: newest first, owned.
class ttextbucket
{
  public:
    ttextbucket() = default;
    ttextbucket(const ttextbucket &) = delete;
    ttextbucket &operator=(const ttextbucket &) = delete;
    ~ttextbucket() { clear(); }

    void pushfront(ttext *text) { texts_.push_front(text); }
    // Hands the text back to the caller; false when it is not here.
    bool unlink(ttext *text);
    void clear();

    bool empty() const { return texts_.empty(); }
    std::size_t count() const;
    ttext *head() const { return texts_.empty() ? nullptr : texts_.front(); }
    auto begin() const { return texts_.begin(); }
    auto end() const { return texts_.end(); }

  private:
    std::forward_list<ttext *> texts_;
};

class tafile : public tbaseobj
{
  public:
    static constexpr int linetypes = 256;
    static constexpr int texttypecount = 251;
    static constexpr int signnumbers = 1511;
    static constexpr int fractionkinds = 11;
    static constexpr std::string_view newname = "noname";

    // A new empty map shown by the window (which may be null).
    explicit tafile(tmapwindow *owner = nullptr);
    // Writes the companions (raster list, error markers) and releases everything.
    ~tafile() override;
    tafile(const tafile &) = delete;
    tafile &operator=(const tafile &) = delete;

    // The holders of its elements (mapdoc/document/watch.h); the owner window
    // watches from the start. Every removal below tells them; so do the
    // commands that take elements out or free them in bulk.
    void watch(telementwatcher *watcher);
    void unwatch(telementwatcher *watcher);
    void leaves(const tgobject *element);
    void everythingleaves();

    // Filing. Lines and contours clear the saved flag; texts and fraction
    // labels leave it to their callers.
    void insertline(tline *line, uint8_t linetype);
    void removeline(tline *line);
    // False (nothing done) for a type above 250.
    bool inserttext(ttext *text, uint8_t type);
    void removetext(ttext *text);
    // False, and the label stays the caller's, for a kind above 10 or when the
    // kind holds a label of the same texts less than 0.5 away in x and y.
    bool insertfraction(tdrob *label, uint8_t kind);
    void removefraction(tdrob *label);
    // False, and the sign stays the caller's, for a number above 1510 or when
    // a sign of the number lies less than 0.5 away in x and y.
    bool insertsign(tsign *sign, int32_t number);
    void removesign(tsign *sign);
    // By the element's kind; nothing is disposed of. Hunting contours and
    // regions are left alone.
    void removeelement(tgobject *element);
    void reinsertelement(tgobject *element);
    void insertcontour(totdel *otdel, tcontour *contour);
    void setfilename(std::string_view filename);

    // Compartments and hunting regions.
    totdel *addotdel(std::string_view name);
    void attachotdel(totdel *entry);
    tlovrajon *addlovrajon(int32_t region, int32_t subnumber);
    bool findotdel(std::string_view name, totdel *&entry);
    bool findotdeltrim(std::string_view name, totdel *&entry) const;
    bool findcontourinotdel(std::string_view pod, const totdel *entry, tcontour *&contour) const;
    bool findlovrajon(int32_t region, int32_t subnumber, tlovrajon *&entry) const;
    totdel *otdelofcontour(const tcontour *contour) const;
    void removecontour(tcontour *contour, bool detach);
    // The entry taken out of the list (not disposed of), or null.
    totdel *deleteotdel(std::string_view name);
    void renameotdel(std::string_view oldname, std::string_view newname);
    void renamepodotdel(std::string_view otdel, std::string_view pod, std::string_view newpod);
    // Every part of the sub-compartment, out of its own compartment's chain
    // into that of newotdel (added when the map lacks it), named newpod. False
    // when the map lacks the sub-compartment.
    bool movepodotdel(std::string_view otdel, std::string_view pod, std::string_view newotdel,
                      std::string_view newpod);
    // These two free what they take out: the undo history, whose entries may
    // refer to it, goes first.
    void deletepodotdel(std::string_view otdel, std::string_view pod);
    // The compartment with its contours; false when the map lacks it.
    bool dropotdel(std::string_view name);

    // Lookups.
    bool findpodotdel(std::string_view otdel, std::string_view pod, tcontour *&contour);
    bool findpodotdeltrim(std::string_view otdel, std::string_view pod, tcontour *&contour) const;
    void showpodotdel(std::string_view otdel, std::string_view pod, bool force);
    void showhuntcontour(int32_t region, int32_t subnumber, int32_t ground, int32_t contour, bool force);
    int32_t otdelcount() const;
    int32_t contourcount() const;
    tafilec *findcadastre(std::string_view name) const;
    void removecadastre(std::string_view name);
    // The old visibility; false when there is no such file.
    bool setcadastrevisible(std::string_view name, bool visible);

    // Extents, label points, areas.
    void calcextents();
    void scaletexts(float scale);
    void calclabelpoints();
    void calcareas(bool write);

    // The map file (reader and writer). save answers false, and leaves the
    // map unsaved, when the file could not be written.
    bool open(const std::string &filename, tprogress *gauge, double x0, double y0, bool append);
    bool addfile(const std::string &filename, tprogress *progress, double x0, double y0);
    bool save(const std::string &filename);

    // Searches and view helpers.
    bool findnearestline(trealcanvas &canvas, float x, float y, float &nx, float &ny, int32_t &segment,
                         double &distance, tline *&line);
    double nearestlinepoint(float x, float y, float &nx, float &ny, int32_t &segment, tline *&line);
    int32_t textcount() const;
    int32_t linecount() const;
    int32_t signcount() const;
    void linkinnercontours();
    void fillpointgrid(std::string_view otdel, std::string_view pod, bool geographic, tpointsgrid &grid);
    void zoomto(float halfsize, float x, float y);

    // The element tables.
    tlinebucket &lines(uint8_t type) { return lines_[type]; }
    const tlinebucket &lines(uint8_t type) const { return lines_[type]; }
    ttextbucket &texts(uint8_t type) { return texts_.at(type); }
    const ttextbucket &texts(uint8_t type) const { return texts_.at(type); }
    tbucket<tsign> &signs(int32_t number) { return signs_.at(size_t(number)); }
    const tbucket<tsign> &signs(int32_t number) const { return signs_.at(size_t(number)); }
    tbucket<tdrob> &fractions(uint8_t kind) { return fractions_.at(kind); }
    const tbucket<tdrob> &fractions(uint8_t kind) const { return fractions_.at(kind); }

    totdellist &otdels() { return *otdels_; }
    const totdellist &otdels() const { return *otdels_; }
    tlovrajonlist &lovrajons() { return *lovrajons_; }
    const tlovrajonlist &lovrajons() const { return *lovrajons_; }
    tpointstore &points() { return *points_; }
    const tpointstore &points() const { return *points_; }
    tundohistory &undo() { return *undo_; }
    tafileccollection &cadastres() { return *cadastres_; }
    const tafileccollection &cadastres() const { return *cadastres_; }
    terrmarkerlist &errmarkers() { return *errmarkers_; }
    trasterlist &rasters() { return *rasters_; }
    const trasterlist &rasters() const { return *rasters_; }
    tblockdefs &blockdefs() { return blockdefs_; }
    const tblockdefs &blockdefs() const { return blockdefs_; }
    tblocklist &blocks() { return blocks_; }
    const tblocklist &blocks() const { return blocks_; }
    tgs &gs() { return gs_; }
    const tgs &gs() const { return gs_; }
    // The map's title block from the map layers; null when none is registered.
    tgobject *titleblock() const { return titleblock_.get(); }

    // The map record, shared by the units of the map document, the window and the project store.
    tmapwindow *owner = nullptr;
    std::string name;
    tfloatrect extents;
    double originx = 0, originy = 0;
    std::array<float, 4> refx{}, refy{};
    // At most 80 characters each; header4 is the map-sheet name.
    std::string header1, header4, header2, header3;
    std::string exchangefile, exchangefirm, exchangedate, exchangeprogram;
    totdel *curotdel = nullptr;
    tcontour *curcontour = nullptr;
    // 1 when the document equals its file.
    uint8_t saved = 1;
    // K-0, K-3, K-5, K-7, K-9.
    uint8_t sheetkind = 0;
    // 0 while a file is read and after release: nothing is painted then.
    uint8_t loaded = 1;
    tgobject *foundelement = nullptr;
    tline *foundline = nullptr;
    tsign *foundsign = nullptr;
    tdrob *foundfraction = nullptr;
    ttext *foundtext = nullptr;
    int32_t currasterindex = -1;
    tfloatrect lastview;
    int32_t csystem = -1;
    tafilec *curcadastre = nullptr;
    // The cadastral file whose line the last line search found, or null.
    tafilec *foundcadastre = nullptr;
    // Counts every change of the map's elements, filing included, so that
    // what is derived from them (the hit-test indexes) knows when to rebuild.
    uint64_t revision = 0;
    // Marks the map changed: unsaved, and a new revision.
    void markchanged()
    {
        saved = 0;
        ++revision;
    }
    int32_t projid = 0;
    // The survey year of the orthophoto layer the last painting chose.
    int32_t orthoyear = 0;
    tprojectentry project;
    // The further text of the register entry the shell keeps.
    std::string projectextra;

  private:
    // A cut-out that leaves the map leaves its parent's list of cut-outs
    // (except a parent in the compartment given, which leaves with it); one
    // that comes back goes into the first part of its parent that holds it.
    void forgetcutout(const tcontour *contour, const totdel *leaving = nullptr);
    void linkcutout(tcontour *contour);

    std::vector<telementwatcher *> watchers_;
    void tellwatchers(const std::function<void(telementwatcher &)> &tell);
    // Releases every element and list; counters back to 0.
    void releaseall();
    void writecompanions();
    void undofailedopen(const std::string &previousname,
                        const std::optional<std::vector<std::filesystem::path>> &before);

    tblockdefs blockdefs_;
    tblocklist blocks_;
    std::array<tlinebucket, linetypes> lines_{};
    std::array<ttextbucket, texttypecount> texts_;
    std::array<tbucket<tsign>, signnumbers> signs_;
    std::array<tbucket<tdrob>, fractionkinds> fractions_;
    tgs gs_;
    std::unique_ptr<totdellist> otdels_;
    std::unique_ptr<tlovrajonlist> lovrajons_;
    std::unique_ptr<tundohistory> undo_;
    std::unique_ptr<tpointstore> points_;
    std::unique_ptr<trasterlist> rasters_;
    std::unique_ptr<tafileccollection> cadastres_;
    std::unique_ptr<terrmarkerlist> errmarkers_;
    std::unique_ptr<tgobject> titleblock_;
};

// Recomputes the element's bounds and answers whether they meet the canvas's window.
bool elementinview(trealcanvas &canvas, tgobject &element);
// The 1970 zone (3, 5, 7, 9) of the extents' top-left corner plus the origin,
// else of the bottom-right one; 0 when neither lies in a zone.
int32_t guessmapzone(const tfloatrect &extents, double originx, double originy);
// The value of the leading digits of the compartment's name.
int32_t otdelleadnumber(const totdel &otdel);
// The character codes of the name summed in 16 bits; 0 for a name starting with "*".
int32_t podnamesum(const tcontour &contour);

// Contour links and containment.
void detachcontour(tcontour &contour);
void attachcontour(tcontour &contour);
// The new line follows the line in the line's own direction.
void insertsplitlink(tcontour &contour, tline *line, tline *newline);
bool lineinside(const tline &line, const tcontour &contour);
bool contourinside(const tcontour &inner, const tcontour &outer);
float contourperimeter(const tcontour &contour);
void calcorientation(tcontour &contour);
int32_t linenumbercompare(const tline &a, const tline &b);

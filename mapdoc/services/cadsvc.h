// What the map document needs of the cadastral map files shown with it and of
// the cadastral register. Both subsystems lie above the map document: they
// implement these interfaces and register their factory at start-up.
#pragma once

#include "foundation/geometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class tcontour;
class tline;
class tmapwindow;
class tprogress;
class trealcanvas;

// A cadastral map file shown with a map document.
class tafilec
{
  public:
    virtual ~tafilec() = default;

    // Full path.
    virtual const std::string &name() const = 0;
    virtual int32_t csystem() const = 0;
    virtual bool shown() const = 0;
    virtual void setshown(bool shown) = 0;
    // FTYPE of the cadastre location: "CAD ..." / "ZEM ..." / "SHP" / ".A".
    virtual std::string ftype() const = 0;
    // EKATTE of the current land district, empty when none is loaded.
    virtual std::string zemlcode() const = 0;
    // Makes the land district current, creating it when absent.
    virtual void setzeml(std::string_view ekatte) = 0;

    virtual void paint(const bool &abort, trealcanvas &canvas) = 0;
    virtual void paintthemes(const bool &abort, trealcanvas &canvas) = 0;

    // The nearest line of the file (see the map's own line search).
    virtual bool findline(trealcanvas &canvas, float x, float y, float &nx, float &ny, int32_t &segment,
                          double &distance, tline *&line) = 0;
    // Makes the object of the layer kind, identifier and unit current.
    virtual bool locateobject(int32_t kind, std::string_view id, int32_t unit) = 0;
    // The current object (a click on the map makes the contour it finds
    // current); null when there is none.
    virtual tcontour *currentcontour() const { return nullptr; }
    // The property contour of the land district; the district becomes current.
    virtual bool findpropertycontour(std::string_view ekatte, int64_t region, int64_t property,
                                     tcontour *&contour)
    {
        (void)ekatte, (void)region, (void)property, (void)contour;
        return false;
    }
};

// Makes the cadastral file objects; registered by the cadastral files subsystem.
class tcadastreservice
{
  public:
    virtual ~tcadastreservice() = default;
    virtual std::unique_ptr<tafilec> newafilec(tmapwindow *owner, const tfloatrect &rect,
                                               const std::string &filename) = 0;
    // A file object under the name with nothing read into it yet, for a front
    // end's reader to fill.
    virtual std::unique_ptr<tafilec> emptyafilec(tmapwindow *owner, const tfloatrect &rect,
                                                 const std::string &filename) = 0;
};
tcadastreservice *cadastreservice();
void setcadastreservice(tcadastreservice *service);

// The readers behind the map window's cadastral front ends. The cadastral
// subsystems install them at start-up; an empty one is a reader the program
// does not have yet, and the command that needs it stays disabled.
struct tcadreaders {
    // Reads an existing cadastral map file into the file object; (east,
    // north) is the window's common origin going in and the file's own
    // origin coming out.
    std::function<bool(tafilec &file, const std::string &path, tprogress *progress, double &east,
                       double &north)>
        opena;
    // Imports a cadastral exchange file (CAD or ZEM kind) into the file
    // object; mappath is the current map file's path, (east, north) the
    // origin the file's coordinates are reduced to. True when read in full.
    using timport = std::function<bool(tafilec &file, const std::string &path, const std::string &mappath,
                                       tprogress *progress, double east, double north)>;
    timport importcad, importzem;
    // Imports the properties of a shapefile; true when the import has run.
    // (east, north) is the window's common origin going in; an import that
    // had to choose the file's origin hands it back there.
    std::function<bool(tafilec &file, const std::string &path, tprogress *progress, double &east,
                       double &north)>
        importshp;
    // What the window does with an imported file: converts it from its
    // system to another with a new origin (its name then takes the new
    // system's suffix), and saves it under its own name, false when that
    // failed (the reason shown).
    std::function<void(tafilec &file, int32_t system, double east, double north)> convert;
    std::function<bool(tafilec &file)> save;
};
tcadreaders &cadreaders();

// The map's cadastral files, sorted by file name; names are made absolute on
// insert. Owns its files.
class tafileccollection
{
  public:
    tafileccollection();
    ~tafileccollection();
    tafileccollection(const tafileccollection &) = delete;
    tafileccollection &operator=(const tafileccollection &) = delete;

    // Returns the file as filed; a second file of an equal name is refused
    // (null, and the file is released).
    tafilec *insert(std::unique_ptr<tafilec> file);
    // Takes the file out and hands it back; null when it is not in the list.
    std::unique_ptr<tafilec> remove(const tafilec *file);
    void clear();

    int32_t count() const { return int32_t(files_.size()); }
    tafilec *at(int32_t index) const { return files_.at(size_t(index)).get(); }

    // The shown files, in order.
    void paint(const bool &abort, trealcanvas &canvas);
    void paintthemes(const bool &abort, trealcanvas &canvas);
    // The first file in order that holds the property; false, with neither
    // set, when none does.
    bool findproperty(std::string_view ekatte, int64_t region, int64_t property, tafilec *&file,
                      tcontour *&contour) const;

  private:
    std::vector<std::unique_ptr<tafilec>> files_;
};

// Set by the KML writer of map files when it closes a document; nothing clears it.
bool &kmlwritten();
// The folder of this run's temporary KML documents, with a trailing '/': made
// on first use inside the parent (empty: the system's temporary folder) under
// a name no other run or program has; empty when it cannot be made. The
// clean-up at the program's end removes only what this folder holds.
std::string kmltempfolder(const std::string &parent);
// The folder kmltempfolder made; empty before.
std::string &kmlfolder();

// The property record of the cadastral register as the map document reads it.
struct timotrec {
    uint8_t vs = 0; // ownership kind
    uint8_t vt = 0; // territory kind
    uint8_t nt = 0; // kind of use
    char klas = ' ';
};

// A land district's property table in the cadastral register.
class timotdbfile
{
  public:
    virtual ~timotdbfile() = default;
    // Creates the row when missing; keeps the area when it differs by less than 0.1.
    virtual void setarea(std::string_view id, double area) = 0;
    // False when the register lacks the identifier (the record is then the default one).
    virtual bool getimot(std::string_view id, timotrec &rec, int16_t unused) = 0;
};

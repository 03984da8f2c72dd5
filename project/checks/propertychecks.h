// The project against the cadastre: the intersections of sub-compartments with
// the properties of the loaded cadastral map files or with the parcels of the
// online cadastre, the tests of those intersections, and the removal of
// properties that no sub-compartment covers.
#pragma once

#include "foundation/geometry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Terrdbfile;
class tafile;
class tafilec;
class tcheckprogress;
class tcontour;

// ---- what the property checks need of the cadastral map files

// A property contour of a cadastral file and the land district it belongs to.
struct tcadproperty {
    tcontour *contour = nullptr; // the file's own
    std::string ekatte;
};

// The register's record of a property.
struct tpropertyrecord {
    int32_t vt = 0, vs = 0, ntp = 0;
    double area = 0; // square metres
};

// The cadastral files subsystem lies above the project store; it registers
// this at start-up. Until then the map's cadastral files show no properties.
class tcadpropertyservice
{
  public:
    virtual ~tcadpropertyservice() = default;
    // The property contours of the file's first cadastral layer.
    virtual std::vector<tcadproperty> properties(tafilec &file) = 0;
    // False when the register lacks the property; the record is then the cleared one.
    virtual bool propertyrecord(tafilec &file, const tcadproperty &property, tpropertyrecord &record) = 0;
    // Takes the property contours out of the file with the buildings of those
    // properties, and frees them; nothing of the file keeps pointing at them.
    virtual void removeproperties(tafilec &file, const std::vector<tcontour *> &contours) = 0;
};
tcadpropertyservice *cadpropertyservice();
void setcadpropertyservice(tcadpropertyservice *service);

// ---- what the intersections need of the online cadastre

// A parcel's attributes as the service's attribute point gives them, decoded.
struct tparcelattrs {
    std::string ekatte, masiv, imot;
    int32_t vs = 0, vt = 0, ntp = 0;
    double area = 0; // square metres
};

// One online-cadastre layer of a map: parcels, their attribute points and buildings.
class tcadastrelayer
{
  public:
    virtual ~tcadastrelayer() = default;
    // Empties the lists.
    virtual void clear() = 0;
    // Fills the lists with the parcels and buildings of the box, asked for as
    // an image of width x height pixels. False when the service could not be
    // asked or did not answer, with the reason (empty when the user stopped
    // it); the lists are then empty.
    virtual bool fetch(const tfloatrect &box, int32_t width, int32_t height, std::string &error) = 0;
    // The boxes the caller expects to fetch next, in order, so that a layer
    // may ask for them ahead; each call replaces the list. Only a hint: what
    // fetch is given decides.
    virtual void expect(const std::vector<tfloatrect> &boxes, int32_t width, int32_t height)
    {
        (void)boxes, (void)width, (void)height;
    }
    virtual int32_t parcelcount() const = 0;
    // Whether they overlap at all, and the area of the overlap pieces larger than minimum.
    virtual bool overlaparea(int32_t parcel, tcontour &contour, double minimum, double &area) = 0;
    // The attributes of the first attribute point inside the parcel; false when none lies inside.
    virtual bool parcelattrs(int32_t parcel, tparcelattrs &attrs) = 0;
};

// Registered by the map layers subsystem.
class tcadastreonline
{
  public:
    virtual ~tcadastreonline() = default;
    // Null when the service is not set up.
    virtual std::unique_ptr<tcadastrelayer> newlayer(tafile &map) = 0;
};
tcadastreonline *cadastreonline();
void setcadastreonline(tcadastreonline *service);

// ---- the builders and tests

// For each contour the indexes of the boxes of others that meet its box, in
// the order of their left, then top edges. Boxes are indexed by bounds, so a
// contour is compared only with boxes that can meet it.
std::vector<std::vector<int32_t>> meetingboxes(const std::vector<tfloatrect> &contours,
                                               const std::vector<tfloatrect> &others);

// Rewrites the intersection table from the properties of the map's cadastral
// files; consecutive parts of a sub-compartment add up on one row.
void buildpropertysections(tafile &map, tcheckprogress *progress);
// Rewrites the intersection table from the parcels of the online cadastre.
// The table is rewritten only when every fetch succeeded; otherwise the
// failure is told (not when the user stopped it), the table is left as it
// was and the answer is false.
bool buildcadastresections(tafile &map, tcheckprogress *progress);
// Findings 250 (land district), 251 (ownership), 252 (territory) and 253 (land use).
void checkpropertysections(tafile &map, tcheckprogress *progress, Terrdbfile &errors);
// The intersections with the loaded properties were built in full during this
// run (and not begun again since).
bool propertysectionsbuilt(const tafile &map);
// Removes from the cadastral files the properties no intersection row names,
// cut-outs excepted, and saves the files that lost any. Only after a complete
// build of the intersections, with rows in the table, and when the user
// confirms; true when anything was removed.
bool deleteoutsideproperties(tafile &map, tcheckprogress *progress = nullptr);

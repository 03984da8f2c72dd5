// Moving every coordinate of a map document: the plane transformations of the
// fitted point pairs (affine or Helmert, translation, rotation, scaling) and
// the conversion of a map file and its cadastral files to another coordinate
// system through an entry of the transformation table.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class taffinetrans;
class tafile;
class tafilec;
class tcstransform;
class tprogress;

// Plane transformations. Each rewrites the document in place, marks it
// changed and leaves the origin and the undo history alone. Besides the
// lines, compartments, texts, signs and sheet corners they move the fraction
// labels, the hunting regions and their contours' label points, the block
// list, the block definitions and the error markers, so that nothing is left
// behind where the map was.

// Appends the residual report to the map's ".af" file, applies the current
// coefficients, then lets the pairs follow the map and fits them again.
void applytomap(taffinetrans &trans, tafile &map);
// By (shifteast, shiftnorth).
void translate(taffinetrans &trans, tafile &map);
// By angle degrees counter-clockwise about (centreeast, centrenorth); texts
// and signs keep their orientation relative to the map.
void rotate(taffinetrans &trans, tafile &map);
// By (scaleeast, scalenorth) about (centreeast, centrenorth); the texts that
// carry their own font grow with the map.
void scale(taffinetrans &trans, tafile &map);
// Adds theta (radians) to the angle of every text and sign.
void rotateangles(tafile &map, double theta);
// Multiplies the width and height of every own text font.
void scaletextfonts(tafile &map, double scaleeast, double scalenorth);

// Whether every coordinate of the map lies inside the source area of the
// entry, bounds included. Every element is tested, even after a miss.
bool insidearea(const tafile &map, const tcstransform &entry);

// A point relative to the old origin converted by the entry and made
// relative to the new origin; every conversion between systems goes through it.
void convertpoint(const tcstransform &entry, double oldx, double oldy, double newx, double newy, double &x,
                  double &y);
// The entry's shift rounded to whole 100000s, by which a conversion moves an origin.
double roundedshift(double shift);

// The two choices of the transformation dialog.
struct tmaptransoptions {
    bool transforestry = true; // convert the forestry map file
    bool transcadastre = true; // convert its cadastral files

    void reset() { *this = tmaptransoptions{}; }
};
tmaptransoptions &maptransoptions();

// What a conversion needs of a cadastral file beyond tafilec. The cadastral
// files subsystem registers it; without it cadastral files are not converted.
class tcadtransformer
{
  public:
    virtual ~tcadtransformer() = default;
    // New origin: (originx, originy), or with shift the file's origin plus the
    // entry's shift in whole 100000s. Every coordinate of the file follows.
    virtual void transform(tafilec &file, const tcstransform &entry, bool shift, double originx,
                           double originy) = 0;
    virtual void rename(tafilec &file, const std::string &name, int32_t csystem) = 0;
    virtual bool save(tafilec &file, const std::string &name, bool backup) = 0;
};
tcadtransformer *cadtransformer();
void setcadtransformer(tcadtransformer *transformer);

// The caption window of a conversion: a progress window with its gauge
// hidden, made by what the shell registers. Without a maker the captions go
// nowhere.
using tcaptionwindowmaker = std::function<std::unique_ptr<tprogress>()>;
tcaptionwindowmaker &captionwindowmaker();

// Converts the map (when transforestry is on and it is in the source system)
// and its qualifying cadastral files from source to target, renames and saves
// what was converted, and registers the map in the project register.
void transform(tafile &map, const tcstransform &entry, int32_t source, int32_t target);

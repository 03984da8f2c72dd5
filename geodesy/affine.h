// Plane transformation of a map document fitted to point pairs: the pairs, the
// least-squares affine (six parameters) or Helmert (four parameters) fit, the
// residuals, the point-pair text file and the residual report of the ".af"
// file. Coordinates are map-relative: x is East, y is North.
#pragma once

#include "foundation/objects.h"

#include <cstdint>
#include <string>
#include <string_view>

// One point pair: where a point is now (old) and where it must go (new).
class ttranspoint : public tbaseobj
{
  public:
    ttranspoint(std::string_view name, double oldeast, double oldnorth, double neweast, double newnorth);

    std::string name;
    double oldeast = 0;
    double oldnorth = 0;
    double neweast = 0;
    double newnorth = 0;
    // new minus the transformed old point
    double erreast = 0;
    double errnorth = 0;
    bool used = true;
};

class taffinetrans : public tbaseobj
{
  public:
    static constexpr uint8_t affine = 0;
    static constexpr uint8_t helmert = 1;

    taffinetrans();

    // East' = a1·East + b1·North + c1; North' = b2·East + a2·North + c2.
    uint8_t kind = affine;
    double a1 = 0, b1 = 0, c1 = 0;
    double a2 = 0, b2 = 0, c2 = 0;
    // Owns its pairs, in the order they were added.
    tcollection points{16, 16};
    // Parameters of the translation, rotation (degrees) and scaling of a map.
    double shifteast = 0, shiftnorth = 0;
    double centreeast = 0, centrenorth = 0;
    double scaleeast = 1, scalenorth = 1;
    double angle = 0;

    ttranspoint *point(int32_t index) const { return points.at<ttranspoint>(index); }
    // Takes ownership.
    void addpoint(ttranspoint *pair) { points.insert(pair); }

    void applypoint(float &x, float &y) const;
    void applypointd(double &x, double &y) const;
    int32_t usedcount() const;

    // Recomputes the coefficients from the used pairs, then the residuals.
    // No used pairs give the identity. False when the used pairs cannot fix
    // the transformation (an affine fit needs three points not on one line, a
    // Helmert fit two distinct points) or the kind is unknown: the
    // coefficients are then the identity (the kind unknown: left as they
    // were), so that applying them never collapses a map.
    bool AffineTransform();
    void residuals();
    // The pairs follow a map that has just been transformed.
    void updatepoints();

    // Replaces the pairs by those of a point-pair text file and solves. A
    // missing file changes nothing. A line that does not hold the numbers ends
    // the reading with a message; the pairs before it are kept and solved.
    // False when a message was shown.
    bool readpoints(const std::string &filename, double origineast, double originnorth);
    // Appends the residual report of the used pairs and the coefficients in
    // force. False, with a message, when the file cannot be written.
    bool report(const std::string &filename, double originnorth, double origineast) const;

  private:
    void identity();
};

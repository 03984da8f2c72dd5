// Sub-compartment contours as KML 2.1 documents in WGS 84 for a globe viewer:
// one contour, one compartment or a whole map file (all contours or the
// selected ones), written to a named file or to a temporary one that is
// handed to the desktop's program for .kml files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class tafile;
class tcontour;
class totdel;

namespace exports
{

// The name of a contour's placemarks (Windows-1251): the compartment (at
// most 10 characters), "/" and the sub-compartment, cut to 21 characters.
std::string kmlcontourname(const tcontour &contour);

// Each writer replaces the file only when the whole document was made and
// written. A file that cannot be written, or a point the conversion to WGS 84
// does not cover, raises tgeneralerror with the reason and leaves the file as
// it was. Contours without a polygon (strips, empty contours) are left out.

// One contour under the name given (Windows-1251).
void ExportKml(const std::string &filename, tcontour &contour, std::string_view name, double originx,
               double originy, int32_t csystem);
// Every contour of the compartment, in its chain's order.
void writecompartmentkml(const std::string &filename, totdel &compartment, int32_t csystem, double originx,
                         double originy);
// Every contour of the map file's compartments, or only the selected ones.
void writemapkml(const std::string &filename, tafile &map, bool selectedonly);

// A new name of the run's temporary KML folder: a random number below
// 1000000 and ".kml". Empty when the folder cannot be made.
std::string kmltempname();

// Opens the document with the desktop's program; without one "Нямате
// инсталиран Google Earth." is shown, another failure with its reason.
bool openkml(const std::string &filename);

// The contour or the compartment into a temporary document, then opened.
void showcontourkml(tcontour &contour, int32_t csystem, double originx, double originy);
void showcompartmentkml(totdel &compartment, int32_t csystem, double originx, double originy);
// writemapkml into the file, or into a temporary one when the name is empty,
// then opened. Errors of the writing pass to the caller; true when written.
bool openmapkml(tafile &map, const std::string &filename, bool selectedonly);

} // namespace exports

// The KML documents of sub-compartments and their temporary copies for the
// viewer.
#include "exports/kml.h"

#include "exports/textfile.h"
#include "exports/xlsexport.h"

#include "foundation/ask.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/objects.h"
#include "foundation/pointbuf.h"
#include "foundation/strutil.h"
#include "geodesy/cstransform.h"
#include "geodesy/csystem.h"
#include "geodesy/kmltext.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/services/cadsvc.h"

#include <filesystem>
#include <memory>
#include <random>

namespace exports
{

namespace
{

// One document, written beside the file and put in its place at the end.
class tkmldocument
{
  public:
    // The system is checked inside the initializer of file_, so an unsupported one throws before
    // the output file object exists. The origin is kept because contour coordinates are relative
    // to it.
    tkmldocument(const std::string &filename, int32_t csystem, double originx, double originy)
        : file_(nativepath(convertible(csystem, filename))), csystem_(csystem), originx_(originx),
          originy_(originy)
    {
    }

    // Must come first and once: it opens the Document element that write() closes and defines the
    // style the placemarks refer to. The name goes through kmltext, while the scale is inserted as
    // given and has to be valid XML text already.
    void head(std::string_view name, std::string_view scale)
    {
        line(R"(<?xml version="1.0" encoding="UTF-8"?>)");
        line(R"(<kml xmlns="http://earth.google.com/kml/2.1">)");
        line("<Document>");
        line("  <name>" + kmltext(name) + "</name>");
        for (const char *text :
             {"  <open>1</open>", R"(  <Style id="examplePolyStyle">)", "    <PolyStyle>",
              "      <color>ff0000cc</color>", "      <fill>0</fill>", "      <colorMode>random</colorMode>",
              "    </PolyStyle>", "    <IconStyle>"})
            line(text);
        line("       <scale>" + std::string(scale) + "</scale>");
        line("    </IconStyle>");
        line("  </Style>");
    }

    // The contour's polygon (its own ring; cut-outs are not written) and its
    // label point; nothing for a contour without a polygon.
    void placemarks(tcontour &contour, std::string_view name)
    {
        contour.calcbounds();
        std::unique_ptr<tpointbuf> polygon;
        // Leaving here, before any line is written, keeps a skipped contour from leaving a
        // half-open Placemark behind.
        if (!contourpolygon(contour, polygon, false) || !polygon || polygon->count() == 0)
            return;
        const tpointbuf &ring = *polygon;
        const std::string shown = kmltext(name);
        line("  <Placemark>");
        line("    <name> Podotdel " + shown + "</name>");
        for (const char *text :
             {"    <styleUrl>#examplePolyStyle</styleUrl>", "    <Polygon>", "      <extrude>0</extrude>",
              "      <tessellate>0</tessellate>", "      <altitudeMode>relativeToGround</altitudeMode>",
              "      <outerBoundaryIs>", "        <LinearRing>", "          <coordinates>"})
            line(text);
        // The point buffer counts from 1, so the last point is at count() and the first, repeated
        // below to close the ring, at 1.
        for (int32_t i = 1; i <= ring.count(); ++i)
            point(ring.x()[i], ring.y()[i], name);
        // A KML ring ends on its first point.
        point(ring.x()[1], ring.y()[1], name);
        for (const char *text : {"          </coordinates>", "        </LinearRing>",
                                 "      </outerBoundaryIs>", "    </Polygon>", "  </Placemark>",
                                 "  <Placemark>", "    <styleUrl>#examplePolyStyle</styleUrl>"})
            line(text);
        line("    <name>" + shown + "</name>");
        line("        <Point>");
        line("           <coordinates>");
        // The label position is relative to the origin like the ring's points, so it takes the
        // same conversion and raises the same error when it is out of range.
        point(contour.labelx, contour.labely, name);
        for (const char *text : {"           </coordinates>", "        </Point>", "  </Placemark>"})
            line(text);
    }

    // The tail, then the document in the file's place.
    void write()
    {
        line("</Document>");
        line("</kml>");
        // Reached only when each point was converted. An exception from placemarks() skips the
        // commit, and the file under the final name stays as it was.
        file_.commit();
        // The temporary documents go when the program ends.
        kmlwritten() = true;
    }

  private:
    // A system with no conversion to WGS 84 here is said once, by its name,
    // before anything is written; the file name passes through.
    static const std::string &convertible(int32_t csystem, const std::string &filename)
    {
        // A valid system is named by its long name in the message; an unknown code has no entry to
        // read, so its number is shown instead.
        if (!reacheswgs84(csystem))
            throw tgeneralerror(
                std::string("Координатната система "_w) +
                (validcoordsys(csystem) ? coordsys(csystem).longname : std::to_string(csystem)) +
                std::string(" няма преобразуване към WGS 84."_w));
        return filename;
    }

    void line(std::string_view text)
    {
        file_.write(text);
        file_.write("\r\n");
    }

    // Adds the origin in double precision, since the float offsets alone could not hold large map
    // coordinates exactly. The name serves only the error message, which tells the user which
    // contour failed.
    void point(float x, float y, std::string_view name)
    {
        std::string text;
        if (!kmlpointline(csystem_, tmapxy{originx_ + x, originy_ + y}, text))
            throw tgeneralerror(std::string("Подотдел "_w) + std::string(name) +
                                std::string(" е извън обхвата на преобразуването към WGS 84."_w));
        line(text);
    }

    // file_ is initialized first because it is declared first.
    ttextfile file_;
    int32_t csystem_;
    double originx_, originy_;
};

// One generator for the whole run, seeded at the first call, so successive temporary names
// continue one sequence instead of restarting it.
std::mt19937 &randomnumbers()
{
    static std::mt19937 numbers{std::random_device{}()};
    return numbers;
}

} // namespace

std::string kmlcontourname(const tcontour &contour)
{
    // The compartment is cut before the slash is added. A full one leaves ten characters for the
    // sub-compartment, 10 + 1 + 10 = 21; a compartment of two characters leaves eighteen.
    std::string name = miktowin(contour.compartment.substr(0, 10)) + "/" + miktowin(contour.name);
    if (name.size() > 21)
        name.resize(21);
    return name;
}

// The given name becomes the document's title only; the placemarks are still named by
// kmlcontourname.
void ExportKml(const std::string &filename, tcontour &contour, std::string_view name, double originx,
               double originy, int32_t csystem)
{
    tkmldocument document(filename, csystem, originx, originy);
    document.head(name, "1.0");
    document.placemarks(contour, kmlcontourname(contour));
    document.write();
}

void writecompartmentkml(const std::string &filename, totdel &compartment, int32_t csystem, double originx,
                         double originy)
{
    tkmldocument document(filename, csystem, originx, originy);
    document.head(miktowin(compartment.name), "1.0");
    // One contour that cannot be converted stops the loop by its exception, so the document is
    // written whole or not at all.
    for (tcontour *c = compartment.contours; c; c = c->next)
        document.placemarks(*c, kmlcontourname(*c));
    document.write();
}

// The system and the origin come from the map itself. With selectedonly and nothing selected the
// result is still a complete document, with a head and no placemarks.
void writemapkml(const std::string &filename, tafile &map, bool selectedonly)
{
    tkmldocument document(filename, map.csystem, map.originx, map.originy);
    // The map file's name is a path of the program, already Windows-1251.
    document.head(map.name, "0.1");
    const totdellist &otdels = map.otdels();
    for (int32_t i = 0; i < otdels.count(); ++i)
        for (tcontour *c = otdels.at(i)->contours; c; c = c->next)
            if (!selectedonly || c->selected)
                document.placemarks(*c, kmlcontourname(*c));
    document.write();
}

std::string kmltempname()
{
    const std::string folder = kmltempfolder(nomtables().tempfolder);
    if (folder.empty())
        return {};
    std::uniform_int_distribution<int32_t> number(0, 999999);
    // The number is not padded, so 42 gives "42.kml". It is joined straight to the folder's text,
    // which therefore has to end with its separator.
    return folder + std::to_string(number(randomnumbers())) + ".kml";
}

bool openkml(const std::string &filename)
{
    return shellopenfile(nativepath(filename), "Нямате инсталиран Google Earth."_w);
}

namespace
{
// Turns the empty name that means "no folder" into an exception, so that the callers below never
// start writing to an empty path.
std::string temporaryname()
{
    std::string name = kmltempname();
    if (name.empty())
        throw tgeneralerror(std::string("Не може да бъде създадена временна папка за KML."_w));
    return name;
}
} // namespace

// The document is complete and committed before the viewer is asked to open it; an error in
// writing passes to the caller and nothing is opened.
void showcontourkml(tcontour &contour, int32_t csystem, double originx, double originy)
{
    const std::string name = temporaryname();
    ExportKml(name, contour, kmlcontourname(contour), originx, originy, csystem);
    openkml(name);
}

void showcompartmentkml(totdel &compartment, int32_t csystem, double originx, double originy)
{
    const std::string name = temporaryname();
    writecompartmentkml(name, compartment, csystem, originx, originy);
    openkml(name);
}

bool openmapkml(tafile &map, const std::string &filename, bool selectedonly)
{
    // Trimming only decides whether a name was given: one made of blanks counts as empty, but a
    // real name is used exactly as passed.
    const std::string name = trimblanks(filename).empty() ? temporaryname() : filename;
    writemapkml(name, map, selectedonly);
    // The viewer's result does not change the answer, because the return value speaks of the
    // writing, and that has succeeded by now.
    openkml(name);
    return true;
}

} // namespace exports

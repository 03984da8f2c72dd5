// The online cadastre layer: the parcels and buildings of the national
// cadastre map around a box, fetched from its WMS behind a proxy (outlines as
// SVG, attributes with a label point as UTF-grid JSON) directly or through a
// one-line TCP relay, painted on request and used by the project's cadastre
// check.
#pragma once

#include "foundation/geometry.h"
#include "layers/natura.h"
#include "platform/net/net.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

class tafile;
class trealcanvas;

// What the layer needs of the program; one program-wide instance.
struct tcadcontext {
    net::Options request = defaultrequest();
    uint16_t relayport = 8080;
    // The kinds asked for; the cadastre check turns buildings off for its run.
    bool parcels = true, buildings = true;
    // The relay answered with nothing but CR LF: it refuses to serve.
    bool refused = false;
    // Requests the cadastre check keeps under way at one time.
    int32_t workers = 6;

    void reset() { *this = tcadcontext{}; }
    static net::Options defaultrequest();
};
tcadcontext &cadcontext();

inline constexpr tcolor cadparcelcolour = rgbcolor(255, 0, 0);
inline constexpr tcolor cadbuildingcolour = rgbcolor(0, 0, 255);
inline constexpr uint8_t cadtexttype = 101;
inline constexpr uint8_t cadtextplacement = 3;

// A parcel (kind 1) or building (kind 2): an outline with points, or an
// attribute record with only a label point.
class tcadparcel : public tnaturazone
{
  public:
    tcadparcel(tafile *owner, int32_t kind) : tnaturazone(owner, kind) {}

    // Pen width and colour by kind as a zone's; a record without points
    // draws one text at its label point.
    void draw(const bool &abort, trealcanvas &canvas, float penwidth, tcolor colour1,
              tcolor colour2) override;
    using tnaturazone::draw;

    // The three codes from the three texts; a text not known leaves its code.
    void decodeattrs();
    // The text a record shows: apartment, else building, else identifier.
    std::string labeltext() const;

    std::string identifier;
    int32_t territory = 0, ownership = 0, landuse = 0;
    int32_t apartment = 0;
    int32_t level = 0;
    int64_t key = 0;
    std::string propertytype, purposetype, ekatte, region, property, building, zemlname, landusetext;
    double area = 0;
};

// Parcels ordered by identifier (byte-wise); an identifier present is not added.
class tcadparcellist : public tsortedcollection
{
  public:
    tcadparcellist() : tsortedcollection(16, 16) {}
    ~tcadparcellist() override { disposeall(); }

    int32_t compare(const void *key1, const void *key2) const override;
    const void *itemkey(tbaseobj *item) const override;
    tcadparcel *parcel(int32_t index) const { return at<tcadparcel>(index); }

    tfloatrect box;
};

class tcadwmslayer : public tnaturalayer
{
  public:
    explicit tcadwmslayer(tafile *owner) : tnaturalayer(owner) {}

    void clear();
    // Fetches the canvas's window (at most 1000 m each way around its
    // centre) and draws what came: parcels red, buildings blue. The abort
    // flag and the canvas's abort (Esc) end a request that waits.
    void paint(const bool &abort, trealcanvas &canvas) override;

    tcadparcellist parcelrecords, parceloutlines, buildingrecords, buildingoutlines;
    // The land-district names looked up so far, by EKATTE: a lookup opens the
    // land-district table, and every fetch of a check meets the same few.
    std::map<std::string, std::string> zemlnames;
};

// The addresses of one fetch, made on the GUI thread, and their answers, which
// any thread may fetch.
struct tcadwmsrequest {
    // The box in the cadastre service's coordinates (absolute).
    tdoublerect box;
    int32_t width = 0, height = 0;
    // Outline and record addresses per kind; empty where the kind is off.
    std::string parceloutlines, parcelrecords, buildingoutlines, buildingrecords;
    // The relay as the settings named it when the requests were made; no host: none.
    std::string relayhost;
    uint16_t relayport = 0;
};
struct tcadwmsanswers {
    std::string parceloutlines, parcelrecords, buildingoutlines, buildingrecords;
    bool refused = false;
};

// The requests for the box (relative to the map's origin); false with the
// reason when none can be made (no address set, current level not 127, both
// kinds off, a corner that cannot be converted).
bool cadwmsrequests(const tafile &map, const tdoublerect &box, bool limit, int32_t height, int32_t width,
                    const std::string &filter, tcadwmsrequest &request, std::string &error);
// Makes the requests of a kind in order, the record request only after the
// outline request succeeded; false with the reason of the first that failed.
// Touches nothing but its arguments.
bool cadwmsanswer(const tcadwmsrequest &request, const net::Options &options, tcadwmsanswers &answers,
                  std::string &error);
// Replaces the layer's lists by what the answers hold. False, with the lists
// emptied, when an answer is no SVG or UTF-grid document at all.
bool cadwmsread(const tcadwmsrequest &request, const tcadwmsanswers &answers, tcadwmslayer &layer,
                std::string &error);

// Both in one: the requests and their answers; box becomes the requested box
// in the cadastre service's coordinates.
bool FetchCadastreWms(const tafile &map, tdoublerect &box, bool limit, int32_t height, int32_t width,
                      const std::string &filter, std::string &error, tcadwmsanswers &answers);
// Fetches and reads the box into the layer; box is replaced as above. A
// failure empties the lists, so that no parcels of an earlier box are taken
// for this one's. While a request waits, cancelled is asked every few
// milliseconds; true ends the fetch as failed.
bool cadwmsfetch(tafile &map, tdoublerect &box, tcadwmslayer &layer, bool limit, int32_t height,
                 int32_t width, const std::string &filter, std::string &error,
                 const std::function<bool()> &cancelled = {});
// One GET through the relay when its host is set, otherwise over HTTP(S).
bool HttpGetText(const std::string &address, std::string &result, std::string &error,
                 const net::Options &options, bool *refused = nullptr);

// The readers of the two answers. Outline pixels map to the box (service
// coordinates) of width x height pixels and on to the owner's system.
// Malformed parts yield fewer items; false only for a text that is no such
// document at all.
bool readcadoutlines(std::string_view svg, tcadparcellist &list, int32_t kind, tafile *owner,
                     const tdoublerect &box, int32_t width, int32_t height);
bool readcadrecords(std::string_view json, tcadparcellist &list, int32_t kind, tafile *owner,
                    std::map<std::string, std::string> *zemlnames = nullptr);

// The file of land-use texts the nomenclature does not know, one line each,
// in the user's data folder.
std::string unknownlandusefile();

// Makes the layer the cadastre check's online cadastre.
void registercadastreonline();

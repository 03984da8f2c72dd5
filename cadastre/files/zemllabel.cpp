// The labels of a land district's contours: which text, in which text style
// and where, by the layer and the kind of the contour and by its register row.
#include "cadastre/files/zeml.h"

#include "foundation/gobject.h"
#include "foundation/listsel.h"
#include "foundation/realcanvas.h"
#include "foundation/strutil.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/texts.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/services/cadids.h"
#include "mapdoc/services/shellsvc.h"
#include "shell/settings.h"

#include <algorithm>
#include <string>

namespace cadfiles
{

namespace
{

// Text styles of the labels.
enum : uint8_t {
    stquarter = 1,
    stplot = 2,
    stotherplot = 6,
    stunit = 19,
    stoldproperty = 49,
    stpartowned = 50,
    stregion = 69,
    stdatatype1 = 77,
    stdatatype5 = 78,
    stattached = 80,
    stproperty = 101,
    stbuilding = 102,
    stmunicipal = 126,
    ststate = 127,
    stpublic = 145,
};

struct tlabel {
    std::string text;
    uint8_t style = stproperty;
    float spacing = 0;
    uint8_t placement = 0;
};

bool roleshown(uint16_t bit)
{
    return (shellsettings().cadlevelmask & bit) != 0;
}

// The first group's visible scales, which all labels but the attached
// places' keep to.
bool scaleshown()
{
    const tenginevars &v = enginevars();
    return inscalerange(v.visranges[0], v.curscaleindex);
}

// The property number of the key, its last four digits when longer, without
// leading zeros.
std::string shortpropertylabel(int64_t key)
{
    std::string text = std::to_string(key / 100);
    if (text.size() > 4)
        text = std::to_string(std::stoll(text.substr(text.size() - 4)));
    return text;
}

bool plaindatatype(char datatype)
{
    return datatype == ' ' || datatype == '0';
}

// The register row of the contour's identifier; a row the register lacks is
// the empty one.
cadreg::timot registerrow(tcadlayer &layer, const tcontour &contour)
{
    cadreg::timot row;
    if (auto *table = dynamic_cast<timotadapter *>(layer.propertytable()))
        table->table().getimot(contour.name, row);
    return row;
}

uint8_t propertystyle(const cadreg::timotrec &rec)
{
    uint8_t style = stproperty;
    if (rec.wast == 0)
        style = texttypes()[ststate].visible ? ststate : stproperty;
    else if (rec.wast == 1 && rec.nwg == 2)
        style = stpublic;
    else if (rec.wast == 1 && rec.nwg == 4)
        style = stpartowned;
    else if (rec.wast == 1 && rec.nwg == 5)
        style = stmunicipal;
    else if (rec.wast == 7)
        style = stpublic;
    else if (rec.wast == 3 && rec.nwg == 2)
        style = stoldproperty;
    if (rec.datatype == '1')
        style = stdatatype1;
    else if (rec.datatype == '5')
        style = stdatatype5;
    return style;
}

std::string propertytext(const tcontour &contour, int64_t key)
{
    switch (shelloptions().plotokenomer) {
    case 1:
        return std::to_string(key / 100);
    case 2:
        return std::to_string(nomkeregion(key) * 1000 + nomkeproperty(key) % 1000);
    case 3:
        return cadidtext(contour.name, contour.unit, true);
    default:
        return shortpropertylabel(key);
    }
}

// Plan codes whose regulated plots take the first plot style.
bool firstplotstyle(int32_t code)
{
    static constexpr int32_t codes[] = {0, 2, 4, 5, 6, 11, 89, 97, 99};
    return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

} // namespace

void tzemllayer::drawlabel(trealcanvas &canvas, tcontour &contour, int32_t)
{
    const int64_t key = nomkeoftext(contour.name);
    const bool plot = canvas.printoutput();
    tlabel label;
    bool shown = false;
    switch (kind_) {
    case lkke:
        if (!scaleshown())
            return;
        if (isregioncontour(contour)) {
            shown = roleshown(0x08) && !(plot && nomkeregion(key) == 0);
            label = {std::to_string(nomkeregion(key)), stregion, 0.1f, 1};
        } else if (ispropertycontour(contour)) {
            shown = roleshown(0x04);
            if (shown)
                label = {propertytext(contour, key), propertystyle(registerrow(*this, contour).ke), 0, 0};
        } else if (isbuildingcontour(contour)) {
            shown = roleshown(0x02) && plaindatatype(registerrow(*this, contour).ke.datatype);
            char text[4];
            std::snprintf(text, sizeof text, "%02d", int(nomkebuilding(key) % 100));
            label = {text, stbuilding, 0, 1};
        } else if (isunitcontour(contour)) {
            shown = plaindatatype(registerrow(*this, contour).ke.datatype);
            label = {std::to_string(contour.unit), stunit, 0, 0};
        }
        break;
    case lksk:
        if (!scaleshown() || !roleshown(0x100))
            return;
        if (isoldregioncontour(contour)) {
            shown = true;
            label = {std::to_string(nomkeregion(key)), stregion, 0.1f, 1};
        } else {
            label = {shortpropertylabel(key), stoldproperty, 0.1f, 1};
            shown = !trimblanks(contour.name).empty();
        }
        break;
    case lkrg:
        if (!scaleshown())
            return;
        if (isquartercontour(contour)) {
            shown = roleshown(0x40);
            label = {std::to_string(key / 100), stquarter, 0.1f, 1};
        } else if (isupicontour(contour)) {
            shown = roleshown(0x20);
            if (shown) {
                const uint8_t style =
                    firstplotstyle(registerrow(*this, contour).rg.vs) ? stplot : stotherplot;
                label = {romannumeral(int32_t(key % 100)), style, 0.1f, 0};
            }
        }
        break;
    case lkpm:
        label = {trimblanks(contour.name), stattached, 0.1f, 0};
        shown = !label.text.empty();
        break;
    default:
        break;
    }
    if (!shown)
        return;
    // Each label in the colour of its own style; the stroke fonts take the
    // identifiers' Windows-1251 as they are.
    const bool unaborted = false;
    drawtextat(unaborted, canvas, label.style, label.placement, contour.labelx, contour.labely, label.spacing,
               0, label.text, texttypes()[label.style].color);
}

} // namespace cadfiles

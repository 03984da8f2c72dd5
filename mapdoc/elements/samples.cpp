/*
 * Supplies sample lines and signs to the list helpers through one static maker:
 * registersamplemaker installs its address, after which each sample passes to the caller as an
 * owned tgobject.
 */
#include "mapdoc/elements/samples.h"

#include "foundation/listsel.h"
#include "mapdoc/elements/elements.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/elements/signs.h"
#include "mapdoc/nomenclature/nomtables.h"

#include <memory>

namespace
{
class tmapsamples : public tsamplemaker
{
  public:
    tfloatrect linesamplerect(uint8_t linetype) const override { return ::linesamplerect(linetype); }
    std::unique_ptr<tgobject> newtwopointline(tpointstore &store, uint8_t linetype, float x1, float y1,
                                              float x2, float y2) override
    {
        std::unique_ptr<tline> line(::newtwopointline(&store, linetype, x1, y1, x2, y2));
        // The mask the map file reader also gives a line whose stored mask is 0.
        line->levelmask = tline::newlevelmask;
        return line;
    }
    std::unique_ptr<tgobject> newsign(uint16_t number) override
    {
        // A number without a symbol has no sample.
        if (number >= signtypecount || signtypes()[number].symbol == 0)
            return nullptr;
        return std::make_unique<tsign>(number);
    }
    const bool &paintabort() override { return ::paintabort(); }
};

tmapsamples samples;
} // namespace

void registersamplemaker()
{
    setsamplemaker(&samples);
}

void unregistersamplemaker()
{
    // Clears the registration only while it still points at this object, so a maker installed
    // later by other code stays.
    if (samplemaker() == &samples)
        setsamplemaker(nullptr);
}

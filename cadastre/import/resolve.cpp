// The steps after the last line of a cadastral exchange file: references
// the table readers parked (documents of rights, addresses of properties and
// subjects, street and locality codes stored under new codes) are completed
// in the district's register tables.
#include "cadastre/files/afilec.h"
#include "cadastre/files/zeml.h"
#include "cadastre/import/cadreaders.h"
#include "cadastre/import/contourat.h"
#include "cadastre/import/tincadfile.h"
#include "cadastre/register/temptables.h"
#include "cadastre/register/zemltables.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/progress.h"
#include "foundation/pump.h"
#include "foundation/strutil.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/errmarkers.h"
#include "mapdoc/elements/texts.h"
#include "mapdoc/services/cadids.h"
#include "mapdoc/services/shellsvc.h"

#include <bit>
#include <bitset>
#include <cmath>
#include <memory>
#include <vector>

namespace cadimport
{

namespace
{

// The caption and range of a step on the progress window.
void startstep(tprogress *progress, std::string_view caption, int32_t range)
{
    // Without a progress window the steps still run, just silently.
    if (!progress)
        return;
    progress->setcaption(caption);
    progress->setrange(range);
}

void stepitem(tprogress *progress)
{
    if (progress)
        progress->stepit();
    // Messages are pumped with or without a progress window, so the program stays responsive
    // during long walks.
    pumpmessages();
}

std::string idof(const tcontour &c)
{
    return cadidstr(c.unit, false, c.exchangenumber);
}

bool nonzeronumber(std::string_view text)
{
    // Digits only, apart from surrounding blanks: " 00120 " passes, while "000", "12a", "-5" and
    // an empty text do not. The callers use it to pass over records without a usable code.
    const std::string t = trimblanks(text);
    return !t.empty() && t.find_first_not_of("0123456789") == std::string::npos && readinteger(t) != 0;
}

// The contours of the layer that are the first of their identifier's entry.
std::vector<tcontour *> firstcontours(cadfiles::tzeml &zeml, int32_t layer, tcontourindex &index)
{
    std::vector<tcontour *> out;
    const tcadcontourlist &list = zeml.layer(layer).contours();
    for (int32_t i = 0; i < list.count(); ++i) {
        tcontour *c = list.at<tcontour>(i);
        // Several contours can share one identifier and so one register record. Taking only the
        // entry's first keeps that record from being translated twice, where a new code would be
        // looked up as if it were an old one.
        const tcontourentry *entry = index.find(c->exchangenumber);
        if (entry && entry->first == c)
            out.push_back(c);
    }
    return out;
}

// A document's kind as the register keeps it.
int32_t adjustedkind(int32_t kind, bool cad, int32_t version)
{
    // Kinds from 600 up in a version above 300 outside the cadastral variant are kept unchanged.
    if (!(cad || version <= 300 || kind < 600))
        return kind;
    // In version 400 kind 150 becomes 170 and kind 50 becomes 60, in either variant. Outside the
    // cadastral variant, the other versions let through raise 1 to 199 by 20, so 5 becomes 25.
    if (version == 400 && kind > 100 && kind < 200)
        kind += 20;
    else if (version == 400 && kind >= 10 && kind <= 100)
        kind += 10;
    else if (!cad && version != 400 && kind >= 1 && kind <= 199)
        kind += 20;
    // Tested after the raise above: in version 300 outside the cadastral variant kind 250, which
    // no branch above changes, becomes 150.
    if (!cad && version == 300 && kind >= 200)
        kind -= 100;
    return kind;
}

// The role mask of the searches and the file's current layer kind, set for a
// walk and put back at its end.
class tsearchscope
{
  public:
    // The old values are saved in the initializer list, before the body overwrites them. The mask
    // belongs to the shared shell settings, so other searches see it too while the scope lives.
    tsearchscope(cadfiles::tafilec &file, uint16_t mask, int32_t layerkind)
        : file_(file), mask_(shellsettings().cadlevelmask), layerkind_(file.currentlayerkind)
    {
        shellsettings().cadlevelmask = mask;
        file.currentlayerkind = layerkind;
    }
    // Runs on an early return or an exception as well. Copying is ruled out because a copy would
    // put the old values back too early.
    ~tsearchscope()
    {
        shellsettings().cadlevelmask = mask_;
        file_.currentlayerkind = layerkind_;
    }
    tsearchscope(const tsearchscope &) = delete;
    tsearchscope &operator=(const tsearchscope &) = delete;

  private:
    cadfiles::tafilec &file_;
    uint16_t mask_;
    int32_t layerkind_;
};

int32_t toint(std::string_view text)
{
    // A value beyond 32 bits stops at the limit instead of wrapping: 3000000000 gives 2147483647.
    return int32_t(std::clamp<int64_t>(readinteger(text), INT32_MIN, INT32_MAX));
}

} // namespace

void TinCadfile::resolvecuts()
{
    if (!target_)
        return;
    startstep(progress_, "Определяне на външните"_w, target_->contourcount());
    for (const auto &zeml : target_->zemls())
        for (int32_t l = 1; l <= zeml->layercount(); ++l) {
            const tcadcontourlist &list = zeml->layer(l).contours();
            for (int32_t i = 0; i < list.count(); ++i) {
                tcontour *c = list.at<tcontour>(i);
                stepitem(progress_);
                if (!c->cutlist)
                    continue;
                // A reference follows its contour's identifier text; the list
                // is ordered by it, so a renamed one is filed again.
                std::vector<tcutref *> renamed;
                // Walked from the end, so removing an entry does not shift those still to be
                // visited.
                for (int32_t k = c->cutlist->count() - 1; k >= 0; --k) {
                    tcutref *ref = c->cutlist->at<tcutref>(k);
                    tcontour *linked = ref->resolved();
                    if (linked && linked->name.substr(0, 10) != ref->target()) {
                        // What is needed of the old reference is copied before it is disposed of.
                        // The new one waits in renamed until the walk is over, because inserting
                        // it now could shift positions or bring it up again.
                        auto *fresh = new tcutref(ref->subtracted(), linked->name.substr(0, 10));
                        fresh->setresolved(linked);
                        renamed.push_back(fresh);
                        c->cutlist->disposeat(k);
                    }
                }
                // A negative result means the list did not take the reference, so it is still
                // owned here and has to be freed.
                for (tcutref *ref : renamed)
                    if (c->cutlist->insert(ref) < 0)
                        delete ref;
            }
        }
}

// A right that waits for its document carries the document's code as a negative parcel: -123
// stands for document 123. The walk finds those rights, copies the document's data into them and
// writes them back in place.
void TinCadfile::resolvedocuments()
{
    if (!target_ || !target_->currentzeml() || !target_->currentzeml()->tables())
        return;
    cadreg::tzemltables &tables = *target_->currentzeml()->tables();
    cadreg::totdbfile &ot = tables.ot;
    if (!ot.isactive())
        return;
    cadreg::tdocsdbfile &docs = documents();
    db::Table &t = ot.dataset();
    startstep(progress_, "Документи..."_w, t.recordcount());
    // Remembered so that the table gets its index back after the walk, whether it ended normally
    // or by an error.
    const std::string index = t.indexname();
    try {
        t.setindex("");
        for (t.first(); !t.eof(); t.next()) {
            stepitem(progress_);
            cadreg::tsobs r("", ' ', 0);
            ot.readright(r);
            if (r.parcel >= 0)
                continue;
            // Widened before the sign is turned, so even the lowest 32-bit value can be negated.
            const int64_t code = -int64_t(r.parcel);
            // Cleared before the look-up: a right whose document is missing also loses the mark
            // and is written back, with the gap noted in the log.
            r.parcel = 0;
            cadreg::tdocrec d;
            if (docs.getdoc(code, d)) {
                r.nomdok = d.f3;
                r.datdok = d.f4;
                const int32_t kind = adjustedkind(d.f2, cadvariant_, version_);
                r.viddok = kind;
                // Works on the adjusted kind, not the one in the document. Kinds not listed leave
                // vpr as it was read.
                switch (kind) {
                case 501:
                case 504:
                case 506:
                    r.vpr = 10;
                    break;
                case 502:
                case 505:
                    r.vpr = 7;
                    break;
                case 503:
                    r.vpr = 15;
                    break;
                case 507:
                    r.vpr = 6;
                    break;
                default:
                    break;
                }
                // Going through a number gives the map key one form: "007" and "7" are both looked
                // up as "7". An issuer the map does not hold keeps its own number.
                const std::string issuer = std::to_string(toint(d.f8));
                std::string stored;
                r.iz = issuermap_.find(issuer, stored) ? toint(stored) : toint(d.f8);
                r.tom = d.f5;
                r.reg = toint(d.f6);
                r.delo = toint(d.f7);
                r.datzav = d.f13;
                r.nomzav = toint(d.f14);
                r.tomzav = d.f15;
                r.regzav = toint(d.f16);
                r.delozav = toint(d.f17);
                // Outside the cadastral variant the right takes its ownership kind from the
                // property's record. In the cadastral variant before version 400 the document's
                // two dates are taken instead, and the data type is worked out from them and
                // today's date.
                if (!cadvariant_) {
                    cadreg::timot property;
                    tables.ke.getimot(padleft(std::to_string(r.nomke), 10), property);
                    r.vids = property.ke.vs;
                } else if (version_ < 400) {
                    r.regdate = d.f10;
                    r.enddate = d.f11;
                    r.datatype = rowdatatype(d.f10, d.f11, cadreg::todaydmy());
                }
            } else {
                log(std::string("Липсващ документ "_w) + std::to_string(code) +
                    std::string(" в право за "_w) +
                    cadidstr(nonzeronumber(r.nomap) ? toint(r.nomap) : 0, false, r.nomke));
            }
            ot.writeright(r);
        }
    } catch (const db::Error &e) {
        // The error ends the whole walk, not just the current row; rights written before it stay
        // completed.
        log(std::string("Документи..."_w) + " " + e.what());
    }
    try {
        // A failure to restore the index is ignored, as the rights are already written.
        t.setindex(index);
    } catch (const db::Error &) {
    }
}

// Properties and subjects that wait for an address carry its code in a field of their own, a
// negative area or an address text that begins with 1. Both are completed from the address store
// first; then the map texts that begin with 1 are handled.
void TinCadfile::resolveaddresses()
{
    if (!target_ || !target_->currentzeml() || !target_->currentzeml()->tables())
        return;
    cadfiles::tzeml &zeml = *target_->currentzeml();
    cadreg::tzemltables &tables = *zeml.tables();
    cadreg::taddrdbfile &addresses = this->addresses();

    // Properties: the key of every row first, as the look-ups move the cursor.
    if (tables.ke.isactive()) {
        db::Table &t = tables.ke.dataset();
        // A read error only ends the collecting; the keys gathered so far are still worked
        // through.
        std::vector<int64_t> keys;
        try {
            t.setindex("");
            for (t.first(); !t.eof(); t.next())
                if (cadreg::realof(t, "PLOST") < 0)
                    keys.push_back(cadreg::int64of(t, "NOMKE"));
        } catch (const db::Error &) {
        }
        startstep(progress_,
                  std::string("Имоти адреси "_w) + std::to_string(t.recordcount()) + std::string(" записа"_w),
                  int32_t(keys.size()));
        for (const int64_t key : keys) {
            stepitem(progress_);
            const std::string id = padleft(std::to_string(key), 10);
            cadreg::timot rec;
            // Tested again on the record itself: a key gathered twice has a zero area by the
            // second time and is passed over.
            if (!tables.ke.getimot(id, rec) || rec.area >= 0)
                continue;
            // The code is kept as hundredths: an area of -12.34 gives 1234. Rounding is needed
            // because the product may come out just below the whole number, and cutting it off
            // would give 1233.
            const int64_t code = std::llround(-rec.area * 100);
            // The area held only the code, so it is cleared even when the address turns out to be
            // missing.
            rec.area = 0;
            cadreg::taddress a;
            if (addresses.getaddress(code, a)) {
                rec.ke.nomul = padleft(trimblanks(a.parts[1]), 5);
                // The number and its suffix are joined without a blank: "12" and "A" give "12A".
                rec.ke.nom = trimblanks(a.parts[2]) + trimblanks(a.parts[3]);
                // Only keys whose last two digits are not 00 have a building record to update:
                // 123401 does, 123400 does not. The record is read first, so that only blok
                // changes.
                if (key % 100 != 0) {
                    cadreg::tsgrada b;
                    tables.sg.getbuilding(id, b);
                    b.blok = trimblanks(a.parts[4]);
                    tables.sg.putbuilding(id, b);
                }
            } else {
                log(std::string("Липсващ адрес "_w) + std::to_string(code) + std::string(" в имот "_w) +
                    cadidstr(0, false, key));
            }
            tables.ke.putimot(id, rec);
        }
    }

    // Subjects.
    if (tables.so.isactive()) {
        db::Table &t = tables.so.dataset();
        std::vector<std::string> egns;
        try {
            t.setindex("");
            // rfind with position 0 tests only the beginning of the text, so a 1 further on does
            // not count.
            for (t.first(); !t.eof(); t.next())
                if (cadreg::textof(t, "ADRESS").rfind('1', 0) == 0)
                    egns.push_back(cadreg::textof(t, "EGN"));
        } catch (const db::Error &) {
        }
        startstep(progress_,
                  std::string("Улици собственици "_w) + std::to_string(t.recordcount()) +
                      std::string(" записа."_w),
                  int32_t(egns.size()));
        for (const std::string &egn : egns) {
            stepitem(progress_);
            cadreg::tperson p;
            if (!tables.so.getperson(egn, p) || p.adress.rfind('1', 0) != 0)
                continue;
            // The code follows the leading 1: "1457" gives 457.
            const int64_t code = readinteger(std::string_view(p.adress).substr(1));
            p.adress.clear();
            cadreg::taddress a;
            if (addresses.getaddress(code, a)) {
                p.nomul = padleft(trimblanks(a.parts[1]), 5);
                cadreg::tulica street;
                // The street is looked up to take over its eknm as well. An unknown street, or one
                // with a blank eknm, leaves the subject's own value.
                street.nomul = p.nomul;
                if (tables.nu.getstreet(street) && !isblank(street.eknm))
                    p.eknm = street.eknm;
                p.nom = trimblanks(a.parts[2]) + trimblanks(a.parts[3]);
            } else if (code > 0) {
                // Reported only for a code above 0; a bare "1" carries no code that could be
                // missing.
                log(std::string("Липсващ адрес "_w) + std::to_string(code) + std::string(" в персон "_w) +
                    p.ime);
            }
            tables.so.putperson(egn, p);
        }
    }

    // Texts of addresses and streets.
    std::vector<ttext *> texts;
    // Gathered before anything is changed, because the walk below removes texts from these same
    // lists.
    for (int32_t s = 0; s < cadfiles::tafilec::textstylecount; ++s)
        for (ttext *text : target_->texts(s))
            if (text->text().size() >= 2 && text->text()[0] == '1')
                texts.push_back(text);
    startstep(progress_, std::string("Надписи адреси "_w) + std::to_string(target_->textcount()),
              int32_t(texts.size()));
    // The search sees the property roles only and starts in the cadastre
    // layer; both are put back however the walk ends.
    const tsearchscope scope(*target_, 6, 1);
    // Built at the first address text: the walk files nothing.
    std::unique_ptr<tcontourlookup> lookup;
    for (ttext *text : texts) {
        stepitem(progress_);
        const std::string &s = text->text();
        // The second character tells the kind: "11" begins an address text and "12" a street text.
        // The size test during gathering makes s[1] valid here.
        if (s[1] == '1') {
            if (!lookup)
                lookup = std::make_unique<tcontourlookup>(*target_);
            // The contour's address label goes where the text stood.
            if (tcontour *c = lookup->contourat(target_->currentlayerkind, text->x(), text->y(), 1)) {
                c->cadx2 = text->x();
                c->cady2 = text->y();
                // The bits of the angle are stored unchanged in an integer field, not its rounded
                // value; whoever reads cadlong as an angle has to cast the bits back.
                c->cadlong = std::bit_cast<int32_t>(text->angle());
            }
            // Taken out of the file before it is freed, so no list keeps a dangling pointer. This
            // happens whether or not a contour was found.
            target_->removetext(text);
            delete text;
        } else if (s[1] == '2') {
            // Up to six characters after the mark are read: "12000045" gives 45. A text of just
            // two characters gives an empty part, not an exception.
            const std::string code = padleft(std::to_string(readinteger(s.substr(2, 6))), 5);
            cadreg::tulica street;
            std::string stored;
            // A code the map does not hold is tried unchanged. If the street is still not found,
            // the text stays as it is.
            street.nomul = streetmap_.find(code, stored) ? padleft(trimblanks(stored), 5) : code;
            if (tables.nu.getstreet(street)) {
                text->settext(wintomik(trimblanks(street.vid) + trimblanks(street.name)));
                // The new wording changes the text's size, so its extents are worked out again.
                text->CalcBounds();
            }
        }
    }
    // Comes last because both the properties and the subjects above read from this store.
    addresses.erase();
}

void TinCadfile::resolvestreets()
{
    if (!target_ || !target_->currentzeml() || !target_->currentzeml()->tables())
        return;
    cadfiles::tzeml &zeml = *target_->currentzeml();
    cadreg::tzemltables &tables = *zeml.tables();
    startstep(progress_, "Улици..."_w, int32_t(persons_.size()) + target_->contourcount());
    const int32_t layer = oldproperties ? cadfiles::lksk : cadfiles::lkke;
    // The cast gives both branches the common base type, so one reference serves either table.
    // Layer and table are chosen by the same flag and have to match.
    cadreg::timotdbfile &table = oldproperties ? static_cast<cadreg::timotdbfile &>(tables.sk) : tables.ke;
    for (tcontour *c : firstcontours(zeml, layer, cadastreindex_)) {
        stepitem(progress_);
        cadreg::timot rec;
        if (!table.getimot(c->name, rec) || !nonzeronumber(rec.ke.nomul))
            continue;
        const std::string code = padleft(trimblanks(rec.ke.nomul), 5);
        std::string stored;
        // The key has to be padded to 5 as in the other street look-ups, since the map compares
        // texts. An unknown code is logged and left in the record.
        if (!streetmap_.find(code, stored)) {
            // Compared without blanks, so a difference in padding alone does not cause a write.
            log(std::string("Липсваща улица в контур "_w) + idof(*c) + " " + trimblanks(code));
        } else if (trimblanks(stored) != trimblanks(code)) {
            rec.ke.nomul = padleft(trimblanks(stored), 5);
            table.putimot(c->name, rec);
        }
    }
    // The same translation for the subjects in persons_; one without a record or without a nonzero
    // street number is skipped.
    for (const std::string &egn : persons_) {
        stepitem(progress_);
        cadreg::tperson p;
        if (!tables.so.getperson(egn, p) || !nonzeronumber(p.nomul))
            continue;
        const std::string code = padleft(trimblanks(p.nomul), 5);
        std::string stored;
        if (!streetmap_.find(code, stored)) {
            log(std::string("Липсваща улица в ЕГН "_w) + egn + " " + trimblanks(code));
        } else if (trimblanks(stored) != trimblanks(code)) {
            p.nomul = padleft(trimblanks(stored), 5);
            tables.so.putperson(egn, p);
        }
    }
}

// Derives a property's ownership kind from its rights, so vids has to be complete in them before
// this runs.
void TinCadfile::resolveownership()
{
    if (!target_ || !target_->currentzeml() || !target_->currentzeml()->tables())
        return;
    cadfiles::tzeml &zeml = *target_->currentzeml();
    cadreg::tzemltables &tables = *zeml.tables();
    const int32_t layer = oldproperties ? cadfiles::lksk : cadfiles::lkke;
    cadreg::timotdbfile &table = oldproperties ? static_cast<cadreg::timotdbfile &>(tables.sk) : tables.ke;
    const std::vector<tcontour *> contours = firstcontours(zeml, layer, cadastreindex_);
    startstep(progress_, "Вид собственост..."_w, int32_t(contours.size()));
    std::bitset<256> kinds;
    kinds.set(0);
    kinds.set(1);
    for (tcontour *c : contours) {
        stepitem(progress_);
        cadreg::timot rec;
        table.getimot(c->name, rec);
        const cadreg::trights rights = tables.ot.getrights(c->name, 0, kinds, " 12345");
        // A property without such rights keeps its record as it is.
        if (rights.empty())
            continue;
        // Equal kinds are kept and mixed ones become 11: 1, 1, 1 gives 1, while 1, 1, 2 gives 11.
        // Once vs is 11 no later right can change it back.
        int32_t vs = rights.front()->vids;
        for (const auto &r : rights)
            if (r->vids != vs)
                vs = 11;
        rec.ke.vs = vs;
        table.putimot(c->name, rec);
    }
}

void TinCadfile::resolvelocalities()
{
    if (!target_ || !target_->currentzeml() || !target_->currentzeml()->tables())
        return;
    cadfiles::tzeml &zeml = *target_->currentzeml();
    cadreg::tzemltables &tables = *zeml.tables();
    const int32_t layer = oldproperties ? cadfiles::lksk : cadfiles::lkke;
    cadreg::timotdbfile &table = oldproperties ? static_cast<cadreg::timotdbfile &>(tables.sk) : tables.ke;
    const std::vector<tcontour *> contours = firstcontours(zeml, layer, cadastreindex_);
    startstep(progress_, "Местности..."_w, int32_t(contours.size()));
    for (tcontour *c : contours) {
        stepitem(progress_);
        cadreg::timot rec;
        // A locality of 0 means none is set, so it is neither looked up nor reported.
        if (!table.getimot(c->name, rec) || rec.ke.mes == 0)
            continue;
        std::string stored;
        // The key is the plain decimal number, without the padding the street codes have.
        if (!localitymap_.find(std::to_string(rec.ke.mes), stored)) {
            log(std::string("Липсваща местност в контур "_w) + idof(*c));
        } else if (toint(stored) != rec.ke.mes) {
            // Written only when the code really differs, which spares the table needless updates.
            rec.ke.mes = toint(stored);
            table.putimot(c->name, rec);
        }
    }
}

} // namespace cadimport

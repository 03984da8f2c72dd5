#include "project/findings/errdbfile.h"

#include "foundation/cp1251.h"
#include "foundation/strutil.h"
#include "platform/db/sql.h"
#include "project/tables/tablerows.h"

#include <algorithm>
#include <vector>

std::string Terrdbfile::tablename(const std::string &filename)
{
    std::string folder, name, extension;
    splitfilename(filename, folder, name, extension);
    return folder + name + "er";
}

std::string Terrdbfile::tablefile(const std::string &filename)
{
    return tablename(filename) + ".dbf";
}

std::span<const tdefrec> Terrdbfile::definition()
{
    using db::FieldType;
    // Numeric columns give their decimals as size and their width as precision.
    static const std::vector<tdefrec> def = {
        {"COD", FieldType::Numeric, 0, 5},      {"OTDEL", FieldType::Character, 5, 0},
        {"POD", FieldType::Character, 8, 0},    {"line", FieldType::Numeric, 0, 10},
        {"table", FieldType::Numeric, 0, 2},    {"ipara", FieldType::Numeric, 0, 10},
        {"rpara", FieldType::Numeric, 2, 10},   {"nom", FieldType::Numeric, 0, 4},
        {"OTDEL1", FieldType::Character, 5, 0}, {"POD1", FieldType::Character, 8, 0},
        {"SPARA", FieldType::Character, 30, 0}, {"ERRTYPE", FieldType::Numeric, 0, 2},
    };
    return def;
}

Terrdbfile::Terrdbfile(const std::string &filename) : tdbfile(tablename(filename), {"cod"}, deferopen{})
{
    start();
    if (isactive())
        count_ = recordcount();
}

bool Terrdbfile::createtable()
{
    return createfrom(definition());
}

void Terrdbfile::bindfields()
{
    const db::Table &t = dataset();
    const auto def = definition();
    for (size_t i = 0; i < fields_.size(); ++i)
        fields_[i] = t.findfield(def[i].name);
}

void Terrdbfile::checkstructure()
{
    if (dataset().fields().size() != definition().size() && !dataset().readonly())
        restructure();
}

void Terrdbfile::append(const terror &e)
{
    // A table the file system refused has said so once; the rest of the run
    // writes nothing more.
    if (writefailed() || !isactive())
        return;
    if (count_ > maxrows) {
        // Dropped findings would pass for a clean project; say so once.
        if (!overflowed_)
            showerror(std::string("Твърде много грешки: след "_w) + std::to_string(maxrows + 1) +
                      std::string(" реда останалите грешки не са записани"_w));
        overflowed_ = true;
        return;
    }
    db::Table &t = dataset();
    bindfields();
    auto set = [&](column c, auto &&apply) {
        if (fields_[c] >= 0)
            apply(fields_[c]);
    };
    auto failure = postrow(t, [&] {
        t.append();
        set(cCOD, [&](int f) { t.setinteger(f, e.cod); });
        set(cOTDEL, [&](int f) { t.setstring(f, e.otdel); });
        set(cPOD, [&](int f) { t.setstring(f, e.pod); });
        set(cIPARA, [&](int f) { t.setinteger(f, e.ipara); });
        set(cNOM, [&](int f) { t.setinteger(f, e.nom); });
        set(cTABLE, [&](int f) { t.setinteger(f, e.table); });
        set(cLINE, [&](int f) { t.setinteger(f, e.line); });
        set(cRPARA, [&](int f) { t.setfloat(f, e.rpara); });
        set(cSPARA, [&](int f) { t.setstring(f, e.spara.substr(0, 30)); });
        set(cOTDEL1, [&](int f) { t.setstring(f, e.otdel1); });
        set(cPOD1, [&](int f) { t.setstring(f, e.pod1); });
        set(cERRTYPE, [&](int f) { t.setinteger(f, e.errtype); });
    });
    if (failure) {
        showerror("error  " + *failure);
        return;
    }
    ++count_;
    ++appended_;
}

void Terrdbfile::deletecode(int32_t code)
{
    deletecodes(std::span<const int32_t>(&code, 1));
}

void Terrdbfile::deletecodes(std::span<const int32_t> codes)
{
    // The statement writes the file itself, so it must respect a read-only open.
    if (codes.empty() || !isactive() || dataset().readonly())
        return;
    try {
        dataset().flush();
        db::Database base(nativefolder());
        std::string marks;
        for (size_t i = 0; i < codes.size(); ++i)
            marks.append(i == 0 ? "?" : ",?");
        db::Query q(base, "DELETE FROM " + sqltable(*this) + " WHERE COD IN (" + marks + ")");
        for (size_t i = 0; i < codes.size(); ++i)
            q.bind(int(i) + 1, int64_t(codes[i]));
        q.exec();
    } catch (const tgeneralerror &e) {
        showerror(e.what());
    }
    if (!isactive())
        return;
    // Deleted rows stay in the file until it is packed; repeated check runs
    // would otherwise read ever more of them.
    if (dataset().physicalcount() > 2 * uint32_t(std::max(recordcount(), 1024)))
        pack();
    // The limit counts the rows that are there, not those appended over
    // repeated runs.
    if (isactive())
        count_ = recordcount();
}

void Terrdbfile::readfields(terror &e)
{
    if (!isactive())
        return;
    const db::Table &t = dataset();
    bindfields();
    auto integer = [&](column c) { return fields_[c] >= 0 ? int32of(t, fields_[c]) : 0; };
    // Keys come back padded to their width, which is their normal form.
    auto key = [&](column c) { return fields_[c] >= 0 ? keytext(t, fields_[c]) : std::string(); };
    e.cod = integer(cCOD);
    e.otdel = key(cOTDEL);
    e.pod = key(cPOD);
    e.line = integer(cLINE);
    e.table = integer(cTABLE);
    e.ipara = integer(cIPARA);
    e.rpara = fields_[cRPARA] >= 0 ? t.asfloat(fields_[cRPARA]) : 0;
    e.nom = integer(cNOM);
    e.otdel1 = key(cOTDEL1);
    e.pod1 = key(cPOD1);
    e.spara = fields_[cSPARA] >= 0 ? t.asstring(fields_[cSPARA]) : std::string();
    e.errtype = integer(cERRTYPE);
}

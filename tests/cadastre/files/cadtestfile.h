// A small text form of the cadastral map file for tests that need one on
// disk: its origin, districts, rectangular contours of the first layer and
// inset boxes, read and written through the format slots.
#pragma once

#include "cadastre/files/afilec.h"
#include "foundation/strutil.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/lines.h"

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

namespace cadtestfile
{

// A rectangle on one closed line, filed as a contour of the layer of the
// current district; its identifier right-aligned in 10 characters, as files
// keep them.
inline tcontour *rectangle(cadfiles::tafilec &f, int32_t layer, std::string_view id, float l, float t,
                           float r, float b)
{
    const std::string name = std::string(id.size() < 10 ? 10 - id.size() : 0, ' ') + std::string(id);
    tline *line = newtwopointline(&f.pointstore(), 1, l, t, r, t);
    line->appendpoint(r, b);
    line->appendpoint(l, b);
    line->appendpoint(l, t);
    f.addline(line, 1);
    auto *c = new tcadcontour();
    c->name = name;
    c->appendlink(line, true);
    line->addcontour(c);
    f.addcontour(layer, c);
    return c;
}

// Lines: "origin x y", "zeml EKATTE", "contour NAME left top right bottom"
// (first layer), "plain", "file NAME".
inline bool readfile(cadfiles::tafilec &f, const std::string &name)
{
    std::ifstream in(name);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "origin") {
            words >> f.originx >> f.originy;
        } else if (word == "zeml") {
            words >> word;
            f.setzeml(word);
        } else if (word == "contour") {
            std::string id;
            float l = 0, t = 0, r = 0, b = 0;
            words >> id >> l >> t >> r >> b;
            rectangle(f, cadfiles::lkke, id, l, t, r, b);
        } else if (word == "plain") {
            f.insets().add(std::make_unique<cadfiles::tinsetbox>(&f));
        } else if (word == "file") {
            auto box = std::make_unique<cadfiles::tfileinsetbox>(&f);
            words >> box->filename;
            f.insets().add(std::move(box));
        } else if (!word.empty()) {
            return false;
        }
    }
    f.calcextents(nullptr, true);
    return true;
}

inline bool writefile(cadfiles::tafilec &f, const std::string &name)
{
    std::ofstream out(name);
    out << "origin " << f.originx << ' ' << f.originy << '\n';
    for (const auto &z : f.zemls()) {
        out << "zeml " << z->ekatte() << '\n';
        const tcadcontourlist &list = z->layer(1).contours();
        for (int32_t i = 0; i < list.count(); ++i) {
            tcontour *c = list.at<tcontour>(i);
            c->calcbounds();
            out << "contour " << trimblanks(c->name) << ' ' << c->bounds.Left << ' ' << c->bounds.Top << ' '
                << c->bounds.Right << ' ' << c->bounds.Bottom << '\n';
        }
    }
    for (int32_t i = 0; i < f.insets().count(); ++i) {
        const cadfiles::tinsetbox *box = f.insets().at(i);
        if (const auto *file = dynamic_cast<const cadfiles::tfileinsetbox *>(box))
            out << "file " << file->filename << '\n';
        else
            out << "plain\n";
    }
    return bool(out);
}

// Installs the form into the format slots; reads counts the reads by file name.
inline void install(std::map<std::string, int> *reads = nullptr)
{
    cadfiles::cadformats().reada = [reads](cadfiles::tafilec &f, const std::string &name, tprogress *) {
        if (reads)
            ++(*reads)[name];
        return readfile(f, name);
    };
    cadfiles::cadformats().writea = writefile;
}

} // namespace cadtestfile

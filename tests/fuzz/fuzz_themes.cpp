// Arbitrary bytes as the settings file's thematic layer sections, read into
// the program's list of forest thematic layers as the main window reads them.
// No layer may hold more classes than the bound; the list saved, read into a
// fresh list and saved again writes the same sections (layers of one kind may
// change places, as a layer read goes in front of those of its kind, and with
// them the summary [maps], which is never read); and every
// class text read back from its own writing writes itself again.
#include "layers/themelayers.h"
#include "platform/ini/inifile.h"
#include "tests/fuzz/fuzzsupport.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{

using fuzzsupport::check;

// Every section with its keys and values, in the order of the section names.
std::map<std::string, std::vector<std::pair<std::string, std::string>>> sections(const std::string &text)
{
    ini::IniFile file;
    file.settext(text);
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> out;
    for (const std::string &name : file.sections())
        if (name != "maps")
            out[name] = file.values(name);
    return out;
}

std::string readandsave(const ini::IniFile &in)
{
    freethemelayers();
    createthemelayers();
    themelist()->loadini(in);
    for (int32_t i = 0; i < themelist()->count(); ++i)
        if (auto *layer = dynamic_cast<tordinalmap *>(themelist()->at(i))) {
            check(layer->classcount() <= maxthemeclasses);
            for (int32_t n = 0; n < layer->classcount(); ++n) {
                const std::string text = layer->item(n)->totext();
                tthemeitem again("", 0, 0, 0, 0, 0, 0);
                again.fromtext(text);
                check(again.totext() == text);
            }
        }
    ini::IniFile out;
    themelist()->saveini(out);
    return out.text();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::tquietasker asker;
    taskerscope scope(&asker);
    ini::IniFile in;
    in.settext(std::string(reinterpret_cast<const char *>(data), size));
    const std::string saved = readandsave(in);
    ini::IniFile again;
    again.settext(saved);
    check(sections(readandsave(again)) == sections(saved));
    freethemelayers();
    return 0;
}

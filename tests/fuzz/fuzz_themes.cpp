// Arbitrary bytes as the settings file's thematic layer sections, read into
// the program's list of forest thematic layers as the main window reads them.
// No layer may hold more classes than the bound; the list saved, read into a
// fresh list and saved again writes the same file; and every class text read
// back from its own writing writes itself again.
#include "layers/themelayers.h"
#include "platform/ini/inifile.h"
#include "tests/fuzz/fuzzsupport.h"

#include <cstdint>
#include <string>

namespace
{

using fuzzsupport::check;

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
    check(readandsave(again) == saved);
    freethemelayers();
    return 0;
}

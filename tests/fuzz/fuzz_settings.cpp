// Arbitrary bytes as the settings file kvellorn3.ini, read into the program's
// settings as the main window reads it at start-up. Nothing may come out but
// the system's own error; a window placement that fits the screen ends inside
// it; and the settings saved, read again and saved once more write the same
// file.
#include "foundation/gobject.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/services/shellsvc.h"
#include "platform/ini/inifile.h"
#include "platform/net/net.h"
#include "project/checks/checkrun.h"
#include "shell/lastfiles.h"
#include "shell/settings.h"
#include "tests/fuzz/fuzzsupport.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{

using fuzzsupport::check;

// A main window on a 1920x1080 screen that keeps what it is given.
class thost : public tsettingshost
{
  public:
    static constexpr int32_t width = 1920, height = 1080;

    tmainbounds mainbounds() const override { return bounds; }
    void applymainstate(int32_t state) override { bounds.state = state; }
    void applymainbounds(const tmainbounds &b) override { bounds = b; }
    std::string caption() const override { return "Kvellorn"; }
    tmainplacement placement() const override { return place; }
    void applyplacement(const tmainplacement &p) override
    {
        place = p;
        // Only a window that can fit is moved onto the screen.
        if (p.height >= 0 && p.height <= height)
            check(p.top >= 0 && p.top + p.height <= height);
        if (p.width >= 0 && p.width <= width)
            check(p.left >= 0 && p.left + p.width <= width);
    }
    int32_t screenwidth() const override { return width; }
    int32_t screenheight() const override { return height; }

    tmainbounds bounds;
    tmainplacement place{true, 10, 10, 600, 800};
};

// Every variable the settings file fills, as before the file is read.
void resetsettings()
{
    shellsettings().reset();
    shelloptions().reset();
    checktolerances().reset();
    net::hosts().reset();
    lastfiles().clear();
    nomtables().nompath.clear();
    enginevars().masscr = false;
    setnomscale(10000);
}

// Reads the text as the full start-up read and saves it with a full save.
std::string readandsave(const std::string &text)
{
    resetsettings();
    ini::IniFile in;
    in.settext(text);
    thost host;
    readini(in, true, host);
    ini::IniFile out;
    saveini(out, true, host);
    return out.text();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    const std::string saved = readandsave(text);
    check(readandsave(saved) == saved);

    resetsettings();
    ini::IniFile start;
    start.settext(text);
    readstartsettings(start, "");
    return 0;
}

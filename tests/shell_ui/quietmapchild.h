// A map window that does nothing: the main window's tests derive from it and
// record only the calls they look at.
#pragma once

#include "mapdoc/document/afile.h"
#include "shell/ui/mapwinif.h"

// Answers the main window as a map window with no document and nothing in progress: queries return
// zero, null or false, and actions return at once without touching their arguments. The two
// exceptions are closing and command availability, which say yes so that the main window isn't
// held back. It keeps no state, so a test's subclass overrides just the calls it wants to record
// or answer differently. Every member is marked override, so a signature changed in tmapchild
// stops the build here.
class tquietmapchild : public tmapchild
{
  public:
    // Agrees with the null documents below: a count above zero would promise files that mapfile
    // can't give. A subclass that supplies a document should change these together.
    int32_t mapfilecount() const override { return 0; }
    tafile *mapfile(int32_t) const override { return nullptr; }
    tafile *curmapfile() const override { return nullptr; }
    void setcurmapfile(tafile *) override {}
    bool mapfilemaybechanged() const override { return false; }
    // Opening reports failure for every name, as do the two variants below. A test that needs an
    // opened file has to override the one it uses.
    bool FormOpen(const std::string &) override { return false; }
    bool FormOpenSTL(const std::string &) override { return false; }
    bool FormOpenZem(const std::string &) override { return false; }
    void FormSAVE() override {}
    void closemapfile() override {}
    // Consent to close; false would mean the window refuses.
    bool FormCloseQuery() override { return true; }
    void SelectMapCommand(uint8_t) override {}
    uint8_t currentcommand() const override { return 0; }
    // True for every command number, so availability never hides a command from a test, while
    // currentcommand stays 0 whatever SelectMapCommand was given.
    bool commandavailable(uint8_t) const override { return true; }
    bool canclosline() const override { return false; }
    void CloselineClick() override {}
    int32_t contourlinecount() const override { return 0; }
    void FormKeyDown(QKeyEvent &) override {}
    void setinter(bool) override {}
    bool painting() const override { return false; }
    void redraw() override {}
    void showextents(const tfloatrect &) override {}
    void zoomby(double) override {}
    void mousewheel(bool) override {}
    // False, like redozoom, since no zoom history is kept.
    bool undozoom() override { return false; }
    bool redozoom() override { return false; }
    void setbackground(tcolor) override {}
    bool copypicture() override { return false; }
    void printsetup() override {}
    void printpreview() override {}
    void doplot() override {}
    void plottofile() override {}
    void deleteselected() override {}
    void deleteinwindow(bool) override {}
    void deleteincontour(bool) override {}
    void selectinwindow() override {}
    void querysearch(int32_t) override {}
    void searchspecies() override {}
    void dosearchallcad() override {}
    void showchosenpodotdel() override {}
    void showchosenotdel() override {}
    void showcard(tgobject *, bool) override {}
    void showotdeli() override {}
    void shownomunits() override {}
    void shownomzemlista() override {}
    void showcurrentproperty() override {}
    void showcurrentbuilding() override {}
    void signtypes() override {}
    void linetypes() override {}
    void texttypes() override {}
    void addandeditrasters() override {}
    void addrasters() override {}
    void editbm() override {}
    void extendmap() override {}
    void transform(int32_t) override {}
    void visibility() override {}
    void datatest(bool) override {}
    void sitetest() override {}
    void hcvtest() override {}
    void naturatest() override {}
    void test1gt() override {}
    void showerrors() override {}
    // The report number is dropped; a test that follows report commands overrides this to see it.
    void report(int32_t) override {}
    void archiveproject() override {}
    void Formreadtxt(const std::string &) override {}
    void Formreadleso(const std::string &) override {}
    void Formreadzemls(const std::string &) override {}
    void Formreadar(const std::string &) override {}
    void groupeditpod() override {}
    void groupeditotdel() override {}
};

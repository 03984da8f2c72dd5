// Commands 25 and 42: a new text or fraction label from its dialog follows
// the mouse until a click files it; then the dialog opens for the next one.
#include "foundation/undo.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/edit/editcmds.h"
#include "mapdoc/elements/drobs.h"
#include "mapdoc/elements/texts.h"
#include "shell/mapcommands.h"

void tmapcommands::startnewitem(float x, float y)
{
    newitem_.reset();
    follow_ = tfollow::none;
    tafile *m = map();
    if (!m)
        return;
    const tmaptarget target = current_ == 25 ? tmaptarget::textdialog : tmaptarget::fractiondialog;
    newitem_ = view_.newelement(target, *m, x, y);
    if (!newitem_)
        return;
    m->markchanged();
    bandon_ = true;
    bandkind_ = rbcallback;
    follow_ = tfollow::newitem;
}

bool tmapcommands::placenewitem(tafile &m)
{
    tgobject *element = newitem_.get();
    if (auto *text = dynamic_cast<ttext *>(element)) {
        m.inserttext(text, text->texttype());
        newitem_.release();
        m.undo().add(new taddtextcmd(m, text));
    } else if (auto *label = dynamic_cast<tdrob *>(element)) {
        // A label refused as a near duplicate stays with the mouse, unfiled.
        if (!m.insertfraction(label, label->drobtype())) {
            bandon_ = true;
            return false;
        }
        newitem_.release();
        m.undo().add(new taddfractioncmd(m, label));
    } else {
        return false;
    }
    m.markchanged();
    drawelement(element);
    return true;
}

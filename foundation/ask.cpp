/*
 * Builds a tmsgrequest for a message or question and hands it to the registered asker. The public
 * routines differ in the fields they fill; send then calls the asker or, when there is none,
 * prints the text and answers cautiously. A tscriptedasker with no answers left follows the same
 * cautious rule.
 */
#include "foundation/ask.h"

#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/overwrite.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace
{

// The asker must stay alive until another one, or nullptr, takes its place here.
tasker *registered = nullptr;

// The order of the tests is the priority: mbYesNoCancel gives mrCancel and mbYesNo gives mrNo, so
// a caller that compares with mrYes takes it as a refusal.
int cautiousanswer(tmsgdlgbuttons buttons)
{
    if (buttons & mbCancel)
        return mrCancel;
    if (buttons & mbNo)
        return mrNo;
    if (buttons & mbAbort)
        return mrAbort;
    return mrOk;
}

// A choice is answered by index and cannot share the button rule: askchoice sends mbOKCancel, and
// mrCancel, which is 2, would be read as the third caption.
int cautiousanswer(const tmsgrequest &request)
{
    return request.kind == tmsgrequest::choice ? -1 : cautiousanswer(request.buttons);
}

int unanswered(const tmsgrequest &request)
{
    std::fprintf(stderr, "%s\n", request.text.c_str());
    return cautiousanswer(request);
}

int send(const tmsgrequest &request)
{
    return registered ? registered->ask(request) : unanswered(request);
}

tmsgrequest dialogrequest(std::string_view message, tmsgdlgtype type, tmsgdlgbuttons buttons)
{
    tmsgrequest r;
    r.text = std::string(message);
    r.type = type;
    r.buttons = buttons;
    return r;
}

} // namespace

// Buttons are bit flags and results are ordinals, so a cast will not do: mbNo is 2 while mrNo is
// 7. A combination of flags matches no case and gives mrNone.
int buttonresult(tmsgdlgbtn button)
{
    switch (button) {
    case mbYes:
        return mrYes;
    case mbNo:
        return mrNo;
    case mbOK:
        return mrOk;
    case mbCancel:
        return mrCancel;
    case mbAbort:
        return mrAbort;
    case mbRetry:
        return mrRetry;
    case mbIgnore:
        return mrIgnore;
    case mbAll:
        return mrAll;
    case mbNoToAll:
        return mrNoToAll;
    case mbYesToAll:
        return mrYesToAll;
    case mbHelp:
        return mrNone;
    }
    return mrNone;
}

void setasker(tasker *asker)
{
    registered = asker;
}

tasker *asker()
{
    return registered;
}

int tscriptedasker::ask(const tmsgrequest &request)
{
    // Recorded before answering, so a request that finds the list empty is kept too.
    asked_.push_back(request);
    if (answers_.empty())
        return cautiousanswer(request);
    int result = answers_.front();
    answers_.pop_front();
    return result;
}

taskerscope::taskerscope(tasker *asker) : previous_(registered)
{
    registered = asker;
}

// Nested guards must end in reverse order of creation, or one would put back an asker whose own
// scope is over.
taskerscope::~taskerscope()
{
    registered = previous_;
}

int msgdlg(std::string_view message, tmsgdlgtype type, tmsgdlgbuttons buttons, int32_t helpcontext, int x,
           int y, std::string_view helpfile)
{
    tmsgrequest r = dialogrequest(message, type, buttons);
    r.helpcontext = helpcontext;
    r.x = x;
    r.y = y;
    r.helpfile = std::string(helpfile);
    return send(r);
}

int showmsgdlg(std::string_view message, tmsgdlgtype type, tmsgdlgbuttons buttons, int32_t helpcontext)
{
    return msgdlg(message, type, buttons, helpcontext, -1, -1, {});
}

int captionedmsgdlg(std::string_view message, std::string_view caption, tmsgdlgtype type,
                    tmsgdlgbuttons buttons)
{
    tmsgrequest r = dialogrequest(message, type, buttons);
    r.title = std::string(caption);
    return send(r);
}

int showmsg(std::string_view message)
{
    return msgdlg(message, mtCustom, mbOK, 0, -1, -1, {});
}

int stdmsgdlg(std::string_view message, tmsgdlgtype type, tmsgdlgbuttons buttons, int32_t helpcontext)
{
    return showmsgdlg(message, type, buttons, helpcontext);
}

int okmessage(std::string_view message)
{
    return send(dialogrequest(message, mtConfirmation, mbOK));
}

int askchoice(std::string_view message, const std::vector<std::string> &captions, int defaultindex)
{
    tmsgrequest r = dialogrequest(message, mtCustom, mbOKCancel);
    r.kind = tmsgrequest::choice;
    r.captions = captions;
    r.defaultindex = defaultindex;
    const int index = send(r);
    // An asker may return any number: with three captions 0 to 2 pass, and the rest become -1.
    return index >= 0 && index < int(captions.size()) ? index : -1;
}

// Converts in two steps through MIK: byte 0xE0 becomes 0xB0 and then 0xF0, while 0x80 passes the
// first step unchanged and becomes 0xC0 in the second.
int oemmessage(std::string_view message)
{
    // The OEM code page of a Bulgarian system is CP866.
    return okmessage(miktowin(cp866tomik(message)));
}

int plainmessage(std::string_view message)
{
    tmsgrequest r = dialogrequest(message, mtCustom, mbOK);
    r.kind = tmsgrequest::notice;
    return send(r);
}

bool overwriteallowed(const std::string &path)
{
    std::error_code ec;
    if (!std::filesystem::exists(findfile(path), ec))
        return true;
    // Only mrYes allows the overwrite; with no asker registered, mbYesNo is answered mrNo and the
    // result is false.
    return showmsgdlg(std::string("Желаете ли да презапиша файла "_w) + path, mtConfirmation, mbYesNo, 0) == mrYes;
}

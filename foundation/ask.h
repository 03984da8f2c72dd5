// Messages and questions to the user. Engine code asks through the routines
// below; the program registers the localized message dialog at start-up and
// tests register scripted answers, so that no engine code waits for a person.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

enum tmsgdlgtype { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum tmsgdlgbtn : uint16_t {
    mbYes = 1 << 0,
    mbNo = 1 << 1,
    mbOK = 1 << 2,
    mbCancel = 1 << 3,
    mbAbort = 1 << 4,
    mbRetry = 1 << 5,
    mbIgnore = 1 << 6,
    mbAll = 1 << 7,
    mbNoToAll = 1 << 8,
    mbYesToAll = 1 << 9,
    mbHelp = 1 << 10,
};
using tmsgdlgbuttons = uint16_t;

inline constexpr tmsgdlgbuttons mbYesNo = mbYes | mbNo;
inline constexpr tmsgdlgbuttons mbYesNoCancel = mbYes | mbNo | mbCancel;
inline constexpr tmsgdlgbuttons mbOKCancel = mbOK | mbCancel;

enum tmodalresult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10,
};

// The modal result of a button.
int buttonresult(tmsgdlgbtn button);

// One message as it reaches the dialog.
struct tmsgrequest {
    enum tkind {
        dialog, // the localized message dialog: caption by type, Bulgarian buttons
        notice, // the plain notice: the program's title as caption, no icon, one button
        choice, // one of the captions: the result is its index, or -1 when not confirmed
    };
    tkind kind = dialog;
    std::string text; // Windows-1251
    tmsgdlgtype type = mtCustom;
    tmsgdlgbuttons buttons = mbOK;
    int32_t helpcontext = 0;
    int x = -1; // left edge, or -1 to centre
    int y = -1;
    std::string helpfile;
    // A choice: the captions in order (Windows-1251) and the one selected at first.
    std::vector<std::string> captions;
    int defaultindex = 0;
    // A dialog's own caption (Windows-1251); empty for the caption of its type.
    std::string title;
};

class tasker
{
  public:
    virtual ~tasker() = default;
    // Shows the message and returns the modal result of the button pressed.
    virtual int ask(const tmsgrequest &request) = 0;
};

// Registered at start-up (not owned). Without one, messages go to the
// standard error stream and questions get the most cautious answer the
// buttons allow (Cancel, then No, then OK); a choice gets -1.
void setasker(tasker *asker);
tasker *asker();

// Answers from a list, for tests: every request is kept; an exhausted list
// answers like the missing asker.
class tscriptedasker : public tasker
{
  public:
    explicit tscriptedasker(std::vector<int> answers = {}) : answers_(answers.begin(), answers.end()) {}
    int ask(const tmsgrequest &request) override;
    void answer(int result) { answers_.push_back(result); }
    const std::vector<tmsgrequest> &asked() const { return asked_; }
    void clear() { asked_.clear(); }

  private:
    std::deque<int> answers_;
    std::vector<tmsgrequest> asked_;
};

// Registers an asker for the lifetime of the guard and puts the earlier one back.
class taskerscope
{
  public:
    explicit taskerscope(tasker *asker);
    ~taskerscope();
    taskerscope(const taskerscope &) = delete;
    taskerscope &operator=(const taskerscope &) = delete;

  private:
    tasker *previous_;
};

// The localized message dialog: x, y >= 0 place its left and top edges,
// negative ones centre it on the screen.
int msgdlg(std::string_view message, tmsgdlgtype type, tmsgdlgbuttons buttons, int32_t helpcontext, int x,
           int y, std::string_view helpfile);
// The question routine: compare the answer with mrYes.
int showmsgdlg(std::string_view message, tmsgdlgtype type, tmsgdlgbuttons buttons, int32_t helpcontext);
// A question under a caption of its own instead of the one of its type.
int captionedmsgdlg(std::string_view message, std::string_view caption, tmsgdlgtype type,
                    tmsgdlgbuttons buttons);
// The plain notice of most subsystems: "Съобщение" with "Добре".
int showmsg(std::string_view message);
// The same dialog at its default place; the program has one message dialog,
// so its captions are the localized ones too.
int stdmsgdlg(std::string_view message, tmsgdlgtype type, tmsgdlgbuttons buttons, int32_t helpcontext);

// One-line message boxes: a confirmation with OK alone.
int okmessage(std::string_view message);
inline int confirmok(std::string_view message)
{
    return okmessage(message);
}
// The index of the caption the user chose, or -1 when the choice was not
// confirmed (also for an answer that names no caption).
int askchoice(std::string_view message, const std::vector<std::string> &captions, int defaultindex);

// A text in the DOS code page of older data files.
int oemmessage(std::string_view message);
// No icon, the program's title as caption, OK alone.
int plainmessage(std::string_view message);

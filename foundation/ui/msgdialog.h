// The program's one message dialog: QMessageBox with the Bulgarian captions
// and buttons, answering the engine's questions (foundation/ask.h).
#pragma once

#include "foundation/ask.h"

#include <QMessageBox>
#include <memory>

// The dialog of a request, captioned, labelled and placed, not yet shown.
std::unique_ptr<QMessageBox> createmsgdlg(const tmsgrequest &request);
// The modal result of a button of such a dialog (mrNone for none).
int msgdlgresult(const QMessageBox &box, const QAbstractButton *button);

class tqtasker : public tasker
{
  public:
    // Shown modally on top of every window, the progress windows out of sight
    // meanwhile; the mouse pointer comes back to where it was.
    int ask(const tmsgrequest &request) override;
};

// Registers the program's message dialog for the engine.
void installmsgdlg();

// The system's default sound.
void okbeep();

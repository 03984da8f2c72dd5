// The handler of unhandled run-time errors: an exception that nobody caught,
// std::terminate and the fatal signals show the error, append its line to
// "Jorb.err" in the user's data folder and end the program with the error's code.
// Before it, the net of the event loop: an error that a command let through
// is shown and the program goes on.
#pragma once

#include <QApplication>

#include <exception>
#include <string>

// The run-time code of an exception: 203 out of memory, 201 range, 215
// overflow, 213 collection error, 217 any other.
int runtimeerrorcode(std::exception_ptr error);
// Shows "Runtime error " with the code's text, logs it and ends the process
// with the code (never 0).
[[noreturn]] void runtimeerrorexit(int code);
// Installs the std::terminate handler and the handlers of SIGSEGV, SIGBUS,
// SIGILL, SIGFPE and SIGABRT. Call early in main(); the log's folder is
// made then, since a signal handler cannot.
void installruntimeerrorhandler();

// The user's words for an error a command raised (Windows-1251): the engine's
// own English texts in Bulgarian, any other text as it is.
std::string commanderrortext(std::exception_ptr error);

// The program's application object: an exception that an event handler lets
// through is shown once (commanderrortext) and the event is taken as
// unhandled, so that the event loop and every open window go on. Only
// exceptions are caught here; the fatal signals still end the program.
class tguardedapplication : public QApplication
{
  public:
    tguardedapplication(int &argc, char **argv) : QApplication(argc, argv) {}
    bool notify(QObject *receiver, QEvent *event) override;
};

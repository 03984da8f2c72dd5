// The handler of unhandled run-time errors: an exception that nobody caught,
// std::terminate and the fatal signals show the error, append its line to
// "Jorb.err" in the program folder and end the program with the error's code.
#pragma once

#include <exception>

// The run-time code of an exception: 203 out of memory, 201 range, 215
// overflow, 213 collection error, 217 any other.
int runtimeerrorcode(std::exception_ptr error);
// Shows "Runtime error " with the code's text, logs it and ends the process
// with the code (never 0).
[[noreturn]] void runtimeerrorexit(int code);
// Installs the std::terminate handler and the handlers of SIGSEGV, SIGBUS,
// SIGILL, SIGFPE and SIGABRT. Call early in main(); the program folder must
// be known by then.
void installruntimeerrorhandler();

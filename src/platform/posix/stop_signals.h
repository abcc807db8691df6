// Stop signals: SIGTERM, SIGINT and SIGHUP turned into something a poll() can wait for, process-wide.
#pragma once

#include <sys/types.h>

namespace charveil::platform {

// Installs the handlers of the three signals that ask the program to stop: each writes its number into a
// pipe (the self-pipe way, safe in a signal handler), whose read end StopSignalFd() wakes a poll. main calls
// it before anything else, so that a signal in the first moments is not lost to the default action. False
// when the handlers could not be installed (the signals then end the program at once); a second call does
// nothing and returns the first one's result.
bool InstallStopSignals();

// The pipe's read end; -1 while the handlers are not installed.
int StopSignalFd();
// The first signal that has arrived since the last call (0 for none); never blocks.
int TakeStopSignal();

// Runs `run`, which forks a child process that stands in for the program while it waits for it (a dialog
// shown from a child, as SDL does), so that the child never outlives a stop: the child is put in a process
// group of its own, dies with the program (PR_SET_PDEATHSIG) and takes the three signals' default
// action, and a stop signal that arrives while `run` waits kills that group, so `run` returns. Does not run
// `run` at all once a stop was asked for.
void RunWithStoppableChild(void (*run)(void* context), void* context);

}  // namespace charveil::platform

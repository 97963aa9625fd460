// The process's exit codes, as every mode gives them: the command line's
// (main/) and the front ends' own. Besides these a run ends with the
// program's code (N after its run-time error N) or with 128 + S when signal
// S ended it.
#pragma once

namespace host {

// Bad options or script; nothing was run.
inline constexpr int kExitUsage = 2;
// --read: a file was refused (not one the form can have written, or not
// readable); the others were read all the same.
inline constexpr int kExitRefused = 1;
// Out of memory, or an exception nothing else caught.
inline constexpr int kExitInternal = 123;
// A script ended while the program still ran. No run-time error of the
// program has this number.
inline constexpr int kExitScriptEnded = 124;
// An output asked for could not be written. Like 124, no error number of DOS
// or of the run-time library has it.
inline constexpr int kExitOutputFailed = 125;
// The window was closed while the program ran: it is stopped where it is and
// its files are not written. As for an interrupt from the terminal, whose
// SIGINT (128 + 2) SDL turns into the same close request.
inline constexpr int kExitWindowClosed = 130;

}  // namespace host

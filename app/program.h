// The program: start-up, the form's main loop and the ways out.
#pragma once

// The program's main block. Ends through pc::Halt (exit code 0) or a
// run-time error; never returns.
void ProgramMain();
void PollKeyboard();

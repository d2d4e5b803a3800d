#pragma once

// Ctrl+C and SIGTERM: the signal is only noted here; the renderer looks at
// the note between blocks, stops, removes what it had not finished and ends
// with 128 plus the signal's number.

namespace zorvath::render::interruption
{
// Notes SIGINT and SIGTERM from now on, instead of ending the process at
// once; on POSIX also keeps a closed pipe on stdout from ending it (the
// write then fails and is reported). Call once, before any thread starts.
void catchsignals();
// Keeps the two signals away from the calling thread, so that the one that
// waits for the workers receives them. Called by each worker thread.
void ignoreinthisthread();

// The signal that came, or 0.
int received();
// Notes `signal` as if it had come (tests, and the handler).
void raise (int signal);
// Forgets it again (tests).
void clear();
} // namespace zorvath::render::interruption

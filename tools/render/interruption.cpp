#include "tools/render/interruption.h"

#include <atomic>
#include <csignal>

#if ! defined(_WIN32)
#    include <pthread.h>
#    include <signal.h>
#endif

namespace zorvath::render::interruption
{
namespace
{
// Lock-free, so that the handler may write it.
std::atomic<int> signalled { 0 };
static_assert (std::atomic<int>::is_always_lock_free);

void note (int signal)
{
    signalled.store (signal);
}
} // namespace

void catchsignals()
{
#if defined(_WIN32)
    std::signal (SIGINT, note);
    std::signal (SIGTERM, note);
#else
    // Without SA_RESTART: a read of standard input that waits for a pipe
    // returns, so that the signal is seen there too.
    struct sigaction action = {};
    action.sa_handler = note;
    sigemptyset (&action.sa_mask);
    action.sa_flags = 0;
    sigaction (SIGINT, &action, nullptr);
    sigaction (SIGTERM, &action, nullptr);
    std::signal (SIGPIPE, SIG_IGN);
#endif
}

void ignoreinthisthread()
{
#if ! defined(_WIN32)
    sigset_t set;
    sigemptyset (&set);
    sigaddset (&set, SIGINT);
    sigaddset (&set, SIGTERM);
    pthread_sigmask (SIG_BLOCK, &set, nullptr);
#endif
}

int received()
{
    return signalled.load();
}

void raise (int signal)
{
    note (signal);
}

void clear()
{
    signalled.store (0);
}
} // namespace zorvath::render::interruption

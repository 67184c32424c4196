/* SPDX-License-Identifier: MIT */
/* What an interrupt of the rules floor removes, and the handlers of the
 * signals that end a run, set up as the program sets them up. */
#ifndef FLOOR_SIGNALS_H
#define FLOOR_SIGNALS_H

#include <signal.h>
#include <string.h>
#include <unistd.h>

/* What an interrupt removes: set and cleared with every signal blocked. */
static char temporary[64];
static volatile sig_atomic_t temporary_made, lock_made;
static sigset_t unblocked;

static void on_interrupt(int sig)
{
    (void)sig;
    if (temporary_made)
        unlink(temporary);
    if (lock_made)
        unlink("zyl.hi.lock");
    _exit(255);
}

static void block(void)
{
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &unblocked);
}

static void unblock(void)
{
    sigprocmask(SIG_SETMASK, &unblocked, NULL);
}

/* Catches every signal that ends a process, unless it is ignored. */
static void install_handlers(void)
{
    static const int ending[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                                 SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL, SIGPWR,  SIGSTKFLT};
    struct sigaction action, before;
    size_t i;
    int sig;
    memset(&action, 0, sizeof action);
    action.sa_handler = on_interrupt;
    sigfillset(&action.sa_mask);
    block();
    for (i = 0; i < sizeof ending / sizeof ending[0]; ++i)
        if (sigaction(ending[i], &action, &before) == 0 && before.sa_handler != SIG_DFL)
            sigaction(ending[i], &before, NULL);
    for (sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        if (sigaction(sig, &action, &before) == 0 && before.sa_handler != SIG_DFL)
            sigaction(sig, &before, NULL);
    unblock();
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
}

#endif

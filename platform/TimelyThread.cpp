/*
 * Asks the kernel for finer timer wake-ups and real-time scheduling for the calling thread.
 */
#include "platform/TimelyThread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>

void EnterTimelyThread() {
    // The slack is 1 ns, because 0 would restore the default.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    sched_param Param{};
    Param.sched_priority = sched_get_priority_min(SCHED_FIFO);
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &Param);
}

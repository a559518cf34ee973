/*
 * Draws a cookie on first use, keeps it in a static, and accepts a stamp only when it is complete
 * and carries that cookie.
 */
#include "platform/ArrivalStamp.h"

#include <sys/random.h>

uint64_t ArrivalStampCookie() {
    static const uint64_t Cookie = [] {
        uint64_t Value = 0;
        while (Value == 0)
            if (getrandom(&Value, sizeof Value, 0) != sizeof Value)
                Value = 0;
        return Value;
    }();
    return Cookie;
}

uint64_t ArrivalStampTime(const lb_arrival_stamp& Front, size_t Read) {
    if (Read < sizeof Front || Front.cookie != ArrivalStampCookie())
        return 0;
    return Front.ns;
}

#!/usr/bin/env python3
"""Writes the modelled LTE downlink trace examples/lte-model.down:
    python3 examples/make-lte-trace.py > examples/lte-model.down
The same file comes out every time (fixed seed); its notes say what it is.
"""
import math
import random
import statistics

SEED = 24
PERIOD_MS = 30000
SLOT_MS = 100  # the modelled rate changes every 100 ms
PACKET_BITS = 1500 * 8
MEDIAN_BPS = 12.74e6
LOG_SPREAD = 0.5
CORRELATION = 0.9
MIN_BPS, MAX_BPS = 0.5e6, 60e6
OUTAGE_MS = (20000, 21000)

NOTES = f"""\
A modelled LTE downlink, {PERIOD_MS // 1000} s played in a loop, as a delivery-opportunity
trace: one line per opportunity, the millisecond at which one 1500-byte packet
may leave; the last time is the period. Limits incoming traffic (.down).
Lines starting with # are notes; strip them (grep -v '^#') for tools that do
not skip comments. Made by examples/make-lte-trace.py.

This is a model, not a measurement. Its one published figure is the median:
Huang et al., "A Close Examination of Performance and Power Characteristics
of 4G LTE Networks", MobiSys 2012, report a median LTE downlink throughput of
12.74 Mbit/s over the users of their 4GTest tool (quoted from memory of the
paper's abstract when this file was made; check it there before relying on
it). The rates are scaled so that the median of the trace's per-second rates
is that figure.

Assumed, not measured: the log of the rate follows a first-order
autoregression, one value per {SLOT_MS} ms slot, with a spread of {LOG_SPREAD} (one
standard deviation is x1.65 or x0.61 of the median) and a correlation of
{CORRELATION} between neighbouring slots (changes over about a second), kept within
{MIN_BPS / 1e6:g} to {MAX_BPS / 1e6:g} Mbit/s before scaling; one outage from {OUTAGE_MS[0]} to {OUTAGE_MS[1]} ms, for
what applications do when the link stops. Seed {SEED}."""


def slot_rates(random_source):
    log_median = math.log(MEDIAN_BPS)
    innovation = LOG_SPREAD * math.sqrt(1 - CORRELATION**2)
    level = 0.0
    rates = []
    for slot in range(PERIOD_MS // SLOT_MS):
        level = CORRELATION * level + random_source.gauss(0, innovation)
        start = slot * SLOT_MS
        outage = OUTAGE_MS[0] <= start < OUTAGE_MS[1]
        rates.append(0.0 if outage else min(MAX_BPS, max(MIN_BPS, math.exp(log_median + level))))
    return rates


def scaled_to_median(rates):
    slots_per_second = 1000 // SLOT_MS
    seconds = [statistics.mean(rates[i:i + slots_per_second])
               for i in range(0, len(rates), slots_per_second)]
    scale = MEDIAN_BPS / statistics.median(seconds)
    return [rate * scale for rate in rates]


def opportunities(rates):
    credit = 0.0
    times = []
    for slot, rate in enumerate(rates):
        for ms in range(slot * SLOT_MS, (slot + 1) * SLOT_MS):
            credit += rate / 1000 / PACKET_BITS
            while credit >= 1:
                times.append(ms)
                credit -= 1
    times.append(PERIOD_MS)  # the period; it falls on the next pass's first millisecond
    return times


def main():
    times = opportunities(scaled_to_median(slot_rates(random.Random(SEED))))
    per_second = [0] * (PERIOD_MS // 1000)
    for time in times:
        per_second[(time % PERIOD_MS) // 1000] += PACKET_BITS
    result = (f"Result: {len(times)} opportunities; per-second rates median "
              f"{statistics.median(per_second) / 1e6:.2f}, mean {statistics.mean(per_second) / 1e6:.2f}, "
              f"lowest {min(per_second) / 1e6:.2f}, highest {max(per_second) / 1e6:.2f} Mbit/s.")
    for line in (NOTES + "\n\n" + result).splitlines():
        print(f"# {line}".rstrip())
    for time in times:
        print(time)


if __name__ == "__main__":
    main()

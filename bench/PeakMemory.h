// PeakMemory: the largest resident set the benchmark's process has had so far, as the kernel counts it.
#pragma once

#include <sys/resource.h>

inline long peakResidentKb()
{
    rusage usage = {};
    return getrusage(RUSAGE_SELF, &usage) == 0 ? usage.ru_maxrss : -1;
}

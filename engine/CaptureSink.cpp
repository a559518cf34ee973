/*
 * Holds the two sink pointers, both null until a simulation sets them.
 */
#include "engine/CaptureSink.h"

TCaptureSink* BeforeWriter = nullptr;
TCaptureSink* AfterWriter = nullptr;

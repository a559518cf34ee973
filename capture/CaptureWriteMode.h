#pragma once
// How a capture file is opened; the values are the items of the session write
// mode list, in order.
#include <cstdint>

enum TCaptureWriteMode : uint8_t {
    cwmOverwrite = 0, // empty the file, or create it
    cwmAppend = 1,    // add frames after the last byte of a capture already there
    cwmRename = 2,    // leave an existing file alone and write to the next free "name-0001.ext"
};

#pragma once
// The lines of a trace file, read with bounded memory: a line longer than
// MaxTraceLineLength or a file of more than MaxTraceLines lines is refused
// before it is held. Blank lines and # comments are skipped; the text handed
// out has its blanks and line end trimmed, the first line also a UTF-8 byte
// order mark. Fail raises ETraceError naming the
// line last handed out, or the line after the file's end once it is reached.
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

class TTraceLines {
public:
    explicit TTraceLines(std::istream& Stream) : FStream(Stream) {}

    // False at the end of the file.
    bool Next(std::string_view& Line);
    uint64_t Number() const { return FNumber; }
    [[noreturn]] void Fail(const std::string& Reason) const;

private:
    // False at the end of the file; fills FLine with the raw line.
    bool ReadRaw();

    std::istream& FStream;
    std::string FLine;
    uint64_t FNumber = 0;
    bool FEnded = false;
    bool FPastEnd = false;
};

// Raises ETraceError "line Number: Reason".
[[noreturn]] void FailTraceLine(uint64_t Number, const std::string& Reason);

// Trims blanks (spaces, tabs, line ends) from both ends.
std::string_view TrimBlanks(std::string_view Text);

// A whole number written with decimal digits only, at most Max; false when
// the text is anything else.
bool ParseWhole(std::string_view Text, uint64_t Max, uint64_t& Value);

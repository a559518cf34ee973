/*
 * Takes characters straight from the stream buffer, so the line and length limits apply before a
 * line is stored in full. Next filters and trims these raw lines, while the free functions parse
 * numbers and build the error text.
 */
#include "scenario/TraceLines.h"

#include "scenario/TraceReader.h"

#include <charconv>

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char Char) {
    return Char == ' ' || Char == '\t' || Char == '\r' || Char == '\n';
}

} // namespace

std::string_view TrimBlanks(std::string_view Text) {
    while (!Text.empty() && IsBlank(Text.front()))
        Text.remove_prefix(1);
    while (!Text.empty() && IsBlank(Text.back()))
        Text.remove_suffix(1);
    return Text;
}

bool ParseWhole(std::string_view Text, uint64_t Max, uint64_t& Value) {
    if (Text.empty() || Text.front() < '0' || Text.front() > '9')
        return false;
    uint64_t Parsed = 0;
    const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Parsed);
    // Rejects overflow and trailing text such as "12x"; Value is left untouched on failure.
    if (Error != std::errc() || End != Text.data() + Text.size() || Parsed > Max)
        return false;
    Value = Parsed;
    return true;
}

bool TTraceLines::ReadRaw() {
    FLine.clear();
    bool Any = false;
    std::streambuf* Buffer = FStream.rdbuf();
    while (!FEnded) {
        const int Char = Buffer ? Buffer->sbumpc() : std::char_traits<char>::eof();
        if (Char == std::char_traits<char>::eof()) {
            FEnded = true;
            break;
        }
        // A line counts from its first character, so a last line without a line end is counted,
        // while a final line end starts no further line.
        if (!Any) {
            Any = true;
            if (++FNumber > MaxTraceLines)
                Fail("more than " + std::to_string(MaxTraceLines) + " lines");
        }
        if (Char == '\n')
            return true;
        // The line end was tested before this, so a line of exactly the maximum length passes; a
        // carriage return counts towards it.
        if (FLine.size() == MaxTraceLineLength)
            Fail("longer than " + std::to_string(MaxTraceLineLength) + " characters");
        FLine.push_back(static_cast<char>(Char));
    }
    if (Any)
        return true;
    // Further calls at the end leave the number as it is.
    if (!FPastEnd) {
        FPastEnd = true;
        ++FNumber; // the line after the last, where a missing row was expected
    }
    return false;
}

bool TTraceLines::Next(std::string_view& Line) {
    while (ReadRaw()) {
        // Spreadsheets put a byte order mark before the first row of their CSV files.
        if (FNumber == 1 && FLine.starts_with(ByteOrderMark))
            FLine.erase(0, ByteOrderMark.size());
        const std::string_view Text = TrimBlanks(FLine);
        if (Text.empty() || Text.front() == '#')
            continue;
        // The view points into FLine, so it holds only until the next call.
        Line = Text;
        return true;
    }
    return false;
}

void TTraceLines::Fail(const std::string& Reason) const {
    FailTraceLine(FNumber, Reason);
}

void FailTraceLine(uint64_t Number, const std::string& Reason) {
    throw ETraceError("line " + std::to_string(Number) + ": " + Reason);
}

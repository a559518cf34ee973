// Choosing the trace reader for a file the user picked.
#include "scenario/TraceLines.h"
#include "scenario/TraceReader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

namespace {

std::string LowerExtension(const std::filesystem::path& Path) {
    std::string Extension = Path.extension().string();
    std::transform(Extension.begin(), Extension.end(), Extension.begin(),
                   [](unsigned char Char) { return static_cast<char>(std::tolower(Char)); });
    return Extension;
}

// Whether the first row holds a comma; the stream is rewound after the look.
bool FirstRowHasComma(std::istream& Stream) {
    bool Comma = false;
    try {
        TTraceLines Lines(Stream);
        std::string_view Line;
        Comma = Lines.Next(Line) && Line.find(',') != std::string_view::npos;
    } catch (const ETraceError&) {
        // The reader chosen below finds the same fault and reports it.
    }
    Stream.clear();
    Stream.seekg(0);
    return Comma;
}

TTrafficDirection DirectionOfName(const std::string& Extension) {
    if (Extension == ".up")
        return tdOutgoing;
    if (Extension == ".down")
        return tdIncoming;
    return tdBoth;
}

} // namespace

TScenario ReadTraceFile(const std::filesystem::path& Path,
                        std::optional<TTrafficDirection> Direction) {
    std::error_code Error;
    if (std::filesystem::is_directory(Path, Error))
        throw ETraceError("Cannot open file \"" + Path.string() + "\". " + std::strerror(EISDIR));
    std::ifstream Stream(Path, std::ios::binary);
    if (!Stream)
        throw ETraceError("Cannot open file \"" + Path.string() + "\". " + std::strerror(errno));
    const std::string Extension = LowerExtension(Path);
    if (Extension == ".csv" || FirstRowHasComma(Stream))
        return ReadCsvTrace(Stream);
    return ReadOpportunityTrace(Stream, Direction.value_or(DirectionOfName(Extension)));
}

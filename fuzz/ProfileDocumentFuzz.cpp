// Profile documents of any content, as a hand-edited or damaged file gives
// them. A refused document raises one of the three exceptions whose texts the
// user is shown; nothing else may escape. An accepted one is written out and
// read again: the program must accept what it writes, and the values must
// come back the same, which the second writing shows byte for byte.
#include "common/Exceptions.h"
#include "fuzz/FuzzCheck.h"
#include "persistence/ProfileReader.h"
#include "persistence/ProfileWriter.h"
#include "rules/ShapingRate.h"

#include <QByteArray>
#include <cstdint>
#include <optional>

namespace {

std::optional<TProfileValues> Read(const QByteArray& Bytes) {
    try {
        return ReadProfileDocument(Bytes);
    } catch (const EProfileError&) {
    } catch (const EShapingRateFormat&) {
    } catch (const EArgumentException&) {
    }
    return std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const QByteArray Bytes(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
    const std::optional<TProfileValues> Values = Read(Bytes);
    if (!Values)
        return 0;
    if (Values->General && Values->General->Rates) {
        const TShapingRateTable& Rates = *Values->General->Rates;
        FUZZ_CHECK(!Rates.empty() && Rates.back().IsUnlimited());
    }
    const QByteArray Written = WriteProfileDocument(*Values);
    const std::optional<TProfileValues> Again = Read(Written);
    FUZZ_CHECK(Again.has_value());
    FUZZ_CHECK(WriteProfileDocument(*Again) == Written);
    return 0;
}

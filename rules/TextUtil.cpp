/*
 * Trims text and converts it to int without using the locale; StrToInt puts an exception on top of
 * TryStrToInt.
 */
#include "rules/TextUtil.h"

#include "common/Exceptions.h"

#include <charconv>

namespace TextUtil {

std::string_view Trim(std::string_view Text) {
    // The cast keeps bytes from 128 up, as in UTF-8 text, from counting as negative and being
    // trimmed.
    while (!Text.empty() && static_cast<unsigned char>(Text.front()) <= ' ')
        Text.remove_prefix(1);
    while (!Text.empty() && static_cast<unsigned char>(Text.back()) <= ' ')
        Text.remove_suffix(1);
    return Text;
}

bool TryStrToInt(std::string_view Text, int& Value) {
    Text = Trim(Text);
    // from_chars accepts a minus but no plus, so the plus is taken off here; without the second
    // test +-5 would pass as -5.
    if (!Text.empty() && Text.front() == '+') {
        Text.remove_prefix(1);
        if (!Text.empty() && Text.front() == '-')
            return false;
    }
    if (Text.empty())
        return false;
    const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
    // Both tests are needed: 12a stops at the letter without an error, and 99999999999 is read to
    // its end but is out of range.
    return Error == std::errc() && End == Text.data() + Text.size();
}

int StrToInt(std::string_view Text) {
    int Value;
    if (!TryStrToInt(Text, Value))
        throw EArgumentException("'" + std::string(Text) + "' is not a valid integer value");
    return Value;
}

} // namespace TextUtil

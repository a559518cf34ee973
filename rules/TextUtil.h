#pragma once
// Small text helpers for the parsers of user-typed lists and rates.
#include <string>
#include <string_view>

namespace TextUtil {

// Without leading and trailing blanks and control characters.
std::string_view Trim(std::string_view Text);

// An optional sign and decimal digits, blanks around them allowed, within the
// signed 32-bit range. Raises EArgumentException "'<text>' is not a valid
// integer value" otherwise.
int StrToInt(std::string_view Text);

// The same conversion without raising.
bool TryStrToInt(std::string_view Text, int& Value);

} // namespace TextUtil

/*
 * Renders a signed 128-bit integer with a decimal scale as exact text. It takes the value's
 * unsigned magnitude, peels off its base-10 digits, reverses them, and then places the point,
 * leading zeros or trailing zeros according to the sign of the scale.
 */
#include "arrow/decimal_text.hpp"

#include <algorithm>

namespace vantrel::arrow {

Result<std::string> decimal128_to_string(__int128 value, std::int32_t scale) {
    if (scale > kMaxDecimalTextScale || scale < -kMaxDecimalTextScale) {
        return fail("decimal scale " + std::to_string(scale) + " is too large to write as text");
    }
    // The magnitude is taken as unsigned so that the most negative value has one too.
    unsigned __int128 magnitude = value < 0 ? -static_cast<unsigned __int128>(value) : static_cast<unsigned __int128>(value);
    std::string digits;
    do {
        digits.push_back(static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    std::reverse(digits.begin(), digits.end());

    std::string text = value < 0 ? "-" : "";
    if (scale <= 0) {
        text += digits;
        // Zero stays a single digit under a negative scale: 0 with scale -2 is "0", while 12 with
        // scale -2 is "1200".
        if (scale < 0 && digits != "0") {
            text.append(static_cast<size_t>(-static_cast<std::int64_t>(scale)), '0');
        }
        return text;
    }
    const size_t fraction = static_cast<size_t>(scale);
    if (digits.size() > fraction) {
        text.append(digits, 0, digits.size() - fraction);
        text += '.';
        text.append(digits, digits.size() - fraction, fraction);
    } else {
        text += "0.";
        // Leading zeros fill the gap between the point and the digits: 7 with scale 3 gives
        // "0.007".
        text.append(fraction - digits.size(), '0');
        text += digits;
    }
    return text;
}

}  // namespace vantrel::arrow

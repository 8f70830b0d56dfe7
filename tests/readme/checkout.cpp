// SPDX-License-Identifier: Apache-2.0 OR MIT
// The C++ headers from the source tree, at their oldest standard (C++17).
#include <string>

#include "zandi.hpp"
#include "zandi_codes.hpp"

int main() {
    zandi::StandardCodec dvb(zandi::codes::dvb());
    std::vector<std::uint8_t> word = dvb.encode(std::vector<std::uint8_t>(188, 1));
    word[0] ^= 1;
    return dvb.decode(word).corrected() && std::string(zandiGetLibVersion()->versionText) == ZANDI_VERSION_TEXT ? 0
                                                                                                                : 1;
}

// `zanrs bench`: encoding and decoding speed of a code on data in memory.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "container.hpp"

namespace zanrs {

// Encodes `bytes` of pseudo-random data and decodes it clean, with t/2 and
// with t errors per codeword, with both decoders; prints one line a case.
void bench(const Parameters& code, std::uint64_t bytes, std::ostream& out);

}  // namespace zanrs

// SPDX-License-Identifier: Apache-2.0 OR MIT
// The Reed-Solomon code of a protected file, behind one small interface:
// message -> codeword, and word + erasures -> result. Each thread makes its
// own codec (codecs keep work buffers).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "format.hpp"
#include "zandi.hpp"

namespace zanrs {

class CodewordCodec {
public:
    virtual ~CodewordCodec() = default;
    // codeword (n symbols) = message (k symbols) followed by the parity.
    virtual void encode(zandi::span<const std::uint8_t> message, zandi::span<std::uint8_t> codeword) = 0;
    // Corrects `word` in place, or reports it uncorrectable and leaves it.
    // maxErrors < 0 selects the bounded-distance radius.
    virtual zandi::DecodeResult decode(zandi::span<std::uint8_t> word, zandi::span<const std::int32_t> erasures,
                                       int maxErrors) = 0;
};

// Empty when codecs can be made for `code`, else why not.
std::string checkCode(const CodeSpec& code);

// A codec for a code that checkCode accepts.
std::unique_ptr<CodewordCodec> makeCodec(const CodeSpec& code);

}  // namespace zanrs

// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "codeword_codec.hpp"

#include <cstdio>

#include "zandi_codes.hpp"

namespace zanrs {
namespace {

// The codes the library's encoder and decoder build: roots alpha^(fcr + i),
// symbols in the conventional basis.
class LibraryCodec final : public CodewordCodec {
public:
    // The encoder's code holds the field, which the decoder then shares.
    LibraryCodec(const zandi::Field& field, const CodeSpec& code)
        : encoder_(zandi::Code(field, code.n, code.k, zandi::FirstRootExponent{code.firstRootExponent})),
          decoder_(encoder_.code()) {}

    void encode(zandi::span<const std::uint8_t> message, zandi::span<std::uint8_t> codeword) override {
        encoder_.encode(message, codeword);
    }
    zandi::DecodeResult decode(zandi::span<std::uint8_t> word, zandi::span<const std::int32_t> erasures,
                               int maxErrors) override {
        return decoder_.decode(word, erasures, maxErrors < 0 ? zandi::Decoder::boundedDistance : maxErrors);
    }

private:
    zandi::Encoder encoder_;
    zandi::Decoder decoder_;
};

// Codes with a root step other than 1 or symbols in the dual basis, as
// other systems state them: the code is computed in the field where
// alpha^step is the primitive element, with every symbol mapped there and
// back (zandi_codes.hpp).
class StandardCodeCodec final : public CodewordCodec {
public:
    explicit StandardCodeCodec(const zandi::CodeSpec& description) : codec_(description) {}

    void encode(zandi::span<const std::uint8_t> message, zandi::span<std::uint8_t> codeword) override {
        codec_.encode(message, codeword);
    }
    zandi::DecodeResult decode(zandi::span<std::uint8_t> word, zandi::span<const std::int32_t> erasures,
                               int maxErrors) override {
        return codec_.decode(word, erasures, maxErrors < 0 ? zandi::Decoder::boundedDistance : maxErrors);
    }

private:
    zandi::StandardCodec codec_;
};

// The library's own codes are the root-step-1, conventional-basis ones,
// with alpha the field's smallest primitive element; every other code goes
// through the symbol maps.
bool libraryCode(const CodeSpec& code) { return code.rootStep == 1 && code.basis == Basis::conventional; }

zandi::CodeSpec standardSpec(const CodeSpec& code) {
    zandi::CodeSpec s{code.polynomial, code.n, code.k};
    s.firstRootExponent = static_cast<unsigned>(code.firstRootExponent);
    s.rootStep = static_cast<unsigned>(code.rootStep);
    s.basis = code.basis == Basis::dual ? zandi::SymbolBasis::dual : zandi::SymbolBasis::conventional;
    return s;
}

std::string hex(unsigned v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", v);
    return text;
}

}  // namespace

std::string checkCode(const CodeSpec& code) {
    std::string why = checkCodeRanges(code);
    if (!why.empty()) return why;
    if (!libraryCode(code)) {
        try {
            const zandi::StandardCodec probe(standardSpec(code));
        } catch (const zandi::Error& e) {
            return std::string("no such code: ") + e.what();
        }
        return {};
    }
    std::error_code ec;
    const zandi::Field field = zandi::Field::create(code.polynomial, ec);
    if (ec) return "the field polynomial " + hex(code.polynomial) + " is not primitive";
    return {};
}

std::unique_ptr<CodewordCodec> makeCodec(const CodeSpec& code) {
    if (!libraryCode(code)) return std::make_unique<StandardCodeCodec>(standardSpec(code));
    return std::make_unique<LibraryCodec>(zandi::Field(code.polynomial), code);
}

}  // namespace zanrs

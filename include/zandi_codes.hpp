// SPDX-License-Identifier: Apache-2.0 OR MIT
// zandi_codes.hpp — Reed–Solomon codes as other systems state them, over the
// C++ layer of zandi.hpp (C++17 or later, header-only, no export of its own).
//
//   zandi::CodeSpec       a code as a standard or another library states it:
//                         field polynomial, n, k, first root as an exponent,
//                         root step, symbol basis
//   zandi::StandardCodec  encodes and decodes that code in its own symbols
//   zandi::FieldMap       the field isomorphism behind a root step
//   zandi::codes          presets: CCSDS, DVB, ATSC, QR, Data Matrix
//
// The generator convention is libfec's (init_rs_char(symsize, gfpoly, fcr,
// prim, nroots, pad)): with alpha = x in GF(2)[x]/(polynomial) and
// beta = alpha^rootStep, the generator is
//
//     g(x) = prod_{i=0}^{n-k-1} (x - beta^(firstRootExponent + i)),
//
// so rootStep is libfec's prim, firstRootExponent its fcr, n - k its nroots
// and 2^m - 1 - n its pad. A codeword is sent highest power first: symbol 0
// is the coefficient of x^(n-1), the message fills symbols 0 .. k-1.
//
// How a root step is reached with zandi's consecutive-root codes: when
// gcd(rootStep, 2^m - 1) = 1, beta is primitive and its minimal polynomial
// Q defines a field in which beta is the element x = 2, that field's
// smallest primitive element. The isomorphism phi, beta -> 2, carries the
// standard code onto the zandi code over Q with first root 2^fcr; phi is
// GF(2)-linear, so an error e in the standard's symbols becomes the error
// phi(e) and back. Each direction is a 256-entry table, composed with the
// CCSDS dual-basis conversion where the code sends dual-basis symbols. A
// root step that shares a factor with 2^m - 1 makes beta non-primitive: such
// a code is refused (Status::badArgument), never silently replaced.
//
// Ownership: a StandardCodec owns its field, encoder, decoder and tables;
// it is movable, not copyable, and needs nothing else to stay alive. Like an
// Encoder or Decoder it keeps work buffers: one per thread.
#ifndef ZANDI_CODES_HPP
#define ZANDI_CODES_HPP

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "zandi.hpp"

namespace zandi {

enum class SymbolBasis {
    conventional,  // bit i is the coefficient of alpha^i
    dual,          // the CCSDS dual basis (polynomial 0x187 only; see ccsdsDualBasis)
};

// A code as other systems state it. Name the fields when you fill one in
// (C++20): CodeSpec{.polynomial = 0x11D, .n = 255, .k = 239,
// .firstRootExponent = 1, .rootStep = 7}.
struct CodeSpec {
    // The field polynomial as a mask including x^m (0x187, 0x11D).
    unsigned polynomial = 0;
    // Codeword length, at most 2^m - 1; less means shortened (virtual
    // leading zeros).
    int n = 0;
    // Message length, 1 .. n - 1.
    int k = 0;
    // fcr: the roots are beta^(fcr + i), i = 0 .. n-k-1 (taken mod 2^m - 1).
    unsigned firstRootExponent = 1;
    // prim: beta = alpha^rootStep (alpha = x).
    unsigned rootStep = 1;
    SymbolBasis basis = SymbolBasis::conventional;
};

// ---- Field isomorphism --------------------------------------------------------

// The isomorphism phi from the field of `polynomial` (alpha = x) onto the
// field of the minimal polynomial of beta = alpha^rootStep, with
// phi(beta) = 2. That target field's primitive element is 2, so zandi's
// codes there have the roots beta^j of the source field. Tables of 256
// entries each way; values at or above 2^m map to 0.
class FieldMap {
public:
    FieldMap(unsigned polynomial, unsigned rootStep) : FieldMap() {
        std::error_code ec;
        std::string why;
        *this = create(polynomial, rootStep, ec, &why);
        detail::throwIf(ec, "zandi::FieldMap", why);
    }

    // The error_code form; `why`, when given, says which argument was
    // refused and what it takes.
    static FieldMap create(unsigned polynomial, unsigned rootStep, std::error_code& ec,
                           std::string* why = nullptr) {
        ec.clear();
        FieldMap map;
        Field source = Field::create(polynomial, ec);
        if (ec || source.degree() < 2 || source.primitiveElement() != 2) {
            detail::refuse(ec, why, ec ? static_cast<Status>(ec.value()) : Status::badArgument, [polynomial] {
                return "polynomial is " + detail::hex(polynomial) +
                       "; it takes a primitive polynomial of degree 2 .. 8 in which x is primitive, with the "
                       "x^m term (0x11D, 0x187)";
            });
            return FieldMap();
        }
        const unsigned full = source.order() - 1u;  // 2^m - 1
        const unsigned step = rootStep % full;
        if (std::gcd(step, full) != 1u) {
            detail::refuse(ec, why, Status::badArgument, [&] {
                return "rootStep is " + detail::number(rootStep) + "; it shares a factor with 2^" +
                       detail::number(source.degree()) + " - 1 = " + detail::number(full) +
                       ", and takes a step coprime to it";
            });
            return FieldMap();
        }
        // beta = x^step; its minimal polynomial is the product of x + c over
        // its m conjugates c = beta^(2^i), all distinct as beta is primitive.
        const std::uint8_t beta = source.exp(step);
        std::vector<std::uint8_t> minimal{1};  // constant term first
        std::uint8_t conjugate = beta;
        for (int i = 0; i < source.degree(); ++i) {
            minimal.insert(minimal.begin(), 0);  // times x
            for (std::size_t j = 0; j + 1 < minimal.size(); ++j)
                minimal[j] ^= source.mul(minimal[j + 1], conjugate);
            conjugate = source.mul(conjugate, conjugate);
        }
        unsigned mask = 0;
        for (std::size_t j = 0; j < minimal.size(); ++j) mask |= static_cast<unsigned>(minimal[j] & 1u) << j;
        map.target_ = Field::create(mask, ec);
        if (ec || map.target_.primitiveElement() != 2) {  // not reached for a primitive beta
            detail::refuse(ec, why, Status::badArgument, [&] {
                return "rootStep is " + detail::number(rootStep) + "; no field makes alpha^" +
                       detail::number(step) + " its element x";
            });
            return FieldMap();
        }
        // phi(beta^i) = 2^i, phi(0) = 0.
        std::uint8_t power = 1;
        for (unsigned i = 0; i < full; ++i) {
            const std::uint8_t image = map.target_.exp(i);
            map.forward_[power] = image;
            map.inverse_[image] = power;
            power = source.mul(power, beta);
        }
        map.step_ = step;
        return map;
    }

    FieldMap(FieldMap&&) noexcept = default;
    FieldMap& operator=(FieldMap&&) noexcept = default;
    FieldMap(const FieldMap&) = delete;
    FieldMap& operator=(const FieldMap&) = delete;

    bool valid() const noexcept { return target_.valid(); }
    // The field of beta's minimal polynomial (the field itself for step 1).
    const Field& target() const noexcept { return target_; }
    unsigned rootStep() const noexcept { return step_; }
    std::uint8_t operator()(std::uint8_t a) const noexcept { return forward_[a]; }
    std::uint8_t inverse(std::uint8_t b) const noexcept { return inverse_[b]; }

private:
    friend class StandardCodec;
    FieldMap() : target_(noField()) {}
    static Field noField() {
        std::error_code ec;
        return Field::create(0u, ec);
    }

    Field target_;
    unsigned step_ = 0;
    std::array<std::uint8_t, 256> forward_{};
    std::array<std::uint8_t, 256> inverse_{};
};

// ---- The CCSDS dual basis -----------------------------------------------------

// The dual basis of CCSDS: over x^8 + x^7 + x^2 + x + 1 (alpha = x),
// the dual basis (l_0 .. l_7) of (1, gamma, .., gamma^7), gamma = alpha^117,
// with Tr(l_i gamma^j) = 1 exactly when i = j. The dual form of z has the
// bits z_i = Tr(z gamma^i), z_0 the most significant (sent first). Both
// directions as tables, computed from that definition.
struct DualBasis {
    std::array<std::uint8_t, 256> toDual;    // conventional -> dual
    std::array<std::uint8_t, 256> fromDual;  // dual -> conventional
};

inline DualBasis ccsdsDualBasis() {
    const Field field(0x187);
    const std::uint8_t gamma = field.exp(117);
    DualBasis basis{};
    for (unsigned z = 0; z < 256; ++z) {
        unsigned dual = 0;
        std::uint8_t term = static_cast<std::uint8_t>(z);  // z gamma^i
        for (int i = 0; i < 8; ++i) {
            std::uint8_t trace = 0, square = term;  // Tr(t) = t + t^2 + t^4 + .. + t^128
            for (int j = 0; j < 8; ++j) {
                trace ^= square;
                square = field.mul(square, square);
            }
            dual |= static_cast<unsigned>(trace & 1u) << (7 - i);
            term = field.mul(term, gamma);
        }
        basis.toDual[z] = static_cast<std::uint8_t>(dual);
        basis.fromDual[dual] = static_cast<std::uint8_t>(z);
    }
    return basis;
}

// ---- The codec ------------------------------------------------------------------

// A code of a CodeSpec, encoded and decoded in the standard's own symbols.
// Internally it is the zandi code over the target field of the code's
// FieldMap; every symbol passes through one table on the way in and one on
// the way out. Corrections are reported as a caller of libfec sees them:
// positions in the (shortened) word, values as the XOR that turns the
// received symbol, in the standard's basis, into the corrected one.
class StandardCodec {
public:
    explicit StandardCodec(const CodeSpec& description, Algorithm algorithm = Algorithm::berlekampMassey) {
        std::error_code ec;
        std::string why;
        *this = build(description, algorithm, ec, &why);
        detail::throwIf(ec, "zandi::StandardCodec", why);
    }

    // The error_code forms; `why`, when given, says which field of the
    // description was refused and what it takes.
    static StandardCodec create(const CodeSpec& description, std::error_code& ec, std::string* why = nullptr) {
        return build(description, Algorithm::berlekampMassey, ec, why);
    }
    static StandardCodec create(const CodeSpec& description, Algorithm algorithm, std::error_code& ec,
                                std::string* why = nullptr) {
        return build(description, algorithm, ec, why);
    }

    StandardCodec(StandardCodec&&) noexcept = default;
    StandardCodec& operator=(StandardCodec&&) noexcept = default;
    StandardCodec(const StandardCodec&) = delete;
    StandardCodec& operator=(const StandardCodec&) = delete;

    // False after a failed create() or a move.
    bool valid() const noexcept { return encoder_.has_value() && encoder_->valid() && decoder_->valid(); }
    const CodeSpec& description() const noexcept { return description_; }
    int length() const noexcept { return description_.n; }
    int messageLength() const noexcept { return description_.k; }
    int parityLength() const noexcept { return description_.n - description_.k; }
    // The field the code is computed in, and the symbol maps into it and
    // back (standard symbol <-> element of that field).
    const Field& internalField() const noexcept { return map_.target(); }
    std::uint8_t toInternal(std::uint8_t symbol) const noexcept { return in_[symbol]; }
    std::uint8_t fromInternal(std::uint8_t element) const noexcept { return out_[element]; }

    // codeword (n symbols) = message (k symbols) followed by the parity.
    // message and codeword are the same memory or do not overlap. Symbols
    // at or above 2^m are refused (Status::outOfRange).
    void encode(span<const std::uint8_t> message, span<std::uint8_t> codeword) {
        std::error_code ec;
        std::string why;
        encode(message, codeword, ec, &why);
        detail::throwIf(ec, "zandi::StandardCodec::encode", why);
    }
    void encode(span<const std::uint8_t> message, span<std::uint8_t> codeword, std::error_code& ec) {
        encode(message, codeword, ec, nullptr);
    }
    std::vector<std::uint8_t> encode(span<const std::uint8_t> message) {
        std::vector<std::uint8_t> codeword(static_cast<std::size_t>(description_.n));
        encode(message, codeword);
        return codeword;
    }

    // Corrects a word in place, as Decoder::decode does (erasures are
    // positions 0 .. n-1; maxErrors is the correction radius), and reports
    // the corrections in the standard's symbols.
    DecodeResult decode(span<std::uint8_t> word, span<const std::int32_t> erasures = {},
                        int maxErrors = Decoder::boundedDistance) {
        std::error_code ec;
        std::string why;
        DecodeResult r = decode(word, erasures, maxErrors, ec, &why);
        detail::throwIf(ec, "zandi::StandardCodec::decode", why);
        return r;
    }
    DecodeResult decode(span<std::uint8_t> word, std::error_code& ec) {
        return decode(word, span<const std::int32_t>(), Decoder::boundedDistance, ec, nullptr);
    }
    DecodeResult decode(span<std::uint8_t> word, span<const std::int32_t> erasures, std::error_code& ec) {
        return decode(word, erasures, Decoder::boundedDistance, ec, nullptr);
    }
    DecodeResult decode(span<std::uint8_t> word, span<const std::int32_t> erasures, int maxErrors,
                        std::error_code& ec) {
        return decode(word, erasures, maxErrors, ec, nullptr);
    }

    // Interleaving of depth I (CCSDS): I codewords side by side, symbol i of
    // codeword j at frame position i*I + j. The message (k*I symbols) is
    // dealt out the same way, so a frame begins with the message unchanged
    // and ends with the n-k parity symbols of each codeword, interleaved.
    // message and frame begin at the same address or do not overlap.
    void encodeInterleaved(span<const std::uint8_t> message, int depth, span<std::uint8_t> frame) {
        std::error_code ec;
        std::string why;
        encodeInterleaved(message, depth, frame, ec, &why);
        detail::throwIf(ec, "zandi::StandardCodec::encodeInterleaved", why);
    }
    void encodeInterleaved(span<const std::uint8_t> message, int depth, span<std::uint8_t> frame,
                           std::error_code& ec) {
        encodeInterleaved(message, depth, frame, ec, nullptr);
    }

    // Decodes each interleaved codeword of a frame in place; erasures and
    // the reported positions are frame positions. One result per codeword,
    // codeword j holding the frame positions j, j + I, j + 2I, ...
    std::vector<DecodeResult> decodeInterleaved(span<std::uint8_t> frame, int depth,
                                                span<const std::int32_t> erasures = {},
                                                int maxErrors = Decoder::boundedDistance) {
        std::error_code ec;
        std::string why;
        std::vector<DecodeResult> r = decodeInterleaved(frame, depth, erasures, maxErrors, ec, &why);
        detail::throwIf(ec, "zandi::StandardCodec::decodeInterleaved", why);
        return r;
    }
    std::vector<DecodeResult> decodeInterleaved(span<std::uint8_t> frame, int depth,
                                                span<const std::int32_t> erasures, int maxErrors,
                                                std::error_code& ec) {
        return decodeInterleaved(frame, depth, erasures, maxErrors, ec, nullptr);
    }

private:
    StandardCodec() = default;

    static StandardCodec build(const CodeSpec& description, Algorithm algorithm, std::error_code& ec,
                               std::string* why) {
        ec.clear();
        StandardCodec codec;
        codec.description_ = description;
        codec.map_ = FieldMap::create(description.polynomial, description.rootStep, ec, why);
        if (ec) return StandardCodec();
        const Field& field = codec.map_.target();
        const unsigned full = field.order() - 1u;
        if (description.n < 2 || static_cast<unsigned>(description.n) > full) {
            detail::refuse(ec, why, Status::outOfRange, [&] {
                return "n is " + detail::number(description.n) + "; over GF(2^" + detail::number(field.degree()) +
                       ") it takes 2 .. " + detail::number(full);
            });
            return StandardCodec();
        }
        if (description.k < 1 || description.k >= description.n) {
            detail::refuse(ec, why, Status::outOfRange, [&] {
                return "k is " + detail::number(description.k) + "; with n = " + detail::number(description.n) +
                       " it takes 1 .. " + detail::number(description.n - 1);
            });
            return StandardCodec();
        }
        for (unsigned a = 0; a <= full; ++a) {
            codec.in_[a] = codec.map_(static_cast<std::uint8_t>(a));
            codec.out_[a] = codec.map_.inverse(static_cast<std::uint8_t>(a));
        }
        if (description.basis == SymbolBasis::dual) {
            if (description.polynomial != 0x187u) {
                detail::refuse(ec, why, Status::badArgument, [&] {
                    return "basis is dual with polynomial " + detail::hex(description.polynomial) +
                           "; the dual basis is defined for the polynomial 0x187 only";
                });
                return StandardCodec();
            }
            const DualBasis basis = ccsdsDualBasis();
            for (unsigned a = 0; a <= full; ++a) {
                codec.in_[a] = codec.map_(basis.fromDual[a]);
                codec.out_[a] = basis.toDual[codec.map_.inverse(static_cast<std::uint8_t>(a))];
            }
        } else if (description.basis != SymbolBasis::conventional) {
            detail::refuse(ec, why, Status::badArgument, [&] {
                return "basis is " + detail::number(static_cast<int>(description.basis)) +
                       "; it takes SymbolBasis::conventional or SymbolBasis::dual";
            });
            return StandardCodec();
        }
        const Code code(field, description.n, description.k,
                        FirstRoot{field.exp(description.firstRootExponent % full)});
        codec.encoder_.emplace(Encoder::create(code, ec, why));
        if (ec) return StandardCodec();
        codec.decoder_.emplace(Decoder::create(code, algorithm, ec, why));
        if (ec) return StandardCodec();
        codec.inner_.assign(static_cast<std::size_t>(description.n), 0);
        return codec;
    }

    void encode(span<const std::uint8_t> message, span<std::uint8_t> codeword, std::error_code& ec,
                std::string* why) {
        ec.clear();
        if (!usable(ec, why)) return;
        const std::size_t n = static_cast<std::size_t>(description_.n), k = static_cast<std::size_t>(description_.k);
        if (!sized("message", message.size(), k, ec, why) || !sized("codeword", codeword.size(), n, ec, why) ||
            !inField("message", message, ec, why))
            return;
        for (std::size_t i = 0; i < k; ++i) inner_[i] = in_[message[i]];
        encoder_->encode(span<const std::uint8_t>(inner_.data(), k), span<std::uint8_t>(inner_.data(), n), ec, why);
        if (ec) return;
        if (codeword.data() != message.data()) std::copy(message.begin(), message.end(), codeword.begin());
        for (std::size_t i = k; i < n; ++i) codeword[i] = out_[inner_[i]];
    }

    DecodeResult decode(span<std::uint8_t> word, span<const std::int32_t> erasures, int maxErrors,
                        std::error_code& ec, std::string* why) {
        ec.clear();
        if (!usable(ec, why)) return DecodeResult();
        const std::size_t n = static_cast<std::size_t>(description_.n);
        if (!sized("word", word.size(), n, ec, why) || !inField("word", word, ec, why)) return DecodeResult();
        for (std::size_t i = 0; i < n; ++i) inner_[i] = in_[word[i]];
        DecodeResult result =
            decoder_->decode(span<std::uint8_t>(inner_.data(), n), erasures, maxErrors, ec, why);
        if (ec) return DecodeResult();
        for (Correction& c : result.corrections) {
            c.value = out_[c.value];  // the map is linear: it carries the XOR difference too
            word[static_cast<std::size_t>(c.position)] ^= c.value;
        }
        return result;
    }

    void encodeInterleaved(span<const std::uint8_t> message, int depth, span<std::uint8_t> frame,
                           std::error_code& ec, std::string* why) {
        ec.clear();
        if (!usable(ec, why) || !frameFits("message", message.size(), description_.k, depth, ec, why) ||
            !frameFits("frame", frame.size(), description_.n, depth, ec, why) ||
            !inField("message", message, ec, why))
            return;
        const std::size_t d = static_cast<std::size_t>(depth);
        const std::size_t n = static_cast<std::size_t>(description_.n), k = static_cast<std::size_t>(description_.k);
        std::vector<std::uint8_t> word(n);
        std::vector<std::uint8_t> parity(d * (n - k));
        for (std::size_t j = 0; j < d; ++j) {
            for (std::size_t i = 0; i < k; ++i) word[i] = message[i * d + j];
            encode(span<const std::uint8_t>(word.data(), k), span<std::uint8_t>(word), ec, why);
            if (ec) return;
            for (std::size_t i = k; i < n; ++i) parity[(i - k) * d + j] = word[i];
        }
        if (frame.data() != message.data()) std::copy(message.begin(), message.end(), frame.begin());
        std::copy(parity.begin(), parity.end(), frame.begin() + static_cast<std::ptrdiff_t>(k * d));
    }

    std::vector<DecodeResult> decodeInterleaved(span<std::uint8_t> frame, int depth,
                                                span<const std::int32_t> erasures, int maxErrors,
                                                std::error_code& ec, std::string* why) {
        ec.clear();
        std::vector<DecodeResult> results;
        if (!usable(ec, why) || !frameFits("frame", frame.size(), description_.n, depth, ec, why)) return results;
        const std::size_t d = static_cast<std::size_t>(depth), n = static_cast<std::size_t>(description_.n);
        for (std::size_t i = 0; i < erasures.size(); ++i) {
            const std::int32_t p = erasures[i];
            if (p < 0 || static_cast<std::size_t>(p) >= n * d) {
                detail::refuse(ec, why, Status::badArgument, [&] {
                    return "erasures[" + detail::number(static_cast<long long>(i)) + "] is " + detail::number(p) +
                           "; the frame's positions are 0 .. " + detail::number(static_cast<long long>(n * d) - 1);
                });
                return results;
            }
        }
        if (!inField("frame", frame, ec, why)) return results;
        std::vector<std::uint8_t> word(n);
        std::vector<std::int32_t> own;
        for (std::size_t j = 0; j < d; ++j) {
            for (std::size_t i = 0; i < n; ++i) word[i] = frame[i * d + j];
            own.clear();
            for (const std::int32_t p : erasures)
                if (static_cast<std::size_t>(p) % d == j) own.push_back(static_cast<std::int32_t>(p / depth));
            DecodeResult r = decode(span<std::uint8_t>(word), span<const std::int32_t>(own), maxErrors, ec, why);
            if (ec) {
                results.clear();
                return results;
            }
            for (Correction& c : r.corrections) {
                const std::size_t at = static_cast<std::size_t>(c.position) * d + j;
                frame[at] = word[static_cast<std::size_t>(c.position)];
                c.position = static_cast<int>(at);
            }
            results.push_back(std::move(r));
        }
        return results;
    }

    bool usable(std::error_code& ec, std::string* why) const {
        return valid() || !detail::refuse(ec, why, Status::nullPointer, [] {
            return std::string("the codec is empty (moved from, or a failed create)");
        });
    }
    static bool sized(const char* name, std::size_t size, std::size_t expected, std::error_code& ec,
                      std::string* why) {
        return size == expected || !detail::refuse(ec, why, Status::badArgument, [&] {
            return std::string(name) + " has " + detail::number(static_cast<long long>(size)) +
                   " symbols; this code takes " + detail::number(static_cast<long long>(expected));
        });
    }
    bool inField(const char* name, span<const std::uint8_t> symbols, std::error_code& ec, std::string* why) const {
        const unsigned order = map_.target().order();
        for (std::size_t i = 0; i < symbols.size(); ++i) {
            if (symbols[i] >= order) {
                detail::refuse(ec, why, Status::outOfRange, [&] {
                    return std::string(name) + "[" + detail::number(static_cast<long long>(i)) + "] is " +
                           detail::number(symbols[i]) + "; this code's symbols are " + detail::elements(order);
                });
                return false;
            }
        }
        return true;
    }
    // `size` is exactly `depth` units of `symbols` symbols. Divisions first,
    // so that no product can wrap around.
    static bool frameFits(const char* name, std::size_t size, int symbols, int depth, std::error_code& ec,
                          std::string* why) {
        if (depth < 1) {
            return !detail::refuse(ec, why, Status::badArgument, [&] {
                return "depth is " + detail::number(depth) + "; it takes 1 or more";
            });
        }
        const std::size_t unit = static_cast<std::size_t>(symbols);
        if (size % unit == 0 && size / unit == static_cast<std::size_t>(depth)) return true;
        return !detail::refuse(ec, why, Status::badArgument, [&] {
            return std::string(name) + " has " + detail::number(static_cast<long long>(size)) + " symbols; depth " +
                   detail::number(depth) + " takes " + detail::number(depth) + " x " + detail::number(symbols);
        });
    }

    CodeSpec description_{};
    FieldMap map_;  // owns the field the encoder and decoder refer to: declared first, destroyed last
    std::array<std::uint8_t, 256> in_{};
    std::array<std::uint8_t, 256> out_{};
    std::optional<Encoder> encoder_;
    std::optional<Decoder> decoder_;
    std::vector<std::uint8_t> inner_;  // the word in the internal field
};

// ---- Presets --------------------------------------------------------------------

namespace codes {


// CCSDS TM Synchronization and Channel Coding (CCSDS 131.0-B, section 4):
// field x^8 + x^7 + x^2 + x + 1, generator prod_{j=128-E}^{127+E} (x - alpha^(11 j)),
// symbols in the dual basis, interleave depth I in {1, 2, 3, 4, 5, 8};
// length < 255 is the standard's virtual fill (leading symbols not sent).
// E = 16: RS(255,223), roots beta^112 .. beta^143 with beta = alpha^11.
inline CodeSpec ccsds(int length = 255) {
    CodeSpec s;
    s.polynomial = 0x187;
    s.n = length;
    s.k = length - 32;
    s.firstRootExponent = 112;
    s.rootStep = 11;
    s.basis = SymbolBasis::dual;
    return s;
}
// E = 8: RS(255,239), roots beta^120 .. beta^135.
inline CodeSpec ccsdsE8(int length = 255) {
    CodeSpec s;
    s.polynomial = 0x187;
    s.n = length;
    s.k = length - 16;
    s.firstRootExponent = 120;
    s.rootStep = 11;
    s.basis = SymbolBasis::dual;
    return s;
}
// The interleave depths CCSDS allows.
inline constexpr int ccsdsInterleaveDepths[] = {1, 2, 3, 4, 5, 8};
inline bool ccsdsInterleaveDepth(int depth) noexcept {
    for (const int d : ccsdsInterleaveDepths)
        if (d == depth) return true;
    return false;
}

// DVB (ETSI EN 300 421, section 4.4.2; also EN 300 429 and EN 300 744):
// RS(204,188), t = 8, shortened from RS(255,239); field
// x^8 + x^4 + x^3 + x^2 + 1, generator (x + λ^0)(x + λ^1)..(x + λ^15),
// λ = 02h.
inline CodeSpec dvb() {
    CodeSpec s;
    s.polynomial = 0x11D;
    s.n = 204;
    s.k = 188;
    s.firstRootExponent = 0;
    return s;
}

// ATSC digital television (ATSC A/53 Part 2, the Reed–Solomon encoder):
// RS(207,187), t = 10, shortened from RS(255,235); field
// x^8 + x^4 + x^3 + x^2 + 1, generator prod_{i=0}^{19} (x + alpha^i).
inline CodeSpec atsc() {
    CodeSpec s;
    s.polynomial = 0x11D;
    s.n = 207;
    s.k = 187;
    s.firstRootExponent = 0;
    return s;
}

// QR Code (ISO/IEC 18004, error correction): field x^8 + x^4 + x^3 + x^2 + 1,
// generator prod_{i=0}^{n-k-1} (x - alpha^i); n and k per block, from the
// symbol's version and error correction level. Checked against the
// standard's worked example (01234567 in a 1-M symbol: 16 data and 10 error
// correction codewords).
inline CodeSpec qr(int n, int k) {
    CodeSpec s;
    s.polynomial = 0x11D;
    s.n = n;
    s.k = k;
    s.firstRootExponent = 0;
    return s;
}

// Data Matrix ECC 200 (ISO/IEC 16022, error correction): field
// x^8 + x^5 + x^3 + x^2 + 1, generator prod_{i=1}^{n-k} (x - alpha^i); n and
// k per block, from the symbol size. Checked against the standard's worked
// example (123456 in a 10x10 symbol: 3 data and 5 error codewords).
inline CodeSpec dataMatrix(int n, int k) {
    CodeSpec s;
    s.polynomial = 0x12D;
    s.n = n;
    s.k = k;
    s.firstRootExponent = 1;
    return s;
}

}  // namespace codes

}  // namespace zandi

#endif  // ZANDI_CODES_HPP

// SPDX-License-Identifier: Apache-2.0 OR MIT
// Misreadings the C++ layer refuses: a bare integer as the first root does
// not compile, a code that cannot work is refused where it is built, and
// every refusal names the argument and what it takes, in what() and in the
// reason the create() functions offer.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

#include "zandi_codes.hpp"

namespace {

using zandi::Code;
using zandi::CodeSpec;
using zandi::Decoder;
using zandi::Encoder;
using zandi::Field;
using zandi::FirstRoot;
using zandi::FirstRootExponent;
using zandi::StandardCodec;
using zandi::Status;
using Bytes = std::vector<std::uint8_t>;

// Code{field, 255, 223, 0} (libfec's fcr habit) and Code{field, 255, 223, 2}
// (alpha^1 or alpha^2?) do not compile: the first root says which it is.
static_assert(!std::is_constructible<Code, const Field&, int, int, int>::value, "bare int first root");
static_assert(!std::is_constructible<Code, const Field&, int, int, std::uint8_t>::value, "bare byte first root");
static_assert(!std::is_constructible<Code, const Field&, int, int, long>::value, "bare long first root");
// This checks implicit conversion only. Naming the type, as in FirstRoot{0}, still compiles, and
// the tests below rely on that.
static_assert(!std::is_convertible<int, FirstRoot>::value && !std::is_convertible<int, FirstRootExponent>::value,
              "no integer turns into a first root unnamed");
// The counterpart to the refusals above: they would also hold if Code could not be built from
// these arguments at all.
static_assert(std::is_constructible<Code, const Field&, int, int, FirstRoot>::value &&
                  std::is_constructible<Code, const Field&, int, int, FirstRootExponent>::value &&
                  std::is_constructible<Code, const Field&, int, int>::value,
              "the named forms");

// The text of the zandi::Error a call throws, or a note that it threw none.
std::string thrown(const std::function<void()>& call, Status* status = nullptr) {
    // Only zandi::Error is caught, so an exception of another type leaves this function and fails
    // the test. When nothing is thrown, status keeps the value the caller gave it.
    try {
        call();
    } catch (const zandi::Error& e) {
        if (status != nullptr) *status = e.status();
        return e.what();
    }
    // This note contains none of the expected texts, so a call that wrongly succeeds fails the
    // search and the note shows up in the failure output.
    return "(nothing thrown)";
}

TEST(CppRefusal, EveryMessageNamesTheArgumentAndWhatItTakes) {
    const Field field(0x11D);
    // With n = 204 and k = 188 the encoder takes 188 bytes and makes 204. The length cases below
    // miss one of these by a single byte.
    const Code dvb{field, 204, 188, FirstRootExponent{0}};
    Encoder encoder(dvb);
    Decoder decoder(dvb);
    StandardCodec ccsds(zandi::codes::ccsds());
    // word fits one codeword of dvb, and frame holds two of 255 symbols for depth 2. word also
    // serves as the frame that is too short.
    Bytes word(204), frame(255 * 2);
    // Position 3 is valid and 204 is the first one past the end, so the message has to name entry
    // 1 and not just the list.
    const std::vector<std::int32_t> badErasure{3, 204};
    const Field small(0x13);  // GF(16): symbols 0 .. 15
    // A step of 7 is coprime to 15, so this codec is accepted. Its messages have 9 symbols, and
    // the case that uses it has the right length with 16, the first value outside GF(16), at index
    // 3.
    StandardCodec smallCodec(CodeSpec{0x13, 15, 9, 2, 7});
    struct Case {
        // The call is stored and runs only inside thrown(), where its exception can be caught. The
        // lambdas capture by reference, so the objects above must outlive the loop.
        std::function<void()> call;
        Status status;
        // Part of the expected message, not the whole: some entries include the name of the
        // refusing function, others only the argument and its range.
        const char* text;
    } cases[] = {
        {[&] { Code{field, 300, 200}; }, Status::outOfRange, "zandi::Code: n is 300; over GF(2^8) it takes 2 .. 255"},
        {[&] { Code{field, 255, 255}; }, Status::outOfRange, "k is 255; with n = 255 it takes 1 .. 254"},
        {[&] { Code{field, 255, 223, FirstRoot{0}}; }, Status::badArgument,
         "the first root is FirstRoot{0}; it takes a nonzero element 1 .. 255"},
        {[&] { Code{small, 15, 11, FirstRoot{16}}; }, Status::badArgument, "FirstRoot{16}; it takes a nonzero element 1 .. 15"},
        {[&] { encoder.encode(Bytes(187)); }, Status::badArgument,
         "zandi::Encoder::encode: message has 187 bytes; this code takes 188"},
        {[&] { Bytes shortWord(203); encoder.encode(Bytes(188), shortWord); }, Status::badArgument,
         "codeword has 203 bytes; this code makes 204"},
        {[&] { Bytes longWord(205); decoder.decode(longWord); }, Status::badArgument,
         "zandi::Decoder::decode: word has 205 bytes; this code takes 204"},
        {[&] { decoder.decode(word, badErasure); }, Status::badArgument,
         "erasures[1] is 204; the word's positions are 0 .. 203"},
        {[&] { decoder.decode(word, {}, -2); }, Status::badArgument, "maxErrors is -2; it takes 0 or more"},
        {[&] { Field{0x211}; }, Status::outOfRange, "zandi::Field: polynomial is 0x211; it takes a mask of degree 1 .. 8"},
        {[&] { Field{0x111}; }, Status::badArgument, "polynomial is 0x111; it takes an irreducible polynomial"},
        {[&] { field.div(5, 0); }, Status::divideByZero, "zandi::Field::div: b is 0; it takes a nonzero element"},
        {[&] { small.mul(3, 16); }, Status::outOfRange, "zandi::Field::mul: b is 16; this field's elements are 0 .. 15"},
        {[&] { field.log(0); }, Status::badArgument, "zandi::Field::log: a is 0; it takes a nonzero element"},
        {[&] { zandi::Poly(field, {1, 2}) % zandi::Poly(field); }, Status::divideByZero, "b is the zero polynomial"},
        {[&] { zandi::Poly(field, {1, 2}).shiftLeft(-1); }, Status::negativeShift, "shift is -1; it takes 0 .."},
        {[&] { zandi::Poly(small, {1}).evaluate(20); }, Status::outOfRange, "point is 20; this field's elements are 0 .. 15"},
        {[&] { StandardCodec{CodeSpec{0x11D, 255, 223, 1, 3}}; }, Status::badArgument,
         "zandi::StandardCodec: rootStep is 3; it shares a factor with 2^8 - 1 = 255"},
        {[&] { StandardCodec{CodeSpec{0x11B, 255, 223}}; }, Status::badArgument, "polynomial is 0x11B; it takes a primitive"},
        {[&] { StandardCodec{CodeSpec{0x11D, 256, 223}}; }, Status::outOfRange, "n is 256; over GF(2^8) it takes 2 .. 255"},
        {[&] { StandardCodec{CodeSpec{0x11D, 100, 0}}; }, Status::outOfRange, "k is 0; with n = 100 it takes 1 .. 99"},
        {[&] { StandardCodec{CodeSpec{0x11D, 255, 223, 112, 11, zandi::SymbolBasis::dual}}; }, Status::badArgument,
         "basis is dual with polynomial 0x11D; the dual basis is defined for the polynomial 0x187 only"},
        {[&] { ccsds.encode(Bytes(222)); }, Status::badArgument,
         "zandi::StandardCodec::encode: message has 222 symbols; this code takes 223"},
        {[&] { smallCodec.encode(Bytes{1, 2, 3, 16, 4, 5, 6, 7, 8}); }, Status::outOfRange,
         "message[3] is 16; this code's symbols are 0 .. 15"},
        {[&] { ccsds.encodeInterleaved(Bytes(223 * 2), 0, frame); }, Status::badArgument, "depth is 0; it takes 1 or more"},
        {[&] { ccsds.encodeInterleaved(Bytes(223 * 2), 2, word); }, Status::badArgument,
         "frame has 204 symbols; depth 2 takes 2 x 255"},
        {[&] { ccsds.decodeInterleaved(frame, 2, std::vector<std::int32_t>{510}); }, Status::badArgument,
         "erasures[0] is 510; the frame's positions are 0 .. 509"},
    };
    for (const Case& c : cases) {
        // Starts at ok, which no case expects, so a call that throws nothing also fails the status
        // comparison.
        Status status = Status::ok;
        const std::string what = thrown(c.call, &status);
        EXPECT_NE(what.find(c.text), std::string::npos) << what;
        EXPECT_EQ(status, c.status) << what;
        // Besides its reason, each message carries the C name of its status in parentheses, for
        // example (StatusDivideByZero).
        EXPECT_NE(what.find(std::string("(") + zandi::describe(c.status).name + ")"), std::string::npos) << what;
    }
}

// The error_code forms refuse the same arguments with the same status, and
// give the same reason to a caller who asks for it.
TEST(CppRefusal, CreateFormsGiveTheSameReason) {
    const Field field(0x11D);
    std::error_code ec;
    // One string serves all the calls below. The exact comparisons show that each refusal replaces
    // the earlier reason and does not append to it.
    std::string why;
    const Code code = Code::create(field, 255, 0, FirstRootExponent{1}, ec, &why);
    EXPECT_EQ(ec, Status::outOfRange);
    // The refusal itself is in ec. The returned Code is empty, so check() answers nullPointer and
    // does not repeat outOfRange.
    EXPECT_EQ(code.check(), Status::nullPointer);
    EXPECT_EQ(why, "k is 0; with n = 255 it takes 1 .. 254");
    // The reason from create() is the bare sentence. The exception wraps the same words between
    // the name of the type and the status, so a change of wording has to reach both forms.
    EXPECT_EQ(thrown([&] { Code{field, 255, 0, FirstRootExponent{1}}; }),
              "zandi::Code: " + why + " (StatusOutOfRange)");

    // 15 divides 255 = 15 * 17, so the step is refused.
    const StandardCodec codec = StandardCodec::create(CodeSpec{0x187, 255, 223, 112, 15}, ec, &why);
    EXPECT_FALSE(codec.valid());
    EXPECT_EQ(ec, Status::badArgument);
    EXPECT_EQ(why, "rootStep is 15; it shares a factor with 2^8 - 1 = 255, and takes a step coprime to it");

    const Field none = Field::create(0x111u, ec, &why);  // x^8 + x^4 + 1, reducible
    EXPECT_FALSE(none.valid());
    EXPECT_EQ(ec, Status::badArgument);
    // Searches for the argument and its value only, so the rest of the sentence may change without
    // breaking this check.
    EXPECT_NE(why.find("polynomial is 0x111"), std::string::npos) << why;

    // Without a reason asked for, the status alone.
    Code::create(field, 2, 1, FirstRoot{0}, ec);
    // n = 2 and k = 1 are the smallest sizes accepted, so the status comes from the zero root
    // alone.
    EXPECT_EQ(ec, Status::badArgument);
}

}  // namespace

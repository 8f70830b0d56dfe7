// SPDX-License-Identifier: Apache-2.0 OR MIT
// The backend concepts hold for both backends and refuse a backend that
// lacks a member the solvers call (checked when this file compiles).
#include <cstddef>
#include <cstdint>

#include "rs/decode_pipeline.hpp"
#include "rs/decode_solvers.hpp"
#include "rs/decode_table_backend.hpp"
#include "tower/tower_backend.hpp"

namespace {

using zandi::DecodeBackend;
using zandi::SolverBackend;

// Every member a solver backend needs, declared only (the concepts look at
// declarations, nothing here is called).
struct Complete {
    struct Poly {
        uint8_t* c;
        int32_t degree;
    };
    Poly poly(uint8_t* c, int32_t degree) const;
    static int32_t span(int32_t len);
    uint8_t mul(uint8_t a, uint8_t b) const;
    uint8_t quotient(uint8_t a, uint8_t b) const;
    uint8_t inverse(uint8_t a) const;
    void mulC(uint8_t* dst, const uint8_t* src, int32_t len, uint8_t w) const;
    void mulAddC(uint8_t* dst, const uint8_t* src, int32_t len, uint8_t w) const;
    void polyMul(uint8_t* dst, const uint8_t* a, int32_t aLen, const uint8_t* b, int32_t bLen) const;
    void mulLinear(uint8_t* p, int32_t d, uint8_t w) const;
    int32_t mulErasureFactors(uint8_t* p, int32_t degree, const int32_t* list, int32_t count, int32_t n,
                              int32_t cap) const;
    static constexpr bool kLinearSteps = false;
    static void add(uint8_t* dst, const uint8_t* src, int32_t bytes);
    static void copy(uint8_t* dst, const uint8_t* src, int32_t bytes);
    uint8_t erasureLocator(int32_t e) const;
    bool tracksProducts() const;
    void prepareDiscrepancies(const Poly& s, int32_t twoT);
    uint8_t discrepancy(const uint8_t* lambda, int32_t degree, int32_t r) const;
    void mulAddCExchange(uint8_t* a, uint8_t* c, int32_t len, uint8_t w) const;
};

// Claims Euclid's inverse-free steps without having them.
struct LinearStepsClaimed : Complete {
    static constexpr bool kLinearSteps = true;
};
struct LinearStepsGiven : LinearStepsClaimed {
    bool linearStepsPay() const;
    void linearStep(uint8_t* dst, const uint8_t* src, int32_t len, uint8_t w, uint8_t c0, uint8_t c1) const;
};
// A span in another unit than the solvers compute with.
struct WrongSpan : Complete {
    static size_t span(int32_t len);
};
// Without the discrepancies' preparation.
struct NoDiscrepancies : Complete {
    void prepareDiscrepancies(const Poly& s, int32_t twoT) = delete;
};

static_assert(SolverBackend<Complete>);
static_assert(!SolverBackend<LinearStepsClaimed>);
static_assert(SolverBackend<LinearStepsGiven>);
static_assert(!SolverBackend<WrongSpan>);
static_assert(!SolverBackend<NoDiscrepancies>);
// The pipeline's stages come on top of the solvers' arithmetic.
static_assert(!DecodeBackend<Complete>);
static_assert(DecodeBackend<zandi::TableBackend>);
static_assert(DecodeBackend<zandi::TowerBackend>);

}  // namespace

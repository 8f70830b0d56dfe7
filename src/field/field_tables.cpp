// SPDX-License-Identifier: Apache-2.0 OR MIT
// Table fill, the built-in binary field and the factor table.
#include "field/binary_field.hpp"
#include "field/gf.hpp"

namespace zandi {

void fillFieldTables(GFRecord* f) {
    const int32_t q = f->order;
    uint8_t* exp = reinterpret_cast<uint8_t*>(f) + kGFHeaderSize;
    uint8_t* log = exp + q;
    uint32_t x = 1;
    for (int32_t i = 0; i <= q - 2; ++i) {
        exp[i] = static_cast<uint8_t>(x);
        log[x] = static_cast<uint8_t>(i);
        x = static_cast<uint8_t>(binaryFieldProduct(x, f->primitiveElement, f->polynomial, f->degree));
    }
    exp[q - 1] = 1;
    log[0] = 255;
    log[1] = 0;
}

namespace {

struct BinaryFieldData {
    GFRecord header;
    uint8_t tables[4];
};

constexpr BinaryFieldData kBinaryField = {
    {CtxIdGF, 1, 2, 3, 2, {}},
    {1, 1, 255, 0},
};
static_assert(sizeof(BinaryFieldData) == 32, "binary field must be laid out like any field");

// Row e of the factor table, computed by trial division at compile time.
constexpr int32_t kFactorRowCapacity = 10;
struct FactorRow {
    uint32_t values[kFactorRowCapacity];
    int32_t length;
};

constexpr FactorRow makeFactorRow(int32_t e) {
    FactorRow row{};
    const uint64_t value = (e >= 32) ? 0xFFFFFFFFull : ((1ull << e) - 1ull);
    row.values[row.length++] = 1;
    uint64_t rest = value;
    for (uint64_t d = 3; d * d <= rest; d += 2) {
        if (rest % d == 0) {
            row.values[row.length++] = static_cast<uint32_t>(d);
            while (rest % d == 0) rest /= d;
        }
    }
    if (rest > 1 && rest != value) row.values[row.length++] = static_cast<uint32_t>(rest);
    row.values[row.length++] = static_cast<uint32_t>(value);
    return row;
}

struct FactorTableData {
    FactorRow rows[33];
};

constexpr FactorTableData makeFactorTable() {
    FactorTableData t{};
    for (int32_t e = 1; e <= 32; ++e) t.rows[e] = makeFactorRow(e);
    return t;
}

constexpr FactorTableData kFactorTable = makeFactorTable();
static_assert(kFactorTable.rows[8].length == 5 && kFactorTable.rows[8].values[3] == 17,
              "row 8 is 1, 3, 5, 17, 255");
static_assert(kFactorTable.rows[31].length == 2, "2^31 - 1 is prime");

}  // namespace

const GFRecord* binaryField() { return &kBinaryField.header; }

const uint32_t* factorTableRow(int32_t e, int32_t* length) {
    if (e < 1 || e > 32) {
        *length = 0;
        return nullptr;
    }
    *length = kFactorTable.rows[e].length;
    return kFactorTable.rows[e].values;
}

}  // namespace zandi

// The version record and the context identifiers, through the shared library.
#include <gtest/gtest.h>

#include <cstring>

#include "zandi.h"

TEST(Version, RecordAndSamePointer) {
    const LibVersion* v = zandiGetLibVersion();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v, zandiGetLibVersion());
    EXPECT_EQ(v->majorVersion, 8);
    EXPECT_EQ(v->minorVersion, 1);
    EXPECT_EQ(v->updateVersion, 0);
    EXPECT_EQ(v->buildNumber, 41664);
    EXPECT_EQ(std::memcmp(v->processorCode, "r7\0\0", 4), 0);
    EXPECT_STREQ(v->libraryName, "zanDI AVX (r7)");
    EXPECT_STREQ(v->versionText, "8.1.0 (r41664)");
    EXPECT_STREQ(v->buildDateText, "Jan 15 2014");
}

TEST(Identifiers, ReadAsLetters) {
    const uint32_t ids[] = {CtxIdGF, CtxIdPolyGF, CtxIdRSEncode, CtxIdRSDecode};
    const char* letters[] = {"nAMC", "oAMC", "pAMC", "qAMC"};
    for (int i = 0; i < 4; ++i) {
        unsigned char bytes[4];
        for (int b = 0; b < 4; ++b) bytes[b] = static_cast<unsigned char>(ids[i] >> (8 * b));
        EXPECT_EQ(std::memcmp(bytes, letters[i], 4), 0);
    }
}

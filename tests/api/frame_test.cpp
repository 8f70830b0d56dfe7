// SPDX-License-Identifier: Apache-2.0 OR MIT
// The version record and the context identifiers, through the shared library.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zandi.h"

// The record says what the header says (both come from the project's one
// version), and its text is made of its numbers.
TEST(Version, RecordAgreesWithTheHeader) {
    const LibVersion* v = zandiGetLibVersion();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v, zandiGetLibVersion());
    EXPECT_EQ(v->majorVersion, ZANDI_VERSION_MAJOR);
    EXPECT_EQ(v->minorVersion, ZANDI_VERSION_MINOR);
    EXPECT_EQ(v->updateVersion, ZANDI_VERSION_UPDATE);
    EXPECT_EQ(v->buildNumber, ZANDI_VERSION_BUILD);
    EXPECT_EQ(ZANDI_VERSION_NUMBER, v->majorVersion * 10000 + v->minorVersion * 100 + v->updateVersion);
    const std::string numbers = std::to_string(v->majorVersion) + "." + std::to_string(v->minorVersion) + "." +
                                std::to_string(v->updateVersion);
    EXPECT_EQ(numbers, ZANDI_VERSION_STRING);
    EXPECT_EQ(v->versionText, numbers + " (r" + std::to_string(v->buildNumber) + ")");
    EXPECT_STREQ(v->versionText, ZANDI_VERSION_TEXT);
    EXPECT_EQ(std::memcmp(v->processorCode, "r7\0\0", 4), 0);
    EXPECT_STREQ(v->libraryName, "zanDI AVX (r7)");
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

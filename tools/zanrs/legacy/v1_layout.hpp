// SPDX-License-Identifier: Apache-2.0 OR MIT
// How protected data is laid out after the header.
//
// The data is cut into groups of D*k bytes (D the interleave depth); each
// group becomes D codewords, written interleaved: byte i of the group on disk
// is symbol i / D of codeword i % D. A burst of b damaged bytes therefore
// touches each codeword of a group in at most ceil(b / D) symbols. The same
// rule places the data bytes, so the first D*k bytes of a group are the data
// itself and the parity follows. The last group holds what is left and only
// as many codewords as that needs (ceil(rest / k)); its unused message
// symbols are zero.
#pragma once

#include <cstddef>
#include <cstdint>

#include "v1_format.hpp"

namespace zanrs::legacy {

class Layout {
public:
    Layout(const Parameters& code, std::uint64_t dataLength);

    std::uint64_t groupCount() const { return groups_; }
    // Codewords in group g.
    int depth(std::uint64_t g) const { return g + 1 == groups_ ? lastDepth_ : static_cast<int>(depth_); }
    // Data bytes carried by group g.
    std::uint64_t dataBytes(std::uint64_t g) const;
    // Bytes group g takes on disk, and where it starts in the file.
    std::uint64_t groupBytes(std::uint64_t g) const { return static_cast<std::uint64_t>(depth(g)) * n_; }
    std::uint64_t groupOffset(std::uint64_t g) const { return kHeaderSize + g * depth_ * n_; }
    std::uint64_t codewordCount() const;
    // Header plus every group.
    std::uint64_t fileSize() const;

private:
    std::uint64_t n_;
    std::uint64_t k_;
    std::uint64_t depth_;
    std::uint64_t dataLength_;
    std::uint64_t groups_;
    int lastDepth_;
};

// Index of symbol s of codeword c in a group of depth d.
inline std::size_t interleavedIndex(int d, int c, int s) {
    return static_cast<std::size_t>(s) * static_cast<std::size_t>(d) + static_cast<std::size_t>(c);
}

}  // namespace zanrs::legacy

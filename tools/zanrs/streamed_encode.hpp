// SPDX-License-Identifier: Apache-2.0 OR MIT
// Encoding a group while its data arrive, holding only its parity and a
// batch of data shards.
//
// A group's symbol stream is a stripe of n shards of d bytes (format.hpp),
// and data shard s is positions s*d .. s*d + d - 1 of the data units, which
// arrive in order. So the data are read, sealed into units and written as
// they come; each time a batch of whole data shards is in memory, its
// contribution is added to the parity (the stripe codec's encodePart),
// column ranges on the pool's threads. The parity units are sealed and
// written when the group ends. Fewer, larger batches mean fewer passes over
// the parity, so batches take what the memory bound leaves beside it.
#pragma once

#include <cstdint>

#include "container_writer.hpp"
#include "data_hash.hpp"
#include "engine.hpp"
#include "format.hpp"
#include "pool.hpp"
#include "zandi_stripe.hpp"

namespace zanrs {

// Data shards per batch for a group of `codewords` columns whose encoding,
// with `buffers` batches in memory, should stay within `memory` bytes (at
// least 1, at most k).
int batchShardsFor(const CodeSpec& code, std::uint64_t codewords, std::uint64_t memory, int buffers);

struct StreamedEncodeLimits {
    std::uint64_t memory = kDefaultMemory;
    int batchShards = 0;  // 0: batchShardsFor()
};

// Encodes the groups of `layout` from `in`, which must hold exactly
// layout.dataLength() bytes (IoError otherwise), through `writer`; the
// data's leaves go to `root`.
void encodeStreamed(Source& in, const Layout& layout, HashKind kind, const zandi::StripeCodec& stripe,
                    const StreamedEncodeLimits& limits, WorkerPool& pool, ContainerWriter& writer,
                    DataHashRoot& root, const Progress& progress);

}  // namespace zanrs

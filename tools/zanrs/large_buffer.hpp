// SPDX-License-Identifier: Apache-2.0 OR MIT
// Buffers of many megabytes (a group's data, units or stream): their room
// is reserved before the first touch and, on Linux, asked to be backed by
// huge pages, so filling a fresh buffer costs one page fault per 2 MiB
// instead of one per 4 KiB. Elsewhere, or where the kernel declines, it is
// an ordinary reserve.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zanrs {

// Makes room for `size` bytes in `v` (its contents kept) without touching it.
void reserveLarge(std::vector<std::uint8_t>& v, std::size_t size);
// Bytes that reserveLarge() has added to buffers' room since the process
// began (never less: what a run reserves is the difference), so tests can
// see what the engine holds without timing it.
std::uint64_t largeBytesReserved();

}  // namespace zanrs

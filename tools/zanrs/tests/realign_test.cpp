// SPDX-License-Identifier: Apache-2.0 OR MIT
// Realignment of containers after insertions, deletions and moved stretches.
#include <gtest/gtest.h>

#include "unit_scan.hpp"

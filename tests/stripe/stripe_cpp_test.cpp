// SPDX-License-Identifier: Apache-2.0 OR MIT
#include <gtest/gtest.h>

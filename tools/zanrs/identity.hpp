// SPDX-License-Identifier: Apache-2.0 OR MIT
// The identity of a protected file: 128 random bits chosen when it is
// written, so that no unit or header copy of another file or of another
// version of this one can pass for one of its own.
#pragma once

#include <optional>
#include <string>

#include "format.hpp"

namespace zanrs {

// A fresh identity from the system's random source, mixed with the time,
// the process and an address (so two runs never share one even where the
// random source is weak).
Identity newIdentity();

// 32 hexadecimal digits; nothing for anything else.
std::optional<Identity> parseIdentity(const std::string& text);
std::string hexIdentity(const Identity& identity);

}  // namespace zanrs

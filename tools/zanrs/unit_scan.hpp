// SPDX-License-Identifier: Apache-2.0 OR MIT
// Finding units of a container at any byte offset by their checks alone.
#pragma once

namespace zanrs {}  // namespace zanrs

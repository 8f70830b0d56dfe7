// SPDX-License-Identifier: Apache-2.0 OR MIT
// Compiled (syntax only) with the kernel layer's include roots: the folders
// a kernel may include are found, and with ZANDI_PROBE_LAYER_ABOVE a
// header of a layer above the kernels is not.
#include "field/gf.hpp"
#include "frame/records.hpp"
#include "kernels/encode_kernels.hpp"
#include "kernels/tower_kernels.hpp"
#include "zancore.h"
#if defined(ZANDI_PROBE_LAYER_ABOVE)
#include "rs/decoder_context.hpp"
#endif

/* SPDX-License-Identifier: Apache-2.0 OR MIT */
/* The version macros (ZANDI_VERSION_MAJOR, _MINOR, _UPDATE, _BUILD, _NUMBER,
 * _STRING, _TEXT) live in zandi.h; this header forwards to it for programs
 * that include it by this name. */
#ifndef ZANDI_VERSION_H
#define ZANDI_VERSION_H

#include "zandi.h"

#endif /* ZANDI_VERSION_H */

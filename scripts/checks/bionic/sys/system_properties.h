// SPDX-License-Identifier: Apache-2.0
/*
 * The one bionic header that the platform's <cutils/properties.h> includes and
 * Debian does not carry: only the two sizes that header takes from it, with
 * bionic's values. For the syntax-only device compile (30-device-compile.sh).
 */
#pragma once

#define PROP_NAME_MAX 32
#define PROP_VALUE_MAX 92

# SPDX-License-Identifier: Apache-2.0 OR MIT
# Debian packages of an install to a system prefix (filled in next).

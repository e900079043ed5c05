// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/format/NamedItems.h"

// A change to one block made onto the block as the card holds it now: the fields (and, in a
// bit-field word, the fields of bits) in which `after` differs from `before` are copied into
// `onto`, and nothing else. So a change made by another program to other fields of the same
// block since `before` was read stays. A number or a byte string is one field; the superblock's
// option words BootOptions and BootOptions2, numbers on the card, are merged by their bit
// fields as a bit vector is. Records and lists of the same shape are merged field by field.
void applyDifferences(const NamedItems& before, const NamedItems& after, NamedItems& onto);

// True when two decoded blocks hold the same fields, whatever their Checksum field says (a
// block's checksum is made anew whenever it is written).
bool sameFields(const NamedItems& a, const NamedItems& b);

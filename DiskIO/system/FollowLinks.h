// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// The file a path names: a symbolic link is followed (through a chain of them, relative links
// from the link's own folder), so a file written beside it and renamed onto it replaces the
// file and leaves the link in place.
std::string followLinks(const std::string& path);

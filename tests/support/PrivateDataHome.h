// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// For the life of a test program: the data and cache folders (XDG_DATA_HOME, XDG_CACHE_HOME) in
// a private folder of the run, removed at the end, so that no test leaves card histories, loop
// journals or overviews among the user's own. A test that needs other folders sets its own.
class PrivateDataHome {
  public:
    PrivateDataHome();
    ~PrivateDataHome();
    PrivateDataHome(const PrivateDataHome&) = delete;
    PrivateDataHome& operator=(const PrivateDataHome&) = delete;

  private:
    std::string folder_;
};

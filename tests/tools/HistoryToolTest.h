// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/system/Diagnostics.h"
#include "tests/backup/RecordedCard.h"
#include "tests/tools/RunTool.h"

#include <filesystem>
#include <string>
#include <vector>

// The tool on a recorded card, with the card's history in a data folder of the test's own.
class HistoryToolTest : public ToolTest {
  protected:
    void SetUp() override {
        ToolTest::SetUp();
        Diagnostics::setStream(nullptr);
        data = dir / "data";
        // What loading writes (a default title of an unnamed preset) is no step: done first.
        ok({"presets", card.path()});
    }
    ProcessResult run(const std::vector<std::string>& arguments) const {
        return runCardTool(arguments, {"XDG_DATA_HOME=" + data.string()});
    }
    void ok(const std::vector<std::string>& arguments) const {
        const ProcessResult r = run(arguments);
        ASSERT_EQ(r.exitStatus, 0) << arguments.front() << ": " << r.errors;
    }

    RecordedCard card;
    std::filesystem::path data;
};

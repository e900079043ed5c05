// SPDX-License-Identifier: GPL-3.0-or-later
// LSpinBox: the validation and stepping of the linear and the power-of-two boxes.
#include "ui/LSpinBox.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The tests check how LSpinBox judges typed text and how it steps, for the three setups that
// make() builds: a linear box from 1 to 12, a power-of-two box from 2 to 16, and a linear box over
// that same range with a step of 2. Validation cases hand one text to validate(); step cases send
// a row of steps to one box, so each expected value builds on the one before. The last test types
// real keys, to show which texts become a value and are signalled.
enum class Kind { Beats, Note, EvenSteps };

// Note and EvenSteps share range and step and differ only in the last argument, so where their
// results differ, as for the text 6, that argument is the cause.
std::unique_ptr<LSpinBox> make(Kind kind) {
    switch (kind) {
    case Kind::Beats:
        return std::make_unique<LSpinBox>(1, 12, 1);
    case Kind::Note:
        return std::make_unique<LSpinBox>(2, 16, 2, nullptr, 2);
    case Kind::EvenSteps:
        return std::make_unique<LSpinBox>(2, 16, 2);
    }
    // The switch returns for every named Kind; only a value outside the enum gets here.
    return nullptr;
}

struct ValidateCase {
    const char* name;
    Kind kind;
    const char* text;
    QValidator::State expected;
};

// Test names show the case name only.
void PrintTo(const ValidateCase& c, std::ostream* os) {
    *os << c.name;
}

class SpinBoxValidate : public ::testing::TestWithParam<ValidateCase> {};

TEST_P(SpinBoxValidate, ClassifiesTheText) {
    const ValidateCase& c = GetParam();
    auto box = make(c.kind);
    QString text = QString::fromUtf8(c.text);
    // validate() takes the text and the cursor by reference, so both need variables; the cursor
    // stands at the end, as after typing.
    int pos = text.size();
    EXPECT_EQ(box->validate(text, pos), c.expected);
}

constexpr auto A = QValidator::Acceptable;
constexpr auto I = QValidator::Intermediate;
constexpr auto X = QValidator::Invalid;

// A text is Intermediate when more typing can still complete it: 1 in the note box may become 16,
// and an empty box may become anything. 3 and 32 cannot lead to a power of two in range and are
// refused at once. 6 is no power of two but lies on the linear box's step, so it is refused by
// Note and accepted by EvenSteps.
INSTANTIATE_TEST_SUITE_P(Cases, SpinBoxValidate,
                         ::testing::Values(ValidateCase{"BeatsTwelve", Kind::Beats, "12", A},
                                           ValidateCase{"BeatsOne", Kind::Beats, "1", A},
                                           ValidateCase{"BeatsZero", Kind::Beats, "0", X},
                                           ValidateCase{"BeatsThirteen", Kind::Beats, "13", X},
                                           ValidateCase{"BeatsEmpty", Kind::Beats, "", I},
                                           ValidateCase{"BeatsLetters", Kind::Beats, "4a", X},
                                           ValidateCase{"NoteSixteen", Kind::Note, "16", A},
                                           ValidateCase{"NoteTwo", Kind::Note, "2", A},
                                           ValidateCase{"NoteThree", Kind::Note, "3", X},
                                           ValidateCase{"NoteSix", Kind::Note, "6", X},
                                           ValidateCase{"NoteOneIsUnfinished", Kind::Note, "1", I},
                                           ValidateCase{"NoteEmpty", Kind::Note, "", I},
                                           ValidateCase{"NoteThirtyTwo", Kind::Note, "32", X},
                                           ValidateCase{"NoteZero", Kind::Note, "0", X},
                                           ValidateCase{"LinearOnItsStep", Kind::EvenSteps, "6", A},
                                           ValidateCase{"LinearOffItsStep", Kind::EvenSteps, "7",
                                                        X}),
                         [](const auto& info) { return std::string(info.param.name); });

// Both lists need the same length, since one value is recorded per step and the lists are compared
// whole.
struct StepCase {
    const char* name;
    Kind kind;
    int start;
    std::vector<int> steps;  // stepBy counts, in order
    std::vector<int> values; // the value after each
};

// Test names show the case name only.
void PrintTo(const StepCase& c, std::ostream* os) {
    *os << c.name;
}

class SpinBoxStep : public ::testing::TestWithParam<StepCase> {};

TEST_P(SpinBoxStep, StepsWithinTheRange) {
    const StepCase& c = GetParam();
    auto box = make(c.kind);
    box->setValue(c.start);
    std::vector<int> values;
    for (int count : c.steps) {
        box->stepBy(count);
        values.push_back(box->value());
    }
    EXPECT_EQ(values, c.values);
}

// A note step doubles or halves and stops at the ends of the range: ten steps up from 2 stop at
// 16. The beats row runs 4 + 1 = 5, 5 - 2 = 3, and 3 + 20 is held at 12. The linear box adds the
// bare count, 4 to 5, although its step is 2: that step governs typing, not stepping.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpinBoxStep,
    ::testing::Values(
        StepCase{"NoteDoublesUpToSixteen", Kind::Note, 2, {1, 1, 1, 1}, {4, 8, 16, 16}},
        StepCase{"NoteHalvesDownToTwo", Kind::Note, 16, {-1, -1, -1, -1}, {8, 4, 2, 2}},
        StepCase{"NotePageUpFromTwo", Kind::Note, 2, {10}, {16}},
        StepCase{"NoteZeroSteps", Kind::Note, 8, {0}, {8}},
        StepCase{"BeatsByOne", Kind::Beats, 4, {1, -2, 20}, {5, 3, 12}},
        StepCase{"LinearIgnoresItsSingleStep", Kind::EvenSteps, 4, {1, -1}, {5, 4}}),
    [](const auto& info) { return std::string(info.param.name); });

// Typing into the note box: 1 is an unfinished entry, 6 after it gives 16, and only 16 is
// passed on.
TEST(SpinBoxTyping, NoteBoxTakesSixteenTypedAsOneThenSix) {
    LSpinBox box(2, 16, 2, nullptr, 2);
    box.setValue(4);
    std::vector<int> changes;
    // Connected after setValue(4), so the start value is not among the recorded changes.
    QObject::connect(&box, qOverload<int>(&QSpinBox::valueChanged),
                     [&](int v) { changes.push_back(v); });
    QLineEdit* edit = box.findChild<QLineEdit*>();
    edit->selectAll();
    QTest::keyClicks(edit, "1");
    EXPECT_EQ(edit->text(), "1");
    // While the text is unfinished the value stays at 4 and nothing is signalled, which is why 1
    // is missing from the changes below.
    EXPECT_EQ(box.value(), 4);
    QTest::keyClicks(edit, "6");
    EXPECT_EQ(box.value(), 16);
    EXPECT_EQ(changes, std::vector<int>{16});
    QTest::keyClicks(edit, "3"); // 163 is refused: the text stays
    EXPECT_EQ(edit->text(), "16");
}

} // namespace

/*
 * Checks whether CShownCases keeps, renumbers or closes a form after the store has changed, with a
 * counting lambda in place of the store lookup.
 */
#include "reports/ShownCases.h"

#include <gtest/gtest.h>

namespace {

using Change = CShownCases::Change;

TEST(ShownCases, AfterAStoreChangeEachFormFollowsWhatItShows) {
    CShownCases shown;
    shown.SetUnsavedNumber("00000005");
    shown.SetDocument(2, true);
    int lookups = 0;
    // Each call makes a lookup with its own fixed answer, but they share one counter, so lookups
    // is the total over the whole table.
    auto stored = [&](bool answer) {
        return [&lookups, answer] {
            ++lookups;
            return answer;
        };
    };
    struct Case {
        int kind;
        const char* number;
        bool stored;
        Change want;
    };
    const Case cases[] = {
        {1, "00000005", false, Change::Renumber}, // the unsaved case
        {2, "00000005", false, Change::Keep},     // a document, even with that number
        {2, "00000007", false, Change::Keep},
        {5, "00000003", true, Change::Keep},   // a stored case still there
        {7, "00000004", false, Change::Close}, // a stored case gone
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shown.AfterStoreChange(c.kind, c.number, stored(c.stored)), c.want)
            << c.kind << " " << c.number;
    }
    EXPECT_EQ(lookups, 2) << "the store is asked only about stored cases";

    // With the document mark taken off, kind 2 and the number kept above must now close when the
    // lookup answers false.
    shown.SetDocument(2, false);
    EXPECT_EQ(shown.AfterStoreChange(2, "00000007", stored(false)), Change::Close);
}

} // namespace

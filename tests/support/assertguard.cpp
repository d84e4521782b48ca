// Test programs only: a failed check that no test expected fails the test that
// raised it, and a suite that leaves the no-dialog flag changed fails too.
//
// The assertion question is answered here instead of by a user: the answer
// is Yes (the program goes on, as a tester would let it), and the current
// test gets a failure that quotes the check. Tests that show the real
// question on purpose put the default back with SetAssertQuestion(nullptr)
// for their own duration. Checks expected by a test run with the no-dialog
// flag set (NOQUESTIONS in assertlog.h) and are never asked about.
#include <gtest/gtest.h>

#include "torvo.h"

namespace {

int FailTheTest(const char* question, const char*)
{
    ADD_FAILURE() << "a failed check that no test expected asked:\n" << question;
    return 1;
}

class ASSERTGUARD : public testing::EmptyTestEventListener {
public:
    void OnTestProgramStart(const testing::UnitTest&) override { SetAssertQuestion(FailTheTest); }

    void OnTestSuiteStart(const testing::TestSuite&) override { noDialogAtStart = NoAssertDialog(); }

    // Runs after the suite's TearDownTestSuite, so set-up and tear-down are
    // both accounted for. The flag is put back, so the next suite still
    // sees its own checks.
    void OnTestSuiteEnd(const testing::TestSuite& suite) override
    {
        if (NoAssertDialog() == noDialogAtStart)
            return;
        ADD_FAILURE() << "test suite " << suite.name() << " leaves the no-dialog flag "
                      << (noDialogAtStart ? "cleared" : "set");
        SetNoAssertDialog(noDialogAtStart);
    }

private:
    bool noDialogAtStart = false;
};

struct INSTALL {
    INSTALL() { testing::UnitTest::GetInstance()->listeners().Append(new ASSERTGUARD); }
} install;

} // namespace

// The speed-test window as a person uses it: the report, the status picture
// and the count over several runs, what each kind of typed folder leads to,
// and targets where the copy could harm files or leave a stray copy behind.

#include "WindowTestSupport.h"

#ifndef _WIN32
#include "FakeMounts.h"
#endif

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace testsupport;

namespace fs = std::filesystem;

namespace {

using Strings = std::vector<std::string>;

// The block one run of the 10 MB file appends when the copy took 2.5 s.
std::string reportBlock(int run)
{
    return reportStart(run)
        + "Filesize:10,485,760.00 bytes\r\n"
          "Filesize:10,240.00 KB\r\n"
          "Filesize:10.00 MB\r\n"
          "Total time:2.50 sec\r\n"
          "Bytes/sec:4,194,304.00\r\n"
          "KB/sec:4,096.00\r\n"
          "MB/sec:4.00\r\n"
          "Transfer completed\r\n"
          "----------------------------------------------------------------\r\n"
          "\r\n";
}

std::string replaced(std::string text, const std::string& placeholder, const std::string& by)
{
    for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + by.size()))
        text.replace(at, placeholder.size(), by);
    return text;
}

fs::path pathOf(const std::string& text)
{
    return fs::path(std::u8string(text.begin(), text.end()));
}

#ifndef _WIN32
// smb://nas/media as the GNOME file manager mounts it, in a gvfs of the
// test's own, and no other mount, until the object goes away.
class GvfsShare {
public:
    GvfsShare()
        : folder(mounts.gvfsFolder() + "/smb-share:server=nas,share=media")
    {
        fs::create_directories(pathOf(folder));
        mounts.set(mounts.gvfsLine());
    }

    FakeMounts mounts;
    const std::string folder;
};
#endif

} // namespace

TEST(SpeedTest, OpensReadyToClickWithTheIdlePicture)
{
    SpeedTestSession session;
    ASSERT_TRUE(session.start());
    const Form2& window = session.forms.form2;

    EXPECT_EQ(session.person->caption(window), "Dozozeda");
    EXPECT_EQ(session.person->clientSize(window), (Size{380, 225}));
    EXPECT_EQ(session.person->read(window, "Label1"), "Enter the taget network share path.");
    EXPECT_EQ(session.person->read(window, "Command1"), "Check speed");
    EXPECT_EQ(session.person->focused(window), "Command1");
    session.person->press(window, Key::Tab);
    EXPECT_EQ(session.person->focused(window), "Text1");
    session.person->press(window, Key::Tab);
    EXPECT_EQ(session.person->focused(window), "Text2");
    EXPECT_EQ(session.status(), kIdleGreen);
}

TEST(SpeedTest, RunsAreReportedOneAfterAnotherAndLeaveNoCopy)
{
    SpeedTestSession session;
    ASSERT_TRUE(session.start());
    std::optional<Rgb> pictureDuringCopy;
    std::string reportDuringCopy;
    bool copyAbsentAtStart = false, copyWholeAtEnd = false;
    session.clock.atReading[0] = [&] { copyAbsentAtStart = entries(session.targetFolder()).empty(); };
    session.duringCopy([&] {
        pictureDuringCopy = session.status();
        reportDuringCopy = session.report();
    });
    session.clock.atReading[1] = [&] { copyWholeAtEnd = isTestFileContent(session.target.file("dummyfile.dum")); };
    session.typeTarget(session.targetFolder());

    session.clickCheckSpeed();
    session.clickCheckSpeed();

    EXPECT_EQ(pictureDuringCopy, kBusyRed);
    EXPECT_EQ(reportDuringCopy, reportStart(1));
    EXPECT_TRUE(copyAbsentAtStart);
    EXPECT_TRUE(copyWholeAtEnd);
    EXPECT_EQ(session.messages(), Strings{});
    EXPECT_EQ(session.report(), reportBlock(1) + reportBlock(2));
    EXPECT_EQ(session.status(), kIdleGreen);
    EXPECT_EQ(session.clock.readings(), 4);
    EXPECT_EQ(entries(session.targetFolder()), Strings{});
    EXPECT_TRUE(isTestFileContent(session.testFile()));
}

// The copy runs while the windows go on answering; nothing a person does
// starts a second write or run meanwhile.
TEST(SpeedTest, TheWindowsAnswerDuringARunThatNoClickRepeats)
{
    SpeedTestSession session;
    ASSERT_TRUE(session.start());
    bool busyShown = false, startersDisabled = false, aboutOpened = false;
    session.duringCopy([&] {
        busyShown = session.status() == kBusyRed;
        // The path box too: the copy's clean-up reads it when the copy ends.
        startersDisabled = !session.person->isEnabled(session.forms.form2, "Command1")
            && !session.person->isEnabled(session.forms.form2, "Text1")
            && !session.person->isEnabled(session.forms.form1, "Command1");
        session.clickCheckSpeed();
        session.person->click(session.forms.form1, "Command1");
        session.person->chooseMenu(session.forms.form1);
        aboutOpened = session.person->isWindowShown(session.forms.form3);
    });
    session.typeTarget(session.targetFolder());

    session.clickCheckSpeed();

    EXPECT_TRUE(busyShown);
    EXPECT_TRUE(startersDisabled);
    EXPECT_TRUE(aboutOpened);
    EXPECT_EQ(session.messages(), Strings{});
    EXPECT_EQ(session.report(), reportBlock(1));
    EXPECT_EQ(session.clock.readings(), 2);
    EXPECT_TRUE(session.person->isEnabled(session.forms.form2, "Command1"));
    EXPECT_TRUE(session.person->isEnabled(session.forms.form2, "Text1"));
    EXPECT_TRUE(session.person->isEnabled(session.forms.form1, "Command1"));
    EXPECT_TRUE(isTestFileContent(session.testFile()));
}

struct Closing {
    const char* name;
    bool mainWindow;
    // When: as the copy starts, or once it is whole but not yet reported.
    bool afterTheCopy;
    // Typed as a share address rather than as a folder.
    bool address;
    friend void PrintTo(const Closing& row, std::ostream* out) { *out << row.name; }
};

class ClosingDuringARun : public testing::TestWithParam<Closing> {};

// Closing stops the copy and removes what reached the target before the
// window goes; closing the main window also removes the test file and ends
// the program.
TEST_P(ClosingDuringARun, LeavesNothingOnTheTarget)
{
    const Closing& row = GetParam();
    SpeedTestSession session;
    ASSERT_TRUE(session.start());
    std::string typed = session.targetFolder();
    std::string folder = session.targetFolder();
#ifdef _WIN32
    if (row.address) {
        // Wine serves the share named in DOZOZEDA_TEST_UNC_SHARE; smb:// turns into it.
        const char* share = std::getenv("DOZOZEDA_TEST_UNC_SHARE");
        if (!share)
            GTEST_SKIP() << "no UNC share in DOZOZEDA_TEST_UNC_SHARE";
        folder = share;
        typed = "smb:" + replaced(folder, "\\", "/");
    }
#else
    std::optional<GvfsShare> gvfs;
    if (row.address) {
        folder = gvfs.emplace().folder;
        typed = "smb://nas/media";
    }
#endif
    session.duringCopy(
        [&] {
            // The copy goes on once the closing has asked it to stop and
            // waits for it: whatever the closing does before that (removing
            // the test file, say) happens while the copy still runs.
            session.person->post([&] { session.resumeCopy(); });
            if (row.mainWindow)
                session.person->pressAltF4(session.forms.form1);
            else
                session.closeSpeedTest();
        },
        row.afterTheCopy ? 1 : 0);
    session.typeTarget(typed);

    session.clickCheckSpeed();

    EXPECT_EQ(session.messages(), Strings{});
    EXPECT_FALSE(session.forms.form2.Loaded());
    EXPECT_EQ(entries(folder), Strings{});
    if (row.mainWindow) {
        EXPECT_EQ(session.env.programEnded(), std::optional<int>(0));
        EXPECT_EQ(sizeOf(session.testFile()), -1);
        EXPECT_TRUE(forms::Window::LoadedWindows().empty());
    } else {
        EXPECT_FALSE(session.programEnded());
        EXPECT_TRUE(isTestFileContent(session.testFile()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    SpeedTest, ClosingDuringARun,
    testing::Values(Closing{"speed_test_as_the_copy_starts", false, false, false},
                    Closing{"main_window_as_the_copy_starts", true, false, false},
                    Closing{"main_window_after_the_copy", true, true, false},
                    Closing{"speed_test_after_the_copy_to_a_share_address", false, true, true}),
    [](const testing::TestParamInfo<Closing>& info) { return info.param.name; });

#ifndef _WIN32
// Finding where a share is mounted is no part of the transfer: the copy goes
// to the folder found before the clock started, even if the share has been
// mounted elsewhere since.
TEST(SpeedTest, AShareIsLookedUpBeforeTheClockStarts)
{
    SpeedTestSession session;
    ASSERT_TRUE(session.start());
    const GvfsShare gvfs;
    const std::string movedTo = gvfs.mounts.gvfsFolder() + "/smb-share:server=nas,share=media,user=bob";
    session.clock.atReading[0] = [&] { fs::rename(pathOf(gvfs.folder), pathOf(movedTo)); };
    session.typeTarget("smb://nas/media");

    session.clickCheckSpeed();

    EXPECT_EQ(session.messages(), Strings{errorBox("Transfer failed: Cannot create '" + gvfs.folder
                                                   + "/dummyfile.dum': No such file or directory")});
    EXPECT_EQ(entries(movedTo), Strings{});
}

// However it is spaced, and whatever happens to the run, the password typed
// into an address never reaches a message box.
TEST(SpeedTest, APasswordInAnAddressIsNeverShown)
{
    SpeedTestSession session;
    ASSERT_TRUE(session.start());
    const std::string address = "smb://alice:s3cret@nas/media";
    {
        const FakeMounts nothingMounted;
        for (const std::string& typed : {address, "  " + address}) {
            session.typeTarget(typed);
            session.clickCheckSpeed();
        }
    }
    const GvfsShare gvfs;
    for (const std::string& typed : {address, "  " + address, std::string("smb:/alice:s3cret@nas/media")}) {
        session.typeTarget(typed);
        session.clickCheckSpeed();
    }

    const std::string notMounted = errorBox("Path error!, check your path and try again!\r\nsmb://alice@nas/media is "
                                            "not mounted. Open it in the file manager (or run: gio mount "
                                            "smb://alice@nas/media), then try again.");
    EXPECT_EQ(session.messages(), (Strings{notMounted, notMounted, errorBox("Path error!, check your path and try again!")}));
    EXPECT_EQ(session.report(), reportBlock(1) + reportBlock(2));
    EXPECT_EQ(entries(gvfs.folder), Strings{});
}
#endif

#ifndef _WIN32
// On Linux a backslash is part of a folder's name: the copy goes into the
// folder typed, never into a lookalike with a slash where the backslash was.
TEST(SpeedTest, ABackslashInALinuxFolderNameIsPartOfTheName)
{
    SpeedTestSession session;
    ASSERT_TRUE(session.start());
    const std::string named = session.target.file("back\\slash");
    const std::string lookalike = session.target.file("back/slash");
    fs::create_directories(named);
    fs::create_directories(lookalike);
    bool copiedIntoTheNamedFolder = false;
    session.clock.atReading[1] = [&] { copiedIntoTheNamedFolder = isTestFileContent(named + "/dummyfile.dum"); };
    session.typeTarget(named);

    session.clickCheckSpeed();

    EXPECT_EQ(session.messages(), Strings{});
    EXPECT_EQ(session.report(), reportBlock(1));
    EXPECT_TRUE(copiedIntoTheNamedFolder);
    EXPECT_EQ(entries(named), Strings{});
    EXPECT_EQ(entries(lookalike), Strings{});
}
#endif

// Another copy of the program may rewrite the test file while it is copied;
// the report must not claim bytes that never went anywhere.
TEST(SpeedTest, ATestFileRewrittenDuringTheCopyIsNotReported)
{
    SpeedTestSession session;
    ASSERT_TRUE(session.start());
    session.clock.atReading[0] = [&] { writeFile(session.testFile(), ""); };
    session.typeTarget(session.targetFolder());

    session.clickCheckSpeed();

    ASSERT_EQ(session.messages().size(), 1u);
    EXPECT_TRUE(session.messages()[0].starts_with(errorBox("Transfer failed: The test file changed while it was copied")))
        << session.messages()[0];
    EXPECT_EQ(session.report(), reportStart(1));
    EXPECT_EQ(entries(session.targetFolder()), Strings{});
}

// Wine serves \\host\share from a folder of the test run's, named in
// DOZOZEDA_TEST_UNC_SHARE; elsewhere there is no UNC path to type.
TEST(SpeedTest, ARunToAUncPathIsReportedAndLeavesNoCopy)
{
    const char* share = std::getenv("DOZOZEDA_TEST_UNC_SHARE");
    if (!share)
        GTEST_SKIP() << "no UNC share in DOZOZEDA_TEST_UNC_SHARE";
    SpeedTestSession session;
    ASSERT_TRUE(session.start());
    const std::string folder = std::string(share) + "\\speed test " + std::to_string(std::rand());
    fs::create_directory(pathOf(folder));
    bool copyWholeAtEnd = false;
    session.clock.atReading[1] = [&] { copyWholeAtEnd = isTestFileContent(folder + "\\dummyfile.dum"); };
    session.typeTarget(folder);

    session.clickCheckSpeed();

    EXPECT_EQ(session.messages(), Strings{});
    EXPECT_EQ(session.targetText(), folder + "\\");
    EXPECT_TRUE(copyWholeAtEnd);
    EXPECT_EQ(session.report(), reportBlock(1));
    EXPECT_EQ(entries(folder), Strings{});
    fs::remove(pathOf(folder));
}

TEST(SpeedTest, ACopyWithinOneClockTickStillGetsAFullReport)
{
    SpeedTestSession session(std::chrono::nanoseconds(0), std::chrono::milliseconds(1));
    ASSERT_TRUE(session.start());
    session.typeTarget(session.targetFolder());

    session.clickCheckSpeed();

    EXPECT_EQ(session.messages(), Strings{});
    EXPECT_EQ(session.report(), reportStart(1)
                  + "Filesize:10,485,760.00 bytes\r\n"
                    "Filesize:10,240.00 KB\r\n"
                    "Filesize:10.00 MB\r\n"
                    "Total time:0.00 sec\r\n"
                    "Bytes/sec:10,485,760,000.00\r\n"
                    "KB/sec:10,240,000.00\r\n"
                    "MB/sec:10,000.00\r\n"
                    "Transfer completed\r\n"
                    "----------------------------------------------------------------\r\n"
                    "\r\n");
}

TEST(SpeedTest, TheCountOutlivesTheWindow)
{
    SpeedTestSession session;
    ASSERT_TRUE(session.start());
    session.typeTarget(session.targetFolder());
    session.clickCheckSpeed();
    // A copy that fails counts as a run; a folder that fails the check does not.
    session.typeTarget(session.programFolder());
    session.clickCheckSpeed();
    session.typeTarget(session.targetFolder() + "/missing");
    session.clickCheckSpeed();
    ASSERT_EQ(session.messages().size(), 2u);

    session.closeSpeedTest();
    EXPECT_FALSE(session.forms.form2.Loaded());
    EXPECT_FALSE(session.programEnded());
    ASSERT_TRUE(session.openSpeedTest());

    EXPECT_EQ(session.targetText(), "");
    EXPECT_EQ(session.report(), "");
    EXPECT_EQ(session.status(), kIdleGreen);
    session.typeTarget(session.targetFolder());
    session.clickCheckSpeed();
    EXPECT_EQ(session.messages().size(), 2u);
    EXPECT_EQ(session.report(), reportBlock(3));
}

TEST(SpeedTest, TextTypedIntoTheReportStaysWithCaretAndScrollPosition)
{
    SpeedTestSession session;
    ASSERT_TRUE(session.start());
    session.typeTarget(session.targetFolder());
    const Form2& window = session.forms.form2;
    // Long enough to wrap: wrapped lines are what a scroll position counts.
    const std::string note = "Notes on this share, typed while waiting for the copy to finish";
    session.person->typeMore(window, "Text2", note + "\r\n");
    session.person->press(window, Key::CtrlHome);
    session.person->press(window, Key::Right);
    session.person->press(window, Key::Right);
    session.person->press(window, Key::ShiftRight);

    session.clickCheckSpeed();
    session.clickCheckSpeed();

    EXPECT_EQ(session.report(), note + "\r\n" + reportBlock(1) + reportBlock(2));
    EXPECT_EQ(session.person->selectedText(window, "Text2"), "t");
    EXPECT_EQ(session.person->selectionStart(window, "Text2"), 2);
    session.person->scrollPageDown(window, "Text2");
    const int scrolledTo = session.person->firstVisibleLine(window, "Text2");
    ASSERT_GT(scrolledTo, 0);

    session.clickCheckSpeed();

    EXPECT_EQ(session.person->firstVisibleLine(window, "Text2"), scrolledTo);
    EXPECT_EQ(session.person->selectedText(window, "Text2"), "t");
    EXPECT_EQ(session.person->selectionStart(window, "Text2"), 2);
    EXPECT_TRUE(session.report().ends_with(reportBlock(3)));
}

enum Outcome { Refused, PathError, Reported };

struct TypedTarget {
    const char* name;
    // {folder} stands for an existing folder that holds one file, notes.txt.
    std::string typed;
    std::string completed;
    Outcome outcome;
    friend void PrintTo(const TypedTarget& row, std::ostream* out) { *out << row.name; }
};

class TypedTargets : public testing::TestWithParam<TypedTarget> {};

TEST_P(TypedTargets, AreCompletedCheckedAndCopiedInto)
{
    const TypedTarget& row = GetParam();
    SpeedTestSession session;
    const std::string folder = session.targetFolder();
    writeFile(session.target.file("notes.txt"), "not a folder");
    ASSERT_TRUE(session.start());
    session.typeTarget(replaced(row.typed, "{folder}", folder));

    session.clickCheckSpeed();

    const Strings messages[] = {
        {errorBox("You must enter a target path")},
        {errorBox("Path error!, check your path and try again!")},
        {},
    };
    EXPECT_EQ(session.targetText(), replaced(row.completed, "{folder}", folder));
    EXPECT_EQ(session.messages(), messages[row.outcome]);
    EXPECT_EQ(session.report(), row.outcome == Reported ? reportBlock(1) : "");
    EXPECT_EQ(session.status(), kIdleGreen);
    EXPECT_EQ(entries(folder), Strings{"notes.txt"});
    EXPECT_EQ(readFile(session.target.file("notes.txt")), "not a folder");
    EXPECT_TRUE(isTestFileContent(session.testFile()));
}

INSTANTIATE_TEST_SUITE_P(
    SpeedTest, TypedTargets,
    testing::Values(
        TypedTarget{"nothing", "", "", Refused},
        TypedTarget{"spaces only", "   ", "   ", Refused},
        TypedTarget{"bare", "{folder}", "{folder}\\", Reported},
        TypedTarget{"ends in a backslash", "{folder}\\", "{folder}\\", Reported},
        TypedTarget{"ends in a slash", "{folder}/", "{folder}/\\", Reported},
        // The backslash goes after the spaces, which then belong to the folder's name.
        TypedTarget{"trailing spaces", "{folder}  ", "{folder}  \\", PathError},
        TypedTarget{"missing folder", "{folder}/missing", "{folder}/missing\\", PathError},
        TypedTarget{"a file", "{folder}/notes.txt", "{folder}/notes.txt\\", PathError},
        // Spaces before a folder are no part of its name, for the check and the copy alike.
        TypedTarget{"leading spaces", "  {folder}", "  {folder}\\", Reported}),
    [](const testing::TestParamInfo<TypedTarget>& info) { return replaced(info.param.name, " ", "_"); });

// Links cannot be made under Wine, which reports success and makes none.
#ifndef _WIN32
class LinkInTheTarget : public testing::TestWithParam<const char*> {};

TEST_P(LinkInTheTarget, IsReplacedNotWrittenThrough)
{
    const std::string pointsTo = GetParam();
    TempFolder elsewhere;
    writeFile(elsewhere.file("keep.txt"), "keep me");
    SpeedTestSession session;
    ASSERT_TRUE(session.start());
    fs::create_symlink(pointsTo == "the test file" ? session.testFile() : elsewhere.file(pointsTo),
                       session.target.file("dummyfile.dum"));
    session.typeTarget(session.targetFolder());

    session.clickCheckSpeed();

    EXPECT_EQ(session.messages(), Strings{});
    EXPECT_EQ(session.report(), reportBlock(1));
    EXPECT_EQ(entries(session.targetFolder()), Strings{});
    EXPECT_EQ(entries(elsewhere.path()), Strings{"keep.txt"});
    EXPECT_EQ(readFile(elsewhere.file("keep.txt")), "keep me");
    EXPECT_TRUE(isTestFileContent(session.testFile()));
}

INSTANTIATE_TEST_SUITE_P(SpeedTest, LinkInTheTarget, testing::Values("keep.txt", "the test file", "absent"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return replaced(replaced(info.param, " ", "_"), ".", "_");
                         });
#endif

class ProgramFolderAsTarget : public testing::TestWithParam<const char*> {};

TEST_P(ProgramFolderAsTarget, IsRefusedHoweverSpelled)
{
    const std::string spelling = GetParam();
    SpeedTestSession session;
    ASSERT_TRUE(session.start());
    std::string typed = session.programFolder();
    if (spelling == "with a dot and doubled separators") {
        typed += "/.//";
    } else if (spelling == "through a linked folder") {
#ifdef _WIN32
        GTEST_SKIP() << "links cannot be made under Wine";
#endif
        typed = session.target.file("program");
        fs::create_directory_symlink(pathOf(session.programFolder()), pathOf(typed));
    }
    session.typeTarget(typed);

    session.clickCheckSpeed();

    const Strings messages = session.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].starts_with(errorBox("Transfer failed: Cannot copy '")))
        << messages[0];
    EXPECT_TRUE(messages[0].ends_with("': it is the same file; choose a folder other than the program's own"))
        << messages[0];
    EXPECT_TRUE(isTestFileContent(session.testFile()));
    EXPECT_EQ(session.report(), reportStart(1));
    EXPECT_EQ(session.status(), kBusyRed);
}

INSTANTIATE_TEST_SUITE_P(SpeedTest, ProgramFolderAsTarget,
                         testing::Values("plain", "with a dot and doubled separators", "through a linked folder"),
                         [](const testing::TestParamInfo<const char*>& info) { return replaced(info.param, " ", "_"); });

TEST(SpeedTest, AFullDiskLeavesNoPartOfTheCopy)
{
    SmallDisk disk(5);
    if (!disk.available())
        GTEST_SKIP() << "mounting a small tmpfs needs Linux and root";
    SpeedTestSession session;
    ASSERT_TRUE(session.start());
    session.typeTarget(disk.path());

    session.clickCheckSpeed();

    EXPECT_EQ(session.messages(), Strings{errorBox("Transfer failed: Cannot write '" + disk.path()
                                                   + "/dummyfile.dum': No space left on device")});
    EXPECT_EQ(entries(disk.path()), Strings{});
    EXPECT_EQ(session.report(), reportStart(1));
    EXPECT_EQ(session.status(), kBusyRed);
    EXPECT_TRUE(isTestFileContent(session.testFile()));
}

// Someone else removes the copy while the report is being written: the full
// report and the idle picture are there before the message says so.
TEST(SpeedTest, ACopyGoneBeforeTheDeleteIsReportedAfterTheReport)
{
    SpeedTestSession session;
    ASSERT_TRUE(session.start());
    session.typeTarget(session.targetFolder());
    session.clock.atReading[1] = [&] { fs::remove(pathOf(session.target.file("dummyfile.dum"))); };
    Strings seen;
    std::optional<Rgb> statusAtMessage;
    forms::setMessageBoxHandler([&](const forms::MessageBoxCall& box) {
        seen = {session.report(), describe(box)};
        statusAtMessage = session.status();
    });

    session.clickCheckSpeed();

    EXPECT_EQ(seen, (Strings{reportBlock(1),
                             errorBox("Error deleting remote dummyfile! Check your permission settings!")}));
    EXPECT_EQ(statusAtMessage, kIdleGreen);
    EXPECT_EQ(session.report(), reportBlock(1));
}

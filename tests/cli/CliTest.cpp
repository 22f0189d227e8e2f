// dozozeda-cli run as a process, with real arguments, into local folders:
// what it prints where, its exit status, and that nothing it wrote stays,
// neither the copy in the target nor the test file in the temporary folder.

#include "CliRunner.h"
#include "DozozedaVersion.h"
#include "TempFolder.h"

#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace clitest;
using testsupport::TempFolder;

namespace {

class Cli : public LocalRun {};

} // namespace

TEST_F(Cli, TextShowsEveryRunAndTheStatisticsInUnitsItDefines)
{
    const Ended ended = run({"--size=10", "--repeat=2", "--warmup=1"});
    ASSERT_EQ(ended.status, 0) << ended.err.toStdString();
    // Standard error is no terminal here: no progress, and nothing went wrong.
    EXPECT_EQ(ended.err, QString());
    const QString& out = ended.out;
    EXPECT_TRUE(out.contains("MiB/s = 2^20 bytes per second")) << out.toStdString();
    EXPECT_TRUE(out.contains("Mbit/s = 10^6 bits per second"));
    EXPECT_FALSE(out.contains(QRegularExpression(R"((?<!")\bMB\b|\bMbps\b)"))) << out.toStdString();
    EXPECT_EQ(out.count(QRegularExpression(R"(^ +[1-3] +write +[0-9.]+ +[0-9.]+ +[0-9.]+)",
                                           QRegularExpression::MultilineOption)),
              3);
    EXPECT_TRUE(out.contains(QRegularExpression(R"(^ +1 +write .*warm-up$)", QRegularExpression::MultilineOption)));
    EXPECT_TRUE(out.contains(QRegularExpression(R"(^write +MiB/s( +[0-9.]+){6}$)", QRegularExpression::MultilineOption)))
        << out.toStdString();
    expectNothingLeft();

    const Ended si = run({"--size=10", "--repeat=1", "--units=si"});
    EXPECT_TRUE(si.out.contains("MB/s = 10^6 bytes per second")) << si.out.toStdString();
    EXPECT_TRUE(si.out.contains(QRegularExpression(R"(^write +MB/s( +[0-9.]+){5} +-$)", QRegularExpression::MultilineOption)))
        << si.out.toStdString();
}

TEST_F(Cli, JsonAndJsonLinesFollowTheDocumentedSchemaInBaseUnits)
{
    const Ended ended = run({"--size=10", "--repeat=2", "--warmup=1", "--format=json", "--pattern=x"});
    ASSERT_EQ(ended.status, 0) << ended.err.toStdString();
    EXPECT_EQ(schemaProblems(ended.out), "");
    const QJsonObject result = jsonOf(ended.out);
    EXPECT_EQ(result["status"].toString(), "ok");
    EXPECT_EQ(result["parameters"]["pattern"].toString(), "x");
    // A temporary folder is on this machine's own disk (or memory).
    const QJsonObject fileSystem = result["parameters"]["target_file_system"].toObject();
    EXPECT_FALSE(fileSystem["type"].toString().isEmpty());
    EXPECT_FALSE(fileSystem["network"].toBool(true));
    const QJsonArray runs = result["runs"].toArray();
    ASSERT_EQ(runs.size(), 3);
    for (const QJsonValue& run : runs) {
        EXPECT_EQ(run["bytes"].toInteger(), 10 * 1024 * 1024);
        EXPECT_DOUBLE_EQ(run["bytes_per_second"].toDouble(), run["bytes"].toDouble() / run["seconds"].toDouble());
    }
    EXPECT_TRUE(runs[0]["warmup"].toBool());
    const QJsonObject write = result["summary"]["write"].toObject();
    EXPECT_EQ(write["runs"].toInt(), 2);
    EXPECT_EQ(write["bytes_total"].toInteger(), 20 * 1024 * 1024);
    const double median = write["bytes_per_second"]["median"].toDouble();
    EXPECT_DOUBLE_EQ(median, (runs[1]["bytes_per_second"].toDouble() + runs[2]["bytes_per_second"].toDouble()) / 2);
    expectNothingLeft();

    const Ended line = run({"--size=10", "--repeat=1", "--format=jsonl"});
    ASSERT_EQ(line.status, 0);
    EXPECT_EQ(line.out.count('\n'), 1);
    EXPECT_TRUE(line.out.endsWith('\n'));
    EXPECT_EQ(schemaProblems(line.out), "");
}

TEST_F(Cli, CsvReadsBackAndAHistoryGetsItsHeaderOnce)
{
    TempFolder odd;
    const std::string folder = odd.path() + "/a,b \"c\"";
    std::filesystem::create_directory(folder);
    const QString history = q(odd.path()) + "/history.csv";
    for (const std::string& measured : {folder, folder, folder + "/missing"}) {
        const Ended ended = runIn(measured, {"-s", "10", "-n", "2", "-f", "csv", "-o", history, "--append", "--label",
                                             "site=a;b\\c", "--label", "rack=7"});
        ASSERT_EQ(ended.status, measured == folder ? 0 : 1) << ended.err.toStdString();
        EXPECT_EQ(ended.out, QString());
    }
    const std::vector<QStringList> records = csvRecords(history.toStdString());
    ASSERT_EQ(records.size(), 6u);
    const QStringList& header = records[0];
    EXPECT_EQ(header[0], "schema_version");
    // New columns only ever come last: these, then the workload suite's.
    EXPECT_EQ(header.mid(header.indexOf("target_file_system"), 4),
              QStringList({"target_file_system", "reason", "labels", "phase"}));
    for (std::size_t i = 1; i < records.size(); ++i) {
        ASSERT_EQ(records[i].size(), header.size());
        EXPECT_EQ(records[i][header.indexOf("labels")], "site=a\\;b\\\\c;rack=7");
        if (i == 5)
            break;
        EXPECT_EQ(records[i][header.indexOf("target")], q(folder));
        EXPECT_EQ(records[i][header.indexOf("status")], "ok");
        EXPECT_EQ(records[i][header.indexOf("reason")], "");
        EXPECT_EQ(records[i][header.indexOf("bytes")], "10485760");
        EXPECT_FALSE(records[i][header.indexOf("target_file_system")].isEmpty());
    }
    EXPECT_EQ(records[5][header.indexOf("test")], "precheck");
    EXPECT_EQ(records[5][header.indexOf("reason")], "not_found");
    EXPECT_EQ(entryCount(folder), 0);
    EXPECT_EQ(entryCount(tmp.path()), 0);
}

TEST_F(Cli, UsageErrorsExitWithTwoAndHelpAndVersionGoToStandardOutput)
{
    const Ended wrong = run({"--size=5"});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.out, QString());
    EXPECT_EQ(wrong.err, "dozozeda-cli: --size takes a whole number of MiB from 10 to 16384, not '5'\n"
                         "Try 'dozozeda-cli --help' for more information.\n");

    const Ended help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: dozozeda-cli [OPTION]... TARGET\n"));
    EXPECT_EQ(help.err, QString());
    const Ended version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "dozozeda-cli (Dozozeda) " DOZOZEDA_VERSION_TEXT "\n");

    // A result that could not go anywhere costs no run.
    const Ended unwritable = run({"-s", "10", "-f", "json", "-o", q(tmp.path()) + "/missing/result.json"});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_TRUE(unwritable.err.contains("Cannot open the output file")) << unwritable.err.toStdString();
    expectNothingLeft();
}

TEST_F(Cli, AMissingFolderOrAnUnmountedShareFailsAsInTheWindowAndNoPasswordIsShown)
{
    const Ended missing = runIn(target.path() + "/missing", {"-s", "10", "-f", "json", "--"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.err.startsWith("dozozeda-cli: Path error!, check your path and try again!\n"));
    EXPECT_EQ(schemaProblems(missing.out), "");
    const QJsonObject failed = jsonOf(missing.out);
    EXPECT_EQ(failed["error"]["stage"].toString(), "precheck");

    // On port 1445, which neither a kernel mount nor smbnetfs can serve, and
    // with a gvfs folder of its own, nothing else on the machine can mount it.
    const Ended share = runCli({"-f", "json", "smb://alice:s3cret@nas.invalid:1445/share/x"},
                               {{QStringLiteral("XDG_RUNTIME_DIR"), q(tmp.path())}});
    EXPECT_EQ(share.status, 1);
    EXPECT_TRUE(share.err.startsWith("dozozeda-cli: Path error!"));
    EXPECT_TRUE(share.err.contains("gio mount smb://alice@nas.invalid:1445/share")) << share.err.toStdString();
    const QJsonObject result = jsonOf(share.out);
    EXPECT_EQ(result["parameters"]["target"].toString(), "smb://alice@nas.invalid:1445/share/x");
    EXPECT_TRUE(result["parameters"]["target_file_system"].isNull());

    // A password holding a separator is no port and no folder: refused, and
    // never quoted, not even the part after the separator.
    const Ended slash = runCli({"-f", "json", "smb://alice:pa/ss@nas.invalid/share"});
    EXPECT_EQ(slash.status, 1);
    EXPECT_TRUE(slash.err.contains("'smb://alice@nas.invalid/share'")) << slash.err.toStdString();
    const QJsonObject refused = jsonOf(slash.out);
    EXPECT_EQ(refused["parameters"]["target"].toString(), "smb://alice@nas.invalid/share");
    for (const Ended* ended : {&share, &slash})
        for (const char* secret : {"s3cret", "pa/ss", "/ss@"})
            EXPECT_FALSE(ended->out.contains(secret) || ended->err.contains(secret)) << secret;
    expectNothingLeft();
}

// A timer on fifty machines must not put a local disk's rate into a share's
// history: a local target is refused before anything is written, and every
// format says what the target lies on.
TEST_F(Cli, RequireNetworkRefusesALocalTargetBeforeWritingAnything)
{
    const Ended refused = run({"-s", "10", "--require-network", "-f", "json"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(schemaProblems(refused.out), "");
    const QJsonObject result = jsonOf(refused.out);
    EXPECT_EQ(result["error"]["stage"].toString(), "precheck");
    const QString type = result["parameters"]["target_file_system"]["type"].toString();
    EXPECT_TRUE(refused.err.contains(QStringLiteral("is on a local file system (") + type + ")")) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains("leave out --require-network")) << refused.err.toStdString();
    EXPECT_TRUE(result["runs"].toArray().isEmpty());
    expectNothingLeft();

    const Ended text = run({"-s", "10", "-n", "1"});
    ASSERT_EQ(text.status, 0) << text.err.toStdString();
    EXPECT_TRUE(text.out.contains(QStringLiteral("target ") + q(target.path()) + " (" + type + ", a local file system)"))
        << text.out.toStdString();
}

// The temporary folder is the system's, never a share address, and a
// backslash in its name is part of the name: the local test file is made
// and removed where TMPDIR says.
TEST_F(Cli, TheTemporaryFolderIsTakenAsTheSystemNamesIt)
{
    const std::string backslashed = tmp.path() + "/a\\b";
    std::filesystem::create_directories(backslashed);
    std::filesystem::create_directories(tmp.path() + "/a/b");
    for (const std::string& folder : {backslashed, "/" + tmp.path()}) {
        const Ended ended =
            runCli({"-s", "10", "-n", "1", "-f", "json", q(target.path())}, {{QStringLiteral("TMPDIR"), q(folder)}});
        ASSERT_EQ(ended.status, 0) << folder << ": " << ended.err.toStdString();
        const QJsonObject result = jsonOf(ended.out);
        EXPECT_TRUE(result["cleanup"]["local_file_removed"].toBool()) << folder;
        EXPECT_EQ(entryCount(backslashed), 0) << folder;
        EXPECT_EQ(entryCount(tmp.path() + "/a/b"), 0) << folder;
    }
    EXPECT_EQ(entryCount(target.path()), 0);
}

TEST_F(Cli, ACopyTheFolderWillNotLetGoIsReportedWithExitThree)
{
    // An append-only folder takes new files but lets none be removed.
    const std::string folder = target.path();
    if (geteuid() != 0 || std::system(("chattr +a '" + folder + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "needs root and a file system with chattr +a";
    const Ended ended = run({"-s", "10", "-n", "3", "-f", "json"});
    std::system(("chattr -a '" + folder + "'").c_str());
    EXPECT_EQ(ended.status, 3);
    EXPECT_EQ(schemaProblems(ended.out), "");
    const QJsonObject result = jsonOf(ended.out);
    EXPECT_EQ(result["status"].toString(), "copy_left");
    EXPECT_FALSE(result["cleanup"]["remote_copy_removed"].toBool(true));
    EXPECT_EQ(result["runs"].toArray().size(), 1);
    EXPECT_TRUE(ended.err.contains("the copy stayed on the share")) << ended.err.toStdString();
    const std::string left = folder + "/" + result["parameters"]["copy_name"].toString().toStdString();
    EXPECT_TRUE(std::filesystem::exists(left));
    EXPECT_EQ(entryCount(tmp.path()), 0);
}

// The core proves that its read is honest; this shows that the command line
// says how it read, and warns when the read may have come from memory.
TEST_F(Cli, ReadsSayHowThisMachinesCacheWasKeptOutAndWarnWhenItWasNot)
{
    const Ended disk = run({"-s", "10", "-n", "2", "--read", "-f", "json"});
    ASSERT_EQ(disk.status, 0) << disk.err.toStdString();
    EXPECT_EQ(disk.err, QString());
    EXPECT_EQ(schemaProblems(disk.out), "");
    const QJsonObject result = jsonOf(disk.out);
    EXPECT_EQ(result["parameters"]["server_cache"].toString(), "not_controlled");
    EXPECT_EQ(result["summary"]["read"]["runs"].toInt(), 2);
    for (const QJsonValue& run : result["runs"].toArray()) {
        if (run["test"].toString() != "read")
            continue;
        const QString bypass = run["cache_bypass"].toString();
        EXPECT_TRUE(bypass == "fadvise_dontneed" || bypass == "o_direct") << bypass.toStdString();
        if (bypass == "fadvise_dontneed") {
            EXPECT_EQ(run["resident_fraction_before"].toDouble(-1), 0);
        }
        EXPECT_FALSE(run["cache_suspect"].toBool(true));
    }
    expectNothingLeft();

    // ramfs keeps every page and takes no direct read.
    TempFolder folder;
    if (::mount("ramfs", folder.path().c_str(), "ramfs", 0, nullptr) != 0)
        GTEST_SKIP() << "cannot mount ramfs (needs root)";
    const Ended memory = runIn(folder.path(), {"-s", "10", "-n", "1", "--read"});
    const Ended memoryJson = runIn(folder.path(), {"-s", "10", "-n", "1", "--read", "-q", "-f", "jsonl"});
    ::umount2(folder.path().c_str(), MNT_DETACH);
    EXPECT_EQ(memory.status, 0) << memory.err.toStdString();
    EXPECT_TRUE(memory.err.startsWith("dozozeda-cli: warning: run 1: this machine's cache could not be bypassed"))
        << memory.err.toStdString();
    EXPECT_TRUE(memory.out.contains(QRegularExpression(R"(^ +1 +read .* none \(may be from this machine's cache\)$)",
                                                       QRegularExpression::MultilineOption)))
        << memory.out.toStdString();
    const QJsonObject suspect = jsonOf(memoryJson.out);
    const QJsonValue read = suspect["runs"].toArray()[1];
    EXPECT_EQ(read["cache_bypass"].toString(), "none");
    EXPECT_TRUE(read["cache_suspect"].toBool());
    EXPECT_TRUE(memoryJson.err.contains("warning")) << "--quiet keeps warnings";
    EXPECT_EQ(entryCount(tmp.path()), 0);
}

// A run killed outright (SIGKILL, a power cut) removes nothing. The next run
// of this machine removes what it left in the three places runs write to,
// and nothing else: not another host's file, not a link or a folder of such
// a name, not the file of a run that is still going.
TEST_F(Cli, WhatAKilledRunLeftIsRemovedByTheNextAndNothingElseIs)
{
    TempFolder results;
    TempFolder elsewhere;
    const QStringList toResult{"-s", "10", "-f", "json", "-o", q(results.file("result.json"))};
    const Ended killed = runIn(target.path(), toResult + QStringList{"-n", "1000"}, [&](qint64 pid) {
        if (entryCount(target.path()) == 0)
            return false;
        ::kill(static_cast<pid_t>(pid), SIGKILL);
        return true;
    });
    ASSERT_TRUE(killed.bySignal);
    std::vector<std::string> left;
    for (const std::string& folder : {target.path(), tmp.path(), results.path()}) {
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            left.push_back(entry.path().string());
    }
    ASSERT_EQ(left.size(), 3u) << "the copy, the local test file and the unfinished result";

    // A live dozozeda-cli, waiting for a reader of its FIFO before it does
    // anything, and a process that has ended.
    const std::string fifo = elsewhere.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    QProcess live;
    live.start(QStringLiteral(DOZOZEDA_CLI), {"-f", "json", "-o", q(fifo), q(target.path()) + "/missing"});
    ASSERT_TRUE(live.waitForStarted());
    const std::string host = hostTag();
    const std::string gone = std::to_string(endedProcessId());
    const auto own = [&](const std::string& pid) { return target.file("dozozeda-" + host + "-" + pid + ".tmp"); };
    const std::string victim = elsewhere.file("victim");
    testsupport::writeFile(victim, "not the program's");
    const std::vector<std::string> kept{
        target.file("dozozeda-otherhost-" + gone + ".tmp"),
        own(gone) + ".keep",
        own(std::to_string(live.processId())),
        tmp.file("dozozeda-cli-" + host + "-" + gone + ".tmp"),
        results.file("result.json.tmp-otherhost-" + gone),
    };
    for (const std::string& path : kept)
        testsupport::writeFile(path, "");
    std::filesystem::create_symlink(victim, own(gone));
    std::filesystem::create_directory(tmp.file("dozozeda-cli-" + host + "-" + gone + "-1.tmp"));
    // A process id that another program has now is no run of this one.
    left.push_back(own(std::to_string(::getpid())));
    testsupport::writeFile(left.back(), "");

    const Ended next = runIn(target.path(), toResult + QStringList{"-n", "1"});
    ASSERT_EQ(next.status, 0) << next.err.toStdString();
    std::set<std::string> removed;
    const QJsonObject cleanup = jsonOf(q(testsupport::readFile(results.file("result.json"))))["cleanup"].toObject();
    for (const QJsonValue& path : cleanup["stale_removed"].toArray())
        removed.insert(path.toString().toStdString());
    EXPECT_EQ(removed, std::set<std::string>(left.begin(), left.end()));
    EXPECT_TRUE(next.err.contains("removed what earlier runs of this machine had left: '")) << next.err.toStdString();
    for (const std::string& path : kept)
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
    EXPECT_TRUE(std::filesystem::is_symlink(own(gone)));
    EXPECT_EQ(testsupport::readFile(victim), "not the program's");
    EXPECT_EQ(entryCount(target.path()), 4);
    EXPECT_EQ(entryCount(tmp.path()), 2);
    EXPECT_EQ(entryCount(results.path()), 2);

    QFile reader(q(fifo));
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    EXPECT_TRUE(live.waitForFinished(30'000));
}

// A test file larger than the room in the temporary folder is refused before
// its first byte, saying how much it needs and where; one that fits runs.
TEST_F(Cli, ATestFileTheTemporaryFolderHasNoRoomForIsRefusedBeforeAnythingIsWritten)
{
    testsupport::SmallDisk small(20);
    if (!small.available())
        GTEST_SKIP() << "needs root to mount a small tmpfs";
    const Ended refused = runCli({"-s", "16384", "-n", "1", "-f", "json", q(target.path())},
                                 {{QStringLiteral("TMPDIR"), q(small.path())}});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.err.contains(q("cannot write the local test file: it needs 16384 MiB in '" + small.path()
                                       + "', which has 20 MiB free")))
        << refused.err.toStdString();
    const QJsonObject result = jsonOf(refused.out);
    EXPECT_EQ(result["error"]["stage"].toString(), "precheck");
    EXPECT_EQ(result["error"]["reason"].toString(), "other");
    EXPECT_EQ(entryCount(small.path()), 0);
    EXPECT_EQ(entryCount(target.path()), 0);

    const Ended fits = runCli({"-s", "10", "-n", "1", q(target.path())}, {{QStringLiteral("TMPDIR"), q(small.path())}});
    EXPECT_EQ(fits.status, 0) << fits.err.toStdString();
}

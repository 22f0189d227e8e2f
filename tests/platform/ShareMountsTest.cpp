#include "FakeMounts.h"
#include "FileSystemObject.h"
#include "PlatformError.h"
#include "Runtime.h"
#include "ShareAddress.h"
#include "ShareMounts.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using platform::findCifsFolder;
using platform::findGvfsFolder;
using platform::MountEntry;
using platform::parseMountInfo;
using testsupport::errorOf;
using testsupport::FakeMounts;
using testsupport::TempFolder;

namespace fs = std::filesystem;

namespace {

platform::ShareAddress address(const std::string& typed)
{
    return platform::parseShareAddress(typed).value();
}

// Written the way the kernel writes them: prefix mounts, spaces as \040, one
// share mounted three times (by name and by address, read-only, for another
// user), names in any case.
const std::string kCifsMounts =
    "29 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "61 29 0:52 / /mnt/media rw,relatime shared:40 - cifs //nas/media rw,vers=3.1.1,username=u,uid=0,"
    "addr=192.0.2.5,file_mode=0755\n"
    "62 29 0:52 / /mnt/media-ro ro,relatime - cifs //192.0.2.5/media ro,vers=3.1.1,uid=1000,addr=192.0.2.5\n"
    "66 29 0:52 / /mnt/media-mine rw,relatime - cifs //Nas/media rw,vers=3.1.1,uid=1000,addr=192.0.2.5\n"
    "63 29 0:53 /projects/2024 /mnt/projects rw,relatime - cifs //NAS/Media/projects/2024 rw,uid=0,addr=192.0.2.5\n"
    "64 29 0:54 / /mnt/my\\040share rw - smb3 //nas/my\\040share rw,addr=192.0.2.5\n"
    "65 29 0:55 / /mnt/v6 rw - cifs //v6nas/data rw,addr=fe80:0000:0000:0000:0000:0000:0000:0001%2\n";

// Works in another folder until the object goes away.
class Surroundings {
public:
    explicit Surroundings(const std::string& workingFolder) { fs::current_path(workingFolder); }
    Surroundings(const Surroundings&) = delete;
    Surroundings& operator=(const Surroundings&) = delete;
    ~Surroundings() { fs::current_path(m_workingFolder); }

private:
    const fs::path m_workingFolder = fs::current_path();
};

} // namespace

TEST(ShareMounts, FindsTheCifsMountThatServesAnAddress)
{
    const auto mounts = parseMountInfo(kCifsMounts);
    int lookups = 0;
    const auto lookup = [&](const std::string& server) {
        ++lookups;
        return server == "files.example" ? std::vector<std::string>{"198.51.100.1", "192.0.2.5"}
                                         : std::vector<std::string>{"198.51.100.7"};
    };
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        // By name and by address alike; read-write first, then the user's own.
        {"\\\\nas\\media\\x", "/mnt/media-mine/x"},
        {"\\\\192.0.2.5\\media\\x", "/mnt/media-mine/x"},
        {"\\\\files.example\\MEDIA", "/mnt/media-mine"},
        // The prefix mount serves only what lies below its prefix.
        {"\\\\Nas\\media\\PROJECTS\\2024\\q1", "/mnt/projects/q1"},
        {"\\\\nas\\media\\projects\\2023", "/mnt/media-mine/projects/2023"},
        {"\\\\nas\\media\\projects", "/mnt/media-mine/projects"},
        {"smb://nas/my%20share/a", "/mnt/my share/a"},
        {"smb://[fe80::1]/data", "/mnt/v6"},
        // The kernel does not show a mount's port.
        {"smb://nas:1445/media", std::nullopt},
        {"\\\\nas\\other", std::nullopt},
        {"\\\\unknown\\media", std::nullopt},
    };
    for (const auto& [typed, expected] : cases)
        EXPECT_EQ(findCifsFolder(address(typed), mounts, lookup, 1000), expected) << typed;

    lookups = 0;
    findCifsFolder(address("\\\\nas\\my share"), mounts, lookup, 1000);
    EXPECT_EQ(lookups, 0) << "no mount of that share under another name, so no name lookup";
}

TEST(ShareMounts, FindsTheGvfsFolderOfAShareWhoeverMountedIt)
{
    TempFolder gvfs;
    for (const char* name : {"smb-share:server=nas,share=media,user=alice", "smb-share:server=nas,share=media",
                             "smb-share:port=1445,server=nas,share=media", "smb-share:server=%5B%3A%3A1%5D,share=my%20share",
                             "smb-share:server=127.0.0.1,share=ünï", "sftp:host=nas,user=alice"})
        fs::create_directory(gvfs.file(name));
    const auto mounts = parseMountInfo(FakeMounts::line(gvfs.path(), "fuse.gvfsd-fuse"));
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"\\\\NAS\\Media\\sub", "smb-share:server=nas,share=media/sub"},
        {"smb://alice@nas/media", "smb-share:server=nas,share=media,user=alice"},
        {"smb://bob@nas/media", "smb-share:server=nas,share=media"},
        {"smb://nas:1445/MEDIA/x y", "smb-share:port=1445,server=nas,share=media/x y"},
        {"smb://[::1]/My%20Share", "smb-share:server=%5B%3A%3A1%5D,share=my%20share"},
        {"\\\\127.0.0.1\\ÜNÏ", "smb-share:server=127.0.0.1,share=ünï"},
        {"smb://nas:1446/media", std::nullopt},
        {"\\\\nas\\data", std::nullopt},
        {"\\\\nas2\\media", std::nullopt},
    };
    for (const auto& [typed, expected] : cases)
        EXPECT_EQ(findGvfsFolder(address(typed), gvfs.path(), mounts), expected ? gvfs.file(*expected) : expected)
            << typed;
    EXPECT_EQ(findGvfsFolder(address("\\\\nas\\media"), gvfs.file("missing"), mounts), std::nullopt);
}

// Anyone can make a folder of that name: outside gvfs's own file system it
// is a local folder, and a copy there would be timed as the network's.
TEST(ShareMounts, AGvfsFolderCountsOnlyInsideGvfsItself)
{
    TempFolder gvfs;
    fs::create_directory(gvfs.file("smb-share:server=nas,share=media"));
    for (const std::string& mountInfo :
         {std::string(), FakeMounts::line(gvfs.path(), "ext4"),
          // Mounted there once, but what is there now lies on another device.
          "90 29 0:4242 / " + gvfs.path() + " rw - fuse.gvfsd-fuse gvfsd-fuse rw\n"})
        EXPECT_EQ(findGvfsFolder(address("smb://nas/media"), gvfs.path(), parseMountInfo(mountInfo)), std::nullopt)
            << mountInfo;
}

TEST(ShareMounts, SmbnetfsServesPort445FromTheFirstMountThisUserCanEnter)
{
    TempFolder mine, others, covered;
    const auto mounts = parseMountInfo(
        "70 29 0:60 / /nonexistent/smbnetfs rw - fuse.smbnetfs smbnetfs rw,user_id=1001\n"
        "72 29 0:4242 / " + covered.path() + " rw - fuse.smbnetfs smbnetfs rw,user_id=1001\n"
        + FakeMounts::line(others.path(), "fuse.smbnetfs", "rw,user_id=0")
        + FakeMounts::line(mine.path(), "fuse.smbnetfs", "rw,user_id=1001"));
    std::vector<std::string> tried;
    // This user's own mount first, however the table orders them.
    EXPECT_EQ(platform::findSmbnetfsFolder(address("smb://nas/Media/a"), mounts, 1001, tried), mine.path() + "/nas/Media/a");
    // Another user's when none of this user's can be entered, saying what was passed over.
    tried.clear();
    EXPECT_EQ(platform::findSmbnetfsFolder(address("smb://nas/Media/a"), parseMountInfo(FakeMounts::line(others.path(),
              "fuse.smbnetfs", "rw,user_id=0")), 1001, tried), others.path() + "/nas/Media/a");
    tried.clear();
    const auto unusable = parseMountInfo("70 29 0:60 / /nonexistent/smbnetfs rw - fuse.smbnetfs smbnetfs rw,user_id=1001\n"
                                         "72 29 0:4242 / " + covered.path() + " rw - fuse.smbnetfs smbnetfs rw,user_id=1001\n");
    EXPECT_EQ(platform::findSmbnetfsFolder(address("smb://nas/media"), unusable, 1001, tried), std::nullopt);
    EXPECT_EQ(tried, (std::vector<std::string>{"smbnetfs at '/nonexistent/smbnetfs' (No such file or directory)",
                                               "smbnetfs at '" + covered.path() + "' (something else is mounted over it now)"}));
    // smbnetfs always connects to 445: another port would be another server.
    EXPECT_EQ(platform::findSmbnetfsFolder(address("smb://nas:1445/media"), mounts, 1001, tried), std::nullopt);
}

// The parser lets no ".." through; should one come anyway, each kind of
// mount still refuses a folder outside itself.
TEST(ShareMounts, ALookupNeverLeavesTheMountItWasMadeIn)
{
    TempFolder smbnetfs, gvfs;
    fs::create_directory(gvfs.file("smb-share:server=nas,share=media"));
    const auto mounts = parseMountInfo(FakeMounts::line(smbnetfs.path(), "fuse.smbnetfs")
                                       + FakeMounts::line(gvfs.path(), "fuse.gvfsd-fuse")
                                       + "61 29 0:52 / /mnt/media rw - cifs //nas/media rw,addr=192.0.2.5\n");
    const auto none = [](const std::string&) { return std::vector<std::string>{}; };
    const platform::ShareAddress climbing{false, "..", std::nullopt, "", "..", {"victim"}};
    const platform::ShareAddress deep{false, "nas", std::nullopt, "", "media", {"..", "..", "..", "victim"}};
    std::vector<std::string> tried;

    for (const auto& lookup : std::initializer_list<std::function<void()>>{
             [&] { platform::findSmbnetfsFolder(climbing, mounts, 0, tried); },
             [&] { platform::findSmbnetfsFolder(deep, mounts, 0, tried); },
             [&] { findGvfsFolder(deep, gvfs.path(), mounts); },
             [&] { findCifsFolder(platform::ShareAddress{false, "nas", std::nullopt, "", "media", {"..", "x"}}, mounts, none, 0); }}) {
        const std::string error = errorOf(lookup);
        EXPECT_NE(error.find("it lies outside the mount"), std::string::npos) << error;
    }
    // What stays inside is fine, spelled however.
    EXPECT_EQ(platform::findSmbnetfsFolder(platform::ShareAddress{false, "nas", std::nullopt, "", "media", {"a", "..", "b"}},
                                           mounts, 0, tried),
              smbnetfs.path() + "/nas/media/b");
}

// An address no mount serves is never taken for a local folder of the same
// spelling, and a mount found is used for the whole run.
TEST(ShareMounts, AnAddressLeadsOnlyWhereItIsMounted)
{
    TempFolder local, source;
    FakeMounts mounts;
    const Surroundings surroundings(local.path());
    for (const char* lookalike : {"\\\\nas.invalid\\media\\sub", "smb:/nas.invalid/media/sub", "nas.invalid/media/sub"})
        fs::create_directories(lookalike);

    EXPECT_EQ(errorOf([&] { platform::resolvePath("\\\\nas.invalid\\media\\sub\\"); }),
              "\\\\nas.invalid\\media is not mounted. Open smb://nas.invalid/media in the file manager "
              "(or run: gio mount smb://nas.invalid/media), then try again.");
    EXPECT_EQ(errorOf([&] { platform::resolvePath("smb://nas.invalid/media/sub\\"); }),
              "smb://nas.invalid/media is not mounted. Open it in the file manager "
              "(or run: gio mount smb://nas.invalid/media), then try again.");
    EXPECT_THROW(platform::resolvePath("//nas.invalid/media/sub"), platform::ShareNotMounted);

    // Now gvfs has the share.
    const std::string mounted = mounts.gvfsFolder() + "/smb-share:server=nas.invalid,share=media";
    fs::create_directories(mounted + "/sub");
    mounts.set(mounts.gvfsLine());
    testsupport::writeFile(source.file("dummyfile.dum"), "0123456789");
    const platform::ResolvedPath folder = platform::resolvePath("smb://nas.invalid/MEDIA/sub\\");
    EXPECT_EQ(folder.native(), mounted + "/sub");
    platform::FileSystemObject().CopyFile(source.at("dummyfile.dum"), folder.child("dummyfile.dum"), true);
    EXPECT_EQ(testsupport::readFile(mounted + "/sub/dummyfile.dum"), "0123456789");
    // Gone from the mount table meanwhile: what was found still names the copy.
    mounts.set({});
    EXPECT_EQ(platform::FileLen(folder.child("dummyfile.dum")), 10);
    platform::DeleteFile(folder.child("dummyfile.dum"));
    EXPECT_FALSE(fs::exists(mounted + "/sub/dummyfile.dum"));
}

// With nothing mounted, the message names what was passed over and never the
// password; an unusable server never reaches a lookup.
TEST(ShareMounts, ANotMountedMessageNamesWhatWasTriedAndNoPassword)
{
    FakeMounts mounts;
    mounts.set("70 29 0:60 / /nonexistent/smbnetfs rw - fuse.smbnetfs smbnetfs rw,user_id=0\n");
    const std::string error = errorOf([] { platform::resolvePath("smb://alice:s3cret@nas/media/x"); });
    EXPECT_EQ(error, "smb://alice@nas/media is not mounted. Open it in the file manager (or run: gio mount "
                     "smb://alice@nas/media), then try again.\nTried smbnetfs at '/nonexistent/smbnetfs' (No such file "
                     "or directory).");
}

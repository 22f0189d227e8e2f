#include "PlatformError.h"
#include "ShareAddress.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

using platform::ShareAddress;
using testsupport::errorOf;

namespace {

ShareAddress unc(std::string server, std::string share, std::vector<std::string> folders = {})
{
    return {false, std::move(server), std::nullopt, "", std::move(share), std::move(folders)};
}

ShareAddress url(std::string server, std::string share, std::vector<std::string> folders = {},
                 std::optional<unsigned> port = {}, std::string user = "")
{
    return {true, std::move(server), port, std::move(user), std::move(share), std::move(folders)};
}

} // namespace

TEST(ShareAddress, ReadsBothFormsAndLeavesLocalPathsAlone)
{
    const std::pair<std::string, std::optional<ShareAddress>> cases[] = {
        // As the window passes them: a backslash added, the file name after a slash.
        {"\\\\nas\\media\\scratch\\", unc("nas", "media", {"scratch"})},
        {"//nas/media/sub/\\dummyfile.dum", unc("nas", "media", {"sub", "dummyfile.dum"})},
        {"\\\\nas\\media\\a\\..\\..\\b\\.\\", unc("nas", "media", {"b"})},
        {"\\\\nas\\100%20", unc("nas", "100%20")},
        {"smb://nas/media/sub\\", url("nas", "media", {"sub"})},
        {"SMB://WG;alice:secret@nas:1445/my%20share/Sub%20Dir", url("nas", "my share", {"Sub Dir"}, 1445, "alice")},
        {"smb://[fe80::1]:445/Data/100%", url("[fe80::1]", "Data", {"100%"})},
        {"smb://n%C3%A4s/%C3%9Cn%C3%AF", url("näs", "Ünï")},
        {"/mnt/nas", std::nullopt},
        {"///mnt/nas/media", std::nullopt},
        {"relative\\dir", std::nullopt},
        {"smb:/nas/media", std::nullopt},
        {"  \\\\nas\\media", std::nullopt},
    };
    for (const auto& [typed, expected] : cases)
        EXPECT_EQ(platform::parseShareAddress(typed), expected) << typed;
}

TEST(ShareAddress, RefusesAnAddressThatNamesNoShare)
{
    for (const std::string typed : {"\\\\", "\\\\nas", "//nas//", "smb://", "smb://alice@/media", "smb://nas/",
                                    "smb://nas:0/media", "smb://nas:99999/media", "smb://nas:x/media",
                                    "smb://[::1/media", "smb://nas/a%2Fb"}) {
        const std::string error = errorOf([&] { platform::parseShareAddress(typed); });
        EXPECT_TRUE(error.starts_with("Cannot use '" + typed + "' as a share: ")) << error;
    }
}

TEST(ShareAddress, NamesTheShareWithoutPasswordOrDomain)
{
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"\\\\nas\\media\\x", "\\\\nas\\media", "smb://nas/media"},
        {"smb://DOM;alice:pw@nas:1445/my share/x", "smb://alice@nas:1445/my%20share", "smb://alice@nas:1445/my%20share"},
        {"smb://[::1]/it's", "smb://[::1]/it%27s", "smb://[::1]/it%27s"},
    };
    for (const auto& [typed, name, uri] : cases) {
        const auto address = platform::parseShareAddress(typed);
        ASSERT_TRUE(address) << typed;
        EXPECT_EQ(address->shareName(), name);
        EXPECT_EQ(address->shareUri(), uri);
    }
}

TEST(ShareAddress, WindowsPathsCarryNoPortAndNameIPv6AddressesTheirWay)
{
    EXPECT_EQ(platform::uncPath(url("nas", "my share", {"a", "b"})), "\\\\nas\\my share\\a\\b");
    EXPECT_EQ(platform::uncPath(url("[fe80::1%4]", "data")), "\\\\fe80--1s4.ipv6-literal.net\\data");
    EXPECT_EQ(errorOf([] { platform::uncPath(url("nas", "media", {}, 1445)); }),
              "Cannot reach smb://nas:1445/media through a Windows share path: it cannot name port 1445, only the "
              "standard port 445");
}

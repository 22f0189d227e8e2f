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

// An address names one share on one server, and no decoding or ".." may make
// it name a folder beside the mount it is looked up in, or cut a path short.
TEST(ShareAddress, RefusesAnAddressThatNamesNoShareOrCouldLeaveIt)
{
    for (const std::string typed :
         {"\\\\", "\\\\nas", "//nas//", "smb://", "smb://alice@/media", "smb://nas/", "smb://nas:0/media",
          "smb://nas:99999/media", "smb://nas:x/media", "smb://[::1/media",
          // The server or the share as "..", "." or empty, typed or escaped.
          "\\\\..\\..\\victim", "//./media", "\\\\nas\\..\\x", "smb://%2E%2E/%2E%2E/victim", "smb://nas/./x",
          "smb://%2E/media", "smb://nas/%2e", "smb:///media/x",
          // Separators, NUL and other control characters once decoded.
          "smb://..%2F../x/victim", "smb://n%5Cas/media", "smb://n%00as/media", "smb://nas/me%2Fdia",
          "smb://nas/me%5Cdia", "smb://nas/me%00dia", "smb://nas/media/a%2Fb", "smb://nas/media/a%5Cb",
          "smb://nas/media/sub%00zzz", "smb://nas/media/x%0Ay", "\\\\nas\\media\\x\ty",
          // A server that is no host: Windows would read "\\\\?\\C:\\..." as the local drive.
          "smb://?/C:/folder", "smb://%3F/C:/folder", "smb://?/UNC/host/share", "smb://?/GLOBALROOT/Device/x",
          "\\\\?\\C:\\dir", "//?/C:/dir", "smb://na%20s/media", "smb://nas../media", "smb://[zz::1]/media",
          "smb://[::1%]/media"}) {
        const std::string error = errorOf([&] { platform::parseShareAddress(typed); });
        EXPECT_TRUE(error.starts_with("Cannot use ")) << typed << ": " << error;
    }
    // A password never shows in the refusal, nor any part of one that holds
    // a separator (which no parser could tell from a port and a folder).
    const std::pair<std::string, std::string> refused[] = {
        {"smb://alice:s3cret@nas:x/media", "smb://alice@nas:x/media"},
        {"smb://alice:pa/ss@nas/media", "smb://alice@nas/media"},
        {"smb://alice:p@ss/word@nas/media", "smb://alice@nas/media"},
    };
    for (const auto& [typed, shown] : refused) {
        const std::string error = errorOf([&] { platform::parseShareAddress(typed); });
        EXPECT_TRUE(error.starts_with("Cannot use '" + shown + "' as a share: ")) << error;
    }
}

TEST(ShareAddress, PasswordsAreTakenOutWhereverAnAddressIsQuoted)
{
    const std::pair<std::string, std::string> cases[] = {
        {"smb://alice:s3cret@nas/media", "smb://alice@nas/media"},
        {"  smb:/WG;alice:s3:cr@t@nas/media/dummyfile.dum", "  smb:/WG;alice@nas/media/dummyfile.dum"},
        {"Cannot create ' SMB:\\alice:pw@nas\\x' or 'smb://bob:pw2@h/y'", "Cannot create ' SMB:\\alice@nas\\x' or 'smb://bob@h/y'"},
        {"smb://nas:1445/media smb://alice@nas/x", "smb://nas:1445/media smb://alice@nas/x"},
        // Up to the last '@' of the address: more left out, never less.
        {"'smb://alice:pa/ss@nas/media' is not", "'smb://alice@nas/media' is not"},
        {"smb:\\\\alice:p@ss\\w@rd@nas\\media", "smb:\\\\alice@nas\\media"},
        {"smb://nas:445/media/a@b", "smb://nas@b"},
        {"smb://[fe80::1]:445/media/a@b", "smb://[fe80::1]:445/media/a@b"},
        {"\\\\nas\\media", "\\\\nas\\media"},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(platform::withoutPassword(text), shown) << text;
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

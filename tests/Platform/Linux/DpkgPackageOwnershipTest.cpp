/*
 * Checks DpkgPackageOwnership against a temporary dpkg info folder of .list files. A file counts
 * as packaged when a named package's list holds its path, including when it is reached through a
 * symlinked directory such as /bin pointing to /usr/bin. A file listed by another package, an
 * unlisted path and a missing info folder all count as not packaged.
 */
#include "Platform/Linux/DpkgPackageOwnership.h"
#include "support/base/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace velquist;
namespace fs = std::filesystem;

// dpkg lists a merged /usr's programs under /usr/bin; the program may run as /bin/velquist.
TEST(DpkgPackageOwnershipTest, AFileIsPackagedWhenItsPackageListsItOrWhereItsLinksLead)
{
    test::TemporaryFolder root;
    const fs::path usrBin = root.path() / "usr/bin";
    root.write("usr/bin/velquist", "program");
    root.write("usr/bin/quorvel", "client");
    root.write("usr/bin/other", "someone else's");
    // bin links to usr/bin as on a merged /usr, so root/bin/quorvel resolves to a path the list
    // holds.
    fs::create_directory_symlink(usrBin, root.path() / "bin");
    // The list also holds directory lines, "/." and usr/bin, as dpkg writes them; only the file
    // lines matter below.
    root.write("info/velquist.list", "/.\n" + usrBin.string() + "\n" + (usrBin / "velquist").string() + "\n" +
                                         (usrBin / "quorvel").string() + "\n");
    root.write("info/other.list", (usrBin / "other").string() + "\n");
    const DpkgPackageOwnership packages({"velquist"}, root.path() / "info");

    EXPECT_TRUE(packages.isPackaged(usrBin / "velquist"));
    EXPECT_TRUE(packages.isPackaged(root.path() / "bin/quorvel"));
    EXPECT_FALSE(packages.isPackaged(usrBin / "other")) << "another package's file";
    EXPECT_FALSE(packages.isPackaged(root.path() / "home/u/.local/bin/velquist"));
    // With no info folder, nothing counts as packaged.
    EXPECT_FALSE(DpkgPackageOwnership({"velquist"}, root.path() / "no-dpkg").isPackaged(usrBin / "velquist"));
}

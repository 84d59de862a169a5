/*
 * Answers whether a file belongs to one of a fixed set of dpkg packages. Each call reads every
 * package's .list file and compares its lines with the path as given and with its resolved form.
 */
#include "Platform/Linux/DpkgPackageOwnership.h"

#include "Shared/FileUtil.h"
#include "Shared/TextSplit.h"

namespace velquist {

DpkgPackageOwnership::DpkgPackageOwnership(std::vector<std::string> packages,
                                           std::filesystem::path infoFolder)
    : m_packages(std::move(packages)), m_infoFolder(std::move(infoFolder))
{
}

bool DpkgPackageOwnership::isPackaged(const std::filesystem::path& file) const
{
    std::error_code ec;
    // weakly_canonical resolves links in the part of the path that exists; on error only the given
    // path is compared.
    const std::filesystem::path real = std::filesystem::weakly_canonical(file, ec);
    for (const std::string& package : m_packages) {
        // A package with no readable list is skipped, and the next package is checked.
        const FileRead list = FileUtil::read(m_infoFolder / (package + ".list"));
        if (!list.ok())
            continue;
        for (const std::string_view line : splitNonEmpty(list.bytes, '\n')) {
            if (line == file.native() || (!ec && line == real.native()))
                return true;
        }
    }
    return false;
}

} // namespace velquist

#pragma once

#include "Platform/PackageOwnership.h"

#include <filesystem>
#include <string>
#include <vector>

namespace velquist {

// dpkg's records: a file is packaged when the file list of one of the named packages holds it
// ("<info folder>/<package>.list", one path a line), as the path given or the path its links
// lead to (a merged /usr lists /usr/bin where the program may be run as /bin).
class DpkgPackageOwnership final : public PackageOwnership
{
  public:
    static constexpr const char* kInfoFolder = "/var/lib/dpkg/info";

    explicit DpkgPackageOwnership(std::vector<std::string> packages,
                                  std::filesystem::path infoFolder = kInfoFolder);

    bool isPackaged(const std::filesystem::path& file) const override;

  private:
    std::vector<std::string> m_packages;
    std::filesystem::path m_infoFolder;
};

} // namespace velquist

#pragma once

#include <filesystem>

namespace velquist {

// Whether a file was installed by the system's package manager, whose records list it: such a file
// is the package manager's to remove, never ours.
class PackageOwnership
{
  public:
    virtual ~PackageOwnership() = default;
    virtual bool isPackaged(const std::filesystem::path& file) const = 0;
};

// For a system without a package manager we know of: nothing is packaged.
class NoPackageOwnership final : public PackageOwnership
{
  public:
    bool isPackaged(const std::filesystem::path&) const override { return false; }
};

} // namespace velquist
